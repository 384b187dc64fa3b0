// Clustered point lights over the recording backend: the settings, the
// classification into global and clustered lights, the grid and its buffers,
// and the adaptive far distance.
#include "ostrel/scene/scene_lights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ostrel/scene/scene_frame.h"
#include "support/scene_fixture.h"

using namespace vantis_test;

namespace {

class SceneLights : public SceneLogic {
 protected:
  // Begins a frame with one cube and the given lights plus `fillers` small
  // far lights, and renders it.
  void Frame(const std::vector<OstrelScenePointLight>& lights, int fillers) {
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
    OstrelSceneMeshInstance instance = InstanceAt(meshes.empty() ? Cube() : meshes[0], 0, 0, 5);
    OstrelScene_AddMeshInstance(scene, &instance);
    for (const OstrelScenePointLight& l : lights) OstrelScene_AddLight(scene, &l);
    for (int i = 0; i < fillers; ++i) {
      OstrelScenePointLight far = LightAt((float)i, 0, 50, 0.5f);
      OstrelScene_AddLight(scene, &far);
    }
    ASSERT_TRUE(Render()) << gpu.LastFailure();
  }
  OstrelSceneClusteredLightStats Stats() {
    OstrelSceneClusteredLightStats stats;
    OstrelScene_GetClusteredLightStats(scene, &stats);
    return stats;
  }
  OstrelSceneView view = ForwardView();
};

}  // namespace

TEST_F(SceneLights, SettingsRefuseOutOfRangeValuesKeepingThePrevious) {
  MakeScene();
  OstrelSceneClusteredLights good = {5, 32, 2.0f, 0.5f, 7};
  ASSERT_TRUE(OstrelScene_SetClusteredLights(scene, &good));
  EXPECT_EQ(scene->clusters.settings.enabled, 1);
  EXPECT_EQ(scene->clusters.settings.debug, 1);
  const OstrelSceneClusteredLights bad[] = {
      {1, 3, 1, 0, 0}, {1, 65, 1, 0, 0}, {1, 24, -1, 0, 0}, {1, 24, 1, NAN, 0}, {1, 24, INFINITY, 0, 0},
  };
  for (const OstrelSceneClusteredLights& b : bad) EXPECT_FALSE(OstrelScene_SetClusteredLights(scene, &b));
  EXPECT_FALSE(OstrelScene_SetClusteredLights(scene, nullptr));
  EXPECT_EQ(scene->clusters.settings.depth_slices, 32);
  EXPECT_FLOAT_EQ(scene->clusters.settings.min_distance, 2.0f);
}

TEST_F(SceneLights, SixteenLightsAreShadedWithoutClustering) {
  MakeScene();
  Frame({}, 16);
  EXPECT_EQ(gpu.Count("compute_pass"), 0);
  OstrelSceneClusteredLightStats stats = Stats();
  EXPECT_EQ(stats.clustering_active, 0u);
  EXPECT_EQ(stats.queued_lights, 16);
  // The shading still gets the cluster block, saying no lists were built.
  std::vector<uint8_t> bytes = gpu.LastUniform(1, 2);
  ASSERT_EQ(bytes.size(), sizeof(OstrelSceneClusterBlock));
  OstrelSceneClusterBlock block;
  std::memcpy(&block, bytes.data(), sizeof block);
  EXPECT_EQ(block.flags & 1u, 0u);
  EXPECT_EQ(block.flags >> 16, 16u);
  EXPECT_EQ(block.light_count, 16u);
}

TEST_F(SceneLights, NearAndLargeLightsBecomeGlobalUpToFour) {
  MakeScene();
  // Five lights around the camera: four are global, the fifth clustered.
  std::vector<OstrelScenePointLight> around;
  for (int i = 0; i < 5; ++i) around.push_back(LightAt(0.1f * (float)i, 0, 0, 3));
  Frame(around, 12);
  EXPECT_EQ(Stats().clustering_active, 1u);
  EXPECT_EQ(Stats().global_lights, 4u);
  EXPECT_EQ(scene->clusters.clustered_count, 13u);
  EXPECT_EQ(scene->clusters.global_indices[0], 0u);
  EXPECT_EQ(scene->storage.cluster_lights[0].light_index, 4u) << "the fifth is first of the clustered";

  // Screen coverage at 45-degree half-angles: half the viewport is global, a
  // fifth of it is clustered.
  Frame({LightAt(0, 0, 10, 4.2f), LightAt(0, 0, 10, 3.0f)}, 15);
  EXPECT_EQ(Stats().global_lights, 1u);
  EXPECT_EQ(scene->clusters.global_indices[0], 0u);

  // Lights behind the camera or out of view are clustered.
  Frame({LightAt(0, 0, -20, 5), LightAt(100, 0, 10, 5)}, 15);
  EXPECT_EQ(Stats().global_lights, 0u);

  // Debug forces clustering even for one light.
  OstrelSceneClusteredLights debug = {1, 24, 1, 0, 1};
  ASSERT_TRUE(OstrelScene_SetClusteredLights(scene, &debug));
  gpu.Clear();
  Frame({LightAt(0, 0, 40, 1)}, 0);
  EXPECT_EQ(gpu.Count("dispatch"), 1);
}

TEST_F(SceneLights, FullHdGridUsesThirtyTwoPixelTiles) {
  MakeScene(1920, 1080);
  Frame({}, 17);
  OstrelSceneClusteredLightStats stats = Stats();
  EXPECT_EQ(stats.tile_size, 32u);
  EXPECT_EQ(stats.tiles_x, 60u);
  EXPECT_EQ(stats.tiles_y, 34u);
  EXPECT_EQ(stats.cluster_count, 48960u);
  EXPECT_EQ(scene->clusters.headers->size, 524288u);
  EXPECT_EQ(scene->clusters.indices->size, 8388608u);
  EXPECT_EQ(stats.buffer_bytes, 524288u + 8388608u + scene->storage.cluster_buffer->size);
  const GpuCall* dispatch = gpu.Find("dispatch").back();
  EXPECT_EQ(dispatch->a, 60u);
  EXPECT_EQ(dispatch->b, 34u);
  EXPECT_EQ(dispatch->c, 24u);
  EXPECT_EQ(gpu.Find("bind_compute_storage").back()->name, "scene.cluster_lights");
  struct Case {
    int32_t height;
    uint32_t tile;
  } cases[] = {{1080, 32}, {1440, 40}, {2160, 64}, {480, 32}, {4320, 64}};
  for (const Case& c : cases) EXPECT_EQ(OstrelSceneClusteredLights_TileSize(c.height), c.tile) << c.height;
}

TEST_F(SceneLights, FarDistanceFollowsAtOnceAndShrinksAfter120Frames) {
  MakeScene();
  Frame({LightAt(0, 0, 400, 10)}, 16);
  // near 0.1, farthest 410: 0.1 * 2^ceil(log2(4100)) = 0.1 * 8192.
  EXPECT_NEAR(scene->clusters.held_far, 819.2f, 0.01f);
  Frame({LightAt(0, 0, 10, 1)}, 0);
  Frame({LightAt(0, 0, 10, 1)}, 16);
  for (int i = 0; i < 117; ++i) {
    Frame({LightAt(0, 0, 10, 1)}, 16);
    ASSERT_NEAR(scene->clusters.held_far, 819.2f, 0.01f) << i;
  }
  Frame({LightAt(0, 0, 10, 1)}, 16);
  EXPECT_LT(scene->clusters.held_far, 819.0f) << "shrinks on the 120th frame";
  Frame({LightAt(0, 0, 4000, 10)}, 16);
  EXPECT_GT(scene->clusters.held_far, 4000.0f) << "grows at once";
}
