// Recording fakes of the two flight engines as the object-type module sees
// them: the 1998 code's per-type tables filled with a byte pattern, and the
// DOS engine's model slots from two synthetic template sets (the 1994 and the
// 1993 one), with the engines' mission craft tables and score weights. Each
// engine call is recorded by name in `calls`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "port/edition/flight_types.h"

namespace vantis_test {

// The engines' own tables of mission craft types and score weights.
extern const uint8_t kCraftTypeToObjectType[KS_FLIGHT_TYPES_MISSION_1998];
extern const uint8_t kDosMissionModelTypes[KS_FLIGHT_TYPES_MISSION_DOS];
extern const uint8_t kDosScoreWeights[KS_FLIGHT_TYPES_CATEGORIES];

struct FlightEnginesFake {
  static const uint32_t kScoreWeightOffset = 37;

  // The 1998 tables: every byte from a pattern.
  KsModelTypeInfo model_types[KS_FLIGHT_TYPES_1998_COUNT];
  uint8_t craft_type_defs[KS_FLIGHT_TYPES_CRAFT_DEFS * KS_FLIGHT_TYPES_CRAFT_DEF_BYTES];
  uint8_t craft_model_bounds[KS_FLIGHT_TYPES_CRAFT_DEFS * KS_FLIGHT_TYPES_CRAFT_BOUNDS_BYTES];
  uint8_t hud_ship_ids[KS_FLIGHT_TYPES_1998_COUNT];

  // The DOS engine: its craft definitions, the templates of each edition
  // (0 the 1994 set, 1 the 1993 set) and the slots filled from them.
  uint8_t dos_craft_definitions[KS_FLIGHT_TYPES_DOS_CRAFT_DEFS * KS_FLIGHT_TYPES_CRAFT_DEF_BYTES];
  KsFlightTypesDosSlot templates[2][KS_FLIGHT_TYPES_DOS_COUNT];
  KsFlightTypesDosSlot slots[KS_FLIGHT_TYPES_DOS_COUNT];

  std::vector<std::string> calls;

  KsFlightTypesSim sim;
  KsFlightTypesDos dos;

  FlightEnginesFake();
  ~FlightEnginesFake();  // unbinds when bound
  // Hands both engines to the object-type module; one fake is bound at a time.
  void Bind();
  // The mesh count the fake 1998 model code answers for a type.
  static int MeshCount(uint16_t type) { return type % 7 + 1; }
};

}  // namespace vantis_test
