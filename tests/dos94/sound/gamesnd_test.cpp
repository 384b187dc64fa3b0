/*
 * Checks what the game's sound layer answers with and without an open instance, how sound ids
 * resolve to sample data, and which commands wait on music triggers. Open runs the host setup and
 * then opens the layer, which fills g_dos94Sonary. Tests that start framework sounds then switch
 * to front mode, where an id is matched against the live records. GameSoundMidi does all this in
 * SetUp with a MIDI back end, so its tests can read the trigger table. Instance, mode and
 * preferences are globals that outlive a test, so TearDown resets them.
 */
#include "dos94/sound/gamesnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dos94/sound/fsfx.h"
#include "port/config/preferences.h"
#include "port/music/midi_backend.h"
#include "port/session/session_fixture.h"
#include "sonary/core/commands.h"
#include "sonary/core/instance.h"
#include "sonary/digital/audio_output.h"
#include "support/blast_archive.h"
#include "support/framework_sound.h"
#include "support/voc_writer.h"
#include "varnel/xmemhdl.h"

namespace vantis_test {
namespace {

// The music system's id of a framework sound: its record's address.
SonarySoundId SoundId(const FrameworkSound& framework) {
  return static_cast<SonarySoundId>(reinterpret_cast<uintptr_t>(framework.sound));
}

// One data block and a terminator, enough for the digital player to accept a start.
std::vector<uint8_t> ShortVoc() { return VocWriter().Data(VOC_RATE_11K, VocRamp(0, 256)).Terminator().Bytes(); }

// The names go between the quotes unescaped, so pass plain words without quotes or backslashes.
std::string MusicConfig(const std::string& arrangement, const std::string& backend) {
  return "version: 1\nmusic:\n  arrangement: \"" + arrangement + "\"\n  backend: \"" + backend + "\"\n";
}

class GameSound : public GameHost {
 protected:
  // The layer closes while the host still exists, so the base TearDown comes last. Close also runs
  // when a test never opened the layer or has already closed it, and has to accept both.
  void TearDown() override {
    Dos94_gamesnd_Close_Pre_Sonary();
    Dos94_soundext_SetTriggerContext(nullptr, 0);
    g_gameSoundMode = DOS94_SOUND_MODE_FLIGHT;
    g_shellPreferences = ShellPreferences{};
    GameHost::TearDown();
  }
  // Sets up with `config` (empty: the shipped one) and opens the layer.
  void Open(const std::string& config = "", bool with_ks94 = false) {
    // Setup must come first, because opening reads the configuration it puts in place. The
    // assertions below end only this helper, not the test that called it.
    RunSetup(config, with_ks94);
    ASSERT_EQ(Dos94_gamesnd_Open_Pre_Sonary(), 1);
    ASSERT_NE(g_dos94Sonary, nullptr);
  }
};

// Runs without Open, so the instance stays null. Calls that start or adjust a sound answer -1,
// while volume, count, fade and trigger calls answer 0. The three music bytes are no valid piece,
// which doesn't matter as nothing gets as far as reading them.
TEST_F(GameSound, EveryCallAnswersForAMissingInstance) {
  ASSERT_EQ(g_dos94Sonary, nullptr);
  FrameworkSound music(VARNEL_SOUND_KIND_MUSIC, {1, 2, 3});
  VarnelSound* s = music.sound;
  // The calls return different types, so each is widened to int64_t, and those returning a pointer
  // are reduced to whether it is null.
  struct Case {
    const char* call;
    std::function<int64_t()> run;
    int64_t answer;
  };
  const Case cases[] = {
      {"SnSetMusicVol", [] { return Dos94_hilevel_SnSetMusicVol(100); }, 0},
      {"SnSetSfxVol", [] { return Dos94_hilevel_SnSetSfxVol(100); }, 0},
      {"SnSetVoiceVol", [] { return Dos94_hilevel_SnSetVoiceVol(100); }, 0},
      {"SnStartSfx", [&] { return Dos94_hilevel_SnStartSfx(SoundId(music)); }, -1},
      {"SnStartVoice", [&] { return Dos94_hilevel_SnStartVoice(SoundId(music)); }, -1},
      {"SnStartMusic", [&] { return Dos94_hilevel_SnStartMusic(SoundId(music)); }, -1},
      {"Start_Resource_Sound", [&] { return Dos94_soundext_Start_Resource_Sound(s); }, -1},
      {"Start_Resource_SFX", [&] { return Dos94_soundext_Start_Resource_SFX(s); }, -1},
      {"Start_Resource_Voice", [&] { return Dos94_soundext_Start_Resource_Voice(s); }, -1},
      {"Stop_Resource_Sound", [&] { return (int64_t)(Dos94_soundext_Stop_Resource_Sound(s) != nullptr); }, 0},
      {"Count_Resource_Instances", [&] { return Dos94_soundext_Count_Resource_Instances(s); }, 0},
      {"GetMusicParam", [&] { return Dos94_soundext_GetMusicParam(s, 1); }, -1},
      {"SetPriority", [&] { return Dos94_soundext_SetPriority(s, 10); }, -1},
      {"SetVolume", [&] { return Dos94_soundext_SetVolume(s, 10); }, -1},
      {"SetGroup", [&] { return Dos94_soundext_SetGroup(s, 1); }, -1},
      {"SetTranspose", [&] { return Dos94_soundext_SetTranspose(s, 0, 2); }, -1},
      {"JumpMidi", [&] { return Dos94_soundext_JumpMidi(s, 0, 0, 0); }, -1},
      {"ScanMidi", [&] { return Dos94_soundext_ScanMidi(s, 0, 0, 0); }, -1},
      {"SetPartEnabled", [&] { return Dos94_soundext_SetPartEnabled(s, 0, 1); }, -1},
      {"SetHook", [&] { return Dos94_soundext_SetHook(s, 0, 1, 0); }, -1},
      {"FadeVolume", [&] { return Dos94_soundext_FadeVolume(s, 0, 10); }, 0},
      {"ShareParts", [&] { return (int64_t)(Dos94_soundext_ShareParts(s, s) != nullptr); }, 0},
      {"QueueTriggerCommand", [&] { return Dos94_soundext_QueueTriggerCommand(9, s, 0, 0, 0); }, 0},
      {"ClearTriggers", [] { return Dos94_soundext_ClearTriggers(); }, 0},
      {"CheckTriggers", [] { return Dos94_soundext_CheckTriggers(); }, 0},
      {"Action_Sonary", [&] { return Dos94_soundext_Action_Sonary(VARNEL_SOUND_STOP, s, 0, 0); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.answer) << c.call;
  // The mode is a plain global and changes even without an instance.
  Dos94_gamesnd_game_Set_Front_Sound();
  EXPECT_EQ(g_gameSoundMode, DOS94_SOUND_MODE_FRONT);
  Dos94_shellext_Set_Prefs_Sound();  // nothing to set, nothing to crash
}

// With the recorded soundtrack the layer still opens an instance and an output stream for digital
// effects, but a music record is refused.
TEST_F(GameSound, RecordedSoundtrackOpensWithoutABackEndAndStartsOnlyEffects) {
  Open();
  EXPECT_EQ(KsMidiBackend_UsesSonary(), 0);
  EXPECT_NE(KsAudioOutput_Stream(), 0u);
  EXPECT_EQ(g_dos94Sonary->settings.output_rate, 44100);
  EXPECT_EQ(g_dos94Sonary->settings.wave_mix_count, 4);
  EXPECT_EQ(g_dos94Sonary->settings.sb16_filter, 1);  // the shipped configuration turns it on

  // In flight mode a record's address resolves to nothing, so the front mode has to be set before
  // framework sounds are started.
  Dos94_gamesnd_game_Set_Front_Sound();
  // Both records hold the same VOC bytes, so only the kind can make the first start fail and the
  // second succeed.
  FrameworkSound music(VARNEL_SOUND_KIND_MUSIC, ShortVoc());
  FrameworkSound effect(VARNEL_SOUND_KIND_DIGITAL, ShortVoc());
  EXPECT_EQ(Dos94_soundext_Start_Resource_Sound(music.sound), -1);
  EXPECT_EQ(Dos94_soundext_Count_Resource_Instances(music.sound), 0);
  EXPECT_EQ(Dos94_soundext_Start_Resource_Sound(effect.sound), 0);
  EXPECT_EQ(Dos94_soundext_Count_Resource_Instances(effect.sound), 1);
  // Parameter 1024 reads 1 after a plain or effect start and 2 after a voice start. A queued music
  // start sets it to 3; these are the same numbers as the volume groups in the preferences test.
  EXPECT_EQ(sonary_get_param(g_dos94Sonary, SoundId(effect), 1024), 1);
  EXPECT_EQ(Dos94_soundext_Start_Resource_Voice(effect.sound), 0);
  EXPECT_EQ(sonary_get_param(g_dos94Sonary, SoundId(effect), 1024), 2);

  Dos94_gamesnd_Close_Pre_Sonary();
  EXPECT_EQ(g_dos94Sonary, nullptr);
  EXPECT_EQ(KsAudioOutput_Stream(), 0u);
}

TEST_F(GameSound, SoundAddressesFollowTheModeAndOnlyLiveFrameworkRecords) {
  // The flight's effects are the bank's slots 4..78.
  RunSetup();
  ASSERT_TRUE(WriteHostFile(dir_.Path("ks98/Kestra Data/RESOURCE/BLAST.VRF"), VrfBytes(BlastArchive())));
  // Slots 4 to 78 inclusive make 78 - 4 + 1 = 75 effects.
  ASSERT_EQ(Dos94_fsfx_loadsfx(";RESOURCE\\BLAST.VRF"), 75);
  FrameworkSound live(VARNEL_SOUND_KIND_DIGITAL, ShortVoc());

  g_gameSoundMode = DOS94_SOUND_MODE_FLIGHT;
  // Both ends of the range are tried here, and their outer neighbours 3 and 79 below.
  for (const int slot : {4, 78}) {
    EXPECT_NE(Dos94_gamesnd_GetSoundAddr(slot), nullptr) << slot;
    EXPECT_EQ(Dos94_gamesnd_GetSoundAddr(slot), Dos94_fsfx_SoundData(slot)) << slot;
  }
  EXPECT_EQ(Dos94_gamesnd_GetSoundAddr(3), nullptr);
  EXPECT_EQ(Dos94_gamesnd_GetSoundAddr(79), nullptr);
  EXPECT_EQ(Dos94_gamesnd_GetSoundAddr(500), nullptr);  // no cue loaded
  // The record is live, but flight mode takes ids as slot numbers, not addresses.
  EXPECT_EQ(Dos94_gamesnd_GetSoundAddr(SoundId(live)), nullptr);

  g_gameSoundMode = DOS94_SOUND_MODE_FRONT;
  EXPECT_EQ(Dos94_gamesnd_GetSoundAddr(0), nullptr);
  EXPECT_EQ(Dos94_gamesnd_GetSoundAddr(~(SonarySoundId)0), nullptr);
  // Slot 4 had data a moment ago in flight mode; in front mode 4 is just an address no record has.
  EXPECT_EQ(Dos94_gamesnd_GetSoundAddr(4), nullptr);
  const uint8_t* address = Dos94_gamesnd_GetSoundAddr(SoundId(live));
  ASSERT_NE(address, nullptr);
  // Locking yields the handle's data pointer to compare with; each lock needs its unlock.
  EXPECT_EQ(address, xmemhdl_Lock_Handle(live.data));
  xmemhdl_Unlock_Handle(live.data);

  // A record no longer in the framework's list (a freed sound's stale id) is never read.
  VarnelSound stale = *live.sound;
  // The copy has the same valid fields as the live record, so only a comparison of addresses with
  // the list can refuse it.
  EXPECT_EQ(Dos94_gamesnd_GetSoundAddr(static_cast<SonarySoundId>(reinterpret_cast<uintptr_t>(&stale))), nullptr);

  // Neither of the two known modes, so even an id that front mode resolved gets no data.
  g_gameSoundMode = 2;
  EXPECT_EQ(Dos94_gamesnd_GetSoundAddr(SoundId(live)), nullptr);
  // The effect bank was loaded outside Open and Close, so it is unloaded here by hand.
  j_Sound_UnloadAllEffects();
}

// An instance is open and the mode is right, so the -1 answers don't come from a missing instance.
// Position 4000 is one past 3999, the largest the queued command test passes, which splits into
// 1000 and 4.
TEST_F(GameSound, BadArgumentsAnswerMinusOneWithAnInstance) {
  Open();
  Dos94_gamesnd_game_Set_Front_Sound();
  FrameworkSound effect(VARNEL_SOUND_KIND_DIGITAL, ShortVoc());
  struct Case {
    const char* call;
    std::function<int32_t()> run;
  };
  const Case cases[] = {
      {"start null", [] { return Dos94_soundext_Start_Resource_Sound(nullptr); }},
      {"start id 0", [] { return Dos94_hilevel_SnStartSfx(0); }},
      {"jump 4000", [&] { return Dos94_soundext_JumpMidi(effect.sound, 0, 4000, 0); }},
      {"jump -1", [&] { return Dos94_soundext_JumpMidi(effect.sound, 0, -1, 0); }},
      {"scan 4000", [&] { return Dos94_soundext_ScanMidi(effect.sound, 0, 4000, 0); }},
      {"jump null", [] { return Dos94_soundext_JumpMidi(nullptr, 0, 0, 0); }},
      {"hook class 1", [&] { return Dos94_soundext_SetHook(effect.sound, 1, 5, 0); }},
      {"hook class 3", [&] { return Dos94_soundext_SetHook(effect.sound, 3, 5, 0); }},
      {"hook null", [] { return Dos94_soundext_SetHook(nullptr, 0, 5, 0); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), -1) << c.call;
}

TEST_F(GameSound, MusicParametersNeedAPlayingInstance) {
  Open();
  Dos94_gamesnd_game_Set_Front_Sound();
  FrameworkSound effect(VARNEL_SOUND_KIND_DIGITAL, ShortVoc());
  // The record exists but has not been started, so no parameter can be read yet.
  for (int32_t type : {1, 6, 7, 8}) EXPECT_EQ(Dos94_soundext_GetMusicParam(effect.sound, type), -1) << type;
  ASSERT_EQ(Dos94_soundext_Start_Resource_SFX(effect.sound), 0);
  ASSERT_EQ(Dos94_soundext_SetVolume(effect.sound, 90), 0);
  EXPECT_EQ(Dos94_soundext_GetMusicParam(effect.sound, 1), 90);
  // An unsupported type still answers -1 while the sound plays.
  EXPECT_EQ(Dos94_soundext_GetMusicParam(effect.sound, 2), -1);
}

// Effects and voice share one preference, so groups 1 and 2 must match, while group 3 follows the
// music setting.
TEST_F(GameSound, PreferencesSetTheMusicEffectsAndVoiceGroups) {
  Open();
  struct Case {
    uint16_t music_on, music_level, sfx_on, sfx_level;
    int32_t music, effects;
  };
  // Levels run from 0 to 16 and map to 0 to 127: 1 gives 7, 2 gives 15 and 16 gives 127. A
  // switched off setting gives 0 whatever its level, as with music at 16 in the second row. The
  // groups keep their values between rows, so each row also shows that old volumes are
  // overwritten.
  const Case cases[] = {
      {1, 1, 1, 16, 7, 127},
      {0, 16, 1, 0, 0, 0},
      {1, 16, 0, 9, 127, 0},
      {1, 0, 1, 2, 0, 15},
  };
  for (const Case& c : cases) {
    g_shellPreferences.music_enabled = c.music_on;
    g_shellPreferences.music_volume = c.music_level;
    g_shellPreferences.sfx_enabled = c.sfx_on;
    g_shellPreferences.sfx_volume = c.sfx_level;
    Dos94_shellext_Set_Prefs_Sound();
    EXPECT_EQ(sonary_get_group_volume(g_dos94Sonary, 3), c.music) << c.music_level;
    EXPECT_EQ(sonary_get_group_volume(g_dos94Sonary, 1), c.effects) << c.sfx_level;
    EXPECT_EQ(sonary_get_group_volume(g_dos94Sonary, 2), c.effects) << c.sfx_level;
  }
}

TEST_F(GameSound, PauseActionSilencesTheMasterGroupAndResumeRestoresIt) {
  Open();
  // A value below the maximum shows that resume brings back the saved volume and not simply full
  // volume.
  sonary_set_group_volume(g_dos94Sonary, 0, 100);
  // Pause and resume act on group 0 as a whole, so no sound is passed.
  Dos94_soundext_Action_Sonary(VARNEL_SOUND_PAUSE, nullptr, 0, 0);
  EXPECT_EQ(sonary_get_group_volume(g_dos94Sonary, 0), 0);
  EXPECT_EQ(g_soundActionSavedGroupVolume, 100);
  Dos94_soundext_Action_Sonary(VARNEL_SOUND_RESUME, nullptr, 0, 0);
  EXPECT_EQ(sonary_get_group_volume(g_dos94Sonary, 0), 100);
}

TEST_F(GameSound, EffectActionsClampVolumeAndSkipMusicWithoutTheMusicSystem) {
  Open();
  Dos94_gamesnd_game_Set_Front_Sound();
  FrameworkSound effect(VARNEL_SOUND_KIND_DIGITAL, ShortVoc());
  FrameworkSound music(VARNEL_SOUND_KIND_MUSIC, ShortVoc());
  Dos94_soundext_Action_Sonary(VARNEL_SOUND_START_SFX, effect.sound, 0, 0);
  ASSERT_EQ(Dos94_soundext_Count_Resource_Instances(effect.sound), 1);
  Dos94_soundext_Action_Sonary(VARNEL_SOUND_VOLUME, effect.sound, 500, 0);
  // 500 is clamped to 127; keeping just its low seven bits would have given 116.
  EXPECT_EQ(sonary_get_param(g_dos94Sonary, SoundId(effect), 1536), 127);
  Dos94_soundext_Action_Sonary(VARNEL_SOUND_STOP, effect.sound, 0, 0);
  EXPECT_EQ(Dos94_soundext_Count_Resource_Instances(effect.sound), 0);
  // The recorded soundtrack plays music pieces elsewhere.
  Dos94_soundext_Action_Sonary(VARNEL_SOUND_START_SFX, music.sound, 0, 0);
  EXPECT_EQ(Dos94_soundext_Count_Resource_Instances(music.sound), 0);
}

// Opens the layer with the music system in charge of MIDI, the setup in which trigger commands can
// be queued.
class GameSoundMidi : public GameSound {
 protected:
  void SetUp() override {
    GameSound::SetUp();
    // A failed ASSERT returns only from the function it stands in, so SetUp has to stop by itself
    // before it uses a missing instance.
    if (HasFatalFailure()) return;
    Open(MusicConfig("gmid", "fm4"), true);
    if (HasFatalFailure()) return;
    ASSERT_EQ(KsMidiBackend_UsesSonary(), 1);
    Dos94_gamesnd_game_Set_Front_Sound();
  }
  // Returns copies in table order, skipping entries whose sound is 0, which are free. Being
  // copies, they stay valid after the triggers are cleared.
  std::vector<SnTrigger> Triggers() const {
    std::vector<SnTrigger> used;
    for (const SnTrigger& t : g_dos94Sonary->triggers.triggers)
      if (t.sound) used.push_back(t);
    return used;
  }
};

// Command type 8 takes two table entries, both bound to the context's sound and marker 5 and both
// aimed at the cue.
TEST_F(GameSoundMidi, StartMusicQueuesTwoCommandsOnOneTriggerStartFirst) {
  FrameworkSound context(VARNEL_SOUND_KIND_MUSIC, {0});
  FrameworkSound cue(VARNEL_SOUND_KIND_MUSIC, {0});
  Dos94_soundext_SetTriggerContext(context.sound, 5);
  EXPECT_EQ(Dos94_soundext_QueueTriggerCommand(8, cue.sound, 0, 0, 0), 0);
  std::vector<SnTrigger> used = Triggers();
  // Stops here on a wrong count, as the checks below index both entries.
  ASSERT_EQ(used.size(), 2u);
  for (const SnTrigger& t : used) {
    EXPECT_EQ(t.sound, SoundId(context));
    EXPECT_EQ(t.marker, 5);
    EXPECT_EQ(t.command.args[0], (int64_t)SoundId(cue));
  }
  EXPECT_EQ(used[0].command.opcode, SONARY_OP_START_SOUND);
  EXPECT_EQ(used[0].command.args[1], 64);
  EXPECT_EQ(used[1].command.opcode, SONARY_OP_SET_PARAM);
  EXPECT_EQ(used[1].command.args[1], 1024);
  EXPECT_EQ(used[1].command.args[2], 3);
  // Answers 1 although two entries wait, so this is a yes or no and not a count.
  EXPECT_EQ(Dos94_soundext_CheckTriggers(), 1);
  Dos94_soundext_ClearTriggers();
  EXPECT_TRUE(Triggers().empty());
  EXPECT_EQ(Dos94_soundext_CheckTriggers(), 0);
}

TEST_F(GameSoundMidi, QueuedCommandsCarryTheirArguments) {
  FrameworkSound context(VARNEL_SOUND_KIND_MUSIC, {0});
  FrameworkSound cue(VARNEL_SOUND_KIND_MUSIC, {0});
  struct Case {
    int32_t type, a, b, value;
    int32_t opcode;
    std::vector<int64_t> args;  // from args[1]
  };
  // Position 3999 becomes 3999 / 4 + 1 = 1000 and 3999 % 4 + 1 = 4, and 5 becomes 2 and 2; the
  // first number is also raised by one, 2 to 3. For type 258 the high bits of 0x10050 are dropped,
  // leaving 0x50 without clamping, while type 262 keeps its sign.
  const Case cases[] = {
      {9, 0, 0, 0, SONARY_OP_STOP_SOUND, {0}},
      {258, 0x10050, 0, 0, SONARY_OP_SET_PARAM, {1536, 0x50}},
      {262, -3, 0, 0, SONARY_OP_SET_PARAM, {3840, -3}},
      {263, 2, 3999, 17, SONARY_OP_MIDI_JUMP, {3, 1000, 4, 17, 1}},
      {263, 0, 5, 0, SONARY_OP_MIDI_JUMP, {1, 2, 2, 0, 1}},
      {268, 0, 9, 0, SONARY_OP_SET_HOOK, {9}},
      {269, 40, 120, 0, SONARY_OP_FADE_PARAM, {1536, 40, 120}},
  };
  for (const Case& c : cases) {
    Dos94_soundext_SetTriggerContext(context.sound, 1);
    Dos94_soundext_QueueTriggerCommand(c.type, cue.sound, c.a, c.b, c.value);
    std::vector<SnTrigger> used = Triggers();
    ASSERT_EQ(used.size(), 1u) << c.type;
    EXPECT_EQ(used[0].command.opcode, c.opcode) << c.type;
    // args[0] holds the sound id, hence the shift by one. Arguments past the listed ones are not
    // compared.
    for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(used[0].command.args[i + 1], c.args[i]) << c.type << " " << i;
    Dos94_soundext_ClearTriggers();
  }
  // Unknown types queue nothing; type -1 clears the context, so nothing queues after it.
  Dos94_soundext_QueueTriggerCommand(100, cue.sound, 0, 0, 0);
  Dos94_soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
  // Type 9 did queue an entry in the table above, so an empty list now shows that the context is
  // gone.
  Dos94_soundext_QueueTriggerCommand(9, cue.sound, 0, 0, 0);
  EXPECT_TRUE(Triggers().empty());
}

}  // namespace
}  // namespace vantis_test
