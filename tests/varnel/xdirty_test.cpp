#include <gtest/gtest.h>

#include <vector>

#include "varnel/xdirty.h"

namespace {

VarnelRect R(int left, int top, int right, int bottom) {
  VarnelRect r;
  xrect_Set_Rect(&r, (int16_t)left, (int16_t)top, (int16_t)right, (int16_t)bottom);
  return r;
}

std::vector<std::vector<int>> Working() {
  std::vector<std::vector<int>> out;
  const VarnelRect* list = xdirty_Get_Working_List();
  for (int i = 0; i < xdirty_Get_Working_Count(); ++i)
    out.push_back({list[i].left, list[i].top, list[i].right, list[i].bottom});
  return out;
}

// Every rectangle the copy of one frame walks (prepare, then next until 0).
std::vector<std::vector<int>> CopyFrame() {
  std::vector<std::vector<int>> out;
  xdirty_Prepare_Dirty_List();
  VarnelRect r;
  while (xdirty_Next_Dirty_Rect(&r)) out.push_back({r.left, r.top, r.right, r.bottom});
  return out;
}

class DirtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(xdirty_Create_Dirty_List_Module(64), 1);
    VarnelRect screen = R(0, 0, 640, 480);
    xdirty_Dirty_Master_Rect(&screen);
  }
  void TearDown() override { xdirty_Destroy_Dirty_List_Module(); }
  int16_t Add(int left, int top, int right, int bottom) {
    VarnelRect r = R(left, top, right, bottom);
    return xdirty_Dirty_Rect(&r);
  }
};

}  // namespace

TEST_F(DirtyTest, OverlapsOfHalfTheSizeMerge) {
  EXPECT_EQ(Add(0, 0, 100, 100), 1);
  EXPECT_EQ(Add(50, 0, 150, 100), 1);
  EXPECT_EQ(Working(), (std::vector<std::vector<int>>{{0, 0, 150, 100}}));
  EXPECT_EQ(Add(0, 200, 100, 300), 1);
  EXPECT_EQ(Add(80, 200, 180, 300), 1);  // overlap 20 < 50
  EXPECT_EQ(Working().size(), 3u);
  EXPECT_EQ(Add(5, 5, 5, 50), 1);  // empty: ignored
  EXPECT_EQ(Working().size(), 3u);
}

TEST_F(DirtyTest, ScanRestartsAfterEachMerge) {
  Add(0, 0, 100, 100);
  Add(120, 0, 220, 100);
  ASSERT_EQ(Working().size(), 2u);
  // Merges with the first; the union 0..170 then merges with the second.
  Add(50, 0, 170, 100);
  EXPECT_EQ(Working(), (std::vector<std::vector<int>>{{0, 0, 220, 100}}));
}

TEST_F(DirtyTest, OverflowTurnsTheFrameIntoTheMasterList) {
  for (int i = 0; i < 64; ++i) ASSERT_EQ(Add(i * 10, 0, i * 10 + 2, 2), 1);
  EXPECT_EQ(Add(0, 100, 2, 102), 0);
  EXPECT_EQ(Working(), (std::vector<std::vector<int>>{{0, 0, 640, 480}}));
  EXPECT_EQ(xdirty_Is_Master_Used(), 1);
  EXPECT_EQ(Add(300, 300, 310, 310), 0);
  // The copy walks the whole screen, and the next frame starts afresh.
  EXPECT_EQ(CopyFrame(), (std::vector<std::vector<int>>{{0, 0, 640, 480}}));
  EXPECT_EQ(xdirty_Is_Master_Used(), 0);
  EXPECT_EQ(Add(1, 1, 2, 2), 1);
}

TEST_F(DirtyTest, MergingCopiesThePreviousFrameToo) {
  xdirty_Set_Dirty_Merge();
  Add(10, 10, 20, 20);
  EXPECT_EQ(CopyFrame(), (std::vector<std::vector<int>>{{10, 10, 20, 20}}));
  // No new rectangles: exactly the previous frame's.
  EXPECT_EQ(CopyFrame(), (std::vector<std::vector<int>>{{10, 10, 20, 20}}));
  // A moved rectangle: the new place and the old place (to erase it).
  Add(100, 10, 110, 20);
  EXPECT_EQ(CopyFrame(), (std::vector<std::vector<int>>{{100, 10, 110, 20}}));
  Add(200, 10, 210, 20);
  EXPECT_EQ(CopyFrame(), (std::vector<std::vector<int>>{{200, 10, 210, 20}, {100, 10, 110, 20}}));
  // A full frame makes the following frame full as well.
  xdirty_Max_Dirty_List();
  EXPECT_EQ(CopyFrame().size(), 1u);
  Add(1, 1, 2, 2);
  EXPECT_EQ(CopyFrame(), (std::vector<std::vector<int>>{{0, 0, 640, 480}}));
}

TEST_F(DirtyTest, DisabledListsCopyTheMasterEveryFrame) {
  xdirty_Set_Dirty_Disable();
  EXPECT_EQ(xdirty_Is_Dirty_Disable(), 1);
  xdirty_Swap_Dirty_List(0);  // the setting holds from the next frame on
  for (int frame = 0; frame < 3; ++frame) {
    Add(10, 10, 20, 20);
    EXPECT_EQ(CopyFrame(), (std::vector<std::vector<int>>{{0, 0, 640, 480}})) << frame;
  }
  // Swapping with saving keeps the stored list for a restore.
  xdirty_Clear_Dirty_Disable();
  int16_t index = xdirty_Get_Current_List();
  EXPECT_EQ(xdirty_Swap_Dirty_List(1), index ^ 1);
  Add(5, 5, 6, 6);
  xdirty_Prepare_Dirty_List();
  VarnelRect r;
  EXPECT_EQ(xdirty_Next_Dirty_Rect_Or_Restore(&r), 1);
  EXPECT_EQ(xdirty_Next_Dirty_Rect_Or_Restore(&r), 0);
  EXPECT_EQ(Working(), (std::vector<std::vector<int>>{{5, 5, 6, 6}}));
  xdirty_Prepare_Old_Dirty_List();
  EXPECT_EQ(xdirty_Next_Old_Dirty_Rect(&r), 1);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(xdirty_Next_Old_Dirty_Rect(&r), 0);
}

TEST(DirtyModule, OperationsWithoutListsDoNothing) {
  xdirty_Destroy_Dirty_List_Module();
  EXPECT_EQ(xdirty_Create_Dirty_List_Module(0), 0);
  EXPECT_EQ(xdirty_Is_Dirty_List_Module(), 0);
  VarnelRect r = R(0, 0, 5, 5);
  EXPECT_EQ(xdirty_Dirty_Rect(&r), 0);
  xdirty_Max_Dirty_List();
  xdirty_Prepare_Dirty_List();
  EXPECT_EQ(xdirty_Next_Dirty_Rect(&r), 0);
}
