// The compositor drawn into render targets and read back: layout of the
// logical frame in the target, submission order, capacities, colour keys,
// coverage, upload reuse and the present itself.
#include "ostrel/gpu/compositor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/image.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

using vantis_test::Near;
using vantis_test::PixelFrame;
using vantis_test::Rgba;
using vantis_test::TargetImage;

namespace {

// The bars around a letterboxed frame are compared with these bytes, so a change of the default
// clear colour has to be made here as well.
const Rgba kClear{9, 12, 18, 255};  // the default clear colour stored in an 8-bit target
const Rgba kOrange{200, 100, 50, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kRed{255, 0, 0, 255};

// Composition is checked by two routes. Compose draws the queued layers into a target of its own
// and reads the pixels back; PresentFrame sends them to the window and looks only at how the
// present counters moved.
class Compositor : public vantis_test::OstrelRunning {
 protected:
  // The base fixture's set-up runs first. The queue is then emptied, so slot numbers, layer
  // indices and capacities in a test count from that test's own first submission.
  void SetUp() override {
    OstrelRunning::SetUp();
    Ostrel_ClearRenderSubmissions();
  }

  // A solid indexed frame: every pixel index 5 of the given colour.
  static PixelFrame Solid(Rgba colour, int width = 32, int height = 24) {
    // Only palette entry 5 is given a colour and every pixel holds index 5. A later
    // SetPaletteEntry(5, ...) therefore recolours the whole frame without touching its pixels.
    PixelFrame frame(OSTREL_PIXEL_INDEX8, width, height);
    frame.SetPaletteEntry(5, colour);
    frame.Fill(5);
    return frame;
  }

  // Draws the current queue into a fresh target and returns its pixels. The queue is not cleared,
  // so one set of submissions can be composed at several sizes in a row. The checks are EXPECTs
  // because gtest's fatal assertions need a void function; after a failure the calls below still
  // run.
  TargetImage Compose(int width, int height, OstrelTextureFormat format = OSTREL_TEXTURE_RGBA8) {
    OstrelRenderTarget* target = vantis_test::MakeRenderTarget(width, height, format);
    EXPECT_NE(target, nullptr) << Ostrel_RenderLastError();
    EXPECT_EQ(Ostrel_ComposeFrameToRenderTarget(target), 1) << Ostrel_RenderLastError();
    // The pixels are copied out before the target is destroyed; the returned image does not depend
    // on it.
    TargetImage image = vantis_test::ReadTarget(target);
    Ostrel_DestroyRenderTarget(target);
    return image;
  }

  // A sampled texture filled with one colour, through the render-target composition path.
  static OstrelRenderTarget* ColourTexture(Rgba colour) {
    OstrelRenderTarget* target = vantis_test::MakeRenderTarget(16, 16, OSTREL_TEXTURE_RGBA8_SRGB);
    // A 4 x 4 frame stretched over the whole 16 x 16 target is enough for one flat colour. This
    // composition takes its layer directly and leaves the submission queue as it was, so it may be
    // called between two submissions.
    PixelFrame frame = Solid(colour, 4, 4);
    OstrelPixelLayerDesc layer = frame.Layer(0, 0, 16, 16);
    EXPECT_EQ(Ostrel_ComposePixelLayerToRenderTarget(target, &layer, 1, nullptr), 1) << Ostrel_RenderLastError();
    return target;
  }

  // Starts a frame, queues a pixel layer, another over it and a texture
  // layer when given, presents them and returns what the present did.
  static OstrelPresentStats PresentFrame(const OstrelPixelLayerDesc& base, const OstrelPixelLayerDesc* over,
                                         const OstrelTextureLayerDesc* texture) {
    Ostrel_BeginFrame();
    EXPECT_EQ(Ostrel_QuitRequested(), 0) << Ostrel_RenderLastError();
    EXPECT_NE(Ostrel_SubmitPixelLayer(&base), 0);
    if (over) {
      EXPECT_NE(Ostrel_SubmitPixelLayer(over), 0);
    }
    if (texture) {
      EXPECT_NE(Ostrel_SubmitTextureLayer(texture), 0);
    }
    // The counters keep running from frame to frame, so they are read directly before and after
    // the present and subtracted. A first composed frame gives compositions 1 and unchanged 0,
    // whatever earlier tests or frames added.
    OstrelPresentStats before = {}, after = {};
    Ostrel_GetPresentStats(&before);
    EXPECT_EQ(Ostrel_Present(), 1) << Ostrel_RenderLastError();
    Ostrel_GetPresentStats(&after);
    // The initialiser is positional: the differences must stand in the order in which
    // OstrelPresentStats declares its fields, or a count lands under another name.
    return OstrelPresentStats{after.compositions - before.compositions, after.unchanged - before.unchanged,
                              after.behind - before.behind, after.partial - before.partial,
                              after.window_surface - before.window_surface};
  }

  static OstrelTextureLayerDesc TextureLayer(OstrelTexture* texture, int x, int y, int w, int h) {
    OstrelTextureLayerDesc desc;
    // Zeroing first means no tint and the zero blend mode unless a test sets them afterwards, and
    // no field is left with stack contents.
    std::memset(&desc, 0, sizeof desc);
    desc.texture = texture;
    desc.dest_x = x;
    desc.dest_y = y;
    desc.dest_width = w;
    desc.dest_height = h;
    return desc;
  }
};

struct LetterboxCase {
  int width, height;
  // The rectangle, in target pixels, that the logical frame must cover. Pixels just outside it
  // must show the clear colour.
  OstrelRect content;
};

// The logical frame here is 640 x 480. In 1920 x 1080 the height limits it: 1080 x 640 / 480 =
// 1440 wide, leaving (1920 - 1440) / 2 = 240 on each side. In 1280 x 1024 the width does: 1280 x
// 480 / 640 = 960 high, with bars of 32. 642 is off by 2 / 640, under 1/256, and is stretched; 644
// is off by 4 / 640, over it, and gets bars of 2.
TEST_F(Compositor, LogicalFrameIsLetterboxedIntoEveryTargetSize) {
  const LetterboxCase cases[] = {
      {1920, 1080, {240, 0, 1440, 1080}},  // pillarbox
      {1280, 1024, {0, 32, 1280, 960}},    // letterbox
      {642, 480, {0, 0, 642, 480}},        // a mismatch under 1/256 is stretched
      {644, 480, {2, 0, 640, 480}},
      {640, 480, {0, 0, 640, 480}},
  };
  PixelFrame frame = Solid(kOrange, 320, 200);
  // The 320 x 200 picture is stretched over the full logical frame, so its own shape has no part
  // in where the bars fall.
  OstrelPixelLayerDesc layer = frame.Layer(0, 0, 640, 480);
  // Submitted once and drawn five times: composing into a target does not use up the queue.
  ASSERT_NE(Ostrel_SubmitPixelLayer(&layer), 0) << Ostrel_RenderLastError();
  for (const LetterboxCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    TargetImage image = Compose(c.width, c.height);
    ASSERT_EQ(image.width, c.width);
    const OstrelRect& r = c.content;
    // Each edge is probed at its middle, on its first and last covered pixel. For the first case
    // these are x = 240 and x = 1679, so a rectangle that is off by a single pixel fails.
    int mid_x = r.x + r.width / 2, mid_y = r.y + r.height / 2;
    EXPECT_TRUE(Near(image.At(r.x, mid_y), kOrange));
    EXPECT_TRUE(Near(image.At(r.x + r.width - 1, mid_y), kOrange));
    EXPECT_TRUE(Near(image.At(mid_x, r.y), kOrange));
    EXPECT_TRUE(Near(image.At(mid_x, r.y + r.height - 1), kOrange));
    // A bar is looked at only where there is one. With r.x at 0 the probe would read column -1 of
    // the image.
    if (r.x > 0) {
      EXPECT_TRUE(Near(image.At(r.x - 1, mid_y), kClear));
      EXPECT_TRUE(Near(image.At(r.x + r.width, mid_y), kClear));
    }
    // The same for bars above and below: in the 1280 x 1024 case rows 31 and 992 must be clear
    // while rows 32 and 991 are covered.
    if (r.y > 0) {
      EXPECT_TRUE(Near(image.At(mid_x, r.y - 1), kClear));
      EXPECT_TRUE(Near(image.At(mid_x, r.y + r.height), kClear));
    }
  }
}

// Three overlapping layers, where the probes tell apart the order, the clip and the blend. Bottom
// is red everywhere, green lies over its centre, and a half-transparent blue covers the top left
// quarter, including a corner of the green.
TEST_F(Compositor, LayersDrawInSubmissionOrderWithClipsAndBlending) {
  PixelFrame red = Solid(kRed), green = Solid(kGreen);
  OstrelPixelLayerDesc bottom = red.Layer(0, 0, 640, 480);
  OstrelPixelLayerDesc middle = green.Layer(160, 120, 320, 240);
  // The clip is given in logical coordinates of the frame, not relative to the layer. Green spans
  // x 160 to 479 and the clip ends at 320, so 160 to 319 stay: the probe at 300 is green and the
  // one at 400 is red again.
  middle.clip_x = 0;  // clip away the right half of the green layer
  middle.clip_y = 0;
  middle.clip_width = 320;
  middle.clip_height = 480;
  ASSERT_NE(Ostrel_SubmitPixelLayer(&bottom), 0);
  ASSERT_NE(Ostrel_SubmitPixelLayer(&middle), 0);
  OstrelRenderTarget* blue = ColourTexture(kBlue);
  OstrelTextureLayerDesc top = TextureLayer(blue, 0, 0, 320, 240);
  top.blend_mode = OSTREL_BLEND_ALPHA;
  top.has_tint = 1;
  top.tint[0] = top.tint[1] = top.tint[2] = 1.0f;
  // The texture itself is opaque, so the tint's alpha alone makes the blend: blue 255 x 0.5 and
  // red 255 x 0.5 give about 128 each where they overlap.
  top.tint[3] = 0.5f;  // half transparent over what is below
  ASSERT_NE(Ostrel_SubmitTextureLayer(&top), 0) << Ostrel_RenderLastError();

  TargetImage image = Compose(640, 480);
  EXPECT_TRUE(Near(image.At(600, 400), kRed));
  EXPECT_TRUE(Near(image.At(300, 300), kGreen));   // left of the clip edge
  EXPECT_TRUE(Near(image.At(400, 300), kRed));     // clipped
  EXPECT_TRUE(Near(image.At(100, 100), Rgba{128, 0, 128, 255}, 3));  // blue at half over red
  EXPECT_TRUE(Near(image.At(200, 200), Rgba{0, 128, 128, 255}, 3));  // blue at half over green
  // Only now may the texture go: destroyed before Compose, its layer would be dropped and the two
  // blended probes would show plain red and green.
  Ostrel_DestroyRenderTarget(blue);
}

// Counts up to both limits: 8 pixel layers, then 55 texture layers for i from 8 to 62, then one
// more to reach 64. The totals work out only if the refused ninth pixel layer took up no place.
TEST_F(Compositor, SixtyFourLayersAtMostAndEightOfThemPixelLayers) {
  vantis_test::LogCapture log;
  PixelFrame frame = Solid(kRed, 4, 4);
  OstrelPixelLayerDesc layer = frame.Layer(0, 0, 640, 480);
  for (int i = 0; i < 8; ++i) ASSERT_NE(Ostrel_SubmitPixelLayer(&layer), 0);
  EXPECT_EQ(Ostrel_SubmitPixelLayer(&layer), 0);
  EXPECT_TRUE(log.Contains("Pixel-layer submission capacity exceeded"));

  OstrelRenderTarget* green = ColourTexture(kGreen);
  OstrelRenderTarget* blue = ColourTexture(kBlue);
  for (int i = 8; i < 63; ++i) {
    OstrelTextureLayerDesc t = TextureLayer(green, 0, 0, 640, 480);
    ASSERT_NE(Ostrel_SubmitTextureLayer(&t), 0) << i;
  }
  // The last layer is smaller and of another colour than the 55 before it, so the image shows
  // whether it was drawn, and drawn on top.
  OstrelTextureLayerDesc last = TextureLayer(blue, 0, 0, 320, 240);
  // A handle holds the layer's position counted from 1 in its low 16 bits and the queue's
  // generation above them. In generation 3 the 64th layer would get 64 + 3 x 65536 = 196672.
  EXPECT_EQ(Ostrel_SubmitTextureLayer(&last), 64 | (g_ostrelLayers.generation << 16));
  EXPECT_EQ(Ostrel_SubmitTextureLayer(&last), 0);
  EXPECT_TRUE(log.Contains("Texture-layer submission capacity exceeded"));
  // The description is complete, with a callback, a size and a name, so the full queue is what is
  // left to refuse it. The callback does nothing because it is not expected to run.
  OstrelSwapchainLayerDesc direct = {[](OstrelCommandBuffer*, OstrelRenderPass*, OstrelRenderTarget*, uint32_t,
                                        uint32_t, void*) {},
                                     nullptr, 640, 480, "direct"};
  EXPECT_EQ(Ostrel_SubmitSwapchainRenderLayer(&direct), 0);
  EXPECT_TRUE(log.Contains("Invalid or overflowing direct swapchain-layer submission"));

  TargetImage image = Compose(640, 480);
  EXPECT_TRUE(Near(image.At(100, 100), kBlue));  // the 64th layer is drawn last
  // Outside the 320 x 240 blue layer, so the green layers beneath it show.
  EXPECT_TRUE(Near(image.At(500, 400), kGreen));
  Ostrel_DestroyRenderTarget(green);
  Ostrel_DestroyRenderTarget(blue);
}

// Each description is spoiled in one respect and must return 0, name its reason in the log and
// leave the queue empty. The good description is made anew each time so that faults do not add up.
TEST_F(Compositor, SubmissionsAreCheckedBeforeTheyQueue) {
  vantis_test::LogCapture log;
  PixelFrame frame = Solid(kRed, 4, 4);
  // A destination width of zero.
  OstrelPixelLayerDesc bad = frame.Layer(0, 0, 0, 480);
  EXPECT_EQ(Ostrel_SubmitPixelLayer(&bad), 0);
  EXPECT_TRUE(log.Contains("Invalid pixel-layer submission"));
  bad = frame.Layer(0, 0, 640, 480);
  // One byte short: a row of four 8-bit indices needs a pitch of at least 4.
  bad.pitch = 3;
  EXPECT_EQ(Ostrel_SubmitPixelLayer(&bad), 0);
  bad = frame.Layer(0, 0, 640, 480);
  bad.format = 8;
  EXPECT_EQ(Ostrel_SubmitPixelLayer(&bad), 0);
  // The bad pitch and the bad format share one message, so the count of two shows that both were
  // refused for this reason.
  EXPECT_EQ(log.Count("Invalid pixel-layer pitch or pixel format"), 2);
  OstrelTextureLayerDesc no_texture = TextureLayer(nullptr, 0, 0, 10, 10);
  EXPECT_EQ(Ostrel_SubmitTextureLayer(&no_texture), 0);
  EXPECT_TRUE(log.Contains("Invalid texture-layer submission"));
  // A refused submission must not take a place, or the compositor would later walk over a layer
  // with no valid content.
  EXPECT_EQ(g_ostrelLayers.count, 0);
}

// Both frames are scaled by ten, so frame pixel (10, 10) covers target pixels 100 to 109 and is
// probed at its middle, 105. The lower half holds the indexed frame, whose pixel (5, 5) starts at
// y = 240 + 50 and is probed at (55, 295).
TEST_F(Compositor, ColourKeysMakeExactlyTheKeyedRawValuesTransparent) {
  // Blue below; above it a green RGB565 frame with a few pixels of the raw
  // value full red plus full blue, and one pixel that differs from it by one bit.
  PixelFrame below = Solid(kBlue);
  PixelFrame frame(OSTREL_PIXEL_RGB565, 64, 48);
  // Red 31, green 0 and blue 31 in 5-6-5: 31 << 11 | 31 = 0xF81F. The key is compared as this raw
  // value, not as a colour after conversion.
  const uint16_t key = 0xF81F;
  frame.Fill(vantis_test::Pack16(OSTREL_PIXEL_RGB565, 0, 255, 0));
  frame.Set(10, 10, key);
  frame.Set(20, 10, key);
  // 0xF81E has blue 30 instead of 31 and must stay visible. Widened to eight bits it is 30 x 255 /
  // 31, about 247, a difference that a tolerant colour comparison could miss.
  frame.Set(30, 10, key ^ 0x0001);
  OstrelPixelLayerDesc under = below.Layer(0, 0, 640, 480);
  OstrelPixelLayerDesc over = frame.Layer(0, 0, 640, 480);
  over.blend_mode = OSTREL_BLEND_ALPHA;
  // Nearest filtering keeps each frame pixel a flat block. A filter that mixes neighbours would
  // blend keyed and unkeyed pixels and blur the exact match being checked.
  over.filter = OSTREL_FILTER_NEAREST;
  over.color_key_enabled = 1;
  over.color_key = key;
  ASSERT_NE(Ostrel_SubmitPixelLayer(&under), 0);
  ASSERT_NE(Ostrel_SubmitPixelLayer(&over), 0);

  // An indexed frame keyed on index 0 in the lower half.
  PixelFrame indexed(OSTREL_PIXEL_INDEX8, 64, 24);
  // The keyed index has a colour of its own, blue, that differs from the green layer below. If the
  // key were ignored the probe would find blue, not green.
  indexed.SetPaletteEntry(0, kBlue);
  indexed.SetPaletteEntry(7, kRed);
  indexed.Fill(7);
  indexed.Set(5, 5, 0);
  OstrelPixelLayerDesc keyed = indexed.Layer(0, 240, 640, 240);
  keyed.blend_mode = OSTREL_BLEND_ALPHA;
  keyed.filter = OSTREL_FILTER_NEAREST;
  keyed.color_key_enabled = 1;
  // 0x100 has a low byte of 0 and so keys index 0. Compared in full it would match no index and
  // the pixel would stay blue.
  keyed.color_key = 0x100;  // only the low byte counts for indices
  ASSERT_NE(Ostrel_SubmitPixelLayer(&keyed), 0);

  TargetImage image = Compose(640, 480);
  EXPECT_TRUE(Near(image.At(105, 105), kBlue));
  EXPECT_TRUE(Near(image.At(205, 105), kBlue));
  EXPECT_TRUE(Near(image.At(305, 105), Rgba{255, 0, 247, 255}, 4));  // not the key: shown as it is
  EXPECT_TRUE(Near(image.At(405, 105), kGreen));
  EXPECT_TRUE(Near(image.At(55, 295), kGreen));  // keyed index 0 shows the green frame below
  EXPECT_TRUE(Near(image.At(155, 295), kRed));
}

// A raw frame is composed into an 8-bit target as the values it holds, with
// no colour-space conversion either way: a surface that is read back and
// composed again keeps its colours (dark and middle values are where an
// encoding would show).
TEST_F(Compositor, ARawFrameIsStoredInAnEightBitTargetAsItsValues) {
  // The channels are values that 5-6-5 can hold when its bits are repeated to fill a byte: 99 is
  // five-bit 12 (12 x 8 + 12 / 4) and 97 is six-bit 24 (24 x 4 + 24 / 16). Any larger difference
  // after the read-back comes from a conversion and not from the packing.
  const Rgba colours[] = {{8, 8, 16, 255}, {99, 97, 99, 255}, {165, 162, 165, 255}, {255, 255, 255, 255}};
  PixelFrame frame(OSTREL_PIXEL_RGB565, 4, 1);
  for (int i = 0; i < 4; ++i) frame.Set(i, 0, vantis_test::Pack16(OSTREL_PIXEL_RGB565, colours[i].r, colours[i].g,
                                                                   colours[i].b));
  // Frame, layer and target are each 4 x 1, so texels and pixels meet one to one and scaling
  // cannot alter the values.
  OstrelPixelLayerDesc layer = frame.Layer(0, 0, 4, 1);
  layer.raw = 1;
  layer.filter = OSTREL_FILTER_SHARP;
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(4, 1);
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(Ostrel_ComposePixelLayerToRenderTarget(target, &layer, 1, nullptr), 1) << Ostrel_RenderLastError();
  const TargetImage image = vantis_test::ReadTarget(target);
  Ostrel_DestroyRenderTarget(target);
  ASSERT_EQ(image.width, 4);
  for (int i = 0; i < 4; ++i) {
    const Rgba got = image.At(i, 0);
    EXPECT_TRUE(Near(got, colours[i], 1)) << i << ": " << (int)got.r << ", " << (int)got.g << ", " << (int)got.b;
  }
}

// Every 5-6-5 value goes into a target as the bytes SDL's own conversion
// makes of it, in a target of either channel order, and comes back from the
// 16-bit read-back as itself (or as its 5-5-5 narrowing), read after read:
// the Direct3D picture makes this round trip every frame.
TEST_F(Compositor, EveryRgb565ValueMakesTheRoundTripThroughATargetExactly) {
  // 256 x 256 pixels hold the 65536 values once each: value v sits at column v % 256 and row v /
  // 256. The later loops use the same mapping to find it again.
  PixelFrame frame(OSTREL_PIXEL_RGB565, 256, 256, 8);
  for (int v = 0; v < 65536; ++v) frame.Set(v % 256, v / 256, (uint32_t)v);
  OstrelPixelLayerDesc layer = frame.Layer(0, 0, 256, 256);
  layer.raw = 1;
  layer.filter = OSTREL_FILTER_SHARP;
  std::vector<uint16_t> every(65536);
  for (int v = 0; v < 65536; ++v) every[v] = (uint16_t)v;
  std::vector<uint8_t> want(65536 * 4);
  // The expected bytes come from SDL, so the check is against an independent conversion. The
  // pitches are 256 x 2 = 512 bytes in and 256 x 4 = 1024 bytes out.
  ASSERT_TRUE(SDL_ConvertPixels(256, 256, SDL_PIXELFORMAT_RGB565, every.data(), 512, SDL_PIXELFORMAT_RGBA32,
                                want.data(), 1024));
  for (OstrelTextureFormat format : {OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_BGRA8}) {
    SCOPED_TRACE(format);
    OstrelRenderTarget* target = vantis_test::MakeRenderTarget(256, 256, format);
    ASSERT_NE(target, nullptr) << Ostrel_RenderLastError();
    ASSERT_EQ(Ostrel_ComposePixelLayerToRenderTarget(target, &layer, 1, nullptr), 1) << Ostrel_RenderLastError();
    const TargetImage image = vantis_test::ReadTarget(target);
    // Mismatches are counted and checked once, so a broken conversion gives one failure and not
    // thousands of them.
    int wrong = 0;
    for (int v = 0; v < 65536; ++v) {
      const Rgba got = image.At(v % 256, v / 256);
      // Alpha is left out because the 16-bit source has none.
      wrong += got.r != want[v * 4] || got.g != want[v * 4 + 1] || got.b != want[v * 4 + 2];
    }
    EXPECT_EQ(wrong, 0);
    // Into rows wider than the picture, twice, through the one kept buffer.
    for (int read = 0; read < 2; ++read) {
      // Rows of 260 elements hold 256 pixels and 4 of padding, hence the pitch of 520 bytes in the
      // calls below. The fill value 0xABCD makes a write into the padding visible.
      std::vector<uint16_t> back(260 * 256, 0xABCD), narrow(260 * 256, 0xABCD);
      ASSERT_EQ(Ostrel_ReadRenderTargetPixels(target, back.data(), 520, 3), 1) << Ostrel_RenderLastError();
      ASSERT_EQ(Ostrel_ReadRenderTargetPixels(target, narrow.data(), 520, 2), 1) << Ostrel_RenderLastError();
      int differ = 0;
      for (int v = 0; v < 65536; ++v) {
        uint16_t at = back[(size_t)(v / 256) * 260 + v % 256], small = narrow[(size_t)(v / 256) * 260 + v % 256];
        // Narrowing to 5-5-5 drops the lowest green bit and moves red down by one. Pure green
        // 0x07E0 becomes 0x03E0, and 0x0020, green 1 of 63, becomes 0: the bit is cut off, not
        // rounded.
        uint16_t narrowed = (uint16_t)((v >> 11) << 10 | ((v >> 6) & 31) << 5 | (v & 31));
        differ += at != v || small != narrowed;
      }
      EXPECT_EQ(differ, 0) << "read " << read;
      // Element 256 is the first one of padding after row 0.
      EXPECT_EQ(back[256], 0xABCD);  // the padding past each row is left alone
    }
    Ostrel_DestroyRenderTarget(target);
  }
}

// Four white texels over black, each 160 pixels wide in the target and probed at its centre: x =
// 80, 240, 400 and 560. White times the mask value over black gives that value as grey, so the
// target shows the mask itself.
TEST_F(Compositor, CoverageMasksScaleAlpha) {
  PixelFrame black = Solid(Rgba{0, 0, 0, 255});
  PixelFrame white(OSTREL_PIXEL_ABGR8888, 4, 1);
  white.Fill(0xffffffffu);
  // The bytes of 99 lie past the four texels of the row. They would appear as dark grey if the
  // mask were read beyond the frame's width.
  std::vector<uint8_t> mask = {0, 255, 128, 0, 99, 99, 99, 99};  // pitch 8, one row used
  OstrelPixelLayerDesc under = black.Layer(0, 0, 640, 480);
  OstrelPixelLayerDesc over = white.Layer(0, 0, 640, 480);
  over.blend_mode = OSTREL_BLEND_ALPHA;
  over.filter = OSTREL_FILTER_NEAREST;
  over.coverage = mask.data();
  over.coverage_pitch = 8;
  ASSERT_NE(Ostrel_SubmitPixelLayer(&under), 0);
  ASSERT_NE(Ostrel_SubmitPixelLayer(&over), 0);
  TargetImage image = Compose(640, 480);
  EXPECT_TRUE(Near(image.At(80, 240), Rgba{0, 0, 0, 255}));
  EXPECT_TRUE(Near(image.At(240, 240), Rgba{255, 255, 255, 255}));
  // 255 x 128 / 255 = 128, with a little room for the rounding of the blend.
  EXPECT_TRUE(Near(image.At(400, 240), Rgba{128, 128, 128, 255}, 3));
  EXPECT_TRUE(Near(image.At(560, 240), Rgba{0, 0, 0, 255}));
}

TEST_F(Compositor, PremultipliedLayersBlendWithTheirOwnAlpha) {
  // Half-transparent red and a fully transparent texel, premultiplied on the
  // CPU, drawn over green with the premultiplied blend.
  PixelFrame green = Solid(kGreen);
  PixelFrame frame(OSTREL_PIXEL_ABGR8888, 2, 1);  // bytes red, green, blue, alpha
  const uint8_t straight[8] = {255, 0, 0, 128, 255, 255, 255, 0};
  std::memcpy(frame.pixels.data(), straight, sizeof straight);
  // Each colour is multiplied by its alpha in place: red 255 x 128 / 255 = 128, and the white of
  // the transparent texel becomes 0. The frame's memory is changed, so this has to happen before
  // the layer is composed.
  Ostrel_ImagePremultiplyRgba8(frame.pixels.data(), 2);
  EXPECT_EQ(frame.pixels[0], 128);
  EXPECT_EQ(frame.pixels[4], 0);
  OstrelPixelLayerDesc under = green.Layer(0, 0, 640, 480);
  OstrelPixelLayerDesc over = frame.Layer(0, 0, 640, 480);
  over.blend_mode = OSTREL_BLEND_PREMULTIPLIED;
  over.filter = OSTREL_FILTER_NEAREST;
  ASSERT_NE(Ostrel_SubmitPixelLayer(&under), 0);
  ASSERT_NE(Ostrel_SubmitPixelLayer(&over), 0);
  TargetImage image = Compose(640, 480);
  // The source is added as it is and the green below is scaled by what the alpha leaves: 255 x (1
  // - 128 / 255) = 127, so red and green both end near 128. Multiplying by alpha a second time
  // would leave red near 64.
  EXPECT_TRUE(Near(image.At(160, 240), Rgba{128, 128, 0, 255}, 3));
  // Only the premultiplying makes this hold. This blend adds the source colour unscaled, so a
  // texel still holding white at alpha 0 would have brightened the green.
  EXPECT_TRUE(Near(image.At(480, 240), kGreen));  // transparent: the colour does not bleed in
}

// Uploads are kept per slot and keyed by the content generation. The same picture submitted again
// in a later frame costs nothing, and a new generation costs one upload.
TEST_F(Compositor, AnUnchangedFrameIsNotUploadedAgain) {
  PixelFrame frame = Solid(kOrange);
  OstrelPixelLayerDesc layer = frame.Layer(0, 0, 640, 480);
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(64, 48);
  // A reference into the live state, not a copy, so the later checks see the counts as they are
  // after each composition. Slot 0 belongs to the first pixel layer of a frame.
  const OstrelPixelSlot& slot = g_ostrelLayers.slots[0];
  for (int frame_index = 0; frame_index < 2; ++frame_index) {
    Ostrel_ClearRenderSubmissions();
    ASSERT_NE(Ostrel_SubmitPixelLayer(&layer), 0);
    ASSERT_EQ(Ostrel_ComposeFrameToRenderTarget(target), 1);
  }
  EXPECT_EQ(slot.uploads, 1u);
  frame.SetPaletteEntry(5, kGreen);
  // The description was made before the change, so the new generation has to be carried into it by
  // hand. Without this step the compositor would take the layer for the picture it already holds
  // and go on showing orange.
  layer.content_generation = ++frame.generation;
  Ostrel_ClearRenderSubmissions();
  ASSERT_NE(Ostrel_SubmitPixelLayer(&layer), 0);
  ASSERT_EQ(Ostrel_ComposeFrameToRenderTarget(target), 1);
  EXPECT_EQ(slot.uploads, 2u);
  EXPECT_TRUE(Near(vantis_test::ReadTarget(target).At(30, 20), kGreen));
  Ostrel_DestroyRenderTarget(target);
}

// Three ways for a layer to disappear, or not: a cancel with an old handle must do nothing, a
// cancel with the current one removes its layer, and a texture destroyed after its submission
// takes its layer with it. Only the red layer is left to draw.
TEST_F(Compositor, CancelledAndDestroyedLayersAreSkipped) {
  PixelFrame red = Solid(kRed), green = Solid(kGreen);
  OstrelPixelLayerDesc bottom = red.Layer(0, 0, 640, 480);
  OstrelPixelLayerDesc cancelled = green.Layer(0, 0, 640, 480);
  ASSERT_NE(Ostrel_SubmitPixelLayer(&bottom), 0);
  int stale = Ostrel_SubmitPixelLayer(&cancelled);
  Ostrel_ClearRenderSubmissions();  // next frame: the old handle is stale
  ASSERT_NE(Ostrel_SubmitPixelLayer(&bottom), 0);
  // The new handle names the same position as the stale one; the generation is what tells them
  // apart.
  int handle = Ostrel_SubmitPixelLayer(&cancelled);
  Ostrel_CancelRenderSubmission(stale);
  // The layers are indexed from 0, so this is the second one, still queued after the stale handle
  // was used.
  EXPECT_EQ(g_ostrelLayers.layers[1].kind, OSTREL_LAYER_PIXEL);
  Ostrel_CancelRenderSubmission(handle);
  OstrelRenderTarget* blue = ColourTexture(kBlue);
  OstrelTextureLayerDesc top = TextureLayer(blue, 0, 0, 640, 480);
  ASSERT_NE(Ostrel_SubmitTextureLayer(&top), 0);
  // The layer is already queued when its texture goes. It would have covered the whole frame with
  // blue, so the red probe below shows that it was skipped.
  Ostrel_DestroyRenderTarget(blue);
  TargetImage image = Compose(640, 480);
  EXPECT_TRUE(Near(image.At(320, 240), kRed));
}

TEST_F(Compositor, DirectSwapchainLayersRunOnlyWhenTheyFillTheTarget) {
  vantis_test::LogCapture log;
  // A lambda without captures is needed to become the plain function pointer of the description,
  // so what it sees goes out through the user pointer into this record. The starting values cannot
  // be mistaken for results: owned begins at -1 because 0 is the expected answer.
  struct Seen {
    int calls = 0;
    uint32_t width = 0;
    float scale = 0.0f;
    int owned = -1;
  } seen;
  OstrelSwapchainLayerDesc direct = {
      [](OstrelCommandBuffer* cb, OstrelRenderPass* pass, OstrelRenderTarget*, uint32_t width, uint32_t, void* user) {
        Seen* s = static_cast<Seen*>(user);
        s->calls++;
        s->width = width;
        s->scale = Ostrel_RenderPassOutputRgbScale(pass);
        s->owned = cb->owned;
      },
      &seen, 640, 480, "direct"};
  ASSERT_EQ(Ostrel_SubmitSwapchainRenderLayer(&direct), 1);
  Compose(640, 480);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.width, 640u);
  EXPECT_FLOAT_EQ(seen.scale, 1.0f);
  // The command buffer is only lent to the callback, and its owned flag says so.
  EXPECT_EQ(seen.owned, 0);
  // The content rectangle is 1440 x 1080 here and does not fill the target, so the callback is
  // left out. The composition itself still succeeds, which Compose checks, and the call count
  // stays at 1.
  Compose(1920, 1080);  // letterboxed: skipped with a warning
  EXPECT_EQ(seen.calls, 1);
  EXPECT_TRUE(log.Contains("skipping direct swapchain layer: required 640x480, acquired 1920x1080"));
}

TEST_F(Compositor, AFailingDirectLayerFailsTheFrameWithItsReason) {
  OstrelSwapchainLayerDesc direct = {
      [](OstrelCommandBuffer* cb, OstrelRenderPass*, OstrelRenderTarget*, uint32_t, uint32_t, void*) {
        // The callback has no return value. It reports trouble by marking the command buffer, and
        // the composition then fails and passes on this text unchanged.
        Ostrel_CommandBufferSetFailure(cb, "overlay geometry upload failed");
      },
      nullptr, 640, 480, "direct"};
  ASSERT_EQ(Ostrel_SubmitSwapchainRenderLayer(&direct), 1);
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(640, 480);
  EXPECT_EQ(Ostrel_ComposeFrameToRenderTarget(target), 0);
  EXPECT_STREQ(Ostrel_RenderLastError(), "overlay geometry upload failed");
  Ostrel_DestroyRenderTarget(target);
}

// The pass belongs to the compositor for the length of the callback. Ending it is refused with a
// message in the log, and the frame fails with the general recording error instead of carrying on.
TEST_F(Compositor, ADirectLayerCannotEndThePassItIsLent) {
  vantis_test::LogCapture log;
  OstrelSwapchainLayerDesc direct = {
      [](OstrelCommandBuffer*, OstrelRenderPass* pass, OstrelRenderTarget*, uint32_t, uint32_t, void*) {
        Ostrel_EndRenderPass(pass);
      },
      nullptr, 640, 480, "direct"};
  ASSERT_EQ(Ostrel_SubmitSwapchainRenderLayer(&direct), 1);
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(640, 480);
  EXPECT_EQ(Ostrel_ComposeFrameToRenderTarget(target), 0);
  EXPECT_STREQ(Ostrel_RenderLastError(), "GPU command buffer recording failed");
  EXPECT_TRUE(log.Contains("Cannot end the presentation pass lent to a direct swapchain layer"));

  // The pass stayed the compositor's: the next frame draws normally.
  Ostrel_ClearRenderSubmissions();
  // The same target is used again on purpose: a pass left open or a failure carried over would
  // show up in this second composition.
  PixelFrame frame = Solid(kGreen);
  OstrelPixelLayerDesc layer = frame.Layer(0, 0, 640, 480);
  ASSERT_NE(Ostrel_SubmitPixelLayer(&layer), 0);
  ASSERT_EQ(Ostrel_ComposeFrameToRenderTarget(target), 1) << Ostrel_RenderLastError();
  EXPECT_TRUE(Near(vantis_test::ReadTarget(target).At(320, 240), kGreen));
  Ostrel_DestroyRenderTarget(target);
}

// Layers that map to less than a pixel in a small target show nothing and
// leave the rest of the frame alone.
TEST_F(Compositor, LayersThatMapToNoPixelsAreSkipped) {
  PixelFrame red = Solid(kRed), green = Solid(kGreen);
  OstrelPixelLayerDesc under = red.Layer(0, 0, 640, 480);
  OstrelPixelLayerDesc speck = green.Layer(100, 100, 10, 10);  // 10 x 29 / 640: 0 pixels wide
  OstrelRenderTarget* blue = ColourTexture(kBlue);
  OstrelTextureLayerDesc sliver = TextureLayer(blue, 0, 0, 640, 15);  // 15 x 22 / 480: 0 pixels high
  ASSERT_NE(Ostrel_SubmitPixelLayer(&under), 0);
  ASSERT_NE(Ostrel_SubmitPixelLayer(&speck), 0);
  ASSERT_NE(Ostrel_SubmitTextureLayer(&sliver), 0);
  // 22 x 640 / 480 = 29.3, cut to 29, so the picture is 29 pixels wide in a target of 30. The loop
  // below stops at 29 because column 29 lies outside it.
  TargetImage image = Compose(30, 22);  // presentation rectangle 29 x 22
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 29; ++x) ASSERT_TRUE(Near(image.At(x, y), kRed)) << x << "," << y;
  Ostrel_DestroyRenderTarget(blue);
}

TEST_F(Compositor, ASmallWindowPresentsItsSmallLayersAsNothing) {
  SDL_SetWindowSize(g_ostrel.window.window, 30, 22);
  // SDL may apply a new window size later than the call that asks for it. Waiting here lets the
  // frames below see the small window.
  SDL_SyncWindow(g_ostrel.window.window);
  PixelFrame red = Solid(kRed), green = Solid(kGreen);
  OstrelPixelLayerDesc under = red.Layer(0, 0, 640, 480);
  // Two logical pixels come to less than one until the presented picture is at least 320 wide,
  // since 2 x 319 / 640 is still below 1.
  OstrelPixelLayerDesc speck = green.Layer(0, 0, 2, 2);  // 0 pixels even in the smallest window
  for (int i = 0; i < 2; ++i) {
    Ostrel_BeginFrame();
    ASSERT_EQ(Ostrel_QuitRequested(), 0) << Ostrel_RenderLastError();
    ASSERT_NE(Ostrel_SubmitPixelLayer(&under), 0);
    ASSERT_NE(Ostrel_SubmitPixelLayer(&speck), 0);
    ASSERT_EQ(Ostrel_Present(), 1) << Ostrel_RenderLastError();
  }
  // Skipping the layer must not leave a fatal error behind that would end the program later, even
  // though both presents returned 1.
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 0);
}

TEST_F(Compositor, PresentShowsTheQueuedLayersInTheWindow) {
  EXPECT_EQ(Ostrel_Present(), 1);  // nothing queued: nothing to present
  PixelFrame frame = Solid(kOrange, 320, 200);
  OstrelPixelLayerDesc layer = frame.Layer(0, 0, 640, 480);
  for (int i = 0; i < 3; ++i) {
    ASSERT_GT(Ostrel_BeginFrame() + 1, 0u);
    ASSERT_EQ(Ostrel_QuitRequested(), 0) << Ostrel_RenderLastError();
    // Without a new generation the second and third frame would count as unchanged and not be
    // drawn, and the statistics below would find no draw.
    layer.content_generation = ++frame.generation;  // a new picture each frame
    ASSERT_NE(Ostrel_SubmitPixelLayer(&layer), 0);
    ASSERT_EQ(Ostrel_Present(), 1) << Ostrel_RenderLastError();
  }
  OstrelRenderDataStats stats;
  Ostrel_GetRenderDataStats(&stats);
  // Three frames were drawn but the count is that of one, so the statistics start again with each
  // frame; added up they would be 144.
  EXPECT_EQ(stats.uniform_bytes, 48u);  // one compositor draw this frame
  EXPECT_EQ(stats.largest_uniform_push, 48u);
}

// The frames the window is sent: a frame whose layers show what the last
// presented one showed is neither uploaded nor drawn again; anything that
// changes the picture or may have spoiled the window's copy of it is.
TEST_F(Compositor, AnUnchangedFrameIsNotComposedAgain) {
  PixelFrame picture = Solid(kOrange, 320, 200), pointer = Solid(kGreen, 8, 8);
  OstrelPixelLayerDesc base = picture.Layer(0, 0, 640, 480), cursor = pointer.Layer(100, 100, 16, 16);
  OstrelRenderTarget* blue = ColourTexture(kBlue);
  OstrelTextureLayerDesc texture = TextureLayer(Ostrel_RenderTargetGetTexture(blue), 0, 0, 64, 48);
  // The rows run in order and each is compared with the frame presented just before it, so what a
  // row changes stays in force for the rows below. When the cursor goes, for example, the picture
  // is the same as before but the layers differ from the last ones shown, and one composition is
  // expected.
  struct Frame {
    const char* name;
    std::function<void()> before;
    bool with_cursor, with_texture;
    uint64_t composed;
  } frames[] = {
      {"the first frame", [] {}, false, false, 1},
      {"the same frame", [] {}, false, false, 0},
      {"and again", [] {}, false, false, 0},
      {"a cursor comes", [] {}, true, false, 1},
      {"the cursor stays", [] {}, true, false, 0},
      {"the cursor moves", [&] { cursor.dest_x += 2; }, true, false, 1},
      {"a new picture", [&] { base.content_generation = ++picture.generation; }, true, false, 1},
      {"the cursor goes", [] {}, false, false, 1},
      {"the window is exposed", [] {
         // The event is only queued here. It has to be taken up before the present of the same
         // row, which expects a full composition although no layer changed.
         SDL_Event exposed = {};
         exposed.type = SDL_EVENT_WINDOW_EXPOSED;
         exposed.window.windowID = SDL_GetWindowID(g_ostrel.window.window);
         SDL_PushEvent(&exposed);
       }, false, false, 1},
      {"the logical size changes", [] { Ostrel_SetLogicalSize(800, 480); }, false, false, 1},
      {"the clear colour changes", [] { g_ostrel.clear_color[0] = 0.5f; }, false, false, 1},
      {"a texture, whose content the compositor cannot know", [] {}, false, true, 1},
      {"the same texture", [] {}, false, true, 1},
      {"no texture", [] {}, false, false, 1},
      {"the same frame at last", [] {}, false, false, 0},
  };
  for (Frame& f : frames) {
    SCOPED_TRACE(f.name);
    f.before();
    // The count is taken before the frame is presented. For a row that must not compose, it has to
    // be the same afterwards: an unchanged frame saves the upload as well as the draw.
    const uint32_t uploads = g_ostrelLayers.slots[0].uploads;
    const OstrelPresentStats did =
        PresentFrame(base, f.with_cursor ? &cursor : nullptr, f.with_texture ? &texture : nullptr);
    EXPECT_EQ(did.compositions, f.composed);
    // A present is either composed or unchanged, never both: the two differences must add up to 1.
    EXPECT_EQ(did.unchanged, 1 - f.composed);
    if (!f.composed) {
      EXPECT_EQ(g_ostrelLayers.slots[0].uploads, uploads);
    }
  }
  Ostrel_DestroyRenderTarget(blue);
}

// A frame that names the region it changed is drawn in that region alone
// when the window shows the frame it changed from; anything else that
// changes the picture or may have spoiled the window's copy of it, or a
// large change, is drawn whole. (The window read back after partial draws
// is compared with a whole draw in PresentToWindow.)
TEST_F(Compositor, OnlyASmallNamedChangeToTheShownFrameIsDrawnInPart) {
  PixelFrame picture = Solid(kOrange, 320, 200), pointer = Solid(kGreen, 8, 8);
  OstrelPixelLayerDesc base = picture.Layer(0, 0, 640, 480), cursor = pointer.Layer(100, 100, 16, 16);
  // Drawing in part is asked for by the layer. The rows below show the conditions under which the
  // request is honoured.
  base.partial_updates = 1;
  // Changes a rectangle of the picture and describes the change in the layer. A row may then spoil
  // one field of a description that is otherwise right.
  auto change = [&](int x, int y, int w, int h) {
    picture.FillRect(x, y, w, h, 6);
    // The old generation must be noted before it is replaced. If the layer stood at 4,
    // changed_since becomes 4 and the content becomes 5: the region is what differs between these
    // two.
    base.changed_since = base.content_generation;
    base.content_generation = ++picture.generation;
    base.changed_x = x;
    base.changed_y = y;
    base.changed_width = w;
    base.changed_height = h;
  };
  // Each row states what happens before its frame and whether that frame may be drawn in part.
  // Changes stay in force, so a row that moves or resizes something is compared with the frame
  // before it and the next row starts from there.
  struct Frame {
    const char* name;
    std::function<void()> before;
    bool with_cursor;
    uint64_t part;
  } frames[] = {
      {"the first frame", [] {}, false, 0},
      {"a few pixels change", [&] { change(10, 10, 4, 4); }, false, 1},
      {"and a few more, beside the pointer coming", [&] { change(20, 10, 4, 4); }, true, 0},
      {"under the pointer", [&] { change(50, 50, 2, 2); }, true, 1},
      {"a change of half the frame", [&] { change(0, 0, 320, 100); }, true, 0},
      {"a change that names no region", [&] {
         change(30, 30, 2, 2);
         // The pixels did change, but with a width of zero the region says nothing about where, so
         // the frame must be drawn whole.
         base.changed_width = 0;
       }, true, 0},
      {"a change counted from a frame the window never showed", [&] {
         change(40, 40, 2, 2);
         // The base generation no longer matches the one in the window. Drawing just the region
         // would leave out whatever changed between the two.
         base.changed_since += 7;
       }, true, 0},
      {"a region past the frame's edge", [&] {
         change(316, 10, 4, 4);
         // 318 + 4 = 322 reaches past the 320 columns of the picture, so the region is not used.
         base.changed_x = 318;
       }, true, 0},
      {"the window is exposed", [&] {
         SDL_Event exposed = {};
         exposed.type = SDL_EVENT_WINDOW_EXPOSED;
         exposed.window.windowID = SDL_GetWindowID(g_ostrel.window.window);
         SDL_PushEvent(&exposed);
         // A small and well described change is made together with the exposure, which shows that
         // the exposure alone is enough to forbid a partial draw.
         change(60, 60, 2, 2);
       }, true, 0},
      {"a small change again", [&] { change(70, 60, 2, 2); }, true, 1},
      {"the logical size changes", [&] {
         Ostrel_SetLogicalSize(800, 480);
         change(80, 60, 2, 2);
       }, true, 0},
      {"the frame moves", [&] {
         base.dest_x += 2;
         change(90, 60, 2, 2);
       }, true, 0},
      {"the frame blends", [&] {
         base.blend_mode = OSTREL_BLEND_ALPHA;
         // From here on the clear colour can show through the layer. The region alone would be
         // blended over the old picture and not over a cleared one, so this row and the next are
         // drawn whole.
         change(100, 60, 2, 2);
       }, true, 0},
      {"the frame blends still: nothing shows the clear colour", [&] { change(110, 60, 2, 2); }, true, 0},
  };
  for (Frame& f : frames) {
    SCOPED_TRACE(f.name);
    f.before();
    const OstrelPresentStats did = PresentFrame(base, f.with_cursor ? &cursor : nullptr, nullptr);
    // A partial draw counts as a composition too. Each row presents a changed picture, so this is
    // 1 in every row and only the partial count tells them apart.
    EXPECT_EQ(did.compositions, 1u);
    EXPECT_EQ(did.partial, f.part);
  }
}

TEST_F(Compositor, ContentRectAndDirectRenderingFollowTheWindow) {
  OstrelRect rect;
  ASSERT_EQ(Ostrel_GetContentPixelRect(&rect), 1);
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(g_ostrel.window.window, &w, &h);
  OstrelRect expected;
  // The expected rectangle is worked out from the window's size in pixels, which on a high-density
  // display differs from its size in window units.
  Ostrel_ComputePresentationRect(w, h, &expected);
  EXPECT_EQ(rect.x, expected.x);
  EXPECT_EQ(rect.width, expected.width);
  // Direct drawing is possible only if the picture covers the whole window with no bars, so the
  // expected answer depends on the window the test was given.
  int fills = expected.x == 0 && expected.y == 0 && expected.width == w && expected.height == h;
  EXPECT_EQ(Ostrel_CanRenderDirectToSwapchain(w, h), fills);
  // Refused even when the window itself qualifies: the size asked about is one pixel wider than
  // the window.
  EXPECT_EQ(Ostrel_CanRenderDirectToSwapchain(w + 1, h), 0);
}

// Needs no device or window, because the mapping works on numbers alone; hence a plain TEST
// without the fixture.
TEST(CompositorMapping, LogicalRectanglesScaleOntoThePresentation) {
  OstrelRect presentation{240, 0, 1440, 1080};
  OstrelRect mapped = Ostrel_MapLogicalRect(OstrelRect{0, 0, 640, 480}, presentation, 640, 480);
  EXPECT_EQ(mapped.x, 240);
  EXPECT_EQ(mapped.width, 1440);
  EXPECT_EQ(mapped.height, 1080);
  mapped = Ostrel_MapLogicalRect(OstrelRect{1, 1, 3, 3}, presentation, 640, 480);
  EXPECT_EQ(mapped.x, 242);  // 1 x 1440 / 640 = 2 (truncated) + 240
  EXPECT_EQ(mapped.y, 2);
  // 3 x 1440 / 640 = 6.75, cut to 6. The width is scaled by itself and not taken between mapped
  // edges: the right edge at 4 would map to 9, the left one to 2, and the difference would be 7.
  EXPECT_EQ(mapped.width, 6);
}

}  // namespace
