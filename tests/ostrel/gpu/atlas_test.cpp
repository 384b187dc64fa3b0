// The atlas packer: skyline placement, page planning and padded copies.
#include "ostrel/gpu/atlas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> SolidImage(int w, int h, uint8_t tag) {
  std::vector<uint8_t> p((size_t)w * h * 4);
  for (int i = 0; i < w * h; ++i) {
    p[(size_t)i * 4] = tag;
    p[(size_t)i * 4 + 1] = (uint8_t)(i % w);  // column
    p[(size_t)i * 4 + 2] = (uint8_t)(i / w);  // row
    p[(size_t)i * 4 + 3] = 255;
  }
  return p;
}

const uint8_t* Texel(const OstrelAtlasPage& page, int x, int y) {
  return page.pixels + ((size_t)y * page.width + x) * 4;
}

TEST(AtlasPack, SkylinePlacesLowestThenLeftmost) {
  OstrelAtlasRect rects[3] = {{10, 10, 0, 0, 7}, {10, 20, 0, 0, 8}, {10, 5, 0, 0, 9}};
  EXPECT_EQ(Ostrel_AtlasPackRects(rects, 3, 25, 1), 22);
  EXPECT_EQ(rects[0].x, 1);
  EXPECT_EQ(rects[0].y, 1);
  EXPECT_EQ(rects[1].x, 13);
  EXPECT_EQ(rects[1].y, 1);
  EXPECT_EQ(rects[2].x, 1);
  EXPECT_EQ(rects[2].y, 13);
  EXPECT_EQ(rects[2].identifier, 9);
  OstrelAtlasRect wide = {30, 1, 0, 0, 0};
  EXPECT_EQ(Ostrel_AtlasPackRects(&wide, 1, 25, 0), -1);
  EXPECT_EQ(Ostrel_AtlasPackRects(rects, 0, 25, 0), 0);
  EXPECT_EQ(Ostrel_AtlasPackRects(rects, 1, 25, -1), -1);
}

TEST(AtlasBlit, BordersRepeatOrWrapTheImage) {
  // A 2 x 2 image with padding 2 at (2, 2) in a 6 x 6 page.
  std::vector<uint8_t> image = SolidImage(2, 2, 1);
  std::vector<uint8_t> page(6 * 6 * 4, 0);
  ASSERT_EQ(Ostrel_AtlasBlitRgba8(page.data(), 6, 6, image.data(), 2, 2, 2, 2, 2, OSTREL_ATLAS_BORDER_CLAMP), 1);
  OstrelAtlasPage view = {page.data(), 6, 6};
  EXPECT_EQ(Texel(view, 0, 0)[1], 0);  // the corner texel (0, 0)
  EXPECT_EQ(Texel(view, 0, 0)[2], 0);
  EXPECT_EQ(Texel(view, 5, 0)[1], 1);  // top-right corner takes (1, 0)
  EXPECT_EQ(Texel(view, 5, 5)[2], 1);
  EXPECT_EQ(Texel(view, 3, 3)[1], 1);  // the image itself
  ASSERT_EQ(Ostrel_AtlasBlitRgba8(page.data(), 6, 6, image.data(), 2, 2, 2, 2, 2, OSTREL_ATLAS_BORDER_WRAP), 1);
  EXPECT_EQ(Texel(view, 1, 2)[1], 1);  // left of column 0 wraps to column 1
  EXPECT_EQ(Texel(view, 0, 2)[1], 0);
  EXPECT_EQ(Ostrel_AtlasBlitRgba8(page.data(), 6, 6, image.data(), 2, 2, 1, 2, 2, 0), 0);  // border leaves the page
  EXPECT_EQ(Ostrel_AtlasBlitRgba8(page.data(), 6, 6, image.data(), 2, 2, 2, 2, 2, 2), 0);  // no such mode
}

TEST(AtlasBuild, OneImagePageIsSizedToItsPaddedExtent) {
  std::vector<uint8_t> pixels = SolidImage(200, 200, 3);
  OstrelAtlasImage image = {pixels.data(), 200, 200, 0, 0, -1};
  OstrelAtlasOptions options = {2, 256, 0};
  OstrelAtlasBuild build;
  ASSERT_EQ(Ostrel_AtlasBuildRgba8(&image, 1, &options, &build), 1);
  ASSERT_EQ(build.page_count, 1);
  EXPECT_EQ(build.pages[0].width, 204);
  EXPECT_EQ(build.pages[0].height, 204);
  EXPECT_EQ(image.x, 2);
  EXPECT_EQ(image.y, 2);
  EXPECT_EQ(image.page, 0);
  // Padding repeats the edge texels: the border never shows a neighbour.
  EXPECT_EQ(Texel(build.pages[0], 0, 0)[0], 3);
  EXPECT_EQ(Texel(build.pages[0], 203, 100)[1], 199);
  Ostrel_AtlasBuildFree(&build);
  EXPECT_EQ(build.pages, nullptr);
  EXPECT_EQ(build.page_count, 0);
}

TEST(AtlasBuild, ImagesTooLargeForAPageFailWithAnEmptyResult) {
  std::vector<uint8_t> pixels = SolidImage(256, 256, 1);
  OstrelAtlasImage images[2] = {{pixels.data(), 256, 256, 0, 0, 0}, {pixels.data(), 256, 256, 0, 0, 0}};
  OstrelAtlasOptions options = {1, 256, 0};
  OstrelAtlasBuild build = {nullptr, 5};
  EXPECT_EQ(Ostrel_AtlasBuildRgba8(images, 2, &options, &build), 0);
  EXPECT_EQ(build.pages, nullptr);
  EXPECT_EQ(build.page_count, 0);
  options = {0, 100, 0};  // not a multiple of 4
  EXPECT_EQ(Ostrel_AtlasBuildRgba8(images, 1, &options, &build), 0);
}

TEST(AtlasBuild, EqualImagesKeepTheirOrderAndOverflowToMorePages) {
  std::vector<std::vector<uint8_t>> pixels;
  std::vector<OstrelAtlasImage> images;
  for (int i = 0; i < 3; ++i) pixels.push_back(SolidImage(20, 20, (uint8_t)(10 + i)));
  for (int i = 0; i < 3; ++i) images.push_back({pixels[(size_t)i].data(), 20, 20, 0, 0, -1});
  OstrelAtlasOptions options = {1, 64, 0};
  OstrelAtlasBuild build;
  ASSERT_EQ(Ostrel_AtlasBuildRgba8(images.data(), 3, &options, &build), 1);
  ASSERT_EQ(build.page_count, 1);
  // Input order is packing order: along the first row, then the next one.
  auto order = [](const OstrelAtlasImage& i) { return i.y * 1000 + i.x; };
  EXPECT_LT(order(images[0]), order(images[1]));
  EXPECT_LT(order(images[1]), order(images[2]));
  for (const OstrelAtlasImage& image : images)
    EXPECT_EQ(Texel(build.pages[0], image.x, image.y)[0], (&image - images.data()) + 10);
  Ostrel_AtlasBuildFree(&build);

  // Nine 30 x 30 images with padding 1 (32 x 32 each) do not fit one 64 x 64
  // page; the builder fills pages of four and the largest first.
  std::vector<std::vector<uint8_t>> many;
  std::vector<OstrelAtlasImage> tiles;
  for (int i = 0; i < 9; ++i) many.push_back(SolidImage(30, 30, (uint8_t)i));
  for (int i = 0; i < 9; ++i) tiles.push_back({many[(size_t)i].data(), 30, 30, 0, 0, -1});
  ASSERT_EQ(Ostrel_AtlasBuildRgba8(tiles.data(), 9, &options, &build), 1);
  EXPECT_EQ(build.page_count, 3);
  EXPECT_EQ(tiles[8].page, 2);
  for (int p = 0; p < build.page_count; ++p) EXPECT_LE(build.pages[p].width, 64);
  Ostrel_AtlasBuildFree(&build);
  options.max_page_count = 2;  // the third page is not allowed
  EXPECT_EQ(Ostrel_AtlasBuildRgba8(tiles.data(), 9, &options, &build), 0);
  EXPECT_EQ(build.page_count, 0);
}

}  // namespace
