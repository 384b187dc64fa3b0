/*
 * Drives the volume, pause and stop controls of the game's sound layers against a real
 * music-system instance and checks both ends. The calls find the instance through the bound shell
 * link, so a test can take it away by clearing one global. Group 3 also feeds the CD music level,
 * and pausing also pauses the front end's stream, so those tests compare the instance's state with
 * the state kept outside it.
 */
#include "game98/sound/hilevel.h"

#include <gtest/gtest.h>

#include <vector>

#include "game98/sound/cdaudio.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/lolevel.h"
#include "game98/sound/soundext.h"
#include "sonary/core/commands.h"
#include "sonary/core/instance.h"
#include "support/music_archive.h"
#include "game98/sound/quiet_shell_sound.h"

namespace {

SonaryInstance* g_instance = nullptr;
// The host's one sound (id 1): a short flight cue.
const std::vector<uint8_t>& Cue() {
  // Static, because the instance is handed a raw pointer to these bytes and they must stay in
  // place for as long as it may play them.
  static const std::vector<uint8_t> cue = vantis_test::FlightCue(60);
  return cue;
}

// The volume and pause controls over a real music-system instance without
// sounds or a back end; CD music stays closed.
class SoundLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game sound layer's instance, as the shell sound interface gives it.
    KsShellSoundLinks links = vantis_test::QuietShellSound();
    links.instance = [] { return g_instance; };
    soundext_Bind(&links);
  }
  void TearDown() override {
    DropInstance();
    soundext_Bind(nullptr);
    // The CD level and the pause depth are globals that outlive the instance, so they are put back
    // for the next test, even when a failed check left the stream paused.
    g_musicCdVolumeSetting = 0;
    while (g_frontendPauseDepth > 0) FrontendAudio_Resume();
  }
  void CreateInstance() {
    SonaryHost host = {};
    // Address and size must agree: id 1 gives the cue and its length, any other id gives null and
    // zero.
    host.sound_address = [](SonarySoundId id) { return id == 1 ? Cue().data() : (const uint8_t*)nullptr; };
    host.sound_size = [](SonarySoundId id) { return id == 1 ? (int64_t)Cue().size() : (int64_t)0; };
    host.log = [](void*, int32_t, const char*) {};
    SonarySettings settings = {44100, 1, 4, 1, 0};
    g_instance = sonary_create(&host, &settings, nullptr);
    ASSERT_NE(g_instance, nullptr);
  }
  void DropInstance() {
    // Tolerates a missing instance, since TearDown also calls this for a test that failed before
    // creating one.
    if (g_instance) sonary_destroy(g_instance);
    g_instance = nullptr;
  }
};

TEST_F(SoundLevels, EachControlReachesItsOwnGroup) {
  CreateInstance();
  struct Case {
    int32_t (*set)(int32_t);
    int32_t (*get)(void);
    // The number under which the music system knows the group: 0 for master, 1 for effects, 2 for
    // voice.
    uint32_t group;
  };
  const Case cases[] = {{hilevel_SnSetMasterVol, hilevel_SnGetMasterVol, 0},
                        {hilevel_SnSetSfxVol, hilevel_SnGetSfxVol, 1},
                        {hilevel_SnSetVoiceVol, hilevel_SnGetVoiceVol, 2}};
  int32_t volume = 20;
  for (const Case& c : cases) {
    // Gives the groups different levels, 37, 54 and 71, so a control wired to the wrong group
    // shows up.
    volume += 17;
    // A volume of -1 asks for the level without changing it. The setter must then answer this
    // earlier level, not the new one.
    const int32_t previous = sonary_set_group_volume(g_instance, c.group, -1);
    EXPECT_EQ(c.set(volume), previous) << "answers the music system's result";
    EXPECT_EQ(sonary_set_group_volume(g_instance, c.group, -1), volume) << c.group;
    EXPECT_EQ(c.get(), volume) << c.group;
  }
  // Each set left the other groups alone.
  EXPECT_EQ(hilevel_SnGetMasterVol(), 37);
  EXPECT_EQ(hilevel_SnGetSfxVol(), 54);
  // The refusal comes back as -5 and the level stays at 54, as the next check shows.
  EXPECT_EQ(hilevel_SnSetSfxVol(200), -5) << "out of range, refused by the music system";
  EXPECT_EQ(hilevel_SnGetSfxVol(), 54);
}

TEST_F(SoundLevels, WithoutAnInstanceTheGroupCallsAnswerZeroAndChangeNothing) {
  CreateInstance();
  lolevel_SnSetGroupVol(3, 90);
  ASSERT_EQ(hilevel_SnGetMusicVol(), 90);
  // The instance is hidden from the layer, not destroyed, so its group level can still be
  // inspected once the calls are over.
  SonaryInstance* kept = g_instance;
  g_instance = nullptr;
  for (auto set : {hilevel_SnSetMasterVol, hilevel_SnSetSfxVol, hilevel_SnSetVoiceVol}) EXPECT_EQ(set(10), 0);
  for (auto get : {hilevel_SnGetMasterVol, hilevel_SnGetSfxVol, hilevel_SnGetVoiceVol}) EXPECT_EQ(get(), 0);
  // With an instance this would answer the earlier level, 90. Zero shows that the call gave up
  // before reaching the music system or the CD level.
  EXPECT_EQ(lolevel_SnSetGroupVol(3, 40), 0);
  EXPECT_EQ(hilevel_SnGetMusicVol(), 90) << "the CD music level was not touched";
  EXPECT_EQ(lolevel_SnPause(), 0);
  EXPECT_EQ(g_frontendPauseDepth, 0) << "the front end's stream was not paused";
  EXPECT_EQ(lolevel_SnStopAllSounds(), 0);
  g_instance = kept;
  // The hidden instance kept its 90 through the failed attempt to set 40.
  EXPECT_EQ(sonary_set_group_volume(g_instance, 3, -1), 90);
}

TEST_F(SoundLevels, TheMusicGroupVolumeAlsoGoesToTheCdMusic) {
  CreateInstance();
  // Starts the CD level at a value other than 64, so the 64 read later can only have come from the
  // group call.
  hilevel_SetCdAuxVolume(5);
  const int32_t previous = sonary_set_group_volume(g_instance, 3, -1);
  EXPECT_EQ(lolevel_SnSetGroupVol(3, 64), previous);
  EXPECT_EQ(sonary_set_group_volume(g_instance, 3, -1), 64);
  EXPECT_EQ(hilevel_SnGetMusicVol(), 64);
  // Asking (-1) reads the music group and leaves the CD level alone.
  EXPECT_EQ(lolevel_SnSetGroupVol(3, -1), 64);
  EXPECT_EQ(hilevel_SnGetMusicVol(), 64);
  // Other groups never reach the CD music.
  lolevel_SnSetGroupVol(1, 30);
  EXPECT_EQ(sonary_set_group_volume(g_instance, 1, -1), 30);
  EXPECT_EQ(hilevel_SnGetMusicVol(), 64);
}

TEST_F(SoundLevels, PauseAndResumeTakeTheInstanceAndTheFrontEndStreamTogether) {
  CreateInstance();
  EXPECT_EQ(lolevel_SnPause(), 0);
  // Both counters rise together and are checked separately, because one lives in the instance and
  // the other in the front end.
  EXPECT_EQ(g_instance->pause_count, 1);
  EXPECT_EQ(g_frontendPauseDepth, 1);
  lolevel_SnPause();
  // Pauses nest: the depth goes 1, 2 and back to 1 here, and sound resumes when the last resume
  // brings it to 0.
  lolevel_SnResume();
  EXPECT_EQ(g_instance->pause_count, 1) << "two pauses and one resume stay paused";
  EXPECT_EQ(g_frontendPauseDepth, 1);
  EXPECT_EQ(lolevel_SnResume(), 0);
  EXPECT_EQ(g_instance->pause_count, 0);
  EXPECT_EQ(g_frontendPauseDepth, 0);
}

TEST_F(SoundLevels, StopAllSilencesEverySoundOfTheInstance) {
  CreateInstance();
  ASSERT_GE(sonary_start_sound(g_instance, 1, 64), 0);
  // Starting from 0 asks for the first active sound. The answer is 1, the cue's id, and after the
  // stop it is 0, meaning none is left.
  ASSERT_EQ(sonary_next_sound(g_instance, 0), 1) << "the cue plays";
  EXPECT_EQ(lolevel_SnStopAllSounds(), 0);
  EXPECT_EQ(sonary_next_sound(g_instance, 0), 0);
}

}  // namespace
