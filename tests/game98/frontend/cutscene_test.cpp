#include "game98/frontend/cutscene.h"

#include <gtest/gtest.h>

#include "game98/frontend/shell_fixture.h"
#include "game98/frontend/shellext.h"
#include "port/config/preferences.h"
#include "varnel/task.h"
#include "varnel/xactcust.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xio.h"
#include "varnel/xmemhdl.h"
#include "varnel/xpaint.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

class CutscenePattern : public ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    PutLibrary();
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
    shellext_Open_Varnel_Scene(190);
    xcanvas_Get_Drawing_Canvas_Bounds(&canvas_);
  }
  void TearDown() override {
    g_savedShellPreferences.intro_playback_mode = 0;
    for (VarnelActor* actor : actors_) {
      xactor_Free_Actor_From_System(actor);
      xactor_Free_Actor(actor);
    }
    varnel_task_clear_all();
    shellext_Close_Varnel();
    ShellHost::TearDown();
  }
  VarnelActor* Actor(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    VarnelRect rect;
    xrect_Set_Rect(&rect, left, top, right, bottom);
    VarnelActor* actor = xactcust_Alloc_Custom_Actor(0, &canvas_, left, top, 0);
    actor->width = (int16_t)(right - left);
    actor->height = (int16_t)(bottom - top);
    actor->flags |= VARNEL_ACTOR_VISIBLE;
    actors_.push_back(actor);
    return actor;
  }
  static VarnelRect Rect(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    VarnelRect r;
    xrect_Set_Rect(&r, left, top, right, bottom);
    return r;
  }
  static bool Same(const VarnelRect& a, const VarnelRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
  VarnelRect canvas_;
  std::vector<VarnelActor*> actors_;
};

}  // namespace

// View frame 0 follows the union of last frame's and this frame's moving
// actors; the first frame repaints the whole canvas, a frame with nothing
// dirty keeps the last frame, the film's end blanks the whole canvas.
TEST_F(CutscenePattern, TheDirtyUnionBecomesViewFrameZero) {
  VarnelRect current, previous;
  xrect_Clear_Rect(&current);
  const CutsceneDirty dirty = {&current, &previous};
  VarnelActor* ship = Actor(10, 10, 12, 12);
  VarnelActor* close = Actor(0, 0, 1, 1);
  struct Frame {
    int16_t ship_x;  // -1: the ship is hidden
    int whole;
    VarnelRect frame;
    int16_t blank;
  } frames[] = {
      {10, 0, Rect(0, 0, 640, 480), 0},   // view time 0: the canvas
      {20, 0, Rect(10, 10, 22, 12), 0},   // old and new place
      {-1, 0, Rect(20, 10, 22, 12), 0},   // hidden: only where it was
      {-1, 0, Rect(20, 10, 22, 12), 0},   // nothing dirty: the frame stays
      {-1, 1, Rect(0, 0, 640, 480), 1},   // the end: everything, blank
  };
  for (int t = 0; t < 5; ++t) {
    const Frame& f = frames[t];
    Cutscene_BeginDirtyFrame(dirty, t);
    if (f.ship_x >= 0) {
      ship->x = f.ship_x;
      ship->flags |= VARNEL_ACTOR_VISIBLE;
    } else {
      ship->flags &= (uint16_t)~VARNEL_ACTOR_VISIBLE;
    }
    Cutscene_AccumulateDirty(dirty, ship);
    Cutscene_CloseDirtyFrame(dirty, close, f.whole);
    VarnelRect got;
    xview_Get_View_Frame(0, &got);
    EXPECT_TRUE(Same(got, f.frame)) << t << ": " << got.left << "," << got.top << "," << got.right << ","
                                    << got.bottom;
    int16_t x = -1, y = -1;
    xview_Get_View_Pos(0, &x, &y);
    EXPECT_EQ(x, f.frame.left) << t;
    EXPECT_EQ(y, f.frame.top) << t;
    EXPECT_EQ(close->user1, f.blank) << t;
  }
}

TEST_F(CutscenePattern, TheExitRuleByKeyEndAndIntroMode) {
  VarnelFilm film = {};
  film.length = 10;
  const struct {
    bool has_film;
    int frame;
    int intro_rule;
    int intro_mode;
    int key;
    int exit;  // -1: none
  } cases[] = {
      {true, 5, 0, 0, 0, -1},    // playing
      {true, 10, 0, 0, 0, 30},   // at its end: next
      {true, 5, 0, 0, 13, 26},   // Enter: skip
      {true, 5, 0, 0, 32, 26},   // Space skips in this front end
      {true, 5, 1, 1, 13, -1},   // intro mode: keys do nothing
      {true, 10, 1, 1, 13, 30},  // intro mode: the end leads on
      {true, 5, 0, 1, 13, 26},   // intro mode does not bind a film without the intro rule
      {false, 0, 0, 0, 0, 30},   // no film: it has ended
      {false, 0, 1, 1, 0, 30},
  };
  for (const auto& c : cases) {
    xerror_Clear_Varnel_Exit();
    g_savedShellPreferences.intro_playback_mode = c.intro_mode;
    film.current_frame = (uint16_t)c.frame;
    if (c.key)
      Press(c.key);
    else
      xio_Poll_Input();
    EXPECT_EQ(Cutscene_ExitRule(c.has_film ? &film : nullptr, 30, 26, c.intro_rule), c.exit >= 0 ? 1 : 0)
        << c.frame << " " << c.key << " " << c.intro_mode;
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.exit) << c.frame << " " << c.key << " " << c.intro_mode;
  }
}

namespace {
void PaintSeven(VarnelActor*, const VarnelRect*, const VarnelRect* clip, int16_t, int16_t, int16_t) {
  VarnelRect all;
  xrect_Set_Rect(&all, 0, 0, 640, 480);
  xpaint_Paint_Clipped_Rect(&all, 7);  // the clip keeps it inside the actor's frame
  (void)clip;
}
}  // namespace

// A stamp actor is drawn once into the backdrop, inside its frame only, and
// the backdrop is copied back where the view asks, inside the buffer only.
TEST_F(CutscenePattern, StampsIntoTheBackdropAndRestoresFromIt) {
  VarnelHandle backdrop = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  ASSERT_GT(backdrop, 0);
  VarnelActor* stamp = Actor(0, 0, 320, 200);
  stamp->frame = Rect(4, 2, 8, 3);
  stamp->draw_function = PaintSeven;
  EXPECT_EQ(Cutscene_ActorToBackground(stamp, backdrop, 320, 200), 1);
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  EXPECT_TRUE(Same(bounds, canvas_)) << "the canvas is back";
  const uint8_t* pixels = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(backdrop));
  int sevens = 0;
  for (int i = 0; i < 320 * 200; ++i) sevens += pixels[i] == 7;
  EXPECT_EQ(sevens, 4);
  EXPECT_EQ(pixels[2 * 320 + 4], 7);
  xmemhdl_Unlock_Handle(backdrop);

  xcanvas_Erase_Canvas();
  const VarnelRect wide = Rect(0, 0, 640, 480);  // larger than the buffer
  Cutscene_RestoreBackdrop(backdrop, 320, 200, &wide, 0, 0);
  const uint8_t* screen = xcanvas_Get_Draw_Buffer();
  EXPECT_EQ(screen[2 * 640 + 4], 7);
  EXPECT_EQ(screen[2 * 640 + 3], 0);
  xmemhdl_Free_Handle(backdrop);
}

TEST_F(CutscenePattern, TheCloseActorBlanksOnlyWithItsFlag) {
  VarnelActor* close = Actor(0, 0, 1, 1);
  uint8_t* screen = xcanvas_Get_Draw_Buffer();
  const struct {
    void (*draw)(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t);
    int16_t flag, refresh;
    bool erased;
  } cases[] = {
      {KsCutscene_DrawClose, 1, 0, true},          {KsCutscene_DrawClose, 0, 1, false},
      {KsCutscene_DrawCloseOnRefresh, 1, 0, false}, {KsCutscene_DrawCloseOnRefresh, 1, 1, true},
      {Cutscene_DrawConditionalErase, 1, 0, false}, {Cutscene_DrawConditionalErase, 1, 1, true},
      {Cutscene_DrawConditionalErase, 0, 1, false},
  };
  for (const auto& c : cases) {
    screen[5] = 9;
    close->user1 = c.flag;
    c.draw(close, &canvas_, &canvas_, 0, 0, c.refresh);
    EXPECT_EQ(screen[5] == 0, c.erased) << c.flag << " " << c.refresh;
  }
}

// A panning film redraws the whole canvas at its end (blanking it), while
// its scroll actor moves, one frame after it stops and while its second
// word asks; otherwise what moved, clipped to the canvas. Without a scroll
// actor nothing pans.
TEST_F(CutscenePattern, APanningFilmRedrawsWholeWhileItMoves) {
  VarnelFilm film = {};
  film.length = 50;
  VarnelActor close = {}, scroll = {};
  VarnelRect dirty, rect;
  xrect_Set_Rect(&dirty, -10, 10, 40, 50);
  const int whole = canvas_.right - canvas_.left;
  const struct {
    int16_t speed, fraction, word;
    bool has_scroll, ended;
    int16_t countdown_before;
    int width, countdown_after, blank;
  } cases[] = {
      {0, 0, 0, true, false, 0, 40, 0, 0},     {2, 0, 0, true, false, 0, whole, 1, 0},
      {0, 5, 0, true, false, 0, whole, 1, 0},  {0, 0, 0, true, false, 1, whole, 0, 0},
      {0, 0, 1, true, false, 0, whole, 0, 0},  {3, 0, 0, false, false, 0, 40, 0, 0},
      {0, 0, 0, false, true, 0, whole, 0, 1},
  };
  for (const auto& c : cases) {
    scroll.speed_x = c.speed;
    scroll.speed_x_fraction = c.fraction;
    scroll.user2 = c.word;
    film.current_frame = c.ended ? 50 : 3;
    int16_t countdown = c.countdown_before;
    const int full = Cutscene_PanRefresh(&film, &close, c.has_scroll ? &scroll : nullptr, &countdown, &dirty, &rect);
    EXPECT_EQ(rect.right - rect.left, c.width) << c.speed << " " << c.fraction << " " << c.word;
    EXPECT_EQ(full, c.width == whole);
    EXPECT_EQ(countdown, c.countdown_after);
    EXPECT_EQ(close.user1, c.blank);
  }
}
