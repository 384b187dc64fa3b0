/*
 * Checks the rectangle and polygon arithmetic with worked numbers. Right and bottom edges lie
 * outside a rectangle, so width is right - left and rectangles that merely touch do not overlap.
 * Most functions change the rectangle they are given, so several checks build on the result of the
 * one before and their order matters.
 */
#include "varnel/xrect.h"

#include <gtest/gtest.h>

#include <cstring>

static VarnelRect R(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  VarnelRect r;
  xrect_Set_Rect(&r, left, top, right, bottom);
  return r;
}

static void ExpectRect(const VarnelRect& r, int left, int top, int right, int bottom) {
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.bottom, bottom);
}

// The setter takes left before top while memory holds top first, so a brace initialiser and
// xrect_Set_Rect need different argument orders.
TEST(Rect, StorageOrderIsTopLeftBottomRight) {
  VarnelRect r = R(1, 2, 3, 4);
  int16_t raw[4];
  static_assert(sizeof raw == sizeof r);
  std::memcpy(raw, &r, sizeof r);
  EXPECT_EQ(raw[0], 2);
  EXPECT_EQ(raw[1], 1);
  EXPECT_EQ(raw[2], 4);
  EXPECT_EQ(raw[3], 3);
}

TEST(Rect, ClipEncloseAndEdges) {
  VarnelRect r = R(0, 0, 10, 10), clip = R(20, 20, 30, 30);
  EXPECT_EQ(xrect_Clip_Rect(&r, &clip), 0);
  EXPECT_EQ(r.right - r.left, 0);
  EXPECT_EQ(r.bottom - r.top, 0);

  r = R(0, 0, 10, 10);
  clip = R(5, -5, 20, 8);
  EXPECT_EQ(xrect_Clip_Rect(&r, &clip), 1);
  ExpectRect(r, 5, 0, 10, 8);

  // An empty rectangle adds nothing to a union: were it taken as the point (0, 0), the first
  // result would start at 0 instead of 5.
  VarnelRect empty{}, other = R(5, 5, 8, 8);
  xrect_Enclose_Rect(&empty, &other);
  ExpectRect(empty, 5, 5, 8, 8);
  VarnelRect grow = R(0, 0, 2, 2);
  xrect_Enclose_Rect(&grow, &other);
  ExpectRect(grow, 0, 0, 8, 8);
  VarnelRect nothing{};
  xrect_Enclose_Rect(&grow, &nothing);
  ExpectRect(grow, 0, 0, 8, 8);

  VarnelRect box = R(0, 0, 10, 10);
  EXPECT_EQ(xrect_Point_In_Rect(&box, 9, 9), 1);
  EXPECT_EQ(xrect_Point_In_Rect(&box, 10, 5), 0);
  EXPECT_EQ(xrect_Point_In_Rect(&box, 5, 10), 0);
  int16_t x = 10, y = -3;
  xrect_Clip_Point_To_Rect(&box, &x, &y);
  // Clipping lets a point rest on the right edge itself, so x = 10 stays although
  // xrect_Point_In_Rect rejects it.
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 0);

  VarnelRect touching = R(10, 0, 20, 10);
  EXPECT_EQ(xrect_Sect_Rect(&box, &touching), 0);
  VarnelRect overlapping = R(9, 9, 20, 20);
  EXPECT_EQ(xrect_Sect_Rect(&box, &overlapping), 1);
}

TEST(Rect, MoveInsetScaleFlipAlign) {
  VarnelRect r = R(10, 20, 30, 50);
  xrect_Origin_Rect(&r);
  ExpectRect(r, 0, 0, 20, 30);
  xrect_Offset_Rect(&r, 5, -5);
  ExpectRect(r, 5, -5, 25, 25);
  // A negative inset grows the rectangle: top goes from -5 to -6 and bottom from 25 to 26.
  xrect_Inset_Rect(&r, 2, -1);
  ExpectRect(r, 7, -6, 23, 26);
  // Scaling multiplies the coordinates themselves, so the position moves along with the size: left
  // 7 becomes 14.
  xrect_Scale_Rect(&r, 2, 3);
  ExpectRect(r, 14, -18, 46, 78);

  VarnelRect frame = R(0, 0, 100, 50), f = R(10, 5, 30, 15);
  // Mirrored within the frame: the new left is 100 - 30 = 70 and the new right 100 - 10 = 90.
  xrect_Flip_Rect(&f, &frame, 1, 0);
  ExpectRect(f, 70, 5, 90, 15);
  xrect_Flip_Rect(&f, &frame, 0, 1);
  ExpectRect(f, 70, 35, 90, 45);

  // Centre a 100-wide rect in a frame from 20 to 321.
  VarnelRect a = R(0, 0, 100, 10), wide = R(20, 0, 321, 40);
  // The spare width is 301 - 100 = 201; half of it, rounded down, is 100, added to the frame's
  // left of 20.
  xrect_Allign_Rect(&a, &wide, 1, 0);
  ExpectRect(a, 120, 0, 220, 10);
  // Against the right edge, keeping the offset as a margin; centring rounds down.
  VarnelRect b = R(4, 0, 14, 9);
  xrect_Allign_Rect(&b, &wide, 2, 1);
  ExpectRect(b, 307, 15, 317, 24);
  VarnelRect narrow = R(0, 0, 10, 3), c = R(0, 0, 15, 2);
  // Wider than its frame: half of 10 - 15 = -5 must round down to -3, where plain integer division
  // would give -2. The vertical mode 7 leaves top and bottom alone.
  xrect_Allign_Rect(&c, &narrow, 1, 7);
  ExpectRect(c, -3, 0, 12, 2);

  VarnelRect m;
  xrect_Max_Rect(&m);
  // The width of this rectangle is 65534, which no longer fits the int16_t of its fields.
  ExpectRect(m, -32767, -32767, 32767, 32767);
}

TEST(Rect, PolygonStoresXsThenYs) {
  VarnelPoly p, q;
  xrect_Set_Poly(&p, 1, 2, 3, 4, 5, 6, 7, 8);
  const int16_t expected[8] = {1, 3, 5, 7, 2, 4, 6, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.v[i], expected[i]);
  xrect_Copy_Poly(&q, &p);
  EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
}
