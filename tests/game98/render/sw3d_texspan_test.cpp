#include "game98/render/sw3d_texspan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "game98/maths/transfm2.h"
#include "game98/render/flight_light.h"
#include "game98/render/render_flight.h"
#include "port/present/display.h"
#include "scene_fixture.h"
#include "support/raster_scene.h"

using namespace vantis_test;

namespace {

// The span routines' frame: one row of 64 pixels in a buffer of the test's.
class Sw3dTexSpan : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_pixels_ = g_surfacePixels;
    saved_bytes_ = g_flightBytesPerPixel;
    frame_.assign(4 * 64 * 2, 0xEE);
    g_surfacePixels = frame_.data();
    g_sw3dSpanFramebufferRowOffset = 0;
  }
  void TearDown() override {
    g_surfacePixels = saved_pixels_;
    g_flightBytesPerPixel = saved_bytes_;
    g_sw3dSpanTexels = g_sw3dSpanShadeTable = nullptr;
    g_sw3dCurrentFace = nullptr;
    vantis_test::BindFlightPicture();
    FlightLight_ResetSoftwareFaceSampleCache();
  }
  // Points the span routines at a texture's full-size level.
  static void UseTexture(SceneTexture& t) {
    g_sw3dSpanTexels = t.texels();
    g_sw3dSpanShadeTable = t.shade_table();
    g_sw3dSpanTexelMask = (uint32_t)(t.width * t.height - 1);
    int32_t w = 0, h = 0;
    while ((1 << w) < t.width) ++w;
    while ((1 << h) < t.height) ++h;
    g_sw3dSpanTextureWidthShift = w;
    g_sw3dSpanTextureHeightShift = h;
  }
  uint16_t Pixel16(int x) const { return (uint16_t)(frame_[2 * x] | frame_[2 * x + 1] << 8); }

  std::vector<uint8_t> frame_;
  uint8_t* saved_pixels_ = nullptr;
  int32_t saved_bytes_ = 1;
};

struct SegmentInputs {
  int32_t start, length, v, u, step_v, step_u, shade, shade_step, accumulator;
  void Apply() const {
    g_sw3dSpanStartX = start, g_sw3dSpanLength = length;
    g_sw3dSpanVQ8 = v, g_sw3dSpanUQ8 = u, g_sw3dSpanStepVQ8 = step_v, g_sw3dSpanStepUQ8 = step_u;
    g_sw3dSpanShadeQ8 = shade, g_sw3dSpanShadeStepQ8 = shade_step, g_sw3dSpanShadeDitherAccum = accumulator;
  }
};

TEST_F(Sw3dTexSpan, EachFixedRoutineDrawsWhatTheGenericOneDraws) {
  std::mt19937 random(73);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int bytes = 1; bytes <= 2; ++bytes) {
    g_flightBytesPerPixel = bytes;
    for (int ws = 3; ws <= 8; ++ws)
      for (int hs = 3; hs <= 8; ++hs) {
        SceneTexture t = BuildSceneTexture(
            1 << ws, 1 << hs, [&](int32_t, int32_t, int32_t) { return (uint8_t)uniform(0, 255); }, false,
            [&](int32_t, uint8_t) { return (uint8_t)uniform(0, 255); },
            [&](int32_t, uint8_t) { return (uint16_t)uniform(0, 65535); });
        UseTexture(t);
        const Sw3dShadeSpanRoutine fixed = sw3d_ChooseShadeSpanRoutine();
        ASSERT_EQ(fixed, g_sw3dShadeSpanRoutines[bytes - 1][ws - 3][hs - 3]);
        const Sw3dShadeSpanRoutine generic =
            bytes == 1 ? sw3d_DrawTexturedShadeSpanGeneric8 : sw3d_DrawTexturedShadeSpanGeneric;
        for (int trial = 0; trial < 8; ++trial) {
          // The column stays inside the level (where the two differ); the
          // row may leave it either way, at even Q8 values.
          const int32_t length = uniform(1, 16), width_q8 = 256 << ws;
          const int32_t step_v = uniform(-width_q8 / 16, width_q8 / 16) / 2;
          const int32_t lowest = step_v < 0 ? -step_v * (length - 1) : 0;
          const int32_t highest = width_q8 - 1 - (step_v > 0 ? step_v * (length - 1) : 0);
          const int32_t shade = uniform(0, SW3D_SHADE_MAX), end = uniform(0, SW3D_SHADE_MAX);
          const SegmentInputs in = {uniform(0, 64 - length), length, uniform(lowest, highest),
                                    2 * uniform(-40000, 40000), step_v, 2 * uniform(-600, 600), shade,
                                    (end - shade) / 16, uniform(0, 255)};
          in.Apply();
          generic();
          const std::vector<uint8_t> expected = frame_;
          const int32_t accumulator = g_sw3dSpanShadeDitherAccum;
          std::fill(frame_.begin(), frame_.end(), 0xEE);
          in.Apply();
          fixed();
          ASSERT_EQ(frame_, expected) << bytes << " bytes, " << (1 << ws) << " x " << (1 << hs) << ", trial " << trial;
          EXPECT_EQ(g_sw3dSpanShadeDitherAccum, accumulator);
          std::fill(frame_.begin(), frame_.end(), 0xEE);
        }
      }
  }
}

TEST_F(Sw3dTexSpan, AColumnPastTheEdgeWrapsInItsRowInAFixedRoutineAndMovesOnInTheGenericOne) {
  // Texel (x, y) = y x 8 + x of an 8 x 8 level; shade entry = the texel.
  SceneTexture t = BuildSceneTexture(
      8, 8, [](int32_t, int32_t x, int32_t y) { return (uint8_t)(y * 8 + x); }, false,
      [](int32_t, uint8_t texel) { return texel; });
  UseTexture(t);
  const SegmentInputs in = {0, 4, 6 * 256, 2 * 256, 256, 0, 0, 0, 0};  // columns 6, 7, 8, 9 of row 2
  in.Apply();
  sw3d_ChooseShadeSpanRoutine()();
  EXPECT_EQ(std::vector<int>(frame_.begin(), frame_.begin() + 4), (std::vector<int>{22, 23, 16, 17}));
  in.Apply();
  sw3d_DrawTexturedShadeSpanGeneric8();
  EXPECT_EQ(std::vector<int>(frame_.begin(), frame_.begin() + 4), (std::vector<int>{22, 23, 24, 25}));
  // The generic routine leaves its advanced inputs behind.
  EXPECT_EQ(g_sw3dSpanVQ8, 10 * 256);
  EXPECT_EQ(g_sw3dSpanUQ8, 2 * 256);
  // Lengths that are multiples of 256 draw nothing in a fixed routine.
  std::fill(frame_.begin(), frame_.end(), 0xEE);
  SegmentInputs none = in;
  none.length = 256;
  none.Apply();
  sw3d_ChooseShadeSpanRoutine()();
  EXPECT_EQ(frame_[0], 0xEE);
}

// A face for DrawTexturedSpan: W constant, the first coordinate x / 64 and
// the second one y / 64, lit by its vertex intensity alone.
class TexturedRun : public Sw3dTexSpan {
 protected:
  void SetUp() override {
    Sw3dTexSpan::SetUp();
    texture_ = BuildSceneTexture(
        64, 64, [](int32_t, int32_t x, int32_t y) { return (uint8_t)(x + 64 * (y & 3)); }, false,
        [](int32_t level, uint8_t texel) { return (uint8_t)(level == 0 ? texel : 200 + level); },
        [](int32_t level, uint8_t texel) { return (uint16_t)(level << 8 | texel); });
    UseTexture(texture_);
    face_ = {};
    const float planes[9] = {0.1f / 64, 0, 0, 0, 0.1f / 64, 0, 0, 0, 0.1f};
    std::memcpy(face_.planes, planes, sizeof planes);
    face_.lightSampleCache = samples_;
    face_.intensityOrigin = &origin_;
    g_sw3dCurrentFace = &face_;
    g_sw3dCurrentScanlineY = 0;
    g_sw3dCurrentLightSampleCacheStamp = 1000;
    g_sw3dLightSampleSubrowLerpT = 0;
  }
  void Light(float intensity, float gradient = 0) {
    origin_.x = 0;
    origin_.intensity = intensity;
    face_.intensityGradient = gradient;
  }
  SceneTexture texture_;
  VisibleFace face_;
  Sw3dIntensityPoint origin_ = {};  // the span's first column and its intensity
  Sw3dLightSample samples_[8] = {};
};

TEST_F(TexturedRun, ARunIsMappedExactlyThroughItsBlocksWhateverItsLength) {
  Light(0);  // level 0: the texel itself
  const struct {
    int32_t x0, x1;
  } runs[] = {{3, 7}, {0, 16}, {5, 48}, {16, 33}, {47, 64}, {20, 21}};
  for (const auto& r : runs) {
    std::fill(frame_.begin(), frame_.end(), 0xEE);
    sw3d_DrawTexturedSpan(r.x0, r.x1, 0.1f);
    for (int x = 0; x < 64; ++x) ASSERT_EQ(frame_[x], (x >= r.x0 && x < r.x1) ? x : 0xEE) << r.x0 << " " << x;
  }
  // Row 3 reads texture row 3.
  g_sw3dCurrentScanlineY = 3;
  sw3d_DrawTexturedSpan(0, 16, 0.1f);
  EXPECT_EQ(frame_[5], 5 + 192);
}

TEST_F(TexturedRun, AFlatHalfShadeDithersIntoACheckerboardOfTheTwoLevels) {
  Light(0.5f);  // 7.5 levels: shade 7 x 256 + 128
  g_flightBytesPerPixel = 2;
  for (int y = 0; y < 4; ++y) {
    g_sw3dCurrentScanlineY = y;
    g_sw3dSpanFramebufferRowOffset = y * 128;
    sw3d_DrawTexturedSpan(0, 40, 0.1f);
  }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 40; ++x) {
      const int level = Pixel16(y * 64 + x) >> 8;
      ASSERT_EQ(level, ((x + y) & 1) ? 8 : 7) << x << "," << y;
    }
}

TEST_F(TexturedRun, ShadesStayBetweenTheFirstAndTheLastLevel) {
  const struct {
    float intensity, gradient;
    int lowest, highest;
  } cases[] = {{-1, 0, 0, 0}, {-0.2f, 0.05f, 0, 15}, {5, 0, 14, 15}, {0.9f, 0.01f, 13, 15}};
  for (const auto& c : cases) {
    Light(c.intensity, c.gradient);
    std::fill(frame_.begin(), frame_.end(), 0xEE);
    sw3d_DrawTexturedSpan(0, 64, 0.1f);
    for (int x = 0; x < 64; ++x) {
      const int level = frame_[x] >= 200 ? frame_[x] - 200 : 0;
      ASSERT_GE(level, c.lowest) << c.intensity << " at " << x;
      ASSERT_LE(level, c.highest) << c.intensity << " at " << x;
    }
  }
}

// Light samples are taken at the block columns of the 16-row block a row
// lies in and kept for its 16 rows; the bottom of one block is the top of
// the next, and only the new bottom is sampled.
TEST_F(TexturedRun, LightSamplesAreKeptForSixteenRowsAndCarriedIntoTheNext) {
  // The face faces the eye at depth 10 with a point light 5 in front of it.
  static const float kNormal[3] = {0, 0, -1};
  static uint8_t object[88] = {};
  SceneMesh mesh = {};
  mesh.object = object;
  mesh.rotation[0] = mesh.rotation[4] = mesh.rotation[8] = 1;
  mesh.faceNormals = kNormal;
  face_.mesh = &mesh;
  KsRenderFlight picture = {};
  picture.make_local_lights = [](void*) {
    g_objectPointLights[0] = {0, 0, 5, 1};
    return 1;
  };
  KsRenderFlight_Register(&picture);
  // The view's centre at the top-left corner of the picture, at the full
  // picture's projection scale, whatever an earlier test left there.
  const float saved_scale = g_invProjScale;
  const uint16_t saved_width = g_flightVpWidth, saved_height = g_flightVpHeight;
  const int32_t saved_offset = g_projOffsetY;
  g_invProjScale = 1.0f / 512;
  g_flightVpWidth = g_flightVpHeight = 0;
  g_projOffsetY = 0;
  auto light = [&](int32_t column, int32_t y) {
    return FlightLight_ComputeSoftwareFaceSampleIntensity(&face_, 16 * column, y, 0.1f);
  };
  auto draw_row = [&](int32_t y) {
    g_sw3dCurrentScanlineY = y;
    g_sw3dCurrentLightSampleCacheStamp = 1000 + (y >> 4);
    g_sw3dLightSampleSubrowLerpT = (float)(y & 15) / 16;
    sw3d_DrawTexturedSpan(4, 40, 0.1f);  // block columns 0 to 3
  };
  draw_row(0);
  Sw3dLightSample first[4];
  for (int c = 0; c < 4; ++c) {
    first[c] = samples_[c];
    EXPECT_EQ(samples_[c].stamp, 1000);
    EXPECT_EQ(samples_[c].top, light(c, 0)) << c;
    EXPECT_EQ(samples_[c].difference, light(c, 16) - light(c, 0)) << c;
  }
  EXPECT_GT(light(0, 0), light(3, 0));  // the light is brighter near its foot
  EXPECT_EQ(samples_[4].stamp, 0);
  draw_row(9);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(std::memcmp(&samples_[c], &first[c], sizeof first[c]), 0) << c;
  draw_row(16);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(samples_[c].stamp, 1001);
    EXPECT_EQ(samples_[c].top, first[c].top + first[c].difference) << c;
    EXPECT_EQ(samples_[c].difference, light(c, 32) - samples_[c].top) << c;
  }
  g_invProjScale = saved_scale;
  g_flightVpWidth = saved_width, g_flightVpHeight = saved_height;
  g_projOffsetY = saved_offset;
}

}  // namespace
