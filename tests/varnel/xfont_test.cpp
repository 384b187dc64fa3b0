#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/byte_builder.h"
#include "support/vrf_writer.h"
#include "varnel/xfont.h"
#include "varnel_canvas_fixture.h"

using vantis_test::BuildFont;
using vantis_test::FontGlyph;
using vantis_test::VrfWriter;

namespace {

// 'A' (3 wide), 'B' (2 wide) and 'C' (2 wide, with ink in bits past its width).
std::vector<uint8_t> SmallFont(uint16_t height = 3) {
  return BuildFont('A', 8, height,
                   {FontGlyph{3, {"###", "#.#", "###"}}, FontGlyph{2, {"##", ".#", "##"}},
                    FontGlyph{2, {"#....##", "#......", "#......"}}});
}

class FontTest : public VarnelCanvasTest {
 protected:
  void SetUp() override {
    VarnelCanvasTest::SetUp();
    xfont_Create_Font_Module();
    VrfWriter vrf;
    vrf.Add("FONT", "small", SmallFont())
        .Add("FONT", "tall", SmallFont(45))
        .Add("FONT", "short", [] {
          auto f = SmallFont();
          f.pop_back();
          return f;
        }())
        .Add("FONT", "nowidths", BuildFont('A', 8, 2, {}))
        .Add("FONT", "oddrows", BuildFont('A', 12, 2, {FontGlyph{3, {"###"}}}))
        .Add("FONT", "wide", BuildFont('A', 8, 2, {FontGlyph{200, {"########", "#"}}}));
    host_.PutFile(0, "FONTS.VRF", vrf.Build());
    library_ = xres_Open_Resource("FONTS.VRF");
    ASSERT_NE(library_, nullptr);
    handles_ = xmemhdl_Count_Handles();
  }
  void TearDown() override {
    xfont_Destroy_Font_Module();
    xres_Close_Resource(library_);
    VarnelCanvasTest::TearDown();
  }
  VarnelResFile* library_ = nullptr;
  int32_t handles_ = 0;
};

}  // namespace

TEST_F(FontTest, LoadingAndFontIds) {
  EXPECT_EQ(xfont_Get_FontID_Height(0), 0);
  EXPECT_EQ(xfont_Get_FontID_Bold_Color(0), 2);
  EXPECT_EQ(xfont_Set_FontID_Shadow_Color(0, 5), 16);
  EXPECT_EQ(xfont_Print_Clipped_Text("A", 0, 0, 0, 1), 0);
  VarnelFont* fonts[3];
  for (auto& f : fonts) ASSERT_NE(f = xfont_Res_Font(library_, "small"), nullptr);
  EXPECT_EQ(xfont_Resolve_FontID(0), fonts[0]);
  EXPECT_EQ(xfont_Resolve_FontID(7), fonts[2]);
  EXPECT_EQ(fonts[0]->glyph_bytes, 3);
  // Damaged or oversized fonts are refused and leave the list and memory as they were.
  int32_t handles = xmemhdl_Count_Handles();
  for (const char* name : {"tall", "short", "oddrows", "missing"}) {
    EXPECT_EQ(xfont_Res_Font(library_, name), nullptr) << name;
    EXPECT_EQ(xmemhdl_Count_Handles(), handles) << name;
  }
  EXPECT_EQ(xfont_Resolve_FontID(3), fonts[2]);
  EXPECT_NE(xfont_Res_Font(library_, "nowidths"), nullptr);
}

// A font taken off the list leaves the others' IDs closed up; one not
// listed (or taken off twice) is refused.
TEST_F(FontTest, AFontTakenOffTheList) {
  VarnelFont* fonts[3];
  for (auto& f : fonts) ASSERT_NE(f = xfont_Res_Font(library_, "small"), nullptr);
  const struct {
    VarnelFont* font;
    int16_t removed;
  } steps[] = {{fonts[1], 1}, {fonts[1], 0}, {nullptr, 0}, {fonts[2], 1}};
  for (const auto& step : steps) EXPECT_EQ(xfont_Remove_Font_From_System(step.font), step.removed);
  EXPECT_EQ(xfont_Resolve_FontID(0), fonts[0]);
  EXPECT_EQ(xfont_Resolve_FontID(1), fonts[0]) << "the last listed font";
  int32_t handles = xmemhdl_Count_Handles();
  xfont_Free_Font(fonts[1]);
  xfont_Free_Font(fonts[2]);
  EXPECT_EQ(xmemhdl_Count_Handles(), handles - 4) << "widths and glyphs of both";
}

TEST_F(FontTest, WidthsShadowsAndColourCodes) {
  ASSERT_NE(xfont_Res_Font(library_, "small"), nullptr);
  EXPECT_EQ(xfont_Get_String_Width_0(0, "AB"), 3 + 1 + 2);
  EXPECT_EQ(xfont_Get_String_Width_0(0, "A\x02" "B\x01z"), 3 + 1 + 2 + 1);
  xfont_Enable_FontID_Shadow(0);
  EXPECT_EQ(xfont_Get_String_Width_0(0, "A"), 3 + 1);
  EXPECT_EQ(xfont_Draw_Text("A", 10, 10, 0, 7), 3 + 1);
  // The glyph over its shadow (colour 16 = 'A') one pixel right and below.
  EXPECT_EQ(Screen(10, 10, 5, 4), (std::vector<std::string>{"777A.", "7A7A.", "777A.", "AAA.."}));
  xfont_Disable_FontID_Shadow(0);
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  xfont_Set_FontID_Bold_Color(0, 9);
  EXPECT_EQ(xfont_Print_Clipped_Text("B\x02" "B\x01" "B", 20, 20, 0, 4), 1);
  EXPECT_EQ(Screen(20, 20, 9, 3), (std::vector<std::string>{"44.99.44.", ".4..9..4.", "44.99.44."}));
  // Bits past a glyph's width are drawn too.
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  xfont_Draw_Text("C", 0, 0, 0, 3);
  EXPECT_EQ(Screen(0, 0, 8, 1), (std::vector<std::string>{"3....33."}));
  // Centred in a rectangle: (right - w - left) >> 1.
  int16_t x, y;
  VarnelRect r;
  xrect_Set_Rect(&r, 0, 0, 10, 10);
  xfont_Allign_String_In_Rect(0, &r, "AB", &x, &y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 3);
}

TEST_F(FontTest, ClippedPrinting) {
  ASSERT_NE(xfont_Res_Font(library_, "small"), nullptr);
  // Wholly outside: 0, nothing touched.
  SetClip(100, 100, 200, 200);
  EXPECT_EQ(xfont_Print_Clipped_Text("AB", 10, 10, 0, 5), 0);
  EXPECT_EQ(ChangedPixels(), 0);
  // Colour 0 shows when wholly inside, and not when crossing the clip.
  EXPECT_EQ(xfont_Print_Clipped_Text("A", 120, 120, 0, 0), 1);
  EXPECT_EQ(ChangedPixels(), 8);
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  EXPECT_EQ(xfont_Print_Clipped_Text("A", 98, 120, 0, 0), 1);
  EXPECT_EQ(ChangedPixels(), 0);
  // Crossing the clip: cut exactly at it.
  EXPECT_EQ(xfont_Print_Clipped_Text("AB", 98, 98, 0, 6), 1);
  EXPECT_EQ(Screen(98, 98, 7, 3), (std::vector<std::string>{".......", ".......", "..6.66."}));
  // Shadowed text whose shadow row lies past the clip bottom is cut there.
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  xfont_Enable_FontID_Shadow(0);
  EXPECT_EQ(xfont_Print_Clipped_Text("A", 150, 197, 0, 7), 1);
  EXPECT_EQ(Screen(150, 197, 5, 4), (std::vector<std::string>{"777A.", "7A7A.", "777A.", "....."}));
  // Centred printing.
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  VarnelRect r;
  xrect_Set_Rect(&r, 100, 100, 110, 110);
  EXPECT_EQ(xfont_Print_Centered_Text("A", &r, 0, 7), 1);
  EXPECT_EQ(Screen(103, 103, 1, 1), (std::vector<std::string>{"7"}));
  EXPECT_EQ(xmemhdl_Count_Handles(), handles_ + 2);
}

// Whole glyph bytes and the shadow reach past the measured width; they must
// be clipped like the rest (the sanitizer build catches a stray write).
TEST_F(FontTest, GlyphBytesAndShadowsStayInsideTheClip) {
  ASSERT_NE(xfont_Res_Font(library_, "small"), nullptr);
  xfont_Enable_FontID_Shadow(0);
  // Measured width 3 fits before the clip edge, the glyph byte does not.
  SetClip(0, 0, 104, 480);
  EXPECT_EQ(xfont_Print_Clipped_Text("C", 100, 50, 0, 3), 1);
  EXPECT_EQ(Screen(100, 50, 8, 1), (std::vector<std::string>{"3A......"}));
  xcanvas_Max_Drawing_Canvas_Clip();
  // At the screen's bottom-right corner.
  EXPECT_EQ(xfont_Print_Clipped_Text("C", 636, 477, 0, 3), 1);
  EXPECT_EQ(Screen(636, 477, 4, 3), (std::vector<std::string>{"3A..", "3A..", "3A.."}));
  // A width past the glyph row reads only the row's bytes.
  ASSERT_NE(xfont_Res_Font(library_, "wide"), nullptr);
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  EXPECT_EQ(xfont_Print_Clipped_Text("A", 300, 300, 1, 2), 1);
  EXPECT_EQ(Screen(300, 300, 9, 2), (std::vector<std::string>{"22222222.", "2........"}));
}

// A negative horizontal spacing draws later glyphs left of the text's start;
// the text's rectangle must reach there too, so that text judged wholly
// inside the clip really is, and text crossing it is cut (the sanitizer
// build catches a write before the screen or the temporary bitmap).
TEST_F(FontTest, NegativeSpacingStaysInsideTheClip) {
  ASSERT_NE(xfont_Res_Font(library_, "small"), nullptr);
  xfont_Set_FontID_Spacing(0, -10, 1);  // "AB": A at x, B at x - 7
  struct Case {
    const char* name;
    int clip_left, clip_right, x;
    std::vector<std::string> picture;  // columns 90 to 109 of rows 50 to 52, with x in that range
    int changed;
  } cases[] = {
      // A alone lies inside; B would land left of the clip.
      {"B left of the clip", 100, 640, 100,
       {"..........666.......", "..........6.6.......", "..........666......."}, 8},
      // A crosses the right edge, so the text goes through the temporary bitmap.
      {"A across the right edge", 0, 102, 100,
       {"...66.....66........", "....6.....6.........", "...66.....66........"}, 10},
      // Whole text inside: drawn directly, B included.
      {"both inside", 0, 640, 100,
       {"...66.....666.......", "....6.....6.6.......", "...66.....666......."}, 13},
  };
  for (const Case& c : cases) {
    std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
    SetClip(c.clip_left, 0, c.clip_right, 480);
    EXPECT_EQ(xfont_Print_Clipped_Text("AB", (int16_t)c.x, 50, 0, 6), 1) << c.name;
    EXPECT_EQ(Screen(90, 50, 20, 3), c.picture) << c.name;
    EXPECT_EQ(ChangedPixels(), c.changed) << c.name;
  }
  // At the screen's left edge B falls off it (not into the row above).
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  xcanvas_Max_Drawing_Canvas_Clip();
  EXPECT_EQ(xfont_Print_Clipped_Text("AB", 0, 50, 0, 6), 1);
  EXPECT_EQ(Screen(0, 50, 4, 3), (std::vector<std::string>{"666.", "6.6.", "666."}));
  EXPECT_EQ(ChangedPixels(), 8);
  // At the top-left corner, where a write left of the text leaves the screen's buffer.
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  EXPECT_EQ(xfont_Print_Clipped_Text("AB", 0, 0, 0, 6), 1);
  EXPECT_EQ(ChangedPixels(), 8);
  EXPECT_EQ(xmemhdl_Count_Handles(), handles_ + 2);
}
