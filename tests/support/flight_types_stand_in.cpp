/*
 * Fills the flight type tables of both engines with empty answers and hands them to
 * KsFlightTypes_Bind. The 1998 table points at writable static arrays shared by every copy of it,
 * so a later QuietFlightTypesSim call wipes whatever a test wrote there. The DOS table points at
 * constant zero arrays. Binding passes addresses, so a bound table has to outlive its binding.
 */
#include "support/flight_types_stand_in.h"

#include <cstring>

namespace vantis_test {

namespace {

KsModelTypeInfo g_modelTypes[KS_FLIGHT_TYPES_1998_COUNT];
uint8_t g_craftTypeDefs[KS_FLIGHT_TYPES_CRAFT_DEFS * KS_FLIGHT_TYPES_CRAFT_DEF_BYTES];
uint8_t g_craftModelBounds[KS_FLIGHT_TYPES_CRAFT_DEFS * KS_FLIGHT_TYPES_CRAFT_BOUNDS_BYTES];
uint8_t g_hudShipIds[KS_FLIGHT_TYPES_1998_COUNT];
const uint8_t kNoMissionCraft[KS_FLIGHT_TYPES_MISSION_1998] = {};

const uint8_t kDosCraftDefinitions[KS_FLIGHT_TYPES_DOS_CRAFT_DEFS * KS_FLIGHT_TYPES_CRAFT_DEF_BYTES] = {};
const uint8_t kDosScoreWeights[KS_FLIGHT_TYPES_CATEGORIES] = {};
const uint8_t kDosNoMissionCraft[KS_FLIGHT_TYPES_MISSION_DOS] = {};

}  // namespace

KsFlightTypesSim QuietFlightTypesSim() {
  std::memset(g_modelTypes, 0, sizeof g_modelTypes);
  // This has to follow the memset, which would leave 0 in the field, and 0 is not the value for no
  // definition.
  for (KsModelTypeInfo& row : g_modelTypes) row.definition = 255;  // no craft definition
  std::memset(g_craftTypeDefs, 0, sizeof g_craftTypeDefs);
  std::memset(g_craftModelBounds, 0, sizeof g_craftModelBounds);
  std::memset(g_hudShipIds, 0, sizeof g_hudShipIds);

  KsFlightTypesSim sim = {};
  sim.model_types = g_modelTypes;
  sim.craft_type_defs = g_craftTypeDefs;
  sim.score_weight_offset = 0;
  sim.craft_model_bounds = g_craftModelBounds;
  sim.hud_ship_ids = g_hudShipIds;
  sim.craft_type_to_object_type = kNoMissionCraft;
  sim.clear_model_caches = [] {};
  sim.mesh_count = [](uint16_t) { return 0; };
  return sim;
}

KsFlightTypesDos QuietFlightTypesDos() {
  KsFlightTypesDos dos = {};
  dos.select_assets = [](KsEditionId) {};
  dos.select_world = [](int) {};
  dos.reset_ion_exhaustion = [] {};
  // Returns 0 without writing the slot, so a caller finds its own earlier contents there.
  dos.read_slot = [](uint16_t, KsFlightTypesDosSlot*) { return 0; };
  dos.write_slot_flags = [](uint16_t, uint8_t) {};
  dos.craft_definitions = kDosCraftDefinitions;
  dos.score_weights = kDosScoreWeights;
  dos.mission_model_types = kDosNoMissionCraft;
  return dos;
}

void BindFlightTypesWithoutDos(const KsFlightTypesSim* sim) {
  // Static because the binding keeps using its address after this function returns; it is built
  // once, on the first call.
  static const KsFlightTypesDos kDos = QuietFlightTypesDos();
  KsFlightTypes_Bind(sim, &kDos);
}

QuietFlightTypesBound::QuietFlightTypesBound() : sim_(QuietFlightTypesSim()), dos_(QuietFlightTypesDos()) {
  KsFlightTypes_Bind(&sim_, &dos_);
}

// A test that bound engines of its own since unbinds them itself.
QuietFlightTypesBound::~QuietFlightTypesBound() {
  // Unbinds only while this object's own 1998 table is the bound one. The body runs before the
  // members are destroyed, so the tables still exist at that moment.
  if (KsFlightTypes_SimTables() == &sim_) KsFlightTypes_Bind(nullptr, nullptr);
}

}  // namespace vantis_test
