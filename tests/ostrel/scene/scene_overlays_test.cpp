// Mesh overlays over the recording backend: caps, the shared vertex buffer,
// pipelines by blend and cull, and the component table index.
#include "ostrel/scene/scene_overlays.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ostrel/scene/scene_frame.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_pbr.h"
#include "support/scene_fixture.h"

using namespace vantis_test;

namespace {

// Each test starts with a frame already begun on a fresh scene and a 4x4 texture for the overlays
// to sample, so overlays can be queued at once. A test that calls Begin again moves on to another
// frame with an empty overlay list.
class SceneOverlays : public SceneLogic {
 protected:
  void SetUp() override {
    MakeScene();
    OstrelTextureDesc desc = {4, 4, 1, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED, 0};
    texture = g_sceneGpu->create_texture(&desc, "decal");
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  }
  // The scene goes before the texture its overlays refer to, and the pointer is cleared so the
  // base teardown never sees a destroyed scene.
  void TearDown() override {
    OstrelScene_Destroy(scene);
    scene = nullptr;
    g_sceneGpu->destroy_texture(texture);
    SceneLogic::TearDown();
  }
  OstrelSceneMeshOverlay Overlay(uint32_t vertex_count) {
    // Six floats a vertex, 24 bytes. The overlay returned points into this shared vector, so
    // building a second one can leave the first with a dangling pointer; add each overlay to the
    // scene before making the next.
    vertices.assign((size_t)vertex_count * 6, 0.0f);
    OstrelSceneMeshOverlay o = {};
    o.vertices = vertices.data();
    o.vertex_count = vertex_count;
    o.texture = texture;
    // Elements 0, 5, 10 and 15 are the diagonal, which makes the world matrix the identity.
    for (int i = 0; i < 4; ++i) o.world[i * 5] = 1;
    o.fragment_params[0][0] = 0.5f;
    return o;
  }
  OstrelSceneView view = ForwardView();
  OstrelTexture* texture = nullptr;
  std::vector<float> vertices;
};

}  // namespace

TEST_F(SceneOverlays, CapsDropWithOneWarning) {
  OstrelSceneMeshOverlay o = Overlay(3);
  // Two more than the 64 that fit: both extra calls drop their overlay, yet only the first of them
  // logs.
  for (int i = 0; i < 66; ++i) OstrelScene_AddMeshOverlay(scene, &o);
  EXPECT_EQ(scene->overlays.count, 64);
  EXPECT_EQ(log.Count("mesh-overlay cap hit; dropping"), 1);
  // A new frame empties the list and re-arms the warning, which is why the count can reach 2
  // below.
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelSceneMeshOverlay huge = Overlay(300000);
  OstrelScene_AddMeshOverlay(scene, &huge);
  EXPECT_EQ(scene->overlays.count, 0) << "too many vertices even as the first of the frame";
  EXPECT_EQ(log.Count("mesh-overlay cap hit; dropping"), 2);
  OstrelSceneMeshOverlay empty = Overlay(0);
  OstrelScene_AddMeshOverlay(scene, &empty);
  // Still 1, from the huge overlay: one without vertices is skipped without counting as dropped.
  EXPECT_EQ(scene->overlays.dropped, 1);
}

TEST_F(SceneOverlays, OddBlendAndCullValuesUseTheDefaultsAndTablesTheirIndex) {
  OstrelSceneMeshOverlay o = Overlay(3);
  o.blend = 7;
  o.cull_mode = 9;
  OstrelScene_AddMeshOverlay(scene, &o);
  // A copy with the identity's contents still gets index 1 below, so tables are not matched to the
  // identity by content.
  OstrelSceneComponentTable table = *OstrelScenePbr_IdentityTable();
  OstrelSceneMeshOverlay with_table = Overlay(6);
  with_table.component_table = &table;
  with_table.blend = 1;
  with_table.vertex_param = 2.5f;
  OstrelScene_AddMeshOverlay(scene, &with_table);
  gpu.Clear();
  ASSERT_TRUE(Render());
  std::vector<const GpuCall*> binds = gpu.Find("bind_pipeline");
  ASSERT_GE(binds.size(), 2u);
  EXPECT_EQ(binds[0]->object, scene->overlays.pipelines[0][0]);
  EXPECT_EQ(binds[1]->object, scene->overlays.pipelines[1][0]);
  std::vector<const GpuCall*> draws = gpu.Find("draw");
  ASSERT_EQ(draws.size(), 2u);
  // Vertex count and first vertex: the second overlay's 6 vertices follow the first one's 3 in the
  // shared buffer.
  EXPECT_EQ(draws[1]->a, 6u);
  EXPECT_EQ(draws[1]->b, 3u);
  EXPECT_EQ(scene->overlays.items[0].table_index, 0u) << "no table: the identity";
  EXPECT_EQ(scene->overlays.items[1].table_index, 1u);
  std::vector<uint8_t> block = gpu.LastUniform(0, 0);
  ASSERT_EQ(block.size(), 160u);
  float param;
  uint32_t index;
  std::memcpy(&param, block.data() + 128, 4);
  std::memcpy(&index, block.data() + 144, 4);
  EXPECT_EQ(param, 2.5f);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(gpu.LastUniform(1, 0).size(), 48u);
  // Overlays draw after the opaque meshes' hook and before the transparent ones.
  EXPECT_EQ(gpu.Find("bind_storage")[0]->name, "scene.mesh_tables");
}

TEST_F(SceneOverlays, TheSharedVertexBufferGrowsByDoubling) {
  for (int i = 0; i < 10; ++i) {
    OstrelSceneMeshOverlay o = Overlay(3000);
    OstrelScene_AddMeshOverlay(scene, &o);
  }
  ASSERT_TRUE(Render());
  // 10 overlays x 3000 vertices x 24 bytes is 720,000, and the next power of two is 1,048,576. The
  // capacity below is rounded separately, from 30,000 vertices to 32,768.
  EXPECT_EQ(gpu.BufferNamed("scene.mesh_overlays.vertices")->size, 1048576u) << "720,000 bytes";
  EXPECT_EQ(scene->overlays.vertex_capacity, 32768u);
  // Missing overlay shaders fail the frame.
  OstrelScene_Destroy(scene);
  gpu.missing_shaders.insert("scene_mesh_overlay.vert");
  MakeScene();
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelSceneMeshOverlay o = Overlay(3);
  OstrelScene_AddMeshOverlay(scene, &o);
  EXPECT_FALSE(Render());
  EXPECT_EQ(gpu.LastFailure(), "Scene mesh-overlay preparation failed");
}
