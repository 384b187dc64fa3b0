// The 1998 flight scene's decisions before any GPU work: DOS snapshots go to
// the DOS scene (whose picture then stands for the scene's), a snapshot that
// is not the view record's is refused without a fatal report, the failure
// key that keeps a failure from being retried, the craft seen from its own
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
#include "remaster/driver/presented_frame.h"
#include "remaster/world98/craft_meshes.h"
#include "support/ostrel_fixture.h"

namespace {

int g_dosFrames, g_dosInvalidations;
KsRemasterOutput g_dosOutput;

class FlightScene : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetOstrelState();
    g_dosFrames = g_dosInvalidations = 0;
    g_dosOutput = {};
    g_dosOutput.direct = 1;
    g_dosOutput.output_mode = 2;
    snapshot = std::make_unique<KsRenderSnapshot>();
    frame = std::make_unique<KsCameraFrame>();
  }
  void TearDown() override {
    KsFlightScene_Shutdown();
    KsFlightScene_SetLinks(nullptr);
  }
  static void LinkDos() {
    KsFlightSceneLinks l = {};
    l.dos_frame = [](const KsRenderSnapshot*, const KsCameraFrame*) { return ++g_dosFrames, 1; };
    l.dos_output = [] { return (const KsRemasterOutput*)&g_dosOutput; };
    l.dos_invalidate = [] { ++g_dosInvalidations; };
    KsFlightScene_SetLinks(&l);
  }
  std::unique_ptr<KsRenderSnapshot> snapshot;
  std::unique_ptr<KsCameraFrame> frame;
};

TEST_F(FlightScene, DosSnapshotsGoToTheDosScene) {
  snapshot->edition_code = 94;
  EXPECT_EQ(KsFlightScene_Frame(snapshot.get(), frame.get(), false), 0);
  EXPECT_EQ(KsFlightScene_Output(), nullptr);
  LinkDos();
  EXPECT_EQ(KsFlightScene_Frame(snapshot.get(), frame.get(), false), 1);
  EXPECT_EQ(g_dosFrames, 1);
  EXPECT_EQ(KsFlightScene_Output(), &g_dosOutput) << "the DOS picture stands for the scene's";
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
}

TEST_F(FlightScene, ASnapshotThatIsNotTheViewRecordsIsRefusedQuietly) {
  LinkDos();
  EXPECT_EQ(KsFlightScene_Frame(nullptr, frame.get(), false), 0);
  const int invalidated = g_dosInvalidations;
  EXPECT_GT(invalidated, 0);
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
  EXPECT_GT(g_dosInvalidations, invalidated) << "the DOS scene is let go for a 1998 snapshot";
  EXPECT_EQ(g_dosFrames, 0);
  EXPECT_FALSE(Ostrel_FatalErrorRequested()) << "the driver names a refused snapshot, not the scene";
  EXPECT_EQ(KsFlightScene_Scene(), nullptr) << "no GPU work";
}

// A failure is not retried for the same mission, world, settings, resource
// set and size; any of them changing (or no failure recorded) tries again.
TEST(FlightSceneDecisions, TheFailureKeyNamesEverythingThatMakesAFrameAnew) {
  std::unique_ptr<KsRenderSnapshot> s = std::make_unique<KsRenderSnapshot>();
  s->mission_serial = 3, s->world_serial = 4, s->resource_set = 77;
  KsFlightSceneFailure failed = KsFlightScene_FailureKey(s.get(), 640, 480);
  EXPECT_EQ(failed.mission, 3u);
  EXPECT_EQ(failed.world, 4u);
  EXPECT_EQ(failed.resource_set, 77u);
  EXPECT_EQ(failed.width, 640);
  EXPECT_EQ(failed.height, 480);
  const KsFlightSceneFailure same = failed;
  EXPECT_FALSE(KsFlightScene_Failed(&failed, &same)) << "no failure recorded";
  failed.flag = 1;
  EXPECT_TRUE(KsFlightScene_Failed(&failed, &same));
  const struct {
    const char* what;
    void (*change)(KsFlightSceneFailure*);
  } cases[] = {
      {"another mission", [](KsFlightSceneFailure* k) { ++k->mission; }},
      {"another world", [](KsFlightSceneFailure* k) { ++k->world; }},
      {"other settings", [](KsFlightSceneFailure* k) { ++k->generation; }},
      {"another resource set", [](KsFlightSceneFailure* k) { ++k->resource_set; }},
      {"another width", [](KsFlightSceneFailure* k) { ++k->width; }},
      {"another height", [](KsFlightSceneFailure* k) { ++k->height; }},
  };
  for (const auto& c : cases) {
    KsFlightSceneFailure key = same;
    c.change(&key);
    EXPECT_FALSE(KsFlightScene_Failed(&failed, &key)) << c.what;
  }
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
  KsShipSelection selection = {};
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
