// One material channel's texture atlas for the texture cook: the textures
// of that channel as sub-rectangles, packed into one RGBA8 image with a
// gutter of `padding` pixels round each (filled by wrapping the texture, so
// a repeating texture filters across its edges as it would alone), sizes
// rounded so that the mip chain the gutter can carry stays aligned.
//
// Packing: the sub-rectangles sorted (stably) by their larger side, then by
// area, both descending; placed by the skyline packer at the smallest
// power-of-two width that holds the largest of them, the width doubling
// until the atlas fits the maximum size. Mip-level limit 1 + floor(log2 p)
// (1 when p <= 1); sizes rounded to 2^floor(log2 p) when p >= 8, else to 4.
// An atlas without sub-rectangles is 4 x 4.
//
// Messages go to the standard error stream as "[ostrel_gltf_cook] " lines.
// Any thread; no module state.
#pragma once
#include <cstdint>

struct ChannelAtlasRect {
  int32_t materialIndex;
  int32_t width;
  int32_t height;
  const uint8_t* pixels;  // RGBA8, borrowed
  int32_t x;              // top-left of the image inside its gutter
  int32_t y;
};

struct ChannelAtlas {
  int32_t channel;
  ChannelAtlasRect* rects;
  int32_t count;
  int32_t capacity;  // starts at 8, doubles
  int32_t width;
  int32_t height;
  uint8_t* pixels;  // RGBA8, owned, once composed
  int32_t mipLevelLimit;
  int32_t padding;
};

void channel_atlas_init(ChannelAtlas* atlas, int32_t channel);
void channel_atlas_free(ChannelAtlas* atlas);
// Appends a sub-rectangle at (0, 0): sides of at least 1 and pixels needed.
int channel_atlas_add_rect(ChannelAtlas* atlas, int32_t material_index, int32_t width, int32_t height,
                           const uint8_t* pixels);
// Packs with the maximum atlas size (at least 4) and the padding (0 or
// more): 1, or 0 with the sub-rectangles where they were.
int channel_atlas_pack(ChannelAtlas* atlas, int32_t max_size, int32_t padding);
// Composes the packed atlas: zero pixels with every sub-rectangle and its
// wrapped gutter at its place. 1, or 0 with no pixels.
int channel_atlas_materialize(ChannelAtlas* atlas);
// The texture transform onto a sub-rectangle: offset (x / width, y / height)
// and scale (width and height over the atlas's); zeros for an atlas with no
// size.
void channel_atlas_rect_uv_transform(const ChannelAtlas* atlas, const ChannelAtlasRect* rect, float out_offset[2],
                                     float out_scale[2]);
