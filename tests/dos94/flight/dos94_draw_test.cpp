#include "dos94/flight/dos94_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_emit.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/station/grimhold.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_starfield.h"
#include "game98/world/flight.h"
#include "game98/world/fview.h"

namespace {

class DosDetail : public ::testing::Test {
 protected:
  void SetUp() override {
    Dos94Assets_Select(0);
    g_grimholdSurfaceModeActive = 0;
    g_shipDetailValue = 0;
    g_shipDetailPolyCount = 16;
  }
  void TearDown() override {
    Dos94Assets_Select(0);
    g_grimholdSurfaceModeActive = 0;
  }
  // A level-of-detail list: one entry per (switch distance, mesh kind, face
  // count), each mesh's header in a buffer of its own.
  struct Entry {
    int32_t distance;
    uint8_t kind;
    uint8_t faces;
  };
  std::vector<Dos94LodRecord> List(std::initializer_list<Entry> entries) {
    std::vector<Dos94LodRecord> list;
    for (const Entry& e : entries) {
      Dos94AssetRef ref = {};
      EXPECT_EQ(Dos94Assets_Allocate(8, &ref), 1);
      const uint8_t header[8] = {e.kind, 0, 0, 0, e.faces, 0, 0, 0};
      std::memcpy(Dos94Assets_Data(ref), header, sizeof header);
      Dos94LodRecord r = {};
      r.distance = e.distance;
      r.shape.payload = ref;
      r.shape.type = e.kind;
      r.shape.faceCount = e.faces;
      list.push_back(r);
    }
    return list;
  }
  int Pick(const std::vector<Dos94LodRecord>& list, int32_t depth) {
    const Dos94Shape* s = Dos94_DRAW_getdetailptr(list.data(), static_cast<uint16_t>(list.size()), depth);
    if (!s) return -1;
    return static_cast<int>(reinterpret_cast<const Dos94LodRecord*>(reinterpret_cast<const uint8_t*>(s) -
                                                                    offsetof(Dos94LodRecord, shape)) -
                            list.data());
  }
};

TEST_F(DosDetail, LevelsSetTheTableColumnAndLevelFourChangesNothing) {
  for (uint16_t level = 0; level < 4; ++level) {
    Dos94_user_setdetaillevel(level);
    static const uint16_t kLimit[4] = {4, 11, 16, 22};
    static const uint16_t kEffects[4] = {16, 32, 44, 60};
    static const uint16_t kThreshold[4] = {4096, 8192, 16384, 32767};
    EXPECT_EQ(g_surfaceObjectDetailLimit, kLimit[level]);
    EXPECT_EQ(g_trenchObjectDetailLimit, kLimit[level]);
    EXPECT_EQ(g_shipDetailValue, 3 - level);
    EXPECT_EQ(g_starDensity, level == 0 ? 2 : 1);
    EXPECT_EQ(g_backdropsEnabled, level == 3 ? 1 : 0);
    EXPECT_EQ(g_debrisEnabled, level >= 2 ? 1 : 0);
    EXPECT_EQ(g_gouraudEnableMask, level > 1 ? 0x40 : 0);
    EXPECT_EQ(g_hyperspaceEffectObjectCount, kEffects[level]);
    EXPECT_EQ(g_craftExplosionSpawnThreshold, kThreshold[level]);
    EXPECT_EQ(g_transformLightDirectionToObjectSpace, 1);
  }
  Dos94_user_setdetaillevel(1);
  g_transformLightDirectionToObjectSpace = 0;
  Dos94_user_setdetaillevel(4);
  EXPECT_EQ(g_surfaceObjectDetailLimit, 11);
  EXPECT_EQ(g_shipDetailPolyCount, 12);
  EXPECT_EQ(g_transformLightDirectionToObjectSpace, 0);
}

TEST_F(DosDetail, SurfaceModeAndThe1993EditionOverrideTheTable) {
  g_grimholdSurfaceModeActive = 1;
  Dos94_user_setdetaillevel(3);
  EXPECT_EQ(g_backdropsEnabled, 0);
  EXPECT_EQ(g_debrisEnabled, 0);
  EXPECT_EQ(g_starshipDetail, 4);
  Dos94Assets_Select(2);
  Dos94_user_setdetaillevel(3);
  EXPECT_EQ(g_gouraudEnableMask, 0) << "the 1993 engine has no smooth shading";
}

TEST_F(DosDetail, TheFirstEntryWhoseDistanceReachesTheDepthIsChosen) {
  const auto list = List({{1000, 0x80, 4}, {5000, 0x80, 4}, {DOS94_LOD_LAST, 0x80, 4}});
  EXPECT_EQ(Pick(list, 999), 0);
  EXPECT_EQ(Pick(list, 5000), 1);
  EXPECT_EQ(Pick(list, 5001), 2);
  Dos94Assets_Select(2);
  EXPECT_EQ(Pick(list, 5000), 2) << "the 1993 engine switches at the distance itself";
  EXPECT_EQ(Pick(list, 1000), 1);
  Dos94Assets_Select(0);
  EXPECT_EQ(Dos94_DRAW_getdetailptr(nullptr, 3, 0), nullptr);
  EXPECT_EQ(Dos94_DRAW_getdetailptr(list.data(), 0, 0), nullptr);
  EXPECT_EQ(Pick(list, 1 << 30), 2);
  EXPECT_EQ(Dos94_DRAW_getdetailptr(list.data(), 1, 1 << 30), &list[0].shape);
}

TEST_F(DosDetail, TheHighestShipDetailTakesOneEntryFiner) {
  g_shipDetailValue = -1;
  const auto list = List({{1000, 0x80, 4}, {5000, 0x80, 4}, {DOS94_LOD_LAST, 0x80, 4}});
  EXPECT_EQ(Pick(list, 10), 0);
  EXPECT_EQ(Pick(list, 3000), 0);
  EXPECT_EQ(Pick(list, 9000), 1) << "no entry matched: the one before the last";
}

TEST_F(DosDetail, LowShipDetailWalksCoarserPastMeshesWithTooManyFaces) {
  g_shipDetailValue = 2;
  g_shipDetailPolyCount = 12;
  struct Case {
    uint8_t second, third;
    int expected;
  };
  const Case cases[] = {
      {12, 30, 1},  // the next coarser entry is within the limit
      {13, 30, 2},  // two steps taken: the third is not tested
      {13, 5, 2},
  };
  for (const Case& c : cases) {
    const auto list = List({{1000, 0x80, 40}, {2000, 0x80, c.second}, {3000, 0x80, c.third},
                            {DOS94_LOD_LAST, 0x80, 1}});
    EXPECT_EQ(Pick(list, 10), c.expected) << int(c.second) << " " << int(c.third);
  }
  // A line mesh never stops the walk; the last entry is taken untested.
  const auto lines = List({{1000, 0x40, 0}, {DOS94_LOD_LAST, 0x80, 99}});
  EXPECT_EQ(Pick(lines, 10), 1);
  // An entry within the limit stops at once.
  const auto fine = List({{1000, 0x80, 10}, {DOS94_LOD_LAST, 0x80, 1}});
  EXPECT_EQ(Pick(fine, 10), 0);
  // Unreadable mesh data gives nothing.
  auto broken = List({{1000, 0x80, 40}, {DOS94_LOD_LAST, 0x80, 1}});
  broken[0].shape.payload = {};
  EXPECT_EQ(Dos94_DRAW_getdetailptr(broken.data(), 2, 10), nullptr);
}

TEST_F(DosDetail, ComponentListsRecordTheSolidIndex) {
  Dos94_solidindex = -1;
  uint16_t count = 7;
  EXPECT_EQ(Dos94_DRAW_getcomponentptr(200, 5, &count), nullptr);
  EXPECT_EQ(Dos94_solidindex, 5);
}

}  // namespace
