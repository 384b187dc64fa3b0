#include "port/services/legacy_services.h"

#include <cstdlib>
#include <cstring>

#include "ostrel/platform/log.h"
#include "port/present/render_assets.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

// ---------------------------------------------------------------------------
// Flight handle memory

// Entry i holds handle i + 1; a null block marks a free entry.
struct KsHandleTables {
  uint64_t sizes[KS_LEGACY_HANDLE_COUNT];
  void* blocks[KS_LEGACY_HANDLE_COUNT];
};

static KsHandleTables g_handleTables;
static uint8_t g_handleAllocatorInitialized = 0;
static uint32_t g_handleAllocationAttemptCount = 0;
// No entry below this one is free, so the search for the lowest free entry
// starts here instead of at 0 every time.
static uint32_t g_handleLowestFree = 0;

static void* AllocateZeroed(size_t size) { return std::calloc(1, size); }
static const KsLegacyAllocator kLibraryAllocator = {std::malloc, AllocateZeroed, std::free};
static KsLegacyAllocator g_handleAllocator = kLibraryAllocator;

void KsLegacyServices_SetAllocator(const KsLegacyAllocator* allocator) {
  g_handleAllocator = allocator ? *allocator : kLibraryAllocator;
}

void* KsLegacyServices_AllocateZeroed(size_t size) { return g_handleAllocator.allocate_zeroed(size); }
void KsLegacyServices_Release(void* block) { g_handleAllocator.release(block); }

uint32_t KsLegacyServices_HandleAllocationAttempts(void) { return g_handleAllocationAttemptCount; }

static uint16_t AllocHandle(size_t size, int zeroed) {
  ++g_handleAllocationAttemptCount;
  if (!g_handleAllocatorInitialized) {
    std::memset(&g_handleTables, 0, sizeof g_handleTables);
    g_handleLowestFree = 0;
    g_handleAllocatorInitialized = 1;
  }
  uint32_t index = g_handleLowestFree;
  while (index < KS_LEGACY_HANDLE_COUNT && g_handleTables.blocks[index]) ++index;
  g_handleLowestFree = index;
  if (index == KS_LEGACY_HANDLE_COUNT) return 0;
  // A block of 0 bytes still needs an address: a null one would mark the
  // entry free again.
  size_t bytes = size ? size : 1;
  void* block = zeroed ? g_handleAllocator.allocate_zeroed(bytes) : g_handleAllocator.allocate(bytes);
  if (!block) return 0;
  g_handleTables.blocks[index] = block;
  g_handleTables.sizes[index] = size;
  g_handleLowestFree = index + 1;
  return (uint16_t)(index + 1);
}

uint16_t Memory_AllocHandle(size_t size) { return AllocHandle(size, 0); }
uint16_t Memory_AllocHandleInternal(size_t size) { return AllocHandle(size, 1); }

void Memory_FreeHandle(uint16_t handle) {
  if (handle == 0 || handle > KS_LEGACY_HANDLE_COUNT) return;
  KsRenderAssets_FreeHandle(handle);
  uint32_t index = handle - 1u;
  if (g_handleTables.blocks[index]) g_handleAllocator.release(g_handleTables.blocks[index]);
  g_handleTables.blocks[index] = nullptr;
  g_handleTables.sizes[index] = 0;
  if (index < g_handleLowestFree) g_handleLowestFree = index;
}

void* Memory_LockHandle(uint16_t handle) {
  if (handle == 0 || handle > KS_LEGACY_HANDLE_COUNT) return nullptr;
  return g_handleTables.blocks[handle - 1u];
}

void Memory_UnlockHandle(void*) {}

int Memory_SetRegionExecuteReadWrite(void*, size_t) { return 1; }

// ---------------------------------------------------------------------------
// Flight text width

static void (*g_readFlightFont)(KsFlightFontState* out) = nullptr;

void KsLegacyServices_SetFlightFontSource(void (*read_font)(KsFlightFontState* out)) { g_readFlightFont = read_font; }

static int EndsLine(uint8_t byte) { return byte == 0 || byte == 10; }

int sys2_calclength(const char* text) {
  if (!text || !g_readFlightFont) return 0;
  KsFlightFontState font = {};
  g_readFlightFont(&font);
  if (!font.glyph_table) return 0;
  int fold_lowercase = font.tier != 0 && font.has_lowercase == 0;
  const uint8_t* p = (const uint8_t*)text;
  int width = 0;
  for (; !EndsLine(*p); ++p) {
    uint8_t b = *p;
    if (b < 32) continue;
    if (b == 254) {
      // A two-byte code; when the line ends right after the 254 the scan
      // stops there instead of stepping over the terminator.
      if (EndsLine(p[1])) break;
      ++p;
      continue;
    }
    if (fold_lowercase && b >= 'a' && b <= 'z') b = (uint8_t)(b - 'a' + 'A');
    width += font.glyph_table[(size_t)(uint8_t)(b - 32) * font.glyph_stride];
  }
  return width;
}

// ---------------------------------------------------------------------------
// CD probe and pilot files

int testdrv_Get_Kestra_CD_Drive(void) {
  return KsStorage_FindMountedCdDrive("KestraCD\\Kestra Data\\resource\\mainmenu.vrf") & 0xFF;
}

int KsPilot_Read(OstrelVfsFile* file, void* record_out) {
  // The file is read into a buffer of our own and copied out only when the
  // whole record arrived: the caller's record is never written past its
  // 1,705 bytes, and a refused or short file leaves it untouched.
  if (!record_out) return 0;
  uint8_t bytes[KS_PILOT_RECORD_SIZE + 1];
  long length = KsFile_Length(file);
  size_t wanted = length > 0 ? KsPilotRecord_BytesNeeded((size_t)length) : 0;
  if (wanted == 0) {
    Ostrel_LogWarn("ks.files", "Pilot file refused: %ld bytes (a pilot file has 1705, 1706, 3410 or 3412)", length);
    return 0;
  }
  // Read straight from the stream: the file's length came from it too, and
  // the reader serves the flight, which has no framework host of its own.
  if (KsFile_Read(bytes, 1, wanted, file) != wanted) {
    Ostrel_LogWarn("ks.files", "Pilot file refused: a read of %u of its %ld bytes came up short", (unsigned)wanted,
                   length);
    return 0;
  }
  return KsPilotRecord_Decode(bytes, (size_t)length, static_cast<KsPilotRecord*>(record_out));
}

// ---------------------------------------------------------------------------
// Calls with no role here

int lolevel_SnSetResourceHook(...) { return 0; }
int lolevel_SnFadeResourceParam(...) { return 0; }
void* lolevel_SnShareResourceParts(...) { return nullptr; }
int32_t Shared_ReturnZero32(...) { return 0; }
int Shared_ReturnZero(...) { return 0; }
int Shared_ReturnOne(...) { return 1; }
void nullsub_SharedNoOp(...) {}
void j_nullsub_2(...) {}
void DebugPrintf(const char*, ...) {}
void ModelMesh_DescriptorNoOp(int32_t, int32_t) {}
