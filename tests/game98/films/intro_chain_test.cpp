/*
 * Runs a table of seven film scenes through the shared film fixture and checks which scene each
 * one leaves for, then how music and speech answer to single film frames. The leading-on tests let
 * the tasks run until the film is over, while the music tests set the film's current frame by hand
 * and call the music's own function. Preferences, loaded films, sounds and the call log outlive a
 * single pass, so each pass sets what it depends on and closes its scene before the next.
 */
#include <gtest/gtest.h>

#include "film_fixture.h"
#include "game98/films/brdg1.h"
#include "game98/films/brdg2.h"
#include "game98/films/intro1.h"
#include "game98/films/intro2.h"
#include "game98/films/klogo.h"
#include "game98/films/ossht7.h"
#include "game98/films/sunshot.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "game98/sound/soundext.h"
#include "port/config/preferences.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

struct ChainFilm {
  const char* name;
  int scene;
  void (*entry)(ShellContext*);
  const char* library;
  const char* film;
  VarnelFilm** loaded;
  int next;
  int intro;  // follows the intro playback mode
  // Expected on some actor once the film is open; null skips that check.
  void (*cue_user)(VarnelActor*, int32_t);
};

// The rows are not in playing order: following next gives 10, 13, 11, 14, then 17, and separately
// 20, 523, then 21. The music tests pick rows 0, 1, 5 and 6 by index, so a row inserted or moved
// here changes which films they open.
const ChainFilm kChain[] = {
    {"intro1", 10, Intro1_Opening, "intro1.vrf", "opening", &g_intro1Film, 13, 1, Intro1_user_SoundAction},
    {"intro2", 11, Intro2_Attack, "intro2.vrf", "int2640a", &g_intro2Film, 14, 1, Intro2_user_SoundAction},
    {"ossht7", 20, Ossht7_Play, "shot7640.vrf", "ossht7", &g_ossht7Film, 523, 1, nullptr},
    {"sunshot", 523, SunShot_Play, "sunshot.vrf", "sunshot1", &g_sunshotFilm, 21, 0, SunShot_user_Sound},
    {"klogo", 24, KLogo_KLogo, "klogo.vrf", "klogo640", &g_klogoFilm, 25, 1, KLogo_user_Sound},
    {"brdg1", 13, Brdg1_Play, "br1_640.vrf", "brg1f640", &g_bridge1Film, 11, 1, Brdg1_user_SpeechAction},
    {"brdg2", 14, Brdg2_Play, "br2_640.vrf", "brdg2_f", &g_bridge2Film, 17, 1, Brdg2_user_SpeechAction},
};

class IntroChain : public FilmHost {
 protected:
  // Every film gets the same two coded actors. The length matters to the callers: 6 frames end
  // quickly, while 200 or 300 keep the frames set by hand, up to 275, inside the film.
  void PutFilm(const ChainFilm& f, uint16_t frames) {
    VrfWriter vrf;
    AddCodedFilm(vrf, f.film, frames, {{50, 1}, {10, 0}});
    PutSceneLibrary(f.library, vrf);
  }
};

}  // namespace

// Each film of the chain plays to its end and leads on; Enter leaves to
// registration unless the intro playback mode binds the film.
TEST_F(IntroChain, EachFilmLeadsOnAtItsEndOrToRegistrationOnEnter) {
  for (const ChainFilm& f : kChain) {
    for (int intro_mode : {0, 1}) {
      for (int key : {0, 13}) {
        g_savedShellPreferences.intro_playback_mode = intro_mode;
        PutFilm(f, 6);
        Open(f.scene, f.entry);
        ASSERT_NE(*f.loaded, nullptr) << f.name;
        if (f.cue_user) {
          EXPECT_NE(ActorWithUser(f.cue_user), nullptr) << f.name;
        }
        EXPECT_LT(RunToEnd(60, key), 60) << f.name;
        // With Enter in intro mode, klogo still goes on to 25, but sunshot has intro 0 and leaves
        // to 26. Without a key the film always goes to its own next scene.
        const bool skipped = key && !(intro_mode && f.intro);
        EXPECT_EQ(xerror_Get_Varnel_Exit(), skipped ? 26 : f.next) << f.name << " mode " << intro_mode << " key "
                                                                    << key;
        EXPECT_EQ(xview_Get_View_Update_Function(), nullptr) << f.name;
        shellext_Close_Varnel_Scene(f.scene);
      }
    }
  }
}

// A film whose library is missing leaves for its next scene on its first
// frames instead of reading a film that is not there.
TEST_F(IntroChain, AMissingLibraryLeadsOnAtOnce) {
  // No library is put in place here, so the loaded film pointer has to stay null after opening.
  for (const ChainFilm& f : kChain) {
    Open(f.scene, f.entry);
    EXPECT_EQ(*f.loaded, nullptr) << f.name;
    EXPECT_LE(RunToEnd(10), 5) << f.name;
    EXPECT_EQ(xerror_Get_Varnel_Exit(), f.next) << f.name;
    shellext_Close_Varnel_Scene(f.scene);
  }
}

namespace {
// Drops the calls that begin with the prefix and keeps the others in order: with "sfx", "start
// inattack" stays. A call shorter than the prefix never matches and is kept.
std::vector<std::string> Without(std::vector<std::string> calls, const std::string& prefix) {
  std::vector<std::string> kept;
  for (const std::string& c : calls)
    if (c.compare(0, prefix.size(), prefix) != 0) kept.push_back(c);
  return kept;
}
}  // namespace

// The attack music carries on when the title left it playing; opened on
// its own the second film starts it at its own part. The first film's
// swells follow the effects preference, the second's hooks do not.
TEST_F(IntroChain, TheAttackMusicCarriesOnOrStartsAtTheFilmsPart) {
  PutMusicLibrary("inmusic.vrf", {"inattack"});
  const struct {
    const ChainFilm* film;
    // True when the music is already loaded before the scene opens.
    bool loaded;
    int sfx;
    std::vector<int> frames;  // music film frames the music function sees
    std::vector<std::string> calls;
  } cases[] = {
      {&kChain[0], false, 1, {235, 275}, {"start inattack", "fade inattack 74 240", "fade inattack 128 120"}},
      {&kChain[0], true, 1, {235}, {"fade inattack 74 240"}},
      {&kChain[0], true, 0, {235, 275}, {}},
      {&kChain[1], false, 1, {63, 80}, {"start inattack", "scan inattack 131 0", "hook inattack 2",
                                        "fade inattack 110 180"}},
      {&kChain[1], true, 0, {63, 80, 110, 155, 260}, {"hook inattack 2", "hook inattack 3", "hook inattack 4"}},
  };
  for (const auto& c : cases) {
    SetPreferences(1, c.sfx);
    PutFilm(*c.film, 300);
    VarnelSound* before = nullptr;
    if (c.loaded) {
      before = Cutscene_LoadMusic("inattack", "inmusic.vrf");
      ASSERT_NE(before, nullptr);
    }
    // Cleared after the early load, so a start in the log can only come from the scene; that is
    // why only the cases with loaded false expect one.
    calls_.clear();
    Open(c.film->scene, c.film->entry);
    VarnelSound* music = xsound_Find_Gmid("inattack");
    ASSERT_NE(music, nullptr);
    if (before) {
      EXPECT_EQ(music, before) << "the loaded music goes on";
    }
    // The time passed is always 0, so the film frame set here is what varies between calls. In the
    // first two cases frame 235 fades to 74, and adding 275 brings the fade back to 128.
    for (int frame : c.frames) {
      (*c.film->loaded)->current_frame = (uint16_t)frame;
      music->user_function(music, 0);
    }
    EXPECT_EQ(Without(calls_, "sfx"), c.calls) << c.film->name << " loaded " << c.loaded << " sfx " << c.sfx;
    // Music left over from this case would be found by the next one, which may expect the scene to
    // start it afresh.
    varnel_task_clear_all();
    xsound_PurgeGmidSounds();
    shellext_Close_Varnel_Scene(c.film->scene);
  }
}

// The bridge crews speak their cues, and the music ducks under them while
// effects are on.
TEST_F(IntroChain, TheBridgeMusicDucksUnderTheSpeech) {
  VrfWriter speech;
  // Each entry is named as the voice call the cue tables below expect.
  for (const char* name : {"sir", "ourvors", "exellent", "theatak", "moveour", "oncesir", "oruun1", "oruun2",
                           "oruun3"})
    speech.AddText("VOIC", name, name);
  PutSceneLibrary("speech.vrf", speech);
  soundext_OpenResourceFiles();
  PutMusicLibrary("inmusic.vrf", {"inattack"});
  PutMusicLibrary("hr1music.vrf", {"hangar"});
  const struct {
    const ChainFilm* film;
    const char* music;
    void (*cue)(int32_t);
    std::vector<int> frames;
    std::vector<std::string> ducking, spoken;
  } cases[] = {
      {&kChain[5], "inattack", Brdg1_HandleSpeechAction, {1, 140},
       {"fade inattack 74 60", "fade inattack 128 60"},
       {"voice sir", "voice ourvors", "voice exellent", "voice theatak", "voice moveour", "voice oncesir"}},
      {&kChain[6], "hangar", Brdg2_HandleSpeechAction, {5, 60},
       {"fade hangar 74 120", "fade hangar 128 120"}, {"voice oruun1", "voice oruun2", "voice oruun3"}},
  };
  for (const auto& c : cases) {
    for (int sfx : {1, 0}) {
      SetPreferences(1, sfx);
      PutFilm(*c.film, 200);
      calls_.clear();
      Open(c.film->scene, c.film->entry);
      VarnelSound* music = xsound_Find_Gmid(c.music);
      ASSERT_NE(music, nullptr) << c.film->name;
      EXPECT_EQ(calls_.front().compare(0, 6, "start "), 0) << c.film->name;
      // The start has been checked, so the log now holds only what the frames and cues cause.
      calls_.clear();
      for (int frame : c.frames) {
        (*c.film->loaded)->current_frame = (uint16_t)frame;
        music->user_function(music, 0);
      }
      // These eight cues yield six lines for brdg1 and three for brdg2, so some of them must pass
      // without a sound.
      for (int cue = 0; cue <= 7; ++cue) c.cue(cue);
      std::vector<std::string> expected;
      // The fades come first because the frames run before the cues. With effects off the list
      // stays empty: neither a fade nor a voice may be logged.
      if (sfx) {
        expected = c.ducking;
        expected.insert(expected.end(), c.spoken.begin(), c.spoken.end());
      }
      EXPECT_EQ(calls_, expected) << c.film->name << " sfx " << sfx;
      varnel_task_clear_all();
      xsound_PurgeGmidSounds();
      shellext_Close_Varnel_Scene(c.film->scene);
    }
  }
  soundext_CloseResourceFiles();
}
