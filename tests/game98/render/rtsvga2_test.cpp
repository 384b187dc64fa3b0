#include "game98/render/rtsvga2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game98/render/rtsvga2_radar.h"
#include "game98/world/festring.h"
#include "game98/world/flight_display.h"
#include "game98/world/image_set.h"
#include "port/present/display.h"
#include "support/byte_builder.h"
#include "support/species_files.h"

using namespace vantis_test;

namespace {

using Palette = std::vector<ImageSetColour>;

// An image set as the flight loader holds it: the file, then a tail of
// `tail` bytes for the converted palettes (the file's first word, the free
// area's offset, is its length).
struct LoadedSet {
  std::vector<uint8_t> bytes;
  uint32_t free_area = 0;
  std::vector<uint32_t> records;
};
LoadedSet MakeSet(const Palette& own, const std::vector<Palette>& palettes, uint32_t tail) {
  ImageSetSpec spec;
  spec.palette = own;
  for (const Palette& p : palettes) {
    ImageSetImage image;
    image.palette = p;
    spec.images.push_back(image);
  }
  LoadedSet set;
  set.bytes = ImageSetFile(spec);
  set.free_area = (uint32_t)set.bytes.size();
  for (uint32_t i = 0; i < palettes.size(); ++i) set.records.push_back(ImageSetRecord(set.bytes, i));
  set.bytes.resize(set.bytes.size() + tail);
  return set;
}

// The 5-6-5 pixel of a 6-bit triplet at unchanged brightness, as the
// flight palette ranges make it for a 5-6-5 display.
uint16_t Pack565(const uint8_t* t) { return (uint16_t)((t[0] >> 1) << 11 | t[1] << 5 | t[2] >> 1); }

// The 6-bit colour the display holds for an entry.
std::vector<int> Shown(int index) {
  const PALETTEENTRY& e = g_directDrawPaletteEntries[index];
  return {e.peRed >> 2, e.peGreen >> 2, e.peBlue >> 2};
}

class Rtsvga2 : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_mode_ = g_flightResolutionMode;
    saved_format_ = g_pixelFormatCode;
    Reset();
  }
  void TearDown() override {
    Reset();
    g_flightResolutionMode = saved_mode_;
    g_pixelFormatCode = saved_format_;
  }
  static void Reset() {
    std::memset(g_swPalette, 0, sizeof g_swPalette);
    std::memset(g_flightTextPalette, 0, sizeof g_flightTextPalette);
    std::memset(g_flightLineOffsetTable, 0, sizeof g_flightLineOffsetTable);
    std::memset(g_directDrawPaletteEntries, 0, sizeof g_directDrawPaletteEntries);
    g_flightBrightnessScaleQ8 = RTSVGA2_BRIGHTNESS_UNCHANGED;
    g_paletteBlankFlags = 0;
    g_paletteCycleEnabled = 0;
    g_flightColorEscapeBypassChar = 251;
    g_flightBracketOffsets = g_flightBracketOffsets10;
    g_flightBracketOffsetCount = 10;
    g_pixelFormatCode = 565;
    g_flightBytesPerPixel = 1;
    g_surfacePixels = g_flightSwFramebufferBase = nullptr;
    g_surfacePitch = 0;
    g_surfaceHeight = 480;
  }
  static void SetEntry(int index, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t t[3] = {r, g, b};
    rtsvga2_buildpaletteVGA(t, index, 1);
  }

  uint16_t saved_mode_ = 0;
  int32_t saved_format_ = 0;
};

TEST_F(Rtsvga2, BrightnessRoundTripsThroughHueSaturationAndValue) {
  const struct {
    uint8_t in[3];
    int32_t scale;
    uint8_t want[3];
  } cases[] = {
      {{40, 20, 10}, 384, {60, 30, 15}},
      {{63, 63, 63}, 384, {63, 63, 63}},
      {{0, 0, 0}, 704, {0, 0, 0}},
      {{21, 21, 21}, 384, {31, 31, 31}},  // a grey stays grey at V
      {{30, 30, 5}, 384, {45, 45, 7}},    // red and green share the maximum: red's sector
      {{10, 40, 20}, 512, {16, 63, 32}},  // each of the six hue sectors
      {{40, 50, 5}, 320, {50, 62, 6}},
      {{10, 20, 40}, 320, {12, 25, 50}},
      {{20, 10, 40}, 320, {25, 12, 50}},
      {{40, 10, 20}, 320, {50, 12, 25}},
  };
  for (const auto& c : cases) {
    uint8_t out[3];
    rtsvga2_ScaleTripletBrightness(c.in, c.scale, out);
    EXPECT_EQ(std::vector<int>(out, out + 3), std::vector<int>(c.want, c.want + 3))
        << (int)c.in[0] << "," << (int)c.in[1] << "," << (int)c.in[2] << " at " << c.scale;
  }
}

TEST_F(Rtsvga2, UnblankSendsThePaletteAtTheBrightnessAndBlankHidesItUntilThen) {
  SetEntry(1, 40, 20, 10);
  SetEntry(2, 63, 63, 63);
  SetEntry(3, 30, 30, 5);
  rtsvga2_unblankVGA();
  EXPECT_EQ(Shown(1), (std::vector<int>{40, 20, 10}));  // scale 256: unchanged
  EXPECT_EQ(g_paletteBlankFlags & 1, 0);
  EXPECT_EQ(g_paletteCycleEnabled, 1);

  rtsvga2_blankVGA();
  EXPECT_EQ(Shown(2), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(g_paletteBlankFlags & 1, 1);
  EXPECT_EQ(g_paletteCycleEnabled, 0);
  SetEntry(4, 12, 13, 14);  // built while blank: not shown until the unblank
  EXPECT_EQ(Shown(4), (std::vector<int>{0, 0, 0}));

  g_flightBrightnessScaleQ8 = 384;
  rtsvga2_unblankVGA();
  EXPECT_EQ(Shown(1), (std::vector<int>{60, 30, 15}));
  EXPECT_EQ(Shown(2), (std::vector<int>{63, 63, 63}));
  EXPECT_EQ(Shown(3), (std::vector<int>{45, 45, 7}));
  EXPECT_EQ(Shown(0), (std::vector<int>{0, 0, 0}));
  uint8_t saved[768];
  rtsvga2_savepaletteVGA(saved);
  EXPECT_EQ(std::vector<int>(saved + 3, saved + 6), (std::vector<int>{40, 20, 10}));  // the palette keeps its colours
  EXPECT_EQ(std::vector<int>(saved + 12, saved + 15), (std::vector<int>{12, 13, 14}));

  saved[3] = 1;
  rtsvga2_restorepaletteVGA(saved);
  EXPECT_EQ(g_swPalette[3], 1);
}

TEST_F(Rtsvga2, BuildingTheCockpitColoursKeepsThemOffTheBypassPixel) {
  g_flightBytesPerPixel = 2;
  g_flightColorEscapeBypassChar = 70;
  std::vector<uint8_t> upper(192 * 3, 40);
  upper[(70 - 64) * 3 + 2] = 2, upper[(70 - 64) * 3] = upper[(70 - 64) * 3 + 1] = 0;
  rtsvga2_buildpaletteVGA(upper.data(), 64, 192);
  const uint16_t bypass = g_flightTextPalette[70];
  ASSERT_EQ(bypass, Pack565(upper.data() + 6 * 3));

  std::vector<uint8_t> lower(64 * 3, 9);
  for (int k : {0, 3, 63}) lower[3 * k] = 0, lower[3 * k + 1] = 0, lower[3 * k + 2] = 2;
  rtsvga2_buildpaletteVGA(lower.data(), 0, 64);
  for (int k = 0; k < 64; ++k) {
    EXPECT_NE(g_flightTextPalette[k], bypass) << k;
    EXPECT_EQ(g_flightTextPalette[k] ^ Pack565(lower.data() + 3 * k), (k == 0 || k == 3 || k == 63) ? 1 : 0) << k;
  }

  // A bypass index among the first 64 flips its own entry on the way, and
  // the entries after it are compared with the flipped pixel.
  g_flightColorEscapeBypassChar = 5;
  std::vector<uint8_t> same(64 * 3, 17);
  rtsvga2_buildpaletteVGA(same.data(), 0, 64);
  const uint16_t pixel = Pack565(same.data());
  for (int k = 0; k < 64; ++k) EXPECT_EQ(g_flightTextPalette[k], k <= 5 ? pixel ^ 1 : pixel) << k;

  // Any other range is converted as it is.
  rtsvga2_buildpaletteVGA(same.data(), 0, 63);
  EXPECT_EQ(g_flightTextPalette[0], pixel);
}

TEST_F(Rtsvga2, AnEightBitFrameKeepsTheSixteenBitColoursAndARangeIsCutAtTheLastEntry) {
  std::vector<uint8_t> colours(10 * 3, 33);
  rtsvga2_buildpaletteVGA(colours.data(), 250, 10);
  EXPECT_EQ(g_swPalette[255 * 3 + 2], 33);
  EXPECT_EQ(g_flightTextPalette[250], 0);
  rtsvga2_buildpaletteVGA(colours.data(), -1, 2);
  EXPECT_EQ(g_swPalette[0], 0);
}

TEST_F(Rtsvga2, NearestColourTakesTheLowestOfEqualDistancesWithinItsRange) {
  const uint8_t palette[] = {10, 10, 10, 20, 20, 20, 0, 0, 0, 12, 10, 10, 8, 10, 10};
  const uint8_t probe[3] = {10, 10, 10};
  EXPECT_EQ(rtsvga2_FindNearestRgbTripletIndex(probe, palette, 0, 5), 0);
  EXPECT_EQ(rtsvga2_FindNearestRgbTripletIndex(probe, palette, 1, 5), 3);  // 3 and 4 are both 4 away
  EXPECT_EQ(rtsvga2_FindNearestRgbTripletIndex(probe, palette, 1, 3), 1);
  EXPECT_EQ(rtsvga2_FindNearestRgbTripletIndex(probe, palette, 4, 4), 4);
  EXPECT_EQ(rtsvga2_FindNearestRgbTripletIndex(probe, palette, 4, 2), 4);
}

TEST_F(Rtsvga2, TheSixteenBitToIndexTableMatchesEachPixelOnTheSixBitScale) {
  for (int i = 0; i < 256; ++i) SetEntry(i, 0, 0, (uint8_t)(i & 31));
  SetEntry(3, 62, 63, 62);    // exact, but outside the range searched
  SetEntry(100, 63, 63, 63);  // two away
  SetEntry(101, 62, 63, 62);
  SetEntry(102, 62, 63, 62);
  SetEntry(70, 2, 0, 0);
  std::vector<uint8_t> table(65536);
  rtsvga2_BuildRgb565ToPaletteIndexLut(table.data(), 64, 256);
  EXPECT_EQ(table[0xFFFF], 101);
  EXPECT_EQ(table[0x0800], 70);  // red 1 is 2 on the 6-bit scale
  EXPECT_EQ(table[0x0000], 64);  // black: the first of the entries 0, 0, 0
  rtsvga2_BuildRgb565ToPaletteIndexLut(table.data(), 260, 260);
  EXPECT_EQ(table[0x1234], 4);  // an empty range answers its start's low byte
}

TEST_F(Rtsvga2, SixteenBitConversionAppendsEachTwentyFourBitPaletteAndSkipsTheRest) {
  const Palette own = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  const Palette a = {{8, 16, 24}, {100, 104, 252}};
  const Palette none = {};  // no palette of its own: depth 0
  const Palette big(1024, {200, 200, 200});
  const Palette d = {{252, 252, 252}};
  LoadedSet set = MakeSet(own, {a, none, big, d}, 64);
  const std::vector<uint8_t> before = set.bytes;
  rtsvga2_Convert24BppPalettesTo16Bpp(set.bytes.data(), (uint32_t)set.bytes.size());

  auto u32 = [&](uint32_t at) {
    uint32_t v;
    std::memcpy(&v, set.bytes.data() + at, 4);
    return v;
  };
  auto pixel = [&](uint32_t at) { return (uint16_t)(set.bytes[at] | set.bytes[at + 1] << 8); };
  auto expected = [](const Palette& p, uint32_t i) {
    const uint8_t t[3] = {(uint8_t)(p[i].red >> 2), (uint8_t)(p[i].green >> 2), (uint8_t)(p[i].blue >> 2)};
    return Pack565(t);
  };
  const uint32_t f = set.free_area;
  EXPECT_EQ(u32(kImageSetConverted), f);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(pixel(f + 2 * i), expected(own, i));
  const uint32_t at_a = f + 6, at_rest = at_a + 4;
  EXPECT_EQ(u32(set.records[0] + kImageConverted), at_a - set.records[0]);
  EXPECT_EQ(pixel(at_a), expected(a, 0));
  EXPECT_EQ(pixel(at_a + 2), expected(a, 1));
  // A palette that is not 24-bit and one of 1,024 entries are named at the
  // output position of their turn and take no room.
  EXPECT_EQ(u32(set.records[1] + kImageConverted), at_rest - set.records[1]);
  EXPECT_EQ(u32(set.records[2] + kImageConverted), at_rest - set.records[2]);
  EXPECT_EQ(u32(set.records[3] + kImageConverted), at_rest - set.records[3]);
  EXPECT_EQ(pixel(at_rest), expected(d, 0));
  for (uint32_t i = at_rest + 2; i < set.bytes.size(); ++i) EXPECT_EQ(set.bytes[i], 0) << i;
  // Beside each offset, how many entries lie there converted: none for the
  // two palettes left as they were, whose offset names the next one's.
  const uint32_t converted[4] = {2, 0, 0, 1};
  for (uint32_t r = 0; r < 4; ++r) EXPECT_EQ(u32(set.records[r] + SPECIES_BITMAP_COLOURS), converted[r]) << r;
  // Nothing before the free area changed but the offsets and counts written.
  for (uint32_t i = 0; i < f; ++i) {
    bool written = i >= kImageSetConverted && i < kImageSetConverted + 4;
    for (uint32_t o : set.records)
      written |= (i >= o + kImageConverted && i < o + kImageConverted + 4) ||
                 (i >= o + SPECIES_BITMAP_COLOURS && i < o + SPECIES_BITMAP_COLOURS + 4);
    if (!written) {
      EXPECT_EQ(set.bytes[i], before[i]) << i;
    }
  }
}

TEST_F(Rtsvga2, EightBitConversionMatchesEveryPaletteToTheUpperEntries) {
  for (int i = 0; i < 64; ++i) SetEntry(i, (uint8_t)i, (uint8_t)i, (uint8_t)i);  // exact greys, never chosen
  for (int i = 64; i < 256; ++i) SetEntry(i, 0, 0, (uint8_t)(i - 64 < 64 ? i - 64 : 63));
  SetEntry(200, 63, 0, 0);
  SetEntry(201, 0, 63, 0);
  SetEntry(202, 31, 31, 31);
  const Palette own = {{252, 0, 0}, {124, 124, 124}};
  Palette big(1024, {0, 0, 0});
  big[0] = {0, 252, 0};
  const Palette last = {{0, 0, 40}};
  LoadedSet set = MakeSet(own, {big, last}, 1100);
  rtsvga2_Convert24BppPalettesTo8Bpp(set.bytes.data(), (uint32_t)set.bytes.size());
  const uint32_t f = set.free_area;
  EXPECT_EQ(set.bytes[f], 200);
  EXPECT_EQ(set.bytes[f + 1], 202);
  EXPECT_EQ(set.bytes[f + 2], 201);  // no entry limit in 8-bit frames
  EXPECT_EQ(set.bytes[f + 3], 64);   // black: entry 64 (0, 0, 0), not entry 0
  EXPECT_EQ(set.bytes[f + 2 + 1024], 64 + 10);
  uint32_t offset;
  std::memcpy(&offset, set.bytes.data() + set.records[1] + kImageConverted, 4);
  EXPECT_EQ(offset, f + 2 + 1024 - set.records[1]);
  for (uint32_t r = 0; r < 2; ++r) {
    uint32_t count;
    std::memcpy(&count, set.bytes.data() + set.records[r] + SPECIES_BITMAP_COLOURS, 4);
    EXPECT_EQ(count, r == 0 ? 1024u : 1u) << r;
  }
}

// The set comes from a file: offsets that leave the buffer are not
// followed, and a conversion that would not fit writes nothing.
TEST_F(Rtsvga2, ConversionStaysInsideTheSetsBuffer) {
  const Palette one = {{4, 8, 12}};
  LoadedSet image = MakeSet(one, {one, one, one, one}, 4);
  PutU32At(image.bytes, image.records[0] + kImagePalette, 0x7FFFFFF0);  // its palette lies outside
  uint32_t table;
  std::memcpy(&table, image.bytes.data() + kImageSetTable, 4);
  PutU32At(image.bytes, table + 8, 0xFFFFFF00);  // record 2 lies outside
  // An exact-size copy, so that a read or write past it is caught.
  const uint32_t size = (uint32_t)image.bytes.size();
  std::unique_ptr<uint8_t[]> set(new uint8_t[size]);
  std::memcpy(set.get(), image.bytes.data(), size);
  rtsvga2_Convert24BppPalettesTo16Bpp(set.get(), size);

  auto u32 = [&](uint32_t at) {
    uint32_t v;
    std::memcpy(&v, set.get() + at, 4);
    return v;
  };
  const uint32_t f = image.free_area;
  const uint8_t six_bit[3] = {1, 2, 3};
  const uint16_t pixel = Pack565(six_bit);
  EXPECT_EQ(set[f] | set[f + 1] << 8, pixel);  // the set's own palette
  EXPECT_EQ(u32(image.records[0] + kImageConverted), f + 2 - image.records[0]);
  EXPECT_EQ(u32(image.records[1] + kImageConverted), f + 2 - image.records[1]);
  EXPECT_EQ(set[f + 2] | set[f + 3] << 8, pixel);
  EXPECT_EQ(u32(image.records[2] + kImageConverted), 0u);  // never reached through the table
  EXPECT_EQ(u32(image.records[3] + kImageConverted), f + 4 - image.records[3]);  // no room left: unconverted
  EXPECT_EQ(u32(image.records[0] + SPECIES_BITMAP_COLOURS), 0u);
  EXPECT_EQ(u32(image.records[1] + SPECIES_BITMAP_COLOURS), 1u);
  EXPECT_EQ(u32(image.records[3] + SPECIES_BITMAP_COLOURS), 0u);

  rtsvga2_Convert24BppPalettesTo8Bpp(set.get(), 51);  // shorter than a set's header
  rtsvga2_Convert24BppPalettesTo8Bpp(nullptr, size);
}

TEST_F(Rtsvga2, TheFrameRowsFollowTheLockedPictureAndInitialiseClearsIt) {
  std::vector<uint8_t> frame(16 * 6, 0xAB);
  g_surfacePixels = frame.data();
  g_surfacePitch = 16;
  g_surfaceHeight = 5;
  rtsvga2_setvgapointers(nullptr, 0, 0);
  EXPECT_EQ(g_flightSwFramebufferBase, frame.data());
  EXPECT_EQ(g_flightLineOffsetTable[4], 64u);
  EXPECT_EQ(g_flightLineOffsetTable[5], 0u);  // the picture's rows only

  std::vector<uint8_t> other(1000 * 500);
  rtsvga2_setvgapointers(other.data(), 1000, 600);
  EXPECT_EQ(g_flightSwFramebufferBase, other.data());
  EXPECT_EQ(g_flightLineOffsetTable[479], 479000u);

  g_flightSwFramebufferBase = frame.data();
  const struct {
    uint16_t mode;
    int32_t points;
  } modes[] = {{KS_FLIGHT_MODE_320x200, 10}, {KS_FLIGHT_MODE_640x480, 12}, {KS_FLIGHT_MODE_640x480x16, 12},
               {KS_FLIGHT_MODE_DIRECT3D, 10}};
  for (const auto& m : modes) {
    g_flightResolutionMode = m.mode;
    EXPECT_EQ(rtsvga2_initgraphVGA(), m.points) << m.mode;
    EXPECT_EQ(g_flightBracketOffsetCount, m.points);
    EXPECT_EQ(g_flightBracketOffsets, m.points == 12 ? g_flightBracketOffsets12 : g_flightBracketOffsets10);
  }
  EXPECT_EQ(g_flightLineOffsetTable[4], 64u);
  for (int i = 0; i < 16 * 5; ++i) EXPECT_EQ(frame[i], 0) << i;
  EXPECT_EQ(frame[16 * 5], 0xAB);

  g_flightBytesPerPixel = 2;
  EXPECT_EQ(rtsvga2_calcpositionVGA(3, 2), 38);
}

}  // namespace
