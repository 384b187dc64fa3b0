// The 1998 flight scene's decisions before any GPU work: a DOS snapshot (the
// driver's to hand to the DOS scene) or a snapshot that is not the view
// record's is refused without a fatal report, the craft seen from its own
// cockpit, and when an object carries motion history. The GPU path runs in
// the program tests over a real flight.
#include "remaster/world98/flight_scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ostrel/platform/core.h"
#include "ostrel/scene/scene.h"
#include "port/config/render_settings.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/flight_set_fixture.h"
#include "remaster/core/camera.h"
#include "remaster/shared/flight_output.h"
#include "remaster/world98/craft_meshes.h"
#include "support/ostrel_fixture.h"

namespace {

class FlightScene : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetOstrelState();
    snapshot = std::make_unique<KsRenderSnapshot>();
    frame = std::make_unique<KsCameraFrame>();
  }
  void TearDown() override {
    KsFlightScene_Shutdown();
  }
  std::unique_ptr<KsRenderSnapshot> snapshot;
  std::unique_ptr<KsCameraFrame> frame;
};

TEST_F(FlightScene, ASnapshotThatIsNotTheViewRecordsIsRefusedQuietly) {
  EXPECT_EQ(KsFlightScene_Frame(nullptr, frame.get(), false), 0);
  snapshot->edition_code = 94;
  snapshot->view_valid = snapshot->hud_valid = 1;
  snapshot->capture_owner = KS_CAPTURE_PRESENTED;
  frame->present = frame->valid = 1;
  EXPECT_EQ(KsFlightScene_Frame(snapshot.get(), frame.get(), false), 0) << "a DOS snapshot";
  EXPECT_EQ(KsFlightScene_Output(), nullptr);
  snapshot->edition_code = 98;
  snapshot->view_valid = snapshot->hud_valid = 1;
  snapshot->capture_owner = KS_CAPTURE_PRESENTED;
  snapshot->commit_serial = 5;
  frame->present = frame->valid = 1;
  frame->commit_serial = 4;  // built from another commit
  EXPECT_EQ(KsFlightScene_Frame(snapshot.get(), frame.get(), true), 0);
  frame->commit_serial = 5;
  frame->object_count = 1;  // another object count
  EXPECT_EQ(KsFlightScene_Frame(snapshot.get(), frame.get(), true), 0);
  frame->object_count = 0;
  snapshot->capture_owner = KS_CAPTURE_AWAITED;
  EXPECT_EQ(KsFlightScene_Frame(snapshot.get(), frame.get(), true), 0);
  EXPECT_FALSE(Ostrel_FatalErrorRequested()) << "the driver names a refused snapshot, not the scene";
  EXPECT_EQ(KsFlightScene_Scene(), nullptr) << "no GPU work";
}

// The craft the camera sits in only casts its shadow while seen from its
// cockpit; in the chase view or a replay view it is drawn like any other.
TEST(FlightSceneDecisions, TheCraftSeenFromItsCockpitIsAShadowCasterOnly) {
  std::unique_ptr<KsRenderSnapshot> s = std::make_unique<KsRenderSnapshot>();
  KsRenderObject own = {}, other = {};
  own.id = vantis_test::MobileId(2), other.id = vantis_test::MobileId(3);
  s->camera.target_id = own.id;
  EXPECT_TRUE(KsFlightScene_CockpitCraft(s.get(), &own));
  EXPECT_FALSE(KsFlightScene_CockpitCraft(s.get(), &other));
  s->camera.chase_view = 1;
  EXPECT_FALSE(KsFlightScene_CockpitCraft(s.get(), &own)) << "the chase view";
  s->camera.chase_view = 0;
  s->camera.replay_view_mode = 2;
  EXPECT_FALSE(KsFlightScene_CockpitCraft(s.get(), &own)) << "a replay view";
}

// Motion history: none in a cut, for an object new to the view record, or
// when the world did not move on; otherwise only for an object that can be
// followed back to the same mesh, component, variant and shown components.
TEST(FlightSceneDecisions, TheNoHistoryRules) {
  std::unique_ptr<KsCameraFrame> f = std::make_unique<KsCameraFrame>();
  f->object_count = 1;
  const struct {
    bool cut;
    uint8_t is_new, advanced;
    bool none;
  } flags[] = {{false, 0, 1, false}, {true, 0, 1, true}, {false, 1, 1, true}, {false, 0, 0, true}};
  for (const auto& c : flags) {
    f->objects[0].is_new = c.is_new;
    f->advanced = c.advanced;
    EXPECT_EQ(KsFlightScene_NoHistory(f.get(), 0, c.cut), c.none)
        << "cut " << c.cut << " new " << (int)c.is_new << " advanced " << (int)c.advanced;
  }

  vantis_test::FlightSet flight;
  flight.Bind(3, 103);
  flight.Bind(4, 104);
  vantis_test::PlainMesh mesh(3);
  KsRenderObject craft = {};
  craft.id = vantis_test::MobileId(1);
  craft.type = 3, craft.genus = 2, craft.pose_index = -1;
  KsCraftSelection selection = {};
  ASSERT_EQ(KsCraftMeshes_Select(flight.set, &craft, &selection), 1);
  OstrelSceneComponentTable current = {}, previous = {};
  ASSERT_TRUE(KsCraftMeshes_BuildMeshTable(&mesh.entry, &craft, nullptr, selection.component, nullptr, &current));
  f->previous_resource_set = flight.handle;
  f->previous_object_count = 1;
  KsRenderComponentPose blown = {};
  blown.component_count = 3;
  blown.states[1] = 2;  // a component blown off since
  f->previous_poses[0] = blown;
  f->previous_pose_count = 1;
  const KsRenderSettings settings = {};
  const struct {
    const char* what;
    int32_t previous_index;
    uint8_t previous_type, previous_markings;
    int16_t previous_pose;
    bool none;
  } cases[] = {
      {"followed back", 0, 3, 0, -1, false},
      {"no previous entry", -1, 3, 0, -1, true},
      {"a previous entry past the previous objects", 1, 3, 0, -1, true},
      {"another mesh", 0, 4, 0, -1, true},
      {"another material variant", 0, 3, 1, -1, true},
      {"a component shown or hidden since", 0, 3, 0, 0, true},
  };
  for (const auto& c : cases) {
    f->objects[0].previous_index = c.previous_index;
    f->previous_objects[0] = craft;
    f->previous_objects[0].type = c.previous_type;
    f->previous_objects[0].group = c.previous_markings;
    f->previous_objects[0].pose_index = c.previous_pose;
    OstrelSceneMeshInstance instance = {};
    instance.component_table = instance.previous_component_table = &current;
    ASSERT_TRUE(KsFlightScene_PreviousFrame(f.get(), 0, &mesh.entry, selection, &settings, &previous, &instance))
        << c.what;
    EXPECT_EQ(instance.no_motion != 0, c.none) << c.what;
    if (!c.none) {
      EXPECT_EQ(instance.previous_component_table, &previous) << c.what;
    }
  }
}

}  // namespace
