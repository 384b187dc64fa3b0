/*
 * Moves pixels between CPU and GPU for tests and converts the formats involved. Targets are read
 * into tightly packed images whose At methods index them directly, and a failed read gives an
 * image of width 0. PixelFrame holds pixels in CPU memory, and its Layer describes them by pointer
 * without copying. Coordinates are not checked anywhere here, so callers stay inside the image or
 * frame.
 */
#include "support/gpu_frames.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ostrel/gpu/pixel_format.h"

namespace vantis_test {

Rgba TargetImage::At(int x, int y) const {
  const uint8_t* p = bytes.data() + ((size_t)y * (size_t)width + (size_t)x) * 4;
  return Rgba{p[0], p[1], p[2], p[3]};
}

float HalfImage::At(int x, int y, int channel) const {
  const uint16_t h = texels[((size_t)y * (size_t)width + (size_t)x) * 4 + (size_t)channel];
  const int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  // The 10-bit mantissa gets its implicit leading bit unless the exponent is 0. For 0x3C00 the
  // exponent is 15 and the mantissa 0, so 1024 times 2 to the power -10 gives 1. Exponent 31 has
  // no case of its own: 0x7C00 reads as 65536.
  const float value =
      exponent == 0 ? std::ldexp((float)mantissa, -24) : std::ldexp((float)(mantissa | 0x400), exponent - 25);
  return (h & 0x8000) ? -value : value;
}

HalfImage ReadHalfTarget(OstrelRenderTarget* target, int width, int height) {
  HalfImage image;
  image.texels.resize((size_t)width * (size_t)height * 4);
  // Four halves make 8 bytes a texel. The size comes from the caller and has to match the target.
  if (!Ostrel_ReadRenderTargetRawPixels(target, image.texels.data(), image.texels.size() * 2, (uint64_t)width * 8))
    return HalfImage();
  image.width = width, image.height = height;
  return image;
}

OstrelRenderTarget* MakeRenderTarget(int width, int height, OstrelTextureFormat format) {
  OstrelRenderTargetDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.width = width;
  desc.height = height;
  desc.format = format;
  desc.sample_count = 1;
  desc.name = "test target";
  return Ostrel_CreateRenderTarget(&desc);
}

TargetImage ReadTarget(OstrelRenderTarget* target) {
  TargetImage image;
  if (!target) return image;
  image.width = target->width;
  image.height = target->height;
  image.bytes.assign((size_t)image.width * (size_t)image.height * 4, 0);
  if (!Ostrel_ReadRenderTargetRawPixels(target, image.bytes.data(), image.bytes.size(), (uint64_t)image.width * 4)) {
    image.bytes.clear();
    image.width = image.height = 0;
    return image;
  }
  // Swapping the first and third bytes lets tests compare colours without knowing the target's
  // channel order.
  if (target->format == OSTREL_TEXTURE_BGRA8 || target->format == OSTREL_TEXTURE_BGRA8_SRGB)
    for (size_t i = 0; i < image.bytes.size(); i += 4) std::swap(image.bytes[i], image.bytes[i + 2]);
  return image;
}

OstrelTexture* MakeComputeInput(int width, int height, OstrelTextureFormat format, uint32_t usage) {
  OstrelTextureDesc d = {};
  d.width = width, d.height = height, d.mip_count = 1, d.format = format;
  // The upload and compute-read flags are added to whatever the caller asks for.
  d.usage = usage | OSTREL_TEXTURE_USAGE_UPLOAD | OSTREL_TEXTURE_USAGE_COMPUTE_READ;
  return Ostrel_CreateTexture(&d);
}

bool UploadWhole(OstrelCommandBuffer* command_buffer, OstrelTexture* texture, const void* data, uint32_t bytes) {
  OstrelTextureUpload up = {};
  up.texture = texture;
  up.width = texture->width, up.height = texture->height;
  up.encoded = data, up.encoded_size = bytes;
  // One upload is passed, so a result of 1 means it was recorded; the command buffer is left for
  // the caller to submit.
  return Ostrel_UploadTextureBatchCmd(command_buffer, &up, 1) == 1;
}

uint16_t HalfFromFloat(float f) {
  uint32_t x;
  std::memcpy(&x, &f, 4);
  uint32_t sign = (x >> 16) & 0x8000u;
  // Moves the exponent from float bias 127 to half bias 15; 1.0 gets 15 and packs as 0x3C00.
  int32_t exponent = (int32_t)((x >> 23) & 0xff) - 127 + 15;
  uint32_t mantissa = x & 0x7fffffu;
  if (exponent <= 0) {
    // Too small even for a subnormal half. Leaving here also keeps the shift below from reaching
    // 32 or more, which is undefined.
    if (exponent < -10) return (uint16_t)sign;
    mantissa |= 0x800000u;
    // Subnormal: the implicit bit becomes explicit and is shifted into place. For 2 to the power
    // -15 the exponent is 0, and 0x800000 >> 14 gives 0x200.
    return (uint16_t)(sign | (mantissa >> (14 - exponent)));
  }
  // Values of 65536 and up become infinity with their sign, and so does a NaN.
  if (exponent >= 31) return (uint16_t)(sign | 0x7c00u);
  return (uint16_t)(sign | ((uint32_t)exponent << 10) | (mantissa >> 13));
}

bool Near(Rgba a, Rgba e, int tolerance) {
  return std::abs(a.r - e.r) <= tolerance && std::abs(a.g - e.g) <= tolerance && std::abs(a.b - e.b) <= tolerance &&
         std::abs(a.a - e.a) <= tolerance;
}

// The padding is in bytes per row: 10 RGB565 pixels with padding 6 give a pitch of 26. Only
// indexed frames get a palette, so SetPaletteEntry needs one of those.
PixelFrame::PixelFrame(OstrelPixelFormat f, int w, int h, int pitch_padding)
    : format(f), width(w), height(h), pitch(w * Ostrel_PixelFormatBytes(f) + pitch_padding) {
  pixels.assign((size_t)pitch * (size_t)height, 0);
  if (format == OSTREL_PIXEL_INDEX8) palette.assign(256 * 4, 0);
}

void PixelFrame::Set(int x, int y, uint32_t value) {
  int bpp = Ostrel_PixelFormatBytes(format);
  // Copies the low bytes of the value, which relies on a little-endian host.
  std::memcpy(pixels.data() + (size_t)y * (size_t)pitch + (size_t)x * bpp, &value, (size_t)bpp);
}

void PixelFrame::FillRect(int x, int y, int w, int h, uint32_t value) {
  for (int row = y; row < y + h; ++row)
    for (int col = x; col < x + w; ++col) Set(col, row, value);
}

void PixelFrame::Fill(uint32_t value) { FillRect(0, 0, width, height, value); }

void PixelFrame::SetPaletteEntry(int index, Rgba c) {
  palette[(size_t)index * 4 + 0] = c.r;
  palette[(size_t)index * 4 + 1] = c.g;
  palette[(size_t)index * 4 + 2] = c.b;
  palette[(size_t)index * 4 + 3] = c.a;
}

OstrelPixelLayerDesc PixelFrame::Layer(int dest_x, int dest_y, int dest_w, int dest_h) const {
  OstrelPixelLayerDesc desc;
  std::memset(&desc, 0, sizeof desc);
  // The layer borrows the frame's pixels and palette, so the frame has to outlive its use and keep
  // its vectors unresized.
  desc.pixels = pixels.data();
  desc.width = width;
  desc.height = height;
  desc.pitch = pitch;
  desc.bits_per_pixel = Ostrel_PixelFormatBytes(format) * 8;
  desc.format = format;
  desc.palette = palette.empty() ? nullptr : palette.data();
  // Passed as it stands: the drawing methods do not advance it, so a test that changes the pixels
  // does so itself.
  desc.content_generation = generation;
  desc.dest_x = dest_x;
  desc.dest_y = dest_y;
  desc.dest_width = dest_w;
  desc.dest_height = dest_h;
  return desc;
}

uint16_t Pack16(OstrelPixelFormat format, uint8_t r, uint8_t g, uint8_t b) {
  // Orange (255, 128, 0) packs as 0xFC00 here and as 0x7E00 below, where any other format is
  // treated as 5-5-5 with the top bit clear.
  if (format == OSTREL_PIXEL_RGB565) return (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
  return (uint16_t)((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

}  // namespace vantis_test
