// The battle-station surface: the 1998 tile ring and its pieces at the
// trench, the object ring with damage, detail limits and border cells, and
// the DOS horizon and rectangle levels.
#include "remaster/shared/world_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "remaster/shared/world_fixture.h"

using namespace vantis_test;

namespace {

class Surface : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    for (uint32_t r = 0; r < 5; ++r) SetWorldRecord(&layout, r, 19, 0x00, 10);
  }
  // Models recorded inside cell (a, b), and how many of a type.
  int ModelsIn(uint16_t a, uint16_t b, int type = -1) const {
    int count = 0;
    for (uint32_t i = 0; i < build.model_count; ++i) {
      const KsWorldModel& m = build.models[i];
      if ((uint16_t)((uint32_t)m.x >> 16) == a && (uint16_t)((uint32_t)m.y >> 16) == b && (type < 0 || m.type == type))
        ++count;
    }
    return count;
  }
};

TEST_F(Surface, TileRingGrowsWithAltitude) {
  Camera(0, 0, 65536);
  ASSERT_TRUE(KsWorld_Surface(&build));
  // Columns -2,097,152 and +2,097,152 are whole; the one at 0 straddles the trench.
  EXPECT_EQ(build.quad_count, 12u);
  EXPECT_EQ(CountQuads(0), 6);
  EXPECT_EQ(CountQuads(17), 3);
  EXPECT_EQ(CountQuads(50), 3);
  Camera(0, 0, 65537);
  ASSERT_TRUE(KsWorld_Surface(&build));
  EXPECT_EQ(build.quad_count, 30u) << "a 5 x 5 block";
  // Tiles at +-1,048,576 keep only the piece beyond the trench.
  Camera(1048576, 0, 1000);
  ASSERT_TRUE(KsWorld_Surface(&build));
  const std::vector<uint32_t> row = {1, 66, 0}, types = QuadTypes();
  EXPECT_EQ(std::vector<uint32_t>(types.begin(), types.begin() + 3), row);
  EXPECT_EQ(build.quads[0].matrix[3], -2097152.0f);
  snapshot->appearance.detail_preset = 4;
  EXPECT_FALSE(KsWorld_Surface(&build));
}

TEST_F(Surface, ObjectsThinnedByDamageAndDetail) {
  set->bindings[10].size_words = 10000;
  const int32_t x = 3 * 65536 + 32768, y = 5 * 65536 + 32768;
  Camera(x, y, 0);
  ASSERT_TRUE(KsWorld_Surface(&build));
  // Cell (3, 5) has parity 3: a cell-centre model, objects raised to 4,096.
  EXPECT_EQ(ModelsIn(3, 5, 182), 1);
  EXPECT_EQ(ModelsIn(3, 5, 10), 19);
  EXPECT_EQ(build.models[0].component, (uint16_t)KS_WORLD_WHOLE_MODEL);
  // Its damage record (slot and key 43): state byte 3 hides entry 3 only.
  uint8_t* record = snapshot->world.surface_cells[43];
  record[0] = 43;
  std::memset(record + 2, 1, 14);
  record[2 + 3] = 0;
  Camera(x, y, 0);
  ASSERT_TRUE(KsWorld_Surface(&build));
  EXPECT_EQ(ModelsIn(3, 5, 10), 18);
  // Every state byte 0: entries 14 and later are never hidden.
  std::memset(record + 2, 0, 14);
  Camera(x, y, 0);
  ASSERT_TRUE(KsWorld_Surface(&build));
  EXPECT_EQ(ModelsIn(3, 5, 10), 5);
  std::memset(record, 0, 16);
  // An object detail limit of 2 still visits eight entries.
  snapshot->appearance.surface_detail_limit = 2;
  Camera(x, y, 0);
  ASSERT_TRUE(KsWorld_Surface(&build));
  EXPECT_EQ(ModelsIn(3, 5, 10), 8);
  // Too small on screen: nothing but the cell-centre models.
  set->bindings[10].size_words = 0;
  Camera(x, y, 0);
  ASSERT_TRUE(KsWorld_Surface(&build));
  EXPECT_EQ(ModelsIn(3, 5, 10), 0);
  // A record claiming more than 19 entries, or fewer than eight, is inconsistent.
  layout[3 * KS_WORLD_RECORD_BYTES] = 20;
  Camera(x, y, 0);
  EXPECT_FALSE(KsWorld_Surface(&build));
  SetWorldRecord(&layout, 3, 7, 0x00, 10);
  Camera(x, y, 0);
  EXPECT_FALSE(KsWorld_Surface(&build));
}

TEST_F(Surface, TrenchBorderCellsUseTheirOwnRecord) {
  SetWorldRecord(&layout, 4, 8, 0x00, 20);
  set->bindings[10].size_words = set->bindings[20].size_words = 10000;
  Camera(0, 32768, 0);
  ASSERT_TRUE(KsWorld_Surface(&build));
  for (uint16_t a : {(uint16_t)0, (uint16_t)0xFFFF}) {
    EXPECT_EQ(ModelsIn(a, 0, 182), 0) << a;
    EXPECT_EQ(ModelsIn(a, 0, 20), 8) << a;
    EXPECT_EQ(ModelsIn(a, 0, 10), 0) << a;
  }
  EXPECT_EQ(ModelsIn(1, 0, 182), 0) << "parity 1 gets no cell-centre model";
  EXPECT_EQ(ModelsIn(1, 1, 182), 1);
}

TEST_F(Surface, DosHorizonAndLevels) {
  snapshot->edition_code = 94;
  Camera(0, 0, -1);
  ASSERT_TRUE(KsWorld_Surface(&build));
  EXPECT_EQ(build.quad_count + build.model_count, 0u) << "inside the trench";
  Camera(0, 0, 0);
  ASSERT_TRUE(KsWorld_Surface(&build));
  EXPECT_GT(build.model_count, 0u);
  EXPECT_EQ(CountQuads(16), 1) << "the horizon";
  Camera(0, 0, 0, 0.0f, 0.6614378f, 0.75f);
  ASSERT_TRUE(KsWorld_Surface(&build));
  EXPECT_EQ(CountQuads(16), 0);
  Camera(0, 0, 0, 0.0f, 0.6614378f, -0.75f);
  ASSERT_TRUE(KsWorld_Surface(&build));
  EXPECT_EQ(CountQuads(16), 0);
  // Surface detail level 0 at 40,000: only level 6 (type 2) besides level 1.
  Camera(0, 0, 40000);
  ASSERT_TRUE(KsWorld_Surface(&build));
  std::vector<uint32_t> recorded = QuadTypes();
  std::set<uint32_t> types(recorded.begin(), recorded.end());
  EXPECT_EQ(types, (std::set<uint32_t>{2, 16}));
  snapshot->appearance.station_detail = 4;
  Camera(0, 0, 40000);
  ASSERT_TRUE(KsWorld_Surface(&build));
  const std::vector<uint32_t> all = QuadTypes();
  types = std::set<uint32_t>(all.begin(), all.end());
  EXPECT_EQ(types, (std::set<uint32_t>{2, 3, 4, 5, 6, 16}));
  // Coarse to fine.
  EXPECT_TRUE(std::is_sorted(all.begin() + 1, all.end()));
}

}  // namespace
