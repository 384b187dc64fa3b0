// The flight music's chooser: once per reference period it reads the
// flight (proving-ground course, the player's target and facing, the
// battle-station surface, nearby enemies, waiting flight groups), picks a
// script state and an intensity, and hands them to the script.
#pragma once
#include <cstdint>

enum : int32_t { KS_FLIGHT_MUSIC_CRAFT_SLOTS = 28, KS_FLIGHT_MUSIC_GROUPS = 16 };

// What the chooser reads of the flight on one frame, filled by the flight.
struct KsFlightMusicSituation {
  int32_t reference_due;      // reference-period work is due on this frame
  int32_t reference_elapsed;  // reference ticks since the last period
  int32_t audio_on;           // the flight audio mode
  int32_t music_on;           // the flight music switch
  // Proving-ground course.
  int32_t course_active;
  int32_t gates_remaining;
  uint16_t throttle;  // 0..65,535
  // The player and the current target.
  int32_t mission_seconds;  // the seconds field of the mission clock
  int32_t shield_front, shield_rear;
  int32_t target_hostile;  // a target in slots 0..115 of the other side
  int32_t target_polar_distance;
  uint16_t bearing_yaw, bearing_pitch;  // from the player to the target
  uint16_t player_heading, player_pitch;
  // The battle-station surface and the mission's goals.
  int32_t surface_mode;
  int32_t goals_complete;
  // The craft slots: an object of the other side whose craft state exists
  // and is active counts as an enemy at its rough distance to the player.
  struct Craft {
    int32_t present;
    int32_t other_side;
    int32_t active;
    int32_t genus;
    uint32_t rough_distance;
  } craft[KS_FLIGHT_MUSIC_CRAFT_SLOTS];
  // The mission's flight groups.
  int32_t group_count;
  struct Group {
    int32_t first_flag;
    int32_t second_flag;
    int32_t wait_flag;
    uint32_t wait_count;
  } groups[KS_FLIGHT_MUSIC_GROUPS];
};

extern int16_t g_dos94MusicChangeCooldownTicks;
extern int32_t g_dos94DynamicMusicState;
extern int32_t g_dos94DynamicMusicLastState;
extern int32_t g_dos94DynamicMusicIntensity;
extern int32_t g_dos94DynamicMusicCombatEntered;

// Clears intensity, combat flag, last state and cooldown (flight music start).
void KsFlightMusicChooser_Reset(void);
// The state and intensity for a situation, from the chooser's memory (last
// state, intensity, combat flag, which it updates). 
void KsFlightMusicChooser_Choose(const KsFlightMusicSituation* s, int32_t* state, int32_t* intensity);
// Called once per flight frame.
void Dos94_Ks_UpdateDynamicMusicState(void);
