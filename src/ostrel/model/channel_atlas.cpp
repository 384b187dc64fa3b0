/*
 * Collects the textures of one channel, finds each a place and composes them into a single image.
 * The calls run init, add, pack, materialize, with the free at the end; materialize refuses an
 * atlas that pack has not yet given a size. Packing sorts the rectangles in place, so an index or
 * pointer taken earlier may name another texture afterwards, while the material index moves with
 * its rectangle. Source pixels are read only while composing and must stay alive until then.
 */
#include "ostrel/model/channel_atlas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ostrel/gpu/atlas.h"

namespace {

// Counts the halvings down to 1: 12 goes 6, 3, 1 and gives 3. Zero and negative values give 0.
int32_t floor_log2(int32_t value) {
  int32_t bits = 0;
  while (value > 1) {
    value >>= 1;
    ++bits;
  }
  return bits;
}

// Works for any positive step, not just powers of two; 64-bit, so a value near the 32-bit limit
// does not overflow in the addition.
int64_t round_up(int64_t value, int64_t step) { return (value + step - 1) / step * step; }

// Each mip level halves the gutter: 16 pixels shrink to 8, 4, 2 and 1, so five levels still have
// at least one pixel of it.
int32_t mip_level_limit(int32_t padding) { return padding <= 1 ? 1 : 1 + floor_log2(padding); }

// One try at a width: the packer's placements, checked and shrunk. True with
// the atlas size when it fits `max_size`.
bool try_width(std::vector<OstrelAtlasRect>* rects, int32_t width, int32_t padding, int32_t step, int32_t max_size,
               int32_t* out_width, int32_t* out_height) {
  const int32_t used = Ostrel_AtlasPackRects(rects->data(), (int32_t)rects->size(), width, padding);
  if (used <= 0) return false;
  const int64_t height = round_up(used, step);
  int64_t right = 0;
  for (const OstrelAtlasRect& r : *rects) {
    // The whole gutter, not just the image, has to lie inside the atlas on all four sides.
    if (r.x < padding || r.y < padding || (int64_t)r.x + r.width + padding > width ||
        (int64_t)r.y + r.height + padding > height)
      return false;
    right = std::max(right, (int64_t)r.x + r.width + padding);
  }
  // Only the width is trimmed to what was used: a furthest edge of 130 in a 256-wide try gives 132
  // with step 4.
  const int64_t shrunk = round_up(right, step);
  if (height > max_size || shrunk > max_size || height == 0 || shrunk == 0) return false;
  *out_width = (int32_t)shrunk;
  *out_height = (int32_t)height;
  return true;
}

}  // namespace

// Overwrites the pointers without freeing them, so an atlas that already holds arrays goes through
// the free first.
void channel_atlas_init(ChannelAtlas* atlas, int32_t channel) {
  if (!atlas) return;
  std::memset(atlas, 0, sizeof *atlas);
  atlas->channel = channel;
}

void channel_atlas_free(ChannelAtlas* atlas) {
  if (!atlas) return;
  std::free(atlas->rects);
  std::free(atlas->pixels);
  std::memset(atlas, 0, sizeof *atlas);
}

int channel_atlas_add_rect(ChannelAtlas* atlas, int32_t material_index, int32_t width, int32_t height,
                           const uint8_t* pixels) {
  if (!atlas || width < 1 || height < 1 || !pixels) return 0;
  if (atlas->count == atlas->capacity) {
    const int32_t capacity = atlas->capacity ? atlas->capacity * 2 : 8;
    if (capacity <= atlas->capacity) return 0;
    // The old array stays in place until the call succeeds, so a failure keeps the rectangles
    // already added.
    ChannelAtlasRect* grown = (ChannelAtlasRect*)std::realloc(atlas->rects, (size_t)capacity * sizeof *grown);
    if (!grown) return 0;
    atlas->rects = grown;
    atlas->capacity = capacity;
  }
  atlas->rects[atlas->count++] = {material_index, width, height, pixels, 0, 0};
  return 1;
}

int channel_atlas_pack(ChannelAtlas* atlas, int32_t max_size, int32_t padding) {
  if (!atlas || max_size < 4 || padding < 0) return 0;
  const int32_t limit = mip_level_limit(padding);
  if (atlas->count == 0) {
    atlas->width = atlas->height = 4;
    atlas->mipLevelLimit = limit;
    atlas->padding = padding;
    return 1;
  }
  int32_t max_w = 0, max_h = 0;
  for (int32_t i = 0; i < atlas->count; ++i) {
    max_w = std::max(max_w, atlas->rects[i].width);
    max_h = std::max(max_h, atlas->rects[i].height);
  }
  const int32_t big = std::max(max_w, max_h);
  // Same test as big + 2 * padding <= max_size, but free of overflow: with 1000 in 1024 a padding
  // of 12 passes and 13 fails.
  if (big > max_size || (max_size - big) / 2 < padding) {
    std::fprintf(stderr, "[ostrel_gltf_cook] channel %d: source rect %dx%d larger than max atlas %d (+%d pad)\n",
                 atlas->channel, max_w, max_h, max_size, padding);
    return 0;
  }
  // Ties keep the order they were added in, so the same input always reaches the packer in the
  // same order.
  std::stable_sort(atlas->rects, atlas->rects + atlas->count, [](const ChannelAtlasRect& a, const ChannelAtlasRect& b) {
    const int32_t side_a = std::max(a.width, a.height), side_b = std::max(b.width, b.height);
    if (side_a != side_b) return side_a > side_b;
    return (int64_t)a.width * a.height > (int64_t)b.width * b.height;
  });
  // Padding 20 gives step 16 and a limit of five levels, so the smallest level, a sixteenth of the
  // size, still has whole sides.
  const int32_t step = padding >= 8 ? 1 << floor_log2(padding) : 4;
  int64_t width = 4;
  while (width < (int64_t)big + 2 * (int64_t)padding) width *= 2;
  std::vector<OstrelAtlasRect> rects((size_t)atlas->count);
  while (width <= max_size) {
    // Rebuilt for each width, since a failed try may have left positions behind; entry i stands
    // for atlas rectangle i when they are copied back.
    for (int32_t i = 0; i < atlas->count; ++i) rects[(size_t)i] = {atlas->rects[i].width, atlas->rects[i].height, 0, 0, i};
    int32_t out_w = 0, out_h = 0;
    if (try_width(&rects, (int32_t)width, padding, step, max_size, &out_w, &out_h)) {
      for (int32_t i = 0; i < atlas->count; ++i) {
        atlas->rects[i].x = rects[(size_t)i].x;
        atlas->rects[i].y = rects[(size_t)i].y;
      }
      atlas->width = out_w;
      atlas->height = out_h;
      atlas->mipLevelLimit = limit;
      atlas->padding = padding;
      return 1;
    }
    if (width > max_size / 2) break;
    width *= 2;
  }
  std::fprintf(stderr, "[ostrel_gltf_cook] channel %d: cannot fit %d sub-rects into %d×%d atlas\n", atlas->channel,
               atlas->count, max_size, max_size);
  return 0;
}

int channel_atlas_materialize(ChannelAtlas* atlas) {
  if (!atlas || atlas->width < 1 || atlas->height < 1) return 0;
  // A repeated call replaces the earlier image.
  std::free(atlas->pixels);
  atlas->pixels = (uint8_t*)std::calloc((size_t)atlas->width * (size_t)atlas->height, 4);
  if (!atlas->pixels) return 0;
  for (int32_t i = 0; i < atlas->count; ++i) {
    const ChannelAtlasRect& r = atlas->rects[i];
    if (!Ostrel_AtlasBlitRgba8(atlas->pixels, atlas->width, atlas->height, r.pixels, r.width, r.height, r.x, r.y,
                               atlas->padding, OSTREL_ATLAS_BORDER_WRAP)) {
      // One failed copy drops the whole image, so the pixels are either complete or null.
      std::free(atlas->pixels);
      atlas->pixels = nullptr;
      return 0;
    }
  }
  return 1;
}

// The offset skips the gutter, so 0 to 1 spans the image alone: 64 pixels at x 8 in a 128-wide
// atlas give offset 0.0625 and scale 0.5.
void channel_atlas_rect_uv_transform(const ChannelAtlas* atlas, const ChannelAtlasRect* rect, float out_offset[2],
                                     float out_scale[2]) {
  out_offset[0] = out_offset[1] = out_scale[0] = out_scale[1] = 0.0f;
  if (!atlas || !rect || atlas->width < 1 || atlas->height < 1) return;
  out_offset[0] = (float)rect->x / (float)atlas->width;
  out_offset[1] = (float)rect->y / (float)atlas->height;
  out_scale[0] = (float)rect->width / (float)atlas->width;
  out_scale[1] = (float)rect->height / (float)atlas->height;
}
