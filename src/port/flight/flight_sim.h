// The flight session: one flight is one task on the framework's stack, above
// the shell-flight task. KsFlightSim_Begin prepares the flight for a new
// mission, for the return from the in-flight menus or for a film playback
// and pushes the task, which then loads and creates the mission (with a
// hyperspace arrival when the mission asks for one), waits while the modern
// renderer builds the flight's resources, starts the flight music and steps
// the resumable frame loop once per host frame until the mission ends. At
// the end it offers the flight recording, updates the pilot records and
// releases the flight, or keeps a DOS flight loaded for the return from the
// in-flight menus.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/flight/flight_frame.h"

enum KsFlightSimEntry : int32_t {
  KS_FLIGHT_SIM_NEW_MISSION = 0,
  KS_FLIGHT_SIM_RESUME = 1,  // from the checkpoint written before the in-flight menus
  KS_FLIGHT_SIM_FILM = 2,    // play back a film
};

// Where the 1998 display's film prompt goes: two boxes, one inside the other,
// and the centred question.
struct KsFlightPromptLayout {
  int16_t outer[4];  // left, top, right, bottom
  int16_t inner[4];
  int16_t cursor_x, cursor_y;
  uint8_t outer_colour, inner_colour, text_colour, drop_colour;
  const char* text;
};

// The CD music's state, shared with the dynamic music of the craft code.
struct KsFlightCdMusic {
  uint8_t latch;
  int32_t remaining_ms;        // of the flight track; 0x7FFFFFFF without CD music
  int32_t saved_remaining_ms;  // kept while the in-flight menus run
  int32_t base_duration_ms;
  uint32_t last_update_ms;
  uint8_t dynamic_state;       // 2 while the CD plays, 0 without CD music
};

// What the session reaches in the flight simulation, its display, sound,
// music and the recording: registered once by the program, every entry
// filled (the start's link check sees to it); the session calls them as
// they are.
struct KsFlightSimServices {
  // The display lock around the engine's work on its surfaces.
  void (*lock_display)(void);
  void (*unlock_display)(void);
  // Preparing a flight.
  void (*set_flight_sound)(void);          // the game sound layer in flight mode
  void (*resume_display)(void);            // a kept flight: the window mode and engine hum of a start
  void (*restore_dos_display)(void);
  void (*assign_hud_ship_id)(uint16_t type, uint16_t position);
  void (*prepare_flight_state)(void);      // the flight's window mode, audio and engine switches
  void (*set_recording_capacity)(uint32_t frames);
  void (*set_brightness_scale)(int32_t scale);
  void (*setup_dos_display)(void);         // 320 x 200, mode 19, one byte a pixel
  void (*setup_1998_display)(void);        // the flight resolution, palette and cleared surfaces
  void (*setup_graphics)(int mode);
  void (*blit)(void);                      // the render surface to the display
  void (*flip)(void);
  void (*rewind_recording)(int clear);     // 1: a new recording (frame count, index and flags cleared)
  void (*seed_random)(void);               // the game's random generator from the clock
  void (*fill_random_pairs)(void);         // the 256 random byte pairs of the craft code
  void (*setup_input_devices)(void);
  // The entries.
  void (*begin_film_playback)(void);       // the battle station's victory exit reset
  int (*restore_checkpoint)(void);         // 1 when the checkpoint was read back
  int (*restore_replay_input)(void);
  // The craft code's flight switches that a checkpoint brings along but the
  // player's current choice overrides.
  uint8_t* unlimited_weapons;
  uint8_t* invulnerable;
  uint8_t* craft_collisions;
  int (*return_to_checkpoint)(void);       // the viewer asked to go back to the checkpoint
  int (*save_replay_buffer)(void);
  void (*open_viewer)(void);
  void (*new_mission_state)(void);         // recorded-flight, starfield and cockpit flags cleared
  // 1 when the mission file was read; else 0 with the reason (or nothing
  // when the flight mode reported it).
  int (*load_mission)(char* reason, size_t capacity);
  void (*create_mission)(void);
  void (*render_starfield_once)(void);
  int (*arrives_by_hyperspace)(void);      // the player's flight group
  void (*create_hyperspace_arrival)(void);
  void (*start_hyperspace_animation)(void);
  void (*palette_reset)(void);
  void (*render_transition)(void);
  void (*message)(int number, int32_t argument);
  void (*message_init)(void);              // the in-flight messages reset
  int (*course_number)(void);              // 0 when the mission is no course
  void (*restore_scene)(int menu_result);  // the view before the in-flight menus
  int (*recording)(void);
  void (*apply_preferences)(void);
  void (*repair_priorities)(uint8_t out[8]);  // chosen in the in-flight menus
  void (*set_player_repair_priorities)(const uint8_t priorities[8]);
  void (*next_replay_store)(void);
  // The end.
  int (*flight_available)(void);           // a recorded flight can be viewed
  void (*store_condition_grade)(void);
  uint16_t (*next_key)(void);
  void (*screen_size)(int32_t* width, int32_t* height, int32_t* line);
  void (*draw_prompt)(const KsFlightPromptLayout* layout);
  void (*clear_screen)(void);
  uint8_t (*pilot_object)(int index);      // 16 entries, 255 unused
  void (*update_pilot_record)(uint16_t object, int a, int b);
  void (*palette_cycling)(int on);
  void (*leave_flight_display)(void);      // the 1998 display's window mode back to the front end's
  void (*rebuild_display)(void);           // the 640 x 480 display of the front end
  // Sound and music.
  int (*flight_audio)(void);
  void (*engine_sound)(int suppressed);
  void (*stop_all_sounds)(void);
  int16_t (*get_master_volume)(void);
  void (*set_master_volume)(int16_t volume);
  void (*pause_music)(void);
  void (*resume_music)(void);
  // CD music, when the music system does not play the flight's music.
  int (*cd_open)(void);                    // 1 when the CD device opened
  void (*cd_set_volume)(uint32_t volume);  // the auxiliary volume, 0..0xFFFF
  int (*cd_play)(int track, int minute, int second);  // 1 when the track started
  uint32_t (*cd_track_end_ms)(int track);
  void (*cd_close)(void);
  int (*random_aux)(void);                 // the craft code's auxiliary random numbers
  const uint8_t* cd_start_minutes;         // four start points into the flight track
  const uint8_t* cd_start_seconds;
  KsFlightCdMusic* cd;
};
void KsFlightSim_SetServices(const KsFlightSimServices* services);  // null: unregistered

// The flight display switch: its low byte is 1 while a flight's display is
// up (from the start of a flight session, or its resume, to its release)
// and 0 while the replay screen rather than the cockpit is shown. The
// session sets it; the display lock, the text colours, the replay screens
// and the flight input read it. The high byte is kept as it is.
extern uint16_t g_flightDisplaySurfaceMode;
const KsFlightSimServices* KsFlightSim_Services(void);

void KsFlightSim_Begin(int entry);
int KsFlightSim_IsActive(void);
// 1 once after a flight that ended before it began because its mission or
// a model it needs is missing or damaged (the failure is held: see
// KsRun_ShowHeldFileFailure).
int KsFlightSim_TakeRefused(void);
// The flight's brightness scale from the player's brightness setting:
// (the setting, at most 7, plus 4) x 64.
int32_t KsFlightSim_BrightnessScale(void);
int KsFlightSim_IsPaused(void);
int KsFlightSim_IsPlayerControl(void);
// The layout of the film prompt for a screen of width x height with text
// lines of `line` pixels; the DOS display has a fixed one.
KsFlightPromptLayout KsFlightSim_PromptLayout(int dos, int32_t width, int32_t height, int32_t line);
