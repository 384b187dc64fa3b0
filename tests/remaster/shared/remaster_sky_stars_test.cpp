// The star field's instances: the 1998 table's digit-triple positions laid
// on three planes, the DOS table's jittered grid with palette colours, and
// the sizes and densities that are refused, and both editions' stars
// mirrored through the eye so that they lie all round.
#include "remaster/shared/remaster_sky_stars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<uint8_t> WindowsStars(uint8_t code) {
  std::vector<uint8_t> data(KS_SKY_STARS_1998_BYTES, code);
  for (uint32_t s = 0; s < KS_SKY_STARS_MAX_INSTANCES; ++s) {
    const uint32_t colour = s == 0 ? 0xFFFFFF : 0x000000;
    data[KS_SKY_STARS_MAX_INSTANCES + 4 * s + 0] = (uint8_t)colour;
    data[KS_SKY_STARS_MAX_INSTANCES + 4 * s + 1] = (uint8_t)(colour >> 8);
    data[KS_SKY_STARS_MAX_INSTANCES + 4 * s + 2] = (uint8_t)(colour >> 16);
  }
  return data;
}

std::vector<float> Instances(const std::vector<uint8_t>& data, uint8_t edition, const KsSkyStarParams& params,
                             int32_t* count) {
  std::vector<float> out(KS_SKY_STARS_DRAWN_INSTANCES * KS_SKY_STARS_INSTANCE_FLOATS, -99.0f);
  *count = KsRemasterSkyStars_Instances(data.data(), data.size(), edition, &params, out.data());
  return out;
}

TEST(SkyStars, WindowsDensitiesAndPositions) {
  const struct {
    uint16_t density;
    int32_t count;
  } cases[] = {{1, 3072}, {2, 768}, {3, 300}, {32, 3}};
  for (const auto& c : cases) {
    KsSkyStarParams params = {};
    params.density = c.density;
    int32_t count = 0;
    Instances(WindowsStars(0), 98, params, &count);
    EXPECT_EQ(count, c.count) << "density " << c.density;
  }
  // Code 124 is the digit triple (4, 4, 4): -30 on every axis before the
  // plane's row and column steps; code 0 is -34. Density 2: n = 16, steps of 4.
  KsSkyStarParams params = {};
  params.density = 2;
  int32_t count = 0;
  std::vector<float> out = Instances(WindowsStars(124), 98, params, &count);
  ASSERT_EQ(count, 768);
  EXPECT_FLOAT_EQ(out[0], -30.0f);
  EXPECT_FLOAT_EQ(out[1], -30.0f);
  EXPECT_FLOAT_EQ(out[2], -30.0f);
  EXPECT_FLOAT_EQ(out[3], 0.0f);
  EXPECT_FLOAT_EQ(out[4], 1.0f);  // white stays white on the linear scale
  EXPECT_FLOAT_EQ(out[7], 1.0f);
  // Instance 1 (plane 0, row 0, column 1) steps along x; instance 16 (row 1) along y.
  EXPECT_FLOAT_EQ(out[8 * 1 + 0], -26.0f);
  EXPECT_FLOAT_EQ(out[8 * 16 + 1], -26.0f);
  // Plane 1 (from instance 256): rows along z; plane 2 (from 512): columns along y.
  EXPECT_FLOAT_EQ(out[8 * (256 + 16) + 2], -26.0f);
  EXPECT_FLOAT_EQ(out[8 * (512 + 1) + 1], -26.0f);
  EXPECT_FLOAT_EQ(out[8 * (512 + 16) + 2], -26.0f);
  out = Instances(WindowsStars(0), 98, params, &count);
  EXPECT_FLOAT_EQ(out[0], -34.0f);
  EXPECT_FLOAT_EQ(out[4 + 8], 0.0f);  // star 1 is black
}

TEST(SkyStars, DosGridAndPaletteColours) {
  uint32_t palette[256] = {};
  for (uint32_t i = 248; i < 256; ++i) palette[i] = i == 255 ? 0xFFFFFF : 0x000000;
  palette[248] = 0x808080;
  std::vector<uint8_t> data(KS_SKY_STARS_DOS_BYTES, 0);  // jitter 0.5 on every axis
  KsSkyStarParams params = {};
  params.palette = palette;
  params.density = 1;
  int32_t count = 0;
  std::vector<float> out = Instances(data, 94, params, &count);
  ASSERT_EQ(count, 3 * 16 * 16);
  // Plane 0: column k along x at 1 + k, row r along y at 1 + (r - 1) from row 1.
  EXPECT_FLOAT_EQ(out[0], 0.5f - 8.0f + 1.0f);
  EXPECT_FLOAT_EQ(out[1], 0.5f - 8.0f);
  EXPECT_FLOAT_EQ(out[8 * 15 + 0], 0.5f - 8.0f + 16.0f);
  EXPECT_FLOAT_EQ(out[8 * 16 + 1], 0.5f - 8.0f + 1.0f);
  EXPECT_FLOAT_EQ(out[8 * 255 + 1], 0.5f - 8.0f + 15.0f);
  params.density = 2;
  out = Instances(data, 94, params, &count);
  ASSERT_EQ(count, 3 * 8 * 8);
  EXPECT_FLOAT_EQ(out[8 * 7 + 0], 0.5f - 8.0f + 15.0f);  // columns 1, 3, ..., 15
  EXPECT_FLOAT_EQ(out[8 * 8 + 1], 0.5f - 8.0f + 1.0f);   // rows 0, 1, 3, ..., 13
  EXPECT_FLOAT_EQ(out[8 * 56 + 1], 0.5f - 8.0f + 13.0f);
  // Colour byte 6 + offset 5 is capped at entry 255; + offset 250 wraps to 0: entry 248.
  data[256] = 6;
  params.density = 1;
  params.colour_offset = 5;
  out = Instances(data, 94, params, &count);
  EXPECT_FLOAT_EQ(out[4], 1.0f);
  params.colour_offset = 250;
  out = Instances(data, 94, params, &count);
  EXPECT_NEAR(out[4], 0.2158605f, 1e-5f);  // 0x80 on the linear scale
}

// Stars within about 25 degrees of a direction.
int StarsToward(const std::vector<float>& out, int32_t count, const float d[3]) {
  int n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const float* p = &out[(size_t)i * KS_SKY_STARS_INSTANCE_FLOATS];
    const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    n += (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) > 0.9f * length;
  }
  return n;
}

// Both editions' tables, as laid, cover the faces toward -x, -y and -z
// only; mirrored through the eye their stars lie all round (the 1998 sky
// toward +y, where its flights open, was empty without).
TEST(SkyStars, StarsOfBothEditionsLieAllRoundOnceMirrored) {
  uint32_t palette[256] = {};
  palette[250] = 0x123456;
  std::vector<uint8_t> dos(KS_SKY_STARS_DOS_BYTES, 2);
  for (int s = 0; s < 256; ++s) dos[s] = (uint8_t)(s * 37);
  std::vector<uint8_t> windows = WindowsStars(0);
  for (uint32_t s = 0; s < KS_SKY_STARS_MAX_INSTANCES; ++s) windows[s] = (uint8_t)(s * 37 % 125);
  const struct {
    const std::vector<uint8_t>* data;
    uint8_t edition;
    int32_t stars;
  } cases[] = {{&dos, 94, 768}, {&windows, 98, 3072}};
  for (const auto& c : cases) {
    KsSkyStarParams params = {};
    params.palette = palette;
    params.density = 1;
    int32_t count = 0;
    std::vector<float> out = Instances(*c.data, c.edition, params, &count);
    ASSERT_EQ(count, c.stars) << (int)c.edition;
    const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int a = 0; a < 6; ++a)
      EXPECT_EQ(StarsToward(out, count, directions[a]) > 0, a % 2 == 1) << (int)c.edition << " " << a;
    ASSERT_EQ(KsRemasterSkyStars_Mirror(out.data(), count), 2 * count) << (int)c.edition;
    for (int a = 0; a < 6; ++a) EXPECT_GT(StarsToward(out, 2 * count, directions[a]), 0) << (int)c.edition << " " << a;
    for (int32_t i = 0; i < count; i += 97) {
      const float* star = &out[(size_t)i * KS_SKY_STARS_INSTANCE_FLOATS];
      const float* mirror = &out[(size_t)(count + i) * KS_SKY_STARS_INSTANCE_FLOATS];
      for (int k = 0; k < 3; ++k) EXPECT_EQ(mirror[k], -star[k]) << i;
      for (int k = 3; k < 8; ++k) EXPECT_EQ(mirror[k], star[k]) << i;
    }
  }
  std::vector<float> room(KS_SKY_STARS_DRAWN_INSTANCES * KS_SKY_STARS_INSTANCE_FLOATS);
  EXPECT_EQ(KsRemasterSkyStars_Mirror(room.data(), 3073), -1) << "past the instance buffer";
}

TEST(SkyStars, RefusesWrongSizesAndDensities) {
  uint32_t palette[256] = {};
  KsSkyStarParams params = {};
  params.density = 1;
  int32_t count = 0;
  Instances(std::vector<uint8_t>(KS_SKY_STARS_1998_BYTES - 1), 98, params, &count);
  EXPECT_EQ(count, -1);
  Instances(std::vector<uint8_t>(KS_SKY_STARS_DOS_BYTES), 94, params, &count);
  EXPECT_EQ(count, -1) << "a DOS table needs a palette";
  params.palette = palette;
  Instances(std::vector<uint8_t>(KS_SKY_STARS_1998_BYTES), 94, params, &count);
  EXPECT_EQ(count, -1);
  for (uint16_t density : {0, 33}) {
    params.density = density;
    Instances(std::vector<uint8_t>(KS_SKY_STARS_DOS_BYTES), 94, params, &count);
    EXPECT_EQ(count, -1);
  }
}

}  // namespace
