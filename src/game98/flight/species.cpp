/*
 * Builds the table of craft definitions and hands it, with the other type tables, to the flight
 * type rules. The rows are built once into a constant master copy, and a start-up initialiser
 * copies that into the writable table the flight reads. Lookups by type go through the shared type
 * rules, while a lookup by definition number indexes the writable table directly.
 */
#include "game98/flight/species.h"

#include <array>
#include <cstring>

namespace {

// The row starts zeroed and the copy stops one byte short of the field, so a long name is cut but
// still ends in NUL. Fields not set here stay 0, which leaves a craft unarmed until Lasers or
// Launcher fills them.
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

// Both ends of the hardpoint range are included: 0 to 3 gives 4 links, 2 to 3 gives 2.
void Lasers(KsCraftTypeDef& row, int system, uint8_t type, uint8_t first, uint8_t last) {
  row.weaponType[system] = type;
  row.weaponFirst[system] = first;
  row.weaponLast[system] = last;
  row.weaponLinks[system] = (uint8_t)(last - first + 1);
}

// Only the first launcher is filled. The capacity belongs to the hardpoint, so a range of 4 to 5
// with 3 warheads holds 6 in all.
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
  // Plain rows go in first, so that numbers past the five named craft still give a filled
  // definition.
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

// Must stay above s_loaded: initialisers within one source file run in order of definition, and
// s_loaded copies from this table.
const std::array<KsCraftTypeDef, SPECIES_CRAFT_DEFS> kDefinitions = BuildDefinitions();

}  // namespace

KsCraftTypeDef g_craftTypeDefs[SPECIES_CRAFT_DEFS];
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

// The craft definitions take their first contents before anything reads
// them: at program start, which runs before main.
static const int s_loaded = [] {
  std::memcpy(g_craftTypeDefs, kDefinitions.data(), sizeof g_craftTypeDefs);
  return 1;
}();

// The result points at the live tables rather than at copies, so later changes to a definition are
// seen through it. The score weight is passed as a byte offset because the rows are handed over as
// raw bytes.
KsFlightTypesSim spec_typetables(void) {
  KsFlightTypesSim sim = {};
  sim.model_types = g_modelTypeTable;
  sim.craft_type_defs = reinterpret_cast<uint8_t*>(g_craftTypeDefs);
  sim.score_weight_offset = offsetof(KsCraftTypeDef, scoreWeight);
  sim.craft_model_bounds = reinterpret_cast<uint8_t*>(g_craftModelBounds);
  sim.hud_ship_ids = g_objectTypeHudShipIds;
  sim.craft_type_to_object_type = g_craftTypeToObjectType;
  return sim;
}

int32_t spec_getspecnum(uint16_t type) { return KsFlightTypes_Definition(type); }

int32_t spec_getstatisticscategory(uint16_t type) { return KsFlightTypes_StatisticsCategory(type); }

// Gives the live, writable row, or null for a negative number or one past the table, so callers
// must check.
KsCraftTypeDef* spec_definition(int32_t definition) {
  return definition >= 0 && definition < (int32_t)SPECIES_CRAFT_DEFS ? &g_craftTypeDefs[definition] : nullptr;
}
