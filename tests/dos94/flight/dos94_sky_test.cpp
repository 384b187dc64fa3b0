/*
 * Exercises the two stages of the sky. The backdrop call builds the step and jitter tables from
 * the camera matrix and paints backdrop images into the background buffer; the star call then uses
 * those tables to put stars into the frame buffer, on pixels that still hold the background
 * colour. A change of camera therefore reaches the stars once the backdrop call has run again. The
 * inputs are globals, which SetUp pins to known values and TearDown partly resets.
 */
#include "dos94/flight/dos94_sky.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dos94/flight/dos94_assets.h"
#include "dos_view.h"
#include "game98/flight/mission/create.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_starfield.h"
#include "game98/world/flight.h"
#include "port/flight/flight_frame.h"
#include "port/run/run.h"
#include "support/dos_shape.h"

namespace {

class DosSky : public vantis_test::DosViewTest {
 protected:
  void SetUp() override {
    DosViewTest::SetUp();
    g_backdropsEnabled = 1;
    g_grimholdSurfaceModeActive = 0;
    g_starDensity = 1;
    g_flightOscillator.value = 0;
    g_backdropPositiveYCount = g_backdropNegativeYCount = g_backdropPositiveXCount = 0;
    g_backdropNegativeXCount = g_backdropPositiveZCount = g_backdropNegativeZCount = 0;
    std::memset(g_backdropPackedDirections, 0, sizeof g_backdropPackedDirections);
    std::memset(g_backdropModelTypes, 0, sizeof g_backdropModelTypes);
    for (uint32_t i = 0; i < FLIGHT_RANDOM_PAIRS; ++i) {
      // A fixed pattern replaces random data so that star positions repeat from run to run. As 37
      // is odd, 64 successive entries take all values from 0 to 63.
      g_flightRandomPairs[i][0] = static_cast<uint8_t>((i * 37) & 63);
      g_flightRandomPairs[i][1] = static_cast<uint8_t>(i & 7);
    }
    // Frame and background colour must agree, since a pixel of any other value counts as drawn and
    // gets no star.
    std::memset(W()->frame, 247, sizeof W()->frame);
    R().backgroundColour = 247;
  }
  void TearDown() override {
    g_backdropsEnabled = 1;
    g_starDensity = 1;
    DosViewTest::TearDown();
  }
  // This overload hides the base class's Background(x, row), so a test here that wants a single
  // pixel has to name the base class.
  std::vector<uint8_t> Background() { return std::vector<uint8_t>(W()->background, W()->background + 320 * 190); }
};

TEST_F(DosSky, StepTablesAreBuiltEvenWithoutBackdrops) {
  g_backdropsEnabled = 0;
  g_backdropPositiveZCount = 1;
  g_backdropModelTypes[0] = 60;
  Dos94_backdrp2_backdrop();
  const Dos94SkyTables& t = W()->sky;
  EXPECT_EQ(t.steps[2][2][0], 0x7FFF >> 5);
  // The multiple is taken before the shift, giving 16383; sixteen times the already shifted 1023
  // would be 16368.
  EXPECT_EQ(t.steps[2][2][15], (0x7FFF * 16) >> 5);
  EXPECT_EQ(t.steps[0][2][3], 0);
  // Entry 16 i + 4 j + k: weights 2, 1, -1, -2 of world x (k), y (j), z (i).
  EXPECT_EQ(t.jitter[0][0], 0x7FFF >> 6);
  // Index 3 means k = 3, with weight -2: -2 x 255 = -510. The positive weight 2 above comes from a
  // shift by 6 instead and is 511, so the two differ in size.
  EXPECT_EQ(t.jitter[3][0], -2 * (0x7FFF >> 7));
  EXPECT_EQ(t.jitter[16 * 2][2], -(0x7FFF >> 7));
  EXPECT_EQ(Background(), std::vector<uint8_t>(320 * 190, 247)) << "no image drawn";
}

TEST_F(DosSky, BackdropImagesSitOnTheFaceLookedAt) {
  const std::vector<uint8_t> image =
      vantis_test::DosSpriteImage(-2, -2, 2, 2, 0, std::vector<std::vector<uint8_t>>(4, {9, 9, 9, 9}));
  ASSERT_TRUE(InstallModel(60, "BMAP", vantis_test::DosBitmapSet({image})));
  // Image value 9 alone is changed, to 120, so counting 120s counts the painted image pixels.
  static const uint8_t kRemap[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 120, 10, 11, 12, 13, 14, 15};
  Dos94Assets_Model(60)->remap = kRemap;
  // One image on -Z (behind: not drawn), one on +Z one step right and up.
  g_backdropPositiveZCount = 1;
  g_backdropNegativeZCount = 1;
  g_backdropModelTypes[0] = 60, g_backdropModelTypes[1] = 60;
  KsRun_Begin();
  Dos94_backdrp2_backdrop();
  EXPECT_STREQ(KsRun_FailureMessage(), "");
  // Eye space (1023, 1023, 8191): x = 160 + 31, mirrored y = 95 - 31.
  EXPECT_EQ(vantis_test::DosViewTest::Background(191, 189 - 64), 120);
  EXPECT_EQ(R().lines[1].drawTag, 0x3000);
  EXPECT_EQ(R().lines[1].z, -32768) << "0x100000 >> 5 in 16 bits: behind every object";
  int painted = 0;
  for (uint8_t v : Background()) painted += v == 120;
  // Sixteen pixels also prove that the image on the -Z face was left out.
  EXPECT_EQ(painted, 16) << "one 4 x 4 image";

  // A face count of 0 draws nothing; a refused image ends the flight.
  std::memset(W()->background, 247, 320 * 190);
  g_backdropPositiveZCount = 0;
  Dos94_backdrp2_backdrop();
  EXPECT_EQ(Background(), std::vector<uint8_t>(320 * 190, 247));
  ASSERT_TRUE(InstallModel(61, "BMAP", vantis_test::DosBitmapSet({{0, 0, 0, 0, 0, 1, 0}})));
  g_backdropPositiveZCount = 1;
  g_backdropModelTypes[0] = 61;
  Dos94_backdrp2_backdrop();
  EXPECT_STREQ(KsRun_FailureMessage(), "Kestra 1994 bitmap model 61 (M061), frame 0: invalid backdrop image");
  KsRun_Begin();
}

TEST_F(DosSky, CountsPastTheLastEntryStopThere) {
  g_backdropPositiveYCount = 40;
  g_backdropPositiveXCount = 20;
  g_backdropPositiveZCount = 200;  // past the mission's table
  for (uint8_t& t : g_backdropModelTypes) t = 99;  // no model: skipped
  KsRun_Begin();
  Dos94_backdrp2_backdrop();
  EXPECT_EQ(Background(), std::vector<uint8_t>(320 * 190, 247));
  // A type without a model is passed over silently, whereas a model whose image is refused fails
  // the run.
  EXPECT_STREQ(KsRun_FailureMessage(), "");
}

TEST_F(DosSky, StarDensityBoundsTheStarCount) {
  for (int16_t density : {2, 1}) {
    g_starDensity = density;
    std::memset(W()->frame, 247, sizeof W()->frame);
    // The frame has just been refilled, so the star list of the previous pass is dropped with it;
    // there is nothing left to erase.
    W()->sky.starCount = 0;
    Dos94_backdrp2_backdrop();
    Dos94_RTSVGA2_drawstars();
    const uint32_t n = W()->sky.starCount;
    EXPECT_GT(n, 0u);
    EXPECT_LE(n, density == 2 ? 192u : 768u);
    uint32_t lit = 0;
    for (uint8_t v : W()->frame) lit += v >= 248;
    EXPECT_LE(lit, n);
    EXPECT_GT(lit, 0u);
  }
}

TEST_F(DosSky, StarsKeepOffDrawnPixelsAndLastFramesStarsAreErased) {
  Dos94_backdrp2_backdrop();
  std::memset(W()->frame, 10, sizeof W()->frame);  // a mesh everywhere
  Dos94_RTSVGA2_drawstars();
  EXPECT_EQ(W()->sky.starCount, 0u);
  std::memset(W()->frame, 247, sizeof W()->frame);
  Dos94_RTSVGA2_drawstars();
  // The positions are copied because the next star call overwrites the list.
  const std::vector<uint16_t> first(W()->sky.stars, W()->sky.stars + W()->sky.starCount);
  ASSERT_FALSE(first.empty());
  // The view turns a quarter about z: the stars move.
  Dos94Matrix& c = W()->transform.camera.matrix;
  // The x and y axes trade places, one with its sign changed, while z stays as it was.
  c[0][0] = 0, c[0][1] = 0x7FFF, c[1][0] = -0x7FFF, c[1][1] = 0;
  Dos94_backdrp2_backdrop();
  Dos94_RTSVGA2_drawstars();
  const Dos94SkyTables& t = W()->sky;
  uint32_t kept = 0, erased = 0;
  for (uint16_t at : first) {
    // The mask has one bit per frame pixel: position 13 is bit 5 of byte 1. An old position may be
    // hit again by a new star, and then it must not be expected to be erased.
    const bool again = (t.starMask[at >> 3] >> (at & 7)) & 1;
    if (again) {
      EXPECT_GE(W()->frame[at], 248) << at;
      ++kept;
    } else {
      EXPECT_EQ(W()->frame[at], 247) << at;
      ++erased;
    }
  }
  // At least one star must have moved away, or the erasing would go untested.
  EXPECT_GT(erased, 0u);
}

TEST_F(DosSky, StarColoursAddTheOscillator) {
  for (uint32_t i = 0; i < FLIGHT_RANDOM_PAIRS; ++i) g_flightRandomPairs[i][1] = 1;
  struct Case {
    int8_t oscillator;
    uint8_t colour;
  };
  // The colour is 248 plus the pair's second value plus the oscillator, held at 255: 248 + 1 + 2 =
  // 251, while 248 + 1 + 7 = 256 is cut to 255 instead of wrapping to 0.
  for (const Case& c : {Case{2, 251}, Case{7, 255}, Case{0, 249}}) {
    g_flightOscillator.value = c.oscillator;
    std::memset(W()->frame, 247, sizeof W()->frame);
    Dos94_backdrp2_backdrop();
    Dos94_RTSVGA2_drawstars();
    ASSERT_GT(W()->sky.starCount, 0u);
    for (uint32_t k = 0; k < W()->sky.starCount; ++k) EXPECT_EQ(W()->frame[W()->sky.stars[k]], c.colour);
  }
}

}  // namespace
