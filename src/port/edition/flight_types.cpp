#include "port/edition/flight_types.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "ostrel/platform/log.h"

// The pairs of 1998 types and DOS model slots, as runs of consecutive
// numbers on both sides. They pair every position of the two engines'
// mission craft tables and add the types no mission names (the escape pod
// and the platform, the projectiles, the starship components).
struct TypeRun {
  uint8_t type;  // first 1998 type
  uint8_t slot;  // first DOS slot
  uint8_t count;
};

static const TypeRun kTypeRuns[] = {
    {0, 0, 4},     {4, 118, 1},   {5, 4, 3},     {8, 17, 1},    {16, 7, 1},    {17, 9, 1},   {21, 8, 1},
    {24, 10, 1},   {26, 11, 1},   {32, 12, 1},   {40, 15, 1},   {42, 14, 1},   {49, 13, 1},  {51, 119, 1},
    {53, 16, 1},   {70, 30, 1},   {75, 26, 1},   {77, 28, 1},   {80, 32, 1},   {83, 31, 1},  {85, 48, 1},
    {89, 43, 1},   {100, 33, 6},  {110, 44, 4},  {114, 49, 8},  {122, 63, 1},  {123, 57, 4}, {131, 61, 2},
    {133, 64, 8},  {143, 18, 8},  {167, 74, 44},
};

static const KsFlightTypesSim* g_sim = nullptr;
static const KsFlightTypesDos* g_dos = nullptr;

static uint8_t g_initialized = 0;
static KsEditionId g_selectedVersion = KS_EDITION_98;
static uint16_t g_windowsToDos[KS_FLIGHT_TYPES_1998_COUNT];
static uint16_t g_dosToWindows[KS_FLIGHT_TYPES_DOS_COUNT];

// The 1998 contents of the shared tables, taken once.
static KsModelTypeInfo g_savedModelTypes[KS_FLIGHT_TYPES_1998_COUNT];
static uint8_t g_savedCraftTypeDefs[KS_FLIGHT_TYPES_CRAFT_DEFS * KS_FLIGHT_TYPES_CRAFT_DEF_BYTES];
static uint8_t g_savedCraftModelBounds[KS_FLIGHT_TYPES_CRAFT_DEFS * KS_FLIGHT_TYPES_CRAFT_BOUNDS_BYTES];
static uint8_t g_savedHudShipIds[KS_FLIGHT_TYPES_1998_COUNT];

static const size_t kModelTypesBytes = sizeof g_savedModelTypes;
static const size_t kCraftTypeDefsBytes = sizeof g_savedCraftTypeDefs;
static const size_t kCraftModelBoundsBytes = sizeof g_savedCraftModelBounds;
static const size_t kHudShipIdsBytes = sizeof g_savedHudShipIds;

// An entry of a bound engine's table, to be read or called. The application
// binds both engines before anything asks about a type, and its start check
// sees every entry of both tables; a table or an entry missing here is a
// binding fault that stops the program, naming the entry, rather than a type
// that silently has nothing. (A number such as the score weight's offset is
// checked for the table only: 0 is a value.)
template <typename Table, typename Entry>
static Entry Checked(const Table* table, Entry Table::*entry, const char* engine, const char* name) {
  if (!table || (std::is_pointer_v<Entry> && !(table->*entry))) {
    Ostrel_LogError("ks.flight", "The object types asked the %s engine for '%s' with no %s bound", engine, name,
                    table ? "entry" : "engine");
    std::abort();
  }
  return table->*entry;
}
// An entry of the 1998 flight code's tables, of the DOS engine's.
#define SIM(entry) Checked(g_sim, &KsFlightTypesSim::entry, "1998", #entry)
#define DOS(entry) Checked(g_dos, &KsFlightTypesDos::entry, "DOS", #entry)

static int IsDosEdition(KsEditionId edition) { return edition == KS_EDITION_94 || edition == KS_EDITION_93; }

// The 1998 type of a DOS slot, KS_FLIGHT_TYPE_NONE above 119 or unmapped.
static uint16_t SlotType(uint16_t slot) {
  return slot < KS_FLIGHT_TYPES_DOS_COUNT ? g_dosToWindows[slot] : (uint16_t)KS_FLIGHT_TYPE_NONE;
}

// The 1998 row of a type, null above 210: a number the caller has not
// checked, not a missing table.
static KsModelTypeInfo* Row(uint16_t type) {
  KsModelTypeInfo* rows = SIM(model_types);
  return type < KS_FLIGHT_TYPES_1998_COUNT ? &rows[type] : nullptr;
}

// A DOS slot; 0 with *out cleared above 119, as the engine answers.
static int ReadSlot(uint16_t slot, KsFlightTypesDosSlot* out) {
  std::memset(out, 0, sizeof *out);
  auto read = DOS(read_slot);
  return slot < KS_FLIGHT_TYPES_DOS_COUNT ? read(slot, out) : 0;
}

static void WriteSlotFlags(uint16_t slot, uint8_t flags) {
  auto write = DOS(write_slot_flags);
  if (slot < KS_FLIGHT_TYPES_DOS_COUNT) write(slot, flags);
}

// A craft definition's score weight; 0 past the 69 rows (the mission craft
// table names rows that far) or for an offset past the row.
static uint8_t CraftScoreWeight(uint16_t definition) {
  const uint8_t* rows = SIM(craft_type_defs);
  const uint32_t offset = SIM(score_weight_offset);
  if (definition >= KS_FLIGHT_TYPES_CRAFT_DEFS || offset >= KS_FLIGHT_TYPES_CRAFT_DEF_BYTES) return 0;
  return rows[definition * KS_FLIGHT_TYPES_CRAFT_DEF_BYTES + offset];
}

// The saved 1998 contents back into the bound tables.
static void RestoreTables(void) {
  std::memcpy(SIM(model_types), g_savedModelTypes, kModelTypesBytes);
  std::memcpy(SIM(craft_type_defs), g_savedCraftTypeDefs, kCraftTypeDefsBytes);
  std::memcpy(SIM(craft_model_bounds), g_savedCraftModelBounds, kCraftModelBoundsBytes);
  std::memcpy(SIM(hud_ship_ids), g_savedHudShipIds, kHudShipIdsBytes);
}

// The 1998 tables rebuilt from the DOS slots of the selected DOS edition.
static void BuildDosTables(void) {
  KsModelTypeInfo* rows = SIM(model_types);
  uint8_t* definitions = SIM(craft_type_defs);
  std::memset(rows, 0, kModelTypesBytes);
  std::memset(definitions, 0, kCraftTypeDefsBytes);
  std::memcpy(definitions, DOS(craft_definitions),
              (size_t)KS_FLIGHT_TYPES_DOS_CRAFT_DEFS * KS_FLIGHT_TYPES_CRAFT_DEF_BYTES);
  std::memset(SIM(craft_model_bounds), 0, kCraftModelBoundsBytes);

  for (uint16_t slot = 0; slot < KS_FLIGHT_TYPES_DOS_COUNT; slot++) {
    KsFlightTypesDosSlot source;
    if (!ReadSlot(slot, &source)) continue;
    KsModelTypeInfo* row = &rows[slot];
    row->class_pair[0] = source.class_pair[0];
    row->class_pair[1] = source.class_pair[1];
    row->size = source.size;
    row->extent = (uint16_t)(source.size / 2);
    row->marks = source.targetable ? 1 : 0;
    row->definition = (uint8_t)KsFlightTypes_Definition(slot);  // slot 0 gives 255
  }
  uint8_t* hud_ship_ids = SIM(hud_ship_ids);
  for (uint8_t type = 1; type <= 17; type++) hud_ship_ids[type] = type;
  hud_ship_ids[118] = 18;
  hud_ship_ids[119] = 19;
}

// ---------------------------------------------------------------------------
// Selection

const KsFlightTypesSim* KsFlightTypes_SimTables(void) { return g_sim; }
const KsFlightTypesDos* KsFlightTypes_DosTables(void) { return g_dos; }

void KsFlightTypes_Bind(const KsFlightTypesSim* sim, const KsFlightTypesDos* dos) {
  if (g_initialized && KsFlightTypes_Dos()) RestoreTables();
  g_initialized = 0;
  g_selectedVersion = KS_EDITION_98;
  g_sim = sim;
  g_dos = dos;
}

void KsFlightTypes_Init(void) {
  if (g_initialized) return;
  std::memcpy(g_savedModelTypes, SIM(model_types), kModelTypesBytes);
  std::memcpy(g_savedCraftTypeDefs, SIM(craft_type_defs), kCraftTypeDefsBytes);
  std::memcpy(g_savedCraftModelBounds, SIM(craft_model_bounds), kCraftModelBoundsBytes);
  std::memcpy(g_savedHudShipIds, SIM(hud_ship_ids), kHudShipIdsBytes);

  for (uint16_t& slot : g_windowsToDos) slot = KS_FLIGHT_TYPE_NONE;
  for (uint16_t& type : g_dosToWindows) type = KS_FLIGHT_TYPE_NONE;
  for (const TypeRun& run : kTypeRuns) {
    for (int i = 0; i < run.count; i++) {
      g_windowsToDos[run.type + i] = (uint16_t)(run.slot + i);
      g_dosToWindows[run.slot + i] = (uint16_t)(run.type + i);
    }
  }
  g_initialized = 1;
}

int KsFlightTypes_Select(KsEditionId edition) {
  // Another edition number would clear the 1998 tables without giving them
  // DOS rows and leave the 1998 numbering in force over empty tables; it is
  // refused and nothing changes.
  if (edition != KS_EDITION_98 && !IsDosEdition(edition)) {
    Ostrel_LogWarn("ks.flight", "Object types of unknown edition %d refused.", (int)edition);
    return 0;
  }
  KsFlightTypes_Init();
  DOS(select_assets)(edition);
  DOS(reset_ion_exhaustion)();
  SIM(clear_model_caches)();
  g_selectedVersion = edition;
  DOS(select_world)(IsDosEdition(edition));
  std::memset(SIM(hud_ship_ids), 0, kHudShipIdsBytes);

  if (edition == KS_EDITION_98)
    RestoreTables();
  else
    BuildDosTables();
  return 1;
}

KsEditionId KsFlightTypes_Selected(void) { return g_selectedVersion; }

int KsFlightTypes_Dos(void) { return IsDosEdition(g_selectedVersion); }

// ---------------------------------------------------------------------------
// Numbering

uint16_t KsFlightTypes_PairedSlot(uint16_t type) {
  for (const TypeRun& run : kTypeRuns)
    if (type >= run.type && type < run.type + run.count) return (uint16_t)(run.slot + (type - run.type));
  return KS_FLIGHT_TYPE_NONE;
}

uint16_t KsFlightTypes_PairedType(uint16_t slot) {
  for (const TypeRun& run : kTypeRuns)
    if (slot >= run.slot && slot < run.slot + run.count) return (uint16_t)(run.type + (slot - run.slot));
  return KS_FLIGHT_TYPE_NONE;
}

uint16_t KsFlightTypes_ObjectType(uint16_t type) {
  if (!KsFlightTypes_Dos()) return type;
  return type < KS_FLIGHT_TYPES_1998_COUNT ? g_windowsToDos[type] : (uint16_t)KS_FLIGHT_TYPE_NONE;
}

uint16_t KsFlightTypes_CanonicalType(uint16_t number) {
  if (!KsFlightTypes_Dos()) return number;
  return SlotType(number);
}

uint16_t KsFlightTypes_MissionType(uint16_t craft_type) {
  // A mission file's craft type past the table is the file's, not a fault.
  if (KsFlightTypes_Dos()) {
    const uint8_t* slots = DOS(mission_model_types);
    return craft_type < KS_FLIGHT_TYPES_MISSION_DOS ? slots[craft_type] : 0;
  }
  const uint8_t* types = SIM(craft_type_to_object_type);
  return craft_type < KS_FLIGHT_TYPES_MISSION_1998 ? types[craft_type] : 0;
}

// ---------------------------------------------------------------------------
// Per-type queries

int KsFlightTypes_Definition(uint16_t number) {
  if (KsFlightTypes_Dos()) {
    // Slot 0 gives -1 and numbers past the slots are not refused: a caller
    // checks the answer against the craft definitions it indexes.
    if (number == 118) return 17;
    if (number == 119) return 18;
    return number - 1;
  }
  const KsModelTypeInfo* row = Row(number);
  return row ? row->definition : 255;
}

int KsFlightTypes_StatisticsCategory(uint16_t number) {
  if (KsFlightTypes_Dos()) return KsFlightTypes_Definition(number);
  if (number == 4) return 17;
  if (number == 51) return 18;
  const uint8_t* hud_ship_ids = SIM(hud_ship_ids);
  if (number >= KS_FLIGHT_TYPES_1998_COUNT) return 0;
  uint8_t id = hud_ship_ids[number];
  return id ? id - 1 : 0;
}

uint16_t KsFlightTypes_ScoreWeight(uint16_t category) {
  if (category >= KS_FLIGHT_TYPES_CATEGORIES) return 0;
  if (KsFlightTypes_Dos()) return DOS(score_weights)[category];
  if (category == 17) return CraftScoreWeight(4);
  if (category == 18) return CraftScoreWeight(51);
  // The category indexes the mission craft table, whose entry is taken as
  // a craft definition row.
  return CraftScoreWeight(SIM(craft_type_to_object_type)[category]);
}

// The 1998 type of an engine number for the queries that answer by 1998
// type: the number itself, or under the DOS numbering the slot's mapped type.
static uint16_t QueryType(uint16_t number) { return KsFlightTypes_Dos() ? SlotType(number) : number; }

int KsFlightTypes_ProjectileIndex(uint16_t number) {
  uint16_t type = QueryType(number);
  return type >= 143 && type <= 150 ? type - 143 : -1;
}

int KsFlightTypes_ProjectileSound(uint16_t number) {
  uint16_t type = QueryType(number);
  return type >= 143 && type <= 150 ? type - 139 : -1;
}

int KsFlightTypes_IsWarhead(uint16_t number) {
  uint16_t type = QueryType(number);
  return type == 149 || type == 150;
}

// The DOS mine slots are answered by slot number: two of them (27 and 29)
// have no 1998 type.
int KsFlightTypes_IsMine(uint16_t number) {
  if (KsFlightTypes_Dos()) return number >= 26 && number <= 29;
  return number >= 75 && number <= 78;
}

int KsFlightTypes_IsFlybyCraft(uint16_t number) {
  uint16_t type = QueryType(number);
  return type >= 5 && type <= 8;
}

int KsFlightTypes_Targetable(uint16_t number) {
  if (KsFlightTypes_Dos()) {
    KsFlightTypesDosSlot slot;
    return ReadSlot(number, &slot) && slot.targetable != 0;
  }
  const KsModelTypeInfo* row = Row(number);
  return row ? row->marks & 1 : 0;
}

uint8_t KsFlightTypes_ModelFlags(uint16_t number) {
  if (KsFlightTypes_Dos()) {
    KsFlightTypesDosSlot slot;
    return ReadSlot(number, &slot) ? slot.flags : 0;
  }
  const KsModelTypeInfo* row = Row(number);
  return row ? row->flags : 0;
}

void KsFlightTypes_SetModelFlags(uint16_t number, uint8_t flags) {
  if (KsFlightTypes_Dos()) {
    WriteSlotFlags(number, flags);
    return;
  }
  if (KsModelTypeInfo* row = Row(number)) row->flags = flags;
}

void KsFlightTypes_ClearRequiredModels(void) {
  if (KsFlightTypes_Dos()) {
    for (uint16_t number = 0; number < KS_FLIGHT_TYPES_DOS_COUNT; number++) {
      KsFlightTypesDosSlot slot;
      // An alias's flags byte names the slot it shares, not flags.
      if (ReadSlot(number, &slot) && !slot.alias)
        WriteSlotFlags(number, (uint8_t)(slot.flags & ~KS_FLIGHT_TYPES_REQUIRED));
    }
    return;
  }
  for (uint16_t type = 0; type < KS_FLIGHT_TYPES_1998_COUNT; type++) {
    KsModelTypeInfo* row = Row(type);
    if (row && row->kind) row->flags &= (uint8_t)~KS_FLIGHT_TYPES_REQUIRED;
  }
}

void KsFlightTypes_RequireModel(uint16_t number) {
  if (KsFlightTypes_Dos()) {
    KsFlightTypesDosSlot slot;
    if (!ReadSlot(number, &slot)) return;
    if (slot.alias) {
      number = slot.flags;
      if (!ReadSlot(number, &slot)) return;  // an alias naming a slot above 119
    }
    WriteSlotFlags(number, (uint8_t)(slot.flags | KS_FLIGHT_TYPES_REQUIRED));
    return;
  }
  if (KsModelTypeInfo* row = Row(number)) row->flags |= KS_FLIGHT_TYPES_REQUIRED;
}

int KsFlightTypes_ComponentCount(uint16_t number) {
  if (KsFlightTypes_Dos()) {
    KsFlightTypesDosSlot slot;
    return ReadSlot(number, &slot) ? slot.component_count : 0;
  }
  return SIM(mesh_count)(number);
}
