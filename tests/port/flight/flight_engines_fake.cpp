/*
 * Builds repeatable engine tables in the constructor and hands them, with a set of callbacks, to
 * the object-type module when Bind is called. The callbacks carry no context, so they find their
 * fake through g_bound, which Bind sets and the destructor clears. Selecting an edition copies one
 * template set into slots, and later reads and flag writes work on that copy.
 */
#include "port/flight/flight_engines_fake.h"

#include <cstring>

namespace vantis_test {

// clang-format off
const uint8_t kCraftTypeToObjectType[KS_FLIGHT_TYPES_MISSION_1998] = {
    0, 1, 2, 3, 5, 6, 7, 16, 21, 17, 24, 26, 32, 49, 42, 40, 53, 8, 75, 75, 77, 77, 70, 83, 80, 85,
    100, 101, 102, 103, 104, 105, 105, 105, 114, 115, 116, 117, 118, 119, 120,
    121, 121, 121, 121, 121, 121, 121, 121, 122, 123, 124, 125, 126, 126, 126, 126, 126,
    202, 203, 204, 204, 205, 206, 206, 207, 208, 208, 209, 210, 210, 209, 210, 210, 209, 210, 210,
    202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203,
    202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203,
    0, 0, 0,
};

// Several mission types can share one model, so the table cannot be inverted: types 18 and 19 both
// give 26 here and 75 in the 1998 table.
const uint8_t kDosMissionModelTypes[KS_FLIGHT_TYPES_MISSION_DOS] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 26, 26, 28, 28, 30, 31, 32, 48,
    33, 34, 35, 36, 37, 38, 38, 38, 49, 50, 51, 52, 53, 54, 55,
    56, 56, 56, 56, 56, 56, 56, 56, 63, 57, 58, 59, 60, 60, 60, 60, 60,
    109, 110, 111, 111, 112, 113, 113, 114, 115, 115, 116, 117, 117, 116, 117, 117, 116, 117, 117,
    109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110,
    109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110,
};

const uint8_t kDosScoreWeights[KS_FLIGHT_TYPES_CATEGORIES] = {
    15, 10, 20, 10, 15, 15, 20, 15, 20, 5, 20, 30, 150, 100, 40, 200, 45, 20, 0, 0, 96, 82, 82, 82,
};
// clang-format on

static FlightEnginesFake* g_bound = nullptr;

static void Record(const std::string& call) {
  if (g_bound) g_bound->calls.push_back(call);
}

// Copies the whole set, so flags written since the last selection are lost while the templates
// stay as built. KS_EDITION_93 takes set 1, any other edition set 0.
static void SelectAssets(KsEditionId edition) {
  Record("select_assets " + std::to_string(edition));
  if (g_bound) std::memcpy(g_bound->slots, g_bound->templates[edition == KS_EDITION_93], sizeof g_bound->slots);
}
static void SelectWorld(int dos) { Record("select_world " + std::to_string(dos)); }
static void ResetIonExhaustion(void) { Record("reset_ion_exhaustion"); }
static void ClearModelCaches(void) { Record("clear_model_caches"); }

// Leaves out untouched when it answers 0. Reads are not recorded, so they never show in calls.
static int ReadSlot(uint16_t slot, KsFlightTypesDosSlot* out) {
  if (!g_bound || slot >= KS_FLIGHT_TYPES_DOS_COUNT) return 0;
  *out = g_bound->slots[slot];
  return 1;
}

// The call is recorded even for a slot out of range, which then changes nothing.
static void WriteSlotFlags(uint16_t slot, uint8_t flags) {
  Record("write_slot_flags " + std::to_string(slot));
  if (g_bound && slot < KS_FLIGHT_TYPES_DOS_COUNT) g_bound->slots[slot].flags = flags;
}

FlightEnginesFake::FlightEnginesFake() {
  // A byte pattern with no long runs, so that a row copied to the wrong
  // place or left cleared shows.
  uint32_t state = 12345;
  // Takes bits 16 to 23 because the low bits of such a generator repeat quickly; the first byte is
  // 160. All the fills below share one state, so an added draw shifts every later table.
  auto next = [&state]() {
    state = state * 214013 + 2531011;
    return (uint8_t)(state >> 16);
  };
  for (KsModelTypeInfo& row : model_types) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&row);
    for (size_t i = 0; i < sizeof row; i++) bytes[i] = next();
  }
  for (uint8_t& byte : craft_type_defs) byte = next();
  for (uint8_t& id : hud_ship_ids) id = next() % 25;
  for (uint8_t& byte : craft_model_bounds) byte = next() | 1;  // never 0, unlike a cleared record
  for (uint8_t& byte : dos_craft_definitions) byte = next() | 1;  // never 0, unlike a cleared row

  for (int set = 0; set < 2; set++) {
    for (int s = 0; s < KS_FLIGHT_TYPES_DOS_COUNT; s++) {
      KsFlightTypesDosSlot& slot = templates[set][s];
      slot.alias = 0;
      // The required bit is cleared from the pattern and then set on every fourth slot, so slot 8
      // has it and slot 9 does not, whatever s * 5 + set gives.
      slot.flags = (uint8_t)(((s * 5 + set) & ~KS_FLIGHT_TYPES_REQUIRED) | (s % 4 == 0 ? KS_FLIGHT_TYPES_REQUIRED : 0));
      slot.class_pair[0] = (uint8_t)(s & 3);
      slot.class_pair[1] = (uint8_t)(set + s % 5);
      // The sets differ by 1000, so a size tells which one was copied: slot 3 has 122 in set 0 and
      // 1122 in set 1.
      slot.size = (uint16_t)(37 * s + 11 + set * 1000);
      slot.component_count = (uint8_t)((s + set) % 16);
      slot.targetable = (uint8_t)((s % 3) * 40);
    }
    // Slot 119 shares the model of slot 16 in both sets; slot 73 names a
    // slot that does not exist.
    templates[set][119].alias = 1;
    // With alias set, flags holds a slot number instead of flag bits. These writes follow the
    // loop, which would overwrite them.
    templates[set][119].flags = 16;
    templates[set][73].alias = 1;
    templates[set][73].flags = 200;
  }
  std::memcpy(slots, templates[0], sizeof slots);

  // Both tables are filled by position and point into this object, so a copied fake would still
  // refer to the first one's arrays.
  sim = {model_types,       craft_type_defs, kScoreWeightOffset, craft_model_bounds, hud_ship_ids,
         kCraftTypeToObjectType, ClearModelCaches, &FlightEnginesFake::MeshCount};
  dos = {SelectAssets,          SelectWorld,   ResetIonExhaustion, ReadSlot, WriteSlotFlags,
         dos_craft_definitions, kDosScoreWeights, kDosMissionModelTypes};
}

// A fake that another has replaced leaves the newer binding alone.
FlightEnginesFake::~FlightEnginesFake() {
  if (g_bound == this) {
    KsFlightTypes_Bind(nullptr, nullptr);
    g_bound = nullptr;
  }
}

void FlightEnginesFake::Bind() {
  g_bound = this;
  KsFlightTypes_Bind(&sim, &dos);
}

}  // namespace vantis_test
