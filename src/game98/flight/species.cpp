#include "game98/flight/species.h"

#include <array>
#include <cstring>

namespace {

enum : uint8_t { kListSpec = 0, kListSpec2 = 1, kListSpec3 = 2, kListGrim = 3 };
enum : uint8_t { kNone = 255 };

// Kinds and genera of new objects.
enum : uint8_t { kKindCraft = 0, kKindProjectile = 1, kKindPiece = 3, kKindEffect = 5 };
enum : uint8_t {
  kGenusFighter = 0,
  kGenusShip = 2,
  kGenusProjectile = 6,
  kGenusMine = 7,
  kGenusBackdrop = 8,
  kGenusAsteroid = 9,
  kGenusComponent = 10,
  kGenusStatic = 11,
  kGenusPlatform = 12,
  kGenusEffect = 13,
  kGenusCourse = 14,
  kGenusSurface = 15,
};

// One run of rows of the species lists: types first..last on consecutive
// lines of one list; bounds slots count up from `bounds` (255: none).
struct ListRun {
  uint8_t first, last, model_flags, list, line, bounds, kind, genus;
};

// clang-format off
const ListRun kRuns[] = {
    {1, 9, 0x01, kListSpec, 0, 0, kKindCraft, kGenusFighter},
    {12, 12, 0x01, kListSpec2, 15, 11, kKindCraft, kGenusFighter},
    {13, 13, 0x01, kListSpec2, 9, 12, kKindCraft, kGenusFighter},
    {14, 14, 0x01, kListSpec, 9, 13, kKindCraft, kGenusFighter},
    {15, 15, 0x01, kListSpec2, 10, 14, kKindCraft, kGenusFighter},
    {16, 19, 0x21, kListSpec, 10, 15, kKindCraft, kGenusShip},
    {20, 20, 0x21, kListSpec2, 13, 19, kKindCraft, kGenusShip},
    {21, 22, 0x21, kListSpec, 14, 20, kKindCraft, kGenusShip},
    {23, 23, 0x21, kListSpec2, 7, 22, kKindCraft, kGenusShip},
    {24, 24, 0x21, kListSpec, 16, 23, kKindCraft, kGenusShip},
    {25, 25, 0x21, kListSpec2, 14, 24, kKindCraft, kGenusShip},
    {26, 30, 0x01, kListSpec, 17, 25, kKindCraft, kGenusFighter},
    {32, 34, 0x21, kListSpec, 22, 31, kKindCraft, kGenusShip},
    {35, 35, 0x21, kListSpec, 74, 34, kKindCraft, kGenusShip},
    {37, 37, 0x21, kListSpec2, 11, 36, kKindCraft, kGenusShip},
    {38, 38, 0x21, kListSpec, 25, 37, kKindCraft, kGenusShip},
    {40, 42, 0x21, kListSpec, 26, 39, kKindCraft, kGenusShip},
    {43, 43, 0x21, kListSpec, 73, 42, kKindCraft, kGenusShip},
    {44, 44, 0x21, kListSpec2, 12, 43, kKindCraft, kGenusShip},
    {45, 46, 0x21, kListSpec2, 4, 44, kKindCraft, kGenusShip},
    {47, 47, 0x21, kListSpec, 29, 46, kKindCraft, kGenusShip},
    {48, 48, 0x21, kListSpec2, 6, 47, kKindCraft, kGenusShip},
    {49, 50, 0x21, kListSpec, 71, 48, kKindCraft, kGenusShip},
    {51, 51, 0x21, kListSpec, 30, 50, kKindCraft, kGenusShip},
    {52, 52, 0x21, kListSpec, 70, 51, kKindCraft, kGenusShip},
    {53, 53, 0x21, kListSpec, 69, 52, kKindCraft, kGenusShip},
    {55, 55, 0x01, kListSpec, 75, 54, kKindCraft, kGenusFighter},
    {56, 59, 0x01, kListSpec2, 0, 55, kKindCraft, kGenusFighter},
    {60, 60, 0x21, kListSpec, 77, 59, kKindCraft, kGenusShip},
    {61, 61, 0x21, kListSpec, 31, 60, kKindCraft, kGenusShip},
    {62, 62, 0x21, kListSpec, 78, 61, kKindCraft, kGenusShip},
    {63, 65, 0x21, kListSpec, 81, 62, kKindCraft, kGenusShip},
    {66, 68, 0x21, kListSpec3, 0, 65, kKindCraft, kGenusShip},
    {69, 69, 0x21, kListSpec2, 8, 68, kKindCraft, kGenusShip},
    {70, 70, 0x21, kListSpec, 32, kNone, kKindPiece, kGenusPlatform},
    {71, 71, 0x21, kListSpec, 32, kNone, kKindPiece, kGenusPlatform},
    {75, 76, 0x21, kListSpec, 33, kNone, kKindPiece, kGenusMine},
    {77, 77, 0x21, kListSpec, 76, kNone, kKindPiece, kGenusMine},
    {80, 81, 0x21, kListSpec, 35, kNone, kKindPiece, kGenusPlatform},
    {83, 83, 0x01, kListSpec, 36, kNone, kKindPiece, kGenusStatic},
    {84, 84, 0x01, kListSpec, 36, kNone, kKindPiece, kGenusStatic},
    {98, 99, 0x49, kListSpec, 79, kNone, kKindPiece, kGenusCourse},
    {100, 105, 0x21, kListSpec, 37, kNone, kKindPiece, kGenusAsteroid},
    {110, 113, 0x0a, kListSpec, 43, kNone, kKindPiece, kGenusComponent},
    {114, 121, 0x0a, kListSpec, 47, kNone, kKindPiece, kGenusBackdrop},
    {122, 122, 0x0a, kListGrim, 0, kNone, kKindPiece, kGenusBackdrop},
    {123, 126, 0x0a, kListSpec, 55, kNone, kKindPiece, kGenusBackdrop},
    {127, 132, 0x0a, kListSpec, 55, kNone, kKindPiece, kGenusBackdrop},
    {133, 134, 0x0a, kListSpec, 62, kNone, kKindEffect, kGenusEffect},
    {135, 135, 0x0a, kListSpec, 61, kNone, kKindEffect, kGenusEffect},
    {136, 136, 0x0a, kListSpec, 85, kNone, kKindEffect, kGenusEffect},
    {137, 138, 0x0a, kListSpec, 64, kNone, kKindEffect, kGenusEffect},
    {139, 139, 0x0a, kListSpec, 86, kNone, kKindEffect, kGenusEffect},
    {140, 142, 0x0a, kListSpec, 66, kNone, kKindEffect, kGenusEffect},
    {143, 143, 0x09, kListSpec3, 3, kNone, kKindProjectile, kGenusProjectile},
    {144, 144, 0x09, kListSpec3, 6, kNone, kKindProjectile, kGenusProjectile},
    {145, 145, 0x09, kListSpec3, 4, kNone, kKindProjectile, kGenusProjectile},
    {146, 146, 0x09, kListSpec3, 7, kNone, kKindProjectile, kGenusProjectile},
    {147, 147, 0x09, kListSpec3, 5, kNone, kKindProjectile, kGenusProjectile},
    {148, 148, 0x09, kListSpec3, 8, kNone, kKindProjectile, kGenusProjectile},
    {149, 149, 0x09, kListSpec3, 10, kNone, kKindProjectile, kGenusProjectile},
    {150, 150, 0x09, kListSpec3, 9, kNone, kKindProjectile, kGenusProjectile},
    {151, 153, 0x09, kListSpec3, 6, kNone, kKindProjectile, kGenusProjectile},
    {154, 154, 0x09, kListSpec3, 10, kNone, kKindProjectile, kGenusProjectile},
    {155, 155, 0x09, kListSpec3, 9, kNone, kKindProjectile, kGenusProjectile},
    {156, 156, 0x29, kListSpec, 84, kNone, kKindProjectile, kGenusProjectile},
    {157, 158, 0x09, kListSpec3, 11, kNone, kKindProjectile, kGenusProjectile},
    {159, 159, 0x09, kListSpec3, 12, kNone, kKindProjectile, kGenusProjectile},
    {160, 160, 0x09, kListSpec3, 12, kNone, kKindProjectile, kGenusProjectile},
    {167, 180, 0x81, kListGrim, 1, kNone, kKindPiece, kGenusSurface},
    {182, 201, 0x81, kListGrim, 15, kNone, kKindPiece, kGenusSurface},
    {202, 210, 0x41, kListGrim, 35, kNone, kKindPiece, kGenusCourse},
};
// clang-format on

// The loose component, which no species list names.
const uint8_t kComponentType = 89;

// Types whose objects may be targeted and shown on the radar.
bool Targetable(unsigned type) {
  return (type >= 1 && type <= 69) || type == 70 || type == 71 || (type >= 75 && type <= 77) || type == 80 ||
         type == 81 || type == 83 || type == 85 || type == 149 || type == 150;
}

std::array<KsModelTypeInfo, SPECIES_TYPES> BuildTypes() {
  std::array<KsModelTypeInfo, SPECIES_TYPES> rows = {};
  for (KsModelTypeInfo& row : rows) row.definition = kNone;
  for (const ListRun& run : kRuns) {
    for (unsigned type = run.first; type <= run.last; ++type) {
      KsModelTypeInfo& row = rows[type];
      unsigned offset = type - run.first;
      row.kind = SPECIES_LISTED;
      row.flags = run.model_flags;
      row.class_pair[0] = run.kind;
      row.class_pair[1] = run.genus;
      row.definition = run.bounds == kNone ? (uint8_t)kNone : (uint8_t)(run.bounds + offset);
      row.tail[0] = run.list;
      row.tail[1] = (uint8_t)(run.line + offset);
    }
  }
  rows[kComponentType].class_pair[0] = kKindPiece;
  rows[kComponentType].class_pair[1] = kGenusComponent;
  for (unsigned type = 0; type < SPECIES_TYPES; ++type) rows[type].marks = Targetable(type) ? 1 : 0;
  return rows;
}

KsCraftTypeDef Craft(const char* name, uint8_t side, uint8_t engines, uint16_t acceleration, uint16_t bank,
                     uint16_t push_decay, int16_t front, int16_t rear, int16_t max_speed) {
  KsCraftTypeDef row = {};
  std::strncpy(row.name, name, sizeof row.name - 1);
  row.defaultSide = side;
  row.scoreWeight = 15;
  row.engineCount = engines;
  row.frontShield = front;
  row.rearShield = rear;
  row.hullStrength = 600;
  row.systemFailureThreshold = 300;
  row.maxSpeed = max_speed;
  row.acceleration = acceleration;
  row.deceleration = 0x3000;
  row.headingRate = 0x3000;
  row.bankFactor = bank;
  row.rollRate = 0x4000;
  row.pitchRate = 0x3000;
  row.maxRollRate = 0x4000;
  row.pushDecay = push_decay;
  return row;
}

void Lasers(KsCraftTypeDef& row, int system, uint8_t type, uint8_t first, uint8_t last) {
  row.weaponType[system] = type;
  row.weaponFirst[system] = first;
  row.weaponLast[system] = last;
  row.weaponLinks[system] = (uint8_t)(last - first + 1);
}

void Launcher(KsCraftTypeDef& row, uint8_t type, uint8_t first, uint8_t last, uint8_t warheads) {
  row.launcherType[0] = type;
  row.launcherFirst[0] = first;
  row.launcherLast[0] = last;
  for (int h = first; h <= last; ++h) row.hardpoint[h].capacity = warheads;
}

// The craft definitions. The rows of the four player craft carry their
// weapons, shields, engines, acceleration, bank and push decay, and the
// first fighter of the other side its engines, acceleration and push decay,
// as the flight's rules give them; every other field, and every other row,
// is a plain value of this program's own.
std::array<KsCraftTypeDef, SPECIES_CRAFT_DEFS> BuildDefinitions() {
  std::array<KsCraftTypeDef, SPECIES_CRAFT_DEFS> rows = {};
  for (KsCraftTypeDef& row : rows) row = Craft("CRAFT", 1, 1, 10, 0, 600, 0, 0, 700);
  rows[0] = Craft("KESTRA", 0, 4, 12, 0x6000, 600, 2500, 2500, 1000);
  Lasers(rows[0], 0, 143, 0, 3);
  Launcher(rows[0], 149, 4, 5, 3);
  rows[1] = Craft("PALISK", 0, 2, 8, 0x4000, 450, 3750, 3750, 800);
  Lasers(rows[1], 0, 143, 0, 1);
  Lasers(rows[1], 1, 147, 2, 3);
  Launcher(rows[1], 149, 4, 5, 4);
  rows[2] = Craft("TESLIN", 0, 2, 16, 0x6000, 800, 2500, 2500, 1200);
  Lasers(rows[2], 0, 143, 0, 1);
  Launcher(rows[2], 150, 2, 3, 3);
  rows[3] = Craft("DORVAN", 0, 2, 12, 0x5555, 550, 5000, 5000, 1000);
  Lasers(rows[3], 0, 143, 0, 2);
  Lasers(rows[3], 1, 147, 3, 5);
  Launcher(rows[3], 149, 6, 7, 4);
  rows[4] = Craft("VORR", 1, 1, 15, 0, 750, 0, 0, 1100);
  Lasers(rows[4], 0, 144, 0, 1);
  return rows;
}

const std::array<KsCraftTypeDef, SPECIES_CRAFT_DEFS> kDefinitions = BuildDefinitions();
const std::array<KsModelTypeInfo, SPECIES_TYPES> kTypes = BuildTypes();

}  // namespace

KsModelTypeInfo g_modelTypeTable[SPECIES_TYPES];
KsCraftTypeDef g_craftTypeDefs[SPECIES_CRAFT_DEFS];
KsCraftModelBounds g_craftModelBoundRecords[SPECIES_CRAFT_DEFS];
void* g_craftModelBounds[SPECIES_CRAFT_DEFS];
uint8_t g_objectTypeHudShipIds[SPECIES_TYPES];

// clang-format off
const uint8_t g_craftTypeToObjectType[SPECIES_MISSION_TYPES] = {
    0, 1, 2, 3, 5, 6, 7, 16, 21, 17, 24, 26, 32, 49, 42, 40, 53, 8, 75, 75, 77, 77, 70, 83, 80, 85,
    100, 101, 102, 103, 104, 105, 105, 105, 114, 115, 116, 117, 118, 119, 120,
    121, 121, 121, 121, 121, 121, 121, 121, 122, 123, 124, 125, 126, 126, 126, 126, 126,
    202, 203, 204, 204, 205, 206, 206, 207, 208, 208, 209, 210, 210, 209, 210, 210, 209, 210, 210,
    202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203,
    202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203,
    0, 0, 0,
};
// clang-format on

// The tables take their first contents before anything reads them: at
// program start, which runs before main.
static const int s_loaded = [] {
  std::memcpy(g_modelTypeTable, kTypes.data(), sizeof g_modelTypeTable);
  std::memcpy(g_craftTypeDefs, kDefinitions.data(), sizeof g_craftTypeDefs);
  for (uint32_t i = 0; i < SPECIES_CRAFT_DEFS; ++i) g_craftModelBounds[i] = &g_craftModelBoundRecords[i];
  return 1;
}();

KsFlightTypesSim spec_typetables(void) {
  KsFlightTypesSim sim = {};
  sim.model_types = g_modelTypeTable;
  sim.craft_type_defs = reinterpret_cast<uint8_t*>(g_craftTypeDefs);
  sim.score_weight_offset = offsetof(KsCraftTypeDef, scoreWeight);
  sim.craft_model_bounds = g_craftModelBounds;
  sim.hud_ship_ids = g_objectTypeHudShipIds;
  sim.craft_type_to_object_type = g_craftTypeToObjectType;
  return sim;
}

int32_t spec_getspecnum(uint16_t type) { return KsFlightTypes_Definition(type); }

int32_t spec_getstatisticscategory(uint16_t type) { return KsFlightTypes_StatisticsCategory(type); }

KsCraftTypeDef* spec_definition(int32_t definition) {
  return definition >= 0 && definition < (int32_t)SPECIES_CRAFT_DEFS ? &g_craftTypeDefs[definition] : nullptr;
}
