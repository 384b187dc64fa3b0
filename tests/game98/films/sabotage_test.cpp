// The sabotage film: the approach and the blast over a wrapping tile, and
// the middle scene's pan across its wide picture.
#include <gtest/gtest.h>

#include "film_fixture.h"
#include "game98/films/sabotage.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

constexpr int kMedal = 240;
constexpr int kTourFilm = 191;

const std::vector<FilmScene> kScenes = {
    {140, Sabotage_Sabotage, "sab1.vrf", "sab1_f", &g_sabotageFilm, 141, kMedal},
    {141, Sabotage_MiddleScene, "sab2.vrf", "sab2_f", &g_sabotageMiddleFilm, 142, kTourFilm},
    {142, Sabotage_Sabotage, "sab1.vrf", "sab3_f", &g_sabotageFilm, kMedal, kMedal},
};

class Sabotage : public FilmHost {
 protected:
  void SetUp() override {
    FilmHost::SetUp();
    SetPending(kMedal, kTourFilm);
  }
  void PutScene(const FilmScene& s, uint16_t frames, const std::vector<FilmActorCode>& actors) {
    PutCodedFilm(s.library, s.film, frames, actors);
  }
  void Close(int scene) { CloseScene(scene); }
  static int ViewFrameWidth() { return ViewFrame().right - ViewFrame().left; }
};

}  // namespace

TEST_F(Sabotage, EachSceneLeadsOnOrSkips) {
  SetPreferences(0, 0);
  ExpectScenesLeadOn(kScenes, {{10, 0}, {15, 0}, {20, 1}, {50, 1}},
                     {&g_sabotageBackgroundHandle, &g_sabotageMiddleBackgroundHandle});
}

// Without its film a scene leaves at once to where its end leads; the
// middle scene without a scroll actor does not pan.
TEST_F(Sabotage, AMissingFilmLeadsOnAtOnce) {
  ExpectMissingFilmsLeadOn(kScenes);
  EXPECT_EQ(g_sabotageMiddleScrollActor, nullptr);
}

// Left at its end, the approach hands its music on to the middle scene;
// opened after a purge the middle scene starts it at its own part. The
// blast starts at its part and fades the music when it ends.
TEST_F(Sabotage, TheMusicRunsThroughTheScenes) {
  PutMusicLibrary("sb1music.vrf", {"sabotage"});
  SetPreferences(1, 0);
  PutScene(kScenes[0], 6, {});
  Open(140, Sabotage_Sabotage);
  EXPECT_LT(RunToEnd(60), 60);
  shellext_Close_Varnel_Scene(140);
  EXPECT_EQ(calls_, std::vector<std::string>{"start sabotage"});

  calls_.clear();
  PutScene(kScenes[1], 6, {});
  Open(141, Sabotage_MiddleScene);
  EXPECT_TRUE(calls_.empty()) << "found playing, it goes on";
  Close(141);

  const struct {
    int scene;
    void (*open)(VarnelResFile*, VarnelFilm*);
    int hook_frame;
    std::vector<std::string> opened, hooked, closed;
  } cases[] = {
      {141, Sabotage_middle_OpenMusic, 95, {"start sabotage", "scan sabotage 42 0"}, {"hook sabotage 1"}, {}},
      {142, Sabotage_OpenMusic, 5, {"start sabotage", "scan sabotage 96 0"}, {"hook sabotage 2"},
       {"fade sabotage 0 300"}},
  };
  for (const auto& c : cases) {
    xsound_PurgeGmidSounds();
    shellext_Open_Varnel_Scene(c.scene);
    VarnelFilm film = {};
    film.length = 200;
    calls_.clear();
    c.open(nullptr, &film);
    EXPECT_EQ(calls_, c.opened) << c.scene;
    VarnelSound* music = xsound_Find_Gmid("sabotage");
    ASSERT_NE(music, nullptr);
    calls_.clear();
    for (int frame = 0; frame < 200; ++frame) {
      film.current_frame = (uint16_t)frame;
      music->user_function(music, frame);
    }
    EXPECT_EQ(calls_, c.hooked) << c.scene;
    calls_.clear();
    Sabotage_CloseMusic();
    EXPECT_EQ(calls_, c.closed) << c.scene;
    shellext_Close_Varnel_Scene(c.scene);
  }
}

// The pan shifts the screen by the scroll actor's step and copies the
// picture's right half next to it; a still scroll actor whose second word
// is set still re-copies it, a still one without does nothing.
TEST_F(Sabotage, TheMiddleScenePansItsPicture) {
  SetPreferences(0, 0);
  PutScene(kScenes[1], 60, {{15, 0}});
  Open(141, Sabotage_MiddleScene);
  VarnelActor* scroll = g_sabotageMiddleScrollActor;
  ASSERT_NE(scroll, nullptr);
  PaintRows(g_sabotageMiddleBackgroundHandle, 320, 200);
  xcanvas_Erase_Canvas();
  xcanvas_Get_Draw_Buffer()[20 * xcanvas_Get_Draw_Width() + 100] = 250;
  scroll->x = -10;
  Sabotage_middle_DrawBackground(nullptr, nullptr, nullptr, 0, 0, 1);
  EXPECT_EQ(CanvasPixel(90, 20), 250) << "the screen moved with the pan";
  EXPECT_EQ(CanvasPixel(315, 50), 51) << "the right half follows";
  EXPECT_EQ(g_sabotageMiddlePreviousX, -10);

  for (int16_t word : {1, 0}) {
    xcanvas_Erase_Canvas();
    scroll->user2 = word;
    Sabotage_middle_DrawBackground(nullptr, nullptr, nullptr, 0, 0, 1);
    EXPECT_EQ(CanvasPixel(315, 50), word ? 51 : 0) << "word " << word;
  }
  Close(141);
}

// The whole picture is redrawn while the pan moves and one frame after it
// stops; then only what moved. The last frame blanks.
TEST_F(Sabotage, TheMiddleSceneRedrawsWholeWhilePanning) {
  SetPreferences(0, 0);
  PutScene(kScenes[1], 60, {{15, 0}});
  Open(141, Sabotage_MiddleScene);
  VarnelActor* scroll = g_sabotageMiddleScrollActor;
  VarnelActor* view = g_sabotageMiddleViewActor;
  ASSERT_NE(scroll, nullptr);
  ASSERT_NE(view, nullptr);
  const int whole = CanvasWidth();
  const struct {
    int16_t speed;
    int width;
  } frames[] = {{-2, whole}, {-2, whole}, {0, whole}, {0, 40}};
  for (const auto& f : frames) {
    scroll->speed_x = f.speed;
    xrect_Set_Rect(&g_sabotageMiddleDirtyRect, 10, 10, 50, 50);
    Sabotage_middle_UpdateViewFrame(view, 1);
    EXPECT_EQ(ViewFrameWidth(), f.width) << "speed " << f.speed;
    EXPECT_EQ(view->user1, 0);
    EXPECT_TRUE(xrect_Empty_Rect(&g_sabotageMiddleDirtyRect));
  }
  scroll->speed_x = -2;
  g_sabotageMiddleScrollActor = nullptr;
  xrect_Set_Rect(&g_sabotageMiddleDirtyRect, 10, 10, 50, 50);
  Sabotage_middle_UpdateViewFrame(view, 1);
  EXPECT_EQ(ViewFrameWidth(), 40) << "a film without a scroll actor does not pan";
  g_sabotageMiddleFilm->current_frame = g_sabotageMiddleFilm->length;
  Sabotage_middle_UpdateViewFrame(view, 2);
  EXPECT_EQ(view->user1, 1);
  EXPECT_EQ(ViewFrameWidth(), whole);
  Close(141);
}

// The blast's last frame starts from a blank canvas; before it nothing is
// erased.
TEST_F(Sabotage, TheBlastsLastFrameStartsBlank) {
  SetPreferences(0, 0);
  PutScene(kScenes[2], 60, {});
  Open(142, Sabotage_Sabotage);
  ASSERT_NE(g_sabotageClearActor, nullptr);
  for (bool ended : {false, true}) {
    g_sabotageFilm->current_frame = ended ? g_sabotageFilm->length : 3;
    xcanvas_Get_Draw_Buffer()[0] = 9;
    Sabotage_draw_Clear(g_sabotageClearActor, nullptr, nullptr, 0, 0, 1);
    EXPECT_EQ(CanvasPixel(0, 0), ended ? 0 : 9);
  }
  Close(142);
}

TEST_F(Sabotage, CuesPlayTheirSounds) {
  PutShellSounds();
  const struct {
    int scene;
    void (*load)(void);
    void (*play)(int32_t);
    std::vector<std::string> calls;
  } cases[] = {
      {142, Sabotage_LoadSoundEffects, Sabotage_HandleSoundAction, {"sfx shuttle2", "sfx shuttle4", "sfx explobig"}},
      {141, Sabotage_middle_LoadSounds, Sabotage_middle_HandleSoundAction,
       {"sfx ramp", "sfx beep4", "voice thatit", "voice crate", "voice allright", "voice liftoff"}},
  };
  for (const auto& c : cases) {
    for (int sfx : {1, 0}) {
      SetPreferences(0, sfx);
      shellext_Open_Varnel_Scene(c.scene);
      c.load();
      calls_.clear();
      for (int cue = 0; cue <= 14; ++cue) c.play(cue);
      EXPECT_EQ(calls_, sfx ? c.calls : std::vector<std::string>{}) << c.scene << " sfx " << sfx;
      shellext_Close_Varnel_Scene(c.scene);
      soundext_ResetSfxCache(1);
    }
  }
}
