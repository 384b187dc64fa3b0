// The special world's shared operations: the layout's record bounds, the
// damage table lookup, recording quads, tiles and models with their caps,
// the component tables and the instance hand-over with its limits.
#include "remaster/shared/scenery.h"

#include <gtest/gtest.h>

#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_mesh.h"
#include "port/present/render_assets.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "remaster/shared/world_fixture.h"
#include "remaster/world98/world_meshes.h"
#include "support/scene_gpu_recorder.h"

using namespace vantis_test;

namespace {

class SpecialWorld : public WorldFixture {};

TEST_F(SpecialWorld, RecordsBeyondNineteenEntriesAreInconsistent) {
  uint32_t count = 0;
  SetWorldRecord(&layout, 13, 19, 0x11, 5);
  const uint8_t* entries = KsScenery_Record(&build, 13, &count);
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(count, 19u);
  EXPECT_EQ(entries[3 * 18], 0x11);
  EXPECT_EQ(entries[3 * 18 + 1], 5);
  // 20 entries would run past the last record and the 1,252 bytes.
  layout[13 * KS_WORLD_RECORD_BYTES] = 20;
  EXPECT_EQ(KsScenery_Record(&build, 13, &count), nullptr);
  layout[0] = 255;
  EXPECT_EQ(KsScenery_Record(&build, 0, &count), nullptr);
  EXPECT_EQ(KsScenery_Record(&build, 14, &count), nullptr);
  EXPECT_FLOAT_EQ(KsScenery_LayoutFloat(&build, KS_WORLD_DETAIL_SCALES), 5.0f);
  EXPECT_FLOAT_EQ(KsScenery_LayoutFloat(&build, KS_WORLD_MIN_SIZE_SPECIAL), 10.0f);
}

TEST_F(SpecialWorld, DamageLookupWrapsAndStopsAtAnEmptySlot) {
  uint8_t table[64][16] = {};
  auto put = [&](int slot, uint16_t key, uint8_t first_state) {
    table[slot][0] = (uint8_t)key, table[slot][1] = (uint8_t)(key >> 8);
    std::memset(&table[slot][2], 1, 14);
    table[slot][2] = first_state;
  };
  for (int slot = 0; slot < 64; ++slot) put(slot, (uint16_t)(0x100 + slot), 1);
  put(5, 0xBEEF, 0);
  // Start 60 visits 60-63, then 0-59.
  const uint8_t* found = KsScenery_Damage(table, 60, 0xBEEF);
  ASSERT_EQ(found, &table[5][2]);
  EXPECT_EQ(found[0], 0);
  EXPECT_EQ(KsScenery_Damage(table, 60 + 64, 0x100 + 61), &table[61][2]);
  EXPECT_EQ(KsScenery_Damage(table, 0, 0x4242), nullptr) << "all 64 slots visited";
  std::memset(table[62], 0, 16);  // an empty slot ends the search
  EXPECT_EQ(KsScenery_Damage(table, 60, 0xBEEF), nullptr);
  EXPECT_EQ(KsScenery_Damage(table, 60, 0x100 + 61), &table[61][2]);
}

TEST_F(SpecialWorld, QuadsTilesAndModels) {
  Camera(100, 200, 300);
  const float origin[3] = {1, 2, 3}, first[3] = {4, 5, 6}, second[3] = {7, 8, 9};
  ASSERT_TRUE(KsScenery_Quad(&build, 16, origin, first, second));
  const float expected[16] = {4, 7, 0, 1, 5, 8, 0, 2, 6, 9, 0, 3, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(build.quads[0].matrix[i], expected[i]) << i;
  ASSERT_TRUE(KsScenery_Tile(&build, 0, 65536, -65536));
  const float tile[16] = {1, 0, 0, 65436, 0, 1, 0, -65736, 0, 0, 1, -300, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(build.quads[1].matrix[i], tile[i]) << i;
  while (build.quad_count < KS_WORLD_MAX_QUADS) ASSERT_TRUE(KsScenery_Tile(&build, 0, 0, 0));
  EXPECT_FALSE(KsScenery_Quad(&build, 0, origin, first, second)) << "the 4,097th quad";
  EXPECT_FALSE(KsScenery_Tile(&build, 0, 0, 0));
  EXPECT_EQ(build.quad_count, (uint32_t)KS_WORLD_MAX_QUADS);

  EXPECT_TRUE(KsScenery_Model(&build, 210, 3, 1, 2, 3, 0x1000));
  EXPECT_FALSE(KsScenery_Model(&build, 211, 3, 1, 2, 3, 0x1000)) << "a type outside the set";
  EXPECT_EQ(build.models[0].type, 210);
  EXPECT_EQ(build.models[0].component, 3);
  EXPECT_EQ(build.models[0].dos_tag, 0x1000);
  while (build.model_count < KS_WORLD_MAX_MODELS) ASSERT_TRUE(KsScenery_Model(&build, 1, 0, 0, 0, 0, 0));
  EXPECT_FALSE(KsScenery_Model(&build, 1, 0, 0, 0, 0, 0)) << "the 131,073rd model";

  // Depth along the camera's forward row.
  Camera(0, 0, 0, 0.0f, 1.0f, 0.0f);
  const int32_t point[3] = {500, 700, -900};
  EXPECT_FLOAT_EQ(KsScenery_Depth(&build, point), 700.0f);
}

TEST_F(SpecialWorld, ComponentTablesShowOneComponent) {
  for (uint32_t k : {0u, 1u, 49u}) {
    const OstrelSceneComponentTable* table = KsWorldMeshes_Component(k);
    ASSERT_NE(table, nullptr);
    for (uint32_t j = 0; j < OSTREL_SCENE_COMPONENTS; ++j) {
      const float shown = j == k ? 1.0f : 0.0f;
      EXPECT_EQ(table->visibility[j], shown);
      EXPECT_EQ(table->factors[j], shown);
      EXPECT_EQ(table->transforms[j][0], shown);
      EXPECT_EQ(table->transforms[j][5], shown);
      EXPECT_EQ(table->transforms[j][10], shown);
      EXPECT_EQ(table->transforms[j][3], 0.0f);
    }
  }
  EXPECT_EQ(KsWorldMeshes_Component(50), nullptr);
}

// The hand-over on the recording backend: a scene of its own, and a view
// whose planes all lie at x = 0 (the craft meshes' frustum test sees the
// half-space x >= 0, less the radius, and nothing else).
class WorldSubmit : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    ASSERT_TRUE(settings.Load(""));
    scene = SmallScene();
    ASSERT_NE(scene, nullptr);
    float* m = view->main_view.view_proj;
    m[0] = m[12] = 1.0f;
  }
  void TearDown() override {
    OstrelScene_Destroy(scene);
    WorldFixture::TearDown();
  }
  SceneGpuRecorder gpu;
  RemasterSettings settings;
  OstrelScene* scene = nullptr;
};

TEST_F(WorldSubmit, InstanceLimitsAndShadowReach) {
  const float max_distance = KsRemasterConfig_Effective()->shadows.max_distance;
  ASSERT_GT(max_distance, 0.0f);
  KsWorldMeshesCounters counters = {};
  OstrelSceneMesh mesh = {};
  OstrelSceneMeshInstance instance = {};
  instance.mesh = &mesh;
  instance.world[3] = 10.0f;  // visible
  for (uint32_t i = 0; i < KS_WORLD_MAX_INSTANCES; ++i)
    ASSERT_TRUE(KsWorldMeshes_Submit(scene, view.get(), &instance, 1, &counters));
  EXPECT_FALSE(KsWorldMeshes_Submit(scene, view.get(), &instance, 1, &counters)) << "the 1,537th visible instance";
  EXPECT_EQ(scene->instance_count, (int32_t)KS_WORLD_MAX_INSTANCES);
  // Invisible: a caster exactly radius + max distance away, none beyond.
  counters = {};
  instance.world[3] = -(5.0f + max_distance);
  ASSERT_TRUE(KsWorldMeshes_Submit(scene, view.get(), &instance, 5.0f, &counters));
  EXPECT_EQ(counters.shadows, 1u);
  instance.world[3] = -(5.5f + max_distance);
  ASSERT_TRUE(KsWorldMeshes_Submit(scene, view.get(), &instance, 5.0f, &counters));
  EXPECT_EQ(counters.shadows, 1u);
  instance.world[3] = -2.0f;
  while (counters.shadows < KS_WORLD_MAX_INSTANCES)
    ASSERT_TRUE(KsWorldMeshes_Submit(scene, view.get(), &instance, 1, &counters));
  EXPECT_FALSE(KsWorldMeshes_Submit(scene, view.get(), &instance, 1, &counters)) << "the 1,537th shadow caster";
  EXPECT_EQ(scene->caster_count, (int32_t)KS_WORLD_MAX_INSTANCES);
  // Within its radius of the plane an instance is in view.
  counters = {};
  instance.world[3] = -0.5f;
  ASSERT_TRUE(KsWorldMeshes_Submit(scene, view.get(), &instance, 1, &counters));
  EXPECT_EQ(counters.visible, 1u);
  EXPECT_EQ(counters.shadows, 0u);
}

TEST_F(WorldSubmit, ShadowsOffPlaceNoCasters) {
  RemasterSettings off;
  ASSERT_TRUE(off.Load("render:\n  shadows:\n    mode: \"off\"\n"));
  KsWorldMeshesCounters counters = {};
  OstrelSceneMeshInstance instance = {};
  instance.world[3] = -2.0f;
  ASSERT_TRUE(KsWorldMeshes_Submit(scene, view.get(), &instance, 1, &counters));
  EXPECT_EQ(counters.visible, 0u);
  EXPECT_EQ(counters.shadows, 0u);
  EXPECT_EQ(scene->caster_count, 0);
}

// The 1998 quad meshes on the recording backend: a tile cut at the trench
// keeps the part beyond the wall, the trench tile has three quads, and the
// texture stays the atlas's.
TEST_F(WorldSubmit, QuadMeshesFromTheLayout) {
  OstrelTexture page_texture = {};
  float rect[4] = {0, 0, 64, 64};
  OstrelRuntimeAtlasPage page = {&page_texture, 128, 64};
  OstrelRuntimeAtlas atlas = {};
  atlas.atlas.rects = rect;
  atlas.atlas.frame_count = 1;
  atlas.atlas.page_count = 1;
  atlas.pages = &page;
  struct Case {
    uint32_t type;
    uint32_t vertices;
    float low_x, high_x;
  } cases[] = {{0, 4, -1049088, 1049088},
               {1, 4, -1049088, 1045504},  // centred 16 tiles left: cut at -3,072 in the world
               {66, 4, -1045504, 1049088},
               {17, 4, -1049088, -3072},
               {50, 4, 3072, 1049088},
               {KS_WORLD_TRENCH_TILE, 12, -3072, 3072}};
  OstrelCommandBuffer* cb = g_sceneGpu->acquire_command_buffer();
  for (const Case& c : cases) {
    OstrelSceneMesh* mesh = KsWorldMeshes_Mesh(cb, layout.data(), c.type, &atlas);
    ASSERT_NE(mesh, nullptr) << c.type;
    EXPECT_EQ(mesh->vertex_count, c.vertices);
    EXPECT_EQ(mesh->index_count, c.vertices / 4 * 6);
    EXPECT_FLOAT_EQ(mesh->bounds_min[0], c.low_x) << c.type;
    EXPECT_FLOAT_EQ(mesh->bounds_max[0], c.high_x) << c.type;
    EXPECT_EQ(mesh->atlases[0], &page_texture);
    mesh->atlases[0] = nullptr;
    OstrelScene_MeshDestroy(mesh);
  }
  atlas.atlas.frame_count = 2;
  EXPECT_EQ(KsWorldMeshes_Mesh(cb, layout.data(), 0, &atlas), nullptr) << "an atlas of two frames";
  g_sceneGpu->cancel_command_buffer(cb);
}

// The preparation over the asset registry: the surface flag, the steep
// look upwards, and the world-geometry source's size and edition.
class WorldPrepare : public WorldSubmit {
 protected:
  void SetUp() override {
    WorldSubmit::SetUp();
    KsRenderAssets_Init();
    KsRenderAssets_BeginMission(98, 0);
  }
  void TearDown() override {
    KsWorldMeshes_Shutdown();
    KsRenderAssets_EndMission();
    KsRenderAssets_Shutdown();
    WorldSubmit::TearDown();
  }
  bool Prepare(size_t layout_size, uint8_t edition) {
    const uint64_t data = KsRenderAssets_RegisterBytes(KS_ASSET_WORLD_LAYOUT, 0, "world/layout", edition,
                                                       layout.data(), layout_size);
    auto* owned = static_cast<KsRenderResourceSet*>(std::calloc(1, sizeof(KsRenderResourceSet)));
    *owned = *set;
    owned->world_layout = data;
    snapshot->resource_set =
        KsRenderAssets_RegisterOwned(KS_ASSET_RESOURCE_SET, "flight/set", 98, owned, sizeof *owned, nullptr);
    return KsWorldMeshes_Prepare(nullptr, scene, snapshot.get(), view.get(), 0);
  }
};

TEST_F(WorldPrepare, SurfaceFlagLookAndLayoutChecks) {
  // Beside the trench and below the surface: tiles only, no object is reached.
  Camera(4 * 1048576, 0, -1);
  EXPECT_TRUE(Prepare(KS_WORLD_LAYOUT_SIZE, 98)) << "no surface mode";
  EXPECT_EQ(KsScenery_Build()->quad_count, 0u);
  snapshot->world.surface_mode = 1;
  // The tiles are recorded; drawing them needs the ground's images, which
  // this set does not have (the frames test draws them).
  EXPECT_FALSE(Prepare(KS_WORLD_LAYOUT_SIZE, 98)) << "no ground images in the asset cache";
  EXPECT_EQ(KsScenery_Build()->quad_count, 9u + 3u) << "surface and trench tiles";
  EXPECT_EQ(KsScenery_Build()->model_count, 0u);
  EXPECT_FALSE(Prepare(KS_WORLD_LAYOUT_SIZE - 1, 98));
  EXPECT_FALSE(Prepare(KS_WORLD_LAYOUT_SIZE, 94)) << "another edition's layout";
  // Looking steeply up from above the surface records nothing.
  KsWorldMeshes_Shutdown();
  Camera(4 * 1048576, 0, 0, 0.0f, 0.6614378f, 0.75f);
  EXPECT_TRUE(Prepare(KS_WORLD_LAYOUT_SIZE, 98));
  EXPECT_EQ(KsScenery_Build()->quad_count, 0u);
  Camera(4 * 1048576, 0, 0, 0.0f, 0.6615f, 0.7499f);
  Prepare(KS_WORLD_LAYOUT_SIZE, 98);
  EXPECT_GT(KsScenery_Build()->quad_count, 0u);
  // A failed resource set.
  set->failed = 1;
  Camera(4 * 1048576, 0, -1);
  EXPECT_FALSE(Prepare(KS_WORLD_LAYOUT_SIZE, 98));
}

}  // namespace
