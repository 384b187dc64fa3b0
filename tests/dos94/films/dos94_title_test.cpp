#include "dos94/films/dos94_title.h"

#include <gtest/gtest.h>

#include "dos_film_fixture.h"
#include "game98/films/title.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/register.h"
#include "support/installations.h"
#include "support/text_resource.h"
#include "varnel/xerror.h"
#include "varnel/xmemhdl.h"

namespace vantis_test {
namespace {

class Dos94Title : public DosFilmHost {
 protected:
  void SetUp() override {
    DosFilmHost::SetUp();
    SetPreferences(0, 0);
    VrfWriter vrf = TitleLibraryWriter();
    std::vector<std::string> lines(18, "AB");
    vrf.Add("TEXT", "todtxt3", BuildTextResource({lines}));
    PutSceneLibrary("title.vrf", vrf);
  }
  void TearDown() override {
    g_RegisterShellPilot.current_tour = 0;
    g_titleMusicState = {};
    DosFilmHost::TearDown();
  }
};

// Scene 7 leads to the first opening film at clock 690 and to the
// registration on Enter; a tour's crawl reads its tour's text (the third
// tour's for tour index 2) and leads to the departure film or the briefing.
TEST_F(Dos94Title, ItLeavesAtClock690OrOnAKey) {
  const struct {
    int scene, key, exit, tour;
  } cases[] = {{7, 0, 10, 0}, {7, 13, 26, 0}, {8, 0, 80, 2}, {8, 13, 112, 2}};
  for (const auto& c : cases) {
    g_RegisterShellPilot.current_tour = (uint8_t)c.tour;  // the registered pilot's tour
    Open(c.scene, DosEntry<Dos94_title_Title>);
    EXPECT_EQ(g_dosEntryResult, 1);
    EXPECT_GT(g_titleTextHandle, 0) << c.scene << ": the crawl text";
    EXPECT_LT(RunToEnd(3000, c.key), 3000);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.exit) << c.scene << " key " << c.key;
    if (!c.key) {
      EXPECT_EQ(g_titleFilmTime, 690);
    }
    EXPECT_EQ(g_titleTextBitmapHandle, 0) << "the continuation freed the text";
    shellext_Close_Varnel_Scene(c.scene);
  }
}

// On a system slower than 2 the clock jumps from 40 to 64, and the logo
// shrinks by the frames it skipped.
TEST_F(Dos94Title, ASlowSystemSkipsPartOfTheLogosFlight) {
  for (int16_t speed : {2, 1}) {
    SetSpeed(speed);
    Open(7, DosEntry<Dos94_title_Title>);
    ASSERT_NE(g_titleFarlightActor, nullptr);
    EXPECT_EQ(g_titleFarlightActor->user_function, speed < 2 ? title_user_Slow_Farlight : title_user_Farlight);
    bool skipped = true;
    int before = -1;
    for (int frame = 0; frame < 200 && g_titleFilmTime < 70; ++frame) {
      Dos94_title_end_View(frame);
      if (g_titleFilmTime > 40 && g_titleFilmTime < 64) skipped = false;
      if (g_titleFilmTime == 64 && before < 0) before = frame;
    }
    EXPECT_EQ(skipped, speed < 2) << speed;
    CloseScene(7);
  }
  // Catching up: 24 frames of shrinking at once.
  VarnelActor logo = {};
  logo.scale_x = logo.scale_y = 460;
  g_titleLogoScaleStep = 12;
  g_titleLogoScaleFraction = 0;
  g_titleFilmTime = 64;
  title_user_Slow_Farlight(&logo, 0);
  VarnelActor reference = {};
  reference.scale_x = reference.scale_y = 460;
  g_titleLogoScaleStep = 12;
  g_titleLogoScaleFraction = 0;
  for (int t = 40; t <= 64; ++t) {
    g_titleFilmTime = (int16_t)t;
    title_user_Farlight(&reference, 0);
  }
  EXPECT_EQ(logo.scale_x, reference.scale_x);
}

// The text painter prints each line once, centred in its 20-row slot of
// the text bitmap, in the helv-20 font (font 2 here) and colour 15.
TEST_F(Dos94Title, TheTextPainterPrintsEachLineOnce) {
  Open(7, DosEntry<Dos94_title_Title>);
  ASSERT_GT(g_titleTextBitmapHandle, 0);
  g_titleLineCount = 2;
  g_titleLineY[0] = 150;
  g_titleLineBitmapY[0] = 20;
  g_titleLineDrawn[0] = 0;
  g_titleLineY[1] = 260;  // still below the screen
  g_titleLineBitmapY[1] = 40;
  g_titleLineDrawn[1] = 0;
  Dos94_title_draw_Back(nullptr, nullptr, nullptr, 0, 0, 0);
  EXPECT_EQ(g_titleLineDrawn[0], 0) << "not on a pass without the draw flag";
  Dos94_title_draw_Back(nullptr, nullptr, nullptr, 0, 0, 1);
  EXPECT_EQ(g_titleLineDrawn[0], 1);
  EXPECT_EQ(g_titleLineDrawn[1], 0);
  const uint8_t* bitmap = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(g_titleTextBitmapHandle));
  int text = 0, other = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      if (bitmap[y * 320 + x] == 15) (y >= 20 && y < 40 ? text : other) += 1;
    }
  xmemhdl_Unlock_Handle(g_titleTextBitmapHandle);
  EXPECT_GT(text, 0) << "the line in its slot";
  EXPECT_EQ(other, 0);
  CloseScene(7);
}

}  // namespace
}  // namespace vantis_test
