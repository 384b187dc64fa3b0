/*
 * Tests the colour quantizer in two parts: packing pixel packets into runs, and reducing a
 * texture's colours to a 6-bit palette. The palette tests initialise the colour tree, feed it a
 * Level through Classify and read the result with Export. The tree lives in globals that Export
 * tears down, so counts and errors have to be checked between those two calls. Expected palette
 * values are 8-bit means divided by 4, listed in tree order rather than in the order the colours
 * were added.
 */
#include "game98/render/image_quantizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

uint16_t Rgb565(int r8, int g8, int b8) { return (uint16_t)((r8 >> 3) << 11 | (g8 >> 2) << 5 | (b8 >> 3)); }

// A texture level whose texels name the given colours, each repeated.
struct Level {
  std::vector<uint8_t> texels;
  uint16_t colours[256] = {};
  // Finds the entry that already holds this colour, or else the first free one. Zero marks a free
  // entry, so black must not be added ahead of other colours, and a level holds at most 256
  // distinct colours. Components should be multiples of 8, 4 and 8, since Rgb565 drops the lower
  // bits.
  void Add(int r8, int g8, int b8, int repeat) {
    uint8_t index = 0;
    while (index < 255 && colours[index] != 0 && colours[index] != Rgb565(r8, g8, b8)) ++index;
    colours[index] = Rgb565(r8, g8, b8);
    texels.insert(texels.end(), repeat, index);
  }
  void Classify() const { ImageQuantizer_ClassifyIndexed16BppImage(texels.data(), colours, (uint32_t)texels.size(), 1); }
};

std::vector<int> Triplet(const std::vector<uint8_t>& out, int i) { return {out[3 * i], out[3 * i + 1], out[3 * i + 2]}; }

// The palette of n entries, over a buffer that held other bytes before.
std::vector<uint8_t> Export(int n) {
  // 0xAA is 170, above the 6-bit maximum of 63, so an entry the export leaves unwritten cannot
  // pass for a real colour.
  std::vector<uint8_t> out(3 * n, 0xAA);
  ImageQuantizer_ExportPalette6BitAndDestroy(n, 8, out.data());
  return out;
}

ImageQuantizerPacket Packet(uint8_t r, uint8_t g, uint8_t b, uint8_t run, uint16_t index = 0) {
  return ImageQuantizerPacket{r, g, b, run, index};
}

class ImageQuantizer : public ::testing::Test {
 protected:
  // Frees the tree of a test that never exports, such as the depth test. It also runs after Export
  // has already destroyed the tree.
  void TearDown() override { ImageQuantizer_ExportPalette6BitAndDestroy(0, 0, nullptr); }
};

TEST_F(ImageQuantizer, RunPackingJoinsEqualPixelsIntoRunsOfAtMost256) {
  // A run length counts the pixels after the first: 600 equal pixels split into 256 + 256 + 88,
  // stored as 255, 255 and 87. In the third case runs of 2 and 1 stand for 3 + 2 equal pixels,
  // stored as 4, and columns is the pixel total of 6, not the packet count. When indices are
  // ignored, the joined run keeps the first one.
  const struct {
    std::vector<ImageQuantizerPacket> in;
    int32_t columns, compare_index;
    std::vector<ImageQuantizerPacket> want;
  } cases[] = {
      {std::vector<ImageQuantizerPacket>(600, Packet(8, 4, 8, 0)), 600, 0,
       {Packet(8, 4, 8, 255), Packet(8, 4, 8, 255), Packet(8, 4, 8, 87)}},
      {{Packet(1, 2, 3, 0), Packet(1, 2, 3, 0), Packet(9, 2, 3, 0), Packet(1, 2, 3, 0)}, 4, 0,
       {Packet(1, 2, 3, 1), Packet(9, 2, 3, 0), Packet(1, 2, 3, 0)}},
      // Packets already holding runs are taken apart pixel by pixel.
      {{Packet(5, 5, 5, 2), Packet(5, 5, 5, 1), Packet(6, 6, 6, 0)}, 6, 0, {Packet(5, 5, 5, 4), Packet(6, 6, 6, 0)}},
      // With the flag set, runs also compare the index.
      {{Packet(5, 5, 5, 0, 1), Packet(5, 5, 5, 0, 2)}, 2, 1, {Packet(5, 5, 5, 0, 1), Packet(5, 5, 5, 0, 2)}},
      {{Packet(5, 5, 5, 0, 1), Packet(5, 5, 5, 0, 2)}, 2, 0, {Packet(5, 5, 5, 1, 1)}},
  };
  for (const auto& c : cases) {
    ImageQuantizerImage* image = ImageQuantizer_AllocateImage();
    ASSERT_NE(image, nullptr);
    image->columns = c.columns;
    image->rows = 1;
    image->compareIndex = c.compare_index;
    image->packetCount = (uint32_t)c.in.size();
    // The image takes this block over: the test never frees it, and reads image->packets afresh
    // after packing.
    image->packets = static_cast<ImageQuantizerPacket*>(std::malloc(c.in.size() * sizeof(ImageQuantizerPacket)));
    std::copy(c.in.begin(), c.in.end(), image->packets);
    ImageQuantizer_CompressPixelRuns(image);
    // Stops here on a wrong count, so the loop below cannot read past the packed runs.
    ASSERT_EQ(image->packetCount, c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      const ImageQuantizerPacket &got = image->packets[i], &want = c.want[i];
      EXPECT_EQ(std::vector<int>({got.red, got.green, got.blue, got.runLength, got.index}),
                std::vector<int>({want.red, want.green, want.blue, want.runLength, want.index}))
          << i;
    }
    ImageQuantizer_DestroyImage(image);
  }
  ImageQuantizer_DestroyImage(nullptr);
}

TEST_F(ImageQuantizer, ATextureOfOneColourGivesOneEntryAndTheRestOfThePaletteIsBlack) {
  ImageQuantizer_w_InitializeColorTree(192, 8);
  Level level;
  level.Add(200, 100, 48, 300);
  level.Classify();
  // These globals are read before Export, which leaves the root null.
  EXPECT_EQ(g_imageQuantizerColorCount, 1u);
  EXPECT_EQ(g_imageQuantizerNodeCount, 9u);  // the root and one node per level
  EXPECT_EQ(g_imageQuantizerRoot->error, 300 * 196608.0);
  const std::vector<uint8_t> out = Export(192);
  // 200, 100 and 48 pass through 5-6-5 unchanged, and a quarter of each gives 50, 25 and 12.
  EXPECT_EQ(Triplet(out, 0), (std::vector<int>{50, 25, 12}));
  for (size_t i = 3; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(g_imageQuantizerRoot, nullptr);
}

TEST_F(ImageQuantizer, DepthIsKeptBetweenTwoAndEight) {
  const struct {
    int32_t asked, kept;
  } cases[] = {{0, 2}, {1, 2}, {2, 2}, {5, 5}, {8, 8}, {9, 8}};
  for (const auto& c : cases) {
    ImageQuantizer_InitializeColorTree(c.asked);
    EXPECT_EQ(g_imageQuantizerMaxTreeDepth, c.kept) << c.asked;
  }
}

TEST_F(ImageQuantizer, ColoursThatDifferOnlyBelowTheDepthShareALeafAndComeOutAsTheirMean) {
  ImageQuantizer_InitializeColorTree(1);  // limited to 2: red bits 7 and 6 decide
  Level level;
  level.Add(128, 0, 0, 3);  // 10000000
  level.Add(184, 0, 0, 1);  // 10111000
  level.Add(64, 0, 0, 1);   // 01000000: another leaf
  level.Classify();
  EXPECT_EQ(g_imageQuantizerColorCount, 2u);
  const std::vector<uint8_t> out = Export(4);
  // Red 64 was added last but comes first, because its top bits 01 sort before 10.
  EXPECT_EQ(Triplet(out, 0), (std::vector<int>{16, 0, 0}));
  // 142 / 4 gives 35. A mean that ignored the texel counts would be 156 and give 39.
  EXPECT_EQ(Triplet(out, 1), (std::vector<int>{35, 0, 0}));  // (3 x 128 + 184 + 2) / 4 = 142, rounded half up
  EXPECT_EQ(Triplet(out, 2), (std::vector<int>{0, 0, 0}));
}

TEST_F(ImageQuantizer, ReductionMergesTheNearestColoursFirstDownToTheCountWanted) {
  ImageQuantizer_InitializeColorTree(8);
  Level level;
  // The four groups already differ in the top bits of their components, so each sits under its own
  // child of the root and can shrink to one entry without mixing with another.
  for (int red : {200, 208, 216, 224}) level.Add(red, 0, 0, 2);
  for (int green : {200, 204, 208, 212}) level.Add(0, green, 0, 2);
  for (int blue : {40, 48, 56, 64}) level.Add(0, 0, blue, 2);
  level.Add(240, 248, 248, 3);
  level.Add(248, 252, 248, 3);
  level.Classify();
  ASSERT_EQ(g_imageQuantizerColorCount, 14u);
  const std::vector<uint8_t> out = Export(4);
  // Each group's mean, in tree order (blue, green, red, white).
  EXPECT_EQ(Triplet(out, 0), (std::vector<int>{0, 0, 13}));
  // The green mean is 206, and 206 / 4 drops its fraction to give 51.
  EXPECT_EQ(Triplet(out, 1), (std::vector<int>{0, 51, 0}));
  EXPECT_EQ(Triplet(out, 2), (std::vector<int>{53, 0, 0}));
  EXPECT_EQ(Triplet(out, 3), (std::vector<int>{61, 62, 62}));
}

TEST_F(ImageQuantizer, AWantedCountAtOrAboveTheColoursKeepsEveryColour) {
  ImageQuantizer_InitializeColorTree(8);
  Level level;
  level.Add(8, 4, 0, 1);
  level.Add(16, 4, 0, 1);
  level.Add(24, 4, 0, 1);
  level.Classify();
  // Three entries for three colours leaves nothing to merge. The reds are one 5-bit step apart, so
  // joining two of them would show in the values below.
  const std::vector<uint8_t> out = Export(3);
  EXPECT_EQ(Triplet(out, 0), (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(Triplet(out, 1), (std::vector<int>{4, 1, 0}));
  EXPECT_EQ(Triplet(out, 2), (std::vector<int>{6, 1, 0}));
}

}  // namespace
