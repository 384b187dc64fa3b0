// GPU test helpers: render targets read back as RGBA bytes, and CPU pixel
// frames in the library's pixel formats built for pixel layers.
#pragma once
#include <cstdint>
#include <vector>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu_resources.h"

namespace vantis_test {

struct Rgba {
  uint8_t r, g, b, a;
};

// A render target's texels read back as red, green, blue, alpha bytes.
class TargetImage {
 public:
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  Rgba At(int x, int y) const;
};

OstrelRenderTarget* MakeRenderTarget(int width, int height, OstrelTextureFormat format = OSTREL_TEXTURE_RGBA8);
// Reads a single-sampled 8-bit target back; channels reordered to RGBA for BGRA targets.
TargetImage ReadTarget(OstrelRenderTarget* target);

// An RGBA16F target (the scene's colour) read back as floats; empty (width
// 0) when the read fails.
class HalfImage {
 public:
  int width = 0, height = 0;
  std::vector<uint16_t> texels;
  float At(int x, int y, int channel) const;
};
HalfImage ReadHalfTarget(OstrelRenderTarget* target, int width, int height);

// A texture the temporal upscaler reads (compute-readable, uploadable),
// with `usage` added; null when it cannot be made.
OstrelTexture* MakeComputeInput(int width, int height, OstrelTextureFormat format, uint32_t usage);
// Records an upload of a whole texture's texels into `command_buffer`.
bool UploadWhole(OstrelCommandBuffer* command_buffer, OstrelTexture* texture, const void* data, uint32_t bytes);
// A float as a half float (round toward zero; underflow to signed zero).
uint16_t HalfFromFloat(float value);

// True when every channel is within `tolerance` of the expected value.
bool Near(Rgba actual, Rgba expected, int tolerance = 2);

// A CPU frame in one of the library's pixel formats.
class PixelFrame {
 public:
  PixelFrame(OstrelPixelFormat format, int width, int height, int pitch_padding = 0);
  void Fill(uint32_t value);
  void Set(int x, int y, uint32_t value);
  void FillRect(int x, int y, int w, int h, uint32_t value);
  void SetPaletteEntry(int index, Rgba colour);
  // A layer showing the whole frame at a logical rectangle, opaque, linear filter.
  OstrelPixelLayerDesc Layer(int dest_x, int dest_y, int dest_w, int dest_h) const;

  OstrelPixelFormat format;
  int width, height, pitch;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;  // 256 x RGBA, for indexed frames
  uint32_t generation = 1;
};

// Packs 8-bit colour into the raw value of a 16-bit format (2 XRGB1555, 3 RGB565).
uint16_t Pack16(OstrelPixelFormat format, uint8_t r, uint8_t g, uint8_t b);

}  // namespace vantis_test
