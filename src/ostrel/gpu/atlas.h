// Packs RGBA8 images into atlas pages: a skyline rectangle packer, a page
// planner that picks the page width for a run of images, and a builder that
// copies the images in with a border repeating their edge texels.
#pragma once
#include <cstdint>

struct OstrelAtlasRect {
  int32_t width, height;
  int32_t x, y;        // written by the packer
  int32_t identifier;  // untouched by the packer
};

struct OstrelAtlasImage {
  const uint8_t* pixels;  // RGBA8, tightly packed
  int32_t width, height;
  int32_t x, y;  // placement of the image itself, inside its padding
  int32_t page;
};

struct OstrelAtlasOptions {
  int32_t padding;
  int32_t max_page_size;   // a multiple of 4, at least 64
  int32_t max_page_count;  // 0: no limit
};

struct OstrelAtlasPage {
  uint8_t* pixels;
  int32_t width, height;
};

struct OstrelAtlasBuild {
  OstrelAtlasPage* pages;
  int32_t page_count;
};

enum : int32_t { OSTREL_ATLAS_BORDER_CLAMP = 0, OSTREL_ATLAS_BORDER_WRAP = 1 };

// The used height, or -1 on failure; 0 for no rectangles.
int32_t Ostrel_AtlasPackRects(OstrelAtlasRect* rects, int32_t count, int32_t atlas_width, int32_t padding);
int Ostrel_AtlasBlitRgba8(uint8_t* page, int32_t page_width, int32_t page_height, const uint8_t* image,
                          int32_t image_width, int32_t image_height, int32_t x, int32_t y, int32_t padding,
                          int32_t mode);
int Ostrel_AtlasBuildRgba8(OstrelAtlasImage* images, int32_t count, const OstrelAtlasOptions* options,
                           OstrelAtlasBuild* build);
void Ostrel_AtlasBuildFree(OstrelAtlasBuild* build);
