// Byte layouts the scene renderer shares with its shaders: the per-instance
// uniform block, the component table, the light entries and the cluster block.
// The shaders declare the same layouts; a test reads the compiled shaders'
// reflection and compares it with the offsets pinned here.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  OSTREL_SCENE_COMPONENTS = 50,
  OSTREL_SCENE_TABLE_FLOATS = 808,
  OSTREL_SCENE_TABLE_BYTES = 3232,
  OSTREL_SCENE_LOCAL_LIGHTS_PER_INSTANCE = 16,
};

// A component table: 50 row-major 3 x 4 transforms, 50 visibility weights,
// 106 reserved floats (zero), 50 per-component factors and two zero floats.
struct OstrelSceneComponentTable {
  float transforms[OSTREL_SCENE_COMPONENTS][12];
  float visibility[OSTREL_SCENE_COMPONENTS];
  float reserved[106];
  float factors[OSTREL_SCENE_COMPONENTS];
  float tail[2];
};
static_assert(sizeof(OstrelSceneComponentTable) == OSTREL_SCENE_TABLE_BYTES);
static_assert(offsetof(OstrelSceneComponentTable, visibility) == 600 * 4);
static_assert(offsetof(OstrelSceneComponentTable, reserved) == 650 * 4);
static_assert(offsetof(OstrelSceneComponentTable, factors) == 756 * 4);
static_assert(offsetof(OstrelSceneComponentTable, tail) == 806 * 4);

// The per-instance vertex uniform block (vertex slot 0 of the mesh shaders).
struct OstrelSceneInstanceBlock {
  float view_proj_jittered[16];
  float view_proj[16];
  float world[16];
  uint32_t variant_offset;
  uint32_t variant_stride;
  uint32_t material_count;
  uint32_t motion;
  float emissive_strength;
  uint32_t receives_shadow;
  uint32_t screen_shadow;
  uint32_t table_index;
  uint32_t previous_table_index;
  uint32_t first_local_light;
  uint32_t local_light_count;
  uint32_t zero;
  float previous_view_proj[16];
  float previous_world[16];
};
static_assert(sizeof(OstrelSceneInstanceBlock) == 368);
static_assert(offsetof(OstrelSceneInstanceBlock, world) == 128);
static_assert(offsetof(OstrelSceneInstanceBlock, variant_offset) == 192);
static_assert(offsetof(OstrelSceneInstanceBlock, motion) == 204);
static_assert(offsetof(OstrelSceneInstanceBlock, emissive_strength) == 208);
static_assert(offsetof(OstrelSceneInstanceBlock, table_index) == 220);
static_assert(offsetof(OstrelSceneInstanceBlock, local_light_count) == 232);
static_assert(offsetof(OstrelSceneInstanceBlock, previous_view_proj) == 240);
static_assert(offsetof(OstrelSceneInstanceBlock, previous_world) == 304);

// A point light as the shading reads it ("scene.point_lights").
struct OstrelScenePointLightEntry {
  float position[3];
  float range;
  float color[3];
  float zero;
};
static_assert(sizeof(OstrelScenePointLightEntry) == 32);

// A point light as the clustering sees it ("scene.cluster_lights").
struct OstrelSceneClusterLightEntry {
  float view_position[3];
  float range;
  uint32_t light_index;
  float luminance;
  uint32_t zero[2];
};
static_assert(sizeof(OstrelSceneClusterLightEntry) == 32);

// The cluster uniform block, shared by the cluster build and the shading.
struct OstrelSceneClusterBlock {
  float camera_position[3];
  float near_plane;
  float view_z[3];
  float slice_scale;
  float tan_x, tan_y;
  float offset_x, offset_y;
  int32_t viewport[4];
  uint32_t tiles_x, tiles_y;
  uint32_t slices, light_count;
  float min_distance, contribution_cap;
  uint32_t tile_size;
  uint32_t flags;
  uint32_t global_lights[4];
};
static_assert(sizeof(OstrelSceneClusterBlock) == 112);
static_assert(offsetof(OstrelSceneClusterBlock, tan_x) == 32);
static_assert(offsetof(OstrelSceneClusterBlock, viewport) == 48);
static_assert(offsetof(OstrelSceneClusterBlock, tiles_x) == 64);
static_assert(offsetof(OstrelSceneClusterBlock, min_distance) == 80);
static_assert(offsetof(OstrelSceneClusterBlock, tile_size) == 88);
static_assert(offsetof(OstrelSceneClusterBlock, flags) == 92);
static_assert(offsetof(OstrelSceneClusterBlock, global_lights) == 96);

// A mesh material as the shading reads it ("%s.materials", 128 bytes).
struct OstrelSceneMaterialRecord {
  float atlas_rects[4][4];  // base_color, normal, metallic_rough, emissive: u, v offset, u, v scale
  float base_color_factor[4];
  float emissive_factor[3];
  float emissive_strength;
  float metallic_factor, roughness_factor;
  float alpha_cutoff;
  float zero;
  uint32_t flags;  // bit 0 normal map, 1 metallic-roughness map, 2 emissive map, 3 blend, 4 legacy emissive, 5 mask
  uint32_t zeros[3];
};
static_assert(sizeof(OstrelSceneMaterialRecord) == 128);
static_assert(offsetof(OstrelSceneMaterialRecord, base_color_factor) == 64);
static_assert(offsetof(OstrelSceneMaterialRecord, emissive_factor) == 80);
static_assert(offsetof(OstrelSceneMaterialRecord, metallic_factor) == 96);
static_assert(offsetof(OstrelSceneMaterialRecord, alpha_cutoff) == 104);
static_assert(offsetof(OstrelSceneMaterialRecord, flags) == 112);

// Bytes per cluster in the two cluster buffers; a cluster lists at most 32 lights.
enum : uint32_t { OSTREL_SCENE_CLUSTER_HEADER_BYTES = 8, OSTREL_SCENE_CLUSTER_INDEX_BYTES = 128 };
