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

// What the update reads of the running flight; the application fills it
// once the simulation exists. Without it no pilot record is updated.
struct FediskioPilotLinks {
  int (*update_allowed)(void);        // the flight display is up and no recording plays back
  uint8_t* (*pilot_objects)(void);    // the 16 pilot slots' objects, 255 for none
  const char* (*pilot_name)(int slot);  // up to 24 characters
  int (*read_flight)(uint16_t object, FediskioFlightState* out);  // 0: nothing known of it
};
void fediskio_BindPilotLinks(const FediskioPilotLinks* links);  // null: none
const FediskioPilotLinks* fediskio_PilotLinks(void);
// The pilot slot's object (255 for none or without the flight).
uint8_t fediskio_pilotobject(int slot);

// Adds the flight of `object` to its pilot's file: reads the file, applies
// the flight (pilot_ApplyFlight), tells the debriefing through the runtime
// state and writes the file back whole (not for the player after cheats).
// 1 when the slot was handled; 0 when nothing was done: no slot flies the
// object, the file is not a pilot file, its indexes are out of range
// (logged), or it could not be saved (the old file is kept and the fatal
// file error raised).
int fediskio_updatepilotrecord(uint16_t object, int status, int craft_lost);
