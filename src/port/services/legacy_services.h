// Legacy services: the low-level calls the 1998 code makes by its own names.
// A numbered-handle memory for the flight (separate from the framework's own
// handle memory; the two number their blocks independently), the width of a
// line of flight text, the probe for the game CD, the pilot-file reader, and
// the calls that have no role here and answer a constant.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/files/vfs.h"
#include "port/legacy/pilot_record.h"

enum : uint32_t { KS_LEGACY_HANDLE_COUNT = 32768 };

// ---------------------------------------------------------------------------
// Flight handle memory: numbers 1 to 32,768 (0 none). The lowest free number
// is handed out; blocks never move, and locking only translates the number.

uint16_t Memory_AllocHandle(size_t size);          // contents undefined; 0 when full or out of memory
uint16_t Memory_AllocHandleInternal(size_t size);  // the same, zero-filled
void Memory_FreeHandle(uint16_t handle);           // 0 and free numbers are ignored
void* Memory_LockHandle(uint16_t handle);          // null for a free number or 0
void Memory_UnlockHandle(void* address);           // nothing to do
int Memory_SetRegionExecuteReadWrite(void* address, size_t size);  // nothing to do; 1

// Calls of Memory_AllocHandle and Memory_AllocHandleInternal so far,
// successful or not.
uint32_t KsLegacyServices_HandleAllocationAttempts(void);

// Where the handle memory takes its blocks from; null restores the C
// library's allocator. Blocks allocated before a change are released with
// the release call in force when they are freed, so change it only while no
// handle is live.
struct KsLegacyAllocator {
  void* (*allocate)(size_t size);
  void* (*allocate_zeroed)(size_t size);
  void (*release)(void* block);
};
void KsLegacyServices_SetAllocator(const KsLegacyAllocator* allocator);
// A zero-filled block (null when out of memory) and its release, from the
// same allocator, for legacy blocks held outside the handle table (the
// shell's flight blocks).
void* KsLegacyServices_AllocateZeroed(size_t size);
void KsLegacyServices_Release(void* block);

// ---------------------------------------------------------------------------
// Flight text width

// The flight text module's current font, read at each measurement: the glyph
// table (the first byte of each row is the glyph's advance width; row g is
// the character g + 32), the bytes per row, the tier and whether the font
// has lower-case letters.
struct KsFlightFontState {
  const uint8_t* glyph_table;
  uint16_t glyph_stride;
  uint8_t tier;
  uint8_t has_lowercase;
};
// The flight text module installs the reader of its font state; null
// removes it. Without a reader, or with no glyph table, no font is current
// and every line measures 0.
void KsLegacyServices_SetFlightFontSource(void (*read_font)(KsFlightFontState* out));

// Width in pixels of a line of flight text (up to a NUL or a line feed) in
// the current flight font.
int sys2_calclength(const char* text);

// ---------------------------------------------------------------------------
// CD probe and pilot files

// The drive letter of the game CD (68, "D") when the front end's
// installation holds the main menu library, else 0.
int testdrv_Get_Kestra_CD_Drive(void);

// Reads a pilot file into a record of KS_PILOT_RECORD_SIZE bytes by the
// size rule of KsPilotRecord_Decode. Returns 1, or 0 with the record
// untouched for any other length or a short read (logged under "ks.files").
int KsPilot_Read(OstrelVfsFile* file, void* record_out);

// ---------------------------------------------------------------------------
// Calls the game makes into services that have no role here. Each takes what
// the game passes and ignores it.

int lolevel_SnSetResourceHook(...);     // 0
int lolevel_SnFadeResourceParam(...);   // 0
void* lolevel_SnShareResourceParts(...);  // null
int32_t Shared_ReturnZero32(...);       // 0
int Shared_ReturnZero(...);             // 0
int Shared_ReturnOne(...);              // 1
void nullsub_SharedNoOp(...);
void j_nullsub_2(...);
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));  // dropped
void ModelMesh_DescriptorNoOp(int32_t type, int32_t n);
