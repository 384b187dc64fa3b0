#include "ostrel/model/block_codec.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/codec_images.h"

namespace {

using vantis_test::HdrRamp;
using vantis_test::NormalMapImage;
using vantis_test::PhotoImage;

// RGB PSNR of a BC7 round trip of the whole image.
double Bc7Psnr(const std::vector<uint8_t>& rgba, int w, int h, int type) {
  double psnr = 0.0;
  EXPECT_TRUE(vantis_test::Bc7RoundTripPsnr(rgba, w, h, type, &psnr)) << "type " << type;
  return psnr;
}

TEST(BlockCodec, ImageSizesCountWholeBlocksOfSixteenBytes) {
  struct Case {
    int32_t w, h;
    uint64_t size;
  } cases[] = {{4, 4, 16}, {5, 5, 64}, {1, 1, 16}, {8, 5, 64}, {256, 3, 1024}, {0, 4, 0}, {4, -1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Ostrel_Bc7CodecImageSize(c.w, c.h), c.size) << c.w << "x" << c.h;
    EXPECT_EQ(Ostrel_Bc5CodecImageSize(c.w, c.h), c.size) << c.w << "x" << c.h;
    EXPECT_EQ(Ostrel_Bc6hCodecImageSize(c.w, c.h), c.size) << c.w << "x" << c.h;
  }
  EXPECT_EQ(Ostrel_Bc7CodecInit(), 0);
  EXPECT_EQ(Ostrel_Bc7CodecInit(), 0);
  EXPECT_EQ(Ostrel_Bc6hCodecInit(), 0);
}

// A 5 x 5 image is 4 blocks whose right and bottom blocks repeat column and
// row 4: the same bytes as the 8 x 8 image padded by hand.
TEST(BlockCodec, PartialBlocksRepeatTheLastColumnAndRow) {
  std::vector<uint8_t> small = PhotoImage(5, 5);
  for (size_t i = 0; i < small.size(); i += 4) small[i + 3] = (uint8_t)(i * 7);  // some alpha too
  std::vector<uint8_t> padded;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 4; ++c) padded.push_back(small[((size_t)std::min(y, 4) * 5 + std::min(x, 4)) * 4 + c]);
  std::vector<uint8_t> a(64), b(64);
  ASSERT_EQ(Ostrel_Bc7CodecEncodeImage(a.data(), 64, small.data(), 5, 5, 1), 64u);
  ASSERT_EQ(Ostrel_Bc7CodecEncodeImage(b.data(), 64, padded.data(), 8, 8, 1), 64u);
  EXPECT_EQ(a, b);
  ASSERT_EQ(Ostrel_Bc5CodecEncodeImageFromRgba(a.data(), 64, small.data(), 5, 5), 64u);
  ASSERT_EQ(Ostrel_Bc5CodecEncodeImageFromRgba(b.data(), 64, padded.data(), 8, 8), 64u);
  EXPECT_EQ(a, b);

  std::vector<float> hdr = HdrRamp(5, 5), hdrPadded;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 3; ++c) hdrPadded.push_back(hdr[((size_t)std::min(y, 4) * 5 + std::min(x, 4)) * 3 + c]);
  ASSERT_EQ(Ostrel_Bc6hCodecEncodeImage(a.data(), 64, hdr.data(), 5, 5, 0), 64u);
  ASSERT_EQ(Ostrel_Bc6hCodecEncodeImage(b.data(), 64, hdrPadded.data(), 8, 8, 0), 64u);
  EXPECT_EQ(a, b);
}

TEST(BlockCodec, RefusedArgumentsWriteNothing) {
  std::vector<uint8_t> rgba = PhotoImage(8, 8);
  std::vector<float> hdr = HdrRamp(8, 8);
  struct Case {
    const char* name;
    bool withOut, withPixels;
    uint64_t outSize;
    int32_t w, h;
  } cases[] = {{"one byte short", true, true, 63, 8, 8},  {"no output", false, true, 64, 8, 8},
               {"no pixels", true, false, 64, 8, 8},      {"zero width", true, true, 64, 0, 8},
               {"negative height", true, true, 64, 8, -4}};
  for (const Case& c : cases) {
    std::vector<uint8_t> out(64, 0xCD);
    uint8_t* o = c.withOut ? out.data() : nullptr;
    EXPECT_EQ(Ostrel_Bc7CodecEncodeImage(o, c.outSize, c.withPixels ? rgba.data() : nullptr, c.w, c.h, 1), 0u) << c.name;
    EXPECT_EQ(Ostrel_Bc5CodecEncodeImageFromRgba(o, c.outSize, c.withPixels ? rgba.data() : nullptr, c.w, c.h), 0u) << c.name;
    EXPECT_EQ(Ostrel_Bc6hCodecEncodeImage(o, c.outSize, c.withPixels ? hdr.data() : nullptr, c.w, c.h, 0), 0u) << c.name;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xCD; })) << c.name;
  }
}

// Measured floor: 40 dB RGB PSNR on the photo-like image for every quality
// type (42.5 dB with type 0, 43.6 with type 1, 45.0 with type 2 here).
TEST(BlockCodec, Bc7RoundTripMeetsItsQualityFloor) {
  std::vector<uint8_t> photo = PhotoImage(64, 64);
  for (int type : {0, 1, 2, 3}) {
    double psnr = Bc7Psnr(photo, 64, 64, type);
    EXPECT_GE(psnr, 40.0) << "type " << type;
    RecordProperty("bc7_psnr_type" + std::to_string(type), std::to_string(psnr));
  }
  // More refinement never does worse than none.
  EXPECT_GE(Bc7Psnr(photo, 64, 64, 2) + 1e-9, Bc7Psnr(photo, 64, 64, 0));
}

TEST(BlockCodec, Bc7FlatBlocksAndAlphaSurviveExactly) {
  std::mt19937 rng(3);
  // A flat colour whose channels share their lowest bit is exact (the
  // endpoints' shared bit); any other within one step of each channel.
  for (int round = 0; round < 64; ++round) {
    uint8_t color[4] = {(uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng()};
    bool sameParity = round % 2 == 0;
    if (sameParity)
      for (uint8_t& c : color) c = (uint8_t)((c & 0xFE) | (round % 4 == 0));
    uint8_t pixels[64], block[16], decoded[64];
    for (int i = 0; i < 16; ++i) std::memcpy(pixels + i * 4, color, 4);
    uint64_t error = Ostrel_Bc7CodecEncodeBlock(block, pixels, round % 4);
    ASSERT_EQ(Ostrel_Bc7CodecDecodeBlock(block, decoded), 1);
    if (sameParity) {
      EXPECT_EQ(error, 0u) << "round " << round;
    }
    for (int i = 0; i < 64; ++i)
      EXPECT_LE(std::abs((int)decoded[i] - pixels[i]), sameParity ? 0 : 1) << "round " << round << " byte " << i;
  }
  // A two-colour block with different alpha at its ends (the one even, the
  // other odd in every channel, as the shared bits allow): both come back exactly.
  uint8_t pixels[64], block[16], decoded[64];
  for (int i = 0; i < 16; ++i) {
    const uint8_t a[4] = {10, 20, 30, 0}, b[4] = {201, 181, 91, 255};
    std::memcpy(pixels + i * 4, (i % 3) ? a : b, 4);
  }
  Ostrel_Bc7CodecEncodeBlock(block, pixels, 1);
  ASSERT_EQ(Ostrel_Bc7CodecDecodeBlock(block, decoded), 1);
  EXPECT_EQ(std::memcmp(decoded, pixels, 64), 0);
  // The reserved mode (no mode bit in the first byte) decodes as zero.
  uint8_t reserved[16] = {0x00, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Ostrel_Bc7CodecDecodeBlock(reserved, decoded), 0);
  EXPECT_EQ(Ostrel_Bc7CodecBlockMode(reserved), -1);
  EXPECT_TRUE(std::all_of(decoded, decoded + 64, [](uint8_t v) { return v == 0; }));
}

std::vector<uint8_t> FromHex(const char* hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) bytes.push_back((uint8_t)std::stoi(std::string(hex + i, 2), nullptr, 16));
  return bytes;
}

// One block of each mode and the pixels an independent BC7 decoder gives
// for it: partitions 37 (5 in mode 0), rotations and mode 4's index
// selection as the blocks carry them.
TEST(BlockCodec, Bc7DecoderMatchesAnIndependentDecoderInEveryMode) {
  struct Case {
    int mode;
    const char* block;
    const char* pixels;
  } cases[] = {
      {0, "cb0c7d09bef82d7a9efe80c93f6abca3",
       "6b0818ff6b978aff996954ff996954ff6bdcc2ff6bffdeffe7c6f7ff8c5a39ff6bbaa6ff6bdcc2ffb5f742ff4263f7ff6bbaa6ff6b706cff73a1abff95cd75ff"},
      {1, "9602ae03d97b49c91bad8837002bbfdc",
       "457d4fffe95c44ffe1bdbdff424e8fff27713affe95c44ff086424ff625081ffc85953ffa4a492ff625081ffe1bdbdff875470ff27713aff0048adffc2b0a7ff"},
      {2, "2cf370f8fc74905e47f5348d06a9df2e",
       "ce4a52ff73424aff395a31ff924486ffaba581ffbe44a0ff543fbbffc6d69cff7a4f67ff1839efff73424affff39d6ff543fbbffc6d69cffbe44a0ffce4a52ff"},
      {3, "58fac45e20eebc4d46a3dd1e1bd5988d",
       "7c70a2ff81937bff7c70a2ff959f90ffacafa2ff959f90ffacafa2ffa9aba6ffbdb7bbffacafa2ffa9aba6ffacafa2ffa9aba6ffc4cea2ffbdb7bbffacafa2ff"},
      {4, "90733e0def47832a6bbf85108de4f8d9",
       "9c95947d9c7b847d9c95947d9c7b84999c888c999c9594999ca19c999cb0a5b79cb0a5999cb0a5999ca19cd39cb0a5b79cd6bdd39ca19cd39cc9b5999cc9b5d3"},
      {5, "a059dc9581c88bbc2731feb61de5b959",
       "9d225a7db3ef10af9d655a7d8622a94ab36510af8665a94a9dac5a7db3ef10af7065f31870acf31870eff3189dac5a7d7065f31886aca94a9d655a7d7065f318"},
      {6, "c06116b8dd757361036367a877daffed",
       "89837a77868076728f8b8482989692939b9a9698989692939e9d9b9da4a5a4a89b9a96989b9a9698a4a5a4a8adafb1b8b3b7bbc3b3b7bbc3adafb1b8b0b4b7be"},
      {7, "8065bb18c28b5db3f9b94ce73a339fc8",
       "6d866d7586757d9e889885939a8f979f889885939a8f979f889885939a8f979fafa9b1a1bebeb6cfafa9b1a1a3ac9eb1c3c3cba2a3ac9eb1c3c3cba2bebeb6cf"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> block = FromHex(c.block), expected = FromHex(c.pixels);
    uint8_t decoded[64];
    EXPECT_EQ(Ostrel_Bc7CodecBlockMode(block.data()), c.mode);
    ASSERT_EQ(Ostrel_Bc7CodecDecodeBlock(block.data(), decoded), 1) << "mode " << c.mode;
    EXPECT_EQ(std::vector<uint8_t>(decoded, decoded + 64), expected) << "mode " << c.mode;
  }
}

// Random block bits with each mode's field of partition (or rotation and
// index selection) set to every value it has: a hash of the decoded pixels
// of each mode's blocks, as the independent decoder gives them. A wrong
// entry in any partition or anchor table changes its mode's hash.
TEST(BlockCodec, Bc7DecoderMatchesAnIndependentDecoderInEveryLayout) {
  auto setBits = [](uint8_t* block, int pos, int count, unsigned value) {
    for (int i = 0; i < count; ++i, ++pos) {
      block[pos >> 3] &= (uint8_t)~(1u << (pos & 7));
      block[pos >> 3] |= (uint8_t)(((value >> i) & 1u) << (pos & 7));
    }
  };
  std::mt19937 rng(41);
  const int layouts[8] = {16, 64, 64, 64, 8, 4, 1, 64}, fieldBits[8] = {4, 6, 6, 6, 3, 2, 0, 6};
  const uint32_t expected[8] = {0xf8eea816, 0xdda3d840, 0xfe83fc9b, 0xd33d933b,
                                0xca3be7a8, 0x8999377f, 0x4171b9c4, 0x306216e3};
  for (int mode = 0; mode < 8; ++mode) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (int layout = 0; layout < layouts[mode]; ++layout) {
      uint8_t block[16], decoded[64];
      for (uint8_t& v : block) v = (uint8_t)rng();
      setBits(block, 0, mode + 1, 1u << mode);
      setBits(block, mode + 1, fieldBits[mode], (unsigned)layout);
      ASSERT_EQ(Ostrel_Bc7CodecDecodeBlock(block, decoded), 1);
      for (uint8_t v : decoded) hash = (hash ^ v) * 16777619u;
    }
    EXPECT_EQ(hash, expected[mode]) << "mode " << mode;
  }
}

// Every layout writes a block of its own mode that decodes to exactly the
// error the encoder reports (the anchors' endpoint swaps included), on
// random pixels with random alpha; layouts outside a mode's range write
// nothing.
TEST(BlockCodec, Bc7EveryLayoutDecodesToTheErrorItReports) {
  std::mt19937 rng(29);
  const vantis_test::Bc7ModeLayouts* modes = vantis_test::kBc7ModeLayouts;
  auto decodedError = [](const uint8_t block[16], const uint8_t pixels[64]) {
    uint8_t decoded[64];
    uint64_t error = 0;
    if (Ostrel_Bc7CodecDecodeBlock(block, decoded) != 1) return UINT64_MAX;
    for (int i = 0; i < 64; ++i) error += (uint64_t)((decoded[i] - pixels[i]) * (decoded[i] - pixels[i]));
    return error;
  };
  for (int mode = 0; mode < 8; ++mode)
    for (int partition = 0; partition < modes[mode].partitions; partition += 3)
      for (int rotation = 0; rotation < modes[mode].rotations; ++rotation)
        for (int selector = 0; selector < modes[mode].selectors; ++selector) {
          uint8_t pixels[64], block[16];
          for (uint8_t& v : pixels) v = (uint8_t)rng();
          const OstrelBc7Layout layout{mode, partition, rotation, selector};
          for (int search : {0, 1}) {
            if (search == 1 && partition % 12) continue;  // the slow search on a few
            const uint64_t error = Ostrel_Bc7CodecEncodeBlockAs(block, pixels, &layout, search);
            EXPECT_EQ(Ostrel_Bc7CodecBlockMode(block), mode);
            EXPECT_EQ(decodedError(block, pixels), error)
                << "mode " << mode << " partition " << partition << " rotation " << rotation << " selector " << selector;
          }
        }
  uint8_t pixels[64] = {}, block[16];
  for (int type : {0, 1, 2, 3}) {
    for (uint8_t& v : pixels) v = (uint8_t)rng();
    EXPECT_EQ(decodedError(block, pixels), Ostrel_Bc7CodecEncodeBlock(block, pixels, type)) << "type " << type;
  }
  const OstrelBc7Layout outside[] = {{8, 0, 0, 0}, {-1, 0, 0, 0}, {0, 16, 0, 0}, {1, 64, 0, 0},
                                     {6, 1, 0, 0}, {5, 0, 4, 0}, {5, 0, 0, 1},  {6, 0, 1, 0}};
  for (const OstrelBc7Layout& layout : outside) {
    std::memset(block, 0xCD, 16);
    EXPECT_EQ(Ostrel_Bc7CodecEncodeBlockAs(block, pixels, &layout, 0), UINT64_MAX) << "mode " << layout.mode;
    EXPECT_TRUE(std::all_of(block, block + 16, [](uint8_t b) { return b == 0xCD; })) << "mode " << layout.mode;
  }
  EXPECT_EQ(Ostrel_Bc7CodecEncodeBlockAs(block, pixels, nullptr, 0), UINT64_MAX);
}

// Images of unrelated colours, which one colour line a block (mode 6)
// holds badly: every quality type comes within half a decibel of the
// reference encoder's search over every layout of the format. Cells of 3
// pixels put four colours in every block, cells of 5 one, two or four,
// which the format holds exactly (near 60 dB, where an error of one in a
// few values costs decibels).
TEST(BlockCodec, Bc7UnrelatedColoursComeWithinHalfADecibelOfEveryLayoutsSearch) {
  struct Case {
    const char* name;
    std::vector<uint8_t> rgba;
    int w, h;
  } cases[] = {{"3x3 colour cells", vantis_test::ColourCellsImage(24, 24, 3, 5), 24, 24},
               {"5x5 colour cells", vantis_test::ColourCellsImage(24, 24, 5, 1), 24, 24},
               {"craft texture", vantis_test::CraftTextureImage(16, 16, 1), 16, 16}};
  for (const Case& c : cases) {
    double reference = 0.0, mode6 = 0.0;
    ASSERT_TRUE(vantis_test::Bc7BlocksPsnr(c.rgba, c.w, c.h, vantis_test::Bc7ReferenceEncode(c.rgba, c.w, c.h), &reference));
    // What one colour line a block reaches, for scale.
    std::vector<uint8_t> lines(Ostrel_Bc7CodecImageSize(c.w, c.h));
    for (int by = 0; by < c.h / 4; ++by)
      for (int bx = 0; bx < c.w / 4; ++bx) {
        const OstrelBc7Layout one{6, 0, 0, 0};
        Ostrel_Bc7CodecEncodeBlockAs(&lines[((size_t)by * (c.w / 4) + bx) * 16],
                                     vantis_test::BlockOf(c.rgba, c.w, c.h, 4, bx, by).data(), &one, 1);
      }
    ASSERT_TRUE(vantis_test::Bc7BlocksPsnr(c.rgba, c.w, c.h, lines, &mode6));
    EXPECT_GT(reference, mode6 + 1.0) << c.name;
    RecordProperty(std::string(c.name) + " reference dB", std::to_string(reference));
    for (int type : {0, 1, 2, 3}) {
      const double psnr = Bc7Psnr(c.rgba, c.w, c.h, type);
      EXPECT_GE(psnr, reference - 0.5) << c.name << " type " << type << " (mode 6 alone: " << mode6 << " dB)";
      RecordProperty(std::string(c.name) + " type " + std::to_string(type) + " dB", std::to_string(psnr));
    }
  }
}

// Each channel's error stays within half a palette step of its block's
// range (range / 14) plus one for the palette's rounding.
TEST(BlockCodec, Bc5ErrorStaysWithinTheFormatsQuantisation) {
  const int w = 64, h = 64;
  std::vector<uint8_t> normals = NormalMapImage(w, h);
  vantis_test::Bc5Excess excess{};
  ASSERT_TRUE(vantis_test::Bc5RoundTripExcess(normals, w, h, &excess));
  EXPECT_LE(excess.excess, 0) << "block " << excess.bx << "," << excess.by << " channel " << excess.channel;

  // Blocks the palettes hold exactly: a flat channel, two values, and 0 and
  // 255 beside a narrow middle (the six-level palette).
  struct Case {
    const char* name;
    uint8_t values[4];
  } cases[] = {{"flat", {77, 77, 77, 77}}, {"two values", {12, 240, 12, 240}},
               {"extremes beside a middle", {0, 255, 100, 105}}};
  for (const Case& c : cases) {
    uint8_t pixels[64] = {}, block[16], decoded[32];
    for (int i = 0; i < 16; ++i) pixels[i * 4] = pixels[i * 4 + 1] = c.values[i % 4];
    Ostrel_Bc5CodecEncodeBlockFromRgba(block, pixels);
    Ostrel_Bc5CodecDecodeBlock(block, decoded);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(decoded[i * 2], c.values[i % 4]) << c.name << " pixel " << i;
      EXPECT_EQ(decoded[i * 2 + 1], c.values[i % 4]) << c.name << " pixel " << i;
    }
  }
}

// Relative error of a BC6H round trip of the ramp: worst and mean.
void Bc6hRampError(const float tint[3], double* worst, double* mean) {
  const int w = 256, h = 16;
  std::vector<float> ramp = HdrRamp(w, h, tint);
  ASSERT_TRUE(vantis_test::Bc6hRoundTripError(ramp, w, h, worst, mean));
}

// Measured floors. A ramp whose channels cross their exponents together
// (tints a power of two apart) stays within 1% everywhere (0.66% measured).
// With other tints the channels bend at different pixels in half-float
// space, which the one line of a single-region block cannot follow: the
// worst pixel there measures 1.1%, the mean stays below 0.2%.
TEST(BlockCodec, Bc6hRoundTripOfTheRampStaysWithinItsMeasuredFloor) {
  double worst = 0.0, mean = 0.0;
  Bc6hRampError(nullptr, &worst, &mean);
  EXPECT_LE(worst, 0.01);
  EXPECT_LE(mean, 0.002);
  RecordProperty("bc6h_neutral_worst", std::to_string(worst));
  RecordProperty("bc6h_neutral_mean", std::to_string(mean));
  const float tinted[3] = {1.0f, 0.6f, 0.3f};
  Bc6hRampError(tinted, &worst, &mean);
  EXPECT_LE(worst, 0.015);
  EXPECT_LE(mean, 0.002);
  RecordProperty("bc6h_tinted_worst", std::to_string(worst));
  RecordProperty("bc6h_tinted_mean", std::to_string(mean));

  // A narrow block at large values takes the finer mode (a 12-bit endpoint
  // whose top two bits are set, and a difference) and comes back close.
  float narrow[48];
  for (int i = 0; i < 16; ++i) {
    narrow[i * 3] = 3.0f + 0.001f * (float)i;
    narrow[i * 3 + 1] = 40.0f + 0.01f * (float)i;
    narrow[i * 3 + 2] = 5000.0f + 1.0f * (float)i;
  }
  uint8_t fine[16];
  float fineDecoded[48];
  Ostrel_Bc6hCodecEncodeBlock(fine, narrow);
  EXPECT_EQ(fine[0] & 0x1F, 0x0B);
  ASSERT_EQ(Ostrel_Bc6hCodecDecodeBlock(fine, fineDecoded), 1);
  for (int i = 0; i < 48; ++i) EXPECT_NEAR(fineDecoded[i], narrow[i], narrow[i] * 0.002) << "value " << i;

  // Out-of-range values: negatives and NaN become 0, overflow the largest half.
  float pixels[48];
  for (int i = 0; i < 16; ++i) {
    pixels[i * 3] = -5.0f;
    pixels[i * 3 + 1] = std::nanf("");
    pixels[i * 3 + 2] = 1e9f;
  }
  uint8_t block[16];
  float decoded[48];
  Ostrel_Bc6hCodecEncodeBlock(block, pixels);
  ASSERT_EQ(Ostrel_Bc6hCodecDecodeBlock(block, decoded), 1);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(decoded[i * 3], 0.0f);
    EXPECT_EQ(decoded[i * 3 + 1], 0.0f);
    EXPECT_EQ(decoded[i * 3 + 2], 65504.0f);
  }
  uint8_t otherMode[16] = {0x00, 0xFF};
  EXPECT_EQ(Ostrel_Bc6hCodecDecodeBlock(otherMode, decoded), 0);
}

TEST(BlockCodec, Bc6hWorkerPlanSplitsLargeImagesOnly) {
  struct Case {
    uint32_t blocks;
    int32_t threads;
    uint32_t workers, chunk;
  } cases[] = {{240, 8, 0, 240},  {255, 8, 0, 255}, {256, 8, 8, 32},     {1000, 8, 8, 125},
               {1000, 0, 0, 1000}, {1000, 1, 0, 1000}, {1000, 3, 3, 334}, {1000, 64, 63, 16}};
  for (const Case& c : cases) {
    uint32_t chunk = 0;
    EXPECT_EQ(Ostrel_Bc6hCodecPlanWorkers(c.blocks, c.threads, &chunk), c.workers) << c.blocks << "/" << c.threads;
    EXPECT_EQ(chunk, c.chunk) << c.blocks << "/" << c.threads;
  }
}

// Worker hooks that count starts, start real SDL threads, and fail every
// second start when asked.
std::atomic<int> g_starts{0};
bool g_failEverySecond = false;
int32_t FourThreads() { return 4; }
void* CountingStart(int (*run)(void*), void* data) {
  int n = g_starts.fetch_add(1);
  if (g_failEverySecond && (n % 2) == 1) return nullptr;
  return SDL_CreateThread(run, "bc6h-test", data);
}
void JoinThread(void* thread) { SDL_WaitThread((SDL_Thread*)thread, nullptr); }

TEST(BlockCodec, Bc6hWorkersWriteTheSameBytesAsOneThreadEvenWhenAStartFails) {
  OstrelBc6hWorkerHooks hooks{FourThreads, CountingStart, JoinThread};
  Ostrel_Bc6hCodecSetWorkerHooks(&hooks);
  struct Case {
    int w, h;
    bool failSome;
    int starts;
  } cases[] = {{64, 60, false, 0}, {64, 64, false, 4}, {64, 64, true, 4}};
  for (const Case& c : cases) {
    g_starts = 0;
    g_failEverySecond = c.failSome;
    std::vector<float> ramp = HdrRamp(c.w, c.h);
    std::vector<uint8_t> threaded(Ostrel_Bc6hCodecImageSize(c.w, c.h), 0xCD), single(threaded.size());
    ASSERT_EQ(Ostrel_Bc6hCodecEncodeImage(threaded.data(), threaded.size(), ramp.data(), c.w, c.h, 0), threaded.size());
    Ostrel_Bc6hCodecEncodeBlockRange(single.data(), ramp.data(), c.w, c.h, (uint32_t)c.w / 4, 0,
                                     (uint32_t)(single.size() / 16));
    EXPECT_EQ(g_starts.load(), c.starts) << c.w << "x" << c.h;
    EXPECT_EQ(threaded, single) << c.w << "x" << c.h << (c.failSome ? " with failed starts" : "");
  }
  Ostrel_Bc6hCodecSetWorkerHooks(nullptr);
  // SDL's own threads.
  std::vector<float> ramp = HdrRamp(128, 64);
  std::vector<uint8_t> threaded(Ostrel_Bc6hCodecImageSize(128, 64)), single(threaded.size());
  ASSERT_EQ(Ostrel_Bc6hCodecEncodeImage(threaded.data(), threaded.size(), ramp.data(), 128, 64, 0), threaded.size());
  Ostrel_Bc6hCodecEncodeBlockRange(single.data(), ramp.data(), 128, 64, 32, 0, (uint32_t)(single.size() / 16));
  EXPECT_EQ(threaded, single);
}

}  // namespace
