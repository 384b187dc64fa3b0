// The end of the fourth tour and the new craft's arrival.
#include <gtest/gtest.h>

#include "film_fixture.h"
#include "game98/films/boom.h"
#include "game98/films/dintro.h"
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

// Serves two sets of scenes, 430 to 432 and 510 to 511, each with its own film library, so that
// their shared exit to the pending medal can be tested in one table.
class TourEndFilms : public FilmHost {
 protected:
  // The medal and the boom music state are globals; the state is emptied after the purge, so it
  // keeps no pointers to purged sounds.
  void TearDown() override {
    xsound_PurgeGmidSounds();
    shipext_Set_Pending_Medal(0, 255);
    g_boomMusicState = {};
    FilmHost::TearDown();
  }
  void PutBoom(uint16_t frames) {
    VrfWriter vrf;
    for (const char* film : {"boom1_f", "boom2_f", "boom3_f"}) AddCodedFilm(vrf, film, frames, {{20, 1}, {50, 1}});
    PutSceneLibrary("boom.vrf", vrf);
  }
  // Besides its films the arrival gets a second library with a TEXT resource, so both have to be
  // written before its scenes are opened.
  void PutArrival(uint16_t frames) {
    VrfWriter vrf;
    for (const char* film : {"dint1_f", "dint2_f"}) AddCodedFilm(vrf, film, frames, {{10, 0}, {50, 10}});
    PutSceneLibrary("dintro.vrf", vrf);
    VrfWriter fleets;
    fleets.AddText("TEXT", "fleet", "ships");
    PutSceneLibrary("fleets.vrf", fleets);
  }
};

}  // namespace

TEST_F(TourEndFilms, TheTileWrapsFarRightAndFarDown) {
  // Both coordinates wrap to the tile that starts left of and above the origin: x1 lies from -320
  // to -1 and x2 is x1 + 320. For 330, 210 the remainders are 10 and 10, giving x1 = -310, x2 = 10
  // and y1 = -190. Exact multiples such as 2560 and 0 give -320, not 0, while -30 is already in
  // range and stays.
  const struct {
    int16_t x, y, x1, x2, y1;
  } cases[] = {{2560, 1600, -320, 0, -200}, {0, 0, -320, 0, -200}, {330, 210, -310, 10, -190},
               {-30, -20, -30, 290, -20}};
  for (const auto& c : cases) {
    const BoomTilePlaces p = Boom_TilePlaces(c.x, c.y);
    EXPECT_EQ(p.x1, c.x1) << c.x;
    EXPECT_EQ(p.x2, c.x2) << c.x;
    EXPECT_EQ(p.y1, c.y1) << c.y;
  }
}

TEST_F(TourEndFilms, TheScenesLeadOn) {
  SetPreferences(0, 0);
  shipext_Set_Pending_Medal(240, 3);
  // The table holds the address of each film pointer, because the pointer itself is only set once
  // the scene has been opened.
  const struct {
    int scene;
    void (*entry)(ShellContext*);
    VarnelFilm** film;
    int next;
  } cases[] = {{430, Boom_Play, &g_boomFilm, 431},           {431, Boom_Play, &g_boomFilm, 432},
               {432, Boom_Play, &g_boomFilm, 240},           {510, DIntro_DorvanArrival, &g_dintroFilm, 511},
               {511, DIntro_DorvanArrival, &g_dintroFilm, 240}};
  for (const auto& c : cases) {
    for (int key : {0, 13}) {
      // Both libraries are written for each case, whichever of the two entry functions it uses.
      PutBoom(6);
      PutArrival(6);
      Open(c.scene, c.entry);
      ASSERT_NE(*c.film, nullptr) << c.scene;
      EXPECT_LT(RunToEnd(60, key), 60) << c.scene;
      // The last scene of each set reaches 240 either way; the earlier ones get there only by a
      // key, as 430 otherwise leads to 431.
      EXPECT_EQ(xerror_Get_Varnel_Exit(), key ? 240 : c.next) << c.scene << " key " << key;
      shellext_Close_Varnel_Scene(c.scene);
    }
  }
}

// The battle music passes into "runs2" at 431's trigger; 432 finds it
// playing and keeps it, or alone loads and scans it; at the climax it
// jumps keeping the beat's parity and is transposed down.
TEST_F(TourEndFilms, TheBattleMusicClimbsToTheClimax) {
  PutMusicLibrary("bl1music.vrf", {"trofight"});
  PutMusicLibrary("bl4music.vrf", {"runs2"});
  SetPreferences(1, 0);
  // The films are 200 frames long, so that frames 65 and 100, set by hand below, lie inside them.
  PutBoom(200);
  Open(431, Boom_Play);
  EXPECT_EQ(calls_, (std::vector<std::string>{"start trofight", "scan trofight 34 400"}));
  calls_.clear();
  // At this frame the callback must queue "runs2" behind the battle music instead of starting it
  // at once.
  g_boomFilm->current_frame = 100;
  Boom_MusicCallback(g_boomMusicState.music, 0);
  EXPECT_EQ(calls_, (std::vector<std::string>{"clear triggers", "context trofight 1", "queue 8 runs2 0 0",
                                              "queue end"}));
  varnel_task_clear_all();
  // The scene is closed without purging the sounds, so "runs2" is still there for scene 432 to
  // find.
  shellext_Close_Varnel_Scene(431);

  calls_.clear();
  Open(432, Boom_Play);
  EXPECT_TRUE(calls_.empty()) << "runs2 found: kept, not restarted";
  ASSERT_NE(g_boomMusicState.second_music, nullptr);
  // This tick comes back as the last number of each expected jump, which shows that the jump keeps
  // the place within the beat.
  music_tick_ = 120;
  g_boomFilm->current_frame = 65;
  // The targets fit 38 - position % 2: position 6 gives 38 and 5 gives 37. For -1 the C++
  // remainder is -1, so the target is 39, still odd like the position.
  for (const auto& [position, target] : {std::pair{6, 38}, std::pair{5, 37}, std::pair{-1, 39}}) {
    music_position_ = position;
    calls_.clear();
    Boom_MusicCallback(g_boomMusicState.music, 0);
    // The jump keeps the beat's parity.
    EXPECT_EQ(calls_, (std::vector<std::string>{"pause", "resume", "jump runs2 2 " + std::to_string(target) + " 120"}))
        << position;
  }
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(432);

  // With the sounds purged, scene 432 finds nothing playing and has to start the music itself.
  xsound_PurgeGmidSounds();
  calls_.clear();
  Open(432, Boom_Play);
  EXPECT_EQ(calls_, (std::vector<std::string>{"start runs2", "scan runs2 11 400"})) << "opened alone";
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(432);
}

// The arrival's music dips under the dialogue and comes back with its last
// line; without effects it never dips. Its first frame is blank.
TEST_F(TourEndFilms, TheArrivalsMusicDipsUnderTheDialogue) {
  PutMusicLibrary("opmusic.vrf", {"sendplan"});
  VrfWriter speech;
  for (const char* name : {"jarin1", "tesmar", "jarin2"}) speech.AddText("VOIC", name, name);
  PutSceneLibrary("dispch.vrf", speech);
  // Effects are tried on and then off; the purge at the end of each round lets the second one
  // start its music afresh.
  for (int sfx : {1, 0}) {
    SetPreferences(1, sfx);
    PutArrival(60);
    calls_.clear();
    Open(511, DIntro_DorvanArrival);
    std::vector<std::string> expected = {"start sendplan", "scan sendplan 20 0"};
    // The dip belongs to the opening itself, before any line is spoken, and is expected only when
    // there will be speech.
    if (sfx) expected.push_back("fade sendplan 74 120");
    EXPECT_EQ(calls_, expected) << sfx;
    calls_.clear();
    // The cues are played in the order of the dialogue. The fade back to 127 must follow the third
    // voice, so it may not come with an earlier line.
    for (int cue : {10, 11, 12}) DIntro_HandleSoundAction(cue);
    if (sfx) {
      EXPECT_EQ(calls_, (std::vector<std::string>{"voice jarin1", "voice tesmar", "voice jarin2",
                                                  "fade sendplan 127 120"}));
    } else {
      EXPECT_TRUE(calls_.empty());
    }
    // The erase actor goes by the time it is given: time 0 sets user1 to 1 for a blank frame, and
    // time 1 has to clear it again or the picture would stay blank.
    DIntro_user_Erase(g_dintroEraseActor, 0);
    EXPECT_EQ(g_dintroEraseActor->user1, 1) << "the first frame is blank";
    DIntro_user_Erase(g_dintroEraseActor, 1);
    EXPECT_EQ(g_dintroEraseActor->user1, 0);
    varnel_task_clear_all();
    xsound_PurgeGmidSounds();
    shellext_Close_Varnel_Scene(511);
  }
}
