#include "port/present/render_objects.h"

#include <gtest/gtest.h>

#include "port/present/capture_fixture.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "support/ostrel_fixture.h"

namespace {

uint64_t Id(uint64_t kind, uint32_t index, uint32_t generation) {
  return kind << 48 | (uint64_t)index << 32 | generation;
}

// A 1998 mission whose engine holds every object slot, craft record and
// mission object, with a view open on surface 2.
class RenderObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetOstrelState();
    KsRenderSnapshot_Init();
    flight_.Bind();
    KsRenderCapture_BeginMission(98, 0);
    KsRenderCapture_BeginView(2);
  }
  void TearDown() override {
    KsRenderSnapshot_Shutdown();
    vantis_test::ResetOstrelState();
  }
  KsRenderSnapshot* View() { return KsRenderCapture_Pending(); }
  int Capture() { return KsRenderObjects_Capture(View()); }
  vantis_test::CaptureFlightFake flight_;
  vantis_test::MessageBoxRecorder boxes_;
};

TEST_F(RenderObjects, RenderIdsFollowSlotsAndGenerations) {
  flight_.objects[7].type = 0;
  struct Case {
    uint32_t reference;
    uint64_t id;
  } cases[] = {
      {0, Id(1, 0, 1)},
      {7, 0},  // free slot
      {115, Id(1, 115, 1)},
      {116, 0},  // past the table, not a mission reference
      {0x3800, Id(2, 0, 1)},
      {0x3800 + 63, Id(2, 63, 1)},
      {0x3800 + 64, 0},
      {0x37FF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KsRenderObjects_Id(c.reference), c.id) << std::hex << c.reference;

  // A reused slot keeps kind and index with the next generation.
  KsRenderObjects_ReplaceMobile(0);
  KsRenderObjects_ReplaceMission(63);
  KsRenderObjects_ReplaceMobile(116);  // ignored
  EXPECT_EQ(KsRenderObjects_Id(0), Id(1, 0, 2));
  EXPECT_EQ(KsRenderObjects_Id(0x3800 + 63), Id(2, 63, 2));
  // A world change starts every generation at 1 again.
  KsRenderCapture_WorldChanged();
  EXPECT_EQ(KsRenderObjects_Id(0), Id(1, 0, 1));
}

TEST_F(RenderObjects, AFullTableFillsEveryObjectAndPose) {
  ASSERT_EQ(Capture(), 1);
  KsRenderSnapshot* view = View();
  ASSERT_EQ(view->object_count, 180u);
  ASSERT_EQ(view->pose_count, 28u);

  const KsRenderObject& craft = view->objects[3];
  EXPECT_EQ(craft.id, Id(1, 3, 1));
  EXPECT_EQ(craft.x, 3000);
  EXPECT_EQ(craft.previous_z, 3002 - 7);
  EXPECT_EQ(craft.pitch, 600);
  // Orientation: side row, then forward, then up.
  const int16_t rows[9] = {400, 500, 600, 100, 200, 300, 700, 800, 900};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(craft.orientation[i], rows[i]) << i;
  EXPECT_EQ(craft.pose_index, 3);
  EXPECT_EQ(craft.header_byte, 3 ^ 0x5A);
  EXPECT_EQ(craft.object_class, 0);

  // Classes by slot range; mission objects after every slot.
  EXPECT_EQ(view->objects[30].object_class, 1);
  EXPECT_EQ(view->objects[30].pose_index, -1);
  EXPECT_EQ(view->objects[107].object_class, 1);
  EXPECT_EQ(view->objects[108].object_class, 2);
  EXPECT_EQ(view->objects[115].object_class, 2);

  flight_.SetTypeKind(100 + 5, 0x77);
  ASSERT_EQ(Capture(), 1);
  const KsRenderObject& mission = view->objects[116 + 5];
  EXPECT_EQ(mission.id, Id(2, 5, 1));
  EXPECT_EQ(mission.x, 5 * 256);
  EXPECT_EQ(mission.y, -5 * 256);
  EXPECT_EQ(mission.previous_y, -5 * 256);
  EXPECT_EQ(mission.heading, 5 * 256);
  EXPECT_EQ(mission.roll, 3 * 256);
  EXPECT_EQ(mission.kind, 0x77);
  EXPECT_EQ(mission.mission_word, 0x105);
  EXPECT_EQ(mission.matrix_stale, 1);
  EXPECT_EQ(mission.object_class, 3);
  EXPECT_EQ(mission.pose_index, -1);
}

TEST_F(RenderObjects, PosesCopyTheCraftArraysAndCheckGameIndices) {
  uint8_t type = flight_.objects[2].type;  // 3: three components
  ASSERT_EQ(vantis_test::FlightEnginesFake::MeshCount(type), 4);
  flight_.types.model_types[type].definition = 9;
  flight_.hardpoint_counts[9] = 6;  // capped at 4
  flight_.craft[2].system_flags = 0x40;
  flight_.craft[2].states[4] = 3;   // the byte after the last component
  flight_.damage_frames[3] = 0xFEFF;
  ASSERT_EQ(Capture(), 1);
  const KsRenderComponentPose& pose = View()->poses[2];
  EXPECT_EQ(pose.component_count, 4);
  EXPECT_EQ(pose.states[10], 10);
  EXPECT_EQ(pose.third[10], 210);  // the craft's third array comes second
  EXPECT_EQ(pose.second[10], 110);
  EXPECT_EQ(pose.damage_present, 1);
  EXPECT_EQ((uint16_t)pose.damage_frame, 0xFEFF);
  EXPECT_EQ(pose.craft_bytes[0], 11);
  EXPECT_EQ(pose.more_craft_bytes[1], 14);
  EXPECT_EQ(pose.hardpoint_count, 4);
  EXPECT_EQ(pose.hardpoints[3], 503);

  // The damage state byte and the frame are game data: a state of 25 lies
  // past the frame table, and frames outside 0x8000..0xFEFF are no damage
  // animation. Without flag 0x40 no hardpoint value is copied.
  struct Case {
    uint8_t state;
    uint16_t frame;
    uint8_t present;
  } cases[] = {{25, 0x9000, 0}, {3, 0xFF00, 0}, {3, 0x7FFF, 0}, {3, 0x8000, 1}, {24, 0x8000, 1}};
  flight_.craft[2].system_flags = 0;
  for (const Case& c : cases) {
    flight_.craft[2].states[4] = c.state;
    for (uint16_t& f : flight_.damage_frames) f = c.frame;
    ASSERT_EQ(Capture(), 1);
    EXPECT_EQ(View()->poses[2].damage_present, c.present) << (int)c.state << " " << c.frame;
    EXPECT_EQ(View()->poses[2].hardpoints[0], 0);
  }
}

TEST_F(RenderObjects, ACraftOutsideTheCraftSlotsHasNoPose) {
  flight_.objects[30].kind = 0;
  flight_.objects[30].genus = 1;
  flight_.objects[30].craft = 5;
  ASSERT_EQ(Capture(), 1);
  EXPECT_EQ(View()->objects[30].object_class, 1);
  EXPECT_EQ(View()->objects[30].pose_index, -1);
  EXPECT_EQ(View()->pose_count, 28u);
}

TEST_F(RenderObjects, AnErrorAbortsTheCaptureAndIsReportedOncePerWorld) {
  flight_.objects[0].type = 211;  // outside the 1998 profile's 211 types
  EXPECT_EQ(Capture(), 0);
  EXPECT_EQ(View()->object_count, 0u);
  EXPECT_EQ(View()->pose_count, 0u);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].title, "Renderer Error");
  EXPECT_EQ(boxes_.boxes()[0].text, "Cannot capture flight object 0x0000:\n\ntype is outside the active profile");

  // A second error in the same world stays silent even with the platform's
  // fatal flag cleared; a new world reports again.
  vantis_test::ResetOstrelState();
  flight_.objects[0].type = 1;
  flight_.objects[4].craft = -1;
  EXPECT_EQ(Capture(), 0);
  EXPECT_EQ(boxes_.boxes().size(), 1u);
  KsRenderCapture_WorldChanged();
  KsRenderCapture_BeginView(2);
  EXPECT_EQ(Capture(), 0);
  ASSERT_EQ(boxes_.boxes().size(), 2u);
  EXPECT_EQ(boxes_.boxes()[1].text, "Cannot capture flight object 0x0004:\n\ncraft has no owner in the craft pool");

  // A bad mission object names its reference.
  vantis_test::ResetOstrelState();
  flight_.objects[4].craft = 4;
  flight_.mission[2].type = 250;
  KsRenderCapture_WorldChanged();
  KsRenderCapture_BeginView(2);
  EXPECT_EQ(Capture(), 0);
  ASSERT_EQ(boxes_.boxes().size(), 3u);
  EXPECT_EQ(boxes_.boxes()[2].text, "Cannot capture flight object 0x3802:\n\ntype is outside the active profile");
}

TEST_F(RenderObjects, MissionPoseWritesOnlyTheCapturedGeneration) {
  ASSERT_EQ(Capture(), 1);
  KsRenderObject& mission = View()->objects[116 + 9];
  flight_.mission[9].heading = 0x40;
  flight_.mission[9].pitch = 0x41;
  flight_.mission[9].roll = 0x42;
  KsRenderObjects_MissionPose(9);
  EXPECT_EQ(mission.heading, 0x4000);
  EXPECT_EQ(mission.pitch, 0x4100);
  EXPECT_EQ(mission.roll, 0x4200);

  KsRenderObjects_ReplaceMission(9);
  flight_.mission[9].heading = 0x10;
  KsRenderObjects_MissionPose(9);
  EXPECT_EQ(mission.heading, 0x4000);
  KsRenderObjects_MissionPose(64);  // ignored
}

TEST_F(RenderObjects, TheWorldCaptureMakesACompleteView) {
  KsRenderCapture_CaptureWorld();
  KsRenderSnapshot* view = View();
  EXPECT_EQ(view->view_valid, 1);
  EXPECT_EQ(view->object_count, 180u);
  EXPECT_EQ(view->camera.player_id, Id(1, 0, 1));
  EXPECT_EQ(view->camera.render_path, 1);
  // Without a viewport the camera, and so the view, is not valid.
  flight_.display.viewport_height = 0;
  KsRenderCapture_BeginView(2);
  KsRenderCapture_CaptureWorld();
  EXPECT_EQ(View()->view_valid, 0);
}

}  // namespace
