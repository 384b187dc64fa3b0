// The driver's order of work over recording stand-ins of the modules it
// calls: start-up, a frame without a snapshot, the caches emptied when the
// mission changes, and the stop after a fatal request.
#include "remaster/driver/remaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel/platform/core.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/core/camera.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

std::vector<std::string> g_calls;
int g_syncResult = 1;

KsRemasterDriverLinks RecordingLinks() {
  KsRemasterDriverLinks links = {};
  links.config_sync = [] { return g_calls.push_back("config_sync"), g_syncResult; };
  links.config_shutdown = [] { return g_calls.push_back("config_shutdown"), 0; };
  links.view_init = [] { g_calls.push_back("view_init"); };
  links.view_begin_frame = [](const OstrelInputSnapshot*) { g_calls.push_back("view_begin_frame"); };
  links.view_status = [](KsRemasterStatus* status) {
    g_calls.push_back("view_status");
    status->blend_value = 0.25f;
    return (uint8_t)0;
  };
  links.view_needs_world = [] { return g_calls.push_back("view_needs_world"), true; };
  links.view_direct = [](const KsRenderSnapshot*) { return g_calls.push_back("view_direct"), false; };
  links.view_present = [](const KsRenderSnapshot*, uint64_t, bool) { g_calls.push_back("view_present"); };
  links.view_invalidate = [] { g_calls.push_back("view_invalidate"); };
  links.view_shutdown = [] { g_calls.push_back("view_shutdown"); };
  links.presented_retain = [](const KsRenderSnapshot*) { return g_calls.push_back("presented_retain"), 1; };
  links.presented_discard = [] { g_calls.push_back("presented_discard"); };
  links.presented_shutdown = [] { g_calls.push_back("presented_shutdown"); };
  links.flight_prepare = [](const KsRenderSnapshot*, int32_t, int32_t) {
    return g_calls.push_back("flight_prepare"), true;
  };
  links.flight_current = []() -> const KsCameraFrame* { return nullptr; };
  links.flight_shutdown = [] { g_calls.push_back("flight_shutdown"); };
  links.hud_assets_prepare = [](const KsRenderSnapshot*) { return g_calls.push_back("hud_assets_prepare"), true; };
  links.hud_prepare = [](const KsRenderSnapshot*, const KsCameraFrame*, int32_t, int32_t) {
    return g_calls.push_back("hud_prepare"), 0;
  };
  links.hud_shutdown = [] { g_calls.push_back("hud_shutdown"); };
  links.scene_invalidate = [] { g_calls.push_back("scene_invalidate"); };
  links.scene_shutdown = [] { g_calls.push_back("scene_shutdown"); };
  links.gpu_caught_up = [] { return 1; };
  links.gpu_mark_frame = [] { return 1; };
  return links;
}

class RemasterDriver : public OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    g_calls.clear();
    g_syncResult = 1;
    const KsRemasterDriverLinks links = RecordingLinks();
    KsRemaster_SetLinks(&links);
    // The asset cache reads the renderer's settings itself.
    ASSERT_TRUE(settings.Load(""));
    KsAssetCache_SetLinks(&asset_links);
    KsRenderSnapshot_Init();
  }
  void TearDown() override {
    KsRemaster_Shutdown();
    KsRemaster_SetLinks(nullptr);
    KsAssetCache_SetLinks(nullptr);
    KsRenderSnapshot_Shutdown();
    OstrelRunning::TearDown();
  }
  RemasterSettings settings;
  KsAssetCacheLinks asset_links = {};
  static void Commit() {
    KsRenderSnapshot_BeginTick();
    KsRenderSnapshot_Commit(1, 0);
  }
};

const std::vector<std::string> kCacheShutdown = {"presented_shutdown", "scene_shutdown", "hud_shutdown",
                                                 "flight_shutdown"};
// A frame without a flight view: the camera, the presented frame kept, the
// cockpit images, an empty HUD, no scene, the view's presentation.
const std::vector<std::string> kClassicFrame = {"flight_prepare", "presented_retain", "hud_assets_prepare",
                                                "hud_prepare",    "scene_invalidate", "view_present",
                                                "view_status"};

TEST_F(RemasterDriver, StartsWithTheModernPictureRequestedAndNothingElse) {
  ASSERT_EQ(KsRemaster_Init(), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"config_sync", "view_init"}));
  KsRemasterStatus status;
  KsRemaster_Status(&status);
  EXPECT_EQ(status.modern_requested, 1);
  EXPECT_EQ(status.modern_visible, 0);
  EXPECT_EQ(status.blend_value, 0.0f);
  EXPECT_EQ(status.assets_ready + status.flight_view + status.cockpit_ready + status.scene_ok, 0);
  g_calls.clear();
  EXPECT_EQ(KsRemaster_Init(), 1);
  EXPECT_TRUE(g_calls.empty()) << "already running";

  EXPECT_EQ(KsRemaster_BeginFrame(nullptr), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"config_sync", "view_begin_frame", "view_status"}));
  EXPECT_EQ(KsRemaster_Status(&status)->blend_value, 0.25f);
}

TEST_F(RemasterDriver, AFailedSettingsCopyStopsTheRendererForGood) {
  g_syncResult = 0;
  EXPECT_EQ(KsRemaster_Init(), 0);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_NE(boxes_.boxes()[0].text.find("modern flight renderer initialization"), std::string::npos)
      << boxes_.boxes()[0].text;
  g_syncResult = 1;
  ASSERT_EQ(KsRemaster_Init(), 1);
  g_calls.clear();
  KsRemaster_Frame(16667);
  EXPECT_EQ(KsRemaster_BeginFrame(nullptr), 1) << "the fatal request stands";
  EXPECT_TRUE(g_calls.empty()) << "nothing runs after a fatal request";
}

TEST_F(RemasterDriver, ANewMissionEmptiesEveryCacheBeforeTheAssetsRun) {
  ASSERT_EQ(KsRemaster_Init(), 1);
  g_calls.clear();
  // No snapshot yet: identity (0, 0), nothing to empty.
  KsRemaster_Frame(16667);
  EXPECT_EQ(g_calls, kClassicFrame);

  std::vector<std::string> first = {"view_invalidate"};
  first.insert(first.end(), kCacheShutdown.begin(), kCacheShutdown.end());
  first.insert(first.end(), kClassicFrame.begin(), kClassicFrame.end());
  for (int mission = 0; mission < 2; ++mission) {
    SCOPED_TRACE(mission);
    KsRenderCapture_BeginMission(98, 0);
    Commit();
    ASSERT_NE(KsRenderSnapshot_Current(), nullptr);
    g_calls.clear();
    KsRemaster_Frame(16667);
    EXPECT_EQ(g_calls, first) << "the first frame of a mission starts empty";
    g_calls.clear();
    Commit();
    KsRemaster_Frame(16667);
    EXPECT_EQ(g_calls, kClassicFrame) << "later frames keep what they built";
    KsRenderCapture_EndMission();
  }
}

// The binder links the HUD renderer: a driver without one stops with a
// fatal error on its first frame instead of drawing a flight without its
// cockpit.
TEST_F(RemasterDriver, AMissingHudRendererIsFatal) {
  KsRemasterDriverLinks links = RecordingLinks();
  links.hud_prepare = nullptr;
  KsRemaster_SetLinks(&links);
  ASSERT_EQ(KsRemaster_Init(), 1);
  g_calls.clear();
  KsRemaster_Frame(16667);
  EXPECT_TRUE(Ostrel_FatalErrorRequested());
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_NE(boxes_.boxes()[0].text.find("no HUD renderer linked"), std::string::npos) << boxes_.boxes()[0].text;
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "view_present"), 0) << "nothing presented";
}

// With a flight view and the player's classic picture (the view needs no
// modern world: nothing shows or fades), a frame builds neither the modern
// cockpit nor the world; the frame the view needs them again (Tab) builds
// the cockpit at once.
TEST_F(RemasterDriver, AHiddenModernPictureBuildsNeitherTheCockpitNorTheWorld) {
  static bool needed;
  static KsCameraFrame camera = {};
  KsRemasterDriverLinks links = RecordingLinks();
  links.flight_current = []() -> const KsCameraFrame* { return &camera; };
  links.flight_valid = [](const KsCameraFrame*, int32_t* width, int32_t* height) {
    *width = 640;
    *height = 480;
    return true;
  };
  links.view_needs_world = [] { return g_calls.push_back("view_needs_world"), needed; };
  KsRemaster_SetLinks(&links);
  ASSERT_EQ(KsRemaster_Init(), 1);
  needed = false;
  for (int frame = 0; frame < 3; ++frame) {
    g_calls.clear();
    KsRemaster_Frame(16667);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "hud_prepare"), 0) << "frame " << frame;
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "view_present"), 1) << "the view still steps its blend";
    KsRemasterStatus status;
    KsRemaster_Status(&status);
    EXPECT_EQ(status.flight_view, 1);
    EXPECT_EQ(status.cockpit_ready + status.scene_ok, 0);
  }
  needed = true;
  g_calls.clear();
  KsRemaster_Frame(16667);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "hud_prepare"), 1) << "the first frame the view needs it";
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
}

}  // namespace
