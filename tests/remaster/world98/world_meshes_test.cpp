// The 1998 special world as scene meshes on the recording backend: the
// course's gates (how many components are shown by distance and course bits,
// the lamp colours as material variants, motion history, the lamps' lights,
// the detail reach and hyperspace), the component tables, the instance
// hand-over with its limits, the quad meshes from the layout, and the
// preparation over the asset registry.
#include "remaster/world98/world_meshes.h"

#include <gtest/gtest.h>

#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_mesh.h"
#include "port/present/render_assets.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/assets/gate_lights.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "remaster/shared/world_fixture.h"
#include "settings_fixture.h"
#include "support/scene_gpu_recorder.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

// The special world over the recording backend, with the shipped settings
// and a small scene of its own.
class WorldScene : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    ASSERT_TRUE(settings.Load(""));
    scene = SmallScene();
    ASSERT_NE(scene, nullptr);
  }
  void TearDown() override {
    OstrelScene_Destroy(scene);
    WorldFixture::TearDown();
  }
  SceneGpuRecorder gpu;
  RemasterSettings settings;
  OstrelScene* scene = nullptr;
};

// One gate of the course, object 0, over a mesh of ten components.
class Course : public WorldScene {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorldScene::SetUp());
    mesh.radius = 10.0f;
    entry.mesh = &mesh;
    entry.component_count = 10;
    snapshot->object_count = 1;
    view->object_count = 1;
  }
  bool Draw(int still = 0) {
    OstrelScene_Begin(scene, &scene_view);
    scene->instance_count = 0;
    counters = {};
    return KsWorldMeshes_CourseGate(scene, snapshot.get(), view.get(), 0, &entry, still, &counters);
  }
  std::vector<uint32_t> Variants() const {
    std::vector<uint32_t> out;
    for (int i = 0; i < scene->instance_count; ++i) out.push_back(scene->instances[i].variant);
    return out;
  }

  OstrelSceneView scene_view = {};
  OstrelSceneMesh mesh = {};
  KsRemasterMesh entry = {};
  KsWorldMeshesCounters counters = {};
};

TEST_F(Course, ComponentsByDistanceAndCourseBits) {
  Gate(110, 65537);
  ASSERT_TRUE(Draw());
  EXPECT_EQ(scene->instance_count, 1) << "far: component 0 only";
  EXPECT_EQ(counters.visible, 1u);
  Gate(110, 65536, 0x3F);
  ASSERT_TRUE(Draw());
  EXPECT_EQ(scene->instance_count, 10);
  Gate(110, 65536, 0x05);
  ASSERT_TRUE(Draw());
  EXPECT_EQ(scene->instance_count, 6) << "components 0-3, 4 and 6";
  EXPECT_EQ(scene->instances[5].component_table->visibility[6], 1.0f);
  Gate(202, 65536, 0x3F, 0xFF, 7);
  ASSERT_TRUE(Draw());
  EXPECT_EQ(Variants(), (std::vector<uint32_t>{0, 0})) << "type 202: two components, no colours";
  // A mesh with fewer components than shown fails the frame.
  entry.component_count = 9;
  Gate(110, 100);
  EXPECT_FALSE(Draw());
}

TEST_F(Course, LampColoursAndHistory) {
  // Checkpoint bits 5 with colours 0x2D: component 1 in variant 1, 2 in 0
  // (its checkpoint is clear), 3 in variant 2.
  Gate(110, 1000, 0, 0x2D, 5);
  ASSERT_TRUE(Draw());
  EXPECT_EQ(Variants(), (std::vector<uint32_t>{0, 1, 0, 2}));
  EXPECT_EQ(scene->instances[0].cull_mode, 2);
  EXPECT_EQ(scene->instances[0].no_motion, 1) << "a new object";
  // An object matched one capture earlier, the world advanced: history, unless it changed.
  view->advanced = 1;
  view->objects[0].is_new = 0;
  view->objects[0].previous_index = 0;
  view->previous_object_count = 1;
  view->previous_objects[0] = snapshot->objects[0];
  ASSERT_TRUE(Draw());
  EXPECT_EQ(scene->instances[0].no_motion, 0);
  ASSERT_TRUE(Draw(1));
  EXPECT_EQ(scene->instances[0].no_motion, 1) << "a still frame";
  view->previous_objects[0].checkpoint_lights = 4;
  ASSERT_TRUE(Draw());
  EXPECT_EQ(scene->instances[0].no_motion, 1) << "the lamps changed";
}

// The shipped lamp table lights the lamps of every model it lists: a gate
// whose three checkpoints are lit, in colours 1, 2 and 3, adds a point light
// at each lamp of the model in its frame; dark checkpoints add none.
TEST_F(Course, TheShippedTableLightsTheLampsOfItsModels) {
  ConfigFolders folders;
  ASSERT_TRUE(
      WriteHostFile(folders.resources().Path("gate_lights.yaml"), ReadSourceFile("resources/gate_lights.yaml")));
  char message[256] = "";
  ASSERT_TRUE(KsGateLights_Init(folders.vfs(), message, sizeof message)) << message;
  const KsGateLightTable* table = KsGateLights_Table();
  ASSERT_EQ(table->enabled, 1);
  ASSERT_GE(table->model_count, 1u);
  bool test_installation = false;
  for (uint32_t m = 0; m < table->model_count; ++m) {
    const KsGateLightModel& model = table->models[m];
    SCOPED_TRACE(model.name);
    test_installation = test_installation || std::string(model.name) == "PROP.OPT";
    entry.gate_lights = KsGateLights_Model((std::string("ivfiles\\") + model.name).c_str());
    ASSERT_EQ(entry.gate_lights, &model) << "found by the path the species list gives";
    Gate(110, 1000, 0, 0x39, 0);
    scene->light_count = 0;
    ASSERT_TRUE(Draw());
    EXPECT_EQ(scene->light_count, 0) << "dark checkpoints";
    Gate(110, 1000, 0, 0x39, 7);
    float* matrix = view->objects[0].matrix;
    matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f;
    matrix[3] = 500.0f;  // the gate 500 units along x
    scene->light_count = 0;
    ASSERT_TRUE(Draw());
    ASSERT_EQ(scene->light_count, 3);
    for (int c = 0; c < 3; ++c) {
      const OstrelScenePointLight& light = scene->lights[c];
      EXPECT_NEAR(light.position[0], 500.0f + model.lamps[c].position[0], 1e-3f) << "lamp " << c + 1;
      EXPECT_GT(light.range, 0.0f);
      EXPECT_GT(light.color[0] + light.color[1] + light.color[2], 0.0f);
    }
  }
  EXPECT_TRUE(test_installation) << "the test installation's course model";
  KsGateLights_Shutdown();
}

TEST_F(Course, ReachByPresetAndHyperspace) {
  // The course reaches the asset cache only for gates it shows; with no
  // mesh there a shown gate fails the frame, a hidden one passes.
  Gate(110, 196609);
  snapshot->appearance.detail_preset = 1;
  EXPECT_TRUE(KsWorldMeshes_Course(scene, snapshot.get(), view.get(), set.get(), 0, &counters));
  snapshot->appearance.detail_preset = 2;
  EXPECT_FALSE(KsWorldMeshes_Course(scene, snapshot.get(), view.get(), set.get(), 0, &counters));
  for (uint8_t phase : {3, 5}) {
    snapshot->sky.hyperspace_state = phase;
    EXPECT_TRUE(KsWorldMeshes_Course(scene, snapshot.get(), view.get(), set.get(), 0, &counters)) << (int)phase;
  }
  snapshot->sky.hyperspace_state = 4;
  EXPECT_FALSE(KsWorldMeshes_Course(scene, snapshot.get(), view.get(), set.get(), 0, &counters));
  snapshot->objects[0].genus = 13;
  EXPECT_TRUE(KsWorldMeshes_Course(scene, snapshot.get(), view.get(), set.get(), 0, &counters)) << "not a gate";
  // A mission object is one by its render id, whatever class its type has
  // (a DOS gate type's is not 2); a mobile object of the genus is none.
  snapshot->objects[0].genus = 14;
  snapshot->objects[0].kind = 6;
  EXPECT_FALSE(KsWorldMeshes_Course(scene, snapshot.get(), view.get(), set.get(), 0, &counters)) << "a gate";
  snapshot->objects[0].id = (uint64_t)1 << 48;
  snapshot->objects[0].kind = 2;
  EXPECT_TRUE(KsWorldMeshes_Course(scene, snapshot.get(), view.get(), set.get(), 0, &counters)) << "a mobile object";
}

class WorldMeshes : public WorldFixture {};

TEST_F(WorldMeshes, ComponentTablesShowOneComponent) {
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
class WorldSubmit : public WorldScene {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorldScene::SetUp());
    float* m = view->main_view.view_proj;
    m[0] = m[12] = 1.0f;
  }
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
  EXPECT_EQ(KsWorld_Build()->quad_count, 0u);
  snapshot->world.surface_mode = 1;
  // The tiles are recorded; drawing them needs the ground's images, which
  // this set does not have (the frames test draws them).
  EXPECT_FALSE(Prepare(KS_WORLD_LAYOUT_SIZE, 98)) << "no ground images in the asset cache";
  EXPECT_EQ(KsWorld_Build()->quad_count, 9u + 3u) << "surface and trench tiles";
  EXPECT_EQ(KsWorld_Build()->model_count, 0u);
  EXPECT_FALSE(Prepare(KS_WORLD_LAYOUT_SIZE - 1, 98));
  EXPECT_FALSE(Prepare(KS_WORLD_LAYOUT_SIZE, 94)) << "another edition's layout";
  // Looking steeply up from above the surface records nothing.
  KsWorldMeshes_Shutdown();
  Camera(4 * 1048576, 0, 0, 0.0f, 0.6614378f, 0.75f);
  EXPECT_TRUE(Prepare(KS_WORLD_LAYOUT_SIZE, 98));
  EXPECT_EQ(KsWorld_Build()->quad_count, 0u);
  Camera(4 * 1048576, 0, 0, 0.0f, 0.6615f, 0.7499f);
  Prepare(KS_WORLD_LAYOUT_SIZE, 98);
  EXPECT_GT(KsWorld_Build()->quad_count, 0u);
  // A failed resource set.
  set->failed = 1;
  Camera(4 * 1048576, 0, -1);
  EXPECT_FALSE(Prepare(KS_WORLD_LAYOUT_SIZE, 98));
}

}  // namespace
