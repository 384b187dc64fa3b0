#include "varnel/xsound.h"

#include "varnel/xmemptr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/vrf_writer.h"
#include "varnel_test_fixture.h"

using vantis_test::VrfWriter;

namespace {

struct Action {
  int32_t code;
  VarnelSound* sound;
  int32_t a, b;
};
std::vector<Action> g_actions;
int32_t g_action_result = 0;

int32_t RecordAction(int32_t code, VarnelSound* sound, int32_t a, int32_t b) {
  g_actions.push_back({code, sound, a, b});
  return g_action_result;
}

class Sounds : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    g_actions.clear();
    g_action_result = 0;
    xsound_Open_Sound();
    xsound_Set_Sound_Action_Function(&RecordAction);
    VrfWriter vrf;
    vrf.AddText("ADLB", "Theme1", "theme-bytes").AddText("VOIC", "click", "click").AddText("GMID", "Other", "gm");
    host_.PutFile(0, "SND.VRF", vrf.Build());
    library_ = xres_Open_Resource("SND.VRF");
    ASSERT_NE(library_, nullptr);
    host_.MutableTable().music_load = nullptr;  // load music from the library
    ASSERT_EQ(varnel_set_host(host_.Table()), 1);
    handles_ = xmemhdl_Count_Handles();
  }
  void TearDown() override {
    xsound_Close_Sound();
    xsound_Set_Sound_Action_Function(nullptr);
    VarnelHosted::TearDown();
  }
  int Count() {
    int n = 0;
    for (VarnelSound* s = xsound_Ask_Sound_List(); s; s = s->next) ++n;
    return n;
  }
  std::vector<int32_t> Codes() {
    std::vector<int32_t> codes;
    for (const Action& a : g_actions) codes.push_back(a.code);
    return codes;
  }
  VarnelResFile* library_ = nullptr;
  int32_t handles_ = 0;  // in use before the test's sounds
};

TEST_F(Sounds, LoadsMusicAndDigitalSoundsFromTheLibrary) {
  VarnelSound* music = xsound_Res_Music(library_, "Theme1");  // the host names ADLB
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->type, (VarnelResType)VARNEL_RES_ADLB);
  EXPECT_EQ(std::string(music->name), "theme1");
  EXPECT_EQ(music->kind, VARNEL_SOUND_KIND_MUSIC);
  EXPECT_EQ(music->flags, VARNEL_SOUND_OWNS_DATA);
  EXPECT_EQ(music->size, 11u);
  EXPECT_EQ(std::string(static_cast<const char*>(xmemhdl_Lock_Handle(music->data)), 11), "theme-bytes");
  EXPECT_EQ(xsound_Find_Gmid("THEME1"), music);
  EXPECT_EQ(xsound_Find_Gmid("Other"), nullptr);  // a GMID, not the host's type
  VarnelSound* click = xsound_Res_Digital_Voice("click");
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->kind, VARNEL_SOUND_KIND_DIGITAL);
  EXPECT_EQ(xsound_Ask_Sound_List(), click);  // newest first
  EXPECT_EQ(xsound_Find_Sound_Type("CLICK", VARNEL_RES_VOIC), click);
  EXPECT_EQ(xsound_Res_Digital_Sound(library_, "missing"), nullptr);
  EXPECT_EQ(xsound_Res_Digital_Sound(nullptr, "click"), nullptr);
  EXPECT_EQ(Count(), 2);
}

TEST_F(Sounds, HostMusicLoaderTakesOverWhenPresent) {
  VarnelSound own{};
  host_.music_load_result = &own;
  host_.MutableTable() = *vantis_test::VarnelHostFake().Table();
  host_.MutableTable().context = &host_;
  ASSERT_EQ(varnel_set_host(host_.Table()), 1);
  EXPECT_EQ(xsound_Res_Music(library_, "Theme1"), &own);
  EXPECT_EQ(host_.music_loads, std::vector<std::string>{"Theme1"});
  EXPECT_EQ(Count(), 0);
}

TEST_F(Sounds, KeptSoundSurvivesOneFreeAndKeepableSurvivesAll) {
  static int calls;
  calls = 0;
  VarnelSound* kept = xsound_Res_Music(library_, "Theme1");
  VarnelSound* forever = xsound_Res_Digital_Sound(library_, "click");
  xsound_Set_Sound_Keep(kept);
  xsound_Set_Sound_Keepable(forever);
  xsound_Set_Sound_User_Keep(forever);
  auto count_call = [](VarnelSound*, int32_t) { ++calls; };
  xsound_Set_Sound_User_Function(kept, count_call);
  xsound_Set_Sound_User_Function(forever, count_call);
  xsound_User_Sounds(5);
  EXPECT_EQ(calls, 2);

  xsound_Free_Sounds(xsound_Ask_Sound_List());
  EXPECT_EQ(Count(), 2);
  EXPECT_FALSE(xsound_Is_Sound_Keep(kept));
  EXPECT_EQ(xsound_Get_Sound_User_Function(kept), nullptr);  // no user keep
  EXPECT_NE(xsound_Get_Sound_User_Function(forever), nullptr);
  EXPECT_TRUE(g_actions.empty());

  xsound_Free_Sounds(xsound_Ask_Sound_List());
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(xsound_Ask_Sound_List(), forever);
  ASSERT_EQ(g_actions.size(), 1u);
  EXPECT_EQ(g_actions[0].code, VARNEL_SOUND_STOP);
  EXPECT_EQ(g_actions[0].sound, kept);
  EXPECT_EQ(host_.music_releases.size(), 1u);  // music tells the host

  xsound_Purge_All_Sounds();  // clears keepable too
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(xmemhdl_Count_Handles(), handles_);
}

// The free function hears of every record the framework frees, once and
// while the record is still whole, and of no record that survives.
TEST_F(Sounds, TheFreeFunctionHearsOfEveryFreedRecord) {
  static std::vector<VarnelSound*> freed;
  static std::vector<std::string> names;
  freed.clear();
  names.clear();
  xsound_Set_Sound_Free_Function([](VarnelSound* sound) {
    freed.push_back(sound);
    names.emplace_back(sound->name, strnlen(sound->name, 8));
  });
  VarnelSound* kept = xsound_Res_Music(library_, "Theme1");
  VarnelSound* plain = xsound_Res_Digital_Sound(library_, "click");
  xsound_Set_Sound_Keep(kept);
  xsound_Free_Sounds(xsound_Ask_Sound_List());
  EXPECT_EQ(freed, std::vector<VarnelSound*>{plain});
  xsound_Free_Sounds(xsound_Ask_Sound_List());
  EXPECT_EQ(freed, (std::vector<VarnelSound*>{plain, kept}));
  EXPECT_EQ(names, (std::vector<std::string>{"click", "theme1"}));

  VarnelSound* keepable = xsound_Res_Digital_Sound(library_, "click");
  xsound_Set_Sound_Keepable(keepable);
  xsound_Purge_All_Sounds();
  EXPECT_EQ(freed.back(), keepable);
  EXPECT_EQ(freed.size(), 3u);

  // Opening the module removes the function, as it removes the action function.
  xsound_Open_Sound();
  xsound_Set_Sound_Action_Function(&RecordAction);
  xsound_Free_Sound(xsound_Res_Digital_Sound(library_, "click"));
  EXPECT_EQ(freed.size(), 3u);
  EXPECT_EQ(Count(), 0);
}

TEST_F(Sounds, CopiedMusicInheritsTheDataOfItsSource) {
  VarnelSound* source = xsound_Res_Music(library_, "Theme1");
  VarnelHandle data = source->data;
  VarnelSound* copy = xsound_Alloc_Sound(0, 16, 0);
  ASSERT_NE(copy, nullptr);
  copy->kind = VARNEL_SOUND_KIND_DIGITAL;
  xsound_Copy_Sound_Data(copy, source);
  EXPECT_EQ(copy->data, data);
  EXPECT_EQ(copy->music_link, copy);
  EXPECT_EQ(std::string(copy->name), "theme1");
  EXPECT_FALSE(xsound_Is_Discard_Sound_Data(copy));
  xsound_Copy_Sound_Data(copy, copy);  // nothing

  xsound_Free_Sound(source);  // the copy becomes the owner
  EXPECT_NE(xmemhdl_Lock_Handle(data), nullptr);
  EXPECT_TRUE(xsound_Is_Discard_Sound_Data(copy));
  xsound_Free_Sound(copy);
  EXPECT_EQ(xmemhdl_Lock_Handle(data), nullptr);

  // The other way round: freeing the copy first leaves the source's data.
  source = xsound_Res_Music(library_, "Theme1");
  copy = xsound_Alloc_Sound(0, 0, 0);
  xsound_Copy_Sound_Data(copy, source);
  xsound_Free_Sound(copy);
  EXPECT_NE(xmemhdl_Lock_Handle(source->data), nullptr);
}

TEST_F(Sounds, ActionsAreSentOnlyForSoundsAndOnlyWithAFunction) {
  VarnelSound* s = xsound_Res_Digital_Sound(library_, "click");
  g_action_result = 7;
  EXPECT_EQ(xsound_Start_Music(nullptr), 7);  // sent even for a null sound
  xsound_Set_Sound_Volume(nullptr, 3);
  xsound_Start_SFX(s);
  xsound_Start_Speech(s);
  xsound_Set_Sound_Volume(s, -3);
  xsound_Set_Sound_Fade(s, 1, 2);
  xsound_Set_Sound_Pan(s, 4);
  xsound_Set_Sound_Pan_Fade(s, 5, 6);
  xsound_Pause_Sounds();
  EXPECT_EQ(xsound_Resume_Sounds(), 7);
  xsound_Stop_Sound(s);
  EXPECT_EQ(Codes(), (std::vector<int32_t>{3, 4, 5, 7, 8, 9, 10, 1, 2, 6}));
  EXPECT_EQ(g_actions[3].a, -3);
  EXPECT_EQ(g_actions[4].b, 2);
  EXPECT_EQ(g_actions[0].sound, nullptr);

  xsound_Set_Sound_Action_Function(nullptr);
  g_actions.clear();
  EXPECT_EQ(xsound_Start_Music(s), 0);
  xsound_Free_Sound(s);
  EXPECT_TRUE(g_actions.empty());
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(xmemhdl_Count_Handles(), handles_);
}

// A song handing over to the next frees sounds from inside the per-frame
// walk: its own, the next one in the list, or one already visited. The walk
// goes on over the sounds that remain, each called once, and touches no freed
// record (the sanitizers would report it).
TEST_F(Sounds, UserFunctionsMayFreeSoundsDuringTheWalk) {
  static std::vector<std::string> called;
  static VarnelSound* victim;
  struct Case {
    const char* what;
    int frees;  // 0 itself, 1 the next sound, 2 the one before it
  };
  for (const Case& c : {Case{"itself", 0}, Case{"the next sound", 1}, Case{"the sound before", 2}}) {
    SCOPED_TRACE(c.what);
    called.clear();
    // The list runs newest first: d, c, b, a. The function on c frees.
    VarnelSound* a = xsound_Res_Digital_Sound(library_, "click");
    VarnelSound* b = xsound_Res_Digital_Sound(library_, "click");
    VarnelSound* cs = xsound_Res_Music(library_, "Theme1");
    VarnelSound* d = xsound_Res_Digital_Sound(library_, "click");
    for (VarnelSound* s : {a, b, cs, d}) s->unused = (int16_t)(s == a ? 'a' : s == b ? 'b' : s == cs ? 'c' : 'd');
    victim = c.frees == 0 ? cs : c.frees == 1 ? b : d;
    auto note = [](VarnelSound* s, int32_t) { called.emplace_back(1, (char)s->unused); };
    auto note_and_free = [](VarnelSound* s, int32_t) {
      called.emplace_back(1, (char)s->unused);
      xsound_Free_Sound(victim);
    };
    for (VarnelSound* s : {a, b, d}) xsound_Set_Sound_User_Function(s, note);
    xsound_Set_Sound_User_Function(cs, note_and_free);
    xsound_User_Sounds(1);
    std::vector<std::string> expected{"d", "c", "b", "a"};
    if (c.frees == 1) expected = {"d", "c", "a"};
    EXPECT_EQ(called, expected);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(xsound_Find_Gmid("Theme1") != nullptr, c.frees != 0);
    victim = nullptr;
    xsound_User_Sounds(2);  // the list stays whole for the next frame
    EXPECT_EQ(called.size(), expected.size() + 3);
    xsound_Purge_All_Sounds();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(xmemhdl_Count_Handles(), handles_);
  }
}

// The host's free function may itself free another sound while the framework
// frees a list (a cached song dropping its companion): the list walk survives.
TEST_F(Sounds, FreeFunctionMayFreeAnotherSoundDuringAListFree) {
  static VarnelSound* companion;
  static int frees;
  frees = 0;
  VarnelSound* last = xsound_Res_Digital_Sound(library_, "click");
  companion = xsound_Res_Digital_Sound(library_, "click");
  VarnelSound* song = xsound_Res_Music(library_, "Theme1");
  (void)last;
  ASSERT_EQ(xsound_Ask_Sound_List(), song);  // song, companion, last
  xsound_Set_Sound_Free_Function([](VarnelSound* sound) {
    ++frees;
    if (sound->kind == VARNEL_SOUND_KIND_MUSIC && companion) {
      VarnelSound* c = companion;
      companion = nullptr;
      xsound_Free_Sound(c);
    }
  });
  xsound_Free_Sounds(xsound_Ask_Sound_List());
  EXPECT_EQ(frees, 3);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(xmemhdl_Count_Handles(), handles_);
  xsound_Set_Sound_Free_Function(nullptr);
}

TEST_F(Sounds, UserFreesPurgesAndSceneReset) {
  VarnelSound* music = xsound_Res_Music(library_, "Theme1");
  VarnelSound* other = xsound_Res_Sound_Data(library_, VARNEL_RES_GMID, "Other", VARNEL_SOUND_KIND_MUSIC);
  VarnelSound* click = xsound_Res_Digital_Sound(library_, "click");
  xsound_Free_Sound_From_User(click);
  xsound_Free_User_Sounds(xsound_Ask_Sound_List());
  EXPECT_EQ(Count(), 2);
  xsound_Set_Sound_Keepable(music);
  xsound_PurgeGmidSounds();  // music types go, keepable or not
  EXPECT_EQ(Count(), 0);
  (void)other;
  click = xsound_Res_Digital_Sound(library_, "click");
  xsound_ResetSceneList();
  EXPECT_EQ(Count(), 0);
  EXPECT_NE(xmemhdl_Lock_Handle(click->data), nullptr);  // forgotten, not freed
  xmemhdl_Free_Handle(click->data);
  xmemptr_Free_System_Pointer(click);
}

}  // namespace
