/*
 * Sets up small render data for flight tests: a registered resource set whose bindings tie types
 * to models and animation tables, a plain mesh entry, an empty scene and packed object ids. A
 * FlightSet starts the asset registry and shuts it down again, so tables and bindings are made
 * while it lives.
 */
#include "remaster/assets/flight_set_fixture.h"

#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>

#include "port/present/render_objects.h"

namespace vantis_test {

FlightSet::FlightSet(uint8_t edition) {
  KsRenderAssets_Init();
  KsRenderAssets_BeginMission(edition, 0);
  set = static_cast<KsRenderResourceSet*>(std::calloc(1, sizeof(KsRenderResourceSet)));
  set->edition = edition;
  set->type_count = KS_RENDER_TYPE_COUNT;
  // The registry takes over the allocated set, so the destructor only releases the handle and
  // never frees it.
  handle = KsRenderAssets_RegisterOwned(KS_ASSET_RESOURCE_SET, "flight/set", edition, set, sizeof *set, nullptr);
  KsRenderAssets_Retain(handle);
}

FlightSet::~FlightSet() {
  KsRenderAssets_Release(handle);
  KsRenderAssets_Shutdown();
}

uint64_t FlightSet::Table(const std::vector<int16_t>& words, KsRenderAssetKind kind) {
  const uint64_t h = KsRenderAssets_RegisterBytes(kind, 0, "animation/table", set->edition, words.data(),
                                                   words.size() * sizeof(int16_t));
  KsRenderAssets_Retain(h);
  return h;
}

void FlightSet::Bind(uint32_t type, uint64_t model, uint64_t table, int32_t start, uint32_t count) {
  KsRenderTypeBinding& b = set->bindings[type];
  b.model = model;
  b.animation = table;
  // A negative start wraps: -1 is stored as 4,294,967,295.
  b.sequence_start = (uint32_t)start;
  b.sequence_length = count;
}

PlainMesh::PlainMesh(uint32_t count, int32_t root) {
  for (int i = 0; i < 3; ++i) mesh.bounds_min[i] = -1.0f, mesh.bounds_max[i] = 1.0f;
  entry.mesh = &mesh;
  entry.component_count = count;
  entry.root_component = root;
  glows.reserve(8);
}

void PlainMesh::AddGlow(const OstrelSceneEngineGlow& glow) {
  glows.push_back(glow);
  // Adding a glow may move the vector's storage, so the pointer is taken again each time.
  mesh.engine_glows = glows.data();
  mesh.engine_glow_count = (uint32_t)glows.size();
}

QueueScene::QueueScene() { scene = static_cast<OstrelScene*>(std::calloc(1, sizeof(OstrelScene))); }

QueueScene::~QueueScene() {
  SDL_free(scene->billboards.items);
  SDL_free(scene->billboards.staging);
  std::free(scene);
}

uint64_t MobileId(uint32_t slot, uint32_t generation) {
  // Widening before the shifts keeps the upper bits. Slot 2, generation 5 gives 0x200000005 below
  // the kind, which starts at bit 48.
  return (uint64_t)KS_RENDER_ID_MOBILE << 48 | (uint64_t)slot << 32 | generation;
}
uint64_t MissionId(uint32_t index, uint32_t generation) {
  return (uint64_t)KS_RENDER_ID_MISSION << 48 | (uint64_t)index << 32 | generation;
}

}  // namespace vantis_test
