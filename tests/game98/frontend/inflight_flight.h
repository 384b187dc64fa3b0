// A suspended flight as the in-flight screens read it: craft written into
// the flight's own object and craft tables and its mission runtime record,
// each of a type whose map class the flight's type table holds, with the
// 1998 type tables bound so that the statistics category is the flight's
// own answer. Every global it writes is put back when it goes.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "game98/flight/mission/species.h"
#include "game98/frontend/inflight_map.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/edition/flight_types.h"
#include "support/flight_types_stand_in.h"

namespace vantis_test {

class InflightFlight {
 public:
  // Slots past the map's are written too, to show they are never read.
  static constexpr int kSlots = INFLIGHT_SLOTS + 4;
  // Each map class has a type of its own: the class plus this.
  static constexpr uint16_t kFirstType = 100;

  InflightFlight() : saved_(new Saved) {
    std::memcpy(saved_->objects, g_objectTable, sizeof saved_->objects);
    std::memcpy(saved_->craft, g_craftTable, sizeof saved_->craft);
    std::memcpy(saved_->classes, g_objectTypeHudShipIds, sizeof saved_->classes);
    saved_->runtime = g_missionRuntimeState;
    std::memset(g_objectTable, 0, sizeof saved_->objects);
    std::memset(g_craftTable, 0, sizeof saved_->craft);
    g_missionRuntimeState = {};
    outer_sim_ = KsFlightTypes_SimTables();
    outer_dos_ = KsFlightTypes_DosTables();
    types_ = spec_typetables();
    vantis_test::BindFlightTypesWithoutDos(&types_);
    KsFlightTypes_Init();
    EXPECT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  }
  ~InflightFlight() {
    // The fixture's own binding comes back (a shell host's teardown starts
    // the profiles again, which reads the tables).
    KsFlightTypes_Bind(outer_sim_, outer_dos_);
    std::memcpy(g_objectTable, saved_->objects, sizeof saved_->objects);
    std::memcpy(g_craftTable, saved_->craft, sizeof saved_->craft);
    std::memcpy(g_objectTypeHudShipIds, saved_->classes, sizeof saved_->classes);
    g_missionRuntimeState = saved_->runtime;
  }
  InflightFlight(const InflightFlight&) = delete;
  InflightFlight& operator=(const InflightFlight&) = delete;

  // A craft in `slot` at map units (x, y) / 256 of the type kFirstType +
  // `map_class`, whose map class becomes `map_class` (0: a type never
  // shown), or of `type` when one is given.
  static KsCraftState& Put(int slot, uint8_t map_class, int32_t x, int32_t y, uint8_t iff = 0, uint16_t type = 0) {
    if (!type) type = (uint16_t)(kFirstType + map_class);
    g_objectTypeHudShipIds[type] = map_class;
    KsFlightObject& object = g_objectTable[slot];
    object.type = (uint8_t)type;
    object.x = x, object.y = y;
    object.iff = iff;
    // Craft states exist for the first 28 slots only.
    KsCraftState* craft = slot < (int)FLIGHTOBJ_CRAFT ? &g_craftTable[slot] : &s_spare;
    object.state = craft;
    return *craft;
  }
  // The craft is dying (3) or exploded (4).
  static void Destroy(int slot, uint8_t status = 4) { Craft(slot).craftStatus = status; }
  static KsCraftState& Craft(int slot) { return *static_cast<KsCraftState*>(g_objectTable[slot].state); }
  // What the mission runtime record says of a craft: its distance from the
  // player in hundredths and its status.
  static void Report(int slot, uint16_t distance, uint8_t status) {
    g_missionRuntimeState.craftDistance[slot] = distance;
    g_missionRuntimeState.craftStatusByte[slot] = status;
  }
  static void Cargo(int slot, const char* cargo) {
    std::snprintf(Craft(slot).name, sizeof Craft(slot).name, "%s", cargo);
  }

 private:
  struct Saved {
    KsFlightObject objects[kSlots];
    KsCraftState craft[FLIGHTOBJ_CRAFT];
    uint8_t classes[SPECIES_TYPES];
    KsMissionRuntimeState runtime;
  };
  std::unique_ptr<Saved> saved_;
  KsFlightTypesSim types_ = {};
  const KsFlightTypesSim* outer_sim_ = nullptr;
  const KsFlightTypesDos* outer_dos_ = nullptr;
  static inline KsCraftState s_spare = {};
};

}  // namespace vantis_test
