// The port's view of the flight engine's state: the game clock, the object
// table, the player, the camera record and the few engine routines that the
// flight timing, player control timing, motion integration and flight camera
// read or call. The engines own all of it; they install one record of
// pointers here when a flight starts. Until then (and whenever a pointer is
// left null) the port sees an empty world of zeroed values of its own, so
// none of the timing code ever dereferences null.
#pragma once
#include <cstdint>

enum : uint16_t {
  KS_FLIGHT_WORLD_OBJECTS = 116,  // object table slots
  KS_FLIGHT_WORLD_CRAFT = 28,     // slots 0..27 carry a craft record
  KS_FLIGHT_WORLD_NO_OBJECT = 0xFFFF,
  KS_FLIGHT_TICKS_PER_SECOND = 236,
};

// The fields of a craft record the port uses.
struct KsFlightWorldCraft {
  uint8_t flags;  // 0x20: steered, can roll
  int16_t roll_rate;
  uint8_t roll_mode;        // roll steering: 1..3 active, 4 done
  uint8_t pitch_direction;  // pitch steering: 1 negative, 2 positive, 3 done
  uint8_t heading_active;
  uint16_t target_heading;
  uint16_t heading_rate;
  uint16_t heading_fraction_a;
  uint16_t heading_fraction_b;
  uint8_t maneuver_phase;  // 2: heading steering disabled
  int32_t push_velocity[3];
};

// The guidance entry of a guided projectile.
struct KsFlightWorldGuidance {
  uint8_t tier;     // 0 none
  uint16_t target;  // KS_FLIGHT_WORLD_NO_OBJECT none
};

// The fields of an object table entry the port uses.
struct KsFlightWorldObject {
  uint8_t kind;   // 0: run by dynamics
  uint8_t genus;  // 5 and 6: guided projectiles
  uint8_t type;   // 0: slot free
  int32_t position[3];
  int32_t previous[3];
  uint16_t heading, pitch, roll;
  int16_t roll_rate;
  uint16_t speed;
  uint16_t speed_fraction;
  int16_t forward[3];  // Q15
  KsFlightWorldCraft* craft;
  KsFlightWorldGuidance* guidance;
};

struct KsFlightWorldPlayer {
  KsFlightWorldObject* object;
  KsFlightWorldCraft* craft;
  uint16_t slot;
  uint8_t suppress;
  uint8_t cockpit_craft;
  int32_t eye_offset[3];  // cockpit eye
};

// The camera record's fields the port uses.
struct KsFlightWorldCamera {
  int32_t eye[3];
  uint16_t target;  // KS_FLIGHT_WORLD_NO_OBJECT none
  int16_t pitch, heading, roll;
  int16_t roll_offset, pitch_offset, heading_offset;
  uint8_t manual;
  int16_t zoom_speed;
  uint8_t chase;
  int16_t chase_distance;  // 768..5120
  int16_t history_roll[60];
  int16_t history_pitch[60];
  int16_t history_heading[60];
  uint16_t history_index;  // 0..59
};

struct KsFlightWorld {
  uint16_t* elapsed_ticks;    // the frame's game ticks
  uint16_t* sim_step_scale;   // 236 / the frame's ticks
  KsFlightWorldObject* objects;  // KS_FLIGHT_WORLD_OBJECTS entries
  KsFlightWorldPlayer* player;
  KsFlightWorldCamera* camera;
  uint8_t* hyperspace;        // hyperspace state, 0 none
  uint16_t* replay_view_mode;
  uint16_t* flight_key_mods;  // low 4 bits 1 and 2 drive the manual zoom
  int16_t* scaled_input_yaw;  // manual camera inputs of the frame
  int16_t* scaled_input_pitch;
  int32_t* move_delta;        // x, y, z of the object being moved
  uint16_t* divide_fraction;  // the math module's 16-bit fraction result
  int16_t* camera_forward;    // third row of the camera matrix, Q15
  uint16_t* trig_yaw;         // polar conversion results
  uint16_t* trig_pitch;
  int32_t* trig_distance;
  // The mission's end and the frame's keys, read by the frame loop, the
  // flight input and the flight session.
  uint8_t* mission_result;       // 10..13: left for the in-flight menus; 3: a completed course
  uint8_t* mission_end;          // 0 running, 1 ended, 2 ended counting as result 3
  uint16_t* current_action_key;  // the frame's action key, 0 none
  uint16_t* action_key;          // the craft code's pending action key
  // Engine routines; a null routine is skipped (its result reads as 0).
  int32_t (*percentage)(int32_t value, uint16_t fraction);
  int32_t (*framerate_adjust)(int16_t amount);
  void (*calc_view)(int16_t roll, int16_t pitch, int16_t heading, int16_t roll_offset, int16_t pitch_offset,
                    int16_t heading_offset, KsFlightWorldObject* target);
  void (*ctop)(int32_t x, int32_t y, int32_t z);           // fills trig_yaw, trig_pitch, trig_distance
  uint64_t (*ctop93)(int32_t x, int32_t y, int32_t z);     // heading, pitch, distance packed 16/16/32
  void (*replay_view)(void);
};

// Copies the record; null pointers (or a null record) fall back to the
// empty world's own zeroed values.
void KsFlightWorld_Install(const KsFlightWorld* world);
const KsFlightWorld* KsFlightWorld_Get(void);
uint16_t KsFlightWorld_Ticks(void);
// Null above slot 115.
KsFlightWorldObject* KsFlightWorld_Object(uint32_t slot);
// The slot holds an object (type nonzero).
int KsFlightWorld_InUse(uint32_t slot);
