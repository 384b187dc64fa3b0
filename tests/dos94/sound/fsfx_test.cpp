#include "dos94/sound/fsfx.h"

#include <gtest/gtest.h>

namespace {

TEST(FlightSfxVolume, SlotTablesGiveFullVolumeAndRange) {
  struct Case {
    int32_t slot;
    uint32_t full, range;
  };
  const Case cases[] = {{0, 0, 0},        {4, 72, 8192},    {11, 80, 10240}, {12, 127, 49152}, {16, 104, 24576},
                        {18, 112, 8192},  {21, 127, 8192},  {23, 96, 8192},  {35, 80, 8192},   {41, 112, 8192},
                        {42, 112, 8192},  {78, 112, 8192}};
  for (const Case& c : cases) {
    EXPECT_EQ(Dos94_fsfx_FullVolume(c.slot), c.full) << c.slot;
    EXPECT_EQ(Dos94_fsfx_AttenuationRange(c.slot), c.range) << c.slot;
  }
}

TEST(FlightSfxVolume, DistanceFallsToAQuarterAnEighthAndNothing) {
  struct Case {
    int32_t slot;
    uint32_t distance, volume;
  };
  const Case cases[] = {
      {18, 8192, 112 / 4},       // at the range
      {18, 8191, 28},            // just inside: the quarter plus a sliver, truncated
      {18, 16384, 112 / 8},      // twice the range
      {18, 32767, 112 / 8},      // just short of four times
      {18, 32768, 0},            // four times the range
      {12, 98304, 127 / 8},      // the long-range slot is still heard
      {18, 0, 114},              // at the camera: 28 + 8192 x 84 / 7936
      {19, 0, 127},              // capped
      {0, 5, 0},                 // the empty slots are silent
  };
  for (const Case& c : cases)
    EXPECT_EQ(Dos94_fsfx_DistanceVolume(c.slot, c.distance), c.volume) << c.slot << " at " << c.distance;
}

TEST(FlightSfxVolume, RoughDistanceIsTheLargestAxisPlusAQuarterOfTheOthers) {
  EXPECT_EQ(Dos94_fsfx_RoughDistance(100, -40, 8), 100u + 10u + 2u);
  EXPECT_EQ(Dos94_fsfx_RoughDistance(-3, 400, -400), 400u + 100u + 0u);
  EXPECT_EQ(Dos94_fsfx_RoughDistance(0, 0, 0), 0u);
}

}  // namespace
