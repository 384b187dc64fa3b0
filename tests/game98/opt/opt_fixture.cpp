/*
 * Prepares the runtime's global state for each test and puts it back afterwards. SetUp installs an
 * allocator that records live blocks in g_blocks; BlockSize reads sizes from that map, and
 * TearDown expects it to be empty once the handles collected by Load and the source model are
 * released.
 */
#include "opt_fixture.h"

#include <cstdlib>
#include <map>

#include "game98/opt/opt_model_texture.h"
#include "game98/render/render_scene.h"
#include "port/present/display.h"
#include "port/present/render_assets.h"
#include "support/craft_scene.h"
#include "support/raster_scene.h"

namespace vantis_test {

namespace {

// Keyed by block address and kept at file level because the allocator's plain functions carry no
// object to reach it through.
std::map<void*, size_t> g_blocks;

void* Allocate(size_t size) {
  void* block = std::malloc(size);
  if (block) g_blocks[block] = size;
  return block;
}

void* AllocateZeroed(size_t size) {
  void* block = std::calloc(1, size);
  if (block) g_blocks[block] = size;
  return block;
}

void Release(void* block) {
  g_blocks.erase(block);
  std::free(block);
}

const KsLegacyAllocator kRecording = {Allocate, AllocateZeroed, Release};

}  // namespace

void OptRuntime::SetUp() {
  ResetOstrelState();
  ASSERT_TRUE(folders_.ok());
  KsLegacyServices_SetAllocator(&kRecording);
  KsRenderAssets_Init();
  KsRenderAssets_BeginMission(98, 0);
  // The renderer's own entries, its capacities zeroed as the flight's
  // loader zeroes them before a mission's models.
  savedCapacities_[0] = g_sceneEdgeFlagsCapacity, savedCapacities_[1] = g_vertexRemapCapacity;
  g_sceneEdgeFlagsCapacity = g_vertexRemapCapacity = 0;
  BindModelRenderer();
  BindFlightPicture();
  savedDepth_ = g_flightBytesPerPixel;
  savedQuality_ = g_modelTextureQuality;
  g_flightBytesPerPixel = 2;
  g_modelTextureQuality = 2;
}

void OptRuntime::TearDown() {
  // Everything is released while the recording allocator is still installed, so that Release
  // erases each block before the check for leftovers.
  for (uint16_t h : handles_) Memory_FreeHandle(h);
  OptModel_ReleaseSource();
  OptModel_BindRenderer(nullptr);
  g_sceneEdgeFlagsCapacity = savedCapacities_[0], g_vertexRemapCapacity = savedCapacities_[1];
  g_flightBytesPerPixel = savedDepth_;
  g_modelTextureQuality = savedQuality_;
  g_textureMipmapsEnabled = 0;
  g_generateMissionPalette = 0;
  KsRenderAssets_Shutdown();
  EXPECT_TRUE(g_blocks.empty()) << g_blocks.size() << " handle blocks left";
  KsLegacyServices_SetAllocator(nullptr);
  // Entries left by a failing test are dropped so that they don't fail the next one too.
  g_blocks.clear();
  ResetOstrelState();
}

bool OptRuntime::Put(const std::string& name, const std::vector<uint8_t>& bytes) {
  return folders_.PutUser(name, std::string(bytes.begin(), bytes.end()));
}

uint16_t OptRuntime::Load(const std::string& name) {
  uint16_t h = OptModel_LoadHandle(name.c_str());
  if (h) handles_.push_back(h);
  return h;
}

size_t OptRuntime::BlockSize(uint16_t handle) {
  // The lookup needs the exact address the allocator returned; an unknown one gives 0.
  auto found = g_blocks.find(Memory_LockHandle(handle));
  return found == g_blocks.end() ? 0 : found->second;
}

// Takes a one-byte handle and frees it at once. Equal results before and after an operation show
// that it kept no handle.
uint16_t OptRuntime::NextHandle() {
  uint16_t h = Memory_AllocHandle(1);
  Memory_FreeHandle(h);
  return h;
}

}  // namespace vantis_test
