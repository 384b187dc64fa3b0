#include "varnel/xremap.h"

#include <gtest/gtest.h>

#include "varnel_test_fixture.h"

namespace {

class Remap : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    xremap_Reset_Module();
  }
};

TEST_F(Remap, MatchesTheNearestScreenEntryLowestIndexFirst) {
  for (int16_t i = 0; i < VARNEL_REMAP_COLOURS; ++i) EXPECT_EQ(xremap_Get_Remap(i), 0) << i;
  // Entries 5 and 9 both white; 20 a mid grey; the rest a far-off colour.
  xpal_Set_Screen_RGB(0, 255, 40, 0, 40);
  xpal_Set_Screen_RGB(5, 5, 63, 63, 63);
  xpal_Set_Screen_RGB(9, 9, 63, 63, 63);
  xpal_Set_Screen_RGB(20, 20, 31, 31, 31);
  xpal_Set_Screen_RGB(30, 30, 0, 0, 0);
  xremap_Remap_Interface();
  EXPECT_EQ(xremap_Get_Remap(6), 5);   // white: the lower of two equal entries
  EXPECT_EQ(xremap_Get_Remap(3), 20);  // (126, 126, 126) is (31, 31, 31) in 6 bits
  EXPECT_EQ(xremap_Get_Remap(0), 30);  // black
  // Pure blue (0, 0, 63) is 2,129 from the purple (40, 0, 40) of entry 0 and
  // 2,946 from the grey of entry 20.
  EXPECT_EQ(xremap_Get_Remap(24), 0);
  EXPECT_EQ(xremap_Get_Remap(37), 0);
  EXPECT_EQ(xremap_Get_Remap(-1), 0);
}

TEST_F(Remap, FarColoursKeepTheirOwnIndex) {
  xpal_Set_Screen_RGB(0, 255, 63, 63, 63);  // all white: black is 3 x 63² = 11,907 away
  xremap_Remap_Interface();
  EXPECT_EQ(xremap_Get_Remap(0), 0);
  EXPECT_EQ(xremap_Get_Remap(7), 7);    // dark red (10, 0, 0): too far from white as well
  EXPECT_EQ(xremap_Get_Remap(36), 0);   // yellow (63, 63, 0) is 3,969 from white: entry 0
}

}  // namespace
