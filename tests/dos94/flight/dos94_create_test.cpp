/*
 * Checks two steps of setting up a craft: the reset of its component arrays by type, and the
 * folding for a hyperspace arrival. Each case first fills the craft with one byte value, so
 * written fields can be told from untouched ones.
 */
#include "dos94/flight/dos94_create.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "port/edition/flight_types.h"

namespace {

// The DOS assets in use follow the selected asset edition.
class DosCraftSetUp : public ::testing::Test {
 protected:
  // The selection outlives the test, so the 1994 edition is put back.
  void TearDown() override { Dos94Assets_Select(KS_EDITION_94); }
  static void Assets(KsEditionId edition) { Dos94Assets_Select(edition); }
};

TEST_F(DosCraftSetUp, ComponentsGetTheirHealthByModel) {
  struct Case {
    KsEditionId edition;
    uint16_t type;
    int armoured[2];  // components with their own health, -1 none
    uint8_t health;
  };
  // Type 15 has its own health on components 0 and 2 in one edition and on 5 and 6 in the other.
  // The -1 matches no index.
  const Case cases[] = {{KS_EDITION_94, 16, {1, 2}, 90},
                        {KS_EDITION_94, 15, {0, 2}, 80},
                        {KS_EDITION_93, 15, {5, 6}, 80},
                        {KS_EDITION_94, 3, {-1, -1}, 0}};
  for (const Case& c : cases) {
    Assets(c.edition);
    KsCraftState craft;
    std::memset(&craft, 0x77, sizeof craft);
    Dos94_create_initcomponents(&craft, c.type);
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(craft.componentState[i], 0) << i;
      EXPECT_EQ(craft.componentAngle[i], 0) << i;
      uint8_t expected = i < 16 ? 255 : 0;
      if (i == c.armoured[0] || i == c.armoured[1]) expected = c.health;
      EXPECT_EQ(craft.componentHealth[i], expected) << "type " << c.type << " component " << i;
    }
  }
}

TEST_F(DosCraftSetUp, AHyperspaceArrivalClosesTheWingsOfTwoCraft) {
  struct Case {
    uint16_t type;
    int8_t angles[5];
    uint8_t fold;
  };
  // Type 1 sets four angles and leaves the fifth at the fill value; type 5 changes nothing.
  const Case cases[] = {{1, {-8, 12, 8, -12, 0x33}, 2}, {118, {64, 64, 64, 64, 64}, 2}, {5, {0x33, 0x33, 0x33, 0x33, 0x33}, 0x33}};
  for (const Case& c : cases) {
    KsCraftState craft;
    std::memset(&craft, 0x33, sizeof craft);
    Dos94_create_initclosedfolds(&craft, c.type);
    for (int i = 0; i < 5; ++i) EXPECT_EQ((int8_t)craft.componentAngle[1 + i], c.angles[i]) << c.type << " " << i;
    EXPECT_EQ(craft.foldState, c.fold) << c.type;
  }
}

}  // namespace
