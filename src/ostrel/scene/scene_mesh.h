// GPU meshes: vertex and index buffers, material and material-variant tables
// as GPU storage, four texture atlases, and the CPU copies a caller uses for
// bounds, component articulation and engine glows.
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/model/flight_model.h"

enum : uint32_t {
  OSTREL_SCENE_MESH_VERTEX_BYTES = 56,
  OSTREL_SCENE_MESH_MAX_MATERIALS = 128,
  OSTREL_SCENE_MESH_MATERIAL_BYTES = 128,
  OSTREL_SCENE_MESH_MAX_COMPONENTS = 50,
};

// A material as the model conversion hands it over.
struct OstrelSceneMaterialSource {
  float atlas_rects[4][4];  // base_color, normal, metallic_rough, emissive: u, v offset, u, v scale
  float base_color_factor[4];
  float emissive_factor[3];
  float emissive_strength;
  float metallic_factor, roughness_factor;
  float alpha_cutoff;
  uint8_t blend, mask, legacy_emissive, double_sided;
};

struct OstrelSceneComponentSource {
  uint32_t mesh_type;  // the low byte is kept
  uint8_t has_rotation;
  float pivot[3];
  float rotation_axis[3];
};

// An engine-glow marker: one size and colour for simple uses, and the whole
// marker of a flight model (its three axes with their sizes, both colours,
// the enabled flag) for the modern renderer's glow billboards.
struct OstrelSceneEngineGlow {
  float position[3];
  float size;
  float color[4];
  uint32_t component;
  float look[3], up[3], right[3];         // unit axes
  float size_right, size_up, size_look;  // size_look is negative when mirrored
  float core_color[4], outer_color[4];   // sRGB
  uint8_t enabled;
};

struct OstrelSceneMeshAtlasBytes {
  const void* data;
  uint64_t size;
};

struct OstrelSceneMeshData {
  const void* vertices;  // 56-byte vertices
  uint32_t vertex_count;
  const uint16_t* indices;
  uint32_t index_count;
  uint32_t opaque_count;
  uint32_t mask_start, mask_count;
  uint32_t blend_start, blend_count;
  OstrelSceneMeshAtlasBytes atlases[4];  // KTX2 bytes: base_color, normal, metallic_rough, emissive
  uint32_t material_count;
  const OstrelSceneMaterialSource* materials;
  uint32_t declared_variant_count;
  uint32_t variant_rows;
  uint32_t variant_materials;
  const uint32_t* variant_table;
  uint32_t component_count;
  const OstrelSceneComponentSource* components;
  uint32_t engine_glow_count;
  const OstrelSceneEngineGlow* engine_glows;
  float bounds[6];
};

struct OstrelSceneMeshComponent {
  float rotation_axis[3];
  float pivot[3];
  uint8_t has_rotation;
  uint8_t mesh_type;
};

struct OstrelSceneRetainedVertex {
  float position[3];
  float normal[3];
  uint32_t value;
};

struct OstrelSceneMesh {
  OstrelBuffer* vertex_buffer;
  OstrelBuffer* index_buffer;
  uint32_t vertex_count, index_count, opaque_count, mask_start, mask_count, blend_start, blend_count;
  OstrelSceneRetainedVertex* retained_vertices;
  uint16_t* retained_indices;
  OstrelTexture* atlases[4];
  OstrelBuffer* material_buffer;
  OstrelBuffer* variant_buffer;
  uint32_t material_count;
  uint32_t variant_materials, variant_rows, declared_variant_count, variant_row_stride;
  uint8_t all_single_sided;
  OstrelSceneMeshComponent components[OSTREL_SCENE_MESH_MAX_COMPONENTS];
  uint8_t any_rotation;
  float bounds_min[3], bounds_max[3];
  float radius;
  OstrelSceneEngineGlow* engine_glows;
  uint32_t engine_glow_count;
};

// The atlases are 2D KTX2 images; each becomes a texture made and uploaded
// through the scene's GPU table (status 1 for bytes that are not one, 2 for
// lack of memory or a failed upload).

// Status out: 0 success, 1 invalid mesh data, 2 any other failure.
OstrelSceneMesh* OstrelScene_MeshCreate(OstrelCommandBuffer* cb, const OstrelSceneMeshData* data, const char* name,
                                        int32_t* status);
void OstrelScene_MeshDestroy(OstrelSceneMesh* mesh);

// A flight model's mesh half as a GPU mesh (the model stays the caller's):
// its atlases, materials, primitive material table, components, engine glows
// and bounds become the mesh data above. Status as for OstrelScene_MeshCreate;
// a null model is invalid data.
OstrelSceneMesh* OstrelScene_MeshCreateFlight(OstrelCommandBuffer* cb, const OstrelFlightModel* model, const char* name,
                                              int32_t* status);
