/*
 * Opens scenes 190, 191 and 192 in the film host and checks where each one leads, how its actors
 * behave and which music and sound calls it makes. A test writes the film library first, opens a
 * scene, then either runs the film to its end or sets the frame and calls the callbacks by hand.
 * The results are read from the exit code, the actors' fields and the recorded calls. Music and
 * the pending medal are global, so cases and teardown clear them to keep one scene from changing
 * the next.
 */
#include "game98/films/assault.h"

#include <gtest/gtest.h>

#include "film_fixture.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/config/preferences.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

class Assault : public FilmHost {
 protected:
  // The music and the pending medal are global, so both are reset here before the base fixture is
  // torn down.
  void TearDown() override {
    xsound_PurgeGmidSounds();
    shipext_Set_Pending_Medal(0, 255);
    FilmHost::TearDown();
  }
  // All three films get the same length and actors, so a test can open any of the scenes without
  // knowing which film it picks.
  void PutFilms(uint16_t frames, const std::vector<FilmActorCode>& actors) {
    VrfWriter vrf;
    for (const char* film : {"ass1_f", "ass2_f", "ass3_f"}) AddCodedFilm(vrf, film, frames, actors);
    PutSceneLibrary("assault.vrf", vrf);
  }
};

}  // namespace

TEST_F(Assault, TheScenesLeadToThePendingMedal) {
  SetPreferences(0, 0);
  shipext_Set_Pending_Medal(240, 3);
  const struct {
    int scene, next;
  } cases[] = {{190, 191}, {191, 192}, {192, 240}};
  for (const auto& c : cases) {
    // Key 0 lets the film run out and follow its own next scene. Keys 13 and 32 skip, and from
    // each scene a skip goes straight to the pending medal, 240: scene 190 then leaves to 240, not
    // 191.
    for (int key : {0, 13, 32}) {
      PutFilms(6, {{10, 0}, {20, 0}, {50, 1}});
      Open(c.scene, Assault_Play);
      ASSERT_NE(g_assaultFilm, nullptr);
      // The film has 6 frames, so a count below the limit of 60 shows that the scene ended by
      // itself or by the key.
      EXPECT_LT(RunToEnd(60, key), 60);
      EXPECT_EQ(xerror_Get_Varnel_Exit(), key ? 240 : c.next) << c.scene << " key " << key;
      EXPECT_EQ(g_assaultBackgroundHandle, 0);
      shellext_Close_Varnel_Scene(c.scene);
    }
  }
}

// Behaviour words of the dirty-bounds actors: a refresh request redraws
// the whole canvas once; drifting actors move on alternate view times; the
// half-size actor is scaled on the first frame.
TEST_F(Assault, TheActorsBehaviours) {
  PutFilms(60, {});
  Open(190, Assault_Play);
  VarnelActor odd = {}, even = {}, half = {}, refresh = {};
  odd.user2 = 2, even.user2 = 3, half.user2 = 4, refresh.user2 = 1;
  // Over view times 0 to 3 each drifting actor moves twice, one pixel left and one down each time,
  // so both end at -2, 2. The totals alone don't tell the two apart.
  for (int32_t t = 0; t < 4; ++t) {
    Assault_user_Actor(&odd, t);
    Assault_user_Actor(&even, t);
    Assault_user_Actor(&half, t);
  }
  EXPECT_EQ(odd.x, -2);
  EXPECT_EQ(odd.y, 2);
  EXPECT_EQ(even.x, -2);
  EXPECT_EQ(even.y, 2);
  // A fresh actor called at time 0 only must stay put, which pins this behaviour word to the odd
  // times.
  odd = {}, odd.user2 = 2;
  Assault_user_Actor(&odd, 0);
  EXPECT_EQ(odd.x, 0) << "odd view times only";
  // After four calls the scale is still 128, so later frames do not shrink the actor again.
  EXPECT_EQ(half.scale_x, 128);
  EXPECT_EQ(half.scale_y, 128);
  // The request passes through a global: the actor raises it, the next close call turns it into
  // user1 = 1 and clears it, and the close call after that sets user1 back to 0.
  Assault_user_Actor(&refresh, 5);
  Assault_user_Close(g_assaultCloseActor, 5);
  EXPECT_EQ(g_assaultCloseActor->user1, 1) << "blanked and redrawn whole";
  EXPECT_EQ(g_assaultRefreshRequest, 0);
  Assault_user_Close(g_assaultCloseActor, 6);
  EXPECT_EQ(g_assaultCloseActor->user1, 0);
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(190);
}

// Each scene opened alone starts its music at its own part; the hooks follow
// the film; the last scene fades the attack music into its own.
TEST_F(Assault, TheAttackMusicByScene) {
  PutMusicLibrary("inmusic.vrf", {"inattack"});
  PutMusicLibrary("asmusic.vrf", {"malvek"});
  SetPreferences(1, 0);
  // With attack_loaded the attack music is already playing when the scene opens. Scene 191 then
  // makes no opening calls, while the same scene alone starts and scans the music; its hook is the
  // same either way.
  const struct {
    int scene;
    bool attack_loaded;
    std::vector<std::string> open, hooks, close;
  } cases[] = {
      {190, false, {"start inattack", "scan inattack 128 400"}, {"hook inattack 2", "hook inattack 3"}, {}},
      {191, false, {"start inattack", "scan inattack 176 400"}, {"hook inattack 4"}, {}},
      {191, true, {}, {"hook inattack 4"}, {}},
      {192, true, {"fade inattack 0 2100", "start malvek"}, {}, {"fade malvek 0 300"}},
  };
  for (const auto& c : cases) {
    PutFilms(100, {});
    if (c.attack_loaded) {
      ASSERT_NE(Cutscene_FindOrStartMusic("inattack", "inmusic.vrf", -1, 0), nullptr);
    }
    // Cleared after the music is started above, so that start is not counted among the scene's own
    // opening calls.
    calls_.clear();
    Open(c.scene, Assault_Play);
    EXPECT_EQ(calls_, c.open) << c.scene;
    ASSERT_NE(g_assaultMusic, nullptr);
    calls_.clear();
    // The film's frame is set by hand for each call. The callback runs on 90 frames, yet each hook
    // must appear just once.
    for (int frame = 0; frame < 90; ++frame) {
      g_assaultFilm->current_frame = (uint16_t)frame;
      Assault_MusicCallback(g_assaultMusic, frame);
    }
    EXPECT_EQ(calls_, c.hooks) << c.scene;
    calls_.clear();
    // Scene 192 alone fades its music on closing; the other two make no call, so the attack music
    // can carry on into the next scene.
    Assault_CloseMusic();
    EXPECT_EQ(calls_, c.close) << c.scene;
    varnel_task_clear_all();
    // Without the purge the next case would find this music still loaded and the expected start
    // calls would not come.
    xsound_PurgeGmidSounds();
    shellext_Close_Varnel_Scene(c.scene);
  }
}

// The cues play the scene's effects and speech; without effects nothing,
// and the unloaded speech is never touched.
TEST_F(Assault, CuesPlayEffectsAndTheSpeech) {
  VrfWriter effects;
  for (const char* name : {"rbotwalk", "flyby6a", "gunblast", "explo1", "flyby6"}) effects.AddText("VOIC", name, name);
  PutSceneLibrary("sfx.vrf", effects);
  VrfWriter speech;
  speech.AddText("VOIC", "planet", "planet");
  PutSceneLibrary("speech.vrf", speech);
  soundext_OpenResourceFiles();
  // Both scenes load their sounds before any cue is played, so one pass over the cues covers the
  // effects of both.
  for (int scene : {191, 192}) {
    shellext_Open_Varnel_Scene(scene);
    Assault_OpenSounds(nullptr);
    shellext_Close_Varnel_Scene(scene);
  }
  calls_.clear();
  for (int cue = 0; cue <= 7; ++cue) Assault_PlaySoundCue(cue);
  EXPECT_EQ(calls_, (std::vector<std::string>{"sfx rbotwalk", "sfx flyby6a", "sfx gunblast", "sfx explo1",
                                              "voice planet", "sfx flyby6"}));
  // The sounds loaded above have not been reset, so the silence has to come from the effects
  // preference.
  SetPreferences(1, 0);
  calls_.clear();
  for (int cue = 0; cue <= 7; ++cue) Assault_PlaySoundCue(cue);
  EXPECT_TRUE(calls_.empty());
  soundext_ResetSfxCache(1);
  soundext_CloseResourceFiles();
}
