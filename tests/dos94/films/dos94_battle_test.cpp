/*
 * Drives the DOS battle scenes through the shared film fixture and checks what each scene number
 * selects: film, backdrop height, exits, captions, actor functions, sound cues and closing music.
 * The fixture first puts films for the whole battle table into their libraries; a test then opens
 * a scene and either runs it to its end or leaves it early through End. Results are read from the
 * module's globals, the canvas and the list of recorded sound calls, which is cleared just before
 * the step under test.
 */
#include "dos94/films/dos94_battle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "dos_film_fixture.h"
#include "game98/films/b1b640.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "game98/world/flight.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xsound.h"

using namespace vantis_test;

namespace {

class DosBattle : public DosFilmHost {
 protected:
  // The cues are heard only with the shell's effects and speech at hand.
  void SetUp() override {
    DosFilmHost::SetUp();
    PutShellSounds();
  }
  void TearDown() override {
    // These levels and the caption variant are globals that outlast a scene, so they go back to 0
    // for the next test.
    g_missionRuntimeState.courseLevel = 0;
    shipext_Set_Train_Level(0);
    g_b1b640CaptionVariant = 0;
    DosFilmHost::TearDown();
  }
  // Gives every film in the table the same actors. Rows marked dorvan are gathered into one
  // library; for the others the inner loop collects all films sharing the row's library name, so a
  // name used by several rows is put again with the same full contents, not with one film per row.
  void PutFilms(const std::vector<FilmActorCode>& actors) {
    VrfWriter dorvan;
    for (const Dos94BattleFilm& row : g_dos94BattleFilms) {
      if (row.dorvan) {
        AddCodedFilm(dorvan, row.film, 6, actors);
        continue;
      }
      VrfWriter library;
      for (const Dos94BattleFilm& other : g_dos94BattleFilms)
        if (!other.dorvan && std::string(other.library) == row.library) AddCodedFilm(library, other.film, 6, actors);
      PutSceneLibrary(row.library, library);
    }
    PutSceneLibrary("dorvan.vrf", dorvan);
  }
  // For tests that leave a film before its end: the tasks it pushed are cleared before the scene
  // is closed.
  void End(int scene) {
    varnel_task_clear_all();
    shellext_Close_Varnel_Scene(scene);
  }
};

std::string Sfx(int index) { return std::string("sfx ") + g_shellSfxEntries[index].name; }

}  // namespace

// Each scene plays its film and leaves by its table; the backdrop is freed
// and the library closed.
TEST_F(DosBattle, EachScenePlaysItsFilmAndLeavesByItsTable) {
  SetPreferences(0, 0);
  PutFilms({{20, 1}, {50, 1}, {10, 1}});
  const struct {
    int scene;
    const char* film;
    int next, skip, height;
  } cases[] = {
      {20, "bat1_f", 21, 26, 200},   {21, "bat2_f", 22, 26, 200},   {22, "bat3_f", 23, 26, 200},
      {23, "bat4_f", 24, 26, 100},   {27, "bat1b_f", 20, 26, 200},  {310, "tendt_f", 290, 115, 200},
      {311, "tendk_f", 291, 115, 200}, {312, "tendp_f", 292, 115, 200}, {313, "tendd_f", 296, 115, 200},
  };
  for (const auto& c : cases) {
    // Key 0 lets the film run out, 13 skips it, and 32 must change nothing: scene 20 exits to 21,
    // 26 and 21 in turn.
    for (int key : {0, 13, 32}) {
      OpenDos(c.scene, Dos94_Battle);
      ASSERT_NE(g_dosEntryResult, 0) << c.scene;
      EXPECT_EQ(FilmName(g_dos94Battle.film), c.film) << c.scene;
      EXPECT_EQ(g_dos94Battle.background_height, c.height);
      EXPECT_EQ(xmemhdl_Get_Handle_Size(g_dos94Battle.background), (uint32_t)(320 * c.height)) << c.scene;
      EXPECT_LT(RunToEnd(60, key), 60) << c.scene;
      EXPECT_EQ(xerror_Get_Varnel_Exit(), key == 13 ? c.skip : c.next) << c.scene << " key " << key;
      // Read before the scene is closed, so the film's own ending must have released both.
      EXPECT_EQ(g_dos94Battle.background, 0) << c.scene;
      EXPECT_EQ(g_dos94Battle.resource, nullptr) << c.scene;
      shellext_Close_Varnel_Scene(c.scene);
    }
  }
  // Scene 24 is not one of the battle films, so the entry returns 0 and there is nothing to run.
  OpenDos(24, Dos94_Battle);
  EXPECT_EQ(g_dosEntryResult, 0);
}

// The launches' caption pair follows the mission's level digit against
// the chosen training level; the formation keeps pair 0.
TEST_F(DosBattle, TheLaunchCaptionPairFollowsTheTrainingProgress) {
  SetPreferences(0, 0);
  PutFilms({});
  std::strcpy(g_b1b640Captions[3], "pair three");
  std::strcpy(g_b1b640Captions[3] + 40, "second line");
  const struct {
    // The pair does not follow the plain difference: digit 9 at level 3 and digit 6 at level 0 are
    // both 6 above, yet give pairs 3 and 2. Scene 27 stays at 0 even with digit 9.
    int scene, digit, level, variant;
  } cases[] = {{310, 9, 3, 3}, {310, 4, 3, 1}, {310, 5, 3, 2}, {313, 7, 0, 3}, {312, 6, 0, 2}, {27, 9, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Dos94_Battle_CaptionVariant(c.scene, c.digit, c.level), c.variant);
    g_missionRuntimeState.courseLevel = (uint8_t)c.digit;
    shipext_Set_Train_Level((int16_t)c.level);
    // A leftover value that scene 27 has to replace with 0.
    g_b1b640CaptionVariant = 2;
    xfade_ClearTimedText();
    OpenDos(c.scene, Dos94_Battle);
    EXPECT_EQ(g_b1b640CaptionVariant, c.variant) << c.scene << " digit " << c.digit;
    EXPECT_EQ(xfade_Get_Timed_Text_Count(), c.variant == 3 ? 2 : 0) << "only pair 3 has text here";
    End(c.scene);
  }
  std::memset(g_b1b640Captions, 0, sizeof g_b1b640Captions);
  xfade_ClearTimedText();
  OpenDos(22, Dos94_Battle);
  EXPECT_EQ(xfade_Get_Timed_Text_Count(), 3) << "scene 22's three radio calls";
  End(22);
}

// Stamp actors: value 0 is dropped, 1 stays with the tiled draw, any other
// value stays with its own picture; moving actors shake only in the
// launches.
TEST_F(DosBattle, StampActorsAndShakingActors) {
  PutFilms({{20, 0}, {20, 1}, {20, 2}, {10, 1}});
  for (int scene : {21, 27}) {
    OpenDos(scene, Dos94_Battle);
    std::vector<int> stamps = WordsOfCode(20);
    // The check is on which stamp actors remain, not on their order in the list.
    std::sort(stamps.begin(), stamps.end());
    EXPECT_EQ(stamps, (std::vector<int>{1, 2})) << scene;
    for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next) {
      if (a->user1 == 20) {
        // Comparing the two conditions checks both directions: value 1 must have the tiled draw
        // and value 2 must not.
        EXPECT_EQ(a->draw_function == Dos94_Battle_draw_Tiled, a->user2 == 1) << scene;
      }
      if (a->user1 == 10 && a->type != VARNEL_ACTOR_CUST) {
        EXPECT_EQ(a->user_function == B1b640_user_Jitter, scene == 27) << scene;
      }
    }
    End(scene);
  }
}

// The tiled backdrop fills the screen from the actor's place: a 200-line
// tile twice down, a 100-line tile (scene 23) four times.
TEST_F(DosBattle, TheTiledBackdropRepeatsDownTheScreen) {
  PutFilms({});
  for (int scene : {20, 23}) {
    OpenDos(scene, Dos94_Battle);
    const int height = g_dos94Battle.background_height;
    PaintRows(g_dos94Battle.background, 320, height);
    xcanvas_Erase_Canvas();
    Dos94_Battle_draw_Tiled(nullptr, nullptr, nullptr, 10, 5, 1);
    for (int y : {0, 4, 5, 104, 150, 199}) {
      // The second modulo keeps the row positive above the actor's place: with height 200, y 4
      // gives -1, then 199, so the pixel is 200. With height 100, y 150 gives 145, then row 45,
      // pixel 46.
      const int row = ((y - 5) % height + height) % height;
      // x 5 lies left of the actor's x of 10, so the tiles must also fill the columns before it.
      EXPECT_EQ(CanvasPixel(5, y), 1 + row) << scene << " y " << y;
      EXPECT_EQ(CanvasPixel(200, y), 1 + row) << scene << " y " << y;
    }
    xcanvas_Erase_Canvas();
    Dos94_Battle_draw_Tiled(nullptr, nullptr, nullptr, -20, -30, 0);
    EXPECT_EQ(CanvasPixel(5, 5), 0) << "no draw pass, nothing drawn";
    Dos94_Battle_draw_Tiled(nullptr, nullptr, nullptr, -20, -30, 1);
    EXPECT_EQ(CanvasPixel(0, 0), 1 + 30 % height) << scene;
    // The first 320-wide tile starts at -20 and ends at x 299, so 300 opens the next one. Canvas
    // row 199 is 229 rows below the top at -30, which is tile row 29, pixel 30, for both heights.
    EXPECT_EQ(CanvasPixel(299, 199), 1 + (229 % height)) << scene;
    EXPECT_EQ(CanvasPixel(300, 199), 1 + (229 % height)) << scene << ": the second column";
    End(scene);
  }
}

// The cues by scene; a cue of 0 plays nothing.
TEST_F(DosBattle, SoundCuesByScene) {
  SetPreferences(0, 1);
  PutFilms({});
  const struct {
    int scene, cue;
    std::string call;
  } cases[] = {
      {20, 1, Sfx(0)},  {21, 1, Sfx(1)},  {21, 5, Sfx(13)}, {22, 1, Sfx(4)},  {22, 2, Sfx(7)},
      {23, 1, Sfx(10)}, {23, 2, Sfx(7)},  {23, 3, Sfx(0)},  {23, 4, Sfx(16)},
      {27, 1, std::string("voice ") + g_shellSpeechResourceNames[44]},
      {22, 0, ""},      {22, 3, ""},      {23, 5, ""},
  };
  for (const auto& c : cases) {
    OpenDos(c.scene, Dos94_Battle);
    calls_.clear();
    Dos94_Battle_PlaySoundCue(c.cue);
    // The whole list is compared, so a second sound fails the case as well as a missing one.
    EXPECT_EQ(calls_, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
        << c.scene << " cue " << c.cue;
    End(c.scene);
    soundext_ResetSfxCache(1);
  }
}

// The finish closes the third shot's music into the next piece and fades
// a launch's battle music; the formation's music runs on.
TEST_F(DosBattle, TheFinishClosesTheMusicByScene) {
  SetPreferences(1, 0);
  PutMusicLibrary("bl1music.vrf", {"trofight"});
  PutMusicLibrary("bl4music.vrf", {"runs2"});
  for (int scene : {22, 27, 310}) {
    PutFilms({});
    OpenDos(scene, Dos94_Battle);
    // Without the battle piece loaded, finding no fade for scenes 22 and 27 would prove nothing.
    ASSERT_NE(xsound_Find_Gmid("trofight"), nullptr) << scene;
    calls_.clear();
    EXPECT_LT(RunToEnd(60), 60);
    const bool queued = !CallsStarting("queue 8 runs2").empty();
    EXPECT_EQ(queued, scene == 22) << scene;
    EXPECT_EQ(CallsStarting("fade trofight 0 120").size(), scene == 310 ? 1u : 0u) << scene;
    shellext_Close_Varnel_Scene(scene);
    // Purged so that the next scene has to load the piece itself to pass the check above.
    xsound_PurgeGmidSounds();
  }
}
