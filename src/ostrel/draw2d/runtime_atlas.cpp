/*
 * Turns decoded frames into page textures and a sprite atlas that says where each frame lies. The
 * build hands the frames to the packer, copies the resulting positions into the atlas arrays, then
 * uploads the pages one by one through the caller's command buffer. The release copes with a
 * half-built atlas, so the build also uses it to clean up after a failure.
 */
#include "ostrel/draw2d/runtime_atlas.h"

#include <cstdlib>
#include <cstring>

#include "ostrel/draw2d/image_cache.h"
#include "ostrel/gpu/atlas.h"

// Textures go first, because the loop's bound, page_count, sits in the sprite atlas that
// Ostrel_SpriteAtlasFree zeroes. The final memset leaves a second release nothing to free.
void Ostrel_RuntimeAtlasRelease(OstrelRuntimeAtlas* atlas) {
  if (!atlas) return;
  if (atlas->pages)
    for (int32_t i = 0; i < atlas->atlas.page_count; ++i) Ostrel_DestroyTexture(atlas->pages[i].texture);
  std::free(atlas->pages);
  Ostrel_SpriteAtlasFree(&atlas->atlas);
  std::memset(atlas, 0, sizeof *atlas);
}

// Sizes and origins are later stored as int16_t; these limits keep the casts from changing a
// value.
static int ValidFrame(const OstrelAtlasFrame& f) {
  return f.pixels && f.width >= 1 && f.width <= 32767 && f.height >= 1 && f.height <= 32767 &&
         f.origin_x >= -32768 && f.origin_x <= 32767 && f.origin_y >= -32768 && f.origin_y <= 32767;
}

// Bad arguments return 0 with `out` untouched, while later failures leave it zeroed. Its old
// contents are overwritten, not freed, so a previous atlas must be released first.
int Ostrel_RuntimeAtlasBuild(OstrelRuntimeAtlas* out, OstrelCommandBuffer* cb, const OstrelAtlasFrame* frames,
                             int32_t count, const OstrelRuntimeAtlasOptions* options) {
  if (!out || !cb || !frames || !options || count <= 0 ||
      (options->premultiplied != 0 && options->premultiplied != 1))
    return 0;
  std::memset(out, 0, sizeof *out);
  for (int32_t i = 0; i < count; ++i)
    if (!ValidFrame(frames[i])) return 0;
  OstrelAtlasImage* images = (OstrelAtlasImage*)std::calloc((size_t)count, sizeof *images);
  if (!images) return 0;
  for (int32_t i = 0; i < count; ++i) {
    images[i].pixels = frames[i].pixels;
    images[i].width = frames[i].width;
    images[i].height = frames[i].height;
  }
  OstrelAtlasOptions packing = {OSTREL_RUNTIME_ATLAS_PADDING, OSTREL_RUNTIME_ATLAS_MAX_PAGE, 0};
  OstrelAtlasBuild build = {nullptr, 0};
  int ok = Ostrel_AtlasBuildRgba8(images, count, &packing, &build) && build.page_count > 0;
  if (ok) ok = Ostrel_SpriteAtlasAllocate(&out->atlas, count);
  if (ok) {
    out->pages = (OstrelRuntimeAtlasPage*)std::calloc((size_t)build.page_count, sizeof *out->pages);
    ok = out->pages != nullptr;
  }
  if (ok) {
    OstrelSpriteAtlas& a = out->atlas;
    // Set before the uploads, so a release after a failed one reaches the textures already made.
    a.page_count = build.page_count;
    // The atlas carries the size of page 0 only; each page's own size is in out->pages.
    a.width = build.pages[0].width;
    a.height = build.pages[0].height;
    for (int32_t i = 0; i < count; ++i) {
      float* rect = a.rects + (size_t)i * 4;
      rect[0] = (float)images[i].x;
      rect[1] = (float)images[i].y;
      rect[2] = (float)frames[i].width;
      rect[3] = (float)frames[i].height;
      a.origin_x[i] = (int16_t)frames[i].origin_x;
      a.origin_y[i] = (int16_t)frames[i].origin_y;
      a.ids[i] = frames[i].id;
      a.pages[i] = (int16_t)images[i].page;
      a.classic_w[i] = (int16_t)frames[i].width;
      a.classic_h[i] = (int16_t)frames[i].height;
    }
    for (int32_t p = 0; ok && p < build.page_count; ++p) {
      const OstrelAtlasPage& page = build.pages[p];
      out->pages[p].texture = ostrel_scene_upload_rgba8(cb, page.pixels, page.width, page.height,
                                                        (uint64_t)page.width * 4, options->format,
                                                        options->color_space, options->premultiplied, options->mips,
                                                        options->trailing);
      out->pages[p].width = page.width;
      out->pages[p].height = page.height;
      ok = out->pages[p].texture != nullptr;
    }
  }
  Ostrel_AtlasBuildFree(&build);
  std::free(images);
  if (!ok) Ostrel_RuntimeAtlasRelease(out);
  return ok;
}
