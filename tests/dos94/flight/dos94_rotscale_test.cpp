/*
 * Follows bitmap requests from the depth-ordered queue, through the scale calculation, to rotated
 * and scaled pixels in the background buffer. The drawing tests depend on state set beforehand:
 * colours and mirroring in SetUp, then the angle through preparefastdraw, which must come before
 * rotatescaleimage because the draw call takes no angle. Background pixels still holding 247 count
 * as unpainted. A draw returns 1 when the image is valid, even if nothing is visible, and 0 when
 * its data is refused. The last test runs the whole path, including how a refused image is
 * reported as a failure of the run.
 */
#include "dos94/flight/dos94_rotscale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_raster.h"
#include "dos_view.h"
#include "game98/world/flightobj.h"
#include "port/run/run.h"
#include "support/dos_shape.h"

namespace {

using vantis_test::DosSpriteImage;

Dos94BitmapRequest Request(int32_t depth, uint16_t tag = 1) {
  Dos94BitmapRequest r = {};
  r.drawTag = tag;
  r.depth = depth;
  return r;
}

TEST(DosBitmapQueue, TheFarthestComesFirstAndThe33rdIsDropped) {
  // The eye record sits directly behind the queue so that a 33rd request written past the queue's
  // end would change it and be noticed.
  struct {
    Dos94BitmapQueue queue;
    Dos94EyeRecord eye;
  } ws = {};
  const Dos94EyeRecord eye = {{1, 2, 3}, {4, 5, 6}};
  ws.eye = eye;
  Dos94BitmapQueue_Begin(&ws.queue);
  // Depths run from 1000 to 1032, so the request that finds the queue full is also the farthest.
  // It is still dropped: a full queue doesn't evict a nearer entry to make room.
  for (int i = 0; i < 33; ++i) {
    const Dos94BitmapRequest r = Request(1000 + i, static_cast<uint16_t>(i));
    Dos94_ANIM_add_bitmap_draw(&ws.queue, &r);
  }
  EXPECT_EQ(ws.queue.count, 32);
  EXPECT_EQ(std::memcmp(&ws.eye, &eye, sizeof eye), 0);
  Dos94BitmapRequest out = {};
  ASSERT_EQ(Dos94BitmapQueue_Next(&ws.queue, &out), 1);
  EXPECT_EQ(out.drawTag, 31) << "the farthest kept request";

  // Starting again discards the requests still waiting from the first part; otherwise they would
  // come out mixed with these three.
  Dos94BitmapQueue_Begin(&ws.queue);
  for (int32_t depth : {500, 100, 300}) {
    const Dos94BitmapRequest r = Request(depth);
    Dos94_ANIM_add_bitmap_draw(&ws.queue, &r);
  }
  std::vector<int32_t> order;
  while (Dos94BitmapQueue_Next(&ws.queue, &out)) order.push_back(out.depth);
  EXPECT_EQ(order, (std::vector<int32_t>{500, 300, 100}));
  // The count goes to -1 once the queue has been emptied, which tells a drained queue from one
  // that has just been started.
  EXPECT_EQ(ws.queue.count, -1);
  EXPECT_EQ(Dos94BitmapQueue_Next(&ws.queue, &out), 0);
  const Dos94BitmapRequest late = Request(1);
  Dos94_ANIM_add_bitmap_draw(&ws.queue, &late);
  EXPECT_EQ(ws.queue.count, -1) << "a drained queue takes nothing until the next frame";
}

TEST(DosRotScale, ScaleDividesBySixteenthsOfDepth) {
  struct Case {
    int32_t depth;
    uint16_t base, scale, expected;
  };
  // The results equal base x scale / depth, with depth taken as at least 256 and the result held
  // to at most 1024. So 1000 x 256 / 2560 = 100, 300 x 512 / 256 = 600 at depth 255, and 60000 at
  // depth 100 is cut to 1024.
  const Case cases[] = {
      {2560, 1000, 256, 100}, {100, 1000, 256, 1000}, {100, 60000, 256, 1024}, {2560, 1000, 128, 50},
      {255, 300, 512, 600},   {1 << 24, 60000, 256, 0},  // divisor 0xFF00, never 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(Dos94_ROTSCALE_calcscale(c.depth, c.base, c.scale), c.expected) << c.depth << " " << c.base;
}

class DosRotScaleDraw : public vantis_test::DosViewTest {
 protected:
  void SetUp() override {
    DosViewTest::SetUp();
    // Image value i shows up as 100 + i, so a background pixel tells which image value was painted
    // there, and none of these colours can be mistaken for 247.
    for (uint8_t i = 0; i < 16; ++i) colours_[i] = static_cast<uint8_t>(100 + i);
    Dos94_ROTSCALE_preparecolor(colours_);
    Dos94_ROTSCALE_setmirror(1);
  }
  int Draw(int32_t x, int32_t y, uint16_t scale, uint16_t angle, const std::vector<uint8_t>& image) {
    Dos94_ROTSCALE_preparefastdraw(angle, 2);
    return Dos94_ROTSCALE_rotatescaleimage(x, y, scale, image.data(), static_cast<uint32_t>(image.size()));
  }
  // An 8 x 6 image whose every pixel differs from its half-turn partner.
  static std::vector<uint8_t> Arrow() {
    std::vector<std::vector<uint8_t>> rows;
    for (uint8_t r = 0; r < 6; ++r) {
      std::vector<uint8_t> row;
      // Values run from 1 to 14. Pixel k has 47 - k as its half-turn partner; the two indices
      // differ by an odd number, which is no multiple of 14, so the two values differ.
      for (uint8_t c = 0; c < 8; ++c) row.push_back(static_cast<uint8_t>(1 + (r * 8 + c) % 14));
      rows.push_back(row);
    }
    return DosSpriteImage(-4, -3, 4, 3, 0, rows);
  }
  std::vector<uint8_t> Snapshot() {
    return std::vector<uint8_t>(W()->background, W()->background + 320 * 190);
  }
  uint8_t colours_[16];
};

TEST_F(DosRotScaleDraw, AtAngleZeroTheImageSitsAroundItsCentreInMapColours) {
  ASSERT_EQ(Draw(100, 95, 256, 0, Arrow()), 1);
  // The centre lies between mirrored rows 95 and 96 (background rows 94 and
  // 93): the walk's first line is the anchor's plus the top-left corner's 3,
  // so the six image rows cover background rows 91 .. 96, the eight columns
  // screen x 96 .. 103.
  EXPECT_EQ(Background(96, 91), 100 + 1) << "top-left pixel";
  EXPECT_EQ(Background(103, 91), 100 + 8) << "top-right pixel";
  // The bottom-left pixel has index 5 x 8 = 40, and 40 % 14 = 12, so its value is 13 and its
  // colour 113.
  EXPECT_EQ(Background(96, 96), 100 + 1 + (5 * 8) % 14) << "bottom-left pixel";
  EXPECT_EQ(Background(95, 91), 247);
  EXPECT_EQ(Background(104, 91), 247);
  EXPECT_EQ(Background(96, 90), 247);
  EXPECT_EQ(Background(96, 97), 247);
  EXPECT_EQ(R().control.nextLine, 2) << "one line number taken";
}

// An image whose rows are a pixel longer and one more than its edges are
// apart (edges -4 .. 4 and -3 .. 3, rows of 9 pixels, 7 rows: the shape the
// flight tests' installations give their bitmaps) is painted whole: 9
// columns, 7 rows, all within the box the margin widens.
TEST_F(DosRotScaleDraw, RunsAndRowsPastTheEdgesArePainted) {
  std::vector<std::vector<uint8_t>> rows(7, std::vector<uint8_t>(9, 2));
  // A different value in the very last pixel shows that both the extra column and the extra row
  // are read from the right place.
  rows[6][8] = 5;
  ASSERT_EQ(Draw(100, 95, 256, 0, DosSpriteImage(-4, -3, 4, 3, 0, rows)), 1);
  EXPECT_EQ(Background(96, 91), 102) << "top-left pixel";
  EXPECT_EQ(Background(104, 91), 102) << "the ninth column";
  EXPECT_EQ(Background(96, 97), 102) << "the seventh row";
  EXPECT_EQ(Background(104, 97), 105) << "the last row's last pixel";
  EXPECT_EQ(Background(105, 91), 247);
  EXPECT_EQ(Background(96, 98), 247);
  EXPECT_EQ(Background(95, 91), 247);
  EXPECT_EQ(Background(96, 90), 247);
}

TEST_F(DosRotScaleDraw, AHalfTurnTurnsTheImageAboutItsCentre) {
  ASSERT_EQ(Draw(150, 80, 512, 0, Arrow()), 1);
  const std::vector<uint8_t> upright = Snapshot();
  // The buffer is wiped so that the second snapshot holds the turned image alone; leftovers of the
  // upright one could satisfy the comparison.
  std::memset(W()->background, 247, 320 * 190);
  ASSERT_EQ(Draw(150, 80, 512, 0x8000, Arrow()), 1);
  const std::vector<uint8_t> turned = Snapshot();
  int painted = 0;
  for (int32_t row = 0; row < 190; ++row)
    for (int32_t x = 0; x < 320; ++x) {
      const uint8_t a = upright[row * 320 + x];
      if (a == 247) continue;
      ++painted;
      // About the anchor, the top-left corner of its pixel: screen x
      // mirrors about 150 - 0.5, mirrored y (189 - row) about 80 + 0.5.
      const int32_t tx = 2 * 150 - 1 - x, ty = 2 * 80 + 1 - (189 - row);
      // For example, the pixel at x 150, row 109 has mirrored y 80; its partner is x 149, mirrored
      // y 81, which is row 108.
      ASSERT_EQ(turned[(189 - ty) * 320 + tx], a) << x << "," << row;
    }
  // Without this count the loop would also pass if the first draw had painted nothing.
  EXPECT_GT(painted, 150) << "twice the size: 16 x 12 pixels";
}

TEST_F(DosRotScaleDraw, ShallowEndsWhereTheCorrectedSlopeReachesOne) {
  // The limit applies within a quarter turn: 0x61FF and 0xE1FF both reduce to 0x21FF and stay
  // shallow, while 0x6200 reduces to 0x2200 and is steep. 0x2200 is about 47.8 degrees, with a
  // tangent near 282 / 256.
  for (uint16_t angle : {0x21FF, 0x2200, 0x61FF, 0x6200, 0xE1FF}) {
    Dos94_ROTSCALE_preparefastdraw(angle, 1);
    const Dos94RotBlock* b = Dos94_ROTSCALE_currentblock();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->steep, (angle & 0x3FFF) >= 0x2200 ? 1 : 0) << std::hex << angle;
    EXPECT_EQ(b->angle, angle);
  }
  // A quarter turn: the image's x runs up the screen, stretched by 282 / 256.
  Dos94_ROTSCALE_preparefastdraw(0x4000, 0);
  int32_t x = 0, y = 0;
  Dos94_ROTSCALE_adjustedcorner(Dos94_ROTSCALE_currentblock(), 256, 100, 0, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 91) << "100 x 233 / 256";
  Dos94_ROTSCALE_adjustedcorner(Dos94_ROTSCALE_currentblock(), 256, 0, 100, &x, &y);
  EXPECT_EQ(x, 110) << "100 x 282 / 256";
  EXPECT_EQ(y, 0);
}

TEST_F(DosRotScaleDraw, InvalidImagesFailAndEmptyOnesDrawNothing) {
  EXPECT_EQ(Draw(100, 95, 256, 0, {1, 2, 3, 4}), 0) << "shorter than its header";
  EXPECT_EQ(Draw(100, 95, 256, 0, DosSpriteImage(-4, -3, 4, 3, 0, {{1, 2, 3}}, false)), 0) << "no end mark";
  std::vector<uint8_t> cut = DosSpriteImage(-4, -3, 4, 3, 0, {{1, 2, 3}});
  cut[5] = 9;  // a row count past the end
  EXPECT_EQ(Draw(100, 95, 256, 0, cut), 0);
  // An image without rows is valid data, so it succeeds, unlike the three above.
  EXPECT_EQ(Draw(100, 95, 256, 0, DosSpriteImage(-4, -3, 4, 3, 0, {})), 1);
  // One look at the end covers all the calls above: a refused image must not leave part of itself
  // behind.
  EXPECT_EQ(Snapshot(), std::vector<uint8_t>(320 * 190, 247));
}

TEST_F(DosRotScaleDraw, ASpriteOffTheViewTakesNoLineNumber) {
  const uint16_t before = R().control.nextLine;
  EXPECT_EQ(Draw(-1000, 95, 256, 0x1234, Arrow()), 1);
  EXPECT_EQ(Draw(100, 5000, 256, 0, Arrow()), 1);
  EXPECT_EQ(R().control.nextLine, before);
  // The line record stores the eye offsets divided by 32: 64 becomes x 2 and 3200 becomes z 100.
  W()->eyeRecord.offset[0] = 64, W()->eyeRecord.offset[2] = 3200;
  R().control.drawTag = 0x3000;
  EXPECT_EQ(Draw(1, 95, 256, 0, Arrow()), 1) << "partly in view";
  ASSERT_EQ(R().control.nextLine, before + 1);
  const Dos94RasterLine& line = R().lines[before];
  EXPECT_EQ(line.x, 2);
  EXPECT_EQ(line.z, 100);
  EXPECT_EQ(line.drawTag, 0x3000);
  EXPECT_EQ(line.colour, 0);
  // With its centre at x 1 the image starts at x -3, so three columns are cut off and the fourth,
  // of value 4, lands on x 0.
  EXPECT_EQ(Background(0, 91), 100 + 4) << "column 3 of the image at x 0";
}

TEST_F(DosRotScaleDraw, TheQueueDrawsFarthestFirstAndFailsTheFlightOnABadImage) {
  const std::vector<uint8_t> near = DosSpriteImage(-2, -2, 2, 2, 0, {{3, 3, 3, 3}, {3, 3, 3, 3}});
  const std::vector<uint8_t> far = DosSpriteImage(-4, -4, 4, 4, 0, std::vector<std::vector<uint8_t>>(8, {5, 5, 5, 5, 5, 5, 5, 5}));
  ASSERT_TRUE(InstallModel(60, "BMAP", vantis_test::DosBitmapSet({near, far, {0, 0, 0, 0, 0, 1, 0}})));
  Dos94ModelSlot* slot = Dos94Assets_Model(60);
  slot->remap = colours_;
  Dos94BitmapQueue_Begin(&W()->bitmaps);
  Dos94BitmapRequest a = Request(100), b = Request(200);
  // The high byte of the bitmap number picks the model and the low byte the frame, here frame 0
  // for the near image and frame 1 for the far one.
  a.bitmap = 60 << 8 | 0, b.bitmap = 60 << 8 | 1;
  a.x = b.x = 100, a.y = b.y = 95;
  // Below depth 256 the scale is the slot's size: keep both at their own size.
  a.scale = b.scale = static_cast<uint16_t>(256 * 256 / (slot->size ? slot->size : 256));
  // The near image is queued first, so drawing in order of arrival would put the far one on top
  // and fail below.
  Dos94_ANIM_add_bitmap_draw(&W()->bitmaps, &a);
  Dos94_ANIM_add_bitmap_draw(&W()->bitmaps, &b);
  KsRun_Begin();
  Dos94_ANIM_sort_and_draw_bitmaps();
  EXPECT_STREQ(KsRun_FailureMessage(), "");
  // Background row 93 holds the near image's second row (its first lies
  // above the anchor's row 94 by two).
  EXPECT_EQ(Background(100, 93), 103) << "the near image is drawn over the far one";
  // The near image spans x 98 to 101 and the far one 96 to 103, so the far colour still shows at
  // 97.
  EXPECT_EQ(Background(97, 93), 105);

  Dos94BitmapQueue_Begin(&W()->bitmaps);
  Dos94BitmapRequest bad = Request(100);
  bad.bitmap = 60 << 8 | 2;
  bad.scale = 256;
  Dos94_ANIM_add_bitmap_draw(&W()->bitmaps, &bad);
  Dos94_ANIM_sort_and_draw_bitmaps();
  EXPECT_STREQ(KsRun_FailureMessage(), "Kestra 1994 bitmap model 60 (M060), frame 2: invalid bitmap data");
  // A new run is begun so that the failure provoked here doesn't carry over into later tests.
  KsRun_Begin();
}

}  // namespace
