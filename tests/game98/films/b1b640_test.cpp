/*
 * Opens scene 27 and the launch scenes 310 to 313 and checks the film each one loads, its exits,
 * its painted backdrop, its music and its speech. All of them share one entry function and one set
 * of globals, with the scene number choosing the film and the next scene. Tests write the film
 * library before opening a scene, since the film is loaded on opening. They then run the film
 * through, or set its frame and call the music and sound callbacks directly, and compare the
 * recorded calls.
 */
#include "game98/films/b1b640.h"

#include <gtest/gtest.h>

#include <cstring>

#include "film_fixture.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "game98/world/flight.h"
#include "port/config/preferences.h"
#include "port/legacy/crt_random.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xsound.h"

using namespace vantis_test;

namespace {

class LaunchFilm : public FilmHost {
 protected:
  // Training level, course level and captions are globals that outlive a scene; they go back to
  // zero so that later tests do not start from this one's progress.
  void TearDown() override {
    xsound_PurgeGmidSounds();
    shipext_Set_Train_Level(0);
    g_missionRuntimeState.courseLevel = 0;
    std::memset(g_b1b640Captions, 0, sizeof g_b1b640Captions);
    FilmHost::TearDown();
  }
  // The library holds all five films with the same frames and actors, so only the film's name can
  // show which one a scene chose.
  void PutFilms(uint16_t frames, const std::vector<FilmActorCode>& actors) {
    VrfWriter vrf;
    for (const char* film : {"formup", "tendt_f", "tendk_f", "tendp_f", "tendd_f"})
      AddCodedFilm(vrf, film, frames, actors);
    PutSceneLibrary("b1b_640.vrf", vrf);
  }
  // The name is read up to 8 characters at most, because a name that fills the field may have no
  // terminator. With no film loaded the result is an empty string.
  static std::string LoadedName() {
    return g_b1b640Film ? std::string(g_b1b640Film->name, strnlen(g_b1b640Film->name, 8)) : "";
  }
  // Returns the recorded calls that do not begin with the prefix, in their order, and leaves the
  // record itself unchanged.
  static std::vector<std::string> Without(const std::string& prefix) {
    std::vector<std::string> kept;
    for (const std::string& c : calls_)
      if (c.compare(0, prefix.size(), prefix) != 0) kept.push_back(c);
    return kept;
  }
};

}  // namespace

TEST_F(LaunchFilm, TheCaptionFollowsTrainingProgress) {
  // The variant depends on more than the scene: scene 310 with choice 2 gives 2 at level 4 but 3
  // at level 7. Scene 27 gives 0 even at level 9.
  const struct {
    int scene, chosen, level;
    int16_t variant;
  } cases[] = {{27, 0, 9, 0}, {310, 2, 4, 2}, {310, 2, 7, 3}, {311, 3, 4, 1}, {313, 0, 1, 1}, {312, 4, 6, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(B1b640_CaptionVariant(c.scene, c.chosen, c.level), c.variant)
        << c.scene << " " << c.chosen << " " << c.level;
}

// Each scene plays its craft's film and leaves by its own rule.
TEST_F(LaunchFilm, EachSceneRunsItsFilmAndLeavesByItsRule) {
  // The exits differ by scene when the film runs out, but a skip from any launch scene leads to
  // 115, and from scene 27 to 26.
  const struct {
    int scene;
    const char* film;
    int next, skip;
  } cases[] = {{27, "formup", 20, 26}, {310, "tendt_f", 290, 115}, {311, "tendk_f", 291, 115},
               {312, "tendp_f", 292, 115}, {313, "tendd_f", 296, 115}};
  SetPreferences(0, 0);
  for (const auto& c : cases) {
    for (int key : {0, 13}) {
      PutFilms(6, {{10, 1}});
      Open(c.scene, B1b640_Play);
      // The name must be checked before the run, while the film is sure to be loaded.
      ASSERT_EQ(LoadedName(), c.film);
      EXPECT_LT(RunToEnd(60, key), 60) << c.scene;
      EXPECT_EQ(xerror_Get_Varnel_Exit(), key ? c.skip : c.next) << c.scene << " key " << key;
      EXPECT_EQ(g_b1b640BackgroundHandle, 0);
      shellext_Close_Varnel_Scene(c.scene);
    }
  }
}

// A stamp actor is painted into the backdrop and then dropped (word 0),
// kept as the scrolling backdrop (1) or kept as an ordinary actor (other).
TEST_F(LaunchFilm, StampActorsByTheirSecondWord) {
  for (int16_t word : {0, 1, 2}) {
    PutFilms(6, {{20, word}});
    Open(27, B1b640_Play);
    VarnelActor* kept = nullptr;
    // The film code's first word ends up in user1, so the stamp actor is found by its 20. Finding
    // none means that it was dropped after painting.
    for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next)
      if (a->user1 == 20) kept = a;
    EXPECT_EQ(kept != nullptr, word != 0) << word;
    if (kept) {
      // Only word 1 may give the kept actor the background draw function; word 2 must keep a
      // different one.
      EXPECT_EQ(kept->draw_function == B1b640_draw_Background, word == 1) << word;
    }
    const uint8_t* backdrop = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(g_b1b640BackgroundHandle));
    ASSERT_NE(backdrop, nullptr);
    // The backdrop is 640 by 480 at one byte a pixel. Any non-zero byte shows that the stamp was
    // painted, which must hold for all three words, dropped actor or not.
    int painted = 0;
    for (int i = 0; i < 640 * 480; ++i) painted += backdrop[i] != 0;
    xmemhdl_Unlock_Handle(g_b1b640BackgroundHandle);
    EXPECT_GT(painted, 0) << word;
    varnel_task_clear_all();
    shellext_Close_Varnel_Scene(27);
  }
}

// A jittering actor draws from its index; the index resets when the actor
// does not shake or on the parity of its index, else draws a random value.
TEST_F(LaunchFilm, JitterShakesByAtMostOnePixel) {
  VarnelActor actor = {};
  actor.user2 = 0;
  actor.tag = 5;
  B1b640_user_Jitter(&actor, 3);
  EXPECT_EQ(actor.tag, 0) << "a still actor";
  // Index 3 and time 7 are both odd, so the index falls back to 0 and no random value is drawn.
  actor.user2 = 1;
  actor.tag = 3;
  B1b640_user_Jitter(&actor, 7);
  EXPECT_EQ(actor.tag, 0) << "same parity";
  // The generator is seeded twice with the same value: once to learn the next draw, and again so
  // that the actor draws that same number. The mask keeps it within 0 to 7, the eight places of
  // the jitter tables.
  KsCrtRandom_Seed(99);
  const int expected = KsCrtRandom_Next() & 7;
  KsCrtRandom_Seed(99);
  // Index 2 is even and time 7 is odd, so this call takes the random path.
  actor.tag = 2;
  B1b640_user_Jitter(&actor, 7);
  EXPECT_EQ(actor.tag, expected);
  for (int i = 0; i < 8; ++i) {
    EXPECT_LE(std::abs(g_b1b640JitterX[i]), 1);
    EXPECT_LE(std::abs(g_b1b640JitterY[i]), 1);
  }
}

// The hangar music, left playing by the hangar film, ducks under the
// speech when effects are on; the battle music fades when a launch ends.
TEST_F(LaunchFilm, TheHangarMusicDucksUnderTheSpeech) {
  PutMusicLibrary("hr1music.vrf", {"hangar"});
  PutMusicLibrary("bl1music.vrf", {"trofight"});
  for (int sfx : {1, 0}) {
    SetPreferences(1, sfx);
    PutFilms(60, {});
    // The hangar music has to be playing before the scene opens, since the film looks it up and
    // does not start it; the record is cleared so that this start is not counted.
    ASSERT_NE(Cutscene_FindOrStartMusic("hangar", "hr1music.vrf", -1, 0), nullptr);
    calls_.clear();
    Open(310, B1b640_Play);
    ASSERT_NE(g_b1b640Music, nullptr);
    EXPECT_EQ(g_b1b640HangarMusic, xsound_Find_Gmid("hangar"));
    // The frames go upward because the callback acts on the film's progress; the hook and the
    // fades are expected in this order.
    for (int frame : {10, 30, 40}) {
      g_b1b640Film->current_frame = (uint16_t)frame;
      B1b640_MusicCallback(g_b1b640Music, 0);
    }
    std::vector<std::string> expected = {"start trofight", "hook hangar 2"};
    if (sfx) expected = {"start trofight", "fade hangar 84 120", "hook hangar 2", "fade hangar 128 120"};
    // Speech calls are left out of the comparison, so only the music calls and their order are
    // judged.
    EXPECT_EQ(Without("voice"), expected) << "sfx " << sfx;
    calls_.clear();
    B1b640_CloseMusic();
    EXPECT_EQ(calls_, std::vector<std::string>{"fade trofight 0 120"});
    varnel_task_clear_all();
    xsound_PurgeGmidSounds();
    shellext_Close_Varnel_Scene(310);
  }
  shellext_Open_Varnel_Scene(27);
  calls_.clear();
  B1b640_CloseMusic();
  EXPECT_TRUE(calls_.empty()) << "the formation leaves the battle music playing";
  shellext_Close_Varnel_Scene(27);
}

// The speech of each variant, started by cues 1-3; nothing without effects.
TEST_F(LaunchFilm, TheVariantChoosesTheSpeech) {
  VrfWriter speech;
  for (const char* name : {"amberled", "stayclos", "dontwory", "tryagain", "notbad", "stilneed", "excellnt",
                           "redycmbt"})
    speech.AddText("VOIC", name, name);
  PutSceneLibrary("speech.vrf", speech);
  soundext_OpenResourceFiles();
  ASSERT_NE(g_shellSpeechResourceFile, nullptr);
  const struct {
    // Cues 0 and 4 are silent in each variant. Variant 0 has two voices for cues 1 to 3, so one of
    // those cues plays nothing there.
    int16_t variant;
    std::vector<std::string> voices;
  } cases[] = {{0, {"voice amberled", "voice stayclos"}},
               {1, {"voice amberled", "voice dontwory", "voice tryagain"}},
               {2, {"voice amberled", "voice notbad", "voice stilneed"}},
               {3, {"voice amberled", "voice excellnt", "voice redycmbt"}}};
  for (const auto& c : cases) {
    // Nothing is closed between the cases, so opening with a new variant must replace the speech
    // of the one before.
    B1b640_OpenSounds(nullptr, nullptr, c.variant);
    calls_.clear();
    for (int cue = 0; cue <= 4; ++cue) B1b640_PlaySoundCue(cue);
    EXPECT_EQ(calls_, c.voices) << c.variant;
  }
  SetPreferences(1, 0);
  // With effects off the opening returns null and the cues must cope with having no speech.
  EXPECT_EQ(B1b640_OpenSounds(nullptr, nullptr, 1), nullptr);
  calls_.clear();
  for (int cue = 1; cue <= 3; ++cue) B1b640_PlaySoundCue(cue);
  EXPECT_TRUE(calls_.empty());
  soundext_CloseResourceFiles();
}
