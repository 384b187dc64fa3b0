// The special world's shared operations: the layout's record bounds, the
// damage table lookup, recording quads, tiles and models with their caps.
#include "remaster/shared/world.h"

#include <gtest/gtest.h>

#include "remaster/shared/world_fixture.h"

using namespace vantis_test;

namespace {

// Tries the builder's helpers one at a time on the fixture's build record. The readers give a
// pointer into the layout or the damage table, or null when a record is inconsistent or a key is
// not found. The recorders append to build.quads or build.models and return false when the array
// is full or the type lies outside the set. The tests write to `layout` in place and the lookups
// see the change at once.
class SpecialWorld : public WorldFixture {};

TEST_F(SpecialWorld, RecordsBeyondNineteenEntriesAreInconsistent) {
  uint32_t count = 0;
  SetWorldRecord(&layout, 13, 19, 0x11, 5);
  const uint8_t* entries = KsWorld_Record(&build, 13, &count);
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(count, 19u);
  // Entries lie three bytes apart, so the last of 19 starts at byte 54, position first and type
  // next.
  EXPECT_EQ(entries[3 * 18], 0x11);
  EXPECT_EQ(entries[3 * 18 + 1], 5);
  // 20 entries would run past the last record and the 1,252 bytes.
  layout[13 * KS_WORLD_RECORD_BYTES] = 20;
  EXPECT_EQ(KsWorld_Record(&build, 13, &count), nullptr);
  layout[0] = 255;
  // 255 entries from record 0 would end at byte 766, still inside the layout, so the limit has to
  // be on the count and not on the end of the buffer.
  EXPECT_EQ(KsWorld_Record(&build, 0, &count), nullptr);
  EXPECT_EQ(KsWorld_Record(&build, 14, &count), nullptr);
  EXPECT_FLOAT_EQ(KsWorld_LayoutFloat(&build, KS_WORLD_DETAIL_SCALES), 5.0f);
  EXPECT_FLOAT_EQ(KsWorld_LayoutFloat(&build, KS_WORLD_MIN_SIZE_SPECIAL), 10.0f);
}

TEST_F(SpecialWorld, DamageLookupWrapsAndStopsAtAnEmptySlot) {
  uint8_t table[64][16] = {};
  auto put = [&](int slot, uint16_t key, uint8_t first_state) {
    // A slot is a little-endian 16-bit key and 14 state bytes; the lookup returns the states, two
    // bytes in.
    table[slot][0] = (uint8_t)key, table[slot][1] = (uint8_t)(key >> 8);
    std::memset(&table[slot][2], 1, 14);
    table[slot][2] = first_state;
  };
  for (int slot = 0; slot < 64; ++slot) put(slot, (uint16_t)(0x100 + slot), 1);
  put(5, 0xBEEF, 0);
  // Start 60 visits 60-63, then 0-59.
  const uint8_t* found = KsWorld_Damage(table, 60, 0xBEEF);
  ASSERT_EQ(found, &table[5][2]);
  EXPECT_EQ(found[0], 0);
  // Start 124 wraps to 60, and the key is met at the second slot visited.
  EXPECT_EQ(KsWorld_Damage(table, 60 + 64, 0x100 + 61), &table[61][2]);
  EXPECT_EQ(KsWorld_Damage(table, 0, 0x4242), nullptr) << "all 64 slots visited";
  std::memset(table[62], 0, 16);  // an empty slot ends the search
  // Slots 60 and 61 do not match and 62 is empty, so slot 5 is not reached.
  EXPECT_EQ(KsWorld_Damage(table, 60, 0xBEEF), nullptr);
  EXPECT_EQ(KsWorld_Damage(table, 60, 0x100 + 61), &table[61][2]);
}

TEST_F(SpecialWorld, QuadsTilesAndModels) {
  Camera(100, 200, 300);
  const float origin[3] = {1, 2, 3}, first[3] = {4, 5, 6}, second[3] = {7, 8, 9};
  ASSERT_TRUE(KsWorld_Quad(&build, 16, origin, first, second));
  // Row-major, with the two edges in columns 0 and 1 and the origin in column 3. The origin is
  // kept as given, while a tile has the camera subtracted: 65536 - 100 = 65436.
  const float expected[16] = {4, 7, 0, 1, 5, 8, 0, 2, 6, 9, 0, 3, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(build.quads[0].matrix[i], expected[i]) << i;
  ASSERT_TRUE(KsWorld_Tile(&build, 0, 65536, -65536));
  const float tile[16] = {1, 0, 0, 65436, 0, 1, 0, -65736, 0, 0, 1, -300, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(build.quads[1].matrix[i], tile[i]) << i;
  while (build.quad_count < KS_WORLD_MAX_QUADS) ASSERT_TRUE(KsWorld_Tile(&build, 0, 0, 0));
  EXPECT_FALSE(KsWorld_Quad(&build, 0, origin, first, second)) << "the 4,097th quad";
  EXPECT_FALSE(KsWorld_Tile(&build, 0, 0, 0));
  EXPECT_EQ(build.quad_count, (uint32_t)KS_WORLD_MAX_QUADS);

  EXPECT_TRUE(KsWorld_Model(&build, 210, 3, 1, 2, 3, 0x1000));
  EXPECT_FALSE(KsWorld_Model(&build, 211, 3, 1, 2, 3, 0x1000)) << "a type outside the set";
  EXPECT_EQ(build.models[0].type, 210);
  EXPECT_EQ(build.models[0].component, 3);
  EXPECT_EQ(build.models[0].dos_tag, 0x1000);
  while (build.model_count < KS_WORLD_MAX_MODELS) ASSERT_TRUE(KsWorld_Model(&build, 1, 0, 0, 0, 0, 0));
  EXPECT_FALSE(KsWorld_Model(&build, 1, 0, 0, 0, 0, 0)) << "the 131,073rd model";

  // Depth along the camera's forward row.
  Camera(0, 0, 0, 0.0f, 1.0f, 0.0f);
  const int32_t point[3] = {500, 700, -900};
  EXPECT_FLOAT_EQ(KsWorld_Depth(&build, point), 700.0f);
}

}  // namespace
