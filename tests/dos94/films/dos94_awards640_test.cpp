/*
 * Runs the DOS award films on the shared film fixture, with small films built by the tests
 * themselves. One test lets each scene run out and reads the exit scene, one calls the backdrop
 * draw directly and reads canvas pixels, and one calls the music closing on its own. The film,
 * backdrop and scroll actor are globals that the tests read after opening a scene.
 */
#include "dos94/films/dos94_awards640.h"

#include <gtest/gtest.h>

#include "dos_film_fixture.h"
#include "game98/films/awards640.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "varnel/xerror.h"

namespace vantis_test {
namespace {

class Dos94Awards : public DosFilmHost {};

// Each award film plays its own film for the speed class and leads to the
// next one of its ceremony.
TEST_F(Dos94Awards, EachFilmOfTheCeremonyLeadsToTheNext) {
  SetPreferences(0, 0);
  const struct {
    int scene;
    int16_t speed;
    const char* film;
    int next;
  } cases[] = {{240, 2, "award1_f", 241}, {241, 1, "award2_s", 242}, {245, 1, "medal1_f", 246},
               {246, 2, "medal2_f", 247}};
  for (const auto& c : cases) {
    SetSpeed(c.speed);
    PutCodedFilm("awards.vrf", c.film, 6, {{10, 0}, {15, 0}, {20, 5}});
    // Cleared so that the check after opening cannot pass on the pointer left by the case before.
    g_awards640Film = nullptr;
    Open(c.scene, DosEntry<Dos94_Awards640_Play>);
    EXPECT_EQ(g_dosEntryResult, 1);
    ASSERT_NE(g_awards640Film, nullptr) << c.film;
    EXPECT_GT(g_awards640BackgroundHandle, 0);
    EXPECT_NE(g_awards640ScrollActor, nullptr) << "the scroll actor";
    EXPECT_LT(RunToEnd(60), 60);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.next) << c.scene;
    EXPECT_EQ(g_awards640BackgroundHandle, 0);
    shellext_Close_Varnel_Scene(c.scene);
  }
}

// The backdrop follows the scroll actor 200 rows above it (below it in the
// first film); it is drawn only when the actor moved.
TEST_F(Dos94Awards, TheBackdropFollowsTheScrollActor) {
  SetPreferences(0, 0);
  for (int scene : {241, 240}) {
    PutCodedFilm("awards.vrf", scene == 240 ? "award1_f" : "award2_f", 60, {{10, 0}});
    Open(scene, DosEntry<Dos94_Awards640_Play>);
    ASSERT_GT(g_awards640BackgroundHandle, 0);
    PaintRows(g_awards640BackgroundHandle, 320, 200);
    VarnelActor scroll = {};
    g_awards640ScrollActor = &scroll;
    // Equal positions mean no movement, so the first draw must leave the fill value 250 in place.
    scroll.y = g_awards640PreviousScrollY = 10;
    FillCanvas(250);
    Dos94_Awards640_draw_Background(g_awards640BackgroundActor, nullptr, nullptr, 0, 0, 1);
    EXPECT_EQ(CanvasPixel(5, 100), 250) << scene << ": not moved, nothing drawn";
    // Backdrop row r is painted with value 1 + r. Scene 241 has its top at 250 - 200 = 50, so
    // canvas row 150 shows row 100, value 101; scene 240 has it at -50 + 200 = 150, so the same
    // canvas row shows row 0, value 1.
    scroll.y = scene == 240 ? -50 : 250;
    Dos94_Awards640_draw_Background(g_awards640BackgroundActor, nullptr, nullptr, 0, 0, 1);
    EXPECT_EQ(CanvasPixel(5, 150), scene == 240 ? 1 : 101) << scene;
    EXPECT_EQ(CanvasPixel(5, 199), scene == 240 ? 50 : 150) << scene;
    EXPECT_EQ(g_awards640PreviousScrollY, scroll.y);
    // The actor is a local of this loop, so the global must let go of it before it goes out of
    // scope.
    g_awards640ScrollActor = nullptr;
    CloseScene(scene);
  }
}

TEST_F(Dos94Awards, OnlyTheLastAwardFilmEndsTheMusic) {
  PutMusicLibrary("ldmusic.vrf", {"recruits"});
  ASSERT_NE(Cutscene_LoadMusic("recruits", "ldmusic.vrf"), nullptr);
  for (int scene : {240, 242, 247}) {
    shellext_Open_Varnel_Scene(scene);
    calls_.clear();
    Dos94_Awards640_CloseMusic();
    EXPECT_EQ(calls_, scene == 242 ? std::vector<std::string>{"fade recruits 0 120"} : std::vector<std::string>{})
        << scene;
    shellext_Close_Varnel_Scene(scene);
  }
}

}  // namespace
}  // namespace vantis_test
