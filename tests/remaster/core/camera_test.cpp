/*
 * Checks how KsCamera_Prepare turns a captured snapshot and a window size into the frame that
 * KsCamera_Current returns. The camera keeps state between calls, so most tests prepare once to
 * set a baseline, change the snapshot or the size, prepare again and read the flags. A rising
 * view_serial makes a frame advance, while a repeated one leaves it still and only the redraw flag
 * is in question. The fixture shuts the camera down before and after each test so that no history
 * leaks from one to the next.
 */
#include "remaster/core/camera.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "remaster/assets/flight_set_fixture.h"
#include "remaster/core/component_animation.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/remaster_settings_fixture.h"

using namespace vantis_test;

namespace {

// Packs an object id with the kind in the top 16 bits, the slot in the next 16 and the generation
// in the low 32. Comparing ids as numbers therefore orders them by kind, then slot, then
// generation.
uint64_t Id(uint64_t kind, uint64_t slot, uint64_t generation) { return kind << 48 | slot << 32 | generation; }

class RemasterFlight : public ::testing::Test {
 protected:
  // Also called by hand inside loops to start a case again from a camera without history and a
  // fresh snapshot.
  void SetUp() override {
    KsCamera_Shutdown();
    snapshot_ = std::make_unique<KsRenderSnapshot>();
    KsRenderSnapshot& s = *snapshot_;
    std::memset(&s, 0, sizeof s);
    s.capture_owner = KS_CAPTURE_PRESENTED;
    s.view_valid = s.hud_valid = s.focused = 1;
    s.edition_code = 98;
    s.mission_serial = 3, s.world_serial = 4, s.view_serial = 10, s.hud_revision = 20;
    s.presentation_serial = 2;
    s.capture_time_us = 1000000, s.simulation_ticks = 500;
    KsRenderCamera& c = s.camera;
    c.eye_x = 5000, c.eye_y = 6000, c.eye_z = 7000;
    // With no rotation, an object's translation relative to the camera is just its position minus
    // the eye, which keeps the expected matrices simple.
    const float rows[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(c.rotation, rows, sizeof rows);
    c.viewport_width = 640, c.viewport_height = 480, c.centre_x = 320, c.centre_y = 240;
    c.projection_scale = 320;
    c.screen_width = 640, c.screen_height = 480;
    c.player_id = Id(1, 0, 1);
    c.target_id = Id(1, 0, 1);
    // Three objects ordered by kind and slot.
    const uint64_t ids[3] = {Id(1, 0, 1), Id(1, 4, 1), Id(2, 1, 1)};
    for (int i = 0; i < 3; ++i) {
      KsRenderObject& o = s.objects[i];
      o.id = ids[i];
      o.x = 5000 + 100 * i, o.y = 6000, o.z = 8000;
      o.type = (uint8_t)(10 + i);
      o.matrix_stale = 1;
    }
    s.object_count = 3;
  }
  void TearDown() override {
    KsCamera_Shutdown();
    settings_.reset();
  }
  // The next capture: a new view with every object moved on.
  void NextView() {
    // Raising view_serial is what makes the next Prepare advance. Ids stay the same, so objects
    // can be matched, and z grows by 50 to give each one a visible motion.
    KsRenderSnapshot& s = *snapshot_;
    ++s.view_serial, ++s.commit_serial;
    s.capture_time_us += 33333, s.simulation_ticks += 8;
    for (uint32_t i = 0; i < s.object_count; ++i) s.objects[i].z += 50;
  }
  bool Prepare(int32_t w = 1280, int32_t h = 720) { return KsCamera_Prepare(snapshot_.get(), w, h); }
  const KsCameraFrame& Frame() {
    const KsCameraFrame* f = KsCamera_Current();
    EXPECT_NE(f, nullptr);
    // Stands in when there is no current frame, so the test records a failure instead of
    // dereferencing null.
    static KsCameraFrame empty;
    return f ? *f : empty;
  }
  // The renderer's settings from the shipped configuration with these user lines.
  void Settings(const std::string& user) {
    // Created on first use and then reloaded in place, so a test can change settings between two
    // frames.
    if (!settings_) settings_ = std::make_unique<RemasterSettings>();
    ASSERT_TRUE(settings_->Load(user));
  }
  std::unique_ptr<KsRenderSnapshot> snapshot_;
  std::unique_ptr<RemasterSettings> settings_;
};

TEST_F(RemasterFlight, FirstCaptureBuildsTheRecordFromScratch) {
  ASSERT_TRUE(Prepare());
  const KsCameraFrame& f = Frame();
  EXPECT_EQ(f.valid, 1);
  EXPECT_EQ(f.reset, 1);
  EXPECT_EQ(f.advanced, 1);
  EXPECT_EQ(f.redraw, 1);
  EXPECT_EQ(f.main_view.origin[0], 5000);
  EXPECT_EQ(f.main_view.scene.viewport[2], 1280);
  // The smaller of 1280 / 640 = 2 and 720 / 480 = 1.5 is used, so the whole classic screen fits.
  EXPECT_FLOAT_EQ(f.classic_layout.scale_x, 1.5f);
  EXPECT_FLOAT_EQ(f.layout_640.target_height, 720.0f);
  // 640 * 1.5 = 960 pixels wide, leaving (1280 - 960) / 2 = 160 on each side. The scene's viewport
  // still spans all 1280.
  const int32_t rect[4] = {160, 0, 960, 720};
  EXPECT_EQ(std::memcmp(f.picture_rect, rect, sizeof rect), 0);
  ASSERT_EQ(f.object_count, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(f.objects[i].is_new, 1);
    EXPECT_EQ(f.objects[i].previous_index, -1);
    // Without history the previous matrix equals the current one, so a new object shows no motion.
    EXPECT_EQ(std::memcmp(f.objects[i].matrix, f.objects[i].previous_matrix, sizeof f.objects[i].matrix), 0);
  }
  // Translations relative to the camera, rotations scaled for OPT models.
  EXPECT_EQ(f.objects[1].matrix[3], 100.0f);
  // Elements 3 and 11 hold the x and z translation: 5100 - 5000 = 100 and 8000 - 7000 = 1000.
  EXPECT_EQ(f.objects[1].matrix[11], 1000.0f);
  EXPECT_NEAR(f.objects[1].matrix[0], 40.96f, 1e-4f);
  EXPECT_EQ(f.previous_object_count, 3u);
  EXPECT_EQ(f.elapsed_us, 0u);
}

TEST_F(RemasterFlight, ANewViewMatchesEachObjectWithItself) {
  ASSERT_TRUE(Prepare());
  NextView();
  KsRenderSnapshot& s = *snapshot_;
  // The middle object's slot went to a new object; the last changed type;
  // a new object joins between them.
  s.objects[3] = s.objects[2];
  s.objects[2] = s.objects[1];
  s.objects[2].id = Id(1, 7, 1);
  // Same kind and slot but another generation, so it must not inherit the old object's motion. The
  // ids still ascend: slots 0, 4 and 7 of kind 1, then kind 2.
  s.objects[1].id = Id(1, 4, 2);
  s.object_count = 4;
  ASSERT_TRUE(Prepare());
  const KsCameraFrame& f = Frame();
  EXPECT_EQ(f.reset, 0);
  EXPECT_EQ(f.advanced, 1);
  EXPECT_EQ(f.elapsed_us, 33333u);
  EXPECT_FLOAT_EQ(f.elapsed_simulation, 8.0f / 236.0f);
  EXPECT_EQ(f.objects[0].is_new, 0);
  EXPECT_EQ(f.objects[0].previous_index, 0);
  // Now 8050 - 7000, against 1000 in the view before.
  EXPECT_EQ(f.objects[0].matrix[11], 1050.0f);
  EXPECT_EQ(f.objects[0].previous_matrix[11], 1000.0f);
  EXPECT_EQ(f.objects[1].is_new, 1);  // reused slot
  EXPECT_EQ(f.objects[2].is_new, 1);  // no one there before
  EXPECT_EQ(f.objects[3].is_new, 0);  // the mission object, found past the others
  // An index into the previous frame's list, where this object was third; the insertion moved it
  // to fourth in the current one.
  EXPECT_EQ(f.objects[3].previous_index, 2);

  NextView();
  // The id is unchanged, so the type alone breaks the match.
  s.objects[3].type = 99;
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Frame().objects[3].is_new, 1);
  EXPECT_EQ(Frame().objects[0].previous_index, 0);
}

TEST_F(RemasterFlight, DiscontinuitiesResetWhileLeavingFocusOrRunningDoesNot) {
  struct Case {
    const char* what;
    void (*change)(KsRenderSnapshot&);
    bool resets;
  };
  const Case cases[] = {
      {"replay rewind", [](KsRenderSnapshot& s) { s.simulation_ticks -= 100; }, true},
      {"timestamp backwards", [](KsRenderSnapshot& s) { s.capture_time_us -= 100000; }, true},
      {"hyperspace jump", [](KsRenderSnapshot& s) { s.sky.hyperspace_state = 3; }, true},
      {"camera on another object", [](KsRenderSnapshot& s) { s.camera.target_id = Id(1, 2, 1); }, true},
      {"new projection", [](KsRenderSnapshot& s) { s.camera.projection_scale = 400; }, true},
      {"chase view", [](KsRenderSnapshot& s) { s.camera.chase_view = 1; }, true},
      {"new world", [](KsRenderSnapshot& s) { ++s.world_serial; }, true},
      {"losing focus", [](KsRenderSnapshot& s) { s.focused = 0; }, false},
      {"pausing", [](KsRenderSnapshot& s) { s.paused = 1; }, false},
  };
  // Each change is applied on top of a normal step, so only the change can cause the reset. The
  // rewind, for example, ends at 500 + 8 - 100 = 408 ticks, below the baseline's 500.
  for (const Case& c : cases) {
    SetUp();
    ASSERT_TRUE(Prepare());
    NextView();
    c.change(*snapshot_);
    ASSERT_TRUE(Prepare());
    EXPECT_EQ(Frame().reset, c.resets ? 1 : 0) << c.what;
    EXPECT_EQ(Frame().advanced, 1) << c.what;
    EXPECT_EQ(Frame().objects[0].is_new, c.resets ? 1 : 0) << c.what;
  }
  // Coming back to focus, or to running, is a reset.
  for (int focus : {0, 1}) {
    // The baseline is taken unfocused or paused, and the next view restores the normal state.
    SetUp();
    KsRenderSnapshot& s = *snapshot_;
    (focus ? s.focused : s.paused) = focus ? 0 : 1;
    ASSERT_TRUE(Prepare());
    NextView();
    (focus ? s.focused : s.paused) = focus ? 1 : 0;
    ASSERT_TRUE(Prepare());
    EXPECT_EQ(Frame().reset, 1) << (focus ? "focus regained" : "unpaused");
  }
}

TEST_F(RemasterFlight, AStillViewRedrawsOnceAfterMoving) {
  ASSERT_TRUE(Prepare());
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Frame().advanced, 0);
  EXPECT_EQ(Frame().redraw, 1);  // the frame before advanced
  // An advance earns one more redraw on the following still frame, then the picture rests. The
  // revision changes below earn a redraw for their own frame only.
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Frame().redraw, 0);
  ++snapshot_->hud_revision;
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Frame().advanced, 0);
  EXPECT_EQ(Frame().redraw, 1);
  ++snapshot_->dos_palette_revision;
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Frame().redraw, 1);
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Frame().redraw, 0);
}

TEST_F(RemasterFlight, KeptBlurAndTemporalUpscalingDecideTheRedraw) {
  Settings("render:\n  temporal_upscaling:\n    mode: \"off\"\n  motion_blur:\n    pause_keep_blur: true\n");
  ASSERT_TRUE(Prepare());
  ASSERT_TRUE(Prepare());
  // With the blur kept, the extra redraw after an advance is not made.
  EXPECT_EQ(Frame().redraw, 0);

  Settings("render:\n  temporal_upscaling:\n    mode: \"quality\"\n");
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Frame().reset, 1);  // a settings change starts afresh
  // Temporal upscaling goes on redrawing even though the view stands still.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Prepare());
    EXPECT_EQ(Frame().redraw, 1);
  }
  // The DOS scene has no temporal upscaler.
  snapshot_->edition_code = 94;
  ASSERT_TRUE(Prepare());
  ASSERT_TRUE(Prepare());
  // The first two calls leave room for redraws caused by the edition change; only the settled
  // state is checked.
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Frame().redraw, 0);
}

TEST_F(RemasterFlight, AResizeWaitsForTheWindowToRest) {
  ASSERT_TRUE(Prepare(1280, 720));
  ASSERT_TRUE(Prepare(1000, 700));
  EXPECT_EQ(Frame().main_view.scene.viewport[2], 1280);
  ASSERT_TRUE(Prepare(1100, 700));  // still moving
  EXPECT_EQ(Frame().main_view.scene.viewport[2], 1280);
  EXPECT_EQ(Frame().reset, 0);
  // The wait is in real time, and the size asked for next must equal the last one, since another
  // change would count as movement.
  SDL_Delay(160);
  ASSERT_TRUE(Prepare(1100, 700));
  EXPECT_EQ(Frame().main_view.scene.viewport[2], 1100);
  EXPECT_EQ(Frame().reset, 1);

  // Minimized: kept but not valid; the next size is taken at once.
  ASSERT_TRUE(Prepare(0, 0));
  ASSERT_NE(KsCamera_Current(), nullptr);
  EXPECT_EQ(Frame().valid, 0);
  EXPECT_EQ(Frame().redraw, 0);
  // Taken without a delay, unlike the resize above.
  ASSERT_TRUE(Prepare(800, 600));
  EXPECT_EQ(Frame().main_view.scene.viewport[2], 800);
  EXPECT_EQ(Frame().valid, 1);
}

TEST_F(RemasterFlight, PanelViewsFillTheWindow) {
  snapshot_->camera.panel_view = 18;
  ASSERT_TRUE(Prepare());
  const int32_t whole[4] = {0, 0, 1280, 720};
  EXPECT_EQ(std::memcmp(Frame().picture_rect, whole, sizeof whole), 0);
  snapshot_->camera.replay_view_mode = 1;
  // The view serial has not changed, so the picture rectangle must follow the camera fields on a
  // still view too.
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Frame().picture_rect[0], 160);
}

// The camera leads the craft animation: every view it follows prepares the
// animation's angles, and losing the flight view resets them.
TEST_F(RemasterFlight, TheCraftAnimationFollowsTheCamerasViews) {
  // A local, destroyed when the test body ends and so before TearDown runs, which is why the
  // camera is shut down explicitly on the last line.
  vantis_test::FlightSet flight(98);
  flight.Bind(1, 501);
  KsRenderSnapshot& s = *snapshot_;
  s.timing_unlocked = 1;
  s.reference_period = 100;
  s.resource_set = flight.handle;
  s.objects[0].type = 1;  // a folding craft
  s.objects[0].pose_index = 0;
  s.pose_count = 1;
  s.poses[0].component_count = 2;
  s.poses[0].third[0] = s.poses[0].third[1] = 1;  // live state tags
  s.poses[0].second[0] = 40;
  ASSERT_TRUE(Prepare());
  const float* angles = KsComponentAnimation_Angles(&s.objects[0], false);
  ASSERT_NE(angles, nullptr) << "the camera prepared the animation for its view";
  // A craft's first view takes its angle as given, so one Prepare is enough to see 40.
  EXPECT_EQ(angles[0], 40.0f);
  s.capture_owner = KS_CAPTURE_AWAITED;
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(KsComponentAnimation_Angles(&s.objects[0], false), nullptr) << "no flight view: the animation is reset";
  KsCamera_Shutdown();  // lets the set go before the fixture does
}

TEST_F(RemasterFlight, NoFlightViewClearsAndABadCameraFails) {
  ASSERT_TRUE(Prepare());
  snapshot_->object_count = KS_RENDER_OBJECT_CAPACITY + 1;
  // A count beyond the array is treated as no flight view: the call succeeds and the earlier frame
  // is dropped. A null snapshot also succeeds.
  EXPECT_TRUE(Prepare());
  EXPECT_EQ(KsCamera_Current(), nullptr);
  snapshot_->object_count = 3;
  snapshot_->capture_owner = KS_CAPTURE_AWAITED;
  EXPECT_TRUE(Prepare());
  EXPECT_EQ(KsCamera_Current(), nullptr);
  EXPECT_TRUE(KsCamera_Prepare(nullptr, 640, 480));

  snapshot_->capture_owner = KS_CAPTURE_PRESENTED;
  ASSERT_TRUE(Prepare());
  // An all-zero rotation gives no view direction. This is reported as a failure, and the good
  // frame prepared just before is not kept.
  std::memset(snapshot_->camera.rotation, 0, sizeof snapshot_->camera.rotation);
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(KsCamera_Current(), nullptr);
}

}  // namespace
