/*
 * Checks the layer that lets 1998 code work with the object types of the DOS editions: a fixed
 * pairing of type numbers, tables rebuilt on selection, and queries that answer in the active
 * numbering. KsFlightTypes_Select with a DOS edition rewrites the 1998 tables from the DOS slots;
 * selecting 1998 puts a saved copy back. The tests bind a fake holding both engines' tables and a
 * log of calls, select an edition, then compare tables, answers and calls with the fake's data.
 * Selection is process-wide, and binding brings it back to 1998, so each test starts there.
 */
#include "port/edition/flight_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "port/flight/flight_engines_fake.h"

using namespace vantis_test;

namespace {

typedef std::vector<std::string> Calls;

// The 1998 tables as bytes, to compare whole.
struct TablesCopy {
  std::vector<uint8_t> model_types, craft_type_defs, hud_ship_ids, craft_model_bounds;

  explicit TablesCopy(const FlightEnginesFake& fake)
      : model_types(reinterpret_cast<const uint8_t*>(fake.model_types),
                    reinterpret_cast<const uint8_t*>(fake.model_types) + sizeof fake.model_types),
        craft_type_defs(fake.craft_type_defs, fake.craft_type_defs + sizeof fake.craft_type_defs),
        hud_ship_ids(fake.hud_ship_ids, fake.hud_ship_ids + sizeof fake.hud_ship_ids),
        craft_model_bounds(fake.craft_model_bounds, fake.craft_model_bounds + sizeof fake.craft_model_bounds) {}
  bool operator==(const TablesCopy&) const = default;
};

class FlightTypes : public ::testing::Test {
 protected:
  void SetUp() override { fake_->Bind(); }
  // Reads the weight straight from the raw definition row, with no range check, so callers must
  // keep the definition inside the table.
  int Score(int definition) const {
    return fake_->craft_type_defs[definition * KS_FLIGHT_TYPES_CRAFT_DEF_BYTES + FlightEnginesFake::kScoreWeightOffset];
  }

  // Large enough to keep off the stack.
  std::unique_ptr<FlightEnginesFake> fake_ = std::make_unique<FlightEnginesFake>();
};

}  // namespace

TEST_F(FlightTypes, TheMapPairs112TypesAndLeavesEightSlotsAlone) {
  // Under the 1998 numbering both lookups return their input, so a DOS edition has to be selected
  // for the pairing to show.
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  ASSERT_TRUE(KsFlightTypes_Dos());

  int pairs = 0, runs = 0;
  // The step of one is computed in int, so a previous number of 65535 gives 65536 and can't be
  // mistaken for the step to type 0.
  uint16_t previous_type = KS_FLIGHT_TYPE_NONE, previous_slot = KS_FLIGHT_TYPE_NONE;
  for (uint16_t type = 0; type < KS_FLIGHT_TYPES_1998_COUNT; type++) {
    uint16_t slot = KsFlightTypes_ObjectType(type);
    if (slot == KS_FLIGHT_TYPE_NONE) continue;
    pairs++;
    ASSERT_LT(slot, KS_FLIGHT_TYPES_DOS_COUNT) << type;
    EXPECT_EQ(KsFlightTypes_CanonicalType(slot), type);
    // A run continues while both numbers step by one.
    if (type != previous_type + 1 || slot != previous_slot + 1) runs++;
    previous_type = type;
    previous_slot = slot;
  }
  EXPECT_EQ(pairs, KS_FLIGHT_TYPES_PAIRS);
  EXPECT_EQ(runs, 31);

  // The first loop walks from the types and can't see a slot that no type names. This one walks
  // from the slots: 120 slots less these 8 leave the 112 pairs.
  std::set<int> unmapped;
  for (uint16_t slot = 0; slot < KS_FLIGHT_TYPES_DOS_COUNT; slot++) {
    uint16_t type = KsFlightTypes_CanonicalType(slot);
    if (type == KS_FLIGHT_TYPE_NONE)
      unmapped.insert(slot);
    else
      EXPECT_EQ(KsFlightTypes_ObjectType(type), slot);
  }
  EXPECT_EQ(unmapped, (std::set<int>{27, 29, 39, 40, 41, 42, 72, 73}));

  // Every position of the two engines' mission tables names one pair.
  for (uint16_t k = 0; k < KS_FLIGHT_TYPES_MISSION_DOS; k++)
    EXPECT_EQ(KsFlightTypes_ObjectType(kCraftTypeToObjectType[k]), kDosMissionModelTypes[k]) << "position " << k;

  // Type 9 lies inside the 1998 table but has no slot, and 300 lies past its end; both give the
  // same answer. On the other side 119 is the last slot and 120 the first number beyond.
  EXPECT_EQ(KsFlightTypes_ObjectType(9), KS_FLIGHT_TYPE_NONE);
  EXPECT_EQ(KsFlightTypes_ObjectType(300), KS_FLIGHT_TYPE_NONE);
  EXPECT_EQ(KsFlightTypes_CanonicalType(118), 4);
  EXPECT_EQ(KsFlightTypes_CanonicalType(119), 51);
  EXPECT_EQ(KsFlightTypes_CanonicalType(120), KS_FLIGHT_TYPE_NONE);
}

TEST_F(FlightTypes, The1998NumberingTranslatesNothing) {
  EXPECT_EQ(KsFlightTypes_Selected(), KS_EDITION_98);
  EXPECT_FALSE(KsFlightTypes_Dos());
  // The identity holds even for numbers without a pair (9 as a type, 27 as a slot) or beyond both
  // tables (300, 0xFFFF): no range check applies in this numbering.
  for (uint16_t number : {0, 9, 27, 118, 210, 300, 0xFFFF}) {
    EXPECT_EQ(KsFlightTypes_ObjectType(number), number);
    EXPECT_EQ(KsFlightTypes_CanonicalType(number), number);
  }
}

TEST_F(FlightTypes, MissionCraftTypesComeFromTheActiveEnginesTable) {
  struct Case {
    KsEditionId edition;
    const uint8_t* table;
    uint16_t length;
  } cases[] = {
      {KS_EDITION_98, kCraftTypeToObjectType, KS_FLIGHT_TYPES_MISSION_1998},
      {KS_EDITION_94, kDosMissionModelTypes, KS_FLIGHT_TYPES_MISSION_DOS},
      {KS_EDITION_93, kDosMissionModelTypes, KS_FLIGHT_TYPES_MISSION_DOS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    ASSERT_EQ(KsFlightTypes_Select(c.edition), 1);
    for (uint16_t k = 0; k < c.length; k++) EXPECT_EQ(KsFlightTypes_MissionType(k), c.table[k]) << k;
    EXPECT_EQ(KsFlightTypes_MissionType(c.length), 0);
    EXPECT_EQ(KsFlightTypes_MissionType(0xFFFF), 0);
  }
}

TEST_F(FlightTypes, SelectingADosEditionAndThen1998RestoresTheTablesByteForByte) {
  const TablesCopy start(*fake_);
  for (KsEditionId dos : {KS_EDITION_94, KS_EDITION_93}) {
    SCOPED_TRACE(dos);
    ASSERT_EQ(KsFlightTypes_Select(dos), 1);
    const TablesCopy rebuilt(*fake_);
    // Each table must really change under a DOS edition; otherwise the comparison after the return
    // would pass without anything having been restored.
    EXPECT_NE(rebuilt.model_types, start.model_types);
    EXPECT_NE(rebuilt.craft_type_defs, start.craft_type_defs);
    EXPECT_NE(rebuilt.craft_model_bounds, start.craft_model_bounds);
    EXPECT_NE(rebuilt.hud_ship_ids, start.hud_ship_ids);
    ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
    EXPECT_TRUE(TablesCopy(*fake_) == start);
  }

  // From one DOS edition straight to the other and back.
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  // The tables now hold rebuilt 1994 data. This selection must not save them over the 1998 copy,
  // or the way back would restore DOS rows.
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_93), 1);
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  EXPECT_TRUE(TablesCopy(*fake_) == start);
}

TEST_F(FlightTypes, TheCopyIsTakenOnceAtInit) {
  KsFlightTypes_Init();
  const TablesCopy start(*fake_);
  // What the 1998 code writes into its tables later is not kept.
  fake_->model_types[30].size ^= 0x5555;
  fake_->hud_ship_ids[7] ^= 0x55;
  // A second Init must keep the first copy. If it saved again, the two altered values would count
  // as original and the round trip would give them back.
  KsFlightTypes_Init();
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  EXPECT_TRUE(TablesCopy(*fake_) == start);
}

TEST_F(FlightTypes, ADosSelectionRebuildsThe1998TablesFromTheSlots) {
  for (KsEditionId edition : {KS_EDITION_94, KS_EDITION_93}) {
    SCOPED_TRACE(edition);
    fake_->calls.clear();
    ASSERT_EQ(KsFlightTypes_Select(edition), 1);
    // The list is compared whole, so the four calls must come in this order with no other recorded
    // between them, the world selection last.
    EXPECT_EQ(fake_->calls, (Calls{"select_assets " + std::to_string(edition), "reset_ion_exhaustion",
                                   "clear_model_caches", "select_world 1"}));
    EXPECT_EQ(KsFlightTypes_Selected(), edition);

    const KsFlightTypesDosSlot* templates = fake_->templates[edition == KS_EDITION_93];
    for (int slot = 0; slot < KS_FLIGHT_TYPES_DOS_COUNT; slot++) {
      SCOPED_TRACE(slot);
      const KsFlightTypesDosSlot& source = templates[slot];
      // Fields left at zero are part of the check, because the rows are compared byte for byte:
      // the DOS flags, for one, must not appear in the 1998 row. They stay in the slots, where the
      // flag queries read them.
      KsModelTypeInfo expected = {};
      expected.class_pair[0] = source.class_pair[0];
      expected.class_pair[1] = source.class_pair[1];
      expected.size = source.size;
      expected.extent = (uint16_t)(source.size / 2);
      expected.marks = source.targetable ? 1 : 0;
      // Slot n takes craft definition n - 1, so slot 1 gives 0 and slot 117 gives 116. Slot 0
      // wraps to 255 in the byte. The two last slots are out of line: they take 17 and 18, which
      // slots 18 and 19 also name.
      expected.definition = slot == 118 ? 17 : slot == 119 ? 18 : (uint8_t)(slot - 1);
      EXPECT_EQ(std::memcmp(&fake_->model_types[slot], &expected, sizeof expected), 0);
    }
    EXPECT_EQ(fake_->model_types[0].definition, 255);
    static const KsModelTypeInfo kCleared = {};
    for (int type = KS_FLIGHT_TYPES_DOS_COUNT; type < KS_FLIGHT_TYPES_1998_COUNT; type++)
      EXPECT_EQ(std::memcmp(&fake_->model_types[type], &kCleared, sizeof kCleared), 0) << type;

    // The DOS definitions go to the front of the 1998 table. The rest of it, and all the model
    // bounds, must be cleared so that no 1998 data remains behind them.
    const size_t dos_bytes = sizeof fake_->dos_craft_definitions;
    EXPECT_EQ(std::memcmp(fake_->craft_type_defs, fake_->dos_craft_definitions, dos_bytes), 0);
    for (size_t i = dos_bytes; i < sizeof fake_->craft_type_defs; i++) ASSERT_EQ(fake_->craft_type_defs[i], 0) << i;
    for (size_t i = 0; i < sizeof fake_->craft_model_bounds; i++) ASSERT_EQ(fake_->craft_model_bounds[i], 0) << i;

    for (int type = 0; type < KS_FLIGHT_TYPES_1998_COUNT; type++) {
      // A ship id is one more than the statistics category, with 0 for none: slot 17 has id 17 and
      // category 16, slot 118 has id 18 and category 17.
      int id = type >= 1 && type <= 17 ? type : type == 118 ? 18 : type == 119 ? 19 : 0;
      EXPECT_EQ(fake_->hud_ship_ids[type], id) << type;
    }
  }

  fake_->calls.clear();
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  EXPECT_EQ(fake_->calls,
            (Calls{"select_assets 1", "reset_ion_exhaustion", "clear_model_caches", "select_world 0"}));
}

TEST_F(FlightTypes, AnUnknownEditionIsRefusedAndChangesNothing) {
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  const TablesCopy before(*fake_);
  fake_->calls.clear();
  // 98 is refused because an edition is given by its id, not by its year; -1 and 3 are no ids
  // either.
  for (KsEditionId edition : {3, -1, 98}) {
    EXPECT_EQ(KsFlightTypes_Select(edition), 0);
    EXPECT_EQ(KsFlightTypes_Selected(), KS_EDITION_94);
  }
  EXPECT_TRUE(fake_->calls.empty());
  EXPECT_TRUE(TablesCopy(*fake_) == before);
}

TEST_F(FlightTypes, RebindingUnderDosTypesRestoresTheOldTablesFirst) {
  const TablesCopy start(*fake_);
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_93), 1);
  FlightEnginesFake other;
  // Binding while DOS types are active first puts the saved 1998 tables back into the old engine,
  // then returns to the 1998 numbering. Otherwise the old engine would be left with rebuilt tables
  // and its copy would be lost.
  other.Bind();
  EXPECT_TRUE(TablesCopy(*fake_) == start);
  EXPECT_FALSE(KsFlightTypes_Dos());
  // The new tables are saved afresh: a round trip gives them back.
  const TablesCopy other_start(other);
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  EXPECT_TRUE(TablesCopy(other) == other_start);
}

// The program binds both engines before anything asks about a type: a
// query or a selection that needs a table or an entry that is not bound is a
// binding fault that stops the program naming it, never a type that silently
// has nothing. The pairing reads no table and answers unbound.
TEST_F(FlightTypes, AnEntryAskedForWhileUnboundStopsTheProgram) {
  // In this style the child process of a death test starts the test program afresh and runs up to
  // the statement, so a case's binding is repeated there, and the parent survives to try the next
  // case.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    void (*bind)(FlightEnginesFake& fake);  // called with both engines bound, under the 1998 numbering
    void (*ask)();
    const char* named;
  } cases[] = {
      {"nothing bound", [](FlightEnginesFake&) { KsFlightTypes_Bind(nullptr, nullptr); },
       [] { KsFlightTypes_Select(KS_EDITION_98); }, "1998 engine for 'model_types' with no engine"},
      {"1998 only", [](FlightEnginesFake& f) { KsFlightTypes_Bind(&f.sim, nullptr); },
       [] { KsFlightTypes_Select(KS_EDITION_98); }, "DOS engine for 'select_assets' with no engine"},
      {"DOS only", [](FlightEnginesFake& f) { KsFlightTypes_Bind(nullptr, &f.dos); },
       [] { KsFlightTypes_Definition(5); }, "1998 engine for 'model_types' with no engine"},
      {"no mesh count", [](FlightEnginesFake& f) { f.sim.mesh_count = nullptr; },
       [] { KsFlightTypes_ComponentCount(5); }, "1998 engine for 'mesh_count' with no entry"},
      {"no slot reader under DOS types",
       [](FlightEnginesFake& f) {
         ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
         // The reader goes only after the selection has succeeded, so that the query is the call
         // that stops the program.
         f.dos.read_slot = nullptr;
       },
       [] { KsFlightTypes_Targetable(5); }, "DOS engine for 'read_slot' with no entry"},
  };
  for (const Case& c : cases) {
    FlightEnginesFake fake;
    fake.Bind();
    c.bind(fake);
    EXPECT_DEATH(c.ask(), c.named) << c.what;
  }

  KsFlightTypes_Bind(nullptr, nullptr);
  EXPECT_EQ(KsFlightTypes_ObjectType(4), 4);
  EXPECT_EQ(KsFlightTypes_PairedSlot(4), 118);
  EXPECT_EQ(KsFlightTypes_PairedType(118), 4);
}

TEST_F(FlightTypes, DefinitionsCategoriesAndScoreWeightsUnder1998Types) {
  // Two ids are set by hand to pin down the rule that the category is the id less one: id 9 gives
  // 8, while id 0 gives 0 and not -1. Ids 0 and 1 therefore share category 0.
  fake_->hud_ship_ids[12] = 0;
  fake_->hud_ship_ids[13] = 9;
  struct Case {
    uint16_t number;
    int definition, category;
  } cases[] = {
      {0, fake_->model_types[0].definition, fake_->hud_ship_ids[0] ? fake_->hud_ship_ids[0] - 1 : 0},
      {4, fake_->model_types[4].definition, 17},
      {51, fake_->model_types[51].definition, 18},
      {12, fake_->model_types[12].definition, 0},
      {13, fake_->model_types[13].definition, 8},
      {210, fake_->model_types[210].definition, fake_->hud_ship_ids[210] ? fake_->hud_ship_ids[210] - 1 : 0},
      {211, 255, 0},
      {0xFFFF, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(KsFlightTypes_Definition(c.number), c.definition);
    EXPECT_EQ(KsFlightTypes_StatisticsCategory(c.number), c.category);
  }

  // A category's weight is that of the craft definition its mission craft
  // type names; 17 and 18 take definitions 4 and 51; past definition 68, 0.
  for (uint16_t category = 0; category < 24; category++) {
    SCOPED_TRACE(category);
    int definition = category == 17 ? 4 : category == 18 ? 51 : kCraftTypeToObjectType[category];
    EXPECT_EQ(KsFlightTypes_ScoreWeight(category), definition <= 68 ? Score(definition) : 0);
  }
  EXPECT_EQ(kCraftTypeToObjectType[19], 75);  // so category 19 weighs 0
  EXPECT_EQ(KsFlightTypes_ScoreWeight(19), 0);
  EXPECT_EQ(KsFlightTypes_ScoreWeight(24), 0);
}

TEST_F(FlightTypes, DefinitionsCategoriesAndScoreWeightsUnderDosTypes) {
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  struct Case {
    uint16_t number;
    int definition;
  } cases[] = {{0, -1}, {1, 0}, {17, 16}, {117, 116}, {118, 17}, {119, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // Slot 0 gives -1 here, although its rebuilt table row holds 255 in the byte. Under DOS types
    // the category equals the definition for each of these slots, the two last ones included.
    EXPECT_EQ(KsFlightTypes_Definition(c.number), c.definition);
    EXPECT_EQ(KsFlightTypes_StatisticsCategory(c.number), c.definition);
  }
  for (uint16_t category = 0; category < 24; category++)
    EXPECT_EQ(KsFlightTypes_ScoreWeight(category), kDosScoreWeights[category]) << category;
  EXPECT_EQ(KsFlightTypes_ScoreWeight(24), 0);
}

TEST_F(FlightTypes, ProjectilesWarheadsMinesAndFlybyCraft) {
  struct Case {
    uint16_t number;
    // The projectile index counts types 143 to 150 as 0 to 7, and the sound is the index plus 4:
    // type 148 gives 5 and 9. Indices 6 and 7 are the warheads. Rows that are not projectiles
    // expect -1 for both numbers.
    int projectile, sound, warhead, mine, flyby;
  };
  // 1998 numbering: by type.
  const Case types[] = {
      {4, -1, -1, 0, 0, 0},     {5, -1, -1, 0, 0, 1},   {8, -1, -1, 0, 0, 1},  {9, -1, -1, 0, 0, 0},
      {74, -1, -1, 0, 0, 0},    {75, -1, -1, 0, 1, 0},  {78, -1, -1, 0, 1, 0}, {79, -1, -1, 0, 0, 0},
      {142, -1, -1, 0, 0, 0},   {143, 0, 4, 0, 0, 0},   {148, 5, 9, 0, 0, 0},  {149, 6, 10, 1, 0, 0},
      {150, 7, 11, 1, 0, 0},    {151, -1, -1, 0, 0, 0}, {300, -1, -1, 0, 0, 0},
  };
  // DOS numbering: slots 18-25 are types 143-150, slots 4-6 and 17 types
  // 5-8; the mines are slots 26-29 whether mapped or not.
  const Case slots[] = {
      {3, -1, -1, 0, 0, 0},     {4, -1, -1, 0, 0, 1},   {6, -1, -1, 0, 0, 1},  {7, -1, -1, 0, 0, 0},
      {17, -1, -1, 0, 0, 1},    {18, 0, 4, 0, 0, 0},    {23, 5, 9, 0, 0, 0},   {24, 6, 10, 1, 0, 0},
      {25, 7, 11, 1, 0, 0}, {26, -1, -1, 0, 1, 0},  {27, -1, -1, 0, 1, 0}, {29, -1, -1, 0, 1, 0},
      {30, -1, -1, 0, 0, 0},    {143, -1, -1, 0, 0, 0}, {150, -1, -1, 0, 0, 0}, {0xFFFF, -1, -1, 0, 0, 0},
  };
  auto check = [](const Case& c) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(KsFlightTypes_ProjectileIndex(c.number), c.projectile);
    EXPECT_EQ(KsFlightTypes_ProjectileSound(c.number), c.sound);
    EXPECT_EQ(KsFlightTypes_IsWarhead(c.number), c.warhead);
    EXPECT_EQ(KsFlightTypes_IsMine(c.number), c.mine);
    EXPECT_EQ(KsFlightTypes_IsFlybyCraft(c.number), c.flyby);
  };
  for (const Case& c : types) check(c);
  // The order matters: the types are checked under the 1998 numbering, the slots after this
  // selection. The same number then means something else: 143 was a projectile and is now past the
  // last slot.
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_93), 1);
  for (const Case& c : slots) check(c);
}

TEST_F(FlightTypes, TargetsFlagsAndComponentsReadTheActiveTables) {
  for (uint16_t type : {0, 33, 210}) {
    SCOPED_TRACE(type);
    const KsModelTypeInfo& row = fake_->model_types[type];
    // Bit 0 of marks is what makes a 1998 type targetable.
    EXPECT_EQ(KsFlightTypes_Targetable(type), row.marks & 1);
    EXPECT_EQ(KsFlightTypes_ModelFlags(type), row.flags);
    EXPECT_EQ(KsFlightTypes_ComponentCount(type), FlightEnginesFake::MeshCount(type));
  }
  EXPECT_EQ(KsFlightTypes_Targetable(211), 0);
  EXPECT_EQ(KsFlightTypes_ModelFlags(211), 0);
  KsFlightTypes_SetModelFlags(33, 0xA5);
  EXPECT_EQ(fake_->model_types[33].flags, 0xA5);
  const TablesCopy before(*fake_);
  KsFlightTypes_SetModelFlags(211, 0xA5);
  EXPECT_TRUE(TablesCopy(*fake_) == before);

  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_93), 1);
  for (uint16_t slot : {0, 1, 2, 3, 118}) {
    SCOPED_TRACE(slot);
    const KsFlightTypesDosSlot& source = fake_->templates[1][slot];
    EXPECT_EQ(KsFlightTypes_Targetable(slot), source.targetable != 0);
    EXPECT_EQ(KsFlightTypes_ModelFlags(slot), source.flags);
    EXPECT_EQ(KsFlightTypes_ComponentCount(slot), source.component_count);
  }
  EXPECT_EQ(KsFlightTypes_Targetable(120), 0);
  EXPECT_EQ(KsFlightTypes_ModelFlags(120), 0);
  EXPECT_EQ(KsFlightTypes_ComponentCount(120), 0);
  KsFlightTypes_SetModelFlags(5, 0x3C);
  EXPECT_EQ(fake_->slots[5].flags, 0x3C);
  fake_->calls.clear();
  KsFlightTypes_SetModelFlags(120, 0x3C);
  EXPECT_TRUE(fake_->calls.empty());
}

TEST_F(FlightTypes, RequiredModelsUnder1998Types) {
  // Rows of kind 0 keep their mark; the others lose it and nothing else.
  fake_->model_types[10].kind = 0;
  fake_->model_types[10].flags = 0xFF;
  fake_->model_types[11].kind = 2;
  fake_->model_types[11].flags = 0xFF;
  std::vector<uint8_t> flags_before;
  for (const KsModelTypeInfo& row : fake_->model_types) flags_before.push_back(row.flags);
  KsFlightTypes_ClearRequiredModels();
  for (int type = 0; type < KS_FLIGHT_TYPES_1998_COUNT; type++) {
    // 0x10 is the required mark. A row whose kind isn't 0 loses that bit alone, so 0xFF becomes
    // 0xEF; RequireModel later sets it again and gives 0xFF.
    uint8_t expected = fake_->model_types[type].kind ? flags_before[type] & ~0x10 : flags_before[type];
    EXPECT_EQ(fake_->model_types[type].flags, expected) << type;
  }
  EXPECT_EQ(fake_->model_types[10].flags, 0xFF);
  EXPECT_EQ(fake_->model_types[11].flags, 0xEF);

  KsFlightTypes_RequireModel(11);
  EXPECT_EQ(fake_->model_types[11].flags, 0xFF);
  const TablesCopy before(*fake_);
  KsFlightTypes_RequireModel(211);
  EXPECT_TRUE(TablesCopy(*fake_) == before);
}

TEST_F(FlightTypes, RequiredModelsUnderDosTypesFollowAliases) {
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  KsFlightTypes_ClearRequiredModels();
  for (int slot = 0; slot < KS_FLIGHT_TYPES_DOS_COUNT; slot++) {
    const KsFlightTypesDosSlot& source = fake_->templates[0][slot];
    // An alias's flags byte names its slot (119 names 16 = 0x10) and stays.
    uint8_t expected = source.alias ? source.flags : source.flags & ~0x10;
    EXPECT_EQ(fake_->slots[slot].flags, expected) << slot;
  }
  EXPECT_EQ(fake_->slots[119].flags, 16);

  // Slot 119 is an alias, so the mark must land on slot 16, the one it names. Had the clearing
  // above touched the alias itself, its 16 would have become 0 and it would now point at slot 0.
  KsFlightTypes_RequireModel(119);
  EXPECT_EQ(fake_->slots[16].flags & 0x10, 0x10);
  EXPECT_EQ(fake_->slots[119].flags, 16);
  KsFlightTypes_RequireModel(5);
  EXPECT_EQ(fake_->slots[5].flags, fake_->templates[0][5].flags | 0x10);

  // Slot 73 aliases a slot above 119; 120 is no slot.
  fake_->calls.clear();
  // The alias in slot 73 holds 200, and there are just 120 slots, so there is nothing to mark and
  // the number stays.
  KsFlightTypes_RequireModel(73);
  KsFlightTypes_RequireModel(120);
  EXPECT_TRUE(fake_->calls.empty());
  EXPECT_EQ(fake_->slots[73].flags, 200);
}
