/*
 * Sets up in memory the world, camera and gate that scenery and course tests draw. WorldLayout
 * fills a synthetic layout with quads, scales and type tables, and SetWorldRecord overwrites
 * single records in it. SetUp points the build at the fixture's own snapshot, resource set, layout
 * and view, so later edits to those reach the code under test directly. A test then places the eye
 * with Camera, which also empties the build, before recording, and reads the result through
 * CountQuads or QuadTypes.
 */
#include "remaster/shared/world_fixture.h"

#include <cmath>

#include "ostrel/scene/scene_frame.h"
#include "ostrel/scene/scene_mesh.h"

namespace vantis_test {

namespace {

// Packs 23 floats, 92 bytes: corners at 0-11, texture coordinates at 12-19, the normal at 20-22.
// The caller must leave that much room at the destination.
void PutQuad(uint8_t* out, const float corners[4][3], const float uv[4][2], const float normal[3]) {
  float data[23];
  for (int c = 0; c < 4; ++c) {
    for (int k = 0; k < 3; ++k) data[3 * c + k] = corners[c][k];
    data[12 + 2 * c] = uv[c][0], data[13 + 2 * c] = uv[c][1];
  }
  for (int k = 0; k < 3; ++k) data[20 + k] = normal[k];
  std::memcpy(out, data, sizeof data);
}

}  // namespace

// The caller owns the scene and ends it with OstrelScene_Destroy.
OstrelScene* SmallScene() {
  OstrelSceneDesc desc = {};
  desc.max_width = desc.max_height = 64;
  desc.color_format = OSTREL_TEXTURE_RGBA16F;
  desc.msaa_samples = 1;
  return OstrelScene_Create(&desc);
}

void StartMissionAssets(void) {
  KsRenderAssets_Init();
  KsRenderAssets_BeginMission(98, 0);
}

void StopMissionAssets() {
  KsAssetCache_Shutdown();
  KsRenderAssets_EndMission();
  KsRenderAssets_Shutdown();
  OstrelSceneInternal_ReleaseSharedTextures();
}

std::vector<uint8_t> WorldLayout() {
  std::vector<uint8_t> layout(KS_WORLD_LAYOUT_SIZE, 0);
  // The texture repeats every 65,536 units, counted from x = -1,048,576: h gives 2,097,664 /
  // 65,536 = 32.0078125, and -h gives -512 / 65,536 = -0.0078125.
  const float h = 1049088.0f, t0 = -0.0078125f, t1 = 32.0078125f;
  const float base[4][3] = {{h, h, 0}, {h, -h, 0}, {-h, -h, 0}, {-h, h, 0}};
  const float base_uv[4][2] = {{t1, t1}, {t1, t0}, {t0, t0}, {t0, t1}};
  const float up[3] = {0, 0, 1};
  PutQuad(&layout[KS_WORLD_BASE_QUAD], base, base_uv, up);
  const float walls[3][4][3] = {{{3072, h, 0}, {3072, -h, 0}, {3072, -h, -6144}, {3072, h, -6144}},
                                {{3072, h, -6144}, {3072, -h, -6144}, {-3072, -h, -6144}, {-3072, h, -6144}},
                                {{-3072, h, -6144}, {-3072, -h, -6144}, {-3072, -h, 0}, {-3072, h, 0}}};
  const float normals[3][3] = {{-1, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  for (int q = 0; q < 3; ++q) {
    // Each quad takes a third of the texture's width, so the image runs on from wall to floor to
    // wall.
    const float u0 = q / 3.0f, u1 = (q + 1) / 3.0f;
    const float uv[4][2] = {{u0, t1}, {u0, t0}, {u1, t0}, {u1, t1}};
    PutQuad(&layout[KS_WORLD_TRENCH_QUADS + 92 * q], walls[q], uv, normals[q]);
  }
  const float scales[6] = {5.0f, 0.5f, 0.75f, 1.0f, 7.0f, 10.0f};
  std::memcpy(&layout[KS_WORLD_DETAIL_SCALES], scales, sizeof scales);
  const uint8_t surface[7] = {0, 7, 6, 5, 4, 3, 2};
  // Row 0 stays zero; level 1 fills bytes 4-7 of the table with 7.
  for (int level = 1; level <= 6; ++level)
    for (int parity = 0; parity < 4; ++parity) layout[KS_WORLD_DOS_SURFACE_TYPES + 4 * level + parity] = surface[level];
  const uint8_t trench[18] = {1, 2, 3, 10, 4, 8, 11, 5, 9, 12, 6, 10, 13, 7, 11, 14, 8, 12};
  std::memcpy(&layout[KS_WORLD_DOS_TRENCH_TYPES], trench, sizeof trench);
  return layout;
}

// Byte 0 keeps the full count even when it exceeds the record's capacity, while the loop stops at
// the last entry that fits. The third byte of an entry is left as it was.
void SetWorldRecord(std::vector<uint8_t>* layout, uint32_t record, uint8_t count, uint8_t position, uint8_t type) {
  uint8_t* data = &(*layout)[record * KS_WORLD_RECORD_BYTES];
  data[0] = count;
  for (uint32_t i = 0; i < count && i < KS_WORLD_RECORD_ENTRIES; ++i) {
    data[1 + 3 * i] = position;
    data[2 + 3 * i] = type;
  }
}

void WorldFixture::SetUp() {
  snapshot->edition_code = 98;
  snapshot->camera.projection_scale = 256;
  snapshot->appearance.surface_detail_limit = 19;
  snapshot->appearance.trench_detail_limit = 19;
  set->edition = 98;
  set->type_count = KS_RENDER_TYPE_COUNT;
  build.snapshot = snapshot.get();
  build.set = set.get();
  // The build keeps this raw pointer, so tests may change bytes of the layout but must not resize
  // it.
  build.layout = layout.data();
  build.view = view.get();
  view->main_view.scene.rotation[0] = 1.0f;
  Camera(0, 0, 0);
}

void WorldFixture::TearDown() {
  std::free(build.models);
  std::free(build.quads);
}

KsRenderObject& WorldFixture::Gate(uint8_t type, int32_t depth, uint8_t course_bits, uint8_t colours,
                                   uint8_t checkpoints) {
  KsRenderObject& gate = snapshot->objects[0];
  gate = {};
  gate.id = (uint64_t)2 << 48;  // a mission object, slot 0
  gate.genus = 14, gate.type = type;
  gate.y = depth;
  // Course bits fill the low byte and colours the high one: 0x05 and 0x2D give 0x2D05.
  gate.mission_word = (uint16_t)(course_bits | colours << 8);
  gate.checkpoint_lights = checkpoints;
  view->objects[0] = {};
  // No previous index and the new flag together mean the gate starts without motion history.
  view->objects[0].previous_index = -1;
  view->objects[0].is_new = 1;
  return gate;
}

void WorldFixture::Camera(int32_t x, int32_t y, int32_t z, float fx, float fy, float fz) {
  KsRenderCamera& camera = snapshot->camera;
  camera.eye_x = x, camera.eye_y = y, camera.eye_z = z;
  // First row across, second row up, third row forward.
  const float horizontal = std::sqrt(fx * fx + fy * fy);
  // A vertical look has no horizontal part to divide by, so across falls back to the x axis.
  const float across[3] = {horizontal > 0 ? fy / horizontal : 1.0f, horizontal > 0 ? -fx / horizontal : 0.0f, 0.0f};
  const float forward[3] = {fx, fy, fz};
  // Across times forward: looking along +y gives across +x and up +z. The rows are unit length
  // only if the forward vector passed in is.
  const float upward[3] = {across[1] * forward[2] - across[2] * forward[1],
                           across[2] * forward[0] - across[0] * forward[2],
                           across[0] * forward[1] - across[1] * forward[0]};
  for (int k = 0; k < 3; ++k) {
    camera.rotation[k] = across[k];
    camera.rotation[3 + k] = upward[k];
    camera.rotation[6 + k] = forward[k];
  }
  view->main_view.origin[0] = x, view->main_view.origin[1] = y, view->main_view.origin[2] = z;
  // Recorded quads are placed relative to the eye, so those from an earlier position are dropped;
  // the arrays stay allocated for reuse.
  build.model_count = build.quad_count = 0;
}

int WorldFixture::CountQuads(uint32_t type) const {
  int count = 0;
  for (uint32_t i = 0; i < build.quad_count; ++i) count += build.quads[i].type == type;
  return count;
}

std::vector<uint32_t> WorldFixture::QuadTypes() const {
  std::vector<uint32_t> types;
  for (uint32_t i = 0; i < build.quad_count; ++i) types.push_back(build.quads[i].type);
  return types;
}

}  // namespace vantis_test
