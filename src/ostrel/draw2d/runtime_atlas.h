// Runtime atlases: RGBA8 sprite frames decoded at run time packed onto a few
// pages by the engine's atlas builder (2 pixels of edge-repeating padding,
// pages of at most 4,096 pixels, as many pages as needed), each page
// uploaded as a texture, the frames described by a sprite atlas.
#pragma once
#include <cstdint>

#include "ostrel/draw2d/sprite_atlas.h"
#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu_resources.h"

enum : int32_t {
  OSTREL_RUNTIME_ATLAS_PADDING = 2,
  OSTREL_RUNTIME_ATLAS_MAX_PAGE = 4096,
};

struct OstrelAtlasFrame {
  const uint8_t* pixels;  // RGBA8, rows of width x 4 bytes
  int32_t width, height;
  int32_t id;
  int32_t origin_x, origin_y;
};

// Passed unchanged to the RGBA8 upload of every page.
struct OstrelRuntimeAtlasOptions {
  OstrelTextureFormat format;
  int32_t color_space;    // 1 linear
  int32_t premultiplied;  // 0 or 1
  int32_t mips;
  int32_t trailing;
};

struct OstrelRuntimeAtlasPage {
  OstrelTexture* texture;
  int32_t width, height;
};

// All seven per-frame arrays of the sprite atlas are present: ids as given,
// pages, and classic sizes equal to each frame's own size.
struct OstrelRuntimeAtlas {
  OstrelSpriteAtlas atlas;
  OstrelRuntimeAtlasPage* pages;  // atlas.page_count entries
};

int Ostrel_RuntimeAtlasBuild(OstrelRuntimeAtlas* out, OstrelCommandBuffer* command_buffer,
                             const OstrelAtlasFrame* frames, int32_t count, const OstrelRuntimeAtlasOptions* options);
void Ostrel_RuntimeAtlasRelease(OstrelRuntimeAtlas* atlas);
