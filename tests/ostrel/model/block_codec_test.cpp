#include "ostrel/model/block_codec.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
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
// type (mode 6 measures 42.6 dB here).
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
  // A mode this encoder never writes decodes as zero.
  uint8_t notMode6[16] = {0x01};
  EXPECT_EQ(Ostrel_Bc7CodecDecodeBlock(notMode6, decoded), 0);
  EXPECT_TRUE(std::all_of(decoded, decoded + 64, [](uint8_t v) { return v == 0; }));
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
