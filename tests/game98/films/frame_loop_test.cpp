// The films that pan, tile or draw with actors of their own, run through
// the framework's real frame loop (the task stack stepped frame by frame,
// as the program runs it): each film's picture on the canvas after a few
// dozen frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "film_fixture.h"
#include "game98/films/assault.h"
#include "game98/films/awards640.h"
#include "game98/films/b1b640.h"
#include "game98/films/b2_640.h"
#include "game98/films/boom.h"
#include "game98/films/credits.h"
#include "game98/films/death640.h"
#include "game98/films/flet640.h"
#include "game98/films/gh_bay.h"
#include "game98/films/gov1.h"
#include "game98/films/gov2.h"
#include "game98/films/probe.h"
#include "game98/films/sabotage.h"
#include "game98/films/skarn.h"
#include "game98/films/title.h"
#include "game98/films/tolvan.h"
#include "game98/films/tort640.h"
#include "game98/films/training_transit.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "port/session/varnel.h"
#include "support/installations.h"
#include "support/text_resource.h"
#include "support/varnel_images.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xfont.h"
#include "varnel/xmemhdl.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

constexpr int kFrames = 30;
constexpr char kStampColour = 'c';  // palette index 12
constexpr int kStamp = 12;

using DrawFunction = void (*)(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t);

class FilmFrameLoop : public FilmHost {
 protected:
  void SetUp() override {
    FilmHost::SetUp();
    SetPreferences(0, 0);
    SetPending(240, 260);
  }
  void TearDown() override {
    g_RegisterShellPilot.current_tour = 0;
    FilmHost::TearDown();
  }
  // Opens a scene over a fresh canvas; the caller checks, then Finish.
  void Start(int scene, void (*entry)(ShellContext*), const char* library, const char* film,
             const std::vector<FilmActorCode>& actors) {
    PutCodedFilm(library, film, 400, actors);
    xcanvas_Erase_Canvas();
    Open(scene, entry);
  }
  void Finish(int scene) {
    CloseScene(scene);
    VarnelDisplay_SetLowResolutionMode(0);
  }
  static VarnelActor* ActorWithDraw(DrawFunction draw) {
    for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next)
      if (a->draw_function == draw) return a;
    return nullptr;
  }
};

}  // namespace

// A panning film moves its picture with its scroll actor: the stamp drawn
// at (100, 150) (at (100, 250) in the torture film, whose backdrop lies 101
// rows below) is, after the frames, where the scroll actor's travel puts
// it. The governor's pan moved only the picture's top 100 rows (it took
// 320 as the canvas's pitch), so its stamp at row 150 stayed behind.
TEST_F(FilmFrameLoop, APanningFilmMovesItsPictureWithItsScrollActor) {
  const FilmActorCode stamp = {.code = 20, .word = 0, .x = 100, .y = 150, .colour = kStampColour};
  const FilmActorCode low_stamp = {.code = 20, .word = 0, .x = 100, .y = 250, .colour = kStampColour};
  const FilmActorCode left = {.code = 15, .word = 0, .x = 0, .y = 190, .speed_x = -2};
  const FilmActorCode down = {.code = 15, .word = 0, .x = 600, .y = 0, .speed_y = 1};
  const struct {
    int scene;
    void (*entry)(ShellContext*);
    const char* library;
    const char* film;
    std::vector<FilmActorCode> actors;
    VarnelActor** scroll;
  } cases[] = {
      {421, Gov2_Play, "gov2.vrf", "gov2_f", {stamp, left}, &g_gov2ScrollActor},
      {141, Sabotage_MiddleScene, "sab2.vrf", "sab2_f", {stamp, left}, &g_sabotageMiddleScrollActor},
      {241, Awards640_Play, "awards64.vrf", "award2_f", {stamp, down}, &g_awards640ScrollActor},
      {161, GhBay_Play, "ghbay.vrf", "ghbay_f", {stamp, {.code = 20, .word = 1, .x = 0, .y = 190, .speed_x = -2}},
       &g_ghbayScrollActor},
      {500, Skarn_Play, "skarn.vrf", "skarn1_f", {stamp, left}, &g_skarnScrollActor},
      {173, Tolvan3_Play, "tolvan3.vrf", "tolvn3_f", {stamp, left}, &g_tolvan3ScrollActor},
      {222, Tort640_Play, "tort640.vrf", "tort640", {low_stamp, {.code = 10, .word = 1, .x = 600, .y = 0, .speed_y = 1}},
       &g_tort640ScrollActor},
  };
  for (const auto& c : cases) {
    Start(c.scene, c.entry, c.library, c.film, c.actors);
    ASSERT_NE(*c.scroll, nullptr) << c.scene;
    const VarnelActor* scroll = *c.scroll;
    EXPECT_GE(RunFrames(kFrames), kFrames - 2) << c.scene;
    const int dx = scroll->x - c.actors[1].x, dy = scroll->y - c.actors[1].y;
    EXPECT_GE(std::abs(dx) + std::abs(dy), kFrames - 2) << c.scene << ": the scroll actor moved";
    const int x = c.actors[0].x + dx, y = c.actors[0].y + dy;
    EXPECT_EQ(CanvasPixel(x, y), kStamp) << c.scene << ": the stamp moved with the pan to " << x << "," << y;
    Finish(c.scene);
  }
}

// A tiled film wraps its backdrop tile around the tile actor as it moves:
// the stamp at (30, 20) of the tile shows 320 columns and 200 rows on from
// the tile actor's place (wrapped into the screen).
TEST_F(FilmFrameLoop, ATiledFilmWrapsItsTileAroundTheTileActor) {
  const std::vector<FilmActorCode> actors = {{.code = 20, .word = 1, .x = 0, .y = 0, .speed_x = -2, .speed_y = -1},
                                             {.code = 20, .word = 0, .x = 30, .y = 20, .colour = kStampColour}};
  const struct {
    int scene;
    void (*entry)(ShellContext*);
    const char* library;
    const char* film;
    DrawFunction tiled;
  } cases[] = {
      {27, B1b640_Play, "b1b_640.vrf", "formup", B1b640_draw_Background},
      {21, B2_640_Play, "b2_640.vrf", "hrc2_f", B2_640_draw_Background},
      {430, Boom_Play, "boom.vrf", "boom1_f", Boom_draw_Background},
      {420, Gov1_Play, "gov1.vrf", "gov1_f", Gov1_draw_TiledBackground},
      {520, Probe_Play, "probe.vrf", "probe1_f", Probe_draw_TiledBackground},
      {140, Sabotage_Sabotage, "sab1.vrf", "sab1_f", Sabotage_draw_TiledBackground},
  };
  for (const auto& c : cases) {
    Start(c.scene, c.entry, c.library, c.film, actors);
    const VarnelActor* tile = ActorWithDraw(c.tiled);
    ASSERT_NE(tile, nullptr) << c.scene;
    EXPECT_GE(RunFrames(kFrames), kFrames - 2) << c.scene;
    EXPECT_LE(tile->x, -(kFrames - 2) * 2) << c.scene << ": the tile actor moved";
    const int x = (tile->x < 0 ? tile->x + 320 : tile->x) + 30, y = (tile->y < 0 ? tile->y + 200 : tile->y) + 20;
    EXPECT_EQ(CanvasPixel(x, y), kStamp) << c.scene << ": the tile's stamp at " << x << "," << y;
    Finish(c.scene);
  }
}

// The credits rise two pixels a frame over the film: after the frames the
// first heading's underline (colour 1, 384 pixels from x 128) lies at row
// 501 - scroll, and nowhere else. The text actor's empty image rectangle
// kept its column out of the redrawn area, so no text showed at all.
TEST_F(FilmFrameLoop, TheCreditsRiseOverTheFilm) {
  VrfWriter vrf;
  AddCodedFilm(vrf, "crdts_f", 400, {{.code = 10, .word = 0, .x = 4, .y = 4}});
  vrf.Add("TEXT", "credits", BuildTextResource({{"AB", "AA"}, {"BA", "AB"}, {"AA", "BB"}}));
  PutSceneLibrary("credits.vrf", vrf);
  Open(25, credits_Credits);
  ASSERT_NE(g_creditsTextActor, nullptr);
  const auto underline = [](int y) {
    int count = 0;
    for (int x = 0; x < 640; ++x) count += CanvasPixel(x, y) == 1;
    return count;
  };
  for (int round = 0; round < 2; ++round) {
    RunFrames(kFrames);
    const int scroll = g_creditsTextActor->user1;
    EXPECT_GE(scroll, 2 * (kFrames - 2));
    EXPECT_EQ(underline(501 - scroll), 384) << "scroll " << scroll;
    EXPECT_EQ(underline(501 - scroll + 2), 0) << "last frame's underline was restored";
  }
  Finish(25);
}

// The crawl's lines rise into the picture: the first line's rows carry its
// shaded colours. Its font goes with each showing: after two showings the
// font list ends with the shell's last font again.
TEST_F(FilmFrameLoop, TheCrawlRisesAndGivesBackItsFont) {
  // The tour crawl of a pilot on the second tour reads "todtxt2".
  g_RegisterShellPilot.current_tour = 1;
  VarnelFont* shell_last = xfont_Resolve_FontID(100);
  for (int showing = 0; showing < 2; ++showing) {
    PutSceneLibrary("title.vrf", TitleLibraryWriter());
    Open(8, title_Title);
    ASSERT_NE(g_titleFont, nullptr);
    EXPECT_EQ(xfont_Resolve_FontID(100), g_titleFont) << "the crawl's font is listed last";
    RunFrames(3 * kFrames);
    const int y = g_titleLineY[0];
    ASSERT_LT(y, 190);
    int shaded = 0;
    for (int row = y; row < y + 20; ++row)
      for (int x = 0; x < 320; ++x) shaded += CanvasPixel(x, row) == ((row - 40) >> 1) + 96;
    EXPECT_GT(shaded, 0) << "the first line at row " << y;
    EXPECT_LT(RunToEnd(1000, 13), 1000);
    EXPECT_EQ(g_titleFont, nullptr);
    EXPECT_EQ(xfont_Resolve_FontID(100), shell_last) << "showing " << showing;
    shellext_Close_Varnel_Scene(8);
    VarnelDisplay_SetLowResolutionMode(0);
  }
}

// A facility flight's save actor keeps the picture under the craft: after
// the frames its store holds the craft's own rectangle. It took the craft's
// frame, the whole canvas, which is larger than its store, and kept nothing.
TEST_F(FilmFrameLoop, TheFacilityFlightSavesThePictureUnderTheCraft) {
  Start(263, TrainingTransit_PlayFacilityFlight, "totr_640.vrf", "tkestr_f",
        {{.code = 10, .word = 0, .x = 100, .y = 90, .speed_x = 3}});
  VarnelActor* save = g_trainingTransitBackgroundSaveActor;
  ASSERT_NE(save, nullptr);
  EXPECT_GE(RunFrames(kFrames), kFrames - 2);
  const VarnelActor* craft = ActorWithUser(TrainingTransit_user_SaveRegion);
  ASSERT_NE(craft, nullptr);
  const uint8_t* store = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(save->data));
  ASSERT_NE(store, nullptr);
  int16_t saved[4];
  std::memcpy(saved, store, sizeof saved);
  xmemhdl_Unlock_Handle(save->data);
  EXPECT_GT(craft->x, 100 + 3 * (kFrames - 3));
  EXPECT_EQ(saved[0], craft->x) << "saved where the craft is drawn";
  EXPECT_EQ(saved[1], 90);
  EXPECT_EQ(saved[2], 2);
  EXPECT_EQ(saved[3], 2);
  Finish(263);
}

// A module opened for a scene it does not know opens no film: it used to
// keep the film of its last scene, which that scene had freed, and read it
// (the exit rule, the palette, the music's frame). Without a film the
// assault and death films leave at once to their default scene; the fleet
// films have no exit test for such a scene and just run on.
TEST_F(FilmFrameLoop, AModuleOpenedForASceneItDoesNotKnowOpensNoFilm) {
  const struct {
    int known, unknown;
    void (*entry)(ShellContext*);
    const char* library;
    const char* film;
    VarnelFilm** loaded;
    int exit;  // 0: none
  } cases[] = {
      {190, 193, Assault_Play, "assault.vrf", "ass1_f", &g_assaultFilm, 240},
      {231, 232, Death640_Play, "death640.vrf", "ext_640", &g_death640Film, 28},
      {82, 83, Flet640_Play, "flet_640.vrf", "crsarriv", &g_flet640Film, 0},
  };
  SetPreferences(1, 1);
  for (const auto& c : cases) {
    PutCodedFilm(c.library, c.film, 6, {{10, 0}, {50, 1}});
    Open(c.known, c.entry);
    ASSERT_NE(*c.loaded, nullptr) << c.known;
    EXPECT_LT(RunToEnd(60), 60) << c.known;
    shellext_Close_Varnel_Scene(c.known);
    Open(c.unknown, c.entry);
    EXPECT_EQ(*c.loaded, nullptr) << c.unknown;
    if (c.exit) {
      EXPECT_LE(RunToEnd(10), 5) << c.unknown;
      EXPECT_EQ(xerror_Get_Varnel_Exit(), c.exit) << c.unknown;
    } else {
      EXPECT_EQ(RunFrames(10), 10) << c.unknown;
    }
    Finish(c.unknown);
  }
}
