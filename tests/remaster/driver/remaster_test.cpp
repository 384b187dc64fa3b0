// The driver over the real modules it calls, on a running engine with a
// 1998 flight presented and a small cockpit registered: start-up, the stop
// after a fatal request, the caches emptied when the mission changes, and a
// hidden modern picture that builds neither the cockpit nor the world. What
// each step did is read from the modules' own state: the driver's status,
// the settings copy, the flight camera's record, the cockpit images'
// generation and the HUD renderer's builds.
#include "remaster/driver/remaster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/input.h"
#include "port/present/render_assets.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "presentation_fixture.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/assets/cockpit_images.h"
#include "remaster/cockpit/hud_fixture.h"
#include "remaster/cockpit/hud_renderer.h"
#include "remaster/core/camera.h"
#include "remaster/core/component_animation.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "remaster/driver/tab_key.h"
#include "remaster/world98/flight_scene.h"
#include "support/cockpit_panel_files.h"
#include "support/flight_types_stand_in.h"
#include "support/input_services_stand_in.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

class RemasterDriver : public HudFixture {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override {
    HudFixture::SetUp();
    // The classic presentation the view blends over.
    g_calls = &calls_;
    // The Direct3D switch, the flight picture's size and the DirectDraw
    // presentation's state are the program's own.
    OstrelDx5_Shutdown();
    g_surfaceWidth = 640;
    g_surfaceHeight = 480;
    g_useHardware3D = 1;
    KsPresentationHost host = RecordingPresentationHost();
    KsPresentation_SetHost(&host);
    KsRenderSnapshot_Init();
    KsPresentation_Init();
    KsPresentation_SelectBaseSource(KS_BASE_DIRECTDRAW);
    input = std::make_unique<OstrelInputSnapshot>();
    std::memset(input.get(), 0, sizeof *input);
    input->focused = 1;
  }
  void TearDown() override {
    KsRemaster_Shutdown();
    KsRenderCapture_EndMission();
    KsPresentation_Shutdown();
    KsRenderSnapshot_Shutdown();
    KsPresentation_SetHost(nullptr);
    g_calls = nullptr;
    OstrelDx5_Shutdown();
    g_useHardware3D = 0;
    HudFixture::TearDown();
  }
  // Loads the renderer's settings, leaving their copy to the driver.
  void Settings(const std::string& user_lines = "") {
    ASSERT_TRUE(settings.Load(user_lines));
    KsRemasterConfig_Shutdown();
    ASSERT_EQ(KsRemasterConfig_Effective(), nullptr);
  }
  // A 1998 mission begins: its cockpit's files are registered anew, its
  // font and one sprite the HUD's binding 0 draws.
  void BeginMission() {
    KsRenderCapture_BeginMission(98, 0);
    font = Font(16, 7, 8);
    ASSERT_NE(font, 0u);
    definition->tier1_font = definition->tier2_font = font;
    std::vector<std::vector<uint8_t>> records = {PanelSolidSprite(6, 4, 10)};
    Bind(0, SpriteFile(records), 0);
    cockpit = KsRenderAssets_RegisterBytes(KS_ASSET_COCKPIT, 0, "flight/cockpit", 98, definition.get(),
                                           sizeof *definition);
    ASSERT_NE(cockpit, 0u);
  }
  // A tick of the 1998 flight committed: the cockpit's HUD, and with
  // `view` the player's camera looking ahead.
  void Commit(bool view) {
    KsRenderSnapshot_BeginTick();
    KsRenderCapture_BeginView(2);
    KsRenderCapture_Pending()->view_valid = view;
    KsHud_Record(2)->valid = 1;
    KsRenderCapture_SealView();
    KsRenderCapture_Presented(2, 2, 1, 0);
    KsRenderSnapshot_Commit(1, 0);
    KsRenderSnapshot* s = KsRenderSnapshot_Current();
    ASSERT_NE(s, nullptr);
    s->hud.cockpit = cockpit;
    s->hud.screen_width = 640, s->hud.screen_height = 480;
    s->hud_valid = 1;
    KsRenderCamera& c = s->camera;
    const float rows[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(c.rotation, rows, sizeof rows);
    c.viewport_width = 640, c.viewport_height = 480, c.centre_x = 320, c.centre_y = 240;
    c.projection_scale = 320;
    c.screen_width = 640, c.screen_height = 480;
  }
  static KsRemasterStatus Status() {
    KsRemasterStatus status = {};
    KsRemaster_Status(&status);
    return status;
  }
  void PressTab() { vantis_test::PressTab(input.get()); }
  void ReleaseTab() { vantis_test::ReleaseTab(input.get()); }
  // One frame as the run loop drives it after the tick.
  void Frame() {
    KsRemaster_BeginFrame(input.get());
    KsRemaster_Frame(16667);
    input->key_released[KS_REMASTER_TAB_SCANCODE] = 0;
  }
  RemasterSettings settings;
  uint64_t cockpit = 0;
  PresentationCalls calls_;
  QuietInputRegistered input_;  // the input bridge's neighbours, quiet
  std::unique_ptr<OstrelInputSnapshot> input;
};

TEST_F(RemasterDriver, StartsWithTheModernPictureRequestedAndNothingElse) {
  Settings();
  vantis_test::LogCapture log;
  ASSERT_EQ(KsRemaster_Init(), 1);
  // The start-up says which device draws the modern picture.
  EXPECT_EQ(log.Count(std::string("modern picture device: ") + Ostrel_RenderDeviceName()), 1);
  ASSERT_NE(KsRemasterConfig_Effective(), nullptr) << "the settings copied";
  EXPECT_EQ(KsRemasterConfig_Generation(), 1u);
  KsRemasterStatus status = Status();
  EXPECT_EQ(status.modern_requested, 1);
  EXPECT_EQ(status.modern_visible, 0);
  EXPECT_EQ(status.blend_value, 0.0f);
  EXPECT_EQ(status.assets_ready + status.flight_view + status.cockpit_ready + status.scene_ok, 0);
  EXPECT_EQ(KsRemaster_Init(), 1) << "already running";
  EXPECT_EQ(KsRemasterConfig_Generation(), 1u);

  EXPECT_EQ(KsRemaster_BeginFrame(input.get()), 0);
  status = Status();
  EXPECT_EQ(status.modern_requested, 1) << "the view's status";
  EXPECT_EQ(status.blend_value, 0.0f);
  EXPECT_EQ(KsCamera_Current(), nullptr) << "no frame yet";
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
}

TEST_F(RemasterDriver, AFailedSettingsCopyStopsTheRendererForGood) {
  // No settings record: nothing to copy.
  EXPECT_EQ(KsRemaster_Init(), 0);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_NE(boxes_.boxes()[0].text.find("modern flight renderer initialization"), std::string::npos)
      << boxes_.boxes()[0].text;
  Settings();
  ASSERT_EQ(KsRemaster_Init(), 1);
  BeginMission();
  Commit(true);
  const uint64_t builds = KsHudRenderer_Builds();
  KsRemaster_Frame(16667);
  EXPECT_EQ(KsRemaster_BeginFrame(input.get()), 1) << "the fatal request stands";
  // Nothing ran: no camera record, no cockpit images, no HUD.
  EXPECT_EQ(KsCamera_Current(), nullptr);
  EXPECT_EQ(KsCockpitImages_Generation(), 0u);
  EXPECT_EQ(KsHudRenderer_Builds(), builds);
  KsRemasterStatus status = Status();
  EXPECT_EQ(status.assets_ready + status.flight_view + status.cockpit_ready + status.scene_ok, 0);
  EXPECT_EQ(boxes_.boxes().size(), 1u);
}

// Each mission's first frame starts from empty caches: the cockpit images
// count their uploads from nothing again, and the camera's record is the
// new mission's, built without a previous capture; later frames keep what
// they built.
TEST_F(RemasterDriver, ANewMissionEmptiesEveryCacheBeforeTheAssetsRun) {
  Settings();
  ASSERT_EQ(KsRemaster_Init(), 1);
  // No snapshot yet: nothing to build, nothing to empty.
  KsRemaster_Frame(16667);
  EXPECT_EQ(KsCamera_Current(), nullptr);
  EXPECT_EQ(KsCockpitImages_Generation(), 0u);
  EXPECT_FALSE(Ostrel_FatalErrorRequested());

  uint64_t last_mission = 0;
  for (int mission = 0; mission < 2; ++mission) {
    SCOPED_TRACE(mission);
    BeginMission();
    // The classic picture asked for: the camera and the cockpit images run,
    // the world does not.
    Commit(true);
    if (mission == 0) {
      PressTab();
      Frame();
      ReleaseTab();
      ASSERT_EQ(Status().modern_requested, 0);
    } else {
      Frame();
    }
    const KsRenderSnapshot* s = KsRenderSnapshot_Current();
    ASSERT_NE(s->mission_serial, last_mission);
    last_mission = s->mission_serial;
    ASSERT_FALSE(Ostrel_FatalErrorRequested());
    KsRemasterStatus status = Status();
    EXPECT_EQ(status.assets_ready, 1);
    EXPECT_EQ(status.flight_view, 1);
    const KsCameraFrame* camera = KsCamera_Current();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->mission_serial, s->mission_serial);
    EXPECT_EQ(camera->reset, 1) << "the first frame of a mission starts empty";
    EXPECT_EQ(KsCockpitImages_Generation(), 1u) << "the cockpit images uploaded once, from nothing";

    Commit(true);
    Frame();
    ASSERT_FALSE(Ostrel_FatalErrorRequested());
    camera = KsCamera_Current();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->reset, 0) << "later frames keep what they built";
    EXPECT_EQ(KsCockpitImages_Generation(), 1u) << "the resident images kept";
    KsRenderCapture_EndMission();
  }
  EXPECT_EQ(KsAssetCache_PendingCount(), 0u);
}

// With a flight view and the player's classic picture (the view needs no
// modern world: nothing shows or fades), a frame builds neither the modern
// cockpit nor the world; the frame the view needs them again (Tab) builds
// the cockpit at once.
TEST_F(RemasterDriver, AHiddenModernPictureBuildsNeitherTheCockpitNorTheWorld) {
  Settings();
  ASSERT_EQ(KsRemaster_Init(), 1);
  BeginMission();
  Commit(true);
  const uint64_t builds = KsHudRenderer_Builds();
  PressTab();
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    if (frame == 0) ReleaseTab();
    Commit(true);
    ASSERT_FALSE(Ostrel_FatalErrorRequested()) << "frame " << frame;
    const KsRemasterStatus status = Status();
    EXPECT_EQ(status.modern_requested, 0) << "frame " << frame;
    EXPECT_EQ(status.flight_view, 1) << "frame " << frame;
    EXPECT_EQ(status.cockpit_ready + status.scene_ok, 0) << "frame " << frame;
    EXPECT_EQ(KsHudRenderer_Builds(), builds) << "frame " << frame;
    EXPECT_EQ(KsHudRenderer_CockpitList(), nullptr) << "frame " << frame;
    EXPECT_EQ(KsFlightScene_Scene(), nullptr) << "frame " << frame;
  }
  // The GPU is still on the last world frame queued (marked, not yet
  // shown): the world waits for it, the cockpit does not.
  Ostrel_SetPresentWait(0);
  ASSERT_EQ(Ostrel_FenceQueuedWork(), 1);
  PressTab();
  Frame();
  Ostrel_SetPresentWait(1);
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
  const KsRemasterStatus status = Status();
  EXPECT_EQ(status.modern_requested, 1);
  EXPECT_EQ(status.cockpit_ready, 1) << "the first frame the view needs it";
  EXPECT_EQ(KsHudRenderer_Builds(), builds + 1);
  EXPECT_EQ(status.scene_ok, 0);
}

}  // namespace
