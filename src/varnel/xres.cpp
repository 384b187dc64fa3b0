#include "varnel/xres.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "varnel/host.h"
#include "varnel/xfile.h"
#include "varnel/xmemptr.h"

static VarnelResFile* s_first_res_file;
static char resource_default_path[64];
static char resource_alternate_path[64];
static int16_t resource_alternate_enabled;

static VarnelResType TypeFromBytes(const uint8_t* b) {
  return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | (uint32_t)b[3];
}

static uint32_t U32FromBytes(const uint8_t* b) {
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

void xres_Create_Resource_Module(void) { s_first_res_file = nullptr; }

void xres_Destroy_Resource_Module(void) {
  while (s_first_res_file) {
    VarnelResFile* library = s_first_res_file;
    s_first_res_file = library->next;
    xres_Free_Res_File(library);
  }
}

void xres_SetResourcePath(const char* path, int16_t which) {
  if (!path || std::strlen(path) > VARNEL_RES_PATH_MAX) return;
  if (which) {
    std::strcpy(resource_default_path, path);
  } else {
    std::strcpy(resource_alternate_path, path);
    resource_alternate_enabled = 1;
  }
}

VarnelResFile* xres_Alloc_Res_File(void) {
  return static_cast<VarnelResFile*>(xmemptr_Alloc_Clear_System_Pointer(sizeof(VarnelResFile)));
}

void xres_Free_Res_File(VarnelResFile* library) {
  if (!library) return;
  if (library->stream) xfile_Close_File(library->stream);
  xmemhdl_Free_Handle(library->directory);
  xmemptr_Free_System_Pointer(library);
}

// Notes why a library at `path` is refused. Damage fails this one try and
// nothing else: the framework's error flag is left alone, because raising it
// would end the running screen even when the library then opens from the
// next search path (and a caller that gets no library copes with that
// itself). So the log line is a warning, not an assertion.
static void Damaged(const char* path, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void Damaged(const char* path, const char* format, ...) {
  char why[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(why, sizeof why, format, args);
  va_end(args);
  varnel_host_log(VARNEL_LOG_WARNING, "resource library %s is damaged: %s\n", path, why);
}

// Checks that every resource lies whole inside the file and that its own
// chunk header lines up with its directory record. Positions are worked out
// from the directory alone, so a directory that disagrees with the chunks
// would hand the loaders the wrong bytes later; it is refused here, at the
// open, where the caller can still try elsewhere. A resource of length 0
// is a header with no data, which the format allows: it is kept, and
// loading it gives no block as any load of length 0 does.
static bool DirectoryFits(void* file, const char* path, const VarnelResEntry* entries, int32_t count,
                          uint32_t map_length, int64_t file_size) {
  int64_t chunk = 16 + (int64_t)map_length;
  for (int32_t k = 0; k < count; ++k) {
    const VarnelResEntry& e = entries[k];
    if (chunk + 16 + (int64_t)e.length > file_size) {
      Damaged(path, "resource %d runs past the end of the file", (int)k);
      return false;
    }
    uint8_t header[16];
    if (xfile_Seek_File(file, (int32_t)chunk, 0) != 0 || !xfile_Read_Data_From_File(file, header, 16) ||
        TypeFromBytes(header) != e.type || U32FromBytes(header + 12) != e.length) {
      Damaged(path, "resource %d overlaps its neighbours (its chunk does not match the directory)", (int)k);
      return false;
    }
    chunk += 16 + (int64_t)e.length;
  }
  return true;
}

// One try at a path: loads and checks the directory.
static bool FetchResourceFiles(VarnelResFile* library, const char* path) {
  void* file = xfile_Open_File(0, path, "rb");
  if (!file) return false;
  bool ok = false;
  uint8_t header[16];
  if (xfile_Read_Data_From_File(file, header, 16) && TypeFromBytes(header) == VARNEL_RES_RMAP) {
    uint32_t map_length = U32FromBytes(header + 12);
    int64_t file_size = -1;
    if (xfile_Seek_File(file, 0, 2) == 0) file_size = xfile_Tell_File(file);
    if (map_length == 0) {
      // Not a library (an empty map is not refused as damage).
    } else if (map_length % 16 != 0) {
      // Lookups place the first chunk after 16 bytes per record, so a
      // directory with a partial record would shift every resource by the
      // remainder: refused rather than read at the wrong positions.
      Damaged(path, "its directory length %u is not a multiple of 16", (unsigned)map_length);
    } else if (file_size < 16 || (int64_t)map_length > file_size - 16) {
      Damaged(path, "its directory runs past the end of the file");
    } else {
      VarnelHandle directory = xmemhdl_Alloc_Handle(map_length, 0);
      VarnelResEntry* entries = static_cast<VarnelResEntry*>(xmemhdl_Lock_Handle(directory));
      if (entries && xfile_Seek_File(file, 16, 0) == 0 && xfile_Read_Data_From_File(file, entries, map_length)) {
        int32_t count = (int32_t)(map_length / 16);
        for (int32_t k = 0; k < count; ++k) {
          const uint8_t* raw = reinterpret_cast<const uint8_t*>(&entries[k]);
          VarnelResType type = TypeFromBytes(raw);
          uint32_t length = U32FromBytes(raw + 12);
          entries[k].type = type;
          entries[k].length = length;
        }
        if (DirectoryFits(file, path, entries, count, map_length, file_size)) {
          library->directory = directory;
          library->count = count;
          ok = true;
        }
      }
      if (!ok) xmemhdl_Free_Handle(directory);
    }
  }
  xfile_Close_File(file);
  if (ok) std::snprintf(library->path, sizeof library->path, "%s", path);
  return ok;
}

static bool TryJoined(VarnelResFile* library, const char* prefix, const char* name) {
  size_t prefix_length = std::strlen(prefix), name_length = std::strlen(name);
  if (prefix_length + name_length > VARNEL_RES_PATH_MAX) return false;
  char path[VARNEL_RES_PATH_MAX + 1];
  std::memcpy(path, prefix, prefix_length);
  std::memcpy(path + prefix_length, name, name_length + 1);
  return FetchResourceFiles(library, path);
}

VarnelResFile* xres_Open_Resource(const char* name) {
  if (!name) return nullptr;
  VarnelResFile* library = xres_Alloc_Res_File();
  if (!library) return nullptr;
  bool opened = false;
  if (name[0] == ':') {
    opened = std::strlen(name + 1) <= VARNEL_RES_PATH_MAX && FetchResourceFiles(library, name + 1);
  } else {
    if (resource_alternate_enabled) opened = TryJoined(library, resource_alternate_path, name);
    if (!opened) opened = TryJoined(library, resource_default_path, name);
  }
  if (!opened) {
    xres_Free_Res_File(library);
    return nullptr;
  }
  library->next = s_first_res_file;
  s_first_res_file = library;
  return library;
}

int16_t xres_Close_Resource(VarnelResFile* library) {
  for (VarnelResFile** link = &s_first_res_file; *link; link = &(*link)->next) {
    if (*link == library) {
      *link = library->next;
      xres_Free_Res_File(library);
      break;
    }
  }
  return 1;
}

void xres_ResetSceneList(void) { s_first_res_file = nullptr; }
VarnelResFile* xres_First_Resource_File(void) { return s_first_res_file; }

int16_t xres_Resource_Compare(const VarnelResEntry* entry, VarnelResType type, const char* name) {
  if (!entry || !name || entry->type != type) return 0;
  int i = 0;
  for (; i < 8 && name[i]; ++i)
    if (entry->name[i] != name[i]) return 0;
  return i == 8 || entry->name[i] == '\0';
}

// The first matching record's index, or -1.
static int32_t FindEntry(VarnelResFile* library, VarnelResType type, const char* name) {
  if (!library) return -1;
  const VarnelResEntry* entries = static_cast<const VarnelResEntry*>(xmemhdl_Lock_Handle(library->directory));
  if (!entries) return -1;
  int32_t count = library->count;
  if ((uint64_t)count * 16 > xmemhdl_Get_Handle_Size(library->directory)) count = 0;
  for (int32_t k = 0; k < count; ++k)
    if (xres_Resource_Compare(&entries[k], type, name)) return k;
  return -1;
}

int16_t xres_Get_Resource_Offset(VarnelResFile* library, VarnelResType type, const char* name, int32_t* position,
                                 int32_t* length) {
  int32_t k = FindEntry(library, type, name);
  if (k < 0) {
    if (position) *position = 0;
    if (length) *length = 0;
    return 0;
  }
  const VarnelResEntry* entries = static_cast<const VarnelResEntry*>(xmemhdl_Lock_Handle(library->directory));
  int64_t at = 16 + 16 * (int64_t)library->count;
  for (int32_t j = 0; j < k; ++j) at += 16 + (int64_t)entries[j].length;
  if (position) *position = (int32_t)(at + 16);
  if (length) *length = (int32_t)entries[k].length;
  return 1;
}

int16_t xres_Is_File_In_Resource(VarnelResFile* library, VarnelResType type, const char* name) {
  return FindEntry(library, type, name) >= 0;
}

VarnelResFile* xres_Find_File_With_Resource(VarnelResType type, const char* name) {
  for (VarnelResFile* library = s_first_res_file; library; library = library->next)
    if (FindEntry(library, type, name) >= 0) return library;
  return nullptr;
}

VarnelHandle xres_Resource_Data_To_Handle(void* file, int32_t length, uint16_t flags) {
  if (!file || length <= 0) return 0;
  // Never allocate more than the file still holds.
  int32_t here = xfile_Tell_File(file);
  if (here < 0 || xfile_Seek_File(file, 0, 2) != 0) return 0;
  int32_t end = xfile_Tell_File(file);
  if (xfile_Seek_File(file, here, 0) != 0 || end < here || (int64_t)length > (int64_t)end - here) return 0;
  VarnelHandle handle = xmemhdl_Alloc_Handle((uint32_t)length, flags);
  void* block = xmemhdl_Lock_Handle(handle);
  if (!block) return 0;
  if (!xfile_Read_Data_From_File(file, block, (uint32_t)length)) {
    xmemhdl_Free_Handle(handle);
    return 0;
  }
  return handle;
}

VarnelHandle xres_Load_Resource_Data(VarnelResFile* library, int32_t position, int32_t length, uint16_t flags) {
  if (!library || length <= 0) return 0;
  void* file = xfile_Open_File(0, library->path, "rb");
  if (!file) return 0;
  VarnelHandle handle = 0;
  if (position >= 0 && xfile_Seek_File(file, position, 0) == 0)
    handle = xres_Resource_Data_To_Handle(file, length, flags);
  xfile_Close_File(file);
  return handle;
}

int16_t xres_Open_Resource_Data(VarnelResFile* library, int32_t position) {
  if (!library) return 0;
  if (library->stream) xres_Close_Resource_Data(library);
  void* file = xfile_Open_File(0, library->path, "rb");
  if (!file) return 0;
  library->stream = file;
  // A failed seek leaves the stream at the start; reads past the end give zeros.
  xfile_Seek_File(file, position, 0);
  return 1;
}

uint8_t xres_Read_Resource_Byte(VarnelResFile* library) {
  uint8_t value = 0;
  if (library && library->stream) xfile_Read_Byte_From_File(library->stream, &value);
  return value;
}

uint16_t xres_Read_Resource_Word(VarnelResFile* library) {
  uint16_t value = 0;
  if (library && library->stream && xfile_Read_Word_From_File(library->stream, &value) != 0) value = 0;
  return value;
}

uint32_t xres_Read_Resource_Long(VarnelResFile* library) {
  uint32_t value = 0;
  if (library && library->stream && xfile_Read_Long_From_File(library->stream, &value) != 0) value = 0;
  return value;
}

void xres_Read_Resource_Buffer_Data(VarnelResFile* library, void* buffer, uint16_t n) {
  if (!library || !library->stream || !buffer) return;
  xres_Resource_Data_To_Buffer(library->stream, buffer, n);
}

VarnelHandle xres_Read_Resource_Data(VarnelResFile* library, int32_t length, uint16_t flags) {
  if (!library || !library->stream) return 0;
  return xres_Resource_Data_To_Handle(library->stream, length, flags);
}

void xres_Close_Resource_Data(VarnelResFile* library) {
  if (!library || !library->stream) return;
  xfile_Close_File(library->stream);
  library->stream = nullptr;
}

int16_t xres_Resource_Data_To_Buffer(void* file, void* buffer, uint16_t n) {
  if (!buffer) return 0;
  return xfile_Read_Data_From_File(file, buffer, n);
}

void xres_Res_Type_To_String(VarnelResType type, char out[5]) {
  if (!out) return;
  for (int i = 0; i < 4; ++i) out[i] = (char)(type >> (24 - 8 * i));
  out[4] = '\0';
}

VarnelResType xres_Res_String_To_Type(VarnelResType* out, const char* text) {
  VarnelResType type = 0;
  bool ended = !text;
  for (int i = 0; i < 4; ++i) {
    uint8_t c = ended ? 0 : (uint8_t)text[i];
    if (c == 0) ended = true;
    type = type << 8 | c;
  }
  if (out) *out = type;
  return type;
}
