// The second opening film's slow form: the slow film over two buffers, a
// 320x200 backdrop and a sky whose window the scroll actor moves, redrawn
// by dirty rectangles.
#include "dos94/films/dos94_intro2.h"

#include <gtest/gtest.h>

#include "dos_film_fixture.h"
#include "game98/films/intro2.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xmemhdl.h"
#include "varnel/xview.h"

namespace vantis_test {
namespace {

class Dos94Intro2 : public DosFilmHost {
 protected:
  void TearDown() override {
    g_intro2ScrollActor = nullptr;
    DosFilmHost::TearDown();
  }
  static int Pixel(VarnelHandle buffer, int x, int y) {
    const uint8_t* pixels = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(buffer));
    const int value = pixels[y * 320 + x];
    xmemhdl_Unlock_Handle(buffer);
    return value;
  }
  // Opens the slow form of a long film with one dirty actor.
  void OpenSlow() {
    SetPreferences(0, 0);
    SetSpeed(1);
    PutCodedFilm("intro.vrf", "intro2_s", 60, {{10, 0}});
    Open(11, DosEntry<Dos94_Intro2_Attack>);
  }
  static VarnelRect Rect(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    VarnelRect r;
    xrect_Set_Rect(&r, left, top, right, bottom);
    return r;
  }
};

// Slower than 2: the slow film; its stamped actor lands in both buffers,
// the scroll actor is found, the backdrop and close actors stand at 20 and
// -100; at the end both buffers are freed. At full speed none of it.
TEST_F(Dos94Intro2, TheSlowFormPlaysOverTwoBuffers) {
  SetPreferences(0, 0);
  for (int16_t speed : {1, 2}) {
    const bool slow = speed < 2;
    SetSpeed(speed);
    FilmActorCode stamp = {20, 0};
    stamp.x = 30;
    stamp.y = 100;
    stamp.colour = '7';
    PutCodedFilm("intro.vrf", slow ? "intro2_s" : "intro2_f", 6, {stamp, {15, 0}, {10, 0}, {50, 2}});
    g_intro2BackgroundActor = g_intro2CloseActor = nullptr;
    Open(11, DosEntry<Dos94_Intro2_Attack>);
    EXPECT_EQ(g_dosEntryResult, 1);
    EXPECT_EQ(FilmName(g_intro2Film), slow ? "intro2_s" : "intro2_f");
    EXPECT_EQ(g_intro2ScrollActor != nullptr, slow) << speed;
    if (slow) {
      ASSERT_GT(g_intro2BackgroundHandle, 0);
      ASSERT_GT(g_intro2SkyHandle, 0);
      EXPECT_EQ(xmemhdl_Get_Handle_Size(g_intro2BackgroundHandle), 64000u);
      EXPECT_EQ(xmemhdl_Get_Handle_Size(g_intro2SkyHandle), 40000u);
      EXPECT_EQ(Pixel(g_intro2BackgroundHandle, 31, 101), 7);
      EXPECT_EQ(Pixel(g_intro2SkyHandle, 31, 101), 7);
      EXPECT_EQ(Pixel(g_intro2SkyHandle, 32, 101), 0);
      ASSERT_NE(g_intro2BackgroundActor, nullptr);
      ASSERT_NE(g_intro2CloseActor, nullptr);
      EXPECT_EQ(g_intro2BackgroundActor->z_plane, 20);
      EXPECT_EQ(g_intro2CloseActor->z_plane, -100);
      EXPECT_EQ(g_intro2CloseActor->draw_function, Cutscene_DrawConditionalErase);
    } else {
      EXPECT_EQ(g_intro2BackgroundHandle, 0);
      EXPECT_EQ(g_intro2SkyHandle, 0);
      EXPECT_EQ(g_intro2BackgroundActor, nullptr);
    }
    EXPECT_EQ(WordsOfCode(50), std::vector<int>{2}) << "the cue actor plays in both";
    EXPECT_LT(RunToEnd(60), 60);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), 15);
    EXPECT_EQ(g_intro2BackgroundHandle, 0);
    EXPECT_EQ(g_intro2SkyHandle, 0);
    shellext_Close_Varnel_Scene(11);
  }
}

// The canvas's top 75 rows come from the sky's window, the rest from the
// backdrop; the sky moved redraws the whole canvas for two frames, after
// that only last frame's dirty area comes back.
TEST_F(Dos94Intro2, TheTopRowsShowTheSkysWindow) {
  OpenSlow();
  ASSERT_GT(g_intro2SkyHandle, 0);
  PaintRows(g_intro2BackgroundHandle, 320, 200);  // row y is colour y + 1
  PaintRows(g_intro2SkyHandle, 320, INTRO2_SKY_ROWS);
  VarnelActor scroll = {};
  g_intro2ScrollActor = &scroll;
  for (int16_t y : {-5, 0, 30, 50, 200}) {
    scroll.y = y;
    EXPECT_EQ(Intro2_SkyRow(), y < 0 ? 0 : y > 50 ? 50 : y) << y;
  }
  scroll.y = 30;
  g_intro2PreviousDirtyRect = Rect(10, 60, 20, 90);
  for (int frame = 0; frame < 3; ++frame) {
    Intro2_user_Background(g_intro2BackgroundActor, 10 + frame);
    FillCanvas(250);
    Intro2_draw_Background(g_intro2BackgroundActor, nullptr, nullptr, 0, 0, 1);
    const bool whole = frame < 2;
    EXPECT_EQ(CanvasPixel(5, 0), whole ? 31 : 250) << frame << ": sky row 30";
    EXPECT_EQ(CanvasPixel(5, 74), whole ? 105 : 250) << frame << ": sky row 104";
    EXPECT_EQ(CanvasPixel(5, 75), whole ? 76 : 250) << frame << ": backdrop row 75";
    EXPECT_EQ(CanvasPixel(319, 199), whole ? 200 : 250) << frame;
  }
  // Only the dirty area, each part from its own buffer.
  EXPECT_EQ(CanvasPixel(10, 60), 91) << "sky row 90";
  EXPECT_EQ(CanvasPixel(19, 74), 105) << "sky row 104";
  EXPECT_EQ(CanvasPixel(15, 75), 76) << "backdrop row 75";
  EXPECT_EQ(CanvasPixel(19, 89), 90);
  EXPECT_EQ(CanvasPixel(20, 70), 250);
  EXPECT_EQ(CanvasPixel(15, 90), 250);
  FillCanvas(250);
  Intro2_draw_Background(g_intro2BackgroundActor, nullptr, nullptr, 0, 0, 0);
  EXPECT_EQ(CanvasPixel(15, 70), 250) << "a pass without the draw flag draws nothing";
  CloseScene(11);
}

// The close actor shows what the backdrop restores and what moved, hands
// this frame's area on as the next frame's last, and the view's end
// empties it; at the film's end the whole canvas, erased.
TEST_F(Dos94Intro2, TheCloseActorShowsTheRestoredAndTheMovedArea) {
  OpenSlow();
  ASSERT_NE(g_intro2CloseActor, nullptr);
  g_intro2FrameRect = Rect(10, 60, 20, 90);
  g_intro2CurrentDirtyRect = Rect(100, 100, 110, 120);
  Intro2_user_Erase(g_intro2CloseActor, 20);
  VarnelRect frame;
  xview_Get_View_Frame(0, &frame);
  EXPECT_EQ(frame.left, 10);
  EXPECT_EQ(frame.top, 60);
  EXPECT_EQ(frame.right, 110);
  EXPECT_EQ(frame.bottom, 120);
  EXPECT_EQ(g_intro2CloseActor->user1, 0) << "no erase";
  EXPECT_EQ(g_intro2PreviousDirtyRect.left, 100);
  EXPECT_EQ(g_intro2PreviousDirtyRect.bottom, 120);
  Dos94_Intro2_end_View(20);
  EXPECT_TRUE(xrect_Empty_Rect(&g_intro2CurrentDirtyRect));
  EXPECT_EQ(g_intro2PreviousDirtyRect.right, 110) << "last frame's area stays";
  g_intro2Film->current_frame = g_intro2Film->length;
  Intro2_user_Erase(g_intro2CloseActor, 21);
  EXPECT_EQ(g_intro2CloseActor->user1, 1) << "the end erases the canvas";
  xview_Get_View_Frame(0, &frame);
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.top, 0);
  CloseScene(11);
}

}  // namespace
}  // namespace vantis_test
