/*
 * Holds the frame's scenery as two growing arrays in one static build record. KsWorld_Collect
 * checks the layout asset, points the record at the frame's inputs, resets the counts and runs the
 * surface collector, then the trench collector. Both append through KsWorld_Model, KsWorld_Quad
 * and KsWorld_Tile, whose false return ends the collection. The record handed out is the static
 * one, so its contents last until the next collection or KsWorld_Shutdown.
 */
#include "remaster/shared/world.h"

#include <cstdlib>
#include <cstring>

#include "port/config/render_settings.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/core/camera.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/render_math.h"
#include "remaster/shared/world_surface.h"
#include "remaster/shared/world_trench.h"

namespace {

KsWorldBuild build;

// Grows an array by doubling; false when it cannot.
bool Grow(void** array, uint32_t* capacity, uint32_t needed, size_t element) {
  if (needed <= *capacity) return true;
  uint32_t next = *capacity ? *capacity : 256;
  while (next < needed) next *= 2;
  // The old pointer stays in place until realloc succeeds, so after a failure the array and its
  // capacity still match and KsWorld_Shutdown can free it.
  void* grown = std::realloc(*array, (size_t)next * element);
  if (!grown) return false;
  *array = grown;
  *capacity = next;
  return true;
}

// The result points into the array, which the next call may move, so callers fill the quad at
// once.
KsWorldQuad* NewQuad(KsWorldBuild* b, uint32_t type) {
  if (b->quad_count >= KS_WORLD_MAX_QUADS ||
      !Grow((void**)&b->quads, &b->quad_capacity, b->quad_count + 1, sizeof(KsWorldQuad)))
    return nullptr;
  KsWorldQuad* quad = &b->quads[b->quad_count++];
  std::memset(quad, 0, sizeof *quad);
  quad->type = type;
  quad->matrix[15] = 1.0f;
  return quad;
}

}  // namespace

const KsWorldBuild* KsWorld_Build(void) { return &build; }

bool KsWorld_Model(KsWorldBuild* b, uint32_t type, uint16_t component, int32_t x, int32_t y, int32_t z,
                   uint16_t dos_tag) {
  if (!b->set || type >= b->set->type_count || b->model_count >= KS_WORLD_MAX_MODELS ||
      !Grow((void**)&b->models, &b->model_capacity, b->model_count + 1, sizeof(KsWorldModel)))
    return false;
  b->models[b->model_count++] = KsWorldModel{x, y, z, (uint16_t)type, component, dos_tag};
  return true;
}

bool KsWorld_Quad(KsWorldBuild* b, uint32_t type, const float origin[3], const float first[3],
                  const float second[3]) {
  KsWorldQuad* quad = NewQuad(b, type);
  if (!quad) return false;
  // With the edges in columns 0 and 1 and the origin in column 3, the point (u, v, 0, 1) lands at
  // origin + u * first + v * second.
  for (int r = 0; r < 3; ++r) {
    quad->matrix[4 * r + 0] = first[r];
    quad->matrix[4 * r + 1] = second[r];
    quad->matrix[4 * r + 3] = origin[r];
  }
  return true;
}

bool KsWorld_Tile(KsWorldBuild* b, uint32_t type, int32_t x, int32_t y) {
  const int32_t position[3] = {x, y, 0};
  float origin[3];
  KsRenderMath_Local(b->view->main_view.origin, position, origin);
  KsWorldQuad* quad = NewQuad(b, type);
  if (!quad) return false;
  for (int r = 0; r < 3; ++r) {
    // Indices 0, 5 and 10 are the diagonal: the tile is moved into place but neither turned nor
    // scaled.
    quad->matrix[5 * r] = 1.0f;
    quad->matrix[4 * r + 3] = origin[r];
  }
  return true;
}

float KsWorld_Depth(const KsWorldBuild* b, const int32_t position[3]) {
  const KsRenderCamera& camera = b->snapshot->camera;
  const int32_t eye[3] = {camera.eye_x, camera.eye_y, camera.eye_z};
  float d[3];
  KsRenderMath_Local(eye, position, d);
  return camera.rotation[6] * d[0] + camera.rotation[7] * d[1] + camera.rotation[8] * d[2];
}

const uint8_t* KsWorld_Damage(const uint8_t (*table)[16], uint32_t start, uint16_t key) {
  for (uint32_t i = 0; i < KS_RENDER_SURFACE_CELLS; ++i) {
    const uint8_t* record = table[(start + i) % KS_RENDER_SURFACE_CELLS];
    const uint16_t slot_key = (uint16_t)(record[0] | record[1] << 8);
    // Linear probing: an empty slot (key 0) ends the search, so a key of 0 finds nothing. A full
    // table ends it after one round.
    if (slot_key == 0) return nullptr;
    if (slot_key == key) return record + 2;
  }
  return nullptr;
}

const uint8_t* KsWorld_Record(const KsWorldBuild* b, uint32_t record, uint32_t* count) {
  const uint8_t* data = b->layout + record * KS_WORLD_RECORD_BYTES;
  // A count above 19 would read past the record into the next one (and past
  // the layout for the last): inconsistent data.
  if (record >= 14 || data[0] > KS_WORLD_RECORD_ENTRIES) return nullptr;
  *count = data[0];
  return data + 1;
}

float KsWorld_LayoutFloat(const KsWorldBuild* b, uint32_t offset) {
  float value;
  std::memcpy(&value, b->layout + offset, sizeof value);
  return value;
}

uint32_t KsWorld_TypeSize(const KsRenderResourceSet* set, uint32_t type) {
  return set->bindings[type].size_words & 0xFFFF;
}

bool KsWorld_Collect(const KsRenderSnapshot* snapshot, const KsCameraFrame* view, const KsRenderResourceSet* set,
                     const KsWorldBuild** out) {
  *out = nullptr;
  const KsRenderCamera& camera = snapshot->camera;
  // rotation[8] is the vertical part of the forward row; 0.75 is about 49 degrees above the
  // horizon. With eye_z below 0 the scenery is collected whatever the view direction.
  if (!snapshot->world.surface_mode || (camera.rotation[8] >= 0.75f && camera.eye_z >= 0)) return true;
  const KsRenderAssetSource* source = KsRenderAssets_Source(set->world_layout);
  if (!source || source->kind != KS_ASSET_WORLD_LAYOUT || source->size != KS_WORLD_LAYOUT_SIZE || !source->data ||
      source->source_edition != snapshot->edition_code)
    return false;
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  build.snapshot = snapshot;
  build.set = set;
  build.layout = (const uint8_t*)source->data;
  build.view = view;
  build.shadow_distance = settings && settings->shadows.mode != 0 ? settings->shadows.max_distance : 0.0f;
  // The counts alone are cleared: the arrays and their capacities carry over, so later frames
  // reuse the memory.
  build.model_count = build.quad_count = 0;
  if (!KsWorld_Surface(&build) || !KsWorld_Trench(&build)) return false;
  *out = &build;
  return true;
}

void KsWorld_Shutdown(void) {
  std::free(build.models);
  std::free(build.quads);
  // Clearing the capacities along with the pointers makes a later collection allocate afresh
  // instead of writing into freed memory.
  std::memset(&build, 0, sizeof build);
}
