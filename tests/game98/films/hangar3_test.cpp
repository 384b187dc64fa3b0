#include "game98/films/hangar3.h"

#include <gtest/gtest.h>

#include <cstring>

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
#include "varnel/xtimer.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

class Hangar3 : public FilmHost {
 protected:
  void TearDown() override {
    xsound_PurgeGmidSounds();
    shipext_Set_Pending_Tour_Cutscene(0);
    music_tick_ = 0;
    xtimer_Set_FrameRatePreset(2);
    FilmHost::TearDown();
  }
  // Every film of the module in one library, each with a cue actor, a
  // dirty-bounds actor and a stamp actor.
  void PutFilms(uint16_t frames) {
    VrfWriter vrf;
    for (const char* film : {"launch2f", "hang3k_f", "hang3p_f", "hang3t_f", "retk_f", "retp_f", "rett_f", "retd_f",
                             "hang3d_f"})
      AddCodedFilm(vrf, film, frames, {{50, 1}, {10, 0}, {20, 0}});
    PutSceneLibrary("hgr3_640.vrf", vrf);
  }
  static std::string LoadedName() {
    return g_hangar3Film ? std::string(g_hangar3Film->name, strnlen(g_hangar3Film->name, 8)) : "";
  }
};

}  // namespace

// Each scene plays its own film and leaves where its exit rule says, at the
// film's end and on a key.
TEST_F(Hangar3, EachSceneRunsItsFilmAndLeavesByItsRule) {
  const struct {
    int scene;
    const char* film;
    int next, skip, skip_intro;
  } cases[] = {
      {17, "launch2f", 27, 26, 27}, {83, "hang3k_f", 30, 30, 30},  {250, "rett_f", 260, 260, 260},
      {251, "retk_f", 260, 260, 260}, {252, "retp_f", 260, 260, 260}, {253, "retd_f", 260, 260, 260},
      {282, "hang3d_f", 4, 4, 4},     {286, "hang3k_f", 4, 4, 4},     {287, "hang3p_f", 4, 4, 4},
      {288, "hang3t_f", 4, 4, 4},
  };
  SetPreferences(0, 0);
  shipext_Set_Pending_Tour_Cutscene(260);
  for (const auto& c : cases) {
    EXPECT_STREQ(Hangar3_FilmName(c.scene), c.film);
    for (int intro_mode : {0, 1}) {
      for (int key : {0, 13}) {
        g_savedShellPreferences.intro_playback_mode = intro_mode;
        PutFilms(6);
        Open(c.scene, Hangar3_Play);
        ASSERT_EQ(LoadedName(), c.film) << c.scene;
        EXPECT_NE(ActorWithUser(Hangar3_user_DirtyBounds), nullptr) << c.scene;
        EXPECT_EQ(ActorWithUser(Hangar3_user_SoundAction) != nullptr, true) << c.scene;
        EXPECT_EQ(xtimer_Get_FrameRatePreset(), c.scene == 17 ? 4 : 2) << c.scene;
        EXPECT_LT(RunToEnd(60, key), 60) << c.scene;
        const int expected = !key ? c.next : intro_mode ? c.skip_intro : c.skip;
        EXPECT_EQ(xerror_Get_Varnel_Exit(), expected) << c.scene << " mode " << intro_mode << " key " << key;
        EXPECT_EQ(xtimer_Get_FrameRatePreset(), 2) << "the continuation leaves preset 4";
        EXPECT_EQ(g_hangar3BackgroundHandle, 0) << c.scene;
        shellext_Close_Varnel_Scene(c.scene);
      }
    }
  }
  // A scene the module does not know plays the launch and has no exit test.
  EXPECT_STREQ(Hangar3_FilmName(99), "launch2f");
  EXPECT_EQ(Hangar3_OpensMusic(99), 1);
}

// Stamp actors are drawn into the backdrop and dropped from the film.
TEST_F(Hangar3, StampActorsGoIntoTheBackdrop) {
  PutFilms(6);
  Open(17, Hangar3_Play);
  ASSERT_NE(g_hangar3Film, nullptr);
  int actors = 0;
  for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next) actors += a->user1 == 20;
  EXPECT_EQ(actors, 0);
  const uint8_t* backdrop = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(g_hangar3BackgroundHandle));
  ASSERT_NE(backdrop, nullptr);
  int painted = 0;
  for (int i = 0; i < 640 * 480; ++i) painted += backdrop[i] != 0;
  xmemhdl_Unlock_Handle(g_hangar3BackgroundHandle);
  EXPECT_GT(painted, 0);
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(17);
}

// Only the launch opens music and effects in this front end: it keeps a
// playing hangar piece, and in both cases queues the hand-over to the
// launch music at the hangar piece's next trigger.
TEST_F(Hangar3, TheLaunchHandsTheHangarMusicOverToTheBattleMusic) {
  PutMusicLibrary("hr1music.vrf", {"hangar"});
  PutMusicLibrary("bl1music.vrf", {"trofight"});
  const std::vector<std::string> hand_over = {"clear triggers", "context hangar 1", "queue 8 trofight 0 0",
                                              "queue 281 hangar 0 0", "queue end"};
  for (bool playing : {false, true}) {
    PutFilms(6);
    if (playing) {
      ASSERT_NE(Cutscene_FindOrStartMusic("hangar", "hr1music.vrf", -1, 0), nullptr);
    }
    calls_.clear();
    Open(17, Hangar3_Play);
    std::vector<std::string> expected = hand_over;
    if (!playing) expected.insert(expected.begin(), {"start hangar", "scan hangar 96 400"});
    std::vector<std::string> music;
    for (const std::string& c : calls_)
      if (c.compare(0, 3, "sfx") != 0) music.push_back(c);
    EXPECT_EQ(music, expected) << "hangar playing " << playing;
    VarnelSound* battle = xsound_Find_Gmid("trofight");
    ASSERT_NE(battle, nullptr);
    EXPECT_NE(battle->flags & VARNEL_SOUND_KEEP, 0);
    varnel_task_clear_all();
    xsound_PurgeGmidSounds();
    shellext_Close_Varnel_Scene(17);
  }
}

// Tour returns and departures open no music and load no effects here, so
// their cue actors play nothing; the launch's cues play its two effects.
TEST_F(Hangar3, OnlyTheLaunchOpensMusicAndEffects) {
  VrfWriter effects;
  for (const char* name : {"flyby8", "flyby2"}) effects.AddText("VOIC", name, name);
  PutSceneLibrary("sfx.vrf", effects);
  soundext_OpenResourceFiles();
  ASSERT_NE(g_shellSfxResourceFile, nullptr);
  for (int scene : {17, 250, 282}) {
    PutFilms(6);
    Open(scene, Hangar3_Play);
    calls_.clear();
    for (int cue : {1, 2, 3, 4}) Hangar3_HandleSoundAction(cue);
    int sfx = 0;
    for (const std::string& c : calls_) sfx += c.compare(0, 3, "sfx") == 0;
    EXPECT_EQ(sfx, scene == 17 ? 3 : 0) << scene;
    EXPECT_EQ(xsound_Find_Gmid("hangar"), nullptr) << "no library: nothing found";
    varnel_task_clear_all();
    soundext_ResetSfxCache(1);
    shellext_Close_Varnel_Scene(scene);
  }
  soundext_CloseResourceFiles();
}

// Closing a departure queues the transition at the launch piece's trigger
// and jumps it there; a user exit, or a launch piece that is not loaded,
// starts the transition at once so the front end's wait for it ends.
TEST_F(Hangar3, ADepartureClosesIntoTheTransitionMusic) {
  PutMusicLibrary("hr2music.vrf", {"launch", "tran"});
  const std::vector<std::string> queued = {"clear triggers", "context launch 1", "queue 8 tran 0 0",
                                           "queue 281 launch 0 0", "queue 269 tran 95 300", "queue end"};
  const std::vector<std::string> start_now = {"clear triggers", "start tran", "fade tran 95 300"};
  const struct {
    bool launch_loaded;
    bool sudden;
    int32_t tick;
  } cases[] = {{true, false, 250}, {true, false, 900}, {true, true, 250}, {false, false, 0}};
  for (const auto& c : cases) {
    shellext_Open_Varnel_Scene(286);
    // A user exit purges the music; the launch piece is loaded again after
    // it to reach the branch where both hold.
    if (c.sudden) shellext_Sudden_Scene_End();
    if (c.launch_loaded) {
      ASSERT_NE(Cutscene_FindOrStartMusic("launch", "hr2music.vrf", 32, 400), nullptr);
    }
    music_tick_ = c.tick;
    calls_.clear();
    Hangar3_CloseMusic();
    std::vector<std::string> expected;
    if (c.launch_loaded) {
      expected = queued;
      expected.push_back("jump launch 1 4 " + std::to_string(c.tick > 400 ? 400 : c.tick));
      if (c.sudden) expected.insert(expected.end(), start_now.begin(), start_now.end());
    } else {
      expected = start_now;
      expected.insert(expected.begin(), "clear triggers");
    }
    EXPECT_EQ(calls_, expected) << "loaded " << c.launch_loaded << " sudden " << c.sudden << " tick " << c.tick;
    xsound_PurgeGmidSounds();
    shellext_Close_Varnel_Scene(286);
  }
}

// The other closes fade what the scene played.
TEST_F(Hangar3, ReturnsFadeTheirMusic) {
  PutMusicLibrary("pnmusic.vrf", {"plans"});
  PutMusicLibrary("ldmusic.vrf", {"swirls"});
  const struct {
    int scene;
    const char* fade;
  } cases[] = {{83, "fade plans 0 300"}, {251, "fade swirls 0 120"}};
  for (const auto& c : cases) {
    shellext_Open_Varnel_Scene(c.scene);
    Hangar3_OpenMusic(nullptr, nullptr);
    calls_.clear();
    Hangar3_CloseMusic();
    EXPECT_EQ(calls_, std::vector<std::string>{c.fade}) << c.scene;
    xsound_PurgeGmidSounds();
    g_hangar3MusicState = {};
    shellext_Close_Varnel_Scene(c.scene);
  }
  SetPreferences(0, 1);
  shellext_Open_Varnel_Scene(83);
  calls_.clear();
  Hangar3_CloseMusic();
  EXPECT_TRUE(calls_.empty()) << "music off: nothing";
  shellext_Close_Varnel_Scene(83);
}
