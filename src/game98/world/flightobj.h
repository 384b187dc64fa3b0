// The flight's object records: the object table of 116 slots, the craft
// states of craft slots 0..27, the guidance entries of projectile slots
// 28..75, the 64 mission objects, the player's flight state and the flight
// camera. The records' layouts are the port's (port/world/flight_world.h),
// which reads and writes these very tables through the flight world; the
// storage is here. The frame capture reads them through the read functions
// this module installs in the capture's source table.
//
// Slot ranges by genus: 0..27 craft and starships, 28..43 the player's
// projectiles, 44..75 other projectiles, 76..91 loose components, 92..107
// embers, 108..115 debris. A slot whose type is 0 is free.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/world/flight_world.h"

enum : uint32_t {
  FLIGHTOBJ_SLOTS = KS_FLIGHT_WORLD_OBJECTS,
  FLIGHTOBJ_CRAFT = KS_FLIGHT_WORLD_CRAFT,
  FLIGHTOBJ_GUIDANCE = KS_FLIGHT_WORLD_GUIDANCE,
  FLIGHTOBJ_MISSION_OBJECTS = 64,
  FLIGHTOBJ_COMPONENTS = KS_FLIGHT_WORLD_COMPONENTS,
  FLIGHTOBJ_HARDPOINTS = KS_FLIGHT_WORLD_HARDPOINTS,
  FLIGHTOBJ_FIRST_DEBRIS = 108,
};

// A mission object, referenced as 0x3800 + its index.
struct KsMissionObject {
  uint8_t missionState;
  uint8_t missionGenus;
  uint8_t missionType;  // 0: no object
  uint8_t spare3;
  int16_t missionX, missionY, missionZ;  // world = value << 8
  uint8_t missionOrient[3];              // heading, pitch, roll in 256ths of a turn
  uint8_t missionFlags;
  uint8_t missionFrame;  // a course object's component mask
  uint8_t missionParts;  // a course object's part states; a mine's gun timer
};
static_assert(sizeof(KsMissionObject) == 16, "mission object is 16 bytes");
static_assert(offsetof(KsMissionObject, missionX) == 4, "mission object layout");
static_assert(offsetof(KsMissionObject, missionOrient) == 10, "mission object layout");
static_assert(offsetof(KsMissionObject, missionFrame) == 14, "mission object layout");

extern KsFlightObject g_objectTable[FLIGHTOBJ_SLOTS];
extern KsCraftState g_craftTable[FLIGHTOBJ_CRAFT];
extern KsWarheadGuidance g_warheadGuidanceTable[FLIGHTOBJ_GUIDANCE];
extern KsMissionObject g_missionObjects[FLIGHTOBJ_MISSION_OBJECTS];
extern KsPlayerFlightState g_playerFlightState;
extern KsFlightCameraState g_flightCamera;

// Installs the readers of the tables in the capture's source table,
// leaving its other parts as they are; unbinding takes them out again.
void flightobj_bindcapture(void);
void flightobj_unbindcapture(void);
// The player's hull damage in quarters of the hull's strength (0..3), kept
// in the player's state when the flight is over.
void flightobj_storeconditiongrade(void);
// The craft record an object points at, 0..27, or -1 for none or a pointer
// outside the craft table.
int flightobj_craftindex(const KsFlightObject* object);
// A craft's damage-smoke counter for a model of `mesh_count` meshes (0..50):
// the component state just past the model's last mesh. A model with all 50
// meshes has no such byte (it would be componentAngle[0]), so its counter is
// kept beside the table, one per craft record, and the record's layout stays
// as recordings hold it.
uint8_t* flightobj_damagesmokecounter(KsCraftState* craft, uint32_t mesh_count);
extern uint8_t g_craftDamageSmokeCounterFull[FLIGHTOBJ_CRAFT];
