// The proving-ground course on the recording backend: how many components
// of a gate are shown by distance and course bits, the lamp colours as
// material variants, motion history, the detail reach and hyperspace.
#include "remaster/shared/world_course.h"

#include <gtest/gtest.h>

#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_mesh.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/assets/gate_lights.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "remaster/dos/dos_world.h"
#include "remaster/shared/world_fixture.h"
#include "remaster/world98/world_meshes.h"
#include "settings_fixture.h"
#include "support/scene_gpu_recorder.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

class Course : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    ASSERT_TRUE(settings.Load(""));
    scene = SmallScene();
    ASSERT_NE(scene, nullptr);
    mesh.radius = 10.0f;
    entry.mesh = &mesh;
    entry.component_count = 10;
    snapshot->object_count = 1;
    view->object_count = 1;
  }
  void TearDown() override {
    OstrelScene_Destroy(scene);
    WorldFixture::TearDown();
  }
  // A gate of `type` straight ahead at `depth`.
  KsRenderObject& Gate(uint8_t type, int32_t depth, uint8_t course_bits = 0, uint8_t colours = 0,
                       uint8_t checkpoints = 0) {
    KsRenderObject& gate = snapshot->objects[0];
    gate = {};
    gate.id = (uint64_t)2 << 48;  // a mission object, slot 0
    gate.genus = 14, gate.type = type;
    gate.y = depth;
    gate.mission_word = (uint16_t)(course_bits | colours << 8);
    gate.checkpoint_lights = checkpoints;
    view->objects[0] = {};
    view->objects[0].previous_index = -1;
    view->objects[0].is_new = 1;
    return gate;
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

  SceneGpuRecorder gpu;
  RemasterSettings settings;
  OstrelScene* scene = nullptr;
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

TEST_F(Course, DosGateOrderFromTheFront) {
  snapshot->edition_code = 94;
  // Each part as component * 10 + lamp colour + 1.
  auto order = [&](const KsRenderObject& gate) {
    KsDosGatePart parts[KS_DOS_GATE_PARTS];
    std::vector<uint32_t> out;
    const uint32_t count = KsDosWorld_GateParts(snapshot.get(), &gate, view.get(), parts);
    for (uint32_t i = 0; i < count; ++i) out.push_back(parts[i].component * 10 + (uint32_t)(parts[i].colour + 1));
    return out;
  };
  KsRenderObject& gate = Gate(109, 20000, 0, 0x02);
  gate.id = (uint64_t)2 << 48 | (uint64_t)7 << 32;
  gate.matrix_stale = 1;
  // Seen from the front (Q >= 0) component 1 comes first, without the lamp
  // colour its mission word holds (2): the classic finish gate never shows
  // one.
  EXPECT_EQ(order(gate), (std::vector<uint32_t>{10, 0}));
  // Just behind its plane the order turns; further behind only component 0.
  gate.y = -2000;
  EXPECT_EQ(order(gate), (std::vector<uint32_t>{0, 10}));
  gate.y = -20000;
  EXPECT_EQ(order(gate), (std::vector<uint32_t>{0}));
}

}  // namespace
