#include "game98/films/credits.h"

#include <gtest/gtest.h>

#include "film_fixture.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "port/config/preferences.h"
#include "support/text_resource.h"
#include "support/varnel_images.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xsound.h"

using namespace vantis_test;

namespace {

class Credits : public FilmHost {
 protected:
  void TearDown() override {
    xsound_PurgeGmidSounds();
    FilmHost::TearDown();
  }
  // Two paragraphs of a heading and two lines, then the closing caption.
  void PutCredits(uint16_t frames) {
    VrfWriter vrf;
    AddCodedFilm(vrf, "crdts_f", frames, {{10, 0}});
    vrf.Add("TEXT", "credits", BuildTextResource({{"AB", "AA", "BB"}, {"BA", "AB", "AB"}, {"AA", "BB"}}));
    FontGlyph block;
    block.width = 6;
    block.rows.assign(16, "######");
    vrf.Add("FONT", "crfont", BuildFont('A', 8, 16, {block, block}));
    PutSceneLibrary("credits.vrf", vrf);
  }
};

}  // namespace

// The fade ramp and the underline, at the edges and in the middle.
TEST_F(Credits, EdgeColoursAndUnderlines) {
  const struct {
    int16_t top, bottom, colour, half;
  } cases[] = {
      {455, 475, 28, 8},   // entering at the bottom: a 16-pixel underline
      {200, 220, 47, 192}, // the middle of the screen: 384 pixels from x 128
      {-10, 10, 21, 80},   // leaving at the top
      {30, 50, 41, 192},   {327, 347, 92, 192}, {430, 450, 41, 208 > 192 ? 192 : 208},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Credits_EdgeColour(c.top, c.bottom), c.colour) << c.top;
    EXPECT_EQ(Credits_UnderlineHalfWidth(c.top, c.bottom), c.half) << c.top;
  }
}

// The credits leave by their scene's rule, the opening's following the
// intro playback mode, the final tour's always to 117.
TEST_F(Credits, EachSceneLeavesByItsRule) {
  SetPreferences(0, 0);
  const struct {
    int scene, intro, key, exit;
  } cases[] = {{25, 0, 0, 26}, {25, 0, 13, 26}, {25, 1, 0, 6}, {29, 1, 0, 117}, {29, 0, 13, 117}};
  for (const auto& c : cases) {
    g_savedShellPreferences.intro_playback_mode = c.intro;
    PutCredits(6);
    Open(c.scene, credits_Credits);
    ASSERT_NE(g_creditsFilm, nullptr);
    EXPECT_EQ(g_creditsParagraphCount, 3);
    ASSERT_NE(g_creditsTextActor, nullptr);
    EXPECT_LT(RunToEnd(60, c.key), 60);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.exit) << c.scene << " " << c.intro << " " << c.key;
    EXPECT_EQ(g_creditsText, 0) << "the text is released with the scene";
    shellext_Close_Varnel_Scene(c.scene);
  }
}

// A heading in the middle of the screen is underlined in colour 1 over 384
// pixels from x 128; the closing caption appears past 2,679 pixels.
TEST_F(Credits, TheTextRisesWithItsUnderlines) {
  PutCredits(600);
  Open(25, credits_Credits);
  ASSERT_NE(g_creditsTextActor, nullptr);
  VarnelRect frame = {};
  const auto underline_row = [](int y) {
    const uint8_t* canvas = xcanvas_Get_Draw_Buffer();
    int first = -1, count = 0;
    for (int x = 0; x < 640; ++x)
      if (canvas[y * 640 + x] == 1) {
        if (first < 0) first = x;
        ++count;
      }
    return std::make_pair(first, count);
  };
  // Scroll 280: the first heading's rectangle is (200, 220); its underline
  // is at row 221.
  xcanvas_Erase_Canvas();
  g_creditsTextActor->user1 = 280;
  credits_draw_Credit(g_creditsTextActor, &frame, &frame, 0, 0, 1);
  EXPECT_EQ(underline_row(221), std::make_pair(128, 384));
  EXPECT_EQ(underline_row(222).second, 0);
  // Past 2,679 the caption lines are printed in colour 47 at rows 230-270.
  xcanvas_Erase_Canvas();
  g_creditsTextActor->user1 = 2680;
  credits_draw_Credit(g_creditsTextActor, &frame, &frame, 0, 0, 1);
  const uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  int caption = 0, other = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint8_t p = canvas[y * 640 + x];
      if (!p) continue;
      (p == 47 && y >= 230 && y < 270 ? caption : other) += 1;
    }
  EXPECT_GT(caption, 0);
  EXPECT_EQ(other, 0) << "every paragraph has left the screen";
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(25);
}

// The music fades in from silence at the start and out at view time 1270.
TEST_F(Credits, TheMusicFadesInAndOut) {
  PutMusicLibrary("cdmusic.vrf", {"medley"});
  PutCredits(6);
  Open(25, credits_Credits);
  VarnelSound* music = g_creditsMusicState.music;
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->flags & VARNEL_SOUND_KEEP, 0) << "not kept";
  music->user_function(music, 1269);
  music->user_function(music, 1270);
  EXPECT_EQ(calls_, (std::vector<std::string>{"start medley", "fade medley 96 240", "fade medley 0 120"}));
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(25);
}
