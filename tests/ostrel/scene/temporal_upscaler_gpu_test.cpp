// The temporal upscaler on the real device. A small scene of textured,
// moving geometry (a still, finely textured background and a textured box
// that slides in front of it) is drawn on the CPU the way the scene renderer samples it:
// each render pixel looks at the point its centre shows under this frame's
// jitter, with depth and motion as the scene's prepass writes them. At the
// quality mode (1.5x) the upscaled image after 16 frames must come closer
// to a native-resolution drawing of the same frame than a bilinear upscale
// of the low-resolution drawing does, and the box must leave no trail.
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

// The box: a red checker with fine lines (red well above the background's).
Color Box(float u, float v) {
  const float tau = 6.2831853f;
  int checker = ((int)std::floor(u * 8.0f) + (int)std::floor(v * 6.0f)) & 1;
  float lines = Wave(tau * v * 40.0f);
  return {0.75f + 0.25f * checker, 0.1f + 0.3f * lines * checker, 0.1f};
}

float BoxLeft(int frame) { return kBoxX0 + kBoxPerFrame * (float)frame; }

bool InBox(float x, float y, int frame) {
  float left = BoxLeft(frame);
  return x >= left && x < left + kBoxW && y >= kBoxY0 && y < kBoxY0 + kBoxH;
}

// One drawing of the scene at a size with a jitter in render pixels.
struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::vector<float> depth;
  std::vector<uint16_t> motion;  // RG16F
};

uint16_t Half(float f) {
  uint32_t x;
  std::memcpy(&x, &f, 4);
  uint32_t sign = (x >> 16) & 0x8000u;
  int32_t exponent = (int32_t)((x >> 23) & 0xff) - 127 + 15;
  uint32_t mantissa = x & 0x7fffffu;
  if (exponent <= 0) {
    if (exponent < -10) return (uint16_t)sign;
    mantissa |= 0x800000u;
    return (uint16_t)(sign | (mantissa >> (14 - exponent)));
  }
  if (exponent >= 31) return (uint16_t)(sign | 0x7c00u);
  return (uint16_t)(sign | ((uint32_t)exponent << 10) | (mantissa >> 13));
}

uint8_t Byte(float v) { return (uint8_t)std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f); }

Frame Draw(int width, int height, int frame, float jx, float jy) {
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
      float z, vx;
      if (InBox(sx, sy, frame)) {
        c = Box((sx - BoxLeft(frame)) / kBoxW, (sy - kBoxY0) / kBoxH);
        z = kBoxZ, vx = kBoxPerFrame;  // now minus before, in screen widths
      } else {
        c = Background(sx, sy);
        z = kBackgroundZ, vx = 0.0f;
      }
      size_t i = (size_t)y * width + x;
      f.rgba[i * 4 + 0] = Byte(c.r), f.rgba[i * 4 + 1] = Byte(c.g), f.rgba[i * 4 + 2] = Byte(c.b);
      f.rgba[i * 4 + 3] = 255;
      f.depth[i] = kNear / z;  // reverse Z, infinite far
      f.motion[i * 2 + 0] = Half(vx), f.motion[i * 2 + 1] = Half(0.0f);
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

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;
    double d = (double)a[i] - (double)b[i];
    sum += d * d, ++n;
  }
  double mse = sum / (double)n;
  return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

OstrelTexture* MakeInput(int width, int height, OstrelTextureFormat format, uint32_t usage) {
  OstrelTextureDesc d = {};
  d.width = width, d.height = height, d.mip_count = 1, d.format = format;
  d.usage = usage | OSTREL_TEXTURE_USAGE_UPLOAD | OSTREL_TEXTURE_USAGE_COMPUTE_READ;
  return Ostrel_CreateTexture(&d);
}

bool Upload(OstrelCommandBuffer* cb, OstrelTexture* texture, const void* data, uint32_t bytes) {
  OstrelTextureUpload up = {};
  up.texture = texture;
  up.width = texture->width, up.height = texture->height;
  up.encoded = data, up.encoded_size = bytes;
  return Ostrel_UploadTextureBatchCmd(cb, &up, 1) == 1;
}

class TemporalUpscalerGpu : public OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    ASSERT_EQ(OstrelTemporal_GetRenderResolution(2, kDisplayW, kDisplayH, &render_w, &render_h), 1);
    color = MakeInput(render_w, render_h, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED);
    depth = MakeInput(render_w, render_h, 12, 0);   // R32F
    motion = MakeInput(render_w, render_h, 14, 0);  // RG16F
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
  bool RunFrame(int frame, TargetImage* image, float sharpness = 0.0f, int32_t debug_view = 0) {
    float jx = 0, jy = 0;
    if (!OstrelTemporal_GetJitter((uint64_t)frame, render_w, kDisplayW, &jx, &jy)) return false;
    Frame low = Draw(render_w, render_h, frame, jx, jy);
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    if (!cb) return false;
    bool ok = Upload(cb, color, low.rgba.data(), (uint32_t)low.rgba.size()) &&
              Upload(cb, depth, low.depth.data(), (uint32_t)(low.depth.size() * 4)) &&
              Upload(cb, motion, low.motion.data(), (uint32_t)(low.motion.size() * 2));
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

// Frames since the box last covered a display pixel (0 while it covers it),
// by the box's exact place in each frame.
int FramesSinceCovered(int x, int y, int frame) {
  float sx = ((float)x + 0.5f) / kDisplayW, sy = ((float)y + 0.5f) / kDisplayH;
  for (int k = 0; k <= frame; ++k)
    if (InBox(sx, sy, frame - k)) return k;
  return -1;  // never covered
}

}  // namespace

TEST_F(TemporalUpscalerGpu, SixteenFramesBeatBilinearAndTheMovingBoxLeavesNoTrail) {
  MakeUpscaler(OSTREL_TEXTURE_RGBA8);
  const int kFrames = 16;
  TargetImage image;
  for (int f = 0; f <= kFrames; ++f) ASSERT_TRUE(RunFrame(f, f == kFrames ? &image : nullptr)) << "frame " << f;
  ASSERT_EQ(image.width, kDisplayW);

  Frame native = Draw(kDisplayW, kDisplayH, kFrames, 0, 0);
  Frame low = Draw(render_w, render_h, kFrames, 0, 0);
  std::vector<uint8_t> bilinear = Bilinear(low, kDisplayW, kDisplayH);
  const double upscaled_psnr = Psnr(image.bytes, native.rgba), bilinear_psnr = Psnr(bilinear, native.rgba);
  std::printf("[ measure  ] temporal %.2f dB, bilinear %.2f dB, gain %.2f dB\n", upscaled_psnr, bilinear_psnr,
              upscaled_psnr - bilinear_psnr);
  EXPECT_GE(upscaled_psnr - bilinear_psnr, 2.0);

  // A trail is box red left on background the box uncovered: the red of the
  // upscaled pixel clearly above the native one. The pixels within two
  // display pixels of the box's current edge are the edge itself.
  int longest = 0, trail_pixels = 0;
  for (int y = 0; y < kDisplayH; ++y)
    for (int x = 0; x < kDisplayW; ++x) {
      int since = FramesSinceCovered(x, y, kFrames);
      if (since <= 0) continue;
      bool near_edge = false;
      for (int dy = -2; dy <= 2 && !near_edge; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (FramesSinceCovered(x + dx, y + dy, kFrames) == 0) near_edge = true;
      if (near_edge) continue;
      int excess = (int)image.At(x, y).r - (int)native.rgba[((size_t)y * kDisplayW + x) * 4];
      if (excess > 40) {
        ++trail_pixels;
        if (since > longest) longest = since;
      }
    }
  std::printf("[ measure  ] trail: %d pixels, longest %d frames behind the box\n", trail_pixels, longest);
  EXPECT_LE(longest, 2);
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
  ASSERT_TRUE(RunFrame(0, nullptr));
  EXPECT_NE(OstrelTemporalUpscaler_OutputTarget(upscaler), nullptr);
  ASSERT_TRUE(RunFrame(1, nullptr, 0.5f));
  EXPECT_EQ(OstrelTemporalUpscaler_OutputTarget(upscaler), nullptr);
  ASSERT_TRUE(RunFrame(2, nullptr, 0.0f, 1));
  EXPECT_EQ(OstrelTemporalUpscaler_OutputTarget(upscaler), nullptr);
  EXPECT_NE(OstrelTemporalUpscaler_DilatedDepth(upscaler), nullptr);
}
