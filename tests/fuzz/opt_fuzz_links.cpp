// The few services the OPT modules call, reduced to what a fuzz run needs:
// the flight handle memory (a table of blocks whose sizes are kept, so that
// the target can check every pointer against its block), a one-file storage
// serving the input, and silent stand-ins for logging, fatal requests, the
// render assets and the flight file layer, whose calls are counted.
#include "opt_fuzz_links.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game98/opt/opt_model.h"
#include "game98/world/fediskio.h"
#include "ostrel/platform/log.h"
#include "port/config/preferences.h"
#include "port/present/display.h"
#include "port/present/render_assets.h"
#include "port/services/legacy_services.h"
#include "port/session/startup.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

// The texture quality is one of the flight's preference copies; the target sets it per run.
uint8_t g_modelTextureQuality = 1;
// The flight's colour-to-palette table, which an 8-bit texture's palette is
// read through: every 16-bit colour has an entry.
namespace {
uint8_t g_paletteIndexOfColour[65536];
}  // namespace
uint8_t* g_rgb565ToPaletteIndexLut = g_paletteIndexOfColour;

namespace {

void* g_blocks[KS_LEGACY_HANDLE_COUNT];
size_t g_sizes[KS_LEGACY_HANDLE_COUNT];

struct FuzzFile {
  const uint8_t* data;
  size_t size;
  size_t position;
};
FuzzFile g_file;

}  // namespace

int g_fuzzFatalRequests = 0;

uint16_t Memory_AllocHandle(size_t size) { return Memory_AllocHandleInternal(size); }

uint16_t Memory_AllocHandleInternal(size_t size) {
  for (uint32_t i = 0; i < KS_LEGACY_HANDLE_COUNT; ++i) {
    if (g_blocks[i]) continue;
    g_blocks[i] = std::calloc(1, size ? size : 1);
    if (!g_blocks[i]) return 0;
    g_sizes[i] = size;
    return (uint16_t)(i + 1);
  }
  return 0;
}

void Memory_FreeHandle(uint16_t handle) {
  if (handle == 0 || handle > KS_LEGACY_HANDLE_COUNT) return;
  std::free(g_blocks[handle - 1]);
  g_blocks[handle - 1] = nullptr;
  g_sizes[handle - 1] = 0;
}

void* Memory_LockHandle(uint16_t handle) {
  return handle == 0 || handle > KS_LEGACY_HANDLE_COUNT ? nullptr : g_blocks[handle - 1];
}

size_t FuzzHandleSize(uint16_t handle) { return handle ? g_sizes[handle - 1] : 0; }

int FuzzLiveHandles(void) {
  int live = 0;
  for (void* block : g_blocks) live += block != nullptr;
  return live;
}

void FuzzServeFile(const uint8_t* data, size_t size) { g_file = {data, size, 0}; }

void ModelMesh_DescriptorNoOp(int32_t, int32_t) {}

// The renderer's entries as quiet stand-ins: no capacities kept, colours
// left as stored, a black flight palette, nothing classified, a blank white
// texture.
void FuzzBindRenderer(void) {
  static const uint8_t kBlack[256 * 3] = {};
  static const OptModelRendererLinks kQuiet = {
      .raise_capacities = [](int32_t, int32_t) {},
      .software_palette = [] { return kBlack; },
      .build_16bpp_range = [](const uint8_t*, uint16_t*, int32_t, int32_t) {},
      .filter_hardware_palette = [](uint16_t*) {},
      .classify_indexed_16bpp_image = [](const uint8_t*, const uint16_t*, uint32_t, uint32_t) {},
      .build_paletted_shade_table = [](uint8_t*, const uint8_t*, uint32_t, uint32_t) {}};
  OptModel_BindRenderer(&kQuiet);
}

void Ostrel_LogError(const char*, const char*, ...) {}
void Ostrel_LogWarn(const char*, const char*, ...) {}

void KsStorage_Fatal(const char*, int) { ++g_fuzzFatalRequests; }
// A damaged model outside a launch ends the run: counted as a fatal request.
void KsStorage_FileFailure(const char*, const char*) { ++g_fuzzFatalRequests; }
const char* KsStorage_LastPath(void) { return "fuzz.opt"; }
const char* KsStorage_LastFilePath(char* out, size_t capacity) {
  if (capacity) std::snprintf(out, capacity, "fuzz.opt");
  return out;
}
OstrelVfsFile* KsStorage_Open(const char*, const char*) {
  g_file.position = 0;
  return (OstrelVfsFile*)&g_file;
}

int64_t OstrelVfs_GetSize(OstrelVfsFile* file) { return (int64_t)((FuzzFile*)file)->size; }
int64_t OstrelVfs_Tell(OstrelVfsFile* file) { return (int64_t)((FuzzFile*)file)->position; }
int OstrelVfs_Read(OstrelVfsFile* file, void* buffer, size_t size, size_t* out_count) {
  FuzzFile* f = (FuzzFile*)file;
  size_t n = size < f->size - f->position ? size : f->size - f->position;
  if (n) std::memcpy(buffer, f->data + f->position, n);
  f->position += n;
  if (out_count) *out_count = n;
  return 1;
}
int KsFile_Close(OstrelVfsFile*) { return 0; }
long KsFile_Length(OstrelVfsFile* file) { return file ? (long)((FuzzFile*)file)->size : -1; }

uint64_t KsRenderAssets_RegisterStream(KsRenderAssetKind, uint16_t, OstrelVfsFile*, const char*) { return 0; }
uint64_t KsRenderAssets_HandleId(uint16_t) { return 0; }
void KsRenderAssets_AttachHandle(uint16_t, uint64_t) {}
void KsRenderAssets_Retain(uint64_t) {}
void KsRenderAssets_Release(uint64_t) {}

OstrelVfsFile* g_stream = nullptr;
void fediskio_fatalerror(int16_t) { ++g_fuzzFatalRequests; }
int fediskio_tryopenfile(const char*, const char*, int16_t) { return 0; }
int32_t fediskio_tryclosefile(int16_t) { return 0; }
size_t fediskio_readfileblock(void*, size_t, size_t, OstrelVfsFile*) { return 0; }

int32_t g_flightBytesPerPixel = 2;
int g_useHardware3D = 0;
