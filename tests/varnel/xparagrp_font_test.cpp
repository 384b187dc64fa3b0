/*
 * Checks how a paragraph is measured and drawn in a real font. SetUp opens the canvas and font
 * modules, loads a four-glyph font through a resource library and puts a two-paragraph text behind
 * a handle; the tests then measure it, or draw it and read pixels back. With 8-row glyphs and a
 * line spacing of 2, lines start 10 rows apart, and the expected heights and rows rest on that.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/text_resource.h"
#include "support/varnel_images.h"
#include "support/vrf_writer.h"
#include "varnel/xcanvas.h"
#include "varnel/xfont.h"
#include "varnel/xparagrp.h"
#include "varnel_test_fixture.h"

using vantis_test::BuildFont;
using vantis_test::BuildTextResource;
using vantis_test::FontGlyph;

namespace {

class ParagraphFonts : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    ASSERT_EQ(xcanvas_Create_Canvas_Module(), 1);
    xfont_Create_Font_Module();
    // Glyphs 'A' to 'D' of widths 1 to 4, all ink, 8 rows.
    std::vector<FontGlyph> glyphs;
    for (uint8_t w = 1; w <= 4; ++w) glyphs.push_back(FontGlyph{w, std::vector<std::string>(8, "########")});
    host_.PutFile(0, "F.VRF", vantis_test::VrfWriter().Add("FONT", "f", BuildFont('A', 8, 8, glyphs)).Build());
    VarnelResFile* library = xres_Open_Resource("F.VRF");
    ASSERT_NE(library, nullptr);
    ASSERT_NE(xfont_Res_Font(library, "f"), nullptr);
    xfont_Set_FontID_Spacing(0, 0, 2);
    std::vector<uint8_t> text = BuildTextResource({{"A", "DD", "B"}, {}});
    handle_ = xmemhdl_Data_To_Handle(text.data(), (uint32_t)text.size());
  }
  void TearDown() override {
    xparagrp_Free_Paragraph(handle_);
    xfont_Destroy_Font_Module();
    xcanvas_Destroy_Canvas_Module();
    VarnelHosted::TearDown();
  }
  // Stays 0 if an assertion in SetUp returns early; TearDown still runs then and passes that 0 on.
  VarnelHandle handle_ = 0;
};

TEST_F(ParagraphFonts, SizeOfAParagraphInAFont) {
  int16_t w = -1, h = -1;
  xparagrp_Get_Paragraph_Size(handle_, 0, 0, &w, &h);
  EXPECT_EQ(w, xfont_Get_String_Width_0(0, "DD"));
  EXPECT_EQ(h, 28);  // 3 lines of 8 with a spacing of 2
  xparagrp_Get_Paragraph_Size(handle_, 0, 1, &w, &h);
  EXPECT_EQ(w, 0);
  // Spacing is counted once less than the lines, 8n + 2(n - 1), so a paragraph without lines gives
  // -2 and not 0.
  EXPECT_EQ(h, -2);
  xparagrp_Get_Paragraph_Size(handle_, 0, 7, &w, &h);  // no such paragraph
  EXPECT_EQ(h, -2);
}

TEST_F(ParagraphFonts, DrawsOnlyTheLinesInsideTheRectangle) {
  // The initialiser follows the struct's storage order: top, left, bottom, right.
  VarnelRect rect{10, 0, 20, 640};  // rows 10 to 19
  xparagrp_Draw_Paragraph(handle_, &rect, 100, 0, 0, 7, 0);
  const uint8_t* canvas = xcanvas_Get_Screen_Buffer();
  EXPECT_EQ(canvas[0 * 640 + 100], 0);    // line 0 (rows 0 to 7) ends above the rectangle
  EXPECT_EQ(canvas[10 * 640 + 100], 7);   // line 1 (rows 10 to 17)
  EXPECT_EQ(canvas[20 * 640 + 100], 0);   // line 2 starts at its bottom
}

}  // namespace
