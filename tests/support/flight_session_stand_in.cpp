/*
 * Fills the flight code's tables of callbacks with answers that do nothing, so that a test can run
 * that code without a display, sound or input devices. Each builder returns its table by value,
 * and a test may replace entries before handing the table over. Flags that a table exposes as
 * pointers live in static storage of their builder, so they outlast the table and are shared by
 * later tables from the same builder. The guard objects register the tables when constructed and
 * pass null when destroyed.
 */
#include "support/flight_session_stand_in.h"

#include <algorithm>

namespace vantis_test {

// The table starts value-initialised, so an entry not assigned below stays null and calling it
// would crash. A service added to KsFlightSimServices therefore needs a line here too.
KsFlightSimServices QuietFlightSession() {
  // One byte for each of the three switches, so setting one leaves the others alone. They start at
  // zero once per program: a test that sets one must clear it, or the next session built here
  // still sees it set.
  static uint8_t switches[3];
  static const uint8_t kStartPoints[4] = {};
  static KsFlightCdMusic cd;
  KsFlightSimServices s = {};
  s.lock_display = [] {};
  s.unlock_display = [] {};
  s.set_flight_sound = [] {};
  s.resume_display = [] {};
  s.restore_dos_display = [] {};
  s.assign_hud_ship_id = [](uint16_t, uint16_t) {};
  s.prepare_flight_state = [] {};
  s.set_recording_capacity = [](uint32_t) {};
  s.set_brightness_scale = [](int32_t) {};
  s.setup_dos_display = [] {};
  s.setup_1998_display = [] {};
  s.setup_graphics = [](int) {};
  s.blit = [] {};
  s.flip = [] {};
  s.rewind_recording = [](int) {};
  s.seed_random = [] {};
  s.fill_random_pairs = [] {};
  s.setup_input_devices = [] {};
  s.begin_film_playback = [] {};
  s.restore_checkpoint = [] { return 0; };
  s.restore_replay_input = [] { return 0; };
  s.unlimited_weapons = &switches[0];
  s.invulnerable = &switches[1];
  s.craft_collisions = &switches[2];
  s.return_to_checkpoint = [] { return 0; };
  s.save_replay_buffer = [] { return 0; };
  s.open_viewer = [] {};
  s.new_mission_state = [] {};
  // Answers 0 and leaves the caller's text buffer unwritten.
  s.load_mission = [](char*, size_t) { return 0; };
  s.create_mission = [] {};
  s.render_starfield_once = [] {};
  s.arrives_by_hyperspace = [] { return 0; };
  s.create_hyperspace_arrival = [] {};
  s.start_hyperspace_animation = [] {};
  s.palette_reset = [] {};
  s.render_transition = [] {};
  s.message = [](int, int32_t) {};
  s.message_init = [] {};
  s.course_number = [] { return 0; };
  s.restore_scene = [](int) {};
  s.recording = [] { return 0; };
  s.apply_preferences = [] {};
  // The output has to be filled, as the caller's eight bytes would otherwise keep whatever they
  // held before.
  s.repair_priorities = [](uint8_t out[8]) { std::fill(out, out + 8, uint8_t{0}); };
  s.set_player_repair_priorities = [](const uint8_t*) {};
  s.next_replay_store = [] {};
  s.flight_available = [] { return 0; };
  s.store_condition_grade = [] {};
  // The return type is spelled out because a plain 0 would make the lambda return int, and its
  // pointer would not convert to one returning uint16_t.
  s.next_key = []() -> uint16_t { return 0; };
  // Writes through all three pointers unconditionally, so none may be null.
  s.screen_size = [](int32_t* width, int32_t* height, int32_t* line) {
    *width = 640;
    *height = 480;
    *line = 8;
  };
  s.draw_prompt = [](const KsFlightPromptLayout*) {};
  s.clear_screen = [] {};
  s.pilot_object = [](int) -> uint8_t { return 255; };
  s.update_pilot_record = [](uint16_t, int, int) {};
  s.palette_cycling = [](int) {};
  s.leave_flight_display = [] {};
  s.rebuild_display = [] {};
  s.flight_audio = [] { return 0; };
  s.engine_sound = [](int) {};
  s.stop_all_sounds = [] {};
  s.get_master_volume = []() -> int16_t { return 0; };
  // The value is dropped: after setting 100, get_master_volume still answers 0.
  s.set_master_volume = [](int16_t) {};
  s.pause_music = [] {};
  s.resume_music = [] {};
  s.cd_open = [] { return 0; };
  s.cd_set_volume = [](uint32_t) {};
  s.cd_play = [](int, int, int) { return 0; };
  s.cd_track_end_ms = [](int) -> uint32_t { return 0; };
  s.cd_close = [] {};
  s.random_aux = [] { return 0; };
  // Minutes and seconds share one read-only table of four entries, so valid indices are 0 to 3.
  s.cd_start_minutes = kStartPoints;
  s.cd_start_seconds = kStartPoints;
  s.cd = &cd;
  return s;
}

KsFlightFrameServices QuietFlightFrame() {
  static uint8_t event_consumed, fast_forward;
  static int32_t fast_forward_timer;
  KsFlightFrameServices s = {};
  void (*const nothing)(void) = [] {};
  int (*const no)(void) = [] { return 0; };
  // Walks the addresses of the members and points each at the same empty function. A new step
  // without arguments or result must join this list, or it stays null.
  for (void (**step)(void) : {&s.user_interface, &s.update_time, &s.update_flight_groups, &s.update_craft_ai,
                              &s.update_surface_guns, &s.update_course_guns, &s.weapons_fire, &s.craft_dynamics,
                              &s.update_panel, &s.target_upkeep, &s.check_debris, &s.collisions, &s.move_objects,
                              &s.mission_logic, &s.update_messages, &s.update_music_state, &s.play_speech_queue,
                              &s.check_flyby, &s.update_engine_loop, &s.flip, &s.blit_render_surface,
                              &s.clear_frame_buffers})
    *step = nothing;
  for (int (**query)(void) :
       {&s.surface_active, &s.course, &s.debris_enabled, &s.sounds_loaded, &s.speech_queued, &s.hardware_3d})
    *query = no;
  s.show_notice = [](const char*) {};
  s.draw_step_scale = [](uint16_t) {};
  s.require_records = [](uint32_t) { return 0; };
  s.replay_error = [] { return ""; };
  s.replay_event_consumed = &event_consumed;
  s.fast_forward = &fast_forward;
  s.fast_forward_timer = &fast_forward_timer;
  return s;
}

KsPreferencesHooks QuietPreferences() {
  static uint8_t collisions, invulnerable, unlimited, spool;
  static uint32_t capacity;
  KsPreferencesHooks h = {};
  h.apply_sound = [] {};
  h.apply_frontend_volume = [] {};
  h.stop_sound = [](int32_t) {};
  h.set_wave_filter = [](int) { return 0; };
  h.craft_collisions = &collisions;
  h.invulnerable = &invulnerable;
  h.unlimited_weapons = &unlimited;
  h.set_flight_resolution = [](uint16_t) {};
  h.apply_flight = [] {};
  h.recording_capacity = &capacity;
  h.spool_enabled = &spool;
  return h;
}

// Registers a fresh table, though its flags are the statics of QuietPreferences and keep what an
// earlier test wrote.
QuietPreferencesRegistered::QuietPreferencesRegistered() {
  const KsPreferencesHooks hooks = QuietPreferences();
  KsPreferences_SetHooks(&hooks);
}

// Passes null instead of putting back earlier hooks, so two of these objects should not overlap:
// the first to end clears the registration for both.
QuietPreferencesRegistered::~QuietPreferencesRegistered() { KsPreferences_SetHooks(nullptr); }

KsFlightModeEngine QuietFlightEngine() {
  KsFlightModeEngine e = {};
  for (void (**step)(void) : {&e.init_buffers, &e.load_resources, &e.free_resources, &e.load_panel,
                              &e.update_course_bonus, &e.update_screen, &e.update_animation, &e.reset_assets,
                              &e.invalidate_assets, &e.restore_hyperspace})
    *step = [] {};
  e.set_panel_view = [](int) {};
  e.apply_panel_view = [](int, int) {};
  e.countdown_timer = [](int) -> uint16_t { return 0; };
  // Answers 1, unlike the zero queries here, and writes no text to the buffer; load_species does
  // the same.
  e.display_init = [](char*, size_t) { return 1; };
  e.set_replay_buffer = [](uint8_t*) {};
  e.load_species = [](int, int, char*, size_t) { return 1; };
  e.surface_active = [] { return 0; };
  e.training_course = [] { return 0; };
  return e;
}

KsFlightSoundServices QuietFlightSounds() {
  KsFlightSoundServices s = {};
  s.load_effects = [](const char*) {};
  // The explicit return type lets the null convert to the entry's pointer type; callers get a null
  // prefix, not an empty string.
  s.resource_prefix = []() -> const char* { return nullptr; };
  s.dos_music = []() -> void* { return nullptr; };
  s.forget_sound = [](void*, uint32_t) {};
  return s;
}

QuietFlightModeBound::QuietFlightModeBound() {
  // Static, so the address given to KsFlightMode_Bind stays valid after the constructor returns.
  // The one engine serves as both arguments.
  static const KsFlightModeEngine kEngine = QuietFlightEngine();
  KsFlightMode_Bind(&kEngine, &kEngine);
  const KsFlightSoundServices sounds = QuietFlightSounds();
  KsFlightMode_SetSounds(&sounds);
}

QuietFlightModeBound::~QuietFlightModeBound() {
  KsFlightMode_Bind(nullptr, nullptr);
  KsFlightMode_SetSounds(nullptr);
}

QuietFlightSessionRegistered::QuietFlightSessionRegistered() {
  const KsFlightSimServices services = QuietFlightSession();
  KsFlightSim_SetServices(&services);
}

QuietFlightSessionRegistered::~QuietFlightSessionRegistered() { KsFlightSim_SetServices(nullptr); }

}  // namespace vantis_test
