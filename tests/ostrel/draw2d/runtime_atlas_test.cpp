// Runtime atlases: frames packed with their padding onto pages within the
// limits, described as a sprite atlas, and the page pixels read back.
#include "ostrel/draw2d/runtime_atlas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ostrel/draw2d/draw_list.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

using vantis_test::Near;
using vantis_test::Rgba;

namespace {

// Fixture holding one runtime atlas for a test to build, check and release. Starting from an
// all-zero struct matters because TearDown releases it whether the test built anything, failed
// half way or released it already.
class RuntimeAtlas : public vantis_test::OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    std::memset(&atlas_, 0, sizeof atlas_);
    options_ = {OSTREL_TEXTURE_RGBA8, 1, 1, 0, 0};
  }
  void TearDown() override {
    // The atlas is released while the base class's set-up still stands, the reverse of the order
    // in SetUp.
    Ostrel_RuntimeAtlasRelease(&atlas_);
    OstrelRunning::TearDown();
  }
  // A frame whose pixel (x, y) is (x * 16, y * 16, id, 255).
  OstrelAtlasFrame Frame(int w, int h, int id) {
    // Each frame gets its own buffer, so a test may call Frame several times in one initialiser.
    // When the outer vector grows, the inner vectors are moved and their bytes stay where they
    // are, which keeps the pointers in earlier frames valid.
    pixels_.emplace_back((size_t)w * h * 4);
    std::vector<uint8_t>& p = pixels_.back();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* px = p.data() + ((size_t)y * w + x) * 4;
        // The colour ramp wraps every 16 pixels, since 16 * 16 is 256. Within a 10 x 10 frame each
        // column and row still has its own value, up to 9 * 16 = 144.
        px[0] = (uint8_t)(x * 16);
        px[1] = (uint8_t)(y * 16);
        px[2] = (uint8_t)id;
        px[3] = 255;
      }
    // The frame only points at the pixels, which pixels_ owns until the fixture goes. Origins
    // start at 0, and a test that needs others sets them afterwards.
    return OstrelAtlasFrame{p.data(), w, h, id, 0, 0};
  }
  std::vector<std::vector<uint8_t>> pixels_;
  OstrelRuntimeAtlas atlas_;
  OstrelRuntimeAtlasOptions options_;
};

TEST_F(RuntimeAtlas, OneFrameSitsInsideItsPaddingOnASmallPage) {
  OstrelAtlasFrame frame = Frame(10, 10, 5);
  frame.origin_x = -4;
  frame.origin_y = 3;
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_EQ(Ostrel_RuntimeAtlasBuild(&atlas_, cb, &frame, 1, &options_), 1);
  const OstrelSpriteAtlas& a = atlas_.atlas;
  EXPECT_EQ(a.page_count, 1);
  EXPECT_EQ(a.frame_count, 1);
  EXPECT_EQ(a.width, 16);  // 14 x 14 padded, extent rounded up to a multiple of 4
  EXPECT_EQ(a.height, 16);
  EXPECT_EQ(atlas_.pages[0].width, 16);
  // The rectangle names the frame without its padding, so 2 pixels of padding put its corner at
  // (2, 2) and leave the size at 10.
  EXPECT_FLOAT_EQ(a.rects[0], 2);
  EXPECT_FLOAT_EQ(a.rects[1], 2);
  EXPECT_FLOAT_EQ(a.rects[2], 10);
  EXPECT_EQ(a.origin_x[0], -4);
  EXPECT_EQ(a.origin_y[0], 3);
  EXPECT_EQ(a.classic_w[0], 10);
  EXPECT_EQ(a.pages[0], 0);
  // The result is the index of the frame, not its id: id 5 belongs to frame 0.
  EXPECT_EQ(Ostrel_SpriteAtlasFindById(&a, 5), 0);
  EXPECT_EQ(a.classic_width, 0);

  // The page drawn 1:1: the frame at (2, 2), its edges repeated into the padding.
  OstrelRenderTarget* target = vantis_test::MakeRenderTarget(16, 16);
  OstrelDrawList* list = OstrelDrawList_Create(4);
  OstrelDrawList_Begin(list, target, 16, 16, 0, nullptr);
  OstrelDrawSprite sprite;
  std::memset(&sprite, 0, sizeof sprite);
  sprite.texture = atlas_.pages[0].texture;
  // Source coordinates are fractions of the page while the destination is in pixels, so 1 against
  // 16 maps one texel of the 16-pixel page to one target pixel.
  sprite.source[2] = sprite.source[3] = 1;
  sprite.destination[2] = sprite.destination[3] = 16;
  for (float& c : sprite.color) c = 1;
  OstrelDrawList_AddSprite(list, &sprite);
  // The draw is recorded after the build in the same command buffer, so one submit uploads the
  // page and then draws from it. The target is read only after that submit.
  OstrelDrawList_Render(list, cb);
  ASSERT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  vantis_test::TargetImage image = vantis_test::ReadTarget(target);
  EXPECT_TRUE(Near(image.At(2, 2), Rgba{0, 0, 5, 255}, 0));
  // The last frame pixel is at 2 + 9 = 11, with colour 9 * 16 = 144 in both channels.
  EXPECT_TRUE(Near(image.At(11, 11), Rgba{144, 144, 5, 255}, 0));
  EXPECT_TRUE(Near(image.At(0, 0), Rgba{0, 0, 5, 255}, 0)) << "corner padding repeats the corner";
  // Column 13 is the outer of the two padding columns, 12 and 13. Row 5 is frame row 3, hence 3 *
  // 16 = 48.
  EXPECT_TRUE(Near(image.At(13, 5), Rgba{144, 48, 5, 255}, 0)) << "right padding repeats the right column";
  EXPECT_TRUE(Near(image.At(15, 15), Rgba{0, 0, 0, 0}, 0)) << "past the padding";
  OstrelDrawList_Destroy(list);
  Ostrel_DestroyRenderTarget(target);
}

TEST_F(RuntimeAtlas, FramesBeyondTheLimitsFailTheBuild) {
  // Four bytes hold exactly one pixel, so a frame claiming a width of 40,000 has to be refused
  // before its pixels are copied.
  std::vector<uint8_t> one(4, 255);
  struct Bad {
    const char* name;
    OstrelAtlasFrame frame;
  };
  const Bad bad[] = {
      {"width 40,000", {one.data(), 40000, 1, -1, 0, 0}},
      {"height 0", {one.data(), 1, 0, -1, 0, 0}},
      {"origin x 40,000", {one.data(), 1, 1, -1, 40000, 0}},
      {"origin y -40,000", {one.data(), 1, 1, -1, 0, -40000}},
      {"no pixels", {nullptr, 1, 1, -1, 0, 0}},
  };
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  for (const Bad& b : bad) {
    // A valid frame stands before the bad one, so the build has to refuse the whole set and not
    // just skip the frame it dislikes.
    OstrelAtlasFrame frames[2] = {Frame(4, 4, 1), b.frame};
    EXPECT_EQ(Ostrel_RuntimeAtlasBuild(&atlas_, cb, frames, 2, &options_), 0) << b.name;
    OstrelRuntimeAtlas zero{};
    // Comparing the whole struct catches a leftover pointer or count, which the release in
    // TearDown would otherwise act on.
    EXPECT_EQ(std::memcmp(&atlas_, &zero, sizeof zero), 0) << b.name;
  }
  OstrelAtlasFrame frame = Frame(4, 4, 1);
  OstrelRuntimeAtlasOptions odd = options_;
  // The option is checked as a value: 2 is refused and not taken as another way of saying true.
  odd.premultiplied = 2;
  EXPECT_EQ(Ostrel_RuntimeAtlasBuild(&atlas_, cb, &frame, 1, &odd), 0);
  EXPECT_EQ(Ostrel_RuntimeAtlasBuild(&atlas_, cb, &frame, 0, &options_), 0);
  EXPECT_EQ(Ostrel_RuntimeAtlasBuild(&atlas_, nullptr, &frame, 1, &options_), 0);
  // An upload that fails (a format pixels cannot go to) releases what was built.
  OstrelRuntimeAtlasOptions compressed = options_;
  compressed.format = OSTREL_TEXTURE_BC1;
  EXPECT_EQ(Ostrel_RuntimeAtlasBuild(&atlas_, cb, &frame, 1, &compressed), 0);
  EXPECT_EQ(atlas_.pages, nullptr);
  EXPECT_EQ(atlas_.atlas.rects, nullptr);
  // None of the builds succeeded, so the shared command buffer is cancelled instead of submitted.
  Ostrel_CancelCommandBuffer(cb);
  OstrelRuntimeAtlas zero{};
  Ostrel_RuntimeAtlasRelease(&zero);
  Ostrel_RuntimeAtlasRelease(nullptr);
}

TEST_F(RuntimeAtlas, FramesTooManyForOnePageSpillOntoMore) {
  // Two frames of 2,045 x 2,045 (2,049 padded) cannot share a 4,096 page:
  // the first goes alone, the second takes the small frame along.
  std::vector<OstrelAtlasFrame> frames = {Frame(10, 10, 7), Frame(2045, 2045, 0), Frame(2045, 2045, -1)};
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_EQ(Ostrel_RuntimeAtlasBuild(&atlas_, cb, frames.data(), 3, &options_), 1);
  EXPECT_EQ(atlas_.atlas.page_count, 2);
  for (int p = 0; p < 2; ++p) {
    EXPECT_LE(atlas_.pages[p].width, 4096);
    EXPECT_LE(atlas_.pages[p].height, 4096);
    EXPECT_EQ(atlas_.pages[p].width % 4, 0);
    EXPECT_EQ(atlas_.pages[p].height % 4, 0);
  }
  // The arrays keep the caller's order whatever order the packer used: frame 0 is the small one
  // and lands on page 1, while frame 1 opens page 0.
  EXPECT_EQ(atlas_.atlas.pages[1], 0);
  EXPECT_EQ(atlas_.atlas.pages[2], 1);
  EXPECT_EQ(atlas_.atlas.pages[0], 1);
  // With pages of different sizes, the atlas-wide width is that of page 0.
  EXPECT_EQ(atlas_.atlas.width, atlas_.pages[0].width);
  EXPECT_EQ(atlas_.atlas.ids[2], -1);
  EXPECT_EQ(Ostrel_SpriteAtlasFindById(&atlas_.atlas, 7), 0);
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
  // The struct is built again below, so the first build's pages have to be released here or they
  // would be lost.
  Ostrel_RuntimeAtlasRelease(&atlas_);

  // Ids all -1: the array stays and finds nothing.
  OstrelAtlasFrame small[2] = {Frame(3, 3, -1), Frame(2, 2, -1)};
  cb = Ostrel_AcquireCommandBuffer();
  ASSERT_EQ(Ostrel_RuntimeAtlasBuild(&atlas_, cb, small, 2, &options_), 1);
  ASSERT_NE(atlas_.atlas.ids, nullptr);
  EXPECT_EQ(Ostrel_SpriteAtlasFindById(&atlas_.atlas, 0), -1);
  EXPECT_EQ(Ostrel_SubmitCommandBuffer(cb), 1);
}

}  // namespace
