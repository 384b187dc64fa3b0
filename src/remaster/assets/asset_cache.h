// The modern renderer's asset cache: the flight's resource set (the captured
// OPT models, 1998 images, DOS models and DOS bitmaps the snapshot names)
// as GPU resources: scene meshes, DOS meshes and texture atlases.
//
// Two generations: the committed set, which the scenes read, and a pending
// set being built. Building is spread over frames by an upload budget (64 MiB
// staged or 4,095 uploads per submitted command buffer); the committed set
// stays in use until the pending one is whole and then is replaced in one
// step, every resource the two share carried over. Each source is built once
// per key; everything goes at KsAssetCache_Shutdown (every mission
// change). Any failure is fatal: the "Renderer Error" names the resource.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/draw2d/runtime_atlas.h"
#include "ostrel/gpu/command_buffer.h"

struct OstrelSceneMesh;
struct KsRenderAssetSource;
struct KsRenderSnapshot;
// Built by the builders beside the cache; the cache only holds them.
struct KsDosMesh;
struct KsGateLightModel;

enum : uint32_t { KS_REMASTER_ASSET_CAPACITY = 1024 };

// Staging bytes and uploads above which a command buffer is submitted and
// the build goes on next frame.
constexpr uint64_t KS_REMASTER_UPLOAD_BYTE_BUDGET = 67108863;  // 64 MiB - 1
constexpr uint32_t KS_REMASTER_UPLOAD_COUNT_BUDGET = 4095;

typedef int32_t KsAssetBuildState;
enum : int32_t {
  KS_ASSETS_NOTHING = 0,
  KS_ASSETS_BUILDING = 1,
  KS_ASSETS_READY = 2,
  KS_ASSETS_FAILED = 3,
};

struct KsRemasterMesh {
  OstrelSceneMesh* mesh;
  uint32_t component_count;
  int32_t root_component;  // the model's bridge component, -1 for none
  const KsGateLightModel* gate_lights;  // null when the model has none
};

struct KsAssetCacheEntry {
  uint64_t source;
  KsRemasterMesh mesh;
  KsDosMesh* dos_mesh;
  OstrelRuntimeAtlas atlas;
  uint8_t built;  // a new build of the pending set, which owns its resources there
};

// Once a frame: builds toward the snapshot's resource set.
KsAssetBuildState KsAssetCache_Frame(const KsRenderSnapshot* snapshot);
// Look-ups in the committed set; null when the source has no such resource.
const KsRemasterMesh* KsAssetCache_Mesh(uint64_t source);
KsDosMesh* KsAssetCache_DosMesh(uint64_t source);
const OstrelRuntimeAtlas* KsAssetCache_Image(uint64_t source);
// Destroys both generations and forgets every failure and the policy tables.
void KsAssetCache_Shutdown(void);

// Entries of the committed and of the pending set, for tests and diagnostics.
uint32_t KsAssetCache_CommittedCount(void);
uint32_t KsAssetCache_PendingCount(void);
