#include "game98/render/model_texture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "direct3d_fake.h"
#include "game98/opt/opt_model.h"
#include "game98/opt/opt_model_texture.h"
#include "game98/render/flight_palette.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/std3d.h"
#include "game98/world/flight_display.h"
#include "port/session/startup.h"
#include "support/craft_scene.h"

namespace {

class ModelTextures : public ::testing::Test {
 protected:
  // The software palette starts black.
  void SetUp() override {
    saved_quality_ = g_modelTextureQuality;
    std::memcpy(saved_palette_, g_swPalette, sizeof saved_palette_);
    std::memset(g_swPalette, 0, sizeof g_swPalette);
  }
  void TearDown() override {
    g_modelTextureQuality = saved_quality_;
    std::memcpy(g_swPalette, saved_palette_, sizeof saved_palette_);
  }
  // Builds a w x h texture of the given 24-bit pixels (red, green, blue).
  static std::vector<uint8_t> Build(uint32_t w, uint32_t h, const std::vector<std::array<uint8_t, 3>>& rgb) {
    std::vector<uint8_t> source;
    for (const auto& c : rgb) source.insert(source.end(), {c[2], c[1], c[0]});  // blue first
    std::vector<uint8_t> out(w * h + MODEL_TEXTURE_SHADE_BYTES + MODEL_TEXTURE_COLOUR_BYTES, 0xCD);
    ModelTexture_BuildPalettedShadeTable(out.data(), source.data(), w, h);
    return out;
  }
  static uint16_t Colour(const std::vector<uint8_t>& texture, uint32_t pixels, int level, int entry) {
    uint16_t c;
    std::memcpy(&c, texture.data() + pixels + MODEL_TEXTURE_SHADE_BYTES + (level * 256 + entry) * 2, 2);
    return c;
  }
  int32_t saved_quality_ = 1;
  uint8_t saved_palette_[sizeof g_swPalette] = {};
};

TEST_F(ModelTextures, LightLevelsRunFromHalfBrightnessToNearlyWhite) {
  struct Case {
    int32_t component, level, shaded;
  } const cases[] = {
      {31, 0, 15}, {31, 7, 29}, {31, 8, 31}, {0, 8, 0},   {0, 15, 27},
      {16, 12, 23}, {10, 0, 5}, {10, 4, 7},  {30, 15, 30}, {1, 9, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ModelTexture_ShadeComponent(c.component, c.level), c.shaded) << c.component << " at " << c.level;
}

TEST_F(ModelTextures, TheWhiteTextureHasOneEntryAndItsColourLevelIsFFDF) {
  std::vector<std::array<uint8_t, 3>> white(64, {0xFF, 0xFF, 0xFF});
  std::vector<uint8_t> t = Build(8, 8, white);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(t[i], 0) << i;
  EXPECT_EQ(Colour(t, 64, 8, 0), 0xFFDF);
  EXPECT_EQ(Colour(t, 64, 0, 0), (15 << 11) | (15 << 6) | 15);
  // The other entries are black, which the bright levels lift toward white.
  for (int entry = 1; entry < 256; ++entry) {
    ASSERT_EQ(Colour(t, 64, 8, entry), 0) << entry;
    ASSERT_EQ(Colour(t, 64, 15, entry), (27 << 11) | (27 << 6) | 27) << entry;
  }
  // A black software palette: every shade is its first searched entry.
  for (int i = 0; i < (int)MODEL_TEXTURE_SHADE_BYTES; ++i) ASSERT_EQ(t[64 + i], 64) << i;
}

TEST_F(ModelTextures, ColoursBeyondTheTwoHundredAndFiftySixthTakeTheNearestEntry) {
  // 256 distinct colours (red 0..31, green 0..7 in 5-bit steps), then three
  // more: one new, one repeated, one matching an early entry.
  std::vector<std::array<uint8_t, 3>> pixels;
  for (int i = 0; i < 256; ++i) pixels.push_back({(uint8_t)((i % 32) << 3), (uint8_t)((i / 32) << 3), 0});
  pixels.push_back({5 << 3, 20 << 3, 0});     // nearest: red 5, green 7
  pixels.push_back({5 << 3 | 7, 20 << 3, 0});  // the same 5-bit colour
  pixels.push_back({3 << 3, 1 << 3, 0});      // exactly entry 35
  pixels.push_back({31 << 3, 7 << 3, 31 << 3});  // nearest: red 31, green 7
  std::vector<uint8_t> t = Build(260, 1, pixels);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
  EXPECT_EQ(t[256], 7 * 32 + 5);
  EXPECT_EQ(t[257], 7 * 32 + 5);
  EXPECT_EQ(t[258], 35);
  EXPECT_EQ(t[259], 255);
  EXPECT_EQ(Colour(t, 260, 8, 35), (3 << 11) | (1 << 6));
}

TEST_F(ModelTextures, TheEightBitTableSearchesTheSoftwarePaletteAboveIndex63) {
  uint8_t* palette = g_swPalette;
  palette[10 * 3] = palette[10 * 3 + 1] = palette[10 * 3 + 2] = 62;   // exact but below 64
  palette[100 * 3] = palette[100 * 3 + 1] = palette[100 * 3 + 2] = 61;
  palette[101 * 3] = palette[101 * 3 + 1] = palette[101 * 3 + 2] = 61;  // as near: the lower index wins
  palette[200 * 3] = 30;                                                // red 15 doubled
  std::vector<std::array<uint8_t, 3>> pixels = {{0xFF, 0xFF, 0xFF}, {0xFF, 0, 0}};
  std::vector<uint8_t> t = Build(2, 1, pixels);
  const uint8_t* shades = t.data() + 2;
  EXPECT_EQ(shades[8 * 256 + 0], 100);  // white (62, 62, 62) at level 8
  EXPECT_EQ(shades[0 * 256 + 1], 200);  // red at level 0 is red 15
  EXPECT_EQ(shades[8 * 256 + 2], 64);   // a black entry: the first of the searched range
}

// A 16 x 256 colour table whose entry j at level L is `entry(j, L)`.
template <class Entry>
std::vector<uint16_t> Table(Entry entry) {
  std::vector<uint16_t> t(16 * 256);
  for (int level = 0; level < 16; ++level)
    for (int j = 0; j < 256; ++j) t[level * 256 + j] = entry(j, level);
  return t;
}

uint16_t Rgb(int r, int g, int b) { return (uint16_t)(r << 11 | g << 6 | b); }

TEST_F(ModelTextures, TheKeyPaletteKeepsOnlyColoursThatStayOverTheDarkLevels) {
  g_modelTextureQuality = 2;
  std::vector<uint16_t> t = Table([](int j, int level) -> uint16_t {
    switch (j) {
      case 0: return Rgb(1, 2, 3);                                 // near black
      case 1: return level == 10 ? Rgb(20, 20, 20) : Rgb(10, 10, 10);  // self-lit
      case 2: return Rgb(10 + level, 10, 10);                      // darkens: differs by more than 16 at level 5
      case 3: return Rgb(level == 3 ? 14 : 10, 10, 10);            // 16 exactly: stays
      default: return level == 10 ? Rgb(9, 9, 9) : Rgb(8, 8, 8);
    }
  });
  std::vector<uint16_t> original = t;
  ModelTexture_FilterHardwarePalette(t.data());
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], Rgb(20, 20, 20));
  EXPECT_EQ(t[2], 0);
  EXPECT_EQ(t[3], original[2560 + 3]);
  EXPECT_EQ(t[4], Rgb(9, 9, 9));
  EXPECT_EQ(t[MODEL_TEXTURE_KEY_FIRST], 0);
  EXPECT_EQ(t[MODEL_TEXTURE_KEY_COUNT], 2);
  for (int i = 257; i < 4096; ++i) {
    if (i == (int)MODEL_TEXTURE_KEY_COUNT) continue;
    ASSERT_EQ(t[i], original[i]) << i;
  }
}

TEST_F(ModelTextures, NoKeyVariantAtQualityOneOrWhenEveryEntryIsTransparent) {
  std::vector<uint16_t> bright = Table([](int, int) { return Rgb(20, 20, 20); });
  std::vector<uint16_t> dark = Table([](int, int) { return Rgb(1, 1, 1); });
  struct Case {
    int32_t quality;
    std::vector<uint16_t> table;
    uint16_t first;
    bool row0_changed;
  } const cases[] = {
      {1, bright, bright[256], false},
      {0, dark, dark[256], false},
      {2, dark, 0, true},
  };
  for (const Case& c : cases) {
    g_modelTextureQuality = c.quality;
    std::vector<uint16_t> t = c.table;
    ModelTexture_FilterHardwarePalette(t.data());
    EXPECT_EQ(t[MODEL_TEXTURE_KEY_COUNT], 0) << c.quality;
    EXPECT_EQ(t[MODEL_TEXTURE_KEY_FIRST], c.first) << c.quality;
    EXPECT_EQ(t[5] != c.table[5], c.row0_changed) << c.quality;
  }
}

// The Direct3D path filters a loaded table and converts it for the display:
// the two bookkeeping words come out as the filter wrote them at every
// brightness in both 16-bit formats, so the key getter's spare entry is a
// transparent one and no visible colour takes the key's place.
TEST_F(ModelTextures, TheKeyBookkeepingComesThroughTheDisplayConversion) {
  g_modelTextureQuality = 2;
  const int32_t saved_format = g_pixelFormatCode, saved_brightness = g_flightBrightnessScaleQ8;
  const int saved_hardware = g_useHardware3D;
  g_useHardware3D = 1;
  vantis_test::BindModelRenderer();
  // Entries 7 to 46 are near black (transparent); the others keep their
  // colour over every level.
  const std::vector<uint16_t> source = Table([](int j, int) {
    return j >= 7 && j <= 46 ? Rgb(1, 1, 1) : Rgb(4 + j % 27, 2 * (j % 31), 30 - j % 29);
  });
  for (int32_t format : {565, 555}) {
    for (int32_t level = 0; level <= 7; ++level) {
      g_pixelFormatCode = format;
      g_flightBrightnessScaleQ8 = (level + 4) * 64;  // the flight's levels: 256 to 704
      SCOPED_TRACE(::testing::Message() << format << " at brightness " << g_flightBrightnessScaleQ8);
      std::vector<uint16_t> t = source;
      OptModel_PrepareTexturePalette(t.data(), (int32_t)t.size());
      ASSERT_EQ(t[MODEL_TEXTURE_KEY_FIRST], 7);
      ASSERT_EQ(t[MODEL_TEXTURE_KEY_COUNT], 40);
      EXPECT_EQ(t[t[MODEL_TEXTURE_KEY_FIRST]], 0) << "the spare entry is transparent";
      for (int j = 0; j < 256; ++j) {
        if (j >= 7 && j <= 46) {
          ASSERT_EQ(t[j], 0) << j;
          continue;
        }
        const uint16_t c = source[2560 + j];
        const uint8_t triplet[3] = {(uint8_t)((c >> 11) * 2), (uint8_t)((c >> 5) & 63), (uint8_t)((c & 31) * 2)};
        uint16_t shown = 0;
        FlightPalette_Build16BppRange(triplet, &shown, 0, 1);
        ASSERT_EQ(t[j], shown) << j;
        ASSERT_NE(t[j], 0) << j;
      }
    }
  }
  OptModel_BindRenderer(nullptr);
  g_pixelFormatCode = saved_format;
  g_flightBrightnessScaleQ8 = saved_brightness;
  g_useHardware3D = saved_hardware;
}

// The opaque texture format the open device chose decides: 5-5-5 on a
// device that offers no 5-6-5 one.
TEST_F(ModelTextures, TheHardwareFormatIsAskedOfTheDevice) {
  EXPECT_EQ(ModelTexture_IsHardwareFormat555(), 0) << "no device";
  for (bool fives : {true, false}) {
    vantis_test::ResetDirect3DLayer();
    vantis_test::Direct3DFake fake;
    if (fives)
      fake.textureFormats = {vantis_test::FakeTextureFormat(16, 0x7C00, 0x03E0, 0x001F, 0),
                             vantis_test::FakeTextureFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000)};
    fake.MakeDisplay(64, 48);
    g_useHardware3D = 1;
    Renderer_InitD3DDevice();
    EXPECT_EQ(g_std3DDeviceOpen, 1);
    EXPECT_EQ(ModelTexture_IsHardwareFormat555(), fives ? 1 : 0) << fives;
    vantis_test::ResetDirect3DLayer();
  }
}

}  // namespace
