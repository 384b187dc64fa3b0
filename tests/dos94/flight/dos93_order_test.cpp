#include "dos94/flight/dos93_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// An object whose axes are the world's: side +x, forward +y, up +z.
Dos93OrderInput Upright(uint16_t type, int32_t x, int32_t y, int32_t z) {
  Dos93OrderInput in = {};
  in.type = type;
  in.offset[0] = x, in.offset[1] = y, in.offset[2] = z;
  in.side[0] = 32767, in.forward[1] = 32767, in.up[2] = 32767;
  in.starshipDetail = 100;
  in.turn = 0;
  return in;
}

std::vector<int> Order(const Dos93Order& o) { return std::vector<int>(o.order, o.order + o.length); }

TEST(Dos93Order, EveryOrderHoldsEachComponentOnce) {
  const struct {
    uint16_t type;
    int length;
  } types[] = {{1, 5}, {2, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {12, 3}, {17, 3}, {9, 4},
               {13, 2}, {14, 4}, {15, 7}, {16, 13}, {119, 13}, {118, 6}};
  std::mt19937 rng(13);
  for (const auto& t : types)
    for (int i = 0; i < 20000; ++i) {
      Dos93OrderInput in = {};
      in.type = t.type;
      for (int k = 0; k < 3; ++k) in.offset[k] = static_cast<int32_t>(rng()) >> (rng() % 31);
      for (int16_t* row : {in.side, in.forward, in.up})
        for (int k = 0; k < 3; ++k) row[k] = static_cast<int16_t>(rng());
      in.turn = static_cast<int16_t>(rng() % 256);
      in.starshipDetail = 1 << 20;  // near enough for the ordered forms
      Dos93Order o;
      ASSERT_EQ(Dos93_ComponentOrder(&in, &o), 1) << t.type;
      ASSERT_EQ(o.single, 0);
      ASSERT_EQ(o.length, t.length) << t.type;
      std::vector<int> sorted = Order(o);
      std::sort(sorted.begin(), sorted.end());
      for (int c = 0; c < t.length; ++c) ASSERT_EQ(sorted[c], c) << "type " << t.type << " component " << c;
    }
}

TEST(Dos93Order, TheStatedCases) {
  Dos93Order o;
  // A type-1 craft seen from above and well to its right.
  EXPECT_EQ(Dos93_ComponentOrder(nullptr, &o), 0);
  Dos93OrderInput in = Upright(1, 4000, 0, 3000);
  ASSERT_EQ(Dos93_ComponentOrder(&in, &o), 1);
  EXPECT_EQ(Order(o), (std::vector<int>{3, 4, 0, 1, 2}));
  // A far type-13 ship: its single far mesh with draw tag + 0x7000; nearer, two components.
  in = Upright(13, 0, 100, 0);
  in.eyeZ = 100 * 32768 + 1;
  ASSERT_EQ(Dos93_ComponentOrder(&in, &o), 1);
  EXPECT_EQ(o.single, 1);
  EXPECT_EQ(o.component, 2);
  EXPECT_EQ(o.tagOffset, 0x7000);
  EXPECT_EQ(o.detail16, 1);
  in.eyeZ = 100 * 32768;
  ASSERT_EQ(Dos93_ComponentOrder(&in, &o), 1);
  EXPECT_EQ(o.length, 2);
  // Types 3, 8, 10 and 11 draw component 0 alone; type 0 nothing.
  for (uint16_t type : {3, 8, 10, 11}) {
    in = Upright(type, 1, 1, 1);
    ASSERT_EQ(Dos93_ComponentOrder(&in, &o), 1);
    EXPECT_EQ(o.single, 1);
    EXPECT_EQ(o.component, 0);
  }
  in = Upright(0, 1, 1, 1);
  EXPECT_EQ(Dos93_ComponentOrder(&in, &o), 0);
  // A type-118 craft with a component-1 turn byte of 64 orders as for o negated.
  Dos93OrderInput a = Upright(118, 0, 0, 1000), b = Upright(118, 0, 0, -1000);
  a.turn = 64;
  b.turn = 0;
  Dos93Order oa, ob;
  ASSERT_EQ(Dos93_ComponentOrder(&a, &oa), 1);
  a.turn = -1;
  EXPECT_EQ(Dos93_ComponentOrder(&a, &o), 0) << "no craft state record";
  // Seen from above (m > 0), turn 64 negates o to below -43: the trio 5, 3, 4
  // after the front trio (t = l = 0).
  EXPECT_EQ(std::vector<int>(oa.order + 3, oa.order + 6), (std::vector<int>{5, 3, 4}));
  ASSERT_EQ(Dos93_ComponentOrder(&b, &ob), 1);
}

}  // namespace
