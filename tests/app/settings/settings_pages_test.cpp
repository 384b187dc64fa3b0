// The Game, Video and Audio pages drawn in the overlay's window over a
// running game host, acted on with scripted clicks: what each row offers,
// what a change writes into the draft, and which notes show.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/settings/audio_page.h"
#include "app/settings/game_page.h"
#include "app/settings/video_page.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/pacing.h"
#include "ostrel/platform/window.h"
#include "overlay_fixture.h"
#include "port/config/config.h"
#include "port/music/midi_resources.h"
#include "port/present/render_assets.h"
#include "remaster/assets/cockpit_images.h"
#include "remaster/core/remaster_config.h"
#include "sonary/backends/sc55.h"
#include "support/resident_cockpit.h"

namespace {

using vantis_test::SettingsHost;

class GamePage : public SettingsHost {
 protected:
  void Draw() { PageFrame(page_); }
  std::function<void()> page_ = [this] { KsGamePage_Draw(app_ui_.ui, script_.get()); };
};

TEST_F(GamePage, EditionRowsOfferTheBoundInstallationsAndNoteTheRestart) {
  ASSERT_NO_FATAL_FAILURE(Start("", true));
  Draw();
  ASSERT_TRUE(Drawn("Cutscenes and Menus"));
  EXPECT_FALSE(NoteBetween("Cutscenes and Menus", "In-flight Menus")) << "the running front end is chosen";
  Click(page_, "Cutscenes and Menus");
  EXPECT_STREQ(draft().frontend_version, "ks94") << "the choices wrap: 1994, 1998";
  EXPECT_TRUE(NoteBetween("Cutscenes and Menus", "In-flight Menus")) << "restart note";
  Click(page_, "Cutscenes and Menus");
  EXPECT_STREQ(draft().frontend_version, "ks98");
  EXPECT_FALSE(NoteBetween("Cutscenes and Menus", "In-flight Menus"));
  // In-flight menus: same as the front end, 1994, 1998.
  Click(page_, "In-flight Menus");
  EXPECT_STREQ(draft().inflight_version, "ks94");
  Click(page_, "In-flight Menus");
  Click(page_, "In-flight Menus");
  EXPECT_STREQ(draft().inflight_version, "frontend");
  // The flight engines of the two bound editions.
  Click(page_, "Flight Engine");
  EXPECT_STREQ(draft().flight_version, "ks94");
  Click(page_, "Flight Engine");
  EXPECT_STREQ(draft().flight_version, "ks98");
}

TEST_F(GamePage, WithOneInstallationTheEditionRowsCannotChange) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Draw();
  Click(page_, "Cutscenes and Menus");
  Click(page_, "Flight Engine");
  EXPECT_STREQ(draft().frontend_version, "ks98");
  EXPECT_STREQ(draft().flight_version, "ks98");
  // "Same as" and 1998 remain for the in-flight menus.
  Click(page_, "In-flight Menus");
  EXPECT_STREQ(draft().inflight_version, "ks98");
}

// The narrow preference fields change only when their toggle does, and a
// 1993 flight engine hides the classic missions row (its value is kept).
TEST_F(GamePage, TogglesWriteTheirPreferenceAndThe1993FlightHidesClassicMissions) {
  ASSERT_NO_FATAL_FAILURE(Start("version: 1\ngame:\n  classic_missions: true\n"));
  ShellPreferences before = draft().preferences;
  Draw();
  Click(page_, "Show transitions");
  EXPECT_EQ(draft().preferences.transitions_enabled, 0);
  ShellPreferences expected = before;
  expected.transitions_enabled = 0;
  EXPECT_EQ(std::memcmp(&draft().preferences, &expected, sizeof expected), 0) << "nothing else changed";
  Click(page_, "Player Spacecraft");
  EXPECT_EQ(draft().player_invulnerable, 1);
  Click(page_, "Skip intro on launch");
  EXPECT_EQ(draft().skip_intro, 1);
  ASSERT_TRUE(Drawn("Classic missions"));
  std::strcpy(draft().flight_version, "ks93");
  Draw();
  EXPECT_FALSE(Drawn("Classic missions"));
  std::strcpy(draft().flight_version, "ks98");
  Draw();
  EXPECT_TRUE(Drawn("Classic missions"));
  EXPECT_EQ(draft().preferences.classic_missions, 1);
}

class VideoPage : public SettingsHost {
 protected:
  void Draw() { PageFrame(page_); }
  std::function<void()> page_ = [this] { KsVideoPage_Draw(app_ui_.ui); };
};

TEST_F(VideoPage, AValueBetweenChoicesIsKeptUntilAnotherIsPicked) {
  ASSERT_NO_FATAL_FAILURE(Start());
  draft().sdr_gamma = 2.3f;  // not a value of the file's, but of the record's
  Draw();
  EXPECT_FLOAT_EQ(draft().sdr_gamma, 2.3f) << "shown as 2.2, kept";
  Click(page_, "SDR content gamma");
  EXPECT_FLOAT_EQ(draft().sdr_gamma, 2.4f) << "the choice after 2.2";
  // A shadow atlas of 2,048 shows a third, configured choice; the next
  // choice stores PCF shadows at a size of the list.
  draft().render.shadows.atlas_size = 2048;
  Draw();
  Click(page_, "Shadow Quality");
  EXPECT_EQ(draft().render.shadows.mode, 1);
  EXPECT_EQ(draft().render.shadows.atlas_size, 4096);
  Click(page_, "Shadow Quality");
  EXPECT_EQ(draft().render.shadows.atlas_size, 8192);
  // Paper white: automatic off starts from 200 nits and shows its slider.
  EXPECT_FALSE(Drawn("Paper white"));
  Click(page_, "Automatic paper white");
  EXPECT_FLOAT_EQ(draft().paper_white_nits, 200.0f);
  Draw();
  EXPECT_TRUE(Drawn("Paper white"));
}

TEST_F(VideoPage, UpscalingAndMsaaExcludeEachOther) {
  ASSERT_NO_FATAL_FAILURE(Start("version: 1\nrender:\n  msaa_samples: 4\n  temporal_upscaling:\n    mode: \"off\"\n"));
  Draw();
  ASSERT_EQ(draft().render.msaa_samples, 4);
  Click(page_, "FSR Upscaling");
  EXPECT_EQ(draft().render.temporal_upscaling_mode, 4) << "Performance follows Off";
  EXPECT_EQ(draft().render.msaa_samples, 1);
  Click(page_, "MSAA");  // shown "Off" while upscaling: next is 2x
  EXPECT_EQ(draft().render.msaa_samples, 2);
  EXPECT_EQ(draft().render.temporal_upscaling_mode, 0);
}

TEST_F(VideoPage, TheDraftsDosFlightEngineShowsTheDosForm) {
  ASSERT_NO_FATAL_FAILURE(Start("", true));
  Draw();
  EXPECT_TRUE(Drawn("SSAO Quality"));
  EXPECT_TRUE(Drawn("Renderer"));
  std::strcpy(draft().flight_version, "ks94");
  Draw();
  EXPECT_FALSE(Drawn("SSAO Quality"));
  EXPECT_FALSE(Drawn("Renderer")) << "the 1998 renderer follows the draft";
  Click(page_, "MSAA");
  EXPECT_EQ(draft().render.dos_msaa_samples, 2);
  EXPECT_EQ(draft().render.msaa_samples, KsConfig_Settings()->render.msaa_samples);
  // Restoring the defaults of the DOS form touches only its row.
  draft().render.msaa_samples = 8;
  draft().window_mode = 1;
  Click(page_, "Restore video defaults");
  EXPECT_EQ(draft().render.dos_msaa_samples, 1);
  EXPECT_EQ(draft().window_mode, 0);
  EXPECT_EQ(draft().render.msaa_samples, 8);
}

// Cockpit images keep the undithering they were prepared with: while a
// flight's cockpit is resident, the page notes a change that waits for the
// next cockpit load, and only while the draft differs from it.
TEST_F(VideoPage, AnUnditherChangeWaitsForTheNextCockpitLoad) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int32_t prepared = draft().render.cockpit_undither;
  Draw();
  Click(page_, "Undither Cockpit Artwork");
  ASSERT_NE(draft().render.cockpit_undither, prepared);
  EXPECT_FALSE(NoteBetween("Undither Cockpit Artwork", "SSAO Quality")) << "no cockpit resident";
  Click(page_, "Undither Cockpit Artwork");

  ASSERT_EQ(KsRemasterConfig_Sync(), 1);
  KsRenderAssets_Init();
  KsRenderAssets_BeginMission(98, 0);
  vantis_test::CockpitRegistry cockpit;
  cockpit.Register();
  std::unique_ptr<KsRenderSnapshot> snapshot(new KsRenderSnapshot());
  cockpit.Fill(snapshot.get());
  const bool resident = KsCockpitImages_Prepare(snapshot.get());
  EXPECT_TRUE(resident);
  if (resident) {
    Draw();
    EXPECT_FALSE(NoteBetween("Undither Cockpit Artwork", "SSAO Quality")) << "nothing changed yet";
    Click(page_, "Undither Cockpit Artwork");
    ASSERT_NE(draft().render.cockpit_undither, prepared);
    EXPECT_TRUE(NoteBetween("Undither Cockpit Artwork", "SSAO Quality")) << "beside the toggle";
    Click(page_, "Undither Cockpit Artwork");
    EXPECT_FALSE(NoteBetween("Undither Cockpit Artwork", "SSAO Quality")) << "the change undone";
  }
  KsCockpitImages_Shutdown();
  KsRenderAssets_Shutdown();
  KsRemasterConfig_Shutdown();
}

// The display options reach the presentation; a refused one brings the
// previous ones back, and when those are refused too the renderer fails.
// (The test display's server has no window manager to carry out a
// fullscreen request, so the vsync divisor and gamma show what applied.)
TEST_F(VideoPage, DisplayOptionsApplyOrRollBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  KsSettings previous = *KsConfig_Settings(), target = previous;
  char error[1024] = "";
  target.vsync_divisor = 2;
  target.sdr_gamma = 2.4f;
  ASSERT_EQ(KsVideoOptions_Apply(&previous, &target, error, sizeof error), 1) << error;
  EXPECT_EQ(Ostrel_PresentationVsyncDivisor(), 2);
  EXPECT_FLOAT_EQ(Ostrel_OutputSdrContentGamma(), 2.4f);
  ASSERT_EQ(KsVideoOptions_Apply(&target, &previous, error, sizeof error), 1);
  EXPECT_EQ(Ostrel_PresentationVsyncDivisor(), 1);
  EXPECT_FLOAT_EQ(Ostrel_OutputSdrContentGamma(), 2.2f) << "automatic gamma";

  target.vsync_divisor = 3;  // refused
  EXPECT_EQ(KsVideoOptions_Apply(&previous, &target, error, sizeof error), 0);
  EXPECT_STREQ(error, "Cannot apply host display settings; previous settings restored.");
  EXPECT_EQ(Ostrel_PresentationVsyncDivisor(), 1);
  EXPECT_FLOAT_EQ(Ostrel_OutputSdrContentGamma(), 2.2f) << "the target's gamma never applied";
  EXPECT_FALSE(Ostrel_FatalErrorRequested());

  ExpectFatalRequest();
  EXPECT_EQ(KsVideoOptions_Apply(&target, &target, error, sizeof error), 0);
  EXPECT_STREQ(error, "Cannot restore host display settings.");
  EXPECT_TRUE(Ostrel_FatalErrorRequested());
}

class AudioPage : public SettingsHost {
 protected:
  void Draw() { PageFrame(page_); }
  std::function<void()> page_ = [this] { KsAudioPage_Draw(app_ui_.ui); };
};

TEST_F(AudioPage, TheSoundtrackRowsNeedThe1994Installation) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Draw();
  EXPECT_FALSE(Drawn("Soundtrack"));
  EXPECT_TRUE(Drawn("Music"));
  EXPECT_TRUE(Drawn("Engine sound"));
  EXPECT_STREQ(draft().music_arrangement, "windows");
}

TEST_F(AudioPage, ChangingTheSoundtrackResetsTheBackEndWhereItCannotPlay) {
  ASSERT_NO_FATAL_FAILURE(Start("version: 1\nmusic:\n  arrangement: \"gmid\"\n  backend: \"fluidsynth\"\n", true));
  Draw();
  ASSERT_TRUE(Drawn("Synthesizer"));
  EXPECT_TRUE(Drawn("SoundFont"));
  Click(page_, "Soundtrack");
  EXPECT_STREQ(draft().music_arrangement, "adlb");
  EXPECT_STREQ(draft().music_backend, "auto");
  EXPECT_FALSE(Drawn("Synthesizer"));
  // Round to General MIDI again: the back end stays automatic (OPL3).
  Click(page_, "Soundtrack");
  Click(page_, "Soundtrack");
  EXPECT_STREQ(draft().music_arrangement, "windows");
  EXPECT_STREQ(draft().music_backend, "auto") << "CD audio leaves the back end";
  Click(page_, "Soundtrack");
  EXPECT_STREQ(draft().music_arrangement, "gmid");
  EXPECT_STREQ(draft().music_backend, "auto");
  EXPECT_FALSE(Drawn("SoundFont"));
  Click(page_, "Synthesizer");
  EXPECT_STREQ(draft().music_backend, "fluidsynth");
}

// The SC-55 and MT-32 rows follow what this build has.
TEST_F(AudioPage, SynthesizersOfferTheirRowsOrTheirReplacement) {
  ASSERT_NO_FATAL_FAILURE(Start("version: 1\nmusic:\n  arrangement: \"gmid\"\n  backend: \"sc55\"\n", true));
  Draw();
  if (sonary_nuked_sc55_backend_available()) {
    EXPECT_TRUE(Drawn("SC-55 ROM Directory"));
    EXPECT_FALSE(Drawn("Select OPL3"));
    Click(page_, "Synthesizer");  // wraps to OPL3
  } else {
    EXPECT_FALSE(Drawn("SC-55 ROM Directory"));
    Click(page_, "Select OPL3");
  }
  EXPECT_STREQ(draft().music_backend, "fm4");
  std::strcpy(draft().music_arrangement, "rlnd");
  Draw();
  EXPECT_TRUE(Drawn("MT-32 Control ROM"));
  EXPECT_TRUE(Drawn("MT-32 PCM ROM"));
  if (KsMidiResources_Mt32Available()) {
    EXPECT_FALSE(Drawn("Select General MIDI / OPL3"));
  } else {
    Click(page_, "Select General MIDI / OPL3");
    EXPECT_STREQ(draft().music_arrangement, "gmid");
    EXPECT_STREQ(draft().music_backend, "fm4");
  }
}

TEST_F(AudioPage, VolumesAndSwitchesWriteTheirPreference) {
  ASSERT_NO_FATAL_FAILURE(Start());
  draft().preferences.music_volume = 0;
  Draw();
  Click(page_, "Music volume", true);  // three quarters along the row
  EXPECT_GT(draft().preferences.music_volume, 0);
  EXPECT_LE(draft().preferences.music_volume, 16);
  Click(page_, "Flight speech");
  EXPECT_EQ(draft().preferences.voice_enabled, 0);
  Click(page_, "SB16 Low-pass Filter");
  EXPECT_EQ(draft().sb16_filter, 0);
}

}  // namespace
