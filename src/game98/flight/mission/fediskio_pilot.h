// The pilot record after a flight: what one flown object's pilot brings
// home is added to the pilot's file, over the file access's one stream.
// Main thread only.
#pragma once
#include <cstdint>

#include "game98/world/pilot.h"

// What one flown object's pilot brings home, as the flight keeps it.
struct FediskioFlightState {
  uint8_t course_mode;    // a training course was flown
  uint8_t course_craft;   // its craft, from 1
  uint8_t course_level;   // the level reached, from 1
  uint32_t mission_score; // the runtime state's score (the course score on a course)
  uint8_t mission_kind;   // 1 historic combat, 3 tour
  uint8_t fate;           // 0 killed, 1 captured, 2 rescued, 3 returned
  uint8_t outcome;        // 1 success
  uint8_t surface_mode;   // the battle-station surface mission
  uint8_t cheats_used;
  uint8_t player;         // the object is the player's
  PilotTallies tallies;   // its craft's, with the counts of the side it flew for
};

// What a flown object's pilot brings home: the course or the mission it
// flew, how it ended, and its craft's tallies with the mission's counts by
// category, taken from the second of the runtime record's two category
// arrays when the player flies for side 0 and from the first otherwise.
// 0 for a slot past the object table; an object whose craft record is gone
// reads without the craft's tallies.
int fediskio_readflight(uint16_t object, FediskioFlightState* out);
// The pilot slot's object in the mission's roster (255 for none).
uint8_t fediskio_pilotobject(int slot);

// Adds the flight of `object` to its pilot's file: reads the file, applies
// the flight (pilot_ApplyFlight), tells the debriefing through the runtime
// state and writes the file back whole (not for the player after cheats).
// 1 when the slot was handled; 0 when nothing was done: no slot flies the
// object, the file is not a pilot file, its indexes are out of range
// (logged), or it could not be saved (the old file is kept and the fatal
// file error raised).
int fediskio_updatepilotrecord(uint16_t object, int status, int craft_lost);
