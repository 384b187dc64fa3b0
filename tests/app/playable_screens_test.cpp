// The synthetic installation as tools/run.sh --demo writes it, played as a
// person plays it: the concourse names the door under the pointer in the
// installation's own DejaVu Sans font, and the doors carry their names.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "game98/frontend/mainmenu.h"
#include "game98/frontend/register.h"
#include "linked_game.h"
#include "port/session/port.h"
#include "screen_chain.h"
#include "support/flight_installation.h"
#include "support/label_art.h"
#include "support/playable_installation.h"

namespace {

using vantis_test::WindowImage;

// The window at the framework's own size, so that one window pixel is one
// pixel of the picture and the letters can be counted.
class PlayableScreens : public vantis_test::WindowGameHost {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(640, 480); }
  void SetUp() override {
    WindowGameHost::SetUp();
    if (HasFatalFailure()) return;
    KsPort_SetSkipIntro(1);
    RunSetup();
    if (HasFatalFailure()) return;
    vantis_test::FileTree tree = vantis_test::Ks98FlightInstallation();
    std::string error;
    ASSERT_TRUE(vantis_test::MakePlayable(1998, &tree, &error)) << error;
    ASSERT_TRUE(tree.WriteTo(dir_.Path("ks98")));
    vantis_test::StartLinkedGame();
  }
  void TearDown() override {
    vantis_test::StopLinkedGame();
    KsPort_SetSkipIntro(0);
    GameHost::TearDown();
  }
};

// A light pixel: the names' ink (the plates' metal and the deck stay darker).
bool Light(vantis_test::Rgba c) { return c.r >= 225 && c.g >= 225 && c.b >= 225; }

int LightPixels(const WindowImage& image, const vantis_test::SpotRect& r) {
  int count = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) count += Light(image.At(x, y));
  return count;
}

// The ink of `text` in the installation's 18-row font, glyph after glyph.
int GlyphInk(const std::string& text) {
  const std::vector<vantis_test::ArtGlyph> glyphs = vantis_test::ArtGlyphs(18);
  int ink = 0;
  for (char c : text)
    for (const std::string& row : glyphs.at((size_t)(c - 32)).rows)
      for (char pixel : row) ink += pixel == '#';
  return ink;
}

TEST_F(PlayableScreens, TheConcourseNamesTheDoorUnderThePointerInReadableLetters) {
  ASSERT_TRUE(vantis_test::RunUntilScreen(register_end_View, 900)) << "registration did not open";
  vantis_test::TypeText("n");
  for (int i = 0; i < 10; ++i) KsApplication_RunFrame();
  vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(vantis_test::RunUntilScreen(mainmenu_end_View, 900)) << "the concourse did not open";
  // The plate at the foot of the concourse where it writes the name.
  const vantis_test::SpotRect title = {170, 436, 470, 470};
  struct Case {
    int spot;  // in kConcourseSpots
    const char* name;
  } cases[] = {{0, "Pilot Proving Ground"}, {1, "Historical Combat"}, {5, "Register"}};
  int previous = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vantis_test::SpotRect& spot = vantis_test::kConcourseSpots[c.spot].spot;
    vantis_test::MoveMouse(spot.left + 4, spot.bottom - 4);
    // The pointer reaches the concourse through the display server: the
    // name shows within a few frames of the move. Every pixel of the
    // name's letters shows, and nothing else is light on the plate: the
    // letters are the font's, not blocks.
    const int ink = GlyphInk(c.name);
    WindowImage image;
    for (int attempt = 0; attempt < 30; ++attempt) {
      bool skip = false;
      if (!vantis_test::ReadScreen(&image, &skip, 3)) {
        if (skip) GTEST_SKIP() << "no window can be shown here";
        return;
      }
      if (LightPixels(image, title) == ink) break;
    }
    ASSERT_EQ(image.width, 640);
    EXPECT_EQ(LightPixels(image, title), ink);
    EXPECT_NE(ink, previous) << "each door has a name of its own";
    previous = ink;
    // The door's own plate carries its name too.
    const vantis_test::NamedSpot& door = vantis_test::kConcourseSpots[c.spot];
    EXPECT_GT(LightPixels(image, door.label.right ? door.label : spot), 40);
  }
}

}  // namespace
