// VRF resource libraries: a "RMAP" directory chunk followed by typed, named
// resource chunks. Libraries open through the file layer in area 0; loaders
// find resources by type and name, read them into handle blocks or stream
// them field by field.
#pragma once
#include <cstddef>
#include <cstdint>

#include "varnel/xmemhdl.h"

// A four-character type code, first character in the most significant byte.
typedef uint32_t VarnelResType;

constexpr VarnelResType VarnelResTypeOf(const char (&four)[5]) {
  return (uint32_t)(uint8_t)four[0] << 24 | (uint32_t)(uint8_t)four[1] << 16 | (uint32_t)(uint8_t)four[2] << 8 |
         (uint32_t)(uint8_t)four[3];
}

enum : uint32_t {
  VARNEL_RES_RMAP = VarnelResTypeOf("RMAP"),
  VARNEL_RES_FILM = VarnelResTypeOf("FILM"),
  VARNEL_RES_PLTT = VarnelResTypeOf("PLTT"),
  VARNEL_RES_DELT = VarnelResTypeOf("DELT"),
  VARNEL_RES_ANIM = VarnelResTypeOf("ANIM"),
  VARNEL_RES_FONT = VarnelResTypeOf("FONT"),
  VARNEL_RES_TEXT = VarnelResTypeOf("TEXT"),
  VARNEL_RES_VOIC = VarnelResTypeOf("VOIC"),
  VARNEL_RES_GMID = VarnelResTypeOf("GMID"),
  VARNEL_RES_ADLB = VarnelResTypeOf("ADLB"),
  VARNEL_RES_RLND = VarnelResTypeOf("RLND"),
};

// A directory record in memory (same 16-byte layout as in the file, with the
// type and length in host order).
struct VarnelResEntry {
  VarnelResType type;
  char name[8];  // NUL-padded; no NUL when the name has 8 characters
  uint32_t length;
};
static_assert(sizeof(VarnelResEntry) == 16);
static_assert(offsetof(VarnelResEntry, name) == 4 && offsetof(VarnelResEntry, length) == 12);

struct VarnelResFile {
  VarnelResFile* next;
  char path[64];
  void* stream;            // streaming file, null unless a stream is open
  VarnelHandle directory;  // VarnelResEntry records
  int32_t count;
};

enum : uint32_t { VARNEL_RES_PATH_MAX = 63 };

void xres_Create_Resource_Module(void);
void xres_Destroy_Resource_Module(void);
// which non-zero: the default path; which 0: the alternate path (and turns it on).
void xres_SetResourcePath(const char* path, int16_t which);
// Opens a library by name: a name starting with ':' is a path tried as it
// stands; otherwise the alternate path (when on) and then the default path
// are tried in front of it. Null when no try opens; a damaged file is
// logged as a warning and the next path is still tried.
VarnelResFile* xres_Open_Resource(const char* name);
int16_t xres_Close_Resource(VarnelResFile* library);
void xres_ResetSceneList(void);
VarnelResFile* xres_First_Resource_File(void);
VarnelResFile* xres_Alloc_Res_File(void);
void xres_Free_Res_File(VarnelResFile* library);
int16_t xres_Get_Resource_Offset(VarnelResFile* library, VarnelResType type, const char* name, int32_t* position,
                                 int32_t* length);
int16_t xres_Is_File_In_Resource(VarnelResFile* library, VarnelResType type, const char* name);
VarnelResFile* xres_Find_File_With_Resource(VarnelResType type, const char* name);
int16_t xres_Resource_Compare(const VarnelResEntry* entry, VarnelResType type, const char* name);
VarnelHandle xres_Load_Resource_Data(VarnelResFile* library, int32_t position, int32_t length, uint16_t flags);

// Streaming.
int16_t xres_Open_Resource_Data(VarnelResFile* library, int32_t position);
uint8_t xres_Read_Resource_Byte(VarnelResFile* library);
uint16_t xres_Read_Resource_Word(VarnelResFile* library);
uint32_t xres_Read_Resource_Long(VarnelResFile* library);
void xres_Read_Resource_Buffer_Data(VarnelResFile* library, void* buffer, uint16_t n);
VarnelHandle xres_Read_Resource_Data(VarnelResFile* library, int32_t length, uint16_t flags);
void xres_Close_Resource_Data(VarnelResFile* library);

// Reads from any open file.
int16_t xres_Resource_Data_To_Buffer(void* file, void* buffer, uint16_t n);
VarnelHandle xres_Resource_Data_To_Handle(void* file, int32_t length, uint16_t flags);

void xres_Res_Type_To_String(VarnelResType type, char out[5]);
VarnelResType xres_Res_String_To_Type(VarnelResType* out, const char* text);
