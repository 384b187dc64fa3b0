/*
 * Checks the landing films by playing them in a test host over made-up film libraries. A test
 * writes the libraries, opens a scene through the module's entry, then either runs the film to its
 * exit or calls an actor's handler by hand. The outcome is read from the shared g_dos94Landing
 * state, the exit scene and the recorded sound calls. The libraries must be in place before a
 * scene opens, and a scene that opened is closed before the next one.
 */
#include "dos94/films/dos94_landing.h"

#include <gtest/gtest.h>

#include "dos_film_fixture.h"
#include "game98/frontend/shellext.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xsound.h"

using namespace vantis_test;

namespace {

class DosLanding : public DosFilmHost {
 protected:
  // The cues are heard only with the shell's effects and speech at hand.
  void SetUp() override {
    DosFilmHost::SetUp();
    PutShellSounds();
  }
  // Twelve films go into land.vrf and four into dorvan.vrf, all with the same frames and actors,
  // so a test can tell them apart only by name.
  void PutFilms(uint16_t frames, const std::vector<FilmActorCode>& actors) {
    VrfWriter land, dorvan;
    for (const char* base : {"landt", "landk", "landp", "qellt", "qellk", "qellp"})
      for (char c : {'s', 'f'}) AddCodedFilm(land, std::string(base) + "_" + c, frames, actors);
    for (const char* base : {"landd", "qelld"})
      for (char c : {'s', 'f'}) AddCodedFilm(dorvan, std::string(base) + "_" + c, frames, actors);
    PutSceneLibrary("land.vrf", land);
    PutSceneLibrary("dorvan.vrf", dorvan);
  }
};

}  // namespace

// Each scene plays its film, "_s" below speed 2 with the back actors and
// the dirty-area actors, "_f" without them, and leaves by its table.
TEST_F(DosLanding, EachScenePlaysItsFilmByClassAndLeavesByItsTable) {
  SetPreferences(0, 0);
  SetPending(0, 402);
  PutFilms(6, {{50, 1}, {10, 0}, {20, 0}});
  const struct {
    int scene;
    const char* base;
    int next, skip;
  } cases[] = {
      {255, "landt", 340, 402}, {256, "landk", 341, 402}, {257, "landp", 342, 402}, {258, "landd", 343, 402},
      {293, "qellt", 115, 115}, {294, "qellk", 115, 115}, {295, "qellp", 115, 115}, {297, "qelld", 115, 115},
      {303, "qellt", 320, 116}, {304, "qellk", 321, 116}, {305, "qellp", 322, 116}, {307, "qelld", 323, 116},
  };
  for (const auto& c : cases) {
    // Speeds 1 and 2 sit on either side of the switch from "_s" to "_f".
    for (int16_t speed : {1, 2}) {
      SetSpeed(speed);
      for (int key : {0, 13}) {
        OpenDos(c.scene, Dos94_Landing);
        ASSERT_NE(g_dosEntryResult, 0) << c.scene;
        const bool slow = speed < 2;
        EXPECT_EQ(FilmName(g_dos94Landing.film), std::string(c.base) + (slow ? "_s" : "_f")) << c.scene;
        EXPECT_EQ(g_dos94Landing.back_z0 != nullptr, slow);
        EXPECT_EQ(g_dos94Landing.back_z5 != nullptr, slow);
        EXPECT_EQ(ActorWithUser(Dos94_Landing_dirty_bounds) != nullptr, slow) << c.scene;
        EXPECT_EQ(ActorWithUser(Dos94_Landing_user_Close) != nullptr, slow) << c.scene;
        EXPECT_NE(ActorWithUser(Dos94_Landing_user_Sound), nullptr) << "cues act in every class";
        EXPECT_LT(RunToEnd(60, key), 60) << c.scene;
        EXPECT_EQ(xerror_Get_Varnel_Exit(), key ? c.skip : c.next) << c.scene;
        EXPECT_EQ(g_dos94Landing.resource, nullptr);
        shellext_Close_Varnel_Scene(c.scene);
      }
    }
  }
  // Numbers just outside the table or in its gaps, such as 296 between 295 and 297, must open
  // nothing.
  for (int scene : {254, 296, 306}) {
    OpenDos(scene, Dos94_Landing);
    EXPECT_EQ(g_dosEntryResult, 0) << scene;
  }
}

// A dirty actor moves the back actor of its plane to its rectangle and
// adds the rectangle to the dirty area.
TEST_F(DosLanding, DirtyActorsMoveTheBackActorOfTheirPlane) {
  // The back actors exist only in the slow form, so the speed has to be below 2.
  SetSpeed(1);
  PutFilms(6, {{10, 0, 40, 50}});
  OpenDos(255, Dos94_Landing);
  ASSERT_NE(g_dos94Landing.back_z0, nullptr);
  VarnelActor* craft = ActorWithUser(Dos94_Landing_dirty_bounds);
  ASSERT_NE(craft, nullptr);
  xactor_Show_Actor(craft);
  // The second pass shifts x to 45, so a back actor left at 40 would fail. The dirty area is
  // cleared first, as a union with the first rectangle would keep its left edge at 40.
  for (int z : {0, 5}) {
    craft->z_plane = (int16_t)z;
    xactor_Set_Actor_Pos(craft, (int16_t)(40 + z), 50, 0, 0);
    xrect_Clear_Rect(&g_dos94Landing.dirty);
    Dos94_Landing_dirty_bounds(craft, 0);
    VarnelActor* back = z == 0 ? g_dos94Landing.back_z0 : g_dos94Landing.back_z5;
    EXPECT_EQ(back->x, 40 + z) << z;
    EXPECT_EQ(back->y, 50) << z;
    EXPECT_EQ(g_dos94Landing.dirty.left, 40 + z) << z;
    EXPECT_EQ(g_dos94Landing.dirty.bottom, 52) << z;
  }
  // The film never runs to its end here, so its tasks are cleared by hand before the scene closes.
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(255);
}

// The landing music fades at the end only when the next scene is 115; the
// cues play effects 12 and 8.
TEST_F(DosLanding, MusicFadesOnlyIntoTheDebriefingAndCuesPlayTheirEffects) {
  SetPreferences(1, 1);
  PutMusicLibrary("ldmusic.vrf", {"swirls"});
  for (int scene : {293, 303}) {
    PutFilms(6, {});
    calls_.clear();
    OpenDos(scene, Dos94_Landing);
    EXPECT_EQ(CallsStarting("start swirls").size(), 1u);
    VarnelSound* swirls = xsound_Find_Gmid("swirls");
    ASSERT_NE(swirls, nullptr);
    EXPECT_NE(swirls->flags & VARNEL_SOUND_KEEP, 0);
    calls_.clear();
    VarnelActor cue = {};
    // Three cue values are sent and two effect calls are expected in all; the check counts them
    // and does not compare names.
    for (int value : {1, 2, 3}) {
      cue.user2 = (int16_t)value;
      Dos94_Landing_user_Sound(&cue, 0);
    }
    EXPECT_EQ(CallsStarting("sfx").size(), 2u) << "effects 12 and 8 were loaded";
    calls_.clear();
    EXPECT_LT(RunToEnd(60), 60);
    // Scene 293 leads to 115 and fades; 303 leads to 320, so the piece plays on.
    EXPECT_EQ(CallsStarting("fade swirls"),
              scene == 293 ? std::vector<std::string>{"fade swirls 0 120"} : std::vector<std::string>{});
    shellext_Close_Varnel_Scene(scene);
    // Drops the kept piece, so the next scene has to start it anew.
    xsound_PurgeGmidSounds();
  }
}
