#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/vrf_writer.h"
#include "varnel/xfade.h"
#include "varnel/xfont.h"
#include "varnel/xviewadd.h"
#include "varnel_actor_fixture.h"

using vantis_test::BuildFont;
using vantis_test::DeltFromPicture;
using vantis_test::FontGlyph;
using vantis_test::VrfWriter;

namespace {

// Font 0: 'A' is a 2x2 block of ink, 'W' is 100 pixels wide, height 2.
std::vector<uint8_t> TextFont(uint16_t height = 2) {
  FontGlyph wide{99, {}};
  return BuildFont('A', 8, height, {FontGlyph{2, {"##", "##"}}, FontGlyph{0, {}}, wide}, 0, 0);
}

class TimedTextTest : public VarnelActorTest {
 protected:
  void SetUp() override {
    VarnelActorTest::SetUp();
    xfont_Create_Font_Module();
    xfade_ClearTimedText();
    xfade_SetSpeechTextEnabled(1);
    host_.PutFile(0, "TEXT.VRF",
                  VrfWriter().Add("FONT", "small", TextFont()).Add("FONT", "tall", TextFont(44)).Build());
    library_ = xres_Open_Resource("TEXT.VRF");
    ASSERT_NE(library_, nullptr);
    ASSERT_NE(xfont_Res_Font(library_, "small"), nullptr);
  }
  void TearDown() override {
    xfade_ClearTimedText();
    xfont_Destroy_Font_Module();
    VarnelActorTest::TearDown();
  }
  static int Pixel(int x, int y) { return xcanvas_Get_Screen_Buffer()[y * 640 + x]; }
  VarnelResFile* library_ = nullptr;
};

}  // namespace

TEST_F(TimedTextTest, AddingPlacesCaptionsAndHoldsSix) {
  // A caption 100 pixels wide (99 + the shadow column) is centred on 320.
  xfade_AddTimedText("C", 0, 10, 0, 5, 5, 16);
  EXPECT_EQ(xfont_Get_String_Width_0(0, "C"), 99);
  xfade_ClearTimedText();
  xfont_Enable_FontID_Shadow(0);
  xfade_AddTimedText("C", 0, 10, 0, 5, 5, 16);
  VarnelRect rect{};
  xfade_Draw_Timed_Text(0, &rect);
  EXPECT_EQ(rect.left, 110);
  for (int i = 0; i < 6; ++i) xfade_AddTimedText("A", 20, 30, 0, 5, 5, 15);
  EXPECT_EQ(xfade_Get_Timed_Text_Count(), 6);
}

TEST_F(TimedTextTest, CaptionsFadeInAndOut) {
  xfade_AddTimedText("A", 10, 40, 0, 0, 0, 16);
  ASSERT_EQ(xfade_Get_Timed_Text_Count(), 1);
  int x = 160 - (3 >> 1);  // "A" measures 2 + the shadow while drawn
  std::vector<int> colours;
  for (int now : {10, 20, 30, 35, 39, 40, 41}) {
    xfade_Draw_Timed_Text(now, nullptr);
    colours.push_back(Pixel(x, 0));
    xfade_RestoreTimedTextBackground();
    EXPECT_EQ(ChangedPixels(), 0) << now;
  }
  EXPECT_EQ(colours, (std::vector<int>{16, 36, 47, 36, 20, kBackground, kBackground}));
  // The font's own shadow setting is left as it was.
  EXPECT_EQ(xfont_Is_FontID_Shadow(0), 0);
}

TEST_F(TimedTextTest, SpeechSwitchAndSecondLines) {
  // Speech off: not drawn, but the background is still saved and put back.
  xfade_SetSpeechTextEnabled(0);
  xfade_AddTimedText("A", 0, 5, 0, 50, 50, 15);
  VarnelRect rect{};
  xfade_Draw_Timed_Text(1, &rect);
  EXPECT_EQ(ChangedPixels(), 0);
  EXPECT_EQ(rect.right - rect.left, 0 + 2 + 1);
  vantis_test::WritePicture(xcanvas_Get_Screen_Buffer(), 640, 50, 50, {"999", "999", "999"});
  xfade_RestoreTimedTextBackground();
  EXPECT_EQ(ChangedPixels(), 0);

  // Two entries with the same start: one block saved over both lines.
  xfade_SetSpeechTextEnabled(1);
  xfade_ClearTimedText();
  xfade_AddTimedText("A", 0, 5, 0, 100, 100, 7);
  xfade_AddTimedText("AA", 0, 5, 0, 100, 110, 3);  // drawn in the first entry's colour
  rect = VarnelRect{};
  xfade_Draw_Timed_Text(2, &rect);
  EXPECT_EQ(Screen(100, 100, 4, 3), (std::vector<std::string>{"77A.", "77A.", "AA.."}));
  EXPECT_EQ(Screen(100, 110, 7, 3), (std::vector<std::string>{"77A77A.", "77A77A.", "AA.AA.."}));
  EXPECT_EQ((std::vector<int>{rect.left, rect.top, rect.right, rect.bottom}),
            (std::vector<int>{100, 100, 100 + 6, 100 + 3 + 10}));
  xfade_RestoreTimedTextBackground();
  EXPECT_EQ(ChangedPixels(), 0);
}

TEST_F(TimedTextTest, BlocksTallerThanTheScratchRowsAreSkipped) {
  ASSERT_NE(xfont_Res_Font(library_, "tall"), nullptr);
  xfade_AddTimedText("A", 0, 5, 1, 10, 10, 15);  // 44 rows + the shadow row
  xfade_Draw_Timed_Text(1, nullptr);
  EXPECT_EQ(ChangedPixels(), 0);
  vantis_test::WritePicture(xcanvas_Get_Screen_Buffer(), 640, 10, 10, {"5"});
  xfade_RestoreTimedTextBackground();
  EXPECT_EQ(Pixel(10, 10), 5);  // nothing was saved, nothing put back
}

// Over running view frames: the text shows on the frames it is due, over an
// actor, and the actor's pixels come back once each frame was presented.
TEST_F(TimedTextTest, SubtitlesOverViewFrames) {
  static std::vector<int> seen;
  seen.clear();
  ASSERT_NE(Delt(DeltFromPicture(0, 0, {"444", "444", "444"}), 0, 0), nullptr);
  xfade_AddTimedText("A", 1, 3, 0, 1, 1, 16);
  int x = 160 - 1;
  xview_Set_View_Update_Function([](int32_t) { seen.push_back(xcanvas_Get_Screen_Buffer()[1 * 640 + 159]); });
  // The caption sits at x = 159; put the actor under it.
  VarnelActor* a = xactor_Ask_Actor_List();
  xactor_Set_Actor_Pos(a, (int16_t)(x - 1), 0, 0, 0);
  xtimer_Create_Timer_Interrupt();
  xtimer_Commit_Frame();
  ASSERT_EQ(xviewadd_Push_Handle_View_Task(), 1);
  for (int i = 0; i < 16; ++i) {
    varnel_task_run_frame();
    host_.now_us += 36000;
  }
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 4), (std::vector<int>{4, 24, 20, 4}));
  EXPECT_EQ(Screen(x - 1, 0, 3, 3), (std::vector<std::string>{"444", "444", "444"}));
  xerror_Set_Varnel_Exit(1);
  varnel_task_run_frame();
  EXPECT_EQ(xactor_Ask_Actor_List(), nullptr);  // freed with the view
}

// A synchronous view wipe locks the view for several frames while the view
// clock stands still: the subtitles follow the view time at which the fade
// task was pushed, are drawn once, and leave the canvas clean once the
// background is put back.
TEST_F(TimedTextTest, SubtitlesDuringALockedFadeKeepThePushTime) {
  struct Case {
    const char* what;
    int16_t start;
    bool drawn;
  } cases[] = {
      {"due only after the push time", 12, false},
      {"due at the push time", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xfade_ClearTimedText();
    xfade_AddTimedText("A", c.start, 30, 0, 50, 50, 7);
    xview_Get_Current_View()->view_time = 10;
    xfade_Get_Fade()->full_length = 8;  // left by an earlier full-screen fade
    xfade_Start_Fade(0, 12, 0, 0, 0, 1);
    int32_t end = 0, start = 0;
    xfade_Calc_Fade_Lock_Time(&end, &start);
    ASSERT_GT(end, start + 2);  // a lock over several frames
    ASSERT_EQ(xfade_Push_Fade_To_Video_Screen_Task(&screen_, 0, 0, 0), 1);
    for (int frame = 0; frame < 50 && !varnel_task_stack_empty(); ++frame) varnel_task_run_frame();
    ASSERT_TRUE(varnel_task_stack_empty());
    EXPECT_EQ(xfade_Get_Fade()->slot_step[0], end - start + 1);  // the wipe stepped on every frame of the lock
    EXPECT_EQ(Pixel(50, 50), c.drawn ? 7 : kBackground);
    xfade_RestoreTimedTextBackground();
    EXPECT_EQ(ChangedPixels(), 0);
    xfade_Get_Fade()->slot_type[0] = 0;
  }
}
