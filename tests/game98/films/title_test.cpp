#include "game98/films/title.h"

#include <gtest/gtest.h>

#include "film_fixture.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "port/config/preferences.h"
#include "support/installations.h"
#include "support/text_resource.h"
#include "support/varnel_images.h"
#include "support/varnel_resources.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

class TitleCrawl : public FilmHost {
 protected:
  void TearDown() override {
    g_RegisterShellPilot.current_tour = 0;
    g_titleMusicState = {};
    FilmHost::TearDown();
  }
};

}  // namespace

// Each destination width steps through exactly 320 source pixels.
TEST_F(TitleCrawl, TheScaleTablesSpreadARowOverAnyWidth) {
  title_FillScaleTables();
  EXPECT_EQ(g_titleScaleSkip[0], 0);
  EXPECT_EQ(g_titleScaleSkipFraction[0], 0);
  for (int k : {1, 3, 7, 160, 199, 320}) {
    int source = 0;
    uint32_t accumulator = (uint32_t)g_titleScaleSkip[k];
    for (int x = 0; x < k; ++x) {
      source += g_titleScaleSkip[k] + 1;
      accumulator += g_titleScaleSkipFraction[k];
      if (accumulator > 65535) {
        accumulator &= 0xffff;
        source += 1;
      }
    }
    EXPECT_NEAR(source, 320, 1) << k;
  }
}

// A line rising at one row a frame slows once on screen and stops 256
// frames after entering, about 127 rows higher.
TEST_F(TitleCrawl, ALineStopsTwoHundredFiftySixFramesAfterEntering) {
  shell_.current_scene = 8;
  title_user_Back(nullptr, 0);
  EXPECT_EQ(g_titleLineY[0], 201);
  EXPECT_EQ(g_titleLineY[17], 201 + 28 * 17);
  EXPECT_EQ(g_titleLineBitmapY[11], 20);
  int entered = -1, stopped = -1;
  for (int frame = 0; frame < 400 && stopped < 0; ++frame) {
    title_user_Title(nullptr, frame);
    if (entered < 0 && g_titleLineY[0] <= 199) entered = frame;
    if (!g_titleLineActive[0]) stopped = frame;
  }
  ASSERT_GE(entered, 0);
  EXPECT_EQ(stopped - entered, 256);
  EXPECT_NEAR(g_titleLineY[0], 71, 1);
}

TEST_F(TitleCrawl, TheLogoRecedesAtADeceleratingPace) {
  shell_.current_scene = 7;
  SetPreferences(0, 0);
  VarnelActor logo = {};
  logo.scale_x = logo.scale_y = 256;
  g_titleLogoScaleStep = 12;
  g_titleLogoScaleFraction = 0;
  const struct {
    int16_t t, scale;
  } want[] = {{39, 448}, {50, 321}, {70, 149}, {99, 32}};
  size_t next = 0;
  for (int16_t t = 39; t <= 99; ++t) {
    g_titleFilmTime = t;
    title_user_Farlight(&logo, t);
    if (next < std::size(want) && want[next].t == t) {
      EXPECT_EQ(logo.scale_x, want[next].scale) << t;
      ++next;
    }
  }
  EXPECT_EQ(g_titleLogoScaleStep, 1);
}

// The title leaves at clock 690 for the first intro film; Enter skips to
// registration unless the intro playback mode holds it; the tour crawl
// leads to the departure film, with the pilot's tour in its text's name.
TEST_F(TitleCrawl, ItLeavesAtClock690OrOnAKey) {
  const struct {
    int scene, intro_mode, key, exit, tour;
  } cases[] = {
      {7, 0, 0, 10, 0}, {7, 0, 13, 26, 0}, {7, 1, 13, 10, 0}, {8, 0, 0, 80, 1}, {8, 0, 13, 112, 1},
  };
  for (const auto& c : cases) {
    g_savedShellPreferences.intro_playback_mode = c.intro_mode;
    g_RegisterShellPilot.current_tour = (uint8_t)c.tour;  // the registered pilot's tour
    PutSceneLibrary("title.vrf", TitleLibraryWriter());
    Open(c.scene, title_Title);
    EXPECT_GT(g_titleTextHandle, 0) << c.scene << " tour " << c.tour;
    const int frames = RunToEnd(3000, c.key);
    EXPECT_LT(frames, 3000);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.exit) << c.scene << " " << c.intro_mode << " " << c.key;
    if (!c.key || c.intro_mode) {
      EXPECT_EQ(g_titleFilmTime, 690) << c.scene;
    }
    EXPECT_EQ(g_titleTextBitmapHandle, 0) << "the continuation freed the text";
    shellext_Close_Varnel_Scene(c.scene);
  }
}
