/*
 * Turns one registered image source into a runtime atlas. An image-kind source is decoded as ACT
 * into one frame per picture, anything else as a single RGB or TEX picture. Both routes check the
 * header fields against the byte count before they read pixels, then collect RGBA8 buffers in a
 * FrameList and hand it to the atlas build. The list owns the buffers and frees them when it
 * leaves scope, whether or not the build worked.
 */
#include "remaster/assets/effect_images.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ostrel/decode/act.h"
#include "port/present/render_assets.h"

namespace {

const uint32_t kActHeaderBytes = 52;
const uint32_t kActFrameHeaderBytes = 44;
const uint32_t kMaxFrames = 256;
const uint32_t kMaxSide = 4096;
// Bytes a decoded ACT pixel costs before the RGBA copy: index, mask and the
// decoder's own working storage.
const uint64_t kActBytesPerPixel = 6;
const uint32_t kRgbHeaderBytes = 512;
const uint32_t kTexHeaderBytes = 24;
// After a TEX image's indices: 4,096 bytes the renderer does not read, then
// the 256 RGB565 colours of its palette (and more the file must hold).
const uint32_t kTexPaletteAt = 4096;
// The palette's 512 bytes end at 4,608, so a trailer of 8,192 bytes covers a lookup by any index
// byte.
const uint32_t kTexTrailerBytes = 8192;

const char kTexRgbFailure[] = "invalid TEX/RGB source or allocation failure";

bool Fail(char* message, size_t size, const char* text) {
  if (message && size) std::snprintf(message, size, "%s", text);
  return false;
}

uint32_t U32(const uint8_t* at) {
  return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}
uint32_t BigU16(const uint8_t* at) { return (uint32_t)at[0] << 8 | at[1]; }
bool Side(uint32_t v) { return v >= 1 && v <= kMaxSide; }

// Frees the pixel buffers of a frame list.
struct FrameList {
  // Pixels must come from malloc or calloc, since the destructor releases them with free.
  std::vector<OstrelAtlasFrame> frames;
  ~FrameList() {
    for (OstrelAtlasFrame& f : frames) std::free(const_cast<uint8_t*>(f.pixels));
  }
};

bool BuildAtlas(OstrelCommandBuffer* cb, const FrameList& list, OstrelRuntimeAtlas* atlas, char* message,
                size_t size) {
  // sRGB pixels uploaded as they are (the effects premultiply in their
  // colours), with every mip level for the far, small sprites.
  const OstrelRuntimeAtlasOptions options = {OSTREL_TEXTURE_RGBA8_SRGB, 0, 1, 1, 0};
  if (Ostrel_RuntimeAtlasBuild(atlas, cb, list.frames.data(), (int32_t)list.frames.size(), &options)) return true;
  return Fail(message, size, "effect atlas GPU creation failed");
}

bool BuildAct(OstrelCommandBuffer* cb, const KsRenderAssetSource* source, OstrelRuntimeAtlas* atlas, char* message,
              size_t size) {
  const uint8_t* data = (const uint8_t*)source->data;
  const uint64_t bytes = data ? source->size : 0;
  if (bytes < kActHeaderBytes) return Fail(message, size, "truncated effect image header");
  const uint32_t table = U32(data + 16), count = U32(data + 24);
  // The table offset is tested before it is subtracted, so the unsigned difference cannot wrap;
  // each entry is a four-byte file offset.
  if (count < 1 || count > kMaxFrames || table > bytes || bytes - table < (uint64_t)count * 4)
    return Fail(message, size, "invalid effect frame table");
  uint64_t budget = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = U32(data + table + 4 * i);
    if (offset > bytes || bytes - offset < kActFrameHeaderBytes) return Fail(message, size, "truncated effect frame");
    const uint32_t w = U32(data + offset + 16), h = U32(data + offset + 20);
    // Prices the frames from their headers before the decoder runs. At 6 bytes a pixel a 2048x2048
    // frame costs 25,165,824 bytes, so two fit the budget and a third does not. Sides out of range
    // add nothing, because the product of two raw 32-bit fields times 6 could wrap; the next check
    // rejects them.
    budget += Side(w) && Side(h) ? (uint64_t)w * h * kActBytesPerPixel : 0;
    if (!Side(w) || !Side(h) || budget > KS_EFFECT_IMAGES_BUDGET)
      return Fail(message, size, "effect image exceeds the 64 MiB decode budget");
  }
  OstrelIndexedFrames decoded = {};
  OstrelDecodeError error = {};
  if (!OstrelAct_Decode(data, (size_t)bytes, &decoded, &error)) return Fail(message, size, error.message);
  FrameList list;
  uint64_t total = 0;
  bool ok = true;
  for (uint16_t k = 0; k < decoded.count && ok; ++k) {
    const OstrelIndexedFrame& f = decoded.frames[k];
    const uint64_t pixels = (uint64_t)f.width * f.height;
    total += pixels * 4;
    uint8_t* rgba = total <= KS_EFFECT_IMAGES_BUDGET ? (uint8_t*)std::calloc((size_t)pixels, 4) : nullptr;
    if (!rgba) {
      // Leaves by break, not return, so that the decoder's frames are still freed below.
      ok = Fail(message, size, "effect image allocation or 64 MiB budget exceeded");
      break;
    }
    for (uint64_t p = 0; p < pixels; ++p) {
      // calloc has zeroed the buffer, so a masked-out pixel stays transparent black; elsewhere the
      // mask value becomes the alpha.
      if (!f.mask[p]) continue;
      const uint8_t* entry = f.palette[f.indices[p]];
      uint8_t* out = rgba + p * 4;
      out[0] = entry[0], out[1] = entry[1], out[2] = entry[2], out[3] = f.mask[p];
    }
    list.frames.push_back({rgba, f.width, f.height, f.frame_index, f.x_origin, f.y_origin});
  }
  OstrelIndexedFrames_Free(&decoded);
  return ok && BuildAtlas(cb, list, atlas, message, size);
}

// Whether the last extension of the path's last element is ".rgb".
bool RgbName(const char* name) {
  // The dot is looked for after the last slash, so a dotted folder name does not count. The
  // comparison is case-sensitive: a name ending in .RGB goes to the TEX decoder.
  const char* slash = std::strrchr(name, '/');
  const char* dot = std::strrchr(slash ? slash : name, '.');
  return dot && std::strcmp(dot, ".rgb") == 0;
}

uint8_t* DecodeRgb(const uint8_t* data, uint64_t bytes, uint32_t* w, uint32_t* h) {
  if (bytes < kRgbHeaderBytes) return nullptr;
  *w = BigU16(data + 6), *h = BigU16(data + 8);
  const uint64_t pixels = (uint64_t)*w * *h;
  // Dividing the bytes left by three asks whether three planes of w x h fit: a 2x2 image needs 512
  // + 12 bytes.
  if (!Side(*w) || !Side(*h) || (bytes - kRgbHeaderBytes) / 3 < pixels) return nullptr;
  uint8_t* rgba = (uint8_t*)std::malloc((size_t)pixels * 4);
  if (!rgba) return nullptr;
  // Rows as stored: the first stored row is the top one.
  const uint8_t* plane = data + kRgbHeaderBytes;
  for (uint64_t p = 0; p < pixels; ++p) {
    uint8_t* out = rgba + p * 4;
    // Colours are stored as whole planes, red then green then blue, so a pixel's three bytes lie w
    // x h apart.
    out[0] = plane[p], out[1] = plane[pixels + p], out[2] = plane[2 * pixels + p], out[3] = 255;
  }
  return rgba;
}

uint8_t* DecodeTex(const uint8_t* data, uint64_t bytes, uint32_t* w, uint32_t* h) {
  if (bytes < kTexHeaderBytes) return nullptr;
  *w = U32(data + 16), *h = U32(data + 20);
  if (!Side(*w) || !Side(*h)) return nullptr;
  const uint64_t pixels = (uint64_t)*w * *h;
  uint64_t length = pixels;
  // When the word at 8 equals the pixel count, the word at 12 gives the stored index length, which
  // may exceed that count. The extra bytes are skipped: they only move the palette further back.
  if (U32(data + 8) == pixels) {
    length = U32(data + 12);
    if (length < pixels) return nullptr;
  }
  if (bytes - kTexHeaderBytes < length || bytes - kTexHeaderBytes - length < kTexTrailerBytes) return nullptr;
  uint8_t* rgba = (uint8_t*)std::malloc((size_t)pixels * 4);
  if (!rgba) return nullptr;
  const uint8_t* indices = data + kTexHeaderBytes;
  const uint8_t* palette = indices + length + kTexPaletteAt;
  for (uint64_t p = 0; p < pixels; ++p) {
    const uint32_t c = (uint32_t)palette[indices[p] * 2] | (uint32_t)palette[indices[p] * 2 + 1] << 8;
    const uint32_t r = c >> 11 & 31, g = c >> 5 & 63, b = c & 31;
    uint8_t* out = rgba + p * 4;
    // Widens 5 and 6 bits to 8 by repeating the top bits at the bottom, so the full value reaches
    // 255: 31 gives 248 + 7, 63 gives 252 + 3.
    out[0] = (uint8_t)(r * 8 + r / 4), out[1] = (uint8_t)(g * 4 + g / 16), out[2] = (uint8_t)(b * 8 + b / 4);
    out[3] = 255;
  }
  return rgba;
}

bool BuildTexOrRgb(OstrelCommandBuffer* cb, const KsRenderAssetSource* source, OstrelRuntimeAtlas* atlas,
                   char* message, size_t size) {
  const uint8_t* data = (const uint8_t*)source->data;
  if (!data) return Fail(message, size, kTexRgbFailure);
  uint32_t w = 0, h = 0;
  uint8_t* rgba =
      RgbName(source->name) ? DecodeRgb(data, source->size, &w, &h) : DecodeTex(data, source->size, &w, &h);
  if (!rgba) return Fail(message, size, kTexRgbFailure);
  FrameList list;
  list.frames.push_back({rgba, (int32_t)w, (int32_t)h, 0, 0, 0});
  return BuildAtlas(cb, list, atlas, message, size);
}

}  // namespace

bool KsEffectImages_Build(OstrelCommandBuffer* cb, const KsRenderAssetSource* source, OstrelRuntimeAtlas* atlas,
                         char* message, size_t size) {
  if (!source || !atlas) return Fail(message, size, kTexRgbFailure);
  if (source->kind == KS_ASSET_IMAGE) return BuildAct(cb, source, atlas, message, size);
  return BuildTexOrRgb(cb, source, atlas, message, size);
}
