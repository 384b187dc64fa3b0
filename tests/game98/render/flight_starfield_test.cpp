#include "game98/render/flight_starfield.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "frame_fixture.h"
#include "game98/maths/math2.h"
#include "game98/maths/transfm2.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_palette.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/world/festring.h"
#include "game98/world/flight_display.h"
#include "port/legacy/crt_random.h"
#include "port/present/render_assets.h"
#include "port/present/render_capture.h"
#include "port/present/render_sky.h"
#include "port/present/render_snapshot.h"
#include "port/services/legacy_services.h"
#include "support/ostrel_fixture.h"

namespace {

using vantis_test::TestFrame;

const uint8_t kBackground = 5;

// Random draws of the game's sequence that `step` takes.
template <typename Step>
int DrawsOf(Step step) {
  const uint16_t seed = g_gameRandomSeed;
  step();
  const uint16_t after = g_gameRandomSeed;
  g_gameRandomSeed = seed;
  for (int n = 0; n <= 20000; ++n) {
    if (g_gameRandomSeed == after) {
      g_gameRandomSeed = after;
      return n;
    }
    math2_getrandom();
  }
  return -1;
}

// A 512 x 512 viewport looking along world +Z with no jitter, and the
// starfield's tables forgotten before and after each test.
class Starfield : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_camera_ = {g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z, g_camMatR1_X, g_camMatR1_Y,
                     g_camMatR1_Z, g_camMatR2_X, g_camMatR2_Y, g_camMatR2_Z};
    saved_view_ = {g_flightVpWidth, g_flightVpHeight, g_flightVpCenterX, g_flightVpCenterY};
    saved_place_ = {g_flightVpX, g_flightVpY, g_projOffsetY, g_projScaleInt};
    saved_format_ = g_pixelFormatCode;
    saved_bypass_ = g_flightColorEscapeBypassChar;
    saved_density_ = g_starDensity;
    saved_seed_ = g_gameRandomSeed;
    saved_crt_ = KsCrtRandom_State();
    std::memcpy(saved_palette_, g_swPalette, sizeof saved_palette_);
    Forget();
    g_camMatR0_X = 32767, g_camMatR0_Y = 0, g_camMatR0_Z = 0;
    g_camMatR1_X = 0, g_camMatR1_Y = 32767, g_camMatR1_Z = 0;
    g_camMatR2_X = 0, g_camMatR2_Y = 0, g_camMatR2_Z = 32767;
    g_flightVpWidth = g_flightVpHeight = 512, g_flightVpCenterX = g_flightVpCenterY = 256;
    g_flightVpX = g_flightVpY = 0, g_projOffsetY = 0, g_projScaleInt = 256;
    std::memset(g_starfieldJitterX, 0, sizeof g_starfieldJitterX);
    std::memset(g_starfieldJitterY, 0, sizeof g_starfieldJitterY);
    std::memset(g_starfieldJitterZ, 0, sizeof g_starfieldJitterZ);
    g_flightColorEscapeBypassChar = kBackground;
    g_starDensity = 1;
    g_gameRandomSeed = 0x1234;
  }
  void TearDown() override {
    frame_.reset();
    Forget();
    g_camMatR0_X = saved_camera_[0], g_camMatR0_Y = saved_camera_[1], g_camMatR0_Z = saved_camera_[2];
    g_camMatR1_X = saved_camera_[3], g_camMatR1_Y = saved_camera_[4], g_camMatR1_Z = saved_camera_[5];
    g_camMatR2_X = saved_camera_[6], g_camMatR2_Y = saved_camera_[7], g_camMatR2_Z = saved_camera_[8];
    g_flightVpWidth = saved_view_[0], g_flightVpHeight = saved_view_[1];
    g_flightVpCenterX = saved_view_[2], g_flightVpCenterY = saved_view_[3];
    g_flightVpX = saved_place_[0], g_flightVpY = saved_place_[1], g_projOffsetY = saved_place_[2];
    g_projScaleInt = saved_place_[3];
    g_pixelFormatCode = saved_format_;
    g_flightColorEscapeBypassChar = saved_bypass_;
    g_starDensity = saved_density_;
    g_gameRandomSeed = saved_seed_;
    KsCrtRandom_SetState(saved_crt_);
    std::memcpy(g_swPalette, saved_palette_, sizeof saved_palette_);
  }
  static void Forget() {
    Memory_FreeHandle(g_starfieldColors16Handle);
    Memory_FreeHandle(g_starfieldColors8Handle);
    Memory_FreeHandle(g_starfieldRandomVectorIndicesHandle);
    g_starfieldColors16Handle = g_starfieldColors8Handle = g_starfieldRandomVectorIndicesHandle = 0;
    g_starfieldColors16Initialized = g_starfieldColors8Initialized = 0;
    g_starfieldRandomVectorIndicesInitialized = 0;
    g_starfieldColorCacheReusable = 0;
  }
  // A frame in the flight's background colour, over a software palette
  // whose entries g and 64 + g are the grey g: the search among entries 64
  // to 255 finds 64 + the grey.
  TestFrame& Frame(int bytes, int32_t format = 565) {
    frame_.reset();
    g_pixelFormatCode = bytes == 2 ? format : 8;
    frame_ = std::make_unique<TestFrame>(512, 512, bytes);
    for (int32_t y = 0; y < 512; ++y)
      for (int32_t x = 0; x < 512; ++x) frame_->Set(x, y, frame_->Pixel(kBackground));
    frame_->fill_ = 0;  // Changes() is read against the background below
    std::memset(g_swPalette, 0, sizeof g_swPalette);
    for (int g = 0; g < 64; ++g) {
      std::memset(g_swPalette + 3 * g, g, 3);
      std::memset(g_swPalette + 3 * (64 + g), g, 3);
    }
    return *frame_;
  }
  std::set<std::pair<int32_t, int32_t>> Stars() const {
    std::set<std::pair<int32_t, int32_t>> out;
    for (int32_t y = 0; y < 512; ++y)
      for (int32_t x = 0; x < 512; ++x)
        if (frame_->At(x, y) != frame_->Pixel(kBackground)) out.insert({x, y});
    return out;
  }

  std::unique_ptr<TestFrame> frame_;
  uint8_t saved_palette_[sizeof g_swPalette] = {};
  std::array<int32_t, 9> saved_camera_;
  std::array<uint16_t, 4> saved_view_;
  std::array<int32_t, 4> saved_place_;
  int32_t saved_format_ = 8;
  uint8_t saved_bypass_ = 251;
  int16_t saved_density_ = 1;
  uint16_t saved_seed_ = 0;
  uint32_t saved_crt_ = 0;
};

}  // namespace

// The priming rolls the colours with 3,072 draws of the game's sequence at
// either depth and draws nothing; pictures after it draw none; the jitter
// directions come once per run from the C library's sequence; each priming
// gives the previous table's handle back.
TEST_F(Starfield, ThePrimingRollsTheColoursOnce) {
  TestFrame& frame = Frame(2);
  const uint32_t crt = KsCrtRandom_State();
  EXPECT_EQ(DrawsOf(FlightStarfield_RenderOnce), 3072);
  EXPECT_TRUE(Stars().empty());
  EXPECT_NE(KsCrtRandom_State(), crt);
  EXPECT_EQ(g_starfieldColorCacheReusable, 1);
  EXPECT_EQ(DrawsOf(FlightStarfield_Render), 0);
  EXPECT_FALSE(Stars().empty());
  const uint32_t after_first = KsCrtRandom_State();
  const uint16_t first_handle = g_starfieldColors16Handle;
  EXPECT_EQ(DrawsOf(FlightStarfield_RenderOnce), 3072);
  EXPECT_EQ(KsCrtRandom_State(), after_first);
  // The lowest free number is handed out: the new table takes the old
  // one's number only when the old one was given back.
  EXPECT_EQ(g_starfieldColors16Handle, first_handle);
  // The 8-bit table is separate: its first use rolls it, later ones keep it.
  Frame(1);
  EXPECT_EQ(DrawsOf(FlightStarfield_Render), 3072);
  EXPECT_EQ(DrawsOf(FlightStarfield_Render), 0);
  Frame(2);
  EXPECT_EQ(DrawsOf(FlightStarfield_Render), 0);
  (void)frame;
}

// The end of a run gives every table back: the next run's first picture
// draws the directions from the C library's sequence again, the same ones
// from the same place in it, and rolls its colours anew.
TEST_F(Starfield, TheReleaseLetsTheNextRunDrawItsTablesAgain) {
  Frame(2);
  KsCrtRandom_Seed(77);
  FlightStarfield_RenderOnce();
  const uint32_t crt_after = KsCrtRandom_State();
  const uint8_t* drawn = static_cast<const uint8_t*>(Memory_LockHandle(g_starfieldRandomVectorIndicesHandle));
  ASSERT_NE(drawn, nullptr);
  const std::vector<uint8_t> first(drawn, drawn + FLIGHT_STARFIELD_STARS);
  Frame(1);
  FlightStarfield_Render();
  ASSERT_NE(g_starfieldColors8Handle, 0);

  FlightStarfield_Release();
  EXPECT_EQ(g_starfieldColors16Handle, 0);
  EXPECT_EQ(g_starfieldColors8Handle, 0);
  EXPECT_EQ(g_starfieldRandomVectorIndicesHandle, 0);
  EXPECT_EQ(g_starfieldColors16Initialized | g_starfieldColors8Initialized, 0);
  EXPECT_EQ(g_starfieldRandomVectorIndicesInitialized, 0);
  EXPECT_EQ(g_starfieldColorCacheReusable, 0);
  FlightStarfield_Release();  // twice is harmless

  Frame(2);
  KsCrtRandom_Seed(77);
  EXPECT_EQ(DrawsOf(FlightStarfield_RenderOnce), 3072) << "the colours are rolled anew";
  EXPECT_EQ(KsCrtRandom_State(), crt_after) << "as many numbers drawn as in the first run";
  const uint8_t* again = static_cast<const uint8_t*>(Memory_LockHandle(g_starfieldRandomVectorIndicesHandle));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(again, again + FLIGHT_STARFIELD_STARS), first);
}

// Looking along +Z with no jitter, the face of the cube behind the camera
// shows mirrored in front: its grid less the row and column lying exactly
// on the view cone's edge. The other faces lie on the edge or outside.
TEST_F(Starfield, DensityGivesTheGrid) {
  Frame(1);
  FlightStarfield_RenderOnce();
  FlightStarfield_Render();
  EXPECT_EQ(g_starfieldGridDimension, 32);
  EXPECT_EQ(Stars().size(), 31u * 31u);
  // Their colours: the greys 8 to 23, found among the entries from 64.
  for (const auto& [x, y] : Stars()) EXPECT_TRUE(frame_->At(x, y) >= 72 && frame_->At(x, y) < 88) << frame_->At(x, y);
  g_starDensity = 2;
  Frame(1);
  FlightStarfield_Render();
  EXPECT_EQ(g_starfieldGridDimension, 16);
  EXPECT_EQ(Stars().size(), 15u * 15u);
}

// Stars are written only over the background; their colours are greys.
TEST_F(Starfield, StarsKeepToTheBackground) {
  for (int32_t format : {565, 555}) {
    TestFrame& frame = Frame(2, format);
    FlightStarfield_RenderOnce();
    FlightStarfield_Render();
    const auto all = Stars();
    ASSERT_FALSE(all.empty());
    std::set<uint32_t> greys;
    for (uint32_t n = 0; n < 16; ++n) greys.insert(format == 555 ? n * 1057 + 8456 : n * 2113 + 16904);
    for (const auto& [x, y] : all) EXPECT_TRUE(greys.count(frame.At(x, y))) << frame.At(x, y);
    // A backdrop covering the left half keeps its pixels.
    Frame(2, format);
    for (int32_t y = 0; y < 512; ++y)
      for (int32_t x = 0; x < 256; ++x) frame_->Set(x, y, 0x1111);
    g_starfieldColorCacheReusable = 1;
    FlightStarfield_Render();
    size_t right = 0;
    for (const auto& [x, y] : Stars()) {
      if (x < 256)
        EXPECT_EQ(frame_->At(x, y), 0x1111u);
      else
        ++right;
    }
    EXPECT_EQ(right, (size_t)std::count_if(all.begin(), all.end(), [](auto p) { return p.first >= 256; }));
    Forget();
  }
}

// The sky capture receives the direction table as drawn.
TEST_F(Starfield, TheTablesReachTheSkyCapture) {
  vantis_test::ResetOstrelState();
  KsRenderSnapshot_Init();
  KsRenderCapture_BeginMission(98, 0);
  KsRenderCapture_BeginView(2);
  Frame(2);
  FlightStarfield_RenderOnce();
  const KsRenderAssetSource* source = KsRenderAssets_Source(KsRenderAssets_Find(KS_ASSET_STAR_FIELD, "windows-stars"));
  ASSERT_NE(source, nullptr);
  const uint8_t* indices = static_cast<const uint8_t*>(Memory_LockHandle(g_starfieldRandomVectorIndicesHandle));
  EXPECT_EQ(std::memcmp(source->data, indices, KS_SKY_STARS), 0);
  for (uint32_t i = 0; i < KS_SKY_STARS; ++i) ASSERT_LE(indices[i], 124) << i;
  KsRenderSnapshot_Shutdown();
  vantis_test::ResetOstrelState();
}

// Brightness 256 packs the 6-bit components; other scales go through the
// hue round trip with the value capped at 63. The format is asked per entry
// and the range indexes input and output alike.
TEST(FlightPalette, RangesFollowTheBrightness) {
  const int32_t saved_format = g_pixelFormatCode, saved_scale = g_flightBrightnessScaleQ8;
  struct Case {
    int32_t format, scale;
    uint8_t r, g, b;
    uint16_t pixel;
  } cases[] = {
      {555, 256, 63, 63, 63, 0x7FFF},
      {565, 256, 63, 63, 63, 0xFFFF},
      {565, 256, 10, 33, 7, (uint16_t)(5 << 11 | 33 << 5 | 3)},
      {555, 320, 40, 40, 40, (uint16_t)(25 << 10 | 25 << 5 | 25)},
      {565, 320, 40, 40, 40, (uint16_t)(25 << 11 | 50 << 5 | 25)},
      {555, 512, 63, 0, 0, 0x7C00},
      {565, 704, 0, 0, 0, 0},
      // V 60 -> 63, S 52, hue fraction 25 in sector 0: (63, 32, 11).
      {565, 384, 60, 30, 10, (uint16_t)(31 << 11 | 32 << 5 | 5)},
      // Green above red above blue: sector 1, (38, 50, 12).
      {565, 320, 30, 40, 10, (uint16_t)(19 << 11 | 50 << 5 | 6)},
  };
  for (const Case& c : cases) {
    g_pixelFormatCode = c.format;
    g_flightBrightnessScaleQ8 = c.scale;
    uint8_t palette[3 * 4] = {};
    palette[9] = c.r, palette[10] = c.g, palette[11] = c.b;
    uint16_t out[4] = {1, 2, 3, 4};
    FlightPalette_Build16BppRange(palette, out, 3, 1);
    EXPECT_EQ(out[3], c.pixel) << c.format << " " << c.scale << " " << +c.r << "," << +c.g << "," << +c.b;
    EXPECT_EQ(out[2], 3);
  }
  g_pixelFormatCode = saved_format;
  g_flightBrightnessScaleQ8 = saved_scale;
}
