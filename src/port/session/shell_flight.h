// The shell-flight task: above the start-up task it alternates between the
// front end and flights for the whole game.
#pragma once
#include <cstddef>
#include <cstdint>

// Allocates the shell's legacy memory and pushes the shell-flight task; a
// failure of either fails the port.
void KsShellFlight_Begin(void);

// What the shell-flight task needs of the flight side: the front end's
// mission exit after a flight, starting a flight for a front-end result, and
// the 1998 shell's legacy memory and per-scene resets. Without begin_flight a
// front end that asks for a flight ends the game with an error; the other
// entries are skipped when empty.
struct KsShellFlightHooks {
  int16_t (*mission_exit)(int16_t flight_code);
  // The screen a flight goes back to when it could not start (its mission or
  // a model did not load), with that screen's name for the player ("the
  // briefing room") in `name`; 0 when there is none.
  int16_t (*refused_exit)(int16_t flight_code, char* name, size_t capacity);
  // 1 when the flight started (flight_code updated); 0 with the scene to
  // reopen in *scene.
  int (*begin_flight)(int result, int16_t* flight_code, int* scene);
  int32_t (*allocate_legacy_memory)(int32_t mode);  // mode 1: 1 when allocated
  void (*initialize)(void);                         // the shell's start-up state
  void (*reset_scene_state)(int32_t scene);         // before each front-end scene
  void (*reset_legacy_block)(void);                 // before each flight
  void (*shutdown)(void);                           // frees the legacy memory
};
// Every entry is filled (the program's binder fills them all, checked at start).
void KsShellFlight_SetHooks(const KsShellFlightHooks* hooks);  // null: none
const KsShellFlightHooks* KsShellFlight_Hooks(void);
