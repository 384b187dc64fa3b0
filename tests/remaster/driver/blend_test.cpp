#include "remaster/driver/blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "ostrel/gpu/gpu.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/input.h"
#include "ostrel/scene/scene.h"
#include "port/flight/flight_loading.h"
#include "port/input/input_capture.h"
#include "presentation_fixture.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "remaster/driver/presented_frame.h"
#include "remaster/driver/tab_key.h"
#include "remaster/world98/flight_pipeline_fixture.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

KsRemasterOutput g_output;

class RemasterView : public PresentationTest {
 protected:
  void SetUp() override {
    PresentationTest::SetUp();
    g_useHardware3D = 1;
    KsPresentation_SelectBaseSource(KS_BASE_DIRECTDRAW);
    KsRenderCapture_BeginMission(98, 0);
    PresentedFlightTick();
    SetWindow(1280, 720);
    texture_.texture = reinterpret_cast<SDL_GPUTexture*>(&texture_);  // only carried, never drawn
    input_ = std::make_unique<OstrelInputSnapshot>();
    std::memset(input_.get(), 0, sizeof *input_);
    input_->focused = 1;
    KsBlend_Init();
  }
  void TearDown() override {
    KsBlend_Shutdown();
    KsFlightLoading_End();
    PresentationTest::TearDown();
  }
  static void SetWindow(int32_t w, int32_t h) {
    g_ostrel.window.pixel_width = w;
    g_ostrel.window.pixel_height = h;
  }
  // The scene's picture of the current snapshot at the window's size.
  void SceneOutput(uint8_t direct = 0) {
    const KsRenderSnapshot* s = KsRenderSnapshot_Current();
    g_output = {};
    g_output.texture = direct ? nullptr : &texture_;
    g_output.mission_serial = s->mission_serial, g_output.world_serial = s->world_serial;
    g_output.view_serial = s->view_serial, g_output.hud_serial = s->hud_revision;
    g_output.width = g_ostrel.window.pixel_width, g_output.height = g_ostrel.window.pixel_height;
    g_output.direct = direct;
    g_output.output_mode = 1;
  }
  // One frame of the driver's order for the view: begin, scene, present.
  void Frame(uint64_t elapsed_us, int scene_ok = 1) {
    g_ostrelLayers.count = 0;
    KsBlend_BeginFrame(input_.get());
    if (scene_ok) SceneOutput();
    KsBlend_Present(KsRenderSnapshot_Current(), elapsed_us, scene_ok, scene_ok ? &g_output : nullptr);
  }
  float Value() {
    KsRemasterStatus status = {};
    KsBlend_Status(&status);
    return status.blend_value;
  }
  void PressTab() { vantis_test::PressTab(input_.get()); }
  void HoldTab() { input_->key_event_count = 0; }
  void ReleaseTab() { vantis_test::ReleaseTab(input_.get()); }
  void NoTab() {
    input_->key_event_count = 0;
    input_->key_down[KS_REMASTER_TAB_SCANCODE] = input_->key_released[KS_REMASTER_TAB_SCANCODE] = 0;
  }
  OstrelTexture texture_ = {};
  std::unique_ptr<OstrelInputSnapshot> input_;
};

TEST_F(RemasterView, AFreshViewWantsTheModernPictureButShowsNothingYet) {
  KsRemasterStatus status;
  std::memset(&status, 0x5A, sizeof status);
  EXPECT_EQ(KsBlend_Status(&status), 0);
  EXPECT_EQ(status.modern_requested, 1);
  EXPECT_EQ(status.modern_visible, 0);
  EXPECT_EQ(status.world_ready, 0);
  EXPECT_EQ(status.blend_value, 0.0f);
  EXPECT_TRUE(KsBlend_NeedsWorld());
}

TEST_F(RemasterView, TheModernPictureFadesInOverTheClassicFrame) {
  Frame(100000);
  float expected = 1.0f - std::exp(-0.1f / 0.32f);
  EXPECT_NEAR(Value(), expected, 1e-5f);
  ASSERT_EQ(LayerCount(), 1);
  const OstrelTextureLayerDesc& layer = Layer(0).texture;
  EXPECT_EQ(layer.texture, &texture_);
  EXPECT_EQ(layer.blend_mode, 2);
  EXPECT_EQ(layer.content_encoding, 1);
  EXPECT_EQ(layer.has_tint, 1);
  for (float t : layer.tint) EXPECT_NEAR(t, expected, 1e-5f);
  OstrelRect frame;
  KsPresentation_Frame(&frame);
  EXPECT_EQ(layer.dest_width, frame.width);
  EXPECT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 0);  // not opaque while fading

  int frames = 1;
  while (Value() < 1.0f && frames < 100) Frame(100000), ++frames;
  // 0.995 is passed after 0.32 * ln(200) = 1.7 s.
  EXPECT_EQ(frames, 17);
  // Opaque and current: the classic 1998 picture is no longer drawn, and the
  // frame may go straight into the swapchain.
  Frame(16667);
  EXPECT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 1);
  EXPECT_TRUE(KsBlend_Direct(KsRenderSnapshot_Current()));
  KsRemasterStatus status;
  EXPECT_EQ(KsBlend_Status(&status), 0);  // the modern picture covers the stale classic one
  EXPECT_EQ(status.world_ready, 1);
}

TEST_F(RemasterView, TabTogglesOncePerPressAndTheModernPictureFadesOut) {
  // Unfocused the picture never becomes opaque, so the classic picture stays
  // current beneath it.
  input_->focused = 0;
  while (Value() < 1.0f) Frame(100000);
  input_->focused = 1;
  PressTab();
  Frame(16667);
  KsRemasterStatus status;
  KsBlend_Status(&status);
  EXPECT_EQ(status.modern_requested, 0);
  EXPECT_TRUE(KsInputCapture_KeyBlocked(KS_REMASTER_TAB_SCANCODE));  // the game does not see it
  // Held, then released: no second toggle.
  HoldTab();
  for (int i = 0; i < 5; ++i) Frame(16667);
  ReleaseTab();
  Frame(16667);
  KsBlend_Status(&status);
  EXPECT_EQ(status.modern_requested, 0);
  EXPECT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 0);
  // The fade-out reaches 0 about 1.7 s (0.32 * ln 200) after the toggle.
  NoTab();
  int frames = 7;
  while (Value() > 0.0f && frames < 400) Frame(16667), ++frames;
  EXPECT_NEAR(frames * 0.016667, 0.32 * std::log(200.0), 0.02);
  EXPECT_FALSE(KsInputCapture_KeyBlocked(KS_REMASTER_TAB_SCANCODE));
  EXPECT_EQ(LayerCount(), 0);  // nothing modern is shown

  PressTab();
  Frame(16667);
  KsBlend_Status(&status);
  EXPECT_EQ(status.modern_requested, 1);
}

TEST_F(RemasterView, AStaleClassicPictureIsNeverShownAlone) {
  while (Value() < 1.0f) Frame(100000);
  Frame(16667);
  ASSERT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 1);  // the classic 1998 picture stopped
  PressTab();
  Frame(16667);
  EXPECT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 0);  // it is drawn again at once...
  NoTab();
  for (int i = 0; i < 200; ++i) Frame(16667);
  // ...but until a newer classic frame of this view completes, the modern
  // picture stays over it.
  EXPECT_EQ(Value(), 1.0f);
  EXPECT_TRUE(KsBlend_NeedsWorld());
  KsRemasterStatus status;
  EXPECT_EQ(KsBlend_Status(&status), 1);
  EXPECT_EQ(status.classic_needed, 1);
}

// The GPU falls behind while the flight moves on: the last modern picture
// shows for a quarter of a second, then gives way to the classic frame (the
// blend keeps its value) until the next modern frame, which shows at once.
TEST_F(RemasterView, ALateModernPictureGivesWayToTheClassicFrameUntilTheNextOne) {
  input_->focused = 0;  // never opaque: the classic picture stays current beneath
  while (Value() < 1.0f) Frame(100000);
  int shown = 0;
  for (int frame = 0; frame < 30; ++frame) {
    ++KsRenderSnapshot_Current()->view_serial;
    Frame(16667, 0);
    shown += LayerCount() == 1;
  }
  EXPECT_EQ(shown, 14) << "the stale picture shows for 250 ms of frames";
  KsRemasterStatus status;
  KsBlend_Status(&status);
  EXPECT_EQ(status.modern_late, 1);
  EXPECT_EQ(status.blend_value, 1.0f);
  EXPECT_EQ(status.modern_requested, 1);
  // The next modern frame shows at once, at the blend's value.
  Frame(16667);
  ASSERT_EQ(LayerCount(), 1);
  EXPECT_EQ(Layer(0).texture.tint[3], 1.0f);
  KsBlend_Status(&status);
  EXPECT_EQ(status.modern_late, 0);
  // A picture of the moment the flight stands at (paused) is never late.
  for (int frame = 0; frame < 30; ++frame) Frame(16667, 0);
  EXPECT_EQ(LayerCount(), 1) << "a current picture";
  KsBlend_Status(&status);
  EXPECT_EQ(status.modern_late, 0);
}

// Paused, no classic frame completes: Tab still takes the modern picture
// away, fading out as it does in flight, and the last classic frame shows.
TEST_F(RemasterView, TabWhilePausedBringsTheLastClassicFrameBack) {
  while (Value() < 1.0f) Frame(100000);
  Frame(16667);
  ASSERT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 1);
  KsRenderSnapshot_Current()->paused = 1;
  for (int i = 0; i < 3; ++i) Frame(16667);
  EXPECT_EQ(Value(), 1.0f) << "the modern picture stays while it is asked for";
  EXPECT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 0);
  KsRemasterStatus status;
  PressTab();
  Frame(16667);
  NoTab();
  int frames = 1;
  while (Value() > 0.0f && frames < 400) Frame(16667), ++frames;
  EXPECT_NEAR(frames * 0.016667, 0.32 * std::log(200.0), 0.02);
  EXPECT_EQ(LayerCount(), 0);
  EXPECT_EQ(KsBlend_Status(&status), 0);
  EXPECT_FALSE(KsBlend_NeedsWorld());
}

TEST_F(RemasterView, TabOutsideThePresentedWorldTogglesNothing) {
  KsRenderCapture_WorldChanged();  // a capture awaiting its first view of the new world
  PressTab();
  Frame(16667, 0);
  KsRemasterStatus status;
  KsBlend_Status(&status);
  EXPECT_EQ(status.modern_requested, 1);
  EXPECT_FALSE(KsInputCapture_KeyBlocked(KS_REMASTER_TAB_SCANCODE));
}

TEST_F(RemasterView, AResizeHoldsTheBlendUntilTheSceneMatchesTheWindow) {
  Frame(100000);
  float held = Value();
  SetWindow(1000, 700);
  g_ostrelLayers.count = 0;
  KsBlend_BeginFrame(input_.get());
  g_output.width = 1280;  // the scene still renders at the old size
  KsBlend_Present(KsRenderSnapshot_Current(), 100000, 1, &g_output);
  EXPECT_EQ(Value(), held);
  KsRemasterStatus status;
  KsBlend_Status(&status);
  EXPECT_EQ(status.world_ready, 0);
  Frame(100000);
  EXPECT_GT(Value(), held);
}

TEST_F(RemasterView, AnOutputOfAnotherViewIsFatal) {
  KsBlend_BeginFrame(input_.get());
  SceneOutput();
  ++g_output.view_serial;
  KsBlend_Present(KsRenderSnapshot_Current(), 16667, 1, &g_output);
  EXPECT_TRUE(Ostrel_FatalErrorRequested());
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].title, "Renderer Error");
  EXPECT_EQ(boxes_.boxes()[0].text, "Modern output does not match the completed flight view.");
}

// The view over a running engine whose flight pipeline renders real
// frames, for the picture that goes straight into the swapchain.
class RemasterViewDirect : public RemasterView {
 protected:
  void SetUp() override {
    RemasterView::SetUp();
    OstrelInitDesc desc = TestInitDesc(640, 480);
    ASSERT_EQ(Ostrel_Init(&desc), 1) << SDL_GetError();
    running_ = true;
    ASSERT_TRUE(settings_.Load(FlightPipelineSettings()));
    pipeline_ = std::make_unique<FlightPipelineFrames>(640, 480);
    ASSERT_TRUE(pipeline_->Prepare());
  }
  void TearDown() override {
    pipeline_.reset();
    if (running_) {
      OstrelSceneInternal_ReleaseSharedTextures();
      Ostrel_Shutdown();
    }
    RemasterView::TearDown();
  }
  bool running_ = false;
  RemasterSettings settings_;
  std::unique_ptr<FlightPipelineFrames> pipeline_;
};

TEST_F(RemasterViewDirect, AnOpaqueDirectPictureGoesStraightToTheSwapchain) {
  if (!Ostrel_CanRenderDirectToSwapchain(640, 480)) GTEST_SKIP() << "this swapchain takes no direct picture";
  ASSERT_EQ(g_ostrel.window.pixel_width, 640);
  while (Value() < 1.0f) Frame(100000);
  ASSERT_TRUE(pipeline_->Frame(true));
  KsBlend_BeginFrame(input_.get());
  SceneOutput(1);
  g_ostrelLayers.count = 0;
  KsBlend_Present(KsRenderSnapshot_Current(), 16667, 1, &g_output);
  ASSERT_EQ(LayerCount(), 1) << "the pipeline's picture and no texture layer";
  EXPECT_EQ(Layer(0).kind, OSTREL_LAYER_SWAPCHAIN);
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
  // The pipeline no longer holds a picture to put there: fatal.
  KsFlightPipeline_Invalidate();
  g_ostrelLayers.count = 0;
  KsBlend_BeginFrame(input_.get());
  KsBlend_Present(KsRenderSnapshot_Current(), 16667, 1, &g_output);
  EXPECT_EQ(LayerCount(), 0);
  EXPECT_TRUE(Ostrel_FatalErrorRequested());
  ASSERT_FALSE(boxes_.boxes().empty());
  EXPECT_NE(boxes_.boxes()[0].text.find("direct flight presentation"), std::string::npos);
}

TEST_F(RemasterView, UnfocusedOrPausedKeepsThePictureButNotItsOpacity) {
  while (Value() < 1.0f) Frame(100000);
  Frame(16667);
  ASSERT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 1);
  input_->focused = 0;
  Frame(16667);
  EXPECT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 0);
  EXPECT_EQ(Value(), 1.0f);
  EXPECT_EQ(LayerCount(), 1);
  input_->focused = 1;
  KsRenderSnapshot_Current()->paused = 1;
  Frame(16667);
  EXPECT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 0);
  EXPECT_FALSE(KsBlend_Direct(KsRenderSnapshot_Current()));
  KsRenderSnapshot_Current()->paused = 0;
  KsRenderSnapshot_Current()->focused = 0;
  EXPECT_FALSE(KsBlend_Direct(KsRenderSnapshot_Current()));
  KsRenderSnapshot_Current()->focused = 1;
  EXPECT_TRUE(KsBlend_Direct(KsRenderSnapshot_Current()));
}

TEST_F(RemasterView, TheEndOfFlightLoadingJumpsTheBlend) {
  KsFlightLoading_Begin();
  KsFlightLoading_SetResourcesReady(1);
  Frame(16667);
  EXPECT_FALSE(KsFlightLoading_Active());
  EXPECT_EQ(Value(), 1.0f);
}

TEST_F(RemasterView, InvalidateHidesTheModernPictureButKeepsTheChoice) {
  Frame(100000);
  KsBlend_Invalidate();
  KsRemasterStatus status;
  KsBlend_Status(&status);
  EXPECT_EQ(status.blend_value, 0.0f);
  EXPECT_EQ(status.modern_requested, 1);
  EXPECT_EQ(KsPresentedFrame_Get(KsRenderSnapshot_Current()), nullptr);
}

// The modern picture's pace, judged over two seconds of the flight's clock
// (472 ticks): frames that advance the flight by some ticks, each drawing a
// modern frame or not, and the player's Tab pressed at the start of a run of
// frames. A device whose modern frames fall under two thirds of the
// flight's frames in any such window switches the flight to the classic
// picture by itself, once; one that keeps pace never does; the player's Tab
// wins for the rest of the flight, before the switch and after it.
struct PaceRun {
  int frames;
  uint32_t ticks;       // flight ticks each frame advances
  const char* modern;   // frame by frame, repeated: 'x' draws a modern frame, '.' does not
  bool tab;             // the player presses Tab on the run's first frame
};
struct PaceCase {
  const char* name;
  std::vector<PaceRun> runs;
  int switch_frame;     // the frame (counted from 1) that switched to classic, 0: none
  int modern_wanted;    // the flight wants the modern picture at the end
};

TEST_F(RemasterView, TheFlightSwitchesToClassicWhenModernFramesFallBehind) {
  const PaceCase cases[] = {
      {"keeps pace", {{400, 4, "x", false}}, 0, 1},
      {"two frames of every three", {{400, 8, "xx.", false}, {400, 5, "xx.", false}}, 0, 1},
      // Frames of 8 ticks: the first window closes with the 59th frame.
      {"every other frame, from the start", {{200, 8, "x.", false}}, 59, 0},
      {"no modern frame at all", {{200, 8, ".", false}}, 59, 0},
      // Three seconds at pace, then none: the window that holds more slow
      // frames than paced ones switches (21 frames, 0.7 s, into it).
      {"falls behind later", {{90, 8, "x", false}, {200, 8, ".", false}}, 90 + 21, 0},
      // A paused flight (no ticks) draws no modern frame and is not judged.
      {"paused", {{30, 8, "x", false}, {400, 0, ".", false}, {30, 8, "x", false}}, 0, 1},
      // Tab to classic and back before the device shows its pace: the
      // choice is the player's for the rest of the flight.
      {"the player's Tab before", {{10, 8, "x", true}, {10, 8, ".", true}, {300, 8, ".", false}}, 0, 1},
      // After the switch Tab brings the modern picture back, and it stays.
      {"the player's Tab after", {{70, 8, ".", false}, {300, 8, ".", true}}, 59, 1},
  };
  for (const PaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    KsBlend_Init();
    vantis_test::LogCapture log;
    Frame(0, 1);  // where the flight's clock stands
    int frame = 0, switched_at = 0;
    for (const PaceRun& run : c.runs) {
      for (int i = 0; i < run.frames; ++i) {
        if (run.tab && i == 0) PressTab();
        else if (run.tab && i == 1) ReleaseTab();
        else NoTab();
        KsRenderSnapshot_Current()->completed_movement_ticks += run.ticks;
        const std::string pattern = run.modern;
        Frame(run.ticks * 1000000ull / 236, pattern[i % pattern.size()] == 'x');
        ++frame;
        KsRemasterStatus status;
        KsBlend_Status(&status);
        if (status.modern_too_slow && !switched_at) {
          switched_at = frame;
          // The classic picture alone from that frame on: nothing modern
          // shows, fades or is drawn.
          EXPECT_EQ(LayerCount(), 0);
          EXPECT_EQ(status.blend_value, 0.0f);
          EXPECT_FALSE(KsBlend_NeedsWorld());
          EXPECT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 0);
          EXPECT_EQ(status.modern_requested, 1) << "the player's choice is kept for the next flight";
        }
      }
    }
    EXPECT_EQ(switched_at, c.switch_frame);
    EXPECT_EQ(log.Count(g_modernTooSlowText), c.switch_frame ? 1 : 0) << "said once";
    KsRemasterStatus status;
    KsBlend_Status(&status);
    EXPECT_EQ(status.modern_requested && !status.modern_too_slow, c.modern_wanted);
    EXPECT_EQ(KsBlend_NeedsWorld(), c.modern_wanted == 1);
  }
}

// A new flight (the driver's invalidation) is judged afresh and starts with
// the player's choice.
TEST_F(RemasterView, ANewFlightStartsWithThePlayersChoiceAfterASwitch) {
  for (int frame = 0; frame < 60; ++frame) {
    KsRenderSnapshot_Current()->completed_movement_ticks += 8;
    Frame(33898, 0);
  }
  KsRemasterStatus status;
  KsBlend_Status(&status);
  ASSERT_EQ(status.modern_too_slow, 1);
  KsBlend_Invalidate();
  KsBlend_Status(&status);
  EXPECT_EQ(status.modern_too_slow, 0);
  EXPECT_EQ(status.modern_requested, 1);
  EXPECT_TRUE(KsBlend_NeedsWorld());
}

}  // namespace
