#include "game98/maths/transfm2.h"

#include <gtest/gtest.h>

namespace {

class Transfm2 : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRows(0x8000, 0, 0, 0, 0x8000, 0, 0, 0, 0x8000);
    UseHighResolution();
  }
  static void SetRows(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h,
                      int32_t i) {
    g_camMatR0_X = a, g_camMatR0_Y = b, g_camMatR0_Z = c;
    g_camMatR1_X = d, g_camMatR1_Y = e, g_camMatR1_Z = f;
    g_camMatR2_X = g, g_camMatR2_Y = h, g_camMatR2_Z = i;
  }
  static void UseHighResolution() {
    g_projPerspectiveShift = 9;
    g_projScaleHalfInt = 256;
    g_projAspectY = 0;
    g_projOffsetY = 0;
    g_flightVpCenterX = 320;
    g_flightVpCenterY = 240;
  }
  static void UseLowResolution() {
    g_projPerspectiveShift = 8;
    g_projScaleHalfInt = 128;
    g_projAspectY = 59578;
    g_projOffsetY = 5;
    g_flightVpCenterX = 160;
    g_flightVpCenterY = 100;
  }
};

TEST_F(Transfm2, EyeRowsShiftEachProductOnItsOwn) {
  EXPECT_EQ(transfm2_geteyex(100, 200, 300), 100);
  EXPECT_EQ(transfm2_geteyey(100, 200, 300), 200);
  EXPECT_EQ(transfm2_geteyez(100, 200, 300), 300);
  // A quarter turn about z: eye x is world y, eye y is minus world x.
  SetRows(0, 0x8000, 0, -0x8000, 0, 0, 0, 0, 0x8000);
  EXPECT_EQ(transfm2_geteyex(100, 200, 300), 200);
  EXPECT_EQ(transfm2_geteyey(100, 200, 300), -100);
  // Each product floors by itself: three times -1, not -3 >> 15.
  SetRows(1, 1, 1, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(transfm2_geteyex(-1, -1, -1), -3);
  // Products need 64 bits; the sum wraps at 32.
  SetRows(0x10000, 0, 0, 0, 0, 0, 0x10000, 0x10000, 0);
  EXPECT_EQ(transfm2_geteyex(0x7fffffff, 0, 0), -2);
  EXPECT_EQ(transfm2_geteyez(0x40000000, 0x40000000, 0), 0);
}

TEST_F(Transfm2, ScreenColumnsAndRowsRoundThroughTheHalfTerm) {
  EXPECT_EQ(transfm2_getscreencoordx(100, 1000), 371);  // (51200 + 256) / 1000 = 51
  EXPECT_EQ(transfm2_getscreencoordx(-100, 1000), 269);
  EXPECT_EQ(transfm2_getscreencoordx(0, 1000), 320);
  EXPECT_EQ(transfm2_getscreencoordy(100, 1000), 291);
  EXPECT_EQ(transfm2_getscreencoordy(-100, 1000), 189);
  UseLowResolution();
  EXPECT_EQ(transfm2_getscreencoordx(100, 1000), 185);  // (25600 + 128) / 1000 = 25
  EXPECT_EQ(transfm2_getscreencoordy(100, 1000), 128);  // 25 squeezed to 23, + 100 + 5
  EXPECT_EQ(transfm2_getscreencoordy(-100, 1000), 82);
}

TEST_F(Transfm2, ProjectionTooNearTheEyeSaturates) {
  g_flightVpCenterX = 0;
  g_flightVpCenterY = 0;
  const struct {
    int32_t v;
    uint32_t z;
    int32_t want;
  } cases[] = {
      {1, 0, 0x7fffff00},
      {-1, 0, -0x7fffff00},
      {1 << 23, 1, 0x7fffff00},          // the dividend's high word reaches the depth
      {(1 << 23) - 1, 2, 0x7fffff80},    // just fits
      {INT32_MIN, 5, -0x7fffff00},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transfm2_getscreencoordx(c.v, c.z), c.want) << c.v << " " << c.z;
    EXPECT_EQ(transfm2_getscreencoordy(c.v, c.z), c.want) << c.v << " " << c.z;
  }
  // The squeeze applies to the saturated value too, keeping its sign.
  g_projAspectY = 0x8000;
  EXPECT_EQ(transfm2_getscreencoordy(-1, 0), -0x3fffff80);
  // Measured from the centre, the column wraps like the game's 32-bit sum.
  g_flightVpCenterX = 320;
  EXPECT_EQ(static_cast<uint32_t>(transfm2_getscreencoordx(1, 0)) - 320u, 0x7fffff00u);
}

}  // namespace
