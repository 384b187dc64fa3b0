// A mission's resource set for the renderer's tests without a GPU: the asset
// registry with an open 1998 mission, one resource set whose type bindings a
// test fills, animation tables registered as kind-11 sources, and scene
// meshes made as plain records (no GPU buffers) for the craft decisions.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_mesh.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"

namespace vantis_test {

class FlightSet {
 public:
  explicit FlightSet(uint8_t edition = 98);
  ~FlightSet();
  FlightSet(const FlightSet&) = delete;
  FlightSet& operator=(const FlightSet&) = delete;
  // A kind-11 source holding the words.
  uint64_t Table(const std::vector<int16_t>& words, KsRenderAssetKind kind = KS_ASSET_ANIMATION);
  // Binds a type to a model handle, and optionally an animation table.
  void Bind(uint32_t type, uint64_t model, uint64_t table = 0, int32_t start = 0, uint32_t count = 0);
  KsRenderResourceSet* set = nullptr;  // owned by the registry
  uint64_t handle = 0;
};

// A scene mesh record of `count` components (no GPU objects) with bounds
// (-1, -1, -1) to (1, 1, 1), and its cache entry.
struct PlainMesh {
  explicit PlainMesh(uint32_t count = 3, int32_t root = -1);
  OstrelSceneMesh mesh = {};
  KsRemasterMesh entry = {};
  std::vector<OstrelSceneEngineGlow> glows;
  void AddGlow(const OstrelSceneEngineGlow& glow);
};

// A scene record for tests that only queue (lights, billboards, instances,
// uniform blobs): no GPU objects; the billboard storage is freed with it.
struct QueueScene {
  QueueScene();
  ~QueueScene();
  OstrelScene* get() { return scene; }
  OstrelScene* scene;
};

// Render ids as the capture makes them.
uint64_t MobileId(uint32_t slot, uint32_t generation = 1);
uint64_t MissionId(uint32_t index, uint32_t generation = 1);

}  // namespace vantis_test
