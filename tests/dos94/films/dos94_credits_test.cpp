/*
 * Checks the DOS credits film in two ways. The colour and underline functions are called directly
 * with row positions or scroll counts and compared with tables; then the whole film is opened with
 * a three-paragraph text, drawn once at a fixed scroll place and run to its exit.
 */
#include "dos94/films/dos94_credits.h"

#include <gtest/gtest.h>

#include "dos_film_fixture.h"
#include "game98/films/credits.h"
#include "game98/frontend/shellext.h"
#include "support/text_resource.h"
#include "varnel/xerror.h"

namespace vantis_test {
namespace {

class Dos94Credits : public DosFilmHost {};

// The expected colours fit 16 plus half the rows between the line and the nearer edge, capped at
// 47. Bottom 10 gives 16 + 5 = 21, and top 150 gives 16 + 50 / 2 = 41.
TEST_F(Dos94Credits, LinesFadeThroughTheRampAtBothEdges) {
  const struct {
    int16_t top, bottom, colour;
  } cases[] = {{-5, 5, 18}, {0, 10, 21}, {54, 64, 47}, {100, 110, 47}, {137, 147, 47}, {150, 160, 41}, {190, 200, 21}};
  for (const auto& c : cases) EXPECT_EQ(Dos94_credits_EdgeColour(c.top, c.bottom), c.colour) << c.top;
}

// The half width grows by 8 pixels a row up to 96: bottom 10 gives 80 and bottom 12 gives 96. Near
// row 200 it shrinks alike, so bottom 195 gives 5 * 8 = 40.
TEST_F(Dos94Credits, UnderlinesGrowAndShrinkAtTheEdges) {
  const struct {
    int16_t top, bottom, half;
  } cases[] = {{-10, 0, 0}, {0, 10, 80}, {2, 12, 96}, {100, 110, 96}, {170, 180, 96}, {180, 190, 80}, {185, 195, 40},
               {190, 200, 0}};
  for (const auto& c : cases) EXPECT_EQ(Dos94_credits_UnderlineHalfWidth(c.top, c.bottom), c.half) << c.top;
}

// The closing lines appear past 1219, brighten to 47 and fade out by 1338.
TEST_F(Dos94Credits, TheClosingLinesFadeInAndOut) {
  const struct {
    int32_t p;
    int16_t colour;
  } cases[] = {{1219, 0}, {1220, 16}, {1250, 46}, {1251, 47}, {1290, 47}, {1291, 47}, {1322, 16}, {1323, 0}, {1338, 0}};
  // The colour moves one shade per step: 1250 gives 16 + 30 = 46, and 1322 gives 47 - 31 = 16. At
  // 1323 it drops straight to 0.
  for (const auto& c : cases) EXPECT_EQ(Dos94_credits_ClosingColour(c.p), c.colour) << c.p;
}

// A heading 180 rows down is underlined 80 pixels either side of x 160,
// one row below its rectangle; the credits lead on to registration, or
// after the last tour to the debriefing.
TEST_F(Dos94Credits, AHeadingIsUnderlinedAndTheFilmLeadsOn) {
  SetPreferences(0, 0);
  for (const auto& c : std::vector<std::pair<int, int>>{{25, 26}, {29, 117}}) {
    VrfWriter vrf;
    AddCodedFilm(vrf, "crdts_s", 6, {{10, 0}});
    vrf.Add("TEXT", "credits", BuildTextResource({{"HEAD", "NAME"}, {"HEAD", "NAME"}, {"THE", "END"}}));
    PutSceneLibrary("credits.vrf", vrf);
    Open(c.first, DosEntry<Dos94_credits_Credits>);
    EXPECT_EQ(g_dosEntryResult, 1);
    ASSERT_NE(g_creditsTextActor, nullptr);
    EXPECT_EQ(g_creditsParagraphCount, 3);
    EXPECT_EQ(g_creditsTextActor->frame.left, 60);
    EXPECT_EQ(g_creditsTextActor->frame.right, 260);
    if (c.first == 25) {
      FillCanvas(0);
      // This scroll place puts the heading on rows 180 to 190, where the half width is 80, so the
      // line on row 191 covers x 80 to 239 and stops before 240.
      g_creditsTextActor->user1 = 20;
      Dos94_credits_draw_Credit(g_creditsTextActor, nullptr, nullptr, 0, 0, 1);
      EXPECT_EQ(CanvasPixel(80, 191), 1);
      EXPECT_EQ(CanvasPixel(239, 191), 1);
      EXPECT_EQ(CanvasPixel(79, 191), 0);
      EXPECT_EQ(CanvasPixel(240, 191), 0);
    }
    EXPECT_LT(RunToEnd(60), 60);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.second);
    EXPECT_EQ(g_creditsBackgroundHandle, 0);
    EXPECT_EQ(g_creditsText, 0);
    shellext_Close_Varnel_Scene(c.first);
  }
}

}  // namespace
}  // namespace vantis_test
