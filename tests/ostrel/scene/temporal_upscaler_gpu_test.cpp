// The temporal upscaler on the real device. A small scene of textured,
// moving geometry (a finely textured background and a textured box in front
// of it) is drawn on the CPU the way the scene renderer samples it: each
// render pixel looks at the point its centre shows under this frame's
// jitter, with depth and motion as the scene's prepass writes them. At the
// quality mode (1.5x) the upscaled image must come closer to a
// native-resolution drawing of the same frame than a bilinear upscale of
// the low-resolution drawing does, both with a still camera (the box
// slides over the background) and while the camera pans (the background
// slides, the box is a craft flown alongside), and the box must leave no
// trail on the background it uncovers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/scene/temporal_modes.h"
#include "ostrel/scene/temporal_upscaler.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

const int kDisplayW = 192, kDisplayH = 108;
const float kNear = 0.1f;
const float kBackgroundZ = 10.0f, kBoxZ = 4.0f;
const float kBoxPerFrame = 0.009f;   // box, in screen widths per frame (1.7 display pixels)
const float kBoxX0 = 0.2f, kBoxY0 = 0.3f, kBoxW = 0.25f, kBoxH = 0.4f;


struct Color {
  float r, g, b;
};

float Wave(float x) { return 0.5f + 0.5f * std::sin(x); }

// Background: fine stripes and rings in cool colours (red stays below 0.35).
Color Background(float u, float v) {
  const float tau = 6.2831853f;
  float fine = Wave(tau * (u * 70.0f + v * 9.0f));            // about 2.7 display pixels a period
  float coarse = Wave(tau * (u * 5.0f)) * Wave(tau * v * 3.0f);
  float rings = Wave(tau * 18.0f * std::sqrt((u - 0.6f) * (u - 0.6f) + (v - 0.5f) * (v - 0.5f) * 0.3f));
  return {0.05f + 0.25f * coarse, 0.2f + 0.5f * fine * 0.7f + 0.2f * rings, 0.3f + 0.4f * rings * coarse};
}

// A broader texture: gratings an octave apart in several directions, each
// weaker than the one below it as in natural surfaces, from 5 to 80 cycles
// a screen width (the render size resolves 64, the display 96).
Color Surface(float u, float v) {
  const float tau = 6.2831853f;
  float a = Wave(tau * (u * 5.0f + v * 2.0f)), b = Wave(tau * (u * -4.0f + v * 11.0f));
  float c = Wave(tau * (u * 23.0f + v * 6.0f)), d = Wave(tau * (u * 14.0f - v * 42.0f));
  float e = Wave(tau * (u * 80.0f + v * 17.0f)), f = Wave(tau * (u * -25.0f + v * 46.0f));
  return {0.05f + 0.15f * a + 0.1f * d, 0.15f + 0.3f * b + 0.15f * c + 0.1f * e,
          0.2f + 0.25f * a * b + 0.15f * d + 0.1f * f};
}

// The box: a red checker with fine lines (red well above the background's).
Color Box(float u, float v) {
  const float tau = 6.2831853f;
  int checker = ((int)std::floor(u * 8.0f) + (int)std::floor(v * 6.0f)) & 1;
  float lines = Wave(tau * v * 40.0f);
  return {0.75f + 0.25f * checker, 0.1f + 0.3f * lines * checker, 0.1f};
}

// The box without its finest lines, which lie above even the display's
// resolution: a native drawing of them is itself aliased, no reference.
Color PlainBox(float u, float v) {
  int checker = ((int)std::floor(u * 8.0f) + (int)std::floor(v * 6.0f)) & 1;
  float lines = Wave(6.2831853f * v * 9.0f);
  return {0.75f + 0.25f * checker, 0.1f + 0.3f * lines * checker, 0.1f};
}

// How the picture moves, in screen widths and heights per frame (now minus
// before, as the motion vectors carry it), and what the background shows.
struct Motion {
  float box_x = 0;                     // the box over a still background
  float background_x = 0, background_y = 0;  // a camera pan: the background
  Color (*background)(float u, float v) = Background;
  Color (*box)(float u, float v) = Box;
};

// A pan of `speed` display pixels a frame along (0.8, 0.6), so that no
// speed moves the picture by whole pixels on both axes.
Motion Pan(float speed) {
  Motion m;
  m.background_x = speed * 0.8f / (float)kDisplayW, m.background_y = speed * 0.6f / (float)kDisplayH;
  m.background = Surface, m.box = PlainBox;
  return m;
}


float BoxLeft(const Motion& m, int frame) { return kBoxX0 + m.box_x * (float)frame; }

bool InBox(const Motion& m, float x, float y, int frame) {
  float left = BoxLeft(m, frame);
  return x >= left && x < left + kBoxW && y >= kBoxY0 && y < kBoxY0 + kBoxH;
}

// One drawing of the scene at a size with a jitter in render pixels.
struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::vector<float> depth;
  std::vector<uint16_t> motion;  // RG16F
};

uint8_t Byte(float v) { return (uint8_t)std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f); }

Frame Draw(const Motion& m, int width, int height, int frame, float jx, float jy) {
  Frame f;
  f.width = width, f.height = height;
  f.rgba.resize((size_t)width * height * 4);
  f.depth.resize((size_t)width * height);
  f.motion.resize((size_t)width * height * 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The point this pixel's centre shows: the jitter moves the image by
      // (jx, jy) render pixels.
      float sx = ((float)x + 0.5f - jx) / (float)width, sy = ((float)y + 0.5f - jy) / (float)height;
      Color c;
      float z, vx, vy;
      if (InBox(m, sx, sy, frame)) {
        c = m.box((sx - BoxLeft(m, frame)) / kBoxW, (sy - kBoxY0) / kBoxH);
        z = kBoxZ, vx = m.box_x, vy = 0.0f;
      } else {
        c = m.background(sx - m.background_x * (float)frame, sy - m.background_y * (float)frame);
        z = kBackgroundZ, vx = m.background_x, vy = m.background_y;
      }
      size_t i = (size_t)y * width + x;
      f.rgba[i * 4 + 0] = Byte(c.r), f.rgba[i * 4 + 1] = Byte(c.g), f.rgba[i * 4 + 2] = Byte(c.b);
      f.rgba[i * 4 + 3] = 255;
      f.depth[i] = kNear / z;  // reverse Z, infinite far
      f.motion[i * 2 + 0] = HalfFromFloat(vx), f.motion[i * 2 + 1] = HalfFromFloat(vy);
    }
  return f;
}

// Bilinear upscale of an RGBA8 image (texel centres at half pixels, edges clamped).
std::vector<uint8_t> Bilinear(const Frame& low, int width, int height) {
  std::vector<uint8_t> out((size_t)width * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float fx = ((float)x + 0.5f) * low.width / width - 0.5f, fy = ((float)y + 0.5f) * low.height / height - 0.5f;
      int x0 = (int)std::floor(fx), y0 = (int)std::floor(fy);
      float tx = fx - x0, ty = fy - y0;
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int px, int py) {
          px = px < 0 ? 0 : px >= low.width ? low.width - 1 : px;
          py = py < 0 ? 0 : py >= low.height ? low.height - 1 : py;
          return (float)low.rgba[((size_t)py * low.width + px) * 4 + c];
        };
        float top = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx;
        float bottom = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx;
        out[((size_t)y * width + x) * 4 + c] = (uint8_t)std::lround(top * (1 - ty) + bottom * ty);
      }
    }
  return out;
}

// Over the pixels whose `skip` byte is 0 (all without one).
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const std::vector<uint8_t>* skip = nullptr) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3 || (skip && (*skip)[i / 4])) continue;
    double d = (double)a[i] - (double)b[i];
    sum += d * d, ++n;
  }
  double mse = sum / (double)n;
  return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class TemporalUpscalerGpu : public OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    ASSERT_EQ(OstrelTemporal_GetRenderResolution(2, kDisplayW, kDisplayH, &render_w, &render_h), 1);
    color = MakeComputeInput(render_w, render_h, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED);
    depth = MakeComputeInput(render_w, render_h, 12, 0);   // R32F
    motion = MakeComputeInput(render_w, render_h, 14, 0);  // RG16F
    OstrelTextureDesc od = {};
    od.width = kDisplayW, od.height = kDisplayH, od.mip_count = 1, od.format = OSTREL_TEXTURE_RGBA8;
    od.usage = OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_COMPUTE_WRITE;
    output = Ostrel_CreateTexture(&od);
    readback = MakeRenderTarget(kDisplayW, kDisplayH);
    ASSERT_TRUE(color && depth && motion && output && readback);
  }
  void TearDown() override {
    OstrelTemporalUpscaler_Destroy(upscaler);
    for (OstrelTexture* t : {color, depth, motion, output})
      if (t) Ostrel_DestroyTexture(t);
    if (readback) Ostrel_DestroyRenderTarget(readback);
    OstrelRunning::TearDown();
  }
  void MakeUpscaler(OstrelTextureFormat format) {
    OstrelTemporalUpscalerDesc desc = {(uint32_t)render_w, (uint32_t)render_h, kDisplayW, kDisplayH, format, 0, 1};
    upscaler = OstrelTemporalUpscaler_Create(&desc);
    ASSERT_NE(upscaler, nullptr);
  }
  // Draws, uploads and upscales one frame; reads the output back when asked.
  bool RunFrame(const Motion& m, int frame, TargetImage* image, float sharpness = 0.0f, int32_t debug_view = 0) {
    float jx = 0, jy = 0;
    if (!OstrelTemporal_GetJitter((uint64_t)frame, render_w, kDisplayW, &jx, &jy)) return false;
    Frame low = Draw(m, render_w, render_h, frame, jx, jy);
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    if (!cb) return false;
    bool ok = UploadWhole(cb, color, low.rgba.data(), (uint32_t)low.rgba.size()) &&
              UploadWhole(cb, depth, low.depth.data(), (uint32_t)(low.depth.size() * 4)) &&
              UploadWhole(cb, motion, low.motion.data(), (uint32_t)(low.motion.size() * 2));
    OstrelTemporalDispatch d = {};
    d.command_buffer = cb;
    d.color = color, d.depth = depth, d.motion_vectors = motion, d.output = output;
    d.render_width = render_w, d.render_height = render_h, d.output_width = kDisplayW, d.output_height = kDisplayH;
    d.jitter_x = jx, d.jitter_y = jy;
    d.motion_scale_x = (float)-render_w, d.motion_scale_y = (float)-render_h;
    d.frame_time_ms = 16.666667f, d.pre_exposure = 1.0f, d.near_plane = kNear, d.vertical_fov = 1.0f;
    d.view_to_meters = 1.0f;
    d.sharpness = sharpness, d.sharpening = sharpness > 0;
    d.reset = frame == 0;
    d.debug_view = debug_view;
    if (OstrelTemporalUpscaler_UsesDirectHistory(upscaler) && sharpness <= 0 && !debug_view) d.output = nullptr;
    ok = ok && OstrelTemporalUpscaler_Dispatch(upscaler, &d) == 1;
    EXPECT_STREQ(OstrelTemporalUpscaler_LastError(upscaler), "");
    if (ok && image) {
      OstrelTextureCopy copy;
      std::memset(&copy, 0, sizeof copy);
      copy.source = output, copy.destination = readback;
      copy.width = kDisplayW, copy.height = kDisplayH;
      ok = Ostrel_CopyTextureCmd(cb, &copy) == 1;
    }
    ok = Ostrel_SubmitCommandBuffer(cb) == 1 && ok;
    if (ok && image) *image = ReadTarget(readback);
    return ok;
  }
  int32_t render_w = 0, render_h = 0;
  OstrelTexture *color = nullptr, *depth = nullptr, *motion = nullptr, *output = nullptr;
  OstrelRenderTarget* readback = nullptr;
  OstrelTemporalUpscaler* upscaler = nullptr;
};

// Frames since the box last covered what a display pixel shows now (0
// while it covers it), by the box's and the background's exact places in
// each frame.
int FramesSinceCovered(const Motion& m, int x, int y, int frame) {
  float sx = ((float)x + 0.5f) / kDisplayW, sy = ((float)y + 0.5f) / kDisplayH;
  for (int k = 0; k <= frame; ++k)
    if (InBox(m, sx - m.background_x * (float)k, sy - m.background_y * (float)k, frame - k)) return k;
  return -1;  // never covered
}

struct Quality {
  double gain = 0;  // dB over bilinear
  int trail_pixels = 0, longest_trail = 0;
};

// The upscaled last frame of a run against the native drawing of it: the
// gain in PSNR over a bilinear upscale of the same low-resolution frame,
// and the trail the box leaves on the background it uncovered. A trail is
// box red left there: the red of the upscaled pixel clearly above the
// native one. The pixels within two display pixels of the box's current
// edge are the edge itself.
Quality Measure(const Motion& m, const TargetImage& image, int frame, int render_w, int render_h) {
  Quality q;
  Frame native = Draw(m, kDisplayW, kDisplayH, frame, 0, 0);
  Frame low = Draw(m, render_w, render_h, frame, 0, 0);
  std::vector<uint8_t> bilinear = Bilinear(low, kDisplayW, kDisplayH);
  const double upscaled_psnr = Psnr(image.bytes, native.rgba), bilinear_psnr = Psnr(bilinear, native.rgba);
  q.gain = upscaled_psnr - bilinear_psnr;
  // The gain on the background alone, three display pixels clear of the
  // box: what a pan leaves to the history (reported).
  std::vector<uint8_t> near_box((size_t)kDisplayW * kDisplayH);
  const float left = BoxLeft(m, frame) * kDisplayW - 3, top = kBoxY0 * kDisplayH - 3;
  for (int y = 0; y < kDisplayH; ++y)
    for (int x = 0; x < kDisplayW; ++x)
      near_box[(size_t)y * kDisplayW + x] = x + 0.5f >= left && x + 0.5f < left + kBoxW * kDisplayW + 6 &&
                                            y + 0.5f >= top && y + 0.5f < top + kBoxH * kDisplayH + 6;
  const double background_gain =
      Psnr(image.bytes, native.rgba, &near_box) - Psnr(bilinear, native.rgba, &near_box);
  std::vector<int> since_map((size_t)kDisplayW * kDisplayH);
  for (int y = 0; y < kDisplayH; ++y)
    for (int x = 0; x < kDisplayW; ++x) since_map[(size_t)y * kDisplayW + x] = FramesSinceCovered(m, x, y, frame);
  for (int y = 0; y < kDisplayH; ++y)
    for (int x = 0; x < kDisplayW; ++x) {
      int since = since_map[(size_t)y * kDisplayW + x];
      if (since <= 0) continue;
      bool near_edge = false;
      for (int dy = -2; dy <= 2 && !near_edge; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          int nx = x + dx, ny = y + dy;
          bool inside = nx >= 0 && ny >= 0 && nx < kDisplayW && ny < kDisplayH;
          if ((inside ? since_map[(size_t)ny * kDisplayW + nx] : FramesSinceCovered(m, nx, ny, frame)) == 0)
            near_edge = true;
        }
      if (near_edge) continue;
      int excess = (int)image.At(x, y).r - (int)native.rgba[((size_t)y * kDisplayW + x) * 4];
      if (excess > 40) {
        ++q.trail_pixels;
        if (since > q.longest_trail) q.longest_trail = since;
      }
    }
  std::printf(
      "[ measure  ] temporal %.2f dB, bilinear %.2f dB, gain %.2f dB (background %.2f); trail %d pixels, longest %d "
      "frames\n",
      upscaled_psnr, bilinear_psnr, q.gain, background_gain, q.trail_pixels, q.longest_trail);
  return q;
}

}  // namespace

TEST_F(TemporalUpscalerGpu, SixteenFramesBeatBilinearAndTheMovingBoxLeavesNoTrail) {
  MakeUpscaler(OSTREL_TEXTURE_RGBA8);
  Motion still;
  still.box_x = kBoxPerFrame;
  const int kFrames = 16;
  TargetImage image;
  for (int f = 0; f <= kFrames; ++f)
    ASSERT_TRUE(RunFrame(still, f, f == kFrames ? &image : nullptr)) << "frame " << f;
  ASSERT_EQ(image.width, kDisplayW);
  Quality q = Measure(still, image, kFrames, render_w, render_h);
  EXPECT_GE(q.gain, 2.0);
  EXPECT_LE(q.longest_trail, 2);
}

// Camera pans from a quarter pixel to four pixels a frame, none by whole
// pixels: the history is resampled between its texels every frame, which
// must not cost the detail the jitter gathered. The box is flown alongside
// (still on screen), so the background it uncovers comes out from behind it.
// The aim is 2 dB at every speed. This upscaler reaches 3.3 to 3.8 dB from
// a quarter of a pixel to three pixels a frame and 2.2 at four, where the
// pan carries the jitter's samples back over the places they saw in the
// frames before, so the history has little to add; with a Lanczos-3
// history it had 2.1 at a quarter and 1.7 at four, and 1.4 to 2.0 before
// that. The average's floor keeps the margin the wider history read gave.
TEST_F(TemporalUpscalerGpu, CameraPansBeatBilinearAtEverySpeedAndLeaveNoTrail) {
  MakeUpscaler(OSTREL_TEXTURE_RGBA8);
  const int kFrames = 16;
  const float kSpeeds[] = {0.25f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f};
  double total = 0;
  for (float speed : kSpeeds) {
    SCOPED_TRACE(speed);
    Motion pan = Pan(speed);
    TargetImage image;
    for (int f = 0; f <= kFrames; ++f)  // frame 0 resets the history
      ASSERT_TRUE(RunFrame(pan, f, f == kFrames ? &image : nullptr)) << "frame " << f;
    ASSERT_EQ(image.width, kDisplayW);
    std::printf("[ measure  ] pan %.2f px/frame: ", speed);
    Quality q = Measure(pan, image, kFrames, render_w, render_h);
    EXPECT_GE(q.gain, 2.0);
    EXPECT_LE(q.longest_trail, 2);
    total += q.gain;
  }
  EXPECT_GE(total / (double)(sizeof kSpeeds / sizeof kSpeeds[0]), 3.0);
}

// RGBA16F output runs in direct-history form: the history is lent as the
// output; sharpening and the debug view write the caller's output instead.
TEST_F(TemporalUpscalerGpu, DirectHistorySharpeningAndTheDebugViewRunOnTheDevice) {
  Ostrel_DestroyTexture(output);
  OstrelTextureDesc od = {};
  od.width = kDisplayW, od.height = kDisplayH, od.mip_count = 1, od.format = OSTREL_TEXTURE_RGBA16F;
  od.usage = OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_COMPUTE_WRITE;
  output = Ostrel_CreateTexture(&od);
  ASSERT_NE(output, nullptr);
  MakeUpscaler(OSTREL_TEXTURE_RGBA16F);
  ASSERT_EQ(OstrelTemporalUpscaler_UsesDirectHistory(upscaler), 1);
  Motion still;
  ASSERT_TRUE(RunFrame(still, 0, nullptr));
  EXPECT_NE(OstrelTemporalUpscaler_OutputTarget(upscaler), nullptr);
  ASSERT_TRUE(RunFrame(still, 1, nullptr, 0.5f));
  EXPECT_EQ(OstrelTemporalUpscaler_OutputTarget(upscaler), nullptr);
  ASSERT_TRUE(RunFrame(still, 2, nullptr, 0.0f, 1));
  EXPECT_EQ(OstrelTemporalUpscaler_OutputTarget(upscaler), nullptr);
  EXPECT_NE(OstrelTemporalUpscaler_DilatedDepth(upscaler), nullptr);
}
