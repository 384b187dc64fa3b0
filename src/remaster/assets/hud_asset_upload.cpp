/*
 * Converts cockpit images to RGBA8 on the heap and packs them into one atlas through an open
 * command buffer. A font is converted from its two planes; any other image is looked up in the
 * palette, with its mask as alpha. The upload converts each image in turn, optionally builds
 * coverage from the single picture's pixels, then builds the atlas. The converted pixels are freed
 * at the end on success and failure alike.
 */
#include "remaster/assets/hud_asset_upload.h"

#include <cstdlib>
#include <cstring>

#include "ostrel/gpu/gpu.h"
#include "ostrel/scene/scene_gpu.h"
#include "remaster/assets/undither.h"

namespace {

// A font: the glyph plane, the shadow plane, a transparent row and an
// opaque white row the glyph routine samples for solid backgrounds.
bool ConvertFont(const OstrelDecodedFont& font, uint8_t** out, int32_t* width, int32_t* height) {
  const size_t w = font.atlas_width, h = font.atlas_height;
  if (!font.first_plane || !font.second_plane || w == 0 || h == 0) return false;
  // Rows 0 to h-1 hold glyphs and h to 2h-1 shadows; calloc supplies the transparent row 2h, and
  // row 2h+1 is set to white below. With h = 16 the image has 34 rows, the helpers being 32 and
  // 33.
  uint8_t* pixels = (uint8_t*)std::calloc(w * (2 * h + 2) * 4, 1);
  if (!pixels) return false;
  for (size_t plane = 0; plane < 2; ++plane) {
    const uint8_t* source = plane ? font.second_plane : font.first_plane;
    uint8_t* rows = pixels + plane * h * w * 4;
    for (size_t i = 0; i < w * h; ++i) std::memset(rows + i * 4, source[i], 4);
  }
  std::memset(pixels + (2 * h + 1) * w * 4, 255, w * 4);
  *out = pixels;
  *width = (int32_t)w;
  *height = (int32_t)(2 * h + 2);
  return true;
}

}  // namespace

bool KsHudAssetUpload_Convert(const KsHudImage* image, const uint32_t palette[KS_HUD_PALETTE_COLOURS], bool undither,
                              uint8_t** out_pixels, int32_t* out_width, int32_t* out_height) {
  *out_pixels = nullptr;
  if (image->key.kind == KS_HUD_IMAGE_FONT) return ConvertFont(image->font, out_pixels, out_width, out_height);
  const OstrelIndexedFrame& frame = image->frame;
  if (!frame.indices || !frame.mask || frame.width == 0 || frame.height == 0) return false;
  uint8_t table[KS_HUD_PALETTE_COLOURS][4];
  for (uint32_t i = 0; i < KS_HUD_PALETTE_COLOURS; ++i) {
    // A palette entry is 0xRRGGBB: 0xFF8000 becomes 255, 128, 0. Its top byte is ignored.
    table[i][0] = (uint8_t)(palette[i] >> 16);
    table[i][1] = (uint8_t)(palette[i] >> 8);
    table[i][2] = (uint8_t)palette[i];
    table[i][3] = 255;
  }
  const size_t count = (size_t)frame.width * frame.height;
  uint8_t* pixels = (uint8_t*)std::malloc(count * 4);
  if (!pixels) return false;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + i * 4;
    if (!frame.mask[i]) {
      std::memset(p, 0, 4);
      continue;
    }
    std::memcpy(p, table[frame.indices[i]], 3);
    p[3] = frame.mask[i];
  }
  // Runs last because it takes the converted pixels; a failure discards them and leaves
  // `out_pixels` at the null set on entry.
  if (undither && !KsUndither_Apply(&frame, table, KS_HUD_PALETTE_COLOURS, pixels)) {
    std::free(pixels);
    return false;
  }
  *out_pixels = pixels;
  *out_width = frame.width;
  *out_height = frame.height;
  return true;
}

bool KsHudAssetUpload(OstrelCommandBuffer* command_buffer, const KsHudImage* images, uint32_t count,
                      const uint32_t palette[KS_HUD_PALETTE_COLOURS], bool undither, OstrelRuntimeAtlas* atlas,
                      OstrelImageCoverage* coverage) {
  if (!images || !palette || !atlas || count < 1 || count > KS_HUD_IMAGE_CAPACITY || (coverage && count != 1))
    return false;
  // Zeroed so that entries never reached hold null pixels, which free accepts in the cleanup loop.
  OstrelAtlasFrame* frames = (OstrelAtlasFrame*)std::calloc(count, sizeof *frames);
  if (!frames) return false;
  bool ok = true;
  uint64_t total = 0;
  for (uint32_t i = 0; ok && i < count; ++i) {
    uint8_t* pixels = nullptr;
    ok = KsHudAssetUpload_Convert(&images[i], palette, undither, &pixels, &frames[i].width, &frames[i].height);
    // Stored before `ok` is tested again, so the cleanup also finds the pixels of an image that
    // breaks the limit.
    frames[i].pixels = pixels;
    frames[i].id = (int32_t)i;
    total += (uint64_t)frames[i].width * (uint64_t)frames[i].height * 4;
    // Exactly 64 MiB still passes, for example one 4096x4096 image.
    if (total > KS_HUD_UPLOAD_MAX_BYTES) ok = false;
  }
  // Remembers that coverage exists, so that a later atlas failure frees it; a failed coverage
  // build has already been freed at that point.
  bool built_coverage = false;
  if (ok && coverage) {
    ok = Ostrel_ImageBuildCoverageRgba8(frames[0].pixels, frames[0].width, frames[0].height, coverage) != 0;
    if (!ok) Ostrel_ImageFreeCoverage(coverage);
    built_coverage = ok;
  }
  if (ok) {
    // Every pixel is either clear black or opaque (fonts are grey with equal
    // alpha), so the pixels go up as they are. The runtime atlas's upload
    // options carry no debug label: the pages are named once built, through
    // the scene's GPU table like the renderer's other objects.
    const OstrelRuntimeAtlasOptions options = {OSTREL_TEXTURE_RGBA8_SRGB, 0, 1, 0, 0};
    ok = Ostrel_RuntimeAtlasBuild(atlas, command_buffer, frames, (int32_t)count, &options) != 0;
    for (int32_t p = 0; ok && p < atlas->atlas.page_count; ++p)
      g_sceneGpu->debug_name_texture(atlas->pages[p].texture, "Kestra resident cockpit");
    if (!ok && built_coverage) Ostrel_ImageFreeCoverage(coverage);
  }
  for (uint32_t i = 0; i < count; ++i) std::free(const_cast<uint8_t*>(frames[i].pixels));
  std::free(frames);
  return ok;
}
