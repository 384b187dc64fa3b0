// GPU meshes over the recording backend: index ranges, the index check, the
// atlas set, materials, the variant table, components and bounds.
#include "ostrel/scene/scene_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ostrel/scene/scene_gpu.h"
#include "support/scene_fixture.h"

using namespace vantis_test;

namespace {

class SceneMeshes : public SceneLogic {
 protected:
  OstrelSceneMesh* Make(SceneMeshSource& source, int32_t* status, const char* name = "ship") {
    OstrelSceneMesh* mesh = OstrelScene_MeshCreate(&command_buffer, &source.data, name, status);
    if (mesh) meshes.push_back(mesh);
    return mesh;
  }
  // Ninety indices over 60 vertices, ranges given.
  static SceneMeshSource Ranged(uint32_t opaque, uint32_t mask) {
    SceneMeshSource s = CubeMesh();
    s.indices.assign(90, 0);
    for (size_t i = 0; i < 90; ++i) s.indices[i] = (uint16_t)(i % 24);
    s.Bind();
    s.data.opaque_count = opaque;
    s.data.mask_start = opaque;
    s.data.mask_count = mask;
    s.data.blend_start = opaque + mask;
    s.data.blend_count = 90 - opaque - mask;
    return s;
  }
};

}  // namespace

TEST_F(SceneMeshes, IndexRangesMustTileTheIndicesInWholeTriangles) {
  int32_t status = -1;
  SceneMeshSource good = Ranged(30, 30);
  EXPECT_NE(Make(good, &status), nullptr);
  EXPECT_EQ(status, 0);
  struct Case {
    uint32_t opaque, mask_start, mask, blend_start, blend;
  } bad[] = {
      {31, 31, 29, 60, 30}, {30, 33, 27, 60, 30}, {30, 30, 30, 63, 27}, {30, 30, 30, 60, 27}, {30, 30, 90, 120, 0},
  };
  for (const Case& c : bad) {
    SceneMeshSource s = Ranged(30, 30);
    s.data.opaque_count = c.opaque, s.data.mask_start = c.mask_start, s.data.mask_count = c.mask;
    s.data.blend_start = c.blend_start, s.data.blend_count = c.blend;
    log.Clear();
    EXPECT_EQ(Make(s, &status), nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(log.Contains("ship: invalid opaque/mask/blend index ranges"));
  }
  EXPECT_EQ(OstrelScene_MeshCreate(nullptr, &good.data, "x", &status), nullptr);
  EXPECT_EQ(status, 2);
}

TEST_F(SceneMeshes, AnIndexPastTheVerticesIsInvalidData) {
  SceneMeshSource s = CubeMesh();
  s.indices[7] = 24;
  s.Bind();
  int32_t status = -1;
  EXPECT_EQ(Make(s, &status), nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(log.Contains("ship: index 7 names vertex 24 of 24"));
  EXPECT_EQ(gpu.Count("create_buffer"), 0) << "refused before anything is made";
}

TEST_F(SceneMeshes, AtlasesComeAsAWholeSet) {
  const uint8_t grey[4] = {128, 128, 128, 255};
  const std::vector<uint8_t> atlas = SolidAtlas(1, 1, grey);
  int32_t status = -1;
  SceneMeshSource only_base = CubeMesh();
  only_base.atlases = {atlas};
  only_base.Bind();
  EXPECT_EQ(Make(only_base, &status, nullptr), nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(log.Contains("<mesh>: missing normal atlas"));

  SceneMeshSource unreadable = CubeMesh();
  unreadable.atlases = {atlas, atlas, {'K', 'T', 'X'}, atlas};
  unreadable.Bind();
  EXPECT_EQ(Make(unreadable, &status), nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(gpu.Live(), 0u) << "the atlases decoded before the failure are freed";

  SceneMeshSource full = CubeMesh();
  full.atlases.assign(4, atlas);
  full.Bind();
  OstrelSceneMesh* mesh = Make(full, &status);
  ASSERT_NE(mesh, nullptr);
  for (OstrelTexture* texture : mesh->atlases) EXPECT_NE(texture, nullptr);
  EXPECT_EQ(gpu.Find("create_texture")[1]->name, "ship.normal");

  SceneMeshSource none = CubeMesh();
  mesh = Make(none, &status);
  ASSERT_NE(mesh, nullptr);
  for (OstrelTexture* texture : mesh->atlases) EXPECT_EQ(texture, nullptr);
}

TEST_F(SceneMeshes, MaterialsVariantsComponentsAndBounds) {
  SceneMeshSource s = CubeMesh();
  s.materials.resize(200, s.materials[0]);
  s.materials[0].atlas_rects[2][3] = 0.5f;
  s.materials[0].blend = 1;
  s.materials[3].double_sided = 1;
  // Two variants of five materials: entry m x rows + v.
  s.variant_table.assign(10, 0xFFFFFFFFu);
  s.variant_table[2 * 2 + 1] = 7;  // material 2 under variant 1
  s.components.resize(60);
  s.components[4].has_rotation = 1;
  s.components[4].mesh_type = 0x1234;
  s.components[4].pivot[1] = 3.0f;
  s.Bind();
  s.data.declared_variant_count = 2;
  s.data.variant_rows = 2;
  s.data.variant_materials = 5;
  const float bounds[6] = {-2, -1, -3, 1, 4, 2};
  std::memcpy(s.data.bounds, bounds, sizeof bounds);
  int32_t status = -1;
  OstrelSceneMesh* mesh = Make(s, &status);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->material_count, 128u);
  EXPECT_EQ(mesh->all_single_sided, 0);
  EXPECT_EQ(mesh->variant_row_stride, 2u);
  EXPECT_NEAR(mesh->radius, 5.3851648f, 1e-5f);
  EXPECT_EQ(mesh->components[4].mesh_type, 0x34);
  EXPECT_EQ(mesh->components[4].pivot[1], 3.0f);
  EXPECT_EQ(mesh->any_rotation, 1);

  const GpuCall *materials = nullptr, *variants = nullptr;
  for (const GpuCall* u : gpu.Find("upload")) {
    if (u->name == "ship.materials") materials = u;
    if (u->name == "ship.material_variants") variants = u;
  }
  ASSERT_NE(materials, nullptr);
  ASSERT_NE(variants, nullptr);
  EXPECT_EQ(materials->a, 128u * 128u);
  uint32_t flags;
  std::memcpy(&flags, materials->bytes.data() + 112, 4);
  EXPECT_EQ(flags, 2u | 8u) << "metallic-roughness map and blend";
  ASSERT_EQ(variants->a, 2u * 2u * 16u);
  uint32_t table[16];
  std::memcpy(table, variants->bytes.data(), sizeof table);
  EXPECT_EQ(table[8 + 2], 7u) << "row 1, material 2";
  EXPECT_EQ(table[2], 0xFFFFFFFFu);
  // All of it goes up in one batch.
  EXPECT_EQ(gpu.Find("upload_buffer_batch").back()->a, 4u);

  // Vertices without indices: no geometry, yet materials and components.
  SceneMeshSource flat = CubeMesh();
  flat.indices.clear();
  flat.Bind();
  flat.data.opaque_count = flat.data.mask_start = flat.data.blend_start = 0;
  mesh = Make(flat, &status);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->vertex_buffer, nullptr);
  EXPECT_EQ(mesh->vertex_count, 0u);
  EXPECT_NE(mesh->material_buffer, nullptr);
}

TEST_F(SceneMeshes, ResourceFailuresReportStatusTwoAndFreeEverything) {
  for (const char* op : {"create_buffer", "upload_buffer_batch"}) {
    gpu.FailNth(op, 1);
    SceneMeshSource s = CubeMesh();
    int32_t status = -1;
    EXPECT_EQ(Make(s, &status), nullptr) << op;
    EXPECT_EQ(status, 2);
    EXPECT_EQ(gpu.Live(), 0u);
    gpu.Allow(op);
  }
}

namespace {

// A flight model as the conversion leaves it: one triangle of each alpha
// range, two primitives under two variants, a rotating second component.
struct TinyFlightModel {
  OstrelFlightVertex vertices[3] = {};
  uint16_t indices[9] = {0, 1, 2, 0, 2, 1, 1, 2, 0};
  OstrelFlightMaterial materials[2];
  uint32_t primitives[4] = {0, 1, 1, OSTREL_FLIGHT_NO_MATERIAL};  // [primitive * 2 + variant]
  OstrelFlightComponent components[2] = {};
  OstrelFlightEngineGlow glow = {};
  OstrelFlightModel model = {};
  TinyFlightModel() {
    for (int i = 0; i < 3; ++i) vertices[i].position[i] = 1.0f;
    materials[0] = materials[1] = Ostrel_FlightMaterialDefaults();
    materials[1].alphaMode = OSTREL_FLIGHT_ALPHA_BLEND;
    materials[1].emissiveMode = OSTREL_FLIGHT_EMISSIVE_LEGACY_SRGB_SRCALPHA;
    components[0].meshType = 7;
    components[1].hasRotation = 1;
    components[1].pivot[2] = 2.0f;
    glow.sizeRight = 0.5f, glow.sizeUp = -1.5f;
    glow.coreColor[0] = 0.25f;
    glow.outerColor[3] = 0.75f;
    glow.look[2] = 1.0f;
    glow.sizeLook = -2.0f;
    glow.enabled = 1;
    glow.component = 1;
    model.vertices = vertices, model.vertexCount = 3;
    model.indices = indices, model.indexCount = 9;
    model.opaqueCount = 3, model.maskFirst = 3, model.maskCount = 3, model.blendFirst = 6, model.blendCount = 3;
    model.materials = materials, model.materialCount = 2;
    model.variantCount = 2, model.variantSlots = 2, model.primitiveCount = 2;
    model.primitiveMaterials = primitives;
    model.components = components, model.componentCount = 2;
    model.engineGlows = &glow, model.engineGlowCount = 1;
    model.boundsMin[0] = -3.0f, model.boundsMax[1] = 4.0f;
  }
};

}  // namespace

TEST_F(SceneMeshes, AFlightModelBecomesAMesh) {
  TinyFlightModel tiny;
  int32_t status = -1;
  OstrelSceneMesh* mesh = OstrelScene_MeshCreateFlight(&command_buffer, &tiny.model, "craft", &status);
  ASSERT_NE(mesh, nullptr);
  meshes.push_back(mesh);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(mesh->opaque_count, 3u);
  EXPECT_EQ(mesh->mask_start, 3u);
  EXPECT_EQ(mesh->blend_start, 6u);
  EXPECT_EQ(mesh->material_count, 2u);
  EXPECT_EQ(mesh->declared_variant_count, 2u);
  EXPECT_EQ(mesh->components[0].mesh_type, 7);
  EXPECT_EQ(mesh->components[1].has_rotation, 1);
  EXPECT_EQ(mesh->components[1].pivot[2], 2.0f);
  EXPECT_EQ(mesh->bounds_min[0], -3.0f);
  EXPECT_EQ(mesh->bounds_max[1], 4.0f);
  ASSERT_EQ(mesh->engine_glow_count, 1u);
  EXPECT_EQ(mesh->engine_glows[0].size, 1.5f);
  EXPECT_EQ(mesh->engine_glows[0].color[0], 0.25f);
  EXPECT_EQ(mesh->engine_glows[0].component, 1u);
  // The whole marker stays beside the simple size and colour.
  EXPECT_EQ(mesh->engine_glows[0].size_up, -1.5f);
  EXPECT_EQ(mesh->engine_glows[0].size_look, -2.0f);
  EXPECT_EQ(mesh->engine_glows[0].look[2], 1.0f);
  EXPECT_EQ(mesh->engine_glows[0].outer_color[3], 0.75f);
  EXPECT_EQ(mesh->engine_glows[0].enabled, 1);

  const GpuCall *materials = nullptr, *variants = nullptr;
  for (const GpuCall* u : gpu.Find("upload")) {
    if (u->name == "craft.materials") materials = u;
    if (u->name == "craft.material_variants") variants = u;
  }
  ASSERT_NE(materials, nullptr);
  ASSERT_NE(variants, nullptr);
  uint32_t flags;
  std::memcpy(&flags, materials->bytes.data() + 128 + 112, 4);
  EXPECT_EQ(flags & (8u | 16u), 8u | 16u) << "the second material blends, with the legacy emissive";
  // Each variant's row holds the material of every primitive.
  uint32_t table[8];
  ASSERT_EQ(variants->bytes.size(), sizeof table);
  std::memcpy(table, variants->bytes.data(), sizeof table);
  EXPECT_EQ(table[0], 0u);
  EXPECT_EQ(table[1], 1u);
  EXPECT_EQ(table[4], 1u);
  EXPECT_EQ(table[5], OSTREL_FLIGHT_NO_MATERIAL);

  EXPECT_EQ(OstrelScene_MeshCreateFlight(&command_buffer, nullptr, "none", &status), nullptr);
  EXPECT_EQ(status, 1);
}
