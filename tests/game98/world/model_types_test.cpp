#include "game98/world/model_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game98/flight/mission/species.h"
#include "port/edition/flight_types.h"
#include "support/flight_types_stand_in.h"

namespace {

// The three tables as bytes, to compare whole.
struct Tables {
  KsModelTypeInfo rows[MODEL_TYPES_COUNT];
  uint16_t loaded[MODEL_TYPES_COUNT];
  KsCraftModelBounds bounds[MODEL_TYPES_BOUNDS];

  static std::unique_ptr<Tables> Take() {
    auto t = std::make_unique<Tables>();
    std::memcpy(t->rows, g_modelTypeTable, sizeof t->rows);
    std::memcpy(t->loaded, g_loadedModels, sizeof t->loaded);
    std::memcpy(t->bounds, g_craftModelBounds, sizeof t->bounds);
    return t;
  }
  bool operator==(const Tables& o) const {
    return !std::memcmp(rows, o.rows, sizeof rows) && !std::memcmp(loaded, o.loaded, sizeof loaded) &&
           !std::memcmp(bounds, o.bounds, sizeof bounds);
  }
};

class ModelTypes : public ::testing::Test {
 protected:
  void SetUp() override { ModelTypes_Reset(); }
  void TearDown() override {
    KsFlightTypes_Bind(nullptr, nullptr);
    ModelTypes_Reset();
  }
};

}  // namespace

// One row holds what the species loader reads (listing, model flags, list
// line, bounds slot) and what a new object of the type takes (kind, genus,
// targetable mark, and on craft the mark that their records are flight
// objects); a reset puts all of it back and forgets the art, the
// sizes, the bounds and the mission's marks.
TEST_F(ModelTypes, AResetPutsBackEveryRowWithItsObjectKindAndNothingLoaded) {
  const std::unique_ptr<Tables> start = Tables::Take();
  struct Case {
    int type;
    uint8_t listing, flags, list, line, bounds, kind, genus, marks;
  } cases[] = {
      {5, MODEL_TYPES_LISTED, 0x01, MODEL_TYPES_LIST_SPEC, 4, 4, 0, 0, 0x41},    // a fighter
      {16, MODEL_TYPES_LISTED, 0x21, MODEL_TYPES_LIST_SPEC, 10, 15, 0, 2, 0x41}, // a starship
      {71, MODEL_TYPES_LISTED, 0x21, MODEL_TYPES_LIST_SPEC, 32, 255, 3, 12, 1},  // shares type 70's line
      {89, 0, 0, 0, 0, 255, 3, 10, 0},                                           // the loose component
      {143, MODEL_TYPES_LISTED, 0x09, MODEL_TYPES_LIST_SPEC3, 3, 255, 1, 6, 0},  // a laser bolt
      {149, MODEL_TYPES_LISTED, 0x09, MODEL_TYPES_LIST_SPEC3, 10, 255, 1, 6, 1}, // a warhead
      {210, MODEL_TYPES_LISTED, 0x41, MODEL_TYPES_LIST_GRIMH, 43, 255, 3, 14, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const KsModelTypeInfo& row = start->rows[c.type];
    EXPECT_EQ(ModelTypes_ListingFlags(row), c.listing);
    EXPECT_EQ(row.flags, c.flags);
    EXPECT_EQ(ModelTypes_List(row), c.list);
    EXPECT_EQ(ModelTypes_Line(row), c.line);
    EXPECT_EQ(ModelTypes_BoundsSlot(row), c.bounds);
    EXPECT_EQ(row.class_pair[0], c.kind);
    EXPECT_EQ(row.class_pair[1], c.genus);
    EXPECT_EQ(row.marks, c.marks);
  }

  // What a flight writes into the tables.
  for (int type = 0; type < (int)MODEL_TYPES_COUNT; ++type) {
    KsModelTypeInfo& row = g_modelTypeTable[type];
    ModelTypes_SetArtHandle(&row, (uint16_t)(type + 1));
    g_loadedModels[type] = (uint16_t)(type + 1);
    row.size = 900, row.extent = 450;
    row.flags |= MODEL_TYPES_REQUIRED;
    row.class_pair[0] = row.class_pair[1] = row.marks = 0x5A;
  }
  for (KsCraftModelBounds& bounds : g_craftModelBounds) bounds = {1, 450, 5, 10};
  ModelTypes_Reset();
  EXPECT_TRUE(*Tables::Take() == *start);
  for (uint16_t handle : g_loadedModels) ASSERT_EQ(handle, 0);
  for (const KsCraftModelBounds& bounds : g_craftModelBounds) ASSERT_EQ(bounds.size_x, 0);
}

// The object-type interface keeps the same rows and bounds records that the
// species loader writes: a DOS flight clears the loader's bounds and the
// 1998 numbering brings them back as they were, record for record.
TEST_F(ModelTypes, TheObjectTypeInterfaceClearsAndRestoresTheLoadersTables) {
  g_craftModelBounds[8] = {1, 450, 5, 10};
  ModelTypes_SetArtHandle(&g_modelTypeTable[9], 0x123);
  const std::unique_ptr<Tables> loaded = Tables::Take();
  const KsFlightTypesSim sim = spec_typetables();
  ASSERT_EQ(sim.model_types, g_modelTypeTable);
  ASSERT_EQ(sim.craft_model_bounds, reinterpret_cast<uint8_t*>(g_craftModelBounds));
  vantis_test::BindFlightTypesWithoutDos(&sim);
  KsFlightTypes_Init();

  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  for (const KsCraftModelBounds& bounds : g_craftModelBounds)
    ASSERT_TRUE(!bounds.shift && !bounds.size_x && !bounds.size_y && !bounds.size_z);
  EXPECT_EQ(ModelTypes_ArtHandle(g_modelTypeTable[9]), 0);
  EXPECT_EQ(KsFlightTypes_Definition(9), 8) << "the DOS numbering's definition of slot 9";

  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  EXPECT_TRUE(*Tables::Take() == *loaded);
  EXPECT_EQ(g_craftModelBounds[8].size_x, 450);
  EXPECT_EQ(KsFlightTypes_Definition(9), 8);
  EXPECT_EQ(KsFlightTypes_Targetable(9), 1);
}
