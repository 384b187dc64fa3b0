/*
 * Tests the shell's sound interface: the effect cache, speech loading, and the calls that pass on
 * to the game sound layer. The bound links write each noted call into one list of strings, so a
 * test compares the whole sequence and sees calls that should not have happened too. Sounds come
 * from two small libraries in a fake host and are real framework records, which lets the tests
 * follow one effect through the shell's cache and the framework's sound list at once. The layer is
 * opened after the links are bound and closed before they are unbound, because closing calls a
 * link.
 */
#include "game98/sound/soundext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game98/sound/frontend_audio.h"
#include "port/config/preferences.h"
#include "support/varnel_host_fake.h"
#include "support/vrf_writer.h"
#include "varnel/host.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "game98/sound/quiet_shell_sound.h"

using namespace vantis_test;

namespace {

// The trace of link calls in the order they came. Tests clear it after preparing steps, so that a
// comparison covers just the calls of interest.
std::vector<std::string> g_calls;
SonaryInstance* g_instance = nullptr;
// Its address serves as an instance that is not null. The recording links never look inside it.
int g_dummyInstance = 0;


// Builds a trace entry such as "sfx landing", with "-" for a null sound. The length is capped at
// 8, so a name filling all eight characters, like dr-cls-2, needs no terminator.
std::string Named(const char* what, VarnelSound* sound) {
  return std::string(what) + " " + (sound ? std::string(sound->name, strnlen(sound->name, 8)) : "-");
}

// Starts from the quiet links and replaces those worth watching. The answers are odd on purpose:
// -7, 9, 5 and 3 differ from the layer's own 0 and -1, so a test can tell a forwarded answer from
// one the layer made up itself. The comma expressions record first and then yield the answer.
KsShellSoundLinks RecordingLinks() {
  KsShellSoundLinks l = vantis_test::QuietShellSound();
  l.instance = [] { return g_instance; };
  l.start_sound = [](VarnelSound* s) { return g_calls.push_back(Named("start", s)), 0; };
  l.start_sfx = [](VarnelSound* s) { return g_calls.push_back(Named("sfx", s)), 0; };
  l.start_voice = [](VarnelSound* s) { return g_calls.push_back(Named("voice", s)), 0; };
  l.stop_sound = [](VarnelSound* s) { return g_calls.push_back(Named("stop", s)), s; };
  l.count_instances = [](VarnelSound*) { return 3; };
  l.get_music_param = [](VarnelSound*, int16_t type) { return g_calls.push_back("param " + std::to_string(type)), 9; };
  l.set_trigger_context = [](VarnelSound* s, int16_t id) { g_calls.push_back(Named("context", s) + " " + std::to_string(id)); };
  l.clear_triggers = [] { return g_calls.push_back("clear"), 5; };
  l.jump_midi = [](VarnelSound*, int32_t, int32_t, int32_t) { return g_calls.push_back("jump"), -7; };
  l.scan_midi = [](VarnelSound*, int32_t, int32_t, int32_t) { return g_calls.push_back("scan"), -7; };
  l.set_part_enabled = [](VarnelSound*, int32_t, int32_t) { return g_calls.push_back("part"), -7; };
  l.set_hook = [](VarnelSound*, int32_t, int32_t, int32_t) { return g_calls.push_back("hook"), -7; };
  l.fade_volume = [](VarnelSound* s, int32_t target, int32_t time) {
    return g_calls.push_back(Named("fade", s) + " " + std::to_string(target) + " " + std::to_string(time)), -7;
  };
  l.share_parts = [](VarnelSound* s, VarnelSound*) { return g_calls.push_back("share"), s; };
  l.queue_trigger_command = [](int32_t type, VarnelSound*, int32_t, int32_t, int32_t) {
    return g_calls.push_back("queue " + std::to_string(type)), -7;
  };
  // The action also notes how deep the front end's stream is paused when
  // it comes.
  l.action = [](int32_t action, VarnelSound* s, int32_t, int32_t) {
    return g_calls.push_back(Named(("action " + std::to_string(action)).c_str(), s) + " paused " +
                             std::to_string(g_frontendPauseDepth)),
           0;
  };
  l.pause = [] { g_calls.push_back("pause"); };
  l.resume = [] { g_calls.push_back("resume"); };
  l.stop_all = [] { g_calls.push_back("stop all"); };
  return l;
}

// Does nothing. The tests just compare its address with the one stored in a loaded sound.
void UserFunction(VarnelSound*, int32_t) {}

class ShellSound : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_instance = nullptr;
    // The preference is global to the program, so its value is saved here and restored in
    // TearDown.
    saved_sfx_ = g_shellPreferences.sfx_enabled;
    g_shellPreferences.sfx_enabled = 1;

    varnel_clear_host();
    xres_Destroy_Resource_Module();
    xres_SetResourcePath("", 1);
    VrfWriter sfx;
    // The text stored under a name is the name itself. The cache knows these effects by index:
    // landing is 12, dr-cls-2 is 32 and beep4 is 53.
    for (const char* name : {"landing", "door-6", "dr-cls-2", "text-5", "target-5", "beep4"})
      sfx.AddText("VOIC", name, name);
    // Stored under another type, so a search for a VOIC resource called flyby8 finds nothing
    // although the name is in the library.
    sfx.AddText("RAW ", "flyby8", "not a sound");
    host_.PutFile(0, "sfx.vrf", sfx.Build());
    VrfWriter speech;
    speech.AddText("VOIC", "allright", "speech");
    host_.PutFile(0, "speech.vrf", speech.Build());
    ASSERT_EQ(varnel_set_host(host_.Table()), 1);
    xsound_Open_Sound();
    const KsShellSoundLinks links = RecordingLinks();
    soundext_Bind(&links);
    // Opens the effects and speech libraries, so the host files, the framework and the links must
    // all be in place by now.
    soundext_Open_Post_Sonary();
    ASSERT_NE(g_shellSfxResourceFile, nullptr);
    ASSERT_NE(g_shellSpeechResourceFile, nullptr);
  }
  void TearDown() override {
    // Empties the cache whatever the marks say. The loop after it clears marks that a test may
    // have left on entries.
    soundext_ResetSfxCache(1);
    for (KsShellSfxEntry& e : g_shellSfxEntries) e.retain = 0;
    // Closing calls the stop_all link, so it has to come before the unbinding: with nothing bound
    // that call would stop the program.
    soundext_Close_Post_Sonary();
    soundext_Bind(nullptr);
    xsound_Close_Sound();
    xres_Destroy_Resource_Module();
    varnel_clear_host();
    while (g_frontendPauseDepth > 0) FrontendAudio_Resume();
    g_shellPreferences.sfx_enabled = saved_sfx_;
  }
  VarnelHostFake host_;
  uint16_t saved_sfx_ = 0;
};

TEST_F(ShellSound, OpenInstallsTheActionFunctionThatPausesTheStreamFirst) {
  VarnelSound* sound = xsound_Res_Digital_Sound(g_shellSfxResourceFile, "beep4");
  ASSERT_NE(sound, nullptr);
  xsound_Start_SFX(sound);
  xsound_Pause_Sounds();
  xsound_Resume_Sounds();
  // The depth noted with an action shows what ran first. The pause action arrives at depth 1, so
  // the stream was already paused, and the resume action at depth 0, so the stream was already
  // running again.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"action 4 beep4 paused 0", "action 1 - paused 1",
                                               "action 2 - paused 0"}));
  g_calls.clear();
  soundext_Close_Post_Sonary();
  EXPECT_EQ(g_shellSfxResourceFile, nullptr);
  EXPECT_EQ(g_shellSpeechResourceFile, nullptr);
  xsound_Start_SFX(sound);  // no action function any more
  // The entry comes from the close itself. The effect started after it left no trace.
  EXPECT_EQ(g_calls, std::vector<std::string>{"stop all"});
  // An argument of 1 calls the resume link and 0 the pause link. Both still work after the close,
  // since the links stay bound.
  soundext_compact_Sound(1);
  soundext_compact_Sound(0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"stop all", "resume", "pause"}));
}

TEST_F(ShellSound, CachedEffectsPlayOnlyWhenLoadedAndOfTheVoiceType) {
  soundext_Play_SFX(12);  // landing, not loaded yet
  EXPECT_TRUE(g_calls.empty());
  // The arguments land in separate places: 7 in the sound's unused field, the function in
  // user_function, and the final 1 in the cache entry's retain mark.
  soundext_LoadSfx(12, 7, UserFunction, 1);
  KsShellSfxEntry& landing = g_shellSfxEntries[12];
  ASSERT_NE(landing.sound, nullptr);
  EXPECT_EQ(landing.sound->user_function, &UserFunction);
  EXPECT_EQ(landing.sound->unused, 7);
  EXPECT_EQ(landing.sound->play_mode, 0);
  EXPECT_EQ(landing.retain, 1);
  VarnelSound* loaded = landing.sound;
  // A second load of a cached index creates no new record, yet it does take over the new mark,
  // here from 1 to 0.
  soundext_LoadSfx(12, 8, nullptr, 0);  // cached: the same sound, the mark cleared
  EXPECT_EQ(landing.sound, loaded);
  EXPECT_EQ(landing.retain, 0);
  soundext_Play_SFX(12);
  soundext_PlaySfxMode1(12);
  // soundext_PlayCached goes by this field: with 1 the sound is started as a voice, which gives
  // the third entry of the trace.
  landing.sound->play_mode = 1;
  soundext_PlayCached(12);
  soundext_Fade_SFX(12, 20, 30);  // no instance: nothing
  soundext_Stop_SFX(12);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"sfx landing", "sfx landing", "voice landing", "stop landing"}));

  g_calls.clear();
  soundext_LoadSfx(11, 0, nullptr, 0);  // flyby8 is no VOIC resource: stays uncached
  EXPECT_EQ(g_shellSfxEntries[11].sound, nullptr);
  // Puts a RAW sound into the cache by hand, since soundext_LoadSfx would not. This reaches the
  // type check made when playing, apart from the one made when loading.
  g_shellSfxEntries[11].sound = xsound_Res_Sound_Data(g_shellSfxResourceFile, VarnelResTypeOf("RAW "), "flyby8", 2);
  ASSERT_NE(g_shellSfxEntries[11].sound, nullptr);
  soundext_Play_SFX(11);  // cached, but not a VOIC sound
  // Indexes outside the cache's range, on both sides. Load, play, stop and fade must all ignore
  // them.
  for (int32_t index : {-1, 67, 1000}) {
    soundext_LoadSfx(index, 0, nullptr, 1);
    soundext_Play_SFX(index);
    soundext_Stop_SFX(index);
    soundext_Fade_SFX(index, 0, 0);
  }
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(ShellSound, TheCacheForgetsWhatIsNotRetained) {
  soundext_LoadSfx(12, 0, nullptr, 1);  // retained
  soundext_LoadSfx(53, 0, nullptr, 0);  // beep4
  ASSERT_NE(g_shellSfxEntries[53].sound, nullptr);
  // A reset with 0 spends marks: a marked entry loses its mark and stays, an unmarked one is
  // dropped. So landing survives this reset and goes at the next one, while beep4 goes at once.
  soundext_ResetSfxCache(0);
  EXPECT_NE(g_shellSfxEntries[12].sound, nullptr);
  EXPECT_EQ(g_shellSfxEntries[12].retain, 0);  // only the mark goes
  EXPECT_EQ(g_shellSfxEntries[53].sound, nullptr);
  soundext_ResetSfxCache(0);
  EXPECT_EQ(g_shellSfxEntries[12].sound, nullptr);
  soundext_LoadSfx(12, 0, nullptr, 1);
  // With 1 the reset drops the entry despite its fresh mark.
  soundext_ResetSfxCache(1);
  EXPECT_EQ(g_shellSfxEntries[12].sound, nullptr);
}

// A kept effect survives the next screen's teardown in the framework too,
// so the cache never holds a freed sound; the teardown after frees it.
TEST_F(ShellSound, AKeptEffectOutlivesTheNextTeardownInTheFrameworkToo) {
  // Walks the framework's list and compares addresses. It never reads through the pointer it is
  // given.
  auto listed = [](const VarnelSound* sound) {
    for (VarnelSound* s = xsound_Ask_Sound_List(); s; s = s->next)
      if (s == sound) return true;
    return false;
  };
  soundext_LoadSfx(12, 0, nullptr, 1);  // landing, kept
  soundext_LoadSfx(53, 0, nullptr, 0);  // beep4, not kept
  VarnelSound* kept = g_shellSfxEntries[12].sound;
  ASSERT_NE(kept, nullptr);
  // The retain argument of the load also sets the framework's own keep mark, so cache and
  // framework agree on which effect survives.
  EXPECT_EQ(xsound_Is_Sound_Keep(kept), 1);
  EXPECT_EQ(xsound_Is_Sound_Keep(g_shellSfxEntries[53].sound), 0);
  // A screen's teardown: the framework frees its sounds, the cache forgets.
  xsound_Free_Sounds(xsound_Ask_Sound_List());
  soundext_ResetSfxCache(0);
  // Freeing spared the kept record and the reset spared its entry, so the cache still points at
  // the same live sound. Both marks are now spent, which is why the second round below removes it.
  ASSERT_EQ(g_shellSfxEntries[12].sound, kept);
  EXPECT_TRUE(listed(kept));
  g_calls.clear();  // the teardown's own stop of the freed effect
  soundext_Play_SFX(12);
  EXPECT_EQ(g_calls, std::vector<std::string>{"sfx landing"});
  // The next teardown lets both go.
  xsound_Free_Sounds(xsound_Ask_Sound_List());
  soundext_ResetSfxCache(0);
  EXPECT_EQ(g_shellSfxEntries[12].sound, nullptr);
  EXPECT_EQ(xsound_Ask_Sound_List(), nullptr);
}

// The framework tells the cache of every record it frees: no entry is left
// on a freed sound, whatever order the teardowns and cache resets come in.
TEST_F(ShellSound, TheCacheForgetsEveryRecordTheFrameworkFrees) {
  auto listed = [](const VarnelSound* sound) {
    for (VarnelSound* s = xsound_Ask_Sound_List(); s; s = s->next)
      if (s == sound) return true;
    return false;
  };
  // References to the table entries, not copies of their pointers, so the checks below see when
  // the framework's free clears an entry.
  KsShellSfxEntry& landing = g_shellSfxEntries[12];
  KsShellSfxEntry& beep = g_shellSfxEntries[53];
  // A kept effect through two teardowns, the second with no cache reset.
  soundext_LoadSfx(12, 0, nullptr, 1);
  // This first teardown uses up the keep mark. The next one frees the record, and the entry must
  // then be cleared although no reset follows.
  xsound_Free_Sounds(xsound_Ask_Sound_List());
  soundext_ResetSfxCache(0);
  ASSERT_NE(landing.sound, nullptr);
  xsound_Free_Sounds(xsound_Ask_Sound_List());
  EXPECT_EQ(landing.sound, nullptr);
  g_calls.clear();
  soundext_Play_SFX(12);
  // Had the entry kept its old pointer, these two calls would work on a freed record.
  soundext_Stop_SFX(12);
  EXPECT_TRUE(g_calls.empty());

  // An unkept effect loaded again after a teardown, before any reset.
  soundext_LoadSfx(53, 0, nullptr, 0);
  xsound_Free_Sounds(xsound_Ask_Sound_List());
  EXPECT_EQ(beep.sound, nullptr);
  // The cleared entry makes this a real load with a new record. Had the old pointer stayed, the
  // load would have taken the effect as cached.
  soundext_LoadSfx(53, 4, UserFunction, 0);
  ASSERT_NE(beep.sound, nullptr);
  EXPECT_TRUE(listed(beep.sound));
  EXPECT_EQ(beep.sound->unused, 4);
  EXPECT_EQ(beep.sound->user_function, &UserFunction);

  // A single free of another record leaves the entry alone; a purge, which
  // frees kept sounds too, empties the cache.
  VarnelSound* other = xsound_Res_Digital_Sound(g_shellSfxResourceFile, "beep4");
  ASSERT_NE(other, nullptr);
  xsound_Free_Sound(other);
  EXPECT_TRUE(listed(beep.sound));
  soundext_LoadSfx(12, 0, nullptr, 1);
  xsound_Purge_All_Sounds();
  EXPECT_EQ(landing.sound, nullptr);
  EXPECT_EQ(beep.sound, nullptr);

  // After the layer closes, the framework no longer reports to it: the
  // cache holds nothing that the framework's own close could free.
  soundext_LoadSfx(12, 0, nullptr, 1);
  // The close empties the cache by itself, even of a retained effect. TearDown closes once more
  // afterwards, so a repeated close has to be harmless.
  soundext_Close_Post_Sonary();
  EXPECT_EQ(landing.sound, nullptr);
  xsound_Close_Sound();
  EXPECT_EQ(xsound_Ask_Sound_List(), nullptr);
}

TEST_F(ShellSound, CommonInterfaceSoundsFollowTheEffectsSwitch) {
  g_shellPreferences.sfx_enabled = 0;
  // Set to 1 as a marker. With effects switched off the load leaves it alone and answers 0; a load
  // that goes ahead sets it to 0 and answers 1.
  g_commonUiSoundState = 1;
  EXPECT_EQ(soundext_RecheckSfxPreference(), 0);
  EXPECT_EQ(soundext_LoadCommonUiSounds(), 0);
  EXPECT_EQ(g_shellSfxEntries[31].sound, nullptr);
  EXPECT_EQ(g_commonUiSoundState, 1);
  g_shellPreferences.sfx_enabled = 1;
  EXPECT_EQ(soundext_LoadCommonUiSounds(), 1);
  EXPECT_EQ(g_commonUiSoundState, 0);
  for (int32_t index : {31, 32, 36, 38}) {
    ASSERT_NE(g_shellSfxEntries[index].sound, nullptr) << index;
    EXPECT_EQ(g_shellSfxEntries[index].sound->user_function, nullptr);
    // Of the four effects just 32, dr-cls-2, is loaded with the mark, so it is the one to survive
    // a reset.
    EXPECT_EQ(g_shellSfxEntries[index].retain, index == 32 ? 1 : 0) << index;
  }
  EXPECT_EQ(xsound_Is_Sound_Keep(g_shellSfxEntries[32].sound), 1);  // in the framework as well
  EXPECT_EQ(xsound_Is_Sound_Keep(g_shellSfxEntries[31].sound), 0);
  // Spends the mark of 32. The entry then stays unmarked, which is why the enabled reset at the
  // end removes it.
  soundext_ResetSfxCache(0);
  EXPECT_NE(g_shellSfxEntries[32].sound, nullptr);  // dr-cls-2 stays loaded
  EXPECT_EQ(g_shellSfxEntries[31].sound, nullptr);
  g_shellPreferences.sfx_enabled = 0;
  // With effects off this does nothing and answers 0, so the unmarked entry is still there.
  EXPECT_EQ(soundext_ResetEnabledSfxCache(), 0);
  EXPECT_NE(g_shellSfxEntries[32].sound, nullptr);
  g_shellPreferences.sfx_enabled = 1;
  EXPECT_EQ(soundext_ResetEnabledSfxCache(), 1);
  EXPECT_EQ(g_shellSfxEntries[32].sound, nullptr);
}

TEST_F(ShellSound, SpeechLoadsByNumberAsVoice) {
  VarnelSound* speech = soundext_LoadSpeech(3, 11, UserFunction);  // allright
  ASSERT_NE(speech, nullptr);
  EXPECT_EQ(std::string(speech->name), "allright");
  // Speech is set up to start as a voice, with play mode 1, where a loaded effect has 0.
  EXPECT_EQ(speech->play_mode, 1);
  EXPECT_EQ(speech->user_function, &UserFunction);
  EXPECT_EQ(speech->unused, 11);
  EXPECT_EQ(soundext_LoadSpeech(4, 1, UserFunction), nullptr);  // belcoran is not in the library
  EXPECT_EQ(soundext_LoadSpeech(59, 1, UserFunction), nullptr);
  EXPECT_EQ(soundext_LoadSpeech(-1, 1, UserFunction), nullptr);
}

TEST_F(ShellSound, WithoutAnInstanceTheMusicCallsAnswerHarmlessly) {
  VarnelSound* sound = xsound_Res_Digital_Sound(g_shellSfxResourceFile, "beep4");
  // The calls run from top to bottom while the table is built. Answers of -1 or null are turned
  // into 0 where they are expected, so 0 means correct in all rows but hook class 1, where the
  // expected -1 is turned into 1.
  const struct {
    const char* name;
    int32_t answer;
  } answers[] = {
      {"hook class 0", soundext_SetHook(sound, 0, 5, 9)},
      {"hook class 2", soundext_SetHook(sound, 2, 5, 9)},
      {"hook class 1", soundext_SetHook(sound, 1, 5, 9) == -1 ? 1 : 0},
      {"jump", soundext_JumpMidi(sound, 0, 10, 0)},
      {"scan", soundext_ScanMidi(sound, 0, 10, 0)},
      {"part", soundext_SetPartEnabled(sound, 1, 1)},
      {"fade", soundext_FadeVolume(sound, 1, 1)},
      {"share", soundext_ShareParts(sound, sound) == nullptr ? 0 : 1},
      {"queue", soundext_QueueTriggerCommand(8, sound, 0, 0, 0)},
      {"priority", soundext_SetPriority(sound, 3) == -1 ? 0 : 1},
      {"volume", soundext_SetVolume(sound, 3) == -1 ? 0 : 1},
      {"transpose", soundext_SetTranspose(sound, 0, 3) == -1 ? 0 : 1},
      {"group", soundext_SetGroup(sound, 3) == -1 ? 0 : 1},
  };
  for (const auto& a : answers) EXPECT_EQ(a.answer, a.name == std::string("hook class 1") ? 1 : 0) << a.name;
  EXPECT_TRUE(g_calls.empty());
  // Type -1 clears the trigger context even without an instance.
  EXPECT_EQ(soundext_QueueTriggerCommand(-1, sound, 0, 0, 0), 0);
  // The clear goes through the trigger context link with a null sound and id 0, and the queue link
  // itself is not called.
  EXPECT_EQ(g_calls, std::vector<std::string>{"context - 0"});

  // With one they forward; the queue still answers 0.
  g_calls.clear();
  g_instance = reinterpret_cast<SonaryInstance*>(&g_dummyInstance);
  // Hook class 1 was refused with -1 without an instance. The -7 is the link's own answer, so this
  // call was passed on.
  EXPECT_EQ(soundext_SetHook(sound, 1, 5, 9), -7);
  EXPECT_EQ(soundext_JumpMidi(sound, 0, 10, 0), -7);
  // The link answers -7 here too, but the layer drops that and gives 0.
  EXPECT_EQ(soundext_QueueTriggerCommand(8, sound, 0, 0, 0), 0);
  soundext_Fade_SFX(53, 20, 30);  // not cached: nothing
  soundext_LoadSfx(53, 0, nullptr, 0);
  soundext_Fade_SFX(53, 20, 30);
  // One fade is listed although two were asked for: the first came before beep4 was in the cache.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"hook", "jump", "queue 8", "fade beep4 20 30"}));
  g_instance = nullptr;
}

TEST_F(ShellSound, FrameworkCallsForwardToTheGameSoundLayer) {
  VarnelSound* sound = xsound_Res_Digital_Sound(g_shellSfxResourceFile, "beep4");
  EXPECT_EQ(soundext_Start_Resource_Sound(sound), 0);
  EXPECT_EQ(soundext_Start_Resource_SFX(sound), 0);
  EXPECT_EQ(soundext_Start_Resource_Voice(sound), 0);
  EXPECT_EQ(soundext_Stop_Resource_Sound(sound), sound);
  EXPECT_EQ(soundext_Count_Resource_Instances(sound), 3);
  // Only the low 16 bits reach the link: 0x10006 becomes 0x0006, traced as "param 6".
  EXPECT_EQ(soundext_GetMusicParam(sound, 0x10006), 9);  // the type as a 16-bit number
  soundext_SetTriggerContext(sound, 4);
  // The link answers 5, but the layer's answer is 0.
  EXPECT_EQ(soundext_ClearTriggers(), 0);
  // The instance count is missing from the trace because its link answers 3 without recording
  // anything.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"start beep4", "sfx beep4", "voice beep4", "stop beep4", "param 6",
                                               "context beep4 4", "clear"}));
}

// The binder binds the game sound layer before the first screen: a call
// with nothing bound, or with its entry empty, is a binding fault that
// stops the program naming the call, never a silent answer.
TEST_F(ShellSound, ACallWithNothingBoundStopsTheProgramNamingIt) {
  VarnelSound* sound = xsound_Res_Digital_Sound(g_shellSfxResourceFile, "beep4");
  // A full set with one entry emptied, to show that a single empty link fails just as an absent
  // binding does.
  static KsShellSoundLinks s_noStop;
  s_noStop = RecordingLinks();
  s_noStop.stop_all = nullptr;
  // The name expected is that of the link reached first. soundext_SetVolume asks for the instance
  // before anything else, so it stops with 'instance'.
  const struct {
    const KsShellSoundLinks* links;
    std::function<void()> call;
    const char* named;
  } cases[] = {
      {nullptr, [sound] { soundext_Start_Resource_Sound(sound); }, "'start_sound'"},
      {nullptr, [sound] { soundext_Stop_Resource_Sound(sound); }, "'stop_sound'"},
      {nullptr, [sound] { soundext_GetMusicParam(sound, 1); }, "'get_music_param'"},
      {nullptr, [sound] { soundext_SetVolume(sound, 3); }, "'instance'"},
      {nullptr, [] { soundext_ClearTriggers(); }, "'clear_triggers'"},
      {nullptr, [] { j_lolevel_SnStopAllSounds(); }, "'stop_all'"},
      {nullptr, [sound] { soundext_Action_Sonary(VARNEL_SOUND_PAUSE, sound, 0, 0); }, "'action'"},
      {&s_noStop, [] { j_lolevel_SnStopAllSounds(); }, "'stop_all'"},
  };
  for (const auto& c : cases) {
    soundext_Bind(c.links);
    // The call runs in a child process, so the stop ends that process and the loop goes on with
    // the next case.
    EXPECT_DEATH(c.call(), std::string("shell sound call ") + c.named) << c.named;
  }
  // TearDown closes the layer, which calls stop_all. Without this binding the test program itself
  // would stop there.
  const KsShellSoundLinks links = RecordingLinks();
  soundext_Bind(&links);
}

}  // namespace
