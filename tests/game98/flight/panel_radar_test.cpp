/*
 * Checks the radar projection of the DOS editions and the status code the panel gives a craft. The
 * projection takes side, up and depth offsets and leaves its result in g_radarProjectedX and
 * g_radarProjectedY, so each call's result is read before the next. The edition is selected first,
 * and the 1993 one divides through a function linked in with panel_SetRadarDos93. The status cases
 * write a craft and its type definition, then read back one code.
 */
#include "game98/flight/panel_radar.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game98/flight/flightobj.h"
#include "game98/flight/species.h"

#include "port/flight/flight_types.h"
#include "port/storage/game_version.h"

namespace {

// A global because the linked division is a plain function pointer, whose lambda can capture
// nothing.
int g_divides = 0;

class DosRadarProjection : public ::testing::Test {
 protected:
  void SetUp() override { g_divides = 0; }
  // Both the division link and the edition are global, so each is put back for later tests.
  void TearDown() override {
    panel_SetRadarDos93(nullptr);
    KsFlightTypes_Select(KS_EDITION_98);
  }
};

TEST_F(DosRadarProjection, ClampsToTheScopeBoundaryWithTheSigns) {
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  struct Case {
    int32_t side, up, depth;
    int16_t x, y;
  };
  const Case cases[] = {
      {0, 0, 100, 0, 0},
      {0, 1000, 100, 0, 18},    // straight up: the top of the scope
      {0, -1000, 100, 0, -18},
      {1000, 0, 100, 21, 0},    // straight right: the side of the scope
      {-1000, 0, 100, -21, 0},
      {1, 1, 100, 0, 0},        // small offsets stay near the middle
      // a = 24, b = 16: about 33.7 degrees from the side, m = 10251, entry 23 (17, 10)
      {-3, 2, 1, -17, 10},
  };
  for (const Case& c : cases) {
    Dos94_math2_getradarcoord(c.side, c.up, c.depth);
    EXPECT_EQ(g_radarProjectedX, c.x) << c.side << " " << c.up << " " << c.depth;
    EXPECT_EQ(g_radarProjectedY, c.y) << c.side << " " << c.up << " " << c.depth;
  }
}

// Offsets are scaled by 8 before the division: at depth 0, up 2 stays 16, and 200 at depth 100
// gives 1600 / 100 = 16.
TEST_F(DosRadarProjection, ADepthOfZeroIsLeftUndividedInBothEditions) {
  static const PanelRadarDos93 links = {[](uint32_t value, uint32_t divisor) {
                                          ++g_divides;
                                          return value / divisor;
                                        },
                                        nullptr};
  panel_SetRadarDos93(&links);
  for (KsEditionId edition : {KS_EDITION_94, KS_EDITION_93}) {
    ASSERT_EQ(KsFlightTypes_Select(edition), 1);
    g_divides = 0;
    Dos94_math2_getradarcoord(0, 2, 0);  // b = 16, undivided
    EXPECT_EQ(g_radarProjectedY, 16) << edition;
    EXPECT_EQ(g_divides, 0) << edition;
  }
  // Relies on the loop having ended with the 1993 edition selected. Side and up are divided once
  // each, hence two calls.
  Dos94_math2_getradarcoord(0, 200, 100);  // the 1993 division is used otherwise
  EXPECT_EQ(g_divides, 2);
  EXPECT_EQ(g_radarProjectedY, 16);
}

// The first match wins: no systems (2), captured (3), hull damage at or over the threshold (7),
// both shields empty on a type that has them (6), then plan 66 or 67 (8), otherwise 0.
TEST(CraftStatus, ByTheCraftState) {
  struct Case {
    uint8_t systems, captured;
    uint16_t hull;
    int16_t front_def, front, rear;
    uint8_t plan;
    int expected;
  };
  const Case cases[] = {
      {0, 0x81, 500, 100, 0, 0, 66, 2},  // disabled before everything else
      {1, 0x81, 500, 100, 0, 0, 66, 3},
      {1, 0, 400, 100, 0, 0, 66, 7},     // at the failure threshold
      {1, 0, 399, 100, 0, 0, 66, 6},     // shields down
      {1, 0, 399, 0, 0, 0, 66, 8},       // a craft without shields is not "down"
      {1, 0, 0, 100, 5, 0, 67, 8},
      {1, 0, 0, 100, 0, 5, 12, 0},
  };
  std::memset(g_craftTable, 0, sizeof g_craftTable);
  for (const Case& c : cases) {
    g_craftTypeDefs[3].systemFailureThreshold = 400;
    g_craftTypeDefs[3].frontShield = c.front_def;
    KsCraftState& craft = g_craftTable[5];
    craft.definition = 3;
    craft.ionSystemFlags = c.systems;
    craft.capturedBy = c.captured;
    craft.hullDamage = c.hull;
    craft.shield[0] = c.front;
    craft.shield[1] = c.rear;
    craft.aiPlan = c.plan;
    EXPECT_EQ(panel_getcraftstatus(5), c.expected) << c.hull << " " << (int)c.plan;
  }
  // The first slot past the craft has no craft state and answers 0.
  EXPECT_EQ(panel_getcraftstatus(FLIGHTOBJ_CRAFT), 0);
  std::memset(g_craftTable, 0, sizeof g_craftTable);
  std::memset(&g_craftTypeDefs[3], 0, sizeof g_craftTypeDefs[3]);
}

}  // namespace
