#include "dos94/flight/dos94_grimhold.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_raster.h"
#include "dos_loaded_models.h"
#include "dos_workspace.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/station/grimhold.h"
#include "game98/flight/station/grimhold_draw.h"

namespace {

// The station's surface and trench over the DOS tables, with the small
// shared model in every slot the station places (a cube of half-side 40).
class DosGrimhold : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(storage_.ok());
    Dos94World_Select(1);
    ASSERT_EQ(vantis_test::LoadDosModels(storage_, KS_EDITION_94,
                                         {74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 89, 90, 91, 92, 93,
                                          94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108},
                                         1),
              "");
    saved_detail_ = g_grimholdDetailLevel, saved_limit_ = g_surfaceObjectDetailLimit;
    g_grimholdDetailLevel = 5, g_surfaceObjectDetailLimit = 22;
    std::memset(g_surfaceCellDamageStates, 0, sizeof g_surfaceCellDamageStates);
  }
  void TearDown() override {
    g_grimholdDetailLevel = saved_detail_, g_surfaceObjectDetailLimit = saved_limit_;
    std::memset(g_surfaceCellDamageStates, 0, sizeof g_surfaceCellDamageStates);
    Dos94World_Select(0);
    Dos94Assets_Select(0);
  }
  // Flat polygons (line numbers used) and polygon objects of one drawing.
  struct Count {
    int quads, objects;
  };
  Count Draw(void (*draw)(void)) {
    view_.Reset();
    draw();
    return {view_.raster().control.nextLine - 1, view_.raster().control.nextObjectId - 1};
  }
  static void Trench() {
    Dos94StepTable table;
    Dos94World_BuildSteps(&table);
    Dos94_Grimhold_DrawTrench(&table);
  }
  vantis_test::DosStorage storage_;
  vantis_test::DosWorkspace view_;
  uint16_t saved_detail_ = 0, saved_limit_ = 0;
};

TEST_F(DosGrimhold, TheTrenchDrawsItsShorterSectionsByDetail) {
  view_.Look(0, 0x48000, 0x9000);  // above the trench, looking along it
  g_grimholdDetailLevel = 0;
  const Count plain = Draw(Trench);
  EXPECT_GE(plain.quads, 2) << "the long pass's floor and walls";
  EXPECT_LE(plain.quads, 3);
  g_grimholdDetailLevel = 5;
  const Count full = Draw(Trench);
  EXPECT_GT(full.quads, plain.quads + 3);
  view_.Look(0, 0x48000, -2000);  // in it: the turrets of the rows ahead
  EXPECT_GT(Draw(Trench).objects, 0);
  view_.Look(40000, 0x48000, 0x1000);  // beside the trench: the long pass only
  EXPECT_LE(Draw(Trench).quads, 3);
}

TEST_F(DosGrimhold, TheSurfaceRingsFollowDetailAndHeight) {
  view_.Look(0x348000, 0x348000, 0x9000, true);
  g_grimholdDetailLevel = 0;
  const Count rings6 = Draw(Dos94_Grimhold_DrawSurfaceAndTrench);
  view_.Look(0x348000, 0x348000, 0x7000, true);
  const Count low = Draw(Dos94_Grimhold_DrawSurfaceAndTrench);
  EXPECT_GT(rings6.quads, low.quads) << "level 6 only above 0x7FFF";
  g_grimholdDetailLevel = 5;
  view_.Look(0x348000, 0x348000, 0x9000, true);
  EXPECT_GT(Draw(Dos94_Grimhold_DrawSurfaceAndTrench).quads, rings6.quads);
}

// A row's damage record hides its objects, but only the first 14 of a
// list: trench rows of class 0 place 17.
TEST_F(DosGrimhold, DamagedTrenchObjectsAreNotDrawn) {
  view_.Look(0, 0x80000 + 0x800, -2000);
  const Count whole = Draw(Trench);
  KsSurfaceCellDamage* record = Grimhold_DamageEntry(static_cast<uint16_t>(Dos94World_TrenchKey(8)), 8, 1, nullptr);
  ASSERT_NE(record, nullptr);
  std::memset(Grimhold_HealthBytes(record), 0, GRIMHOLD_TRACKED);
  const Count damaged = Draw(Trench);
  EXPECT_LT(damaged.quads + damaged.objects, whole.quads + whole.objects);
  std::memset(Grimhold_HealthBytes(record), 250, GRIMHOLD_TRACKED);  // wrecks still stand
  const Count wrecks = Draw(Trench);
  EXPECT_EQ(wrecks.quads + wrecks.objects, whole.quads + whole.objects);
}

TEST_F(DosGrimhold, TheCellsNearTheEyeAreVisitedLast) {
  view_.Look(0x348000, 0x348000, 0x11000, true);
  Draw(Dos94_Grimhold_DrawSurfaceAndTrench);
  EXPECT_EQ(g_grimholdSurfaceCellX, 0x35) << "the ninth cell around the eye's";
  EXPECT_EQ(g_grimholdSurfaceCellY, 0x33);
}

}  // namespace
