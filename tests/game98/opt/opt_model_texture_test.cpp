/*
 * Exercises how texture payloads become runtime textures and how native TEX and RGB files become
 * texture records. The first group builds a payload in memory with SourceTexture, sets the
 * renderer's globals for quality, mipmaps, display depth and Direct3D, and compares the built
 * bytes with values worked out by hand or by the renderer's own functions. The globals are read
 * during the build, so they must be set before it. The second group stores files and checks that
 * the measured size, the loaded record and the white fallback agree. The last test removes
 * renderer entries one at a time.
 */
#include "game98/opt/opt_model_texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game98/render/flight_palette.h"
#include "game98/render/image_quantizer.h"
#include "game98/render/model_texture.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight_display.h"
#include "model_probe.h"
#include "opt_fixture.h"
#include "port/present/display.h"
#include "port/present/render_assets.h"
#include "port/session/startup.h"
#include "support/opt_writer.h"
#include "support/texture_files.h"

using namespace vantis_test;

namespace {

// A texture payload in memory: header, pixels, then a palette block.
struct SourceTexture {
  std::vector<uint64_t> storage;
  // Points into storage, as does its palette field, so a copy of this struct would still refer to
  // the first one's memory. The 64-bit elements of storage keep the header's pointer aligned.
  OptModelTexture* t;
  SourceTexture(int32_t width, int32_t height, int32_t textureSize, int32_t dataSize, int32_t paletteCount,
                const std::vector<uint8_t>& block) {
    // A textureSize equal to width * height marks a chain of levels whose total is dataSize; with
    // other values there is one level of width * height. The palette block starts right behind
    // these bytes, so a wrong count would misplace it.
    size_t pixels = textureSize == width * height ? (size_t)dataSize : (size_t)width * height;
    storage.resize((32 + pixels + 12288 + 7) / 8);
    t = (OptModelTexture*)storage.data();
    t->paletteCount = paletteCount;
    t->textureSize = textureSize;
    t->dataSize = dataSize;
    t->width = width;
    t->height = height;
    // 251 is prime, so the pattern does not line up with level sizes that are powers of two. Byte
    // 65,536 holds 25, not 0, and a copy that started at the wrong level would show.
    for (size_t i = 0; i < pixels; ++i) OptModelTexture_Pixels(t)[i] = (uint8_t)(i % 251);
    std::memcpy(OptModelTexture_Pixels(t) + pixels, block.data(), block.size());
    t->palette = OptModelTexture_Pixels(t) + pixels;
  }
  // Allocates one byte more than the measured size and marks it, so that both a size that
  // disagrees with the bytes written and a write past the end are caught. The mark is removed
  // before the result is returned.
  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> out(OptModel_RuntimeTextureBytes(t) + 1);
    out.back() = 0xEE;
    uint64_t written = OptModel_BuildRuntimeTexture(t, nullptr, out.data());
    EXPECT_EQ(written, out.size() - 1);
    EXPECT_EQ(out.back(), 0xEE) << "wrote past its size";
    out.pop_back();
    return out;
  }
};

const OptModelTexture* Header(const std::vector<uint8_t>& bytes) { return (const OptModelTexture*)bytes.data(); }

// The block has 12,288 bytes: 16 shade levels of 256 one-byte indices, then from byte 4,096 the
// same 16 levels as 16-bit 5-6-5 colours, 512 bytes a level.
std::vector<uint8_t> Block() { return OptPaletteBlock(7); }

class OptTextures : public OptRuntime {};

TEST_F(OptTextures, QualityDropsTheLargestLevelsOfAChainedTexture) {
  struct Case {
    int32_t quality, side, height;
    int32_t width, kept, skipped;
  } cases[] = {
      {0, 256, 256, 64, 5461, 65536 + 16384},  // 64 x 64 down to 1 x 1
      {1, 256, 256, 128, 21845, 65536},
      {2, 256, 256, 256, 87381, 0},
      {0, 16, 8, 16, 16 * 8 + 8 * 4 + 4 * 2 + 2 * 1, 0},  // the height is not above 8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    int32_t total = 0;
    // The chain ends once either side would halve to 0: 16 x 8 gives 128 + 32 + 8 + 2 = 170 bytes
    // and has no 1 x 1 level.
    for (int32_t w = c.side, h = c.height; w >= 1 && h >= 1; w /= 2, h /= 2) total += w * h;
    SourceTexture source(c.side, c.height, c.side * c.height, total, 0, Block());
    g_modelTextureQuality = c.quality;
    std::vector<uint8_t> copy = source.Build();
    const OptModelTexture* t = Header(copy);
    EXPECT_EQ(t->width, c.width);
    EXPECT_EQ(t->dataSize, c.kept);
    // The height shrinks in step with the width, so at quality 1 the kept top level is 128 * (128
    // * 256 / 256) = 16,384 bytes.
    EXPECT_EQ(t->textureSize, c.width * (c.width * c.height / c.side));
    EXPECT_EQ(std::memcmp(OptModelTexture_Pixels(t), OptModelTexture_Pixels(source.t) + c.skipped, (size_t)c.kept), 0);
  }
}

// A textureSize of 0 means a single level. The build reserves the smaller levels as well, halving
// each side with rounding down: 5 x 3 is followed by 2 x 1 and then stops, 15 + 2 bytes. Here the
// added levels stay zero; the next test switches on the filling.
TEST_F(OptTextures, ATextureWithoutLevelsIsGivenThem) {
  struct Case {
    int32_t width, height, dataSize;
  } cases[] = {{4, 4, 16 + 4 + 1}, {8, 2, 16 + 4}, {1, 1, 1}, {5, 3, 15 + 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    SourceTexture source(c.width, c.height, 0, c.width * c.height, 0, Block());
    std::vector<uint8_t> copy = source.Build();
    const OptModelTexture* t = Header(copy);
    EXPECT_EQ(t->textureSize, c.width * c.height) << "now marked as chained";
    EXPECT_EQ(t->dataSize, c.dataSize);
    EXPECT_EQ(copy.size(), 32 + (size_t)c.dataSize + 8192);
    for (int32_t i = c.width * c.height; i < c.dataSize; ++i) EXPECT_EQ(OptModelTexture_Pixels(t)[i], 0) << "unfilled";
  }
}

TEST_F(OptTextures, MipMapsTakeTheNearestColourToEachBlocksMean) {
  std::vector<uint8_t> block(12288, 0);
  // Stores the low byte first, in the row of the given level: entry 1 of level 8 goes to 4,096 + 8
  // * 512 + 2 = 8,194.
  auto SetColour = [&](int level, int entry, uint16_t colour) {
    block[4096 + level * 512 + entry * 2] = (uint8_t)colour;
    block[4096 + level * 512 + entry * 2 + 1] = (uint8_t)(colour >> 8);
  };
  // Shade level 8: 0 black, 1 full red, 2 red 15, 3 red 16 and green 1, 4 (another red 15).
  SetColour(8, 1, 31 << 11);
  SetColour(8, 2, 15 << 11);
  SetColour(8, 3, 16 << 11 | 1 << 5);
  SetColour(8, 4, 15 << 11);
  SetColour(0, 2, 31 << 11);  // another level: not read
  SourceTexture source(4, 2, 0, 8, 0, block);
  // Two rows of four. The left 2 x 2 block is 1, 1 over 0, 0 and the right one 0, 3 over 0, 3;
  // each becomes one texel of the 2 x 1 level at bytes 8 and 9.
  const uint8_t texels[8] = {1, 1, 0, 3, 0, 0, 0, 3};
  std::memcpy(OptModelTexture_Pixels(source.t), texels, 8);
  g_textureMipmapsEnabled = 1;
  std::vector<uint8_t> copy = source.Build();
  const uint8_t* pixels = OptModelTexture_Pixels(Header(copy));
  // Left block: red (31 + 31) / 4 = 15, an exact match at 2 (before 4, the
  // same colour). Right block: red (16 + 16) / 4 = 8 and green 2 / 4 = 0:
  // entry 2 is 49 away, black 64 and entry 3 65.
  EXPECT_EQ(pixels[8], 2);
  EXPECT_EQ(pixels[9], 2);
  EXPECT_EQ(Header(copy)->dataSize, 10);
}

TEST_F(OptTextures, TheNearestColourPrefersAnExactMatchThenTheLowerIndex) {
  const uint16_t palette[] = {0, 10 << 11, 10 << 11, 12 << 11, 31};
  struct Case {
    // The search covers first up to but not including end, and ties go to the lower index. Red 11
    // is 1 away from entries 1, 2 and 3 and gives 1, or 2 when the range starts there; red 5 is 25
    // away from both black and red 10 and gives 0.
    int32_t r, g, b, first, end, want;
  } cases[] = {
      {10, 0, 0, 0, 5, 1}, {11, 0, 0, 0, 5, 1}, {11, 0, 0, 2, 5, 2}, {12, 0, 0, 0, 5, 3},
      {0, 0, 30, 0, 5, 4}, {0, 0, 0, 1, 4, 1}, {5, 0, 0, 0, 5, 0}, {6, 0, 0, 0, 5, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OptModel_FindNearestRgb565Index(palette, c.r, c.g, c.b, c.first, c.end), c.want)
        << c.r << " " << c.first;
}

// The display's 16-bit form of a stored 5-6-5 colour, as the flight's
// palette makes it.
uint16_t Displayed(uint16_t colour) {
  // The palette function takes 6-bit components. Red and blue have five bits and are doubled,
  // while green already has six: 0xFFFF becomes 62, 63, 62.
  const uint8_t triplet[3] = {(uint8_t)((colour >> 11) * 2), (uint8_t)((colour >> 5) & 63), (uint8_t)((colour & 31) * 2)};
  uint16_t shown = 0;
  FlightPalette_Build16BppRange(triplet, &shown, 0, 1);
  return shown;
}

std::vector<uint16_t> Colours(const uint8_t* bytes) {
  std::vector<uint16_t> colours(4096);
  // Copied rather than cast because the colours may start at an odd address, as they do behind 5
  // pixel bytes.
  std::memcpy(colours.data(), bytes, 8192);
  return colours;
}

// The palette in the form the display takes: 16-bit colours converted for
// the display (here a 5-5-5 one, whose form differs from the stored 5-6-5)
// behind a reference 4,096 bytes before them, under Direct3D first filtered
// into the key palette; 8-bit indices from the renderer's colour table; at
// other depths the stored bytes.
TEST_F(OptTextures, ThePaletteTakesTheFormOfTheDisplayDepth) {
  static uint8_t table[65536];
  for (size_t i = 0; i < sizeof table; ++i) table[i] = (uint8_t)(i >> 8);
  // Puts the globals back even when a failing ASSERT leaves the test early.
  struct Restore {
    uint8_t* lut = g_rgb565ToPaletteIndexLut;
    int32_t format = g_pixelFormatCode;
    ~Restore() { g_rgb565ToPaletteIndexLut = lut, g_pixelFormatCode = format, g_useHardware3D = 0; }
  } restore;
  g_rgb565ToPaletteIndexLut = table;
  g_pixelFormatCode = 555;
  std::vector<uint8_t> block = Block();
  // A 2 x 2 texture gains a 1 x 1 level, so its pixels take 5 bytes; the palette is therefore
  // looked for at offset 5 in each copy below.
  SourceTexture source(2, 2, 0, 4, 16, block);
  const std::vector<uint16_t> stored = Colours(block.data() + 4096);

  g_flightBytesPerPixel = 2;
  std::vector<uint8_t> copy = source.Build();
  std::vector<uint16_t> shown = Colours(OptModelTexture_Pixels(Header(copy)) + 5);
  int changed = 0;
  for (int i = 0; i < 4096; ++i) {
    ASSERT_EQ(shown[i], Displayed(stored[i])) << i;
    changed += shown[i] != stored[i];
  }
  EXPECT_GT(changed, 4000) << "the display's form tells converted from stored";

  g_useHardware3D = 1;
  copy = source.Build();
  g_useHardware3D = 0;
  shown = Colours(OptModelTexture_Pixels(Header(copy)) + 5);
  std::vector<uint16_t> filtered = stored;
  // The filter works in place, so it runs on a copy; stored is needed unchanged for the depths
  // that follow.
  ModelTexture_FilterHardwarePalette(filtered.data());
  ASSERT_NE(std::vector<uint16_t>(filtered.begin(), filtered.begin() + 256),
            std::vector<uint16_t>(stored.begin(), stored.begin() + 256))
      << "the filter makes a key palette of row 0";
  for (int i = 0; i < 4096; ++i) {
    // These two slots carry the key range, not colours, and converting them would corrupt it. The
    // count has to come through untouched, and the first index is compared only when the count is
    // not 0.
    if (i == MODEL_TEXTURE_KEY_FIRST || i == MODEL_TEXTURE_KEY_COUNT) continue;
    ASSERT_EQ(shown[i], Displayed(filtered[i])) << i;
  }
  EXPECT_EQ(shown[MODEL_TEXTURE_KEY_COUNT], filtered[MODEL_TEXTURE_KEY_COUNT]) << "bookkeeping, not a colour";
  if (filtered[MODEL_TEXTURE_KEY_COUNT]) {
    EXPECT_EQ(shown[MODEL_TEXTURE_KEY_FIRST], filtered[MODEL_TEXTURE_KEY_FIRST]);
  }

  g_flightBytesPerPixel = 1;
  copy = source.Build();
  EXPECT_EQ(copy.size(), 32 + 5 + 4096u);
  // The table maps a colour to its high byte, so this value shows that the index came from the
  // stored 16-bit colour through the table and not from the block's own 8-bit maps.
  EXPECT_EQ(OptModelTexture_Pixels(Header(copy))[5 + 2], (uint8_t)(stored[2] >> 8));

  g_flightBytesPerPixel = 3;
  copy = source.Build();
  EXPECT_EQ(copy.size(), 32 + 5 + 12288u);
  EXPECT_EQ(std::memcmp(OptModelTexture_Pixels(Header(copy)) + 5, block.data(), 12288), 0);
}

// While an 8-bit flight builds its mission palette, each texture adds the
// shades of its largest level, every one of the 16 levels, to the colour
// tree (here a texture whose largest level shows entry 0 alone, so that the
// palette holds the 16 shades of entry 0 and nothing of the smaller levels).
TEST_F(OptTextures, TheMissionPaletteSeesEveryShadeOfTheLargestLevel) {
  std::vector<uint8_t> block = Block();
  SourceTexture source(16, 8, 128, 128 + 32 + 8 + 2, 0, block);
  // Only the top level's 128 bytes are cleared. The smaller levels keep their pattern of other
  // indices, so reading them would add colours that the expected set lacks.
  std::memset(OptModelTexture_Pixels(source.t), 0, 128);
  const std::vector<uint16_t> stored = Colours(block.data() + 4096);
  std::set<std::vector<uint8_t>> shades;
  for (int level = 0; level < 16; ++level) {
    const uint16_t c = stored[level * 256];
    shades.insert({(uint8_t)((c >> 11) * 2), (uint8_t)((c >> 5) & 63), (uint8_t)((c & 31) * 2)});
  }
  // The tree has to exist before the build adds to it, and the export destroys it, so each call
  // starts afresh. Unused palette entries come out black and are dropped, which requires that no
  // expected shade is black itself.
  auto Palette = [&](int depth) {
    ImageQuantizer_InitializeColorTree(IMAGE_QUANTIZER_MAX_DEPTH);
    g_flightBytesPerPixel = depth;
    source.Build();
    std::vector<uint8_t> palette(256 * 3, 0);
    ImageQuantizer_ExportPalette6BitAndDestroy(256, 0, palette.data());
    std::set<std::vector<uint8_t>> entries;
    for (int i = 0; i < 256; ++i) {
      std::vector<uint8_t> e(palette.begin() + i * 3, palette.begin() + i * 3 + 3);
      if (e != std::vector<uint8_t>{0, 0, 0}) entries.insert(e);
    }
    return entries;
  };
  g_generateMissionPalette = 1;
  EXPECT_TRUE(Palette(2).empty()) << "only while an 8-bit palette is built";
  EXPECT_EQ(Palette(1), shades);
}

TEST_F(OptTextures, TexturesSharingABlockShareOneRuntimePalette) {
  for (int depth : {2, 1}) {
    SCOPED_TRACE(depth);
    g_flightBytesPerPixel = depth;
    ASSERT_TRUE(Put("CRAFT.OPT", OptTwoMeshCraft()));
    uint16_t h = Load("CRAFT.OPT");
    ASSERT_NE(h, 0);
    OptModelHandle* model = Model(h);
    const OptModelTexture* owner = (const OptModelTexture*)NodeAt(model, 0)->payload;
    const OptModelNode* borrowerNode = OptModel_ResolveNodeRef(model, "skin_b");
    ASSERT_NE(borrowerNode, nullptr);
    const OptModelTexture* borrower = (const OptModelTexture*)borrowerNode->payload;
    EXPECT_EQ(owner->paletteCount, 0);
    const uint8_t* colours = OptModelTexture_Pixels(owner) + OptModelTexture_PixelBytes(owner);
    // At 16 bits the 8-bit maps are left out of the runtime block, but the pointer is set 4,096
    // bytes early so that offsets of the full block still reach the colours. The bytes before that
    // offset are not palette data.
    EXPECT_EQ(owner->palette, depth == 2 ? colours - 4096 : colours);
    EXPECT_EQ(borrower->palette, owner->palette);
    if (depth == 2) {
      // Converted for a 5-6-5 display at the flight's own brightness: the
      // file's colours.
      std::vector<uint8_t> block = OptPaletteBlock(1);
      EXPECT_EQ(std::memcmp((const uint8_t*)owner->palette + 4096, block.data() + 4096, 8192), 0);
    }
    EXPECT_TRUE(PointersInside(model, BlockSize(h)));
  }
}

TEST_F(OptTextures, NativeTexturesReadATexSiblingFirst) {
  std::vector<uint8_t> pixels = {1, 2, 3, 4};
  std::vector<uint16_t> colours(4096);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = (uint16_t)(i * 3);
  std::vector<uint8_t> tex = TexFile(0, 4, 2, 2, pixels, colours);
  ASSERT_TRUE(Put("SKIN.TEX", tex));
  ASSERT_TRUE(Put("SKIN.RGB", RgbImageFile(2, 2, {{255, 0, 0}})));
  // The caller names the RGB file, yet the size is that of the TEX beside it: 24 bytes of header,
  // 4 pixels and the 12,288-byte block.
  EXPECT_EQ(OptModel_GetExternalTextureSerializedSize("SKIN.RGB"), 4 + 12312u);
  std::vector<uint8_t> record(4 + 12312, 0xCC);
  ASSERT_EQ(OptModel_LoadRgbOrTexFile(record.data(), record.size(), "skin.rgb"), 24 + 4 + 12288u);
  int32_t header[6];
  std::memcpy(header, record.data(), sizeof header);
  EXPECT_EQ(header[0], 256);
  EXPECT_EQ(header[1], 16);
  EXPECT_EQ(header[3], 4);
  EXPECT_EQ(header[4], 2);
  EXPECT_EQ(std::memcmp(record.data() + 24, pixels.data(), 4), 0);
  // The record was filled with 0xCC, so a 0 here was written by the loader.
  EXPECT_EQ(record[28], 0) << "no 8-bit maps";
  EXPECT_EQ(std::memcmp(record.data() + 28 + 4096, colours.data(), 8192), 0);
  uint64_t asset = KsRenderAssets_Find(KS_ASSET_TEXTURE, "skin.tex");
  EXPECT_NE(asset, 0u) << "registered as a texture source";
}

TEST_F(OptTextures, AnImageGetsAPaletteOfItsOwnColoursInSixteenShades) {
  // The flight palette a grey ramp.
  struct RestorePalette {
    uint8_t saved[sizeof g_swPalette];
    RestorePalette() { std::memcpy(saved, g_swPalette, sizeof saved); }
    ~RestorePalette() { std::memcpy(g_swPalette, saved, sizeof saved); }
  } restore_palette;
  // Each grey covers four neighbouring entries, so a search that meets equal colours must settle
  // on the first of the four.
  for (int i = 0; i < 256; ++i) g_swPalette[i * 3] = g_swPalette[i * 3 + 1] = g_swPalette[i * 3 + 2] = (uint8_t)(i / 4);
  std::vector<RgbTexel> texels = {{255, 0, 0}, {0, 255, 0}, {255, 0, 0}, {8, 8, 8}};
  ASSERT_TRUE(Put("IMAGE.RGB", RgbImageFile(2, 2, texels)));
  size_t need = OptModel_GetExternalTextureSerializedSize("IMAGE.RGB");
  // The measured size is room to work in, not the final length: 13,068 bytes are asked for and
  // 12,316 are returned as used.
  EXPECT_EQ(need, 4 * 3 + 13056u);
  std::vector<uint8_t> record(need);
  ASSERT_EQ(OptModel_LoadRgbOrTexFile(record.data(), record.size(), "IMAGE.RGB"), 24 + 4 + 12288u);
  const uint8_t* pixels = record.data() + 24;
  // Colours are numbered in order of first appearance: red 0, green 1, red again 0, dark grey 2.
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[1], 1);
  EXPECT_EQ(pixels[2], 0);
  EXPECT_EQ(pixels[3], 2);
  const uint8_t* block = pixels + 4;
  auto Colour = [&](int level, int entry) { return (uint16_t)(block[4096 + level * 512 + entry * 2] | block[4096 + level * 512 + entry * 2 + 1] << 8); };
  // Level 8 is the colour itself. Lower levels scale it by (level + 8) / 16, and higher ones move
  // it towards 31 by (level - 8) / 8, both rounded down on five-bit components.
  EXPECT_EQ(Colour(8, 0), 31 << 11);
  EXPECT_EQ(Colour(0, 0), 15 << 11);           // 31 x 8 / 16
  EXPECT_EQ(Colour(15, 0), 31 << 11 | 27 << 6 | 27);  // 31 + (31 - 0) x 7 / 8 for green and blue
  EXPECT_EQ(Colour(8, 1), 31 << 6);            // green doubled into six bits
  EXPECT_EQ(Colour(4, 2), 0);                      // 1 x 12 / 16
  EXPECT_EQ(Colour(15, 2), 27 << 11 | 27 << 6 | 27);  // 1 + 30 x 7 / 8
  EXPECT_EQ(Colour(8, 3), 0) << "an entry no texel took";
  // Entry 0 at level 8 is red 31, doubled (62, 0, 0); among the grey entries
  // 64-255 (each component i / 4) grey 21 is nearest, first at entry 84.
  EXPECT_EQ(block[8 * 256 + 0], 84);
}

// A file that is missing, has another ending, or whose sizes would pass
// 1,024 x 1,024 or its own length (counted in 64 bits) gives the white
// texture, measured and loaded alike.
TEST_F(OptTextures, NativeTexturesThatDoNotFitGiveTheWhiteTexture) {
  // The white texture: the renderer's paletted shade table of an 8 x 8
  // white image, the rest of the record cleared.
  std::vector<uint8_t> white(12376 - 24, 0);
  const std::vector<uint8_t> image(8 * 8 * 3, 0xFF);
  ModelTexture_BuildPalettedShadeTable(white.data(), image.data(), 8, 8);
  std::vector<uint8_t> rgb = RgbImageFile(4, 4, {{1, 2, 3}});
  std::vector<uint8_t> wide = RgbImageFile(1025, 1, {});
  std::vector<uint8_t> huge(512, 0);
  // Three planes of that size come to 12,884,508,675 bytes, more than 32 bits can count.
  huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;  // 65,535 x 65,535
  std::vector<uint8_t> cut = rgb;
  cut.pop_back();
  std::vector<uint8_t> pixels(16, 1);
  struct Case {
    const char* what;
    const char* name;
    std::vector<uint8_t> file;  // empty: none
  } cases[] = {
      {"another ending", "SKIN.BMP", rgb},
      {"a missing file", "NONE.RGB", {}},
      {"an image wider than 1,024", "WIDE.RGB", wide},
      {"an image of 65,535 x 65,535", "HUGE.RGB", huge},
      {"planes past the end", "CUT.RGB", cut},
      {"a header cut short", "SHORT.RGB", std::vector<uint8_t>(rgb.begin(), rgb.begin() + 100)},
      {"chained data past the end", "LONG.TEX", TexFile(16, 100000, 4, 4, pixels, {})},
      {"a texture wider than 1,024", "WIDE.TEX", TexFile(0, 0, 2000, 1, pixels, {})},
      {"a side of 0", "FLAT.TEX", TexFile(0, 0, 4, 0, pixels, {})},
      {"chained data short of a level", "THIN.TEX", TexFile(16, 3, 4, 4, pixels, {})},
      {"colours cut short", "PALE.TEX", std::vector<uint8_t>(24 + 16 + 100, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.file.empty()) {
      ASSERT_TRUE(Put(c.name, c.file));
    }
    // Both functions have to reach the same verdict on a file, since a caller sizes its buffer by
    // the first and fills it by the second.
    EXPECT_EQ(OptModel_GetExternalTextureSerializedSize(c.name), 12376u);
    std::vector<uint8_t> record(12376, 0xCC);
    ASSERT_EQ(OptModel_LoadRgbOrTexFile(record.data(), record.size(), c.name), 12376u);
    int32_t header[6];
    std::memcpy(header, record.data(), sizeof header);
    EXPECT_EQ(header[0], 256);
    EXPECT_EQ(header[1], 16);
    EXPECT_EQ(header[3], 64);
    EXPECT_EQ(header[4], 8);
    EXPECT_EQ(header[5], 8);
    EXPECT_TRUE(std::equal(white.begin(), white.end(), record.begin() + 24));
  }
}

TEST_F(OptTextures, ANativeTextureBecomesATexturePayloadWithSixteenPalettes) {
  std::vector<uint8_t> pixels = {9, 8, 7, 6, 5, 4, 3, 2};
  ASSERT_TRUE(Put("TILE.TEX", TexFile(0, 8, 4, 2, pixels, {0x1234})));
  // A texture payload has a 32-byte header where the record has 24, hence the 8 extra bytes: 32 +
  // 8 + 12,288 in all.
  size_t need = OptModel_GetExternalTextureSerializedSize("TILE.TEX") + 8;
  std::vector<uint8_t> record(need, 0xCC);
  EXPECT_EQ(KsPort_LoadNativeOptTexture(record.data(), 100, "TILE.TEX"), 0u) << "too small for anything";
  ASSERT_EQ(KsPort_LoadNativeOptTexture(record.data(), record.size(), "TILE.TEX"), 32 + 8 + 12288u);
  const OptModelTexture* t = (const OptModelTexture*)record.data();
  EXPECT_EQ(t->palette, nullptr);
  // The palette pointer stays null and the count says 16, as the palettes follow the pixels
  // directly. A built runtime texture has a count of 0 and a set pointer instead.
  EXPECT_EQ(t->paletteCount, 16);
  EXPECT_EQ(t->textureSize, 0);
  EXPECT_EQ(t->dataSize, 8);
  EXPECT_EQ(t->width, 4);
  EXPECT_EQ(t->height, 2);
  EXPECT_EQ(t->pad, 2) << "a copy of the height";
  EXPECT_EQ(OptModelTexture_PixelBytes(t), 8);
  EXPECT_EQ(std::memcmp(OptModelTexture_Pixels(t), pixels.data(), 8), 0);
  const uint8_t* colours = OptModelTexture_Pixels(t) + 8 + 4096;
  EXPECT_EQ(colours[0] | colours[1] << 8, 0x1234);
}

}  // namespace

// The application registers the renderer's entries before any model loads:
// an entry the loader asks for while it is missing is a binding fault that
// stops the program naming the entry, never a model loaded without its
// capacities, colours or palette.
TEST_F(OptTextures, ARendererEntryAskedForWhileMissingStopsTheProgram) {
  // In this style the child process starts the test program anew and runs this test up to the
  // death statement, so the set-up above it is repeated there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(Put("CRAFT.OPT", OptTwoMeshCraft()));
  ASSERT_TRUE(Put("IMAGE.RGB", RgbImageFile(2, 2, {{255, 0, 0}})));
  // Static because the cases hold plain function pointers, whose lambdas cannot capture a local
  // variable.
  static std::vector<uint8_t> block;
  block = Block();
  struct Case {
    const char* entry;
    void (*drop)(OptModelRendererLinks*);
    void (*load)();
  } cases[] = {
      {"raise_capacities", [](OptModelRendererLinks* r) { r->raise_capacities = nullptr; },
       [] {
         const uint16_t handle = OptModel_LoadHandle("CRAFT.OPT");
         OptModel_ReleaseSource();
         Memory_FreeHandle(handle);
       }},
      {"software_palette", [](OptModelRendererLinks* r) { r->software_palette = nullptr; },
       [] {
         std::vector<uint8_t> record(OptModel_GetExternalTextureSerializedSize("IMAGE.RGB"));
         OptModel_LoadRgbOrTexFile(record.data(), record.size(), "IMAGE.RGB");
       }},
      {"build_16bpp_range", [](OptModelRendererLinks* r) { r->build_16bpp_range = nullptr; },
       [] {
         g_flightBytesPerPixel = 2;
         SourceTexture(2, 2, 0, 4, 16, block).Build();
       }},
      {"filter_hardware_palette", [](OptModelRendererLinks* r) { r->filter_hardware_palette = nullptr; },
       [] {
         g_useHardware3D = 1;
         std::vector<uint16_t> colours(4096, 0x1234);
         OptModel_PrepareTexturePalette(colours.data(), 4096);
       }},
      {"classify_indexed_16bpp_image", [](OptModelRendererLinks* r) { r->classify_indexed_16bpp_image = nullptr; },
       [] {
         g_generateMissionPalette = 1;
         g_flightBytesPerPixel = 1;
         // Adding shades to the mission palette is what calls this entry, so the case needs both
         // globals set and a texture to build.
         SourceTexture(16, 8, 128, 128 + 32 + 8 + 2, 0, block).Build();
       }},
      {"build_paletted_shade_table", [](OptModelRendererLinks* r) { r->build_paletted_shade_table = nullptr; },
       [] {
         std::vector<uint8_t> record(12376);
         OptModel_LoadRgbOrTexFile(record.data(), record.size(), "NONE.RGB");
       }},
  };
  const OptModelRendererLinks whole = RenderScene_ModelLoaderLinks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    OptModelRendererLinks partial = whole;
    c.drop(&partial);
    OptModel_BindRenderer(&partial);
    // The load dies in a child process, so whatever it changes there does not reach this one. The
    // pattern includes the entry's name, which ties the stop to the entry that was dropped.
    EXPECT_DEATH(c.load(), std::string("asked the renderer for '") + c.entry + "' with no such entry registered");
    // Registered, the same load runs through.
    OptModel_BindRenderer(&whole);
    c.load();
    // The second run happens in this process and leaves its globals set; without the reset the
    // next case could ask for an entry other than its own.
    g_useHardware3D = 0;
    g_generateMissionPalette = 0;
  }
}
