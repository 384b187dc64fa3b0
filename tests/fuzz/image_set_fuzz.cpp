// Fuzzes the craft image sets as the flight loads and draws them: the set's
// check at load, then, for a set it passes, the palette conversion into the
// tail, the check after it, and every bitmap's frame drawn through both decoders (the texture
// cache's run-length decoder at the bitmap's texture size, and the
// rotate-and-scale blitter into a small viewport), with the bitmap's
// converted colours read as the blitter reads them. The set lies in an
// exact-size block, as the loader allocates it, so any read past it is
// caught; a set the check refuses must say why.
//
// The renderer's neighbours are answered by image_set_fuzz_links.cpp.
//
// The first byte picks the depth (bit 0: 16-bit), square pixels (bit 1) and
// the scale (the rest, 0 to 504 in steps of 8); the next two bytes the angle;
// the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_texture.h"
#include "game98/render/rotscale.h"
#include "game98/render/rtsvga2.h"
#include "game98/world/image_set.h"
#include "port/present/display.h"

namespace {

constexpr uint16_t kViewportWidth = 48, kViewportHeight = 32;

uint32_t Word(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// The texture side of a bitmap side, as the Direct3D sprites take it: a
// power of two from 2 to 256.
int32_t TextureSide(uint32_t side) {
  int32_t t = 2;
  while (t < 256 && (uint32_t)t < side) t *= 2;
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 + IMAGE_SET_HEADER_BYTES) return 0;
  const int sixteen = data[0] & 1;
  g_projAspectY = (data[0] & 2) ? 0 : 0xD555;
  const uint16_t scale = (uint16_t)((data[0] >> 2) * 8);
  const uint16_t angle = (uint16_t)(data[1] | data[2] << 8);
  const uint8_t* file = data + 3;
  const uint64_t length = size - 3;

  // The loader's reading: the header's total and tail entries held to the
  // file, a block of the total and the tail.
  const uint64_t total = Word(file), entries = Word(file + 4);
  if (total < IMAGE_SET_HEADER_BYTES || total > length || entries * 4 > total) return 0;
  const int bytes_per_pixel = sixteen ? 2 : 1;
  const uint64_t bytes = total + (uint64_t)bytes_per_pixel * entries;
  std::vector<uint8_t> block(file, file + total);
  block.resize(bytes);
  uint8_t* set = block.data();
  const char* reason = nullptr;
  if (!ImageSet_Check(set, total, entries, &reason)) {
    FUZZ_CHECK(reason && reason[0]);
    return 0;
  }
  FUZZ_CHECK(reason && !reason[0]);

  g_flightBytesPerPixel = bytes_per_pixel;
  if (sixteen)
    rtsvga2_Convert24BppPalettesTo16Bpp(set, (uint32_t)bytes);
  else
    rtsvga2_Convert24BppPalettesTo8Bpp(set, (uint32_t)bytes);
  if (!ImageSet_CheckConverted(set, total, bytes, bytes_per_pixel, &reason)) {
    FUZZ_CHECK(reason && reason[0]);
    return 0;
  }

  // The viewport and the sprite buffer the blitter draws into.
  g_flightVpWidth = kViewportWidth, g_flightVpHeight = kViewportHeight;
  g_flightVpMaxX = kViewportWidth - 1, g_flightVpMaxY = kViewportHeight - 1;
  std::vector<uint8_t> sprites((size_t)kViewportWidth * kViewportHeight * bytes_per_pixel, ROTSPRITE_EMPTY_8BPP);
  rotscale_SetRotatedSpriteDestBuffer(sprites.data(), sprites.size());
  // The frame the blitter copies into: exactly the viewport, locked, with no
  // face in the span buffer; a copy outside it writes past the block.
  std::vector<uint8_t> frame((size_t)kViewportWidth * kViewportHeight * bytes_per_pixel);
  std::vector<SceneSpan*> span_heads(kViewportHeight, nullptr);
  SceneSpan** const saved_heads = g_scanlineSpanHeads;
  uint8_t* const saved_pixels = g_surfacePixels;
  const int32_t saved_pitch = g_surfacePitch, saved_locks = g_surfaceLockCount;
  g_scanlineSpanHeads = span_heads.data();
  g_surfacePixels = frame.data();
  g_surfacePitch = kViewportWidth * bytes_per_pixel;
  g_surfaceLockCount = 1;
  g_flightVpX = g_flightVpY = 0;

  const uint32_t table = Word(set + IMAGE_SET_TABLE), count = Word(set + IMAGE_SET_COUNT);
  std::vector<uint8_t> texture;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* bitmap = set + Word(set + table + 4 * i);
    // The converted colours that are read (at most 256) lie inside the block.
    const uint64_t colours = std::min<uint32_t>(Word(bitmap + SPECIES_BITMAP_COLOURS), 256);
    if (colours) {
      const uint64_t palette = (uint64_t)(bitmap - set) + Word(bitmap + SPECIES_BITMAP_PALETTE);
      FUZZ_CHECK(palette + colours * bytes_per_pixel <= bytes);
    }
    // The texture cache's decode at the bitmap's texture size.
    const int32_t width = TextureSide(Word(bitmap + SPECIES_BITMAP_WIDTH));
    const int32_t height = TextureSide(Word(bitmap + SPECIES_BITMAP_HEIGHT));
    const uint32_t packing = Word(bitmap + SPECIES_BITMAP_PACKING);
    const uint8_t* codes = bitmap + Word(bitmap + SPECIES_BITMAP_FRAME) + SPECIES_BITMAP_FRAME_CODE;
    if (packing <= 8) {
      texture.assign((size_t)width * height, 0xEE);
      const int32_t highest = RenderTexture_DecodeBitmap(codes, (int32_t)packing, width, height, texture.data());
      FUZZ_CHECK(highest >= 0 && highest <= 255);
    }
    // The blitter, as the queued bitmaps draw.
    rotscale_preparefastdraw(angle);
    rotscale_preparecolor(bitmap);
    rotscale_rotatescaleimage((int16_t)(kViewportWidth / 2), (int16_t)(kViewportHeight / 2), scale, bitmap);
    // Every draw leaves the sprite buffer empty for the next.
    for (uint8_t b : sprites) FUZZ_CHECK(b == ROTSPRITE_EMPTY_8BPP);
  }
  rotscale_SetRotatedSpriteDestBuffer(nullptr, 0);
  g_scanlineSpanHeads = saved_heads;
  g_surfacePixels = saved_pixels;
  g_surfacePitch = saved_pitch;
  g_surfaceLockCount = saved_locks;
  return 0;
}
