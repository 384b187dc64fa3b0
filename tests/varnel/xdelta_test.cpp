#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/byte_builder.h"
#include "varnel/xcolor.h"
#include "varnel/xdelta.h"
#include "varnel_canvas_fixture.h"

using vantis_test::DeltFromPicture;
using vantis_test::DeltWriter;

namespace {

// A 5x4 picture with holes, a fill stretch and both ends of every row used.
const std::vector<std::string> kPicture = {
    "12.34",
    "55555",
    "6.7.8",
    "..9..",
};

// What drawing kPicture at (x, y) inside the clip must leave in the 30x30
// block at (0, 0) of the screen.
std::vector<std::string> Expected(int x, int y, int left, int top, int right, int bottom) {
  std::vector<std::string> rows(30, std::string(30, '.'));
  for (int r = 0; r < (int)kPicture.size(); ++r)
    for (int c = 0; c < (int)kPicture[r].size(); ++c) {
      int px = x + c, py = y + r;
      if (kPicture[r][c] == '.' || px < left || px >= right || py < top || py >= bottom) continue;
      if (px >= 0 && px < 30 && py >= 0 && py < 30) rows[py][px] = kPicture[r][c];
    }
  return rows;
}

}  // namespace

using DeltTest = VarnelCanvasTest;

TEST_F(DeltTest, ClippedDecodeCutsAtEveryEdge) {
  for (bool runs : {false, true}) {
    std::vector<uint8_t> image = DeltFromPicture(0, 0, kPicture, runs);
    ASSERT_EQ(xdelta_Check_Image(image.data(), (uint32_t)image.size(), nullptr, 0), 1);
    // Inside, across each edge, across two corners, and outside.
    const int positions[][2] = {{12, 12}, {8, 12}, {17, 12}, {12, 8}, {12, 18},
                                {7, 7},   {18, 18}, {4, 12}, {12, 20}};
    for (const auto& p : positions) {
      std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
      SetClip(10, 10, 20, 20);
      xdelta_Delta_Clip((int16_t)p[0], (int16_t)p[1], image.data() + 8);
      EXPECT_EQ(Screen(0, 0, 30, 30), Expected(p[0], p[1], 10, 10, 20, 20))
          << "at " << p[0] << "," << p[1] << (runs ? " runs" : " plain");
    }
    // The unclipped decoder gives the same picture inside the clip.
    std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
    xdelta_Delta_Image(12, 12, image.data() + 8);
    EXPECT_EQ(Screen(0, 0, 30, 30), Expected(12, 12, 0, 0, 640, 480));
  }
}

TEST_F(DeltTest, SegmentDetails) {
  // A plain segment of 5 pixels at x = -3 shows its last 2 pixels.
  std::vector<uint8_t> plain = DeltWriter(-3, 0, 1, 0).Plain(-3, 0, {1, 2, 3, 4, 5}).Build();
  SetClip(0, 0, 640, 480);
  xdelta_Delta_Clip(0, 0, plain.data() + 8);
  EXPECT_EQ(Screen(0, 0, 3, 1), (std::vector<std::string>{"45."}));

  // Fill and copy runs, and a zero code that consumes one byte.
  std::vector<uint8_t> runs =
      DeltWriter(0, 0, 5, 0).RawRuns(0, 0, 5, {0x07, 0x2A, 0x00, 0x04, 0x11, 0x22}).Build();
  ASSERT_EQ(xdelta_Check_Image(runs.data(), (uint32_t)runs.size(), nullptr, 0), 1);
  xdelta_Delta_Image(100, 50, runs.data() + 8);
  const uint8_t* row = xcanvas_Get_Screen_Buffer() + 50 * 640 + 100;
  EXPECT_EQ(std::vector<uint8_t>(row, row + 6), (std::vector<uint8_t>{0x2A, 0x2A, 0x2A, 0x11, 0x22, kBackground}));

  // An image whose first word is the end draws nothing.
  std::vector<uint8_t> empty = DeltWriter(0, 0, 0, 0).Build();
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  xdelta_Delta_Image(10, 10, empty.data() + 8);
  xdelta_Delta_Clip(10, 10, empty.data() + 8);
  EXPECT_EQ(ChangedPixels(), 0);

  // With clip bottom 100, a row-100 segment and everything after it stay undrawn.
  std::vector<uint8_t> rows = DeltWriter(0, 0, 0, 101).Plain(0, 99, {1}).Plain(0, 100, {2}).Plain(0, 101, {3}).Build();
  SetClip(0, 0, 640, 100);
  xdelta_Delta_Clip(0, 0, rows.data() + 8);
  EXPECT_EQ(ChangedPixels(), 1);
}

TEST_F(DeltTest, SilhouettesPaintEveryCoveredPixel) {
  // Stored pixels of 0 are still covered.
  std::vector<uint8_t> image = DeltWriter(0, 0, 3, 1).Plain(0, 0, {0, 0, 0}).Runs(1, 1, {0, 0, 9}).Build();
  xcolor_Delta_Color_Image(image.data() + 8, 5, 5, 7);
  EXPECT_EQ(Screen(5, 5, 4, 2), (std::vector<std::string>{"777.", ".777"}));
  // Clipped (inclusive clip), and colour 0 draws nothing in the clipped form.
  std::memset(xcanvas_Get_Screen_Buffer(), kBackground, 640 * 480);
  xcolor_Delta_Color_Clip(image.data() + 8, 5, 5, 6, 5, 7, 5, 3);
  EXPECT_EQ(Screen(5, 5, 4, 2), (std::vector<std::string>{".33.", "...."}));
  xcolor_Delta_Color_Clip(image.data() + 8, 5, 5, 0, 0, 639, 479, 0);
  EXPECT_EQ(Screen(5, 5, 4, 2), (std::vector<std::string>{".33.", "...."}));
  uint8_t target[4] = {1, 1, 1, 1};
  const uint8_t source[4] = {0, 5, 0, 6};
  xcolor_Copy_Transparent(target, source, 4);
  EXPECT_EQ(std::vector<uint8_t>(target, target + 4), (std::vector<uint8_t>{1, 5, 1, 6}));
}

TEST_F(DeltTest, DamagedImagesAreRefused) {
  using vantis_test::PutU16At;
  std::vector<uint8_t> good = DeltWriter(0, 0, 9, 3).Plain(0, 0, {1, 2, 3}).Runs(2, 3, {4, 4, 4, 4, 5}).Build();
  ASSERT_EQ(xdelta_Check_Image(good.data(), (uint32_t)good.size(), nullptr, 0), 1);
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
  };
  std::vector<Case> cases;
  cases.push_back({"no room for the header", std::vector<uint8_t>(good.begin(), good.begin() + 6)});
  cases.push_back({"no end word", std::vector<uint8_t>(good.begin(), good.end() - 2)});
  cases.push_back({"plain data past the end", std::vector<uint8_t>(good.begin(), good.begin() + 12)});
  cases.push_back({"run codes past the end", std::vector<uint8_t>(good.begin(), good.end() - 3)});
  auto patched = [&](size_t offset, uint16_t value) {
    std::vector<uint8_t> copy = good;
    PutU16At(copy, offset, value);
    return copy;
  };
  cases.push_back({"segment left of the bounds", patched(10, (uint16_t)-1)});
  cases.push_back({"segment past the right bound", patched(10, 8)});
  cases.push_back({"row below the bounds", patched(12, 4)});
  cases.push_back({"row above the bounds", patched(12, (uint16_t)-1)});
  cases.push_back({"length past the bounds", patched(8, 200 << 1)});
  cases.push_back({"runs short of the length", patched(17, 6 << 1 | 1)});
  cases.push_back({"runs beyond the length",
                   DeltWriter(0, 0, 9, 0).RawRuns(0, 0, 3, {0x09, 7}).Build()});
  cases.push_back({"segment longer than the scratch buffer",
                   DeltWriter(0, 0, 30000, 0).RawRuns(0, 0, 28161, std::vector<uint8_t>(222, 0xFF)).Build()});
  for (const Case& c : cases) {
    char message[256] = "";
    EXPECT_EQ(xdelta_Check_Image(c.image.data(), (uint32_t)c.image.size(), message, sizeof message), 0) << c.what;
    EXPECT_NE(message[0], 0) << c.what;
  }
  EXPECT_EQ(xdelta_Check_Image(nullptr, 0, nullptr, 0), 0);
}
