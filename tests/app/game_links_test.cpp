#include "app/game_links.h"

#include <gtest/gtest.h>

#include <string>

#include "dos94/sound/gamesnd.h"
#include "game98/sound/cdaudio.h"
#include "game98/sound/frontend_audio.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/music/music_policy.h"
#include "port/present/display_surfaces.h"
#include "port/present/render_snapshot.h"
#include "port/session/flight_mode.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "session_fixture.h"
#include "sonary/core/commands.h"
#include "sonary/digital/wave_renderer.h"
#include "support/blast_archive.h"
#include "support/config_fixture.h"
#include "support/wave_images.h"
#include "varnel/task.h"
#include "varnel/xerror.h"

namespace {

TEST(GameLinks, AFailingCdDeviceForgetsItsTracksOnlyWhileTheGameIsLinked) {
  KsGameLinks_Install();
  g_musicCdTrackCount = 7;
  g_musicCdSavedAuxVolume = -1;
  EXPECT_EQ(KsMusicPolicy_FailCd("test failure"), 0);
  EXPECT_EQ(g_musicCdTrackCount, 0) << "the policy reached the CD music";
  EXPECT_EQ(g_musicCdMciDeviceId, 0u);
  KsGameLinks_Remove();
  g_musicCdTrackCount = 7;
  KsMusicPolicy_FailCd("test failure");
  EXPECT_EQ(g_musicCdTrackCount, 7) << "unlinked: nothing to close";
  g_musicCdTrackCount = 0;
}

// What the second scene found when it opened.
struct Opened {
  int ran = 0;
  int back_pixel = -1;  // the first pixel of the 1998 display's back buffer
  int music = 0;        // the front end's recorded audio plays
};
Opened g_opened;

int BackPixel(void) {
  int32_t width = 0, height = 0, pitch = 0;
  uint8_t* pixels = KsDisplay_LockBackBuffer(&width, &height, &pitch);
  int value = pixels ? pixels[0] : -1;
  if (pixels) pixels[0] = 0x55;  // left for the next scene to clear
  KsDisplay_UnlockBackBuffer();
  return value;
}

const VarnelTaskOps kLeaveTo150 = {[](void*) -> VarnelTaskStepResult {
                                     xerror_Set_Varnel_Exit(150);
                                     return VARNEL_TASK_DONE;
                                   },
                                   nullptr, nullptr, nullptr};
const VarnelTaskOps kStay = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_WAIT; }, nullptr, nullptr,
                             nullptr};

// The program's links with the port running over them.
class LinkedGame : public vantis_test::GameHost {
 protected:
  void Start() {
    KsRenderSnapshot_Init();
    KsGameLinks_Install();
    ASSERT_EQ(KsPort_Init(0), 1);
  }
  void TearDown() override {
    KsPort_Shutdown();
    KsGameLinks_Remove();
    KsRenderSnapshot_Shutdown();
    KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
    KsFrontend_SetSceneEntry(KS_SCENE_GFIRE, nullptr);
    GameHost::TearDown();
  }
};

// The first film leaves a picture in the 1998 display; the next scene, a
// film whose row plays music, opens over a cleared display with its music
// playing from the installation.
TEST_F(LinkedGame, TheSceneTableClearsTheDisplayAndStartsTheFilmsMusic) {
  RunSetup();
  ASSERT_TRUE(vantis_test::WriteHostFile(
      dir_.Path("ks98/music/tour3s2.wav"),
      [] {
        std::vector<uint8_t> wave = vantis_test::PcmWave(1, 22050, 8, vantis_test::CountingBytes(4000));
        return std::string(wave.begin(), wave.end());
      }()));
  g_opened = Opened{};
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, [](ShellContext*) {
    BackPixel();
    varnel_task_push(&kLeaveTo150);
  });
  KsFrontend_SetSceneEntry(KS_SCENE_GFIRE, [](ShellContext*) {
    g_opened.ran = 1;
    g_opened.back_pixel = BackPixel();
    g_opened.music = g_frontendAudioBuffer != nullptr && g_frontendPlaybackStarted;
    varnel_task_push(&kStay);
  });
  Start();
  for (int i = 0; i < 40 && !g_opened.ran; ++i) KsPort_Tick(10000);
  ASSERT_EQ(g_opened.ran, 1);
  EXPECT_EQ(g_opened.back_pixel, 0) << "the picture of the first film was cleared";
  EXPECT_EQ(g_opened.music, 1) << "the film's music plays";
}

// A change of the settings reaches the running game in its next tick: the
// 1998 code's switches, the music system's SB16 filter, and with the effects
// switched off the engine loops fall silent.
TEST_F(LinkedGame, ChangedPreferencesReachTheRunningGame) {
  RunSetup();
  ASSERT_TRUE(vantis_test::WriteHostFile(dir_.Path("ks98/Kestra Data/RESOURCE/BLAST.VRF"),
                                         vantis_test::VrfBytes(vantis_test::BlastArchive())));
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, [](ShellContext*) { varnel_task_push(&kStay); });
  Start();
  EXPECT_EQ(g_flightSfxEnabled, 1);
  EXPECT_EQ(g_flightMusicVolume, 8);
  EXPECT_EQ(g_flightTransitionsEnabled, 1);
  EXPECT_EQ(SnWaveRenderer_FilterRequested(), 1) << "the shipped configuration turns the filter on";
  KsFlightMode_LoadSounds();
  Dos94_gamesnd_game_Set_Flight_Sound();
  ASSERT_EQ(Dos94_hilevel_SnStartSfx(76), 0);
  ASSERT_EQ(sonary_get_param(g_dos94Sonary, 76, SONARY_PARAM_INSTANCES), 1);

  vantis_test::ConfigDoc user = vantis_test::ParseYaml(
      "version: 1\naudio:\n  sb16_filter: false\ngame:\n  sfx_enabled: false\n  music_volume: 3\n"
      "  transitions_enabled: false\n");
  ASSERT_TRUE(user);
  char message[1024] = "";
  ASSERT_EQ(KsConfig_UpdateUser(user.get(), 0, message, sizeof message), 1) << message;
  KsPort_Tick(10000);
  EXPECT_EQ(g_flightSfxEnabled, 0);
  EXPECT_EQ(g_flightMusicVolume, 3);
  EXPECT_EQ(g_flightTransitionsEnabled, 0);
  EXPECT_EQ(SnWaveRenderer_FilterRequested(), 0);
  EXPECT_EQ(sonary_get_param(g_dos94Sonary, 76, SONARY_PARAM_INSTANCES), 0) << "the engine loop stopped";
  KsFlightMode_UnloadSounds();
}

}  // namespace
