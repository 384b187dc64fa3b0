/*
 * Flattens the link tables into rows of table label, field name, filled flag and program flag, so
 * one call shows which slots hold a pointer at that moment. LINK_TABLE expands each LINKS_ list
 * twice: into offsets, sizes and alignments that a static_assert compares with the record, and
 * into one Add call for each pointer field. The rows follow the order of the LINK_TABLE calls,
 * with the numbered scene entries between the binder's tables and those the modules fill. The
 * flags are read afresh on each call, so the answer depends on whether the tables are installed by
 * then.
 */
#include "app/link_table.h"

#include <cstddef>
#include <cstdio>
#include <type_traits>

#include "dos94/flight/dos93_order.h"
#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_depth.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_draw.h"
#include "dos94/flight/dos94_panel.h"
#include "dos94/flight/dos94_projection.h"
#include "dos94/frontend/dos94_scene.h"
#include "dos94/sound/gamesnd.h"
#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/cockpit_shell.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/replay.h"
#include "game98/flight/cockpit/user_command.h"
#include "game98/flight/cockpit/user_target.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/dos94_collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/combat/starship.h"
#include "game98/flight/combat/static.h"
#include "game98/flight/course/gate_guns.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/fediskio_pilot.h"
#include "game98/flight/mission/fediskio_resources.h"
#include "game98/flight/mission/mission.h"
#include "game98/flight/motion/move.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/debrief.h"
#include "game98/frontend/inflight_map.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/opt/model_mesh.h"
#include "game98/opt/opt_model.h"
#include "game98/render/backdrp2.h"
#include "game98/render/hud_box.h"
#include "game98/render/render_flight.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_damage.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/rtsvga2_draw.h"
#include "game98/render/rtsvga2_radar.h"
#include "game98/render/targeting_box.h"
#include "game98/sound/flight_cues.h"
#include "game98/sound/soundext.h"
#include "game98/world/dos_engine.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight_display.h"
#include "game98/world/fview.h"
#include "ostrel/scene/scene.h"
#include "port/config/preferences.h"
#include "port/config/setup.h"
#include "port/edition/flight_types.h"
#include "port/flight/course_bonus.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_input.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/input/input.h"
#include "port/present/capture_source.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/present/render_dos_assets.h"
#include "port/record/recording_file.h"
#include "port/record/replay_io.h"
#include "port/record/replay_save.h"
#include "port/record/replay_viewer.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/session/shell_flight.h"
#include "port/session/startup.h"
#include "port/session/varnel.h"
#include "port/world/flight_world.h"
#include "sonary/backends/fluidsynth_backend.h"
#include "sonary/backends/sc55.h"
#include "sonary/core/wave.h"
#include "sonary/digital/sonary_host.h"
#include "sonary/sound/flight_music.h"

// The entries of each table, in the order the record declares them: a list
// that names each field once and in order covers the record exactly, and a
// static_assert below holds each list to that. A field that is no pointer
// (a count, an offset) is named for the cover but is no entry.
#define LINKS_KsPortServices(X) \
  X(sound_open) X(sound_close) X(advance_music) \
  X(reset_palette_cycle) X(advance_palette_cycle)
// A pointer added to a record needs its X at the same place in the list, or the static_assert in
// LINK_TABLE stops the build. X is a parameter and not a fixed macro, so that the same list can be
// handed LINK_OFFSET for the check and LINK_ENTRY for the rows.
#define LINKS_KsVarnelServices(X) \
  X(display_rebuild_for_mode) X(music_load) X(music_release) X(audio_update_playback)
#define LINKS_KsInputServices(X) \
  X(snapshot) X(flight_active) X(player_control) X(flight_paused) X(frontend_active) \
  X(mouse_to_scene) X(request_settings) X(settings_overlay) X(pointer_suppressed) X(warp_scene) X(settings_open) \
  X(frontend_layer_shown) X(film_save_pending) X(text_entry_active) \
  X(flush_raw_keyboard) X(reset_legacy_joystick) X(joystick_polling_suppressed) X(legacy_joystick_buttons) \
  X(set_legacy_joystick_buttons) X(legacy_mouse_position)
#define LINKS_KsFrontendHooks(X) \
  X(dos_open_scene) X(transitions_enabled) X(convert_transition) X(tour_available) X(clear_surfaces) X(clear_display) \
  X(play_music) X(set_front_sound) X(stop_frontend_audio) X(open_shell) X(close_shell) X(open_scene) \
  X(close_scene) X(detect_content) X(set_display_window_mode)
// The names player_control, frontend_active and legacy_mouse_position also stand in
// KsInputServices. They are separate slots in separate records, so one can be filled while its
// namesake is empty, and a row is identified by its table label and field name together.
#define LINKS_KsPresentationHost(X) \
  X(frontend_display) \
  X(dos_request_redraw) X(dos_publish) X(dos_palette) X(dos_submit) X(loading_active) X(loading_end) \
  X(loading_submit) \
  X(legacy_mouse_extent) X(legacy_mouse_position) X(player_control) X(frontend_active)
#define LINKS_KsRenderDosSource(X) \
  X(model) X(shape) X(vertex) X(normal) X(face) X(component_node) X(projectile) X(hyperstar) X(asset_edition)
#define LINKS_KsStartupHooks(X) \
  X(probe_joystick) X(create_main_window) X(open_display) X(close_display) X(close_direct3d) X(open_input) \
  X(close_input) X(open_media) X(close_media)
#define LINKS_KsShellFlightHooks(X) \
  X(mission_exit) X(refused_exit) X(begin_flight) X(allocate_legacy_memory) X(initialize) X(reset_scene_state) \
  X(reset_legacy_block) X(shutdown)
#define LINKS_KsDisplayHost(X) \
  X(lock_offscreen) X(display_surface_mode) X(replay_view) X(replay_reenter) X(main_window) X(depth_surface) \
  X(viewport_span) X(bind_frame)
// Line breaks in a list carry no meaning; only the sequence counts. Because offsets are compared,
// swapping two neighbours fails the build even when both have the same type, which a check of the
// record's size alone would let through.
#define LINKS_KsFlightSimServices(X) \
  X(lock_display) X(unlock_display) X(set_flight_sound) X(resume_display) \
  X(restore_dos_display) X(assign_hud_ship_id) X(prepare_flight_state) X(set_recording_capacity) \
  X(set_brightness_scale) X(setup_dos_display) X(setup_1998_display) X(setup_graphics) X(blit) X(flip) \
  X(rewind_recording) X(seed_random) X(fill_random_pairs) X(setup_input_devices) X(begin_film_playback) X(restore_checkpoint) \
  X(restore_replay_input) X(unlimited_weapons) X(invulnerable) X(craft_collisions) X(return_to_checkpoint) \
  X(save_replay_buffer) X(open_viewer) X(new_mission_state) X(load_mission) X(create_mission) \
  X(render_starfield_once) X(arrives_by_hyperspace) X(create_hyperspace_arrival) X(start_hyperspace_animation) \
  X(palette_reset) X(render_transition) X(message) X(message_init) X(course_number) X(restore_scene) \
  X(recording) X(apply_preferences) X(repair_priorities) X(set_player_repair_priorities) \
  X(next_replay_store) X(flight_available) X(store_condition_grade) X(next_key) X(screen_size) X(draw_prompt) \
  X(clear_screen) X(pilot_object) X(update_pilot_record) X(palette_cycling) X(leave_flight_display) \
  X(rebuild_display) X(flight_audio) X(engine_sound) X(stop_all_sounds) X(get_master_volume) \
  X(set_master_volume) X(pause_music) X(resume_music) \
  X(cd_open) X(cd_set_volume) X(cd_play) X(cd_track_end_ms) X(cd_close) X(random_aux) \
  X(cd_start_minutes) X(cd_start_seconds) X(cd)
#define LINKS_KsFlightFrameServices(X) \
  X(user_interface) X(update_time) X(update_flight_groups) X(update_craft_ai) X(update_surface_guns) \
  X(update_course_guns) X(weapons_fire) X(craft_dynamics) X(update_panel) X(target_upkeep) X(check_debris) \
  X(collisions) X(move_objects) X(mission_logic) X(update_messages) X(show_notice) X(update_music_state) \
  X(play_speech_queue) X(check_flyby) X(update_engine_loop) X(flip) X(blit_render_surface) X(clear_frame_buffers) \
  X(draw_step_scale) X(surface_active) X(course) X(debris_enabled) X(sounds_loaded) X(speech_queued) X(hardware_3d) \
  X(require_records) X(replay_error) X(replay_event_consumed) X(fast_forward) X(fast_forward_timer)
#define LINKS_KsFlightInputServices(X) \
  X(read_input) X(raw_key) X(control_step) X(reset_view) X(fire_weapon) X(pick_target) X(set_target) X(message) \
  X(message_init) X(set_pilot_view) X(render_transition) X(display_active) X(player_out) X(camera_detached) \
  X(flight_audio) X(trigger_sound) \
  X(engine_sound) X(get_master_volume) X(set_master_volume) X(pause_music) X(resume_music) X(next_replay_count) \
  X(next_replay_store) X(spool_input) X(save_start_checkpoint) X(spooling) X(open_spool_file) X(open_viewer) \
  X(save_replay_buffer) X(replay_input_pointer) X(replay_buffer_start) X(recording) X(flight_available) \
  X(return_to_checkpoint) X(recorded_frames) X(buffer_index) X(replay_seed) X(game_seed) X(camera_view) \
  X(hud_cockpit_view)
#define LINKS_KsReplayFormatServices(X) \
  X(state_size) X(capture_state) X(check_state) X(apply_state) X(flush_textures) X(clear_messages) X(frame_count) \
  X(playback_index) X(buffer_start) X(spool_enabled) X(message) X(messages_suppressed) X(buffer_index)
#define LINKS_KsReplayViewerServices(X) \
  X(open_screen) X(draw_panel) X(replay_input) X(fast_forward) X(exit_requested) \
  X(flip) X(show_frame) X(music) X(chase_status) X(look_status) X(draw_status) \
  X(draw_progress) X(clear_message_band) X(playback_index) X(capacity_frames) \
  X(leave_damaged_film) X(progress_percent) X(message_timer) \
  X(replay_message) X(show_clip_name) X(set_font) X(set_autofill) X(draw_entry) X(present) \
  X(read_key) X(next_key) X(small_screen) X(lock_offscreen) \
  X(flight_audio) X(get_master_volume) X(set_master_volume) X(pause_music) X(resume_music) X(stop_all_sounds) \
  X(update_engine_loop) X(music_active) X(saved_volume) X(recording) X(return_to_checkpoint) X(reenter_simulation) \
  X(playback_active) X(clear_screen) X(load_film_flight) X(build_panel) X(rewind) X(show_picture) \
  X(resolution_mode) X(restore_resolution) X(restore_dos_display) X(set_return_view) X(render_transition) \
  X(aim_camera_at_player) X(clear_surfaces) X(clear_offscreen) X(message_init) X(set_brightness_scale)
// This list serves two tables, the 1998 engine and the DOS engine. A field added to the record
// therefore adds a row under each label, and an engine that does not fill it shows up with an
// empty entry.
#define LINKS_KsFlightModeEngine(X) \
  X(init_buffers) X(load_resources) X(free_resources) X(load_panel) X(set_panel_view) X(apply_panel_view) \
  X(update_course_bonus) X(update_screen) X(update_animation) X(reset_assets) X(invalidate_assets) \
  X(countdown_timer) X(display_init) X(set_replay_buffer) X(load_species) X(restore_hyperspace) X(surface_active) \
  X(training_course)
#define LINKS_KsFlightSoundServices(X) \
  X(load_effects) X(resource_prefix) X(dos_music) X(forget_sound) X(handles) X(counters)
#define LINKS_KsCourseBonusServices(X) \
  X(clock_minutes) X(clock_seconds) X(bonus_points) X(score) X(message_argument) X(message) \
  X(load_next_course) X(trigger_sound)
#define LINKS_KsShellSoundLinks(X) \
  X(instance) X(start_sound) X(start_sfx) X(start_voice) X(stop_sound) X(count_instances) \
  X(get_music_param) X(set_trigger_context) X(clear_triggers) X(jump_midi) X(scan_midi) X(set_part_enabled) \
  X(set_hook) X(fade_volume) X(share_parts) X(queue_trigger_command) X(action) \
  X(pause) X(resume) X(stop_all) X(release_trigger_context)
#define LINKS_KsFlightMusicHost(X) \
  X(instance) X(uses_sonary) X(resource_type) X(open_1994) X(start_music) X(read_situation)
#define LINKS_KsSetupUiServices(X) X(app_ui_init) X(recover) X(run)
#define LINKS_KsPreferencesHooks(X) \
  X(apply_sound) X(apply_frontend_volume) X(stop_sound) X(set_wave_filter) X(craft_collisions) X(invulnerable) \
  X(unlimited_weapons) X(set_flight_resolution) X(apply_flight) X(recording_capacity) X(spool_enabled)
#define LINKS_KsFlightWorld(X) \
  X(elapsed_ticks) X(sim_step_scale) X(objects) X(craft) X(guidance) X(player) X(camera) X(hyperspace) \
  X(replay_view_mode) X(flight_key_mods) X(scaled_input_yaw) X(scaled_input_pitch) X(move_delta_x) X(move_delta_y) \
  X(move_delta_z) X(divide_fraction) X(camera_forward_x) X(camera_forward_y) X(camera_forward_z) X(trig_yaw) \
  X(trig_pitch) X(trig_distance) X(mission_result) X(mission_end) X(current_action_key) X(action_key) X(percentage) \
  X(framerate_adjust) X(calc_view) X(ctop) X(ctop93) X(replay_view)
// The part of the macro's name after LINKS_ must be the record's type name exactly, with or
// without a prefix, because LINK_TABLE pastes it on to find the list.
#define LINKS_OptModelRendererLinks(X) \
  X(raise_capacities) X(software_palette) X(build_16bpp_range) \
  X(filter_hardware_palette) X(classify_indexed_16bpp_image) X(build_paletted_shade_table)
// An X argument is used both as the member's name and, turned into text, as the name shown in the
// row, so it keeps the record's own spelling.
#define LINKS_ModelMeshTypes(X) X(loadedModels) X(modelTypes)
#define LINKS_KsCockpitShell(X) X(save_preferences) X(rebuild_level_path)
// Expanded three times, once for each element of g_flightRenderCallbackTables that is listed, so
// one field here stands for three rows.
#define LINKS_FlightGraphicsCallbacks(X) \
  X(init_graphics) X(blank) X(unblank) X(build_palette) X(save_palette) X(restore_palette) X(calc_position) \
  X(draw_shape) X(draw_char) X(clear_window) X(fill_box) X(save_box) X(restore_box)
#define LINKS_KsRenderFlight(X) \
  X(draw_bitmaps) X(clear_bitmap_queue) X(add_bitmap_draw) X(make_local_lights) X(read_backdrop_lists) \
  X(ui_event_consumed) X(world_position) X(set_resolved_position) X(rotate_local_to_world) \
  X(definition_max_speed) X(draw_corners)
#define LINKS_KsFlightCues(X) \
  X(sound) X(laser) X(voice) X(speaker_available) X(gunsight) X(load_effects) X(unload_effects) X(stop) X(playing)
#define LINKS_KsDosEngine(X) \
  X(display_up) X(bind_graphics) X(set_font_size) X(draw_dot) X(draw_blips) X(remove_blips) X(draw_bracket) \
  X(remove_bracket) X(draw_cross) X(remove_cross) X(calcrotatemove) X(transformaxes) X(newcalcview) \
  X(newcalcrotate) X(divide) X(arctan) X(sight_score) X(set_detail_level) X(restore_craft_sprites) \
  X(training_panel) X(ion_exhausted) X(model_ensure) X(assets_1993) X(component_count) X(component_end) X(init_components) \
  X(init_closed_folds) X(component) X(face) X(vertex) X(bounds) X(hit) X(trench_key) X(gate_plane_test) \
  X(clamp_dot) X(damage_component) X(partial_explosion) X(final_explosion) X(gun_component) \
  X(tessfold_sound) X(hyperspace_init) X(hyperspace_streak)
#define LINKS_FlightDisplayDirect3D(X) X(start) X(stop)
#define LINKS_KsShellLinks(X) X(set_music_volumes) X(dos_convert_transition)
// Where a list stands among the others does not matter. This one is defined late, yet its rows
// come right after those of KsFrontendHooks, because the LINK_TABLE calls alone set the order of
// the output.
#define LINKS_Dos94SceneLinks(X) \
  X(logo640) X(title) X(intro1) X(intro2) X(brdg1) X(brdg2) X(hangar1) X(hangar2) X(hangar3) X(battle) X(klogo) \
  X(credits) X(training_departure) X(training_facility_flight) X(flet640) X(gh_bay) X(rescue64) X(tort640) \
  X(med640) X(death640) X(awards640) X(landing) X(gov2)
// The rows of this list carry the program flag, since its LINK_TABLE call comes after the flag is
// raised in KsLinkTable_Entries.
#define LINKS_KsCaptureSource(X) \
  X(object) X(craft) X(mission_object) X(flight_state) X(display) X(look) X(model_types) X(hardpoint_count) \
  X(damage_frames) X(animation_script) X(fragment_frames) X(fragment_frame_count) X(station) \
  X(dos_hyperstar_words) X(dos_trench_colours) X(panel_sprites) X(front_blips) X(element_layouts) \
  X(cockpit_descriptors) X(build_palette16)
#define LINKS_KsFlightTypesSim(X) \
  X(model_types) X(craft_type_defs) X(score_weight_offset) X(craft_model_bounds) X(hud_ship_ids) \
  X(craft_type_to_object_type) X(clear_model_caches) X(mesh_count)
#define LINKS_KsFlightTypesDos(X) \
  X(select_assets) X(select_world) X(reset_ion_exhaustion) X(read_slot) X(write_slot_flags) X(craft_definitions) \
  X(score_weights) X(mission_model_types)
#define LINKS_KsSonaryHostOps(X) \
  X(sound_address) X(cue_size) X(first_sound) X(next_sound) X(sound_data_size) X(game_sound_size)
#define LINKS_SnWaveOps(X) \
  X(init) X(deinit) X(pause) X(resume) X(tick) X(start) X(stop) X(stop_all) X(is_playing) X(next_sound) \
  X(set_param) X(get_param) X(apply_group_volume) X(stream_start) X(stream_switch) X(stream_process) X(stream_next)
// Shared by the two synthesizer drivers at the end of KsLinkTable_Entries; their labels tell the
// rows apart.
#define LINKS_SnGmidiDriverOps(X) \
  X(create) X(destroy) X(init) X(deinit) X(program_change) X(note_on) X(note_off) X(control_change) X(pitch_bend)

namespace {

// One field of a list: where it lies, its size and alignment.
struct FieldPlace {
  // All three are counted in bytes and known at compile time, which lets CoversInOrder run inside
  // a static_assert.
  size_t offset, size, align;
};

// Rounds up to the next multiple of `align`, which must not be zero: 12 with an alignment of 8
// gives 19 / 8 = 2, so 16, while 16 stays 16.
constexpr size_t AlignUp(size_t at, size_t align) { return (at + align - 1) / align * align; }

// The fields of a list follow one another with no more than alignment
// padding between them, and the last ends the record.
template <typename T, size_t N>
constexpr bool CoversInOrder(const FieldPlace (&fields)[N]) {
  // The first byte after the fields seen so far. For a record of three 8-byte pointers it runs
  // through 0, 8, 16 and 24.
  size_t end = 0;
  for (size_t i = 0; i < N; ++i) {
    // A field has to begin at the first aligned byte after its predecessor. With 8-byte pointers,
    // leaving out the second one makes the third begin at 16 where 8 is expected; naming the first
    // one twice gives 0 where 8 is expected. Both return false and fail the build.
    if (fields[i].offset != AlignUp(end, fields[i].align)) return false;
    end = fields[i].offset + fields[i].size;
  }
  // The loop can't notice a field missing after the last one listed, so the rounded end must also
  // equal the record's size. Two of three 8-byte pointers stop at 16 against a size of 24. The
  // rounding allows for padding at the tail: a pointer followed by a 4-byte integer ends at 12 and
  // fills a record of 16.
  return AlignUp(end, alignof(T)) == sizeof(T);
}

// 1 when a pointer field holds something; only pointers are entries.
template <typename F>
int Filled(const F& field) {
  // The branch must be chosen at compile time: a field of a type that cannot be compared with
  // nullptr would not compile otherwise. Pointers to functions and pointers to data are treated
  // alike, and the test looks at the slot alone, not at what it points to.
  if constexpr (std::is_pointer_v<F>)
    return field != nullptr;
  else
    return 0;
}

// Collects the rows in the caller's array. `count` is both the index of the next row and the
// running total, and it goes on growing once the array is full.
struct Writer {
  KsLinkEntry* out;
  int capacity;
  int count;
  int program;  // the tables added now are filled by the program's modules
  void Add(const char* table, const char* field, int filled) {
    // A null array or a capacity of 0 writes nothing, so a caller can ask for the number of rows
    // first and fetch them with a second call.
    if (out && count < capacity) out[count] = {table, field, filled, program};
    // Counted even when the row was not stored: with a capacity of 10 and 12 rows, indices 0 to 9
    // are written and the count still reaches 12.
    ++count;
  }
};

}  // namespace

// Works on the type alone and needs no object of the record. The record's name comes in through
// the alias LinkRecord, because the lists pass nothing but the field; the comma at the end
// separates the elements of the array that LINK_TABLE builds.
#define LINK_OFFSET(field) \
  FieldPlace{offsetof(LinkRecord, field), sizeof(LinkRecord::field), alignof(decltype(LinkRecord::field))},
// Relies on `writer`, `label` and `table` at the place where it is expanded. The `if` is an
// ordinary one, so the call to Filled is compiled for fields that are no pointers as well, and
// Filled has to accept their types. A missing table still adds its rows, each with 0, so the
// number of rows does not depend on what is installed.
#define LINK_ENTRY(field)                                          \
  if (std::is_pointer_v<decltype(LinkRecord::field)>) writer.Add(label, #field, table ? Filled(table->field) : 0);
// One table: its list checked against its record, then its entries as the
// module holds them (a module without a table holds every entry empty).
#define LINK_TABLE(Record, Label, Pointer)                                              \
  {                                                                                     \
    using LinkRecord = Record;                                                          \
    constexpr FieldPlace kOffsets[] = {LINKS_##Record(LINK_OFFSET)};                    \
    static_assert(CoversInOrder<LinkRecord>(kOffsets), #Record " lists every entry in order"); \
    const char* label = Label;                                                          \
    const LinkRecord* table = Pointer;                                                  \
    LINKS_##Record(LINK_ENTRY)                                                          \
  }

// Returns the number of rows there are, which may exceed `capacity`; a caller has to compare the
// two before it reads that many. The total is fixed by the record types and the number of scene
// entries, so a call that only counts and a later one that fetches agree.
int KsLinkTable_Entries(KsLinkEntry* out, int capacity) {
  // The program flag starts at 0, which marks the rows up to the scene entries as the binder's.
  Writer writer = {out, capacity, 0, 0};
  // Each LINK_TABLE opens a block of its own, so the names it declares can repeat from one call to
  // the next. The pointer expression is evaluated once for its table, and all the rows of that
  // table are read through the result.
  LINK_TABLE(KsPortServices, "KsPortServices", KsPort_Services());
  LINK_TABLE(KsVarnelServices, "KsVarnelServices", KsVarnel_Services());
  LINK_TABLE(KsInputServices, "KsInputServices", KsInput_Services());
  LINK_TABLE(KsFrontendHooks, "KsFrontendHooks", KsFrontend_Hooks());
  LINK_TABLE(Dos94SceneLinks, "Dos94SceneLinks", Dos94Scene_Links());
  LINK_TABLE(KsPresentationHost, "KsPresentationHost", KsPresentation_Host());
  LINK_TABLE(KsRenderDosSource, "KsRenderDosSource", KsRenderDosAssets_Source());
  LINK_TABLE(KsStartupHooks, "KsStartupHooks", KsStartup_Hooks());
  LINK_TABLE(KsShellFlightHooks, "KsShellFlightHooks", KsShellFlight_Hooks());
  LINK_TABLE(KsDisplayHost, "KsDisplayHost", KsDisplay_Host());
  LINK_TABLE(KsFlightSimServices, "KsFlightSimServices", KsFlightSim_Services());
  LINK_TABLE(KsFlightFrameServices, "KsFlightFrameServices", KsFlightFrame_Services());
  LINK_TABLE(KsFlightInputServices, "KsFlightInputServices", KsFlightInput_Services());
  LINK_TABLE(KsReplayFormatServices, "KsReplayFormatServices", KsReplayFormat_Services());
  LINK_TABLE(KsReplayViewerServices, "KsReplayViewerServices", KsReplayViewer_Services());
  // The label is given apart from the record's type because a record can serve more than one
  // table. Without the suffixes the rows of the two engines would have the same table and field
  // names.
  LINK_TABLE(KsFlightModeEngine, "KsFlightModeEngine[1998]", KsFlightMode_SimEngine());
  LINK_TABLE(KsFlightModeEngine, "KsFlightModeEngine[DOS]", KsFlightMode_DosEngine());
  LINK_TABLE(KsFlightSoundServices, "KsFlightSoundServices", KsFlightMode_Sounds());
  LINK_TABLE(KsCourseBonusServices, "KsCourseBonusServices", KsCourseBonus_Services());
  LINK_TABLE(KsShellSoundLinks, "KsShellSoundLinks", soundext_Links());
  LINK_TABLE(KsFlightMusicHost, "KsFlightMusicHost", KsFlightMusic_Host());
  LINK_TABLE(KsPreferencesHooks, "KsPreferencesHooks", KsPreferences_Hooks());
  LINK_TABLE(KsSetupUiServices, "KsSetupUiServices", KsSetup_UiServices());
  LINK_TABLE(KsFlightWorld, "KsFlightWorld", KsFlightWorld_Installed());
  LINK_TABLE(OptModelRendererLinks, "OptModelRendererLinks", OptModel_RendererLinks());
  LINK_TABLE(ModelMeshTypes, "ModelMeshTypes", ModelMesh_Types());
  LINK_TABLE(KsCockpitShell, "KsCockpitShell", KsCockpitShell_Registered());
  // These three are elements of one array, so the table pointer is never null here and empty rows
  // mean empty slots. Nothing but this line ties a label to its index, so a change in the array's
  // order has to be made here too.
  LINK_TABLE(FlightGraphicsCallbacks, "FlightGraphicsCallbacks[320x200]", &g_flightRenderCallbackTables[0]);
  LINK_TABLE(FlightGraphicsCallbacks, "FlightGraphicsCallbacks[640x480]", &g_flightRenderCallbackTables[1]);
  LINK_TABLE(FlightGraphicsCallbacks, "FlightGraphicsCallbacks[16-bit]", &g_flightRenderCallbackTables[2]);
  LINK_TABLE(KsRenderFlight, "KsRenderFlight", KsRenderFlight_Registered());
  LINK_TABLE(KsFlightCues, "KsFlightCues", KsFlightCues_Registered());
  LINK_TABLE(KsDosEngine, "KsDosEngine", KsDosEngine_Registered());
  LINK_TABLE(FlightDisplayDirect3D, "FlightDisplayDirect3D", FlightDisplay_Direct3D());
  LINK_TABLE(KsShellLinks, "KsShellLinks", shellext_Links());
  LINK_TABLE(KsFlightTypesSim, "KsFlightTypesSim", KsFlightTypes_SimTables());
  LINK_TABLE(KsFlightTypesDos, "KsFlightTypesDos", KsFlightTypes_DosTables());
  // The front end's scene entries, by number.
  static char scene_numbers[KS_SCENE_ENTRY_COUNT][12];
  // The scene entries are reached by number through a function and are not fields of a record, so
  // no static_assert covers them. The loop's bound is what keeps them complete: each number below
  // KS_SCENE_ENTRY_COUNT gets a row, filled or not.
  for (int i = 0; i < KS_SCENE_ENTRY_COUNT; ++i) {
    // Twelve bytes hold any 32-bit number with its sign and terminator. The buffers are static, so
    // a row that keeps the pointer can still read its text after this function returns, and a
    // repeated call writes the same digits again.
    std::snprintf(scene_numbers[i], sizeof scene_numbers[i], "%d", i);
    writer.Add("KsSceneEntry", scene_numbers[i], KsFrontend_SceneEntry((KsSceneEntry)i) != nullptr);
  }
  // Filled by the program's modules as they start (the flight's object
  // readers join the binder's in the capture's record), not by the binder.
  writer.program = 1;
  LINK_TABLE(KsCaptureSource, "KsCaptureSource", KsCaptureSource_Get());
  LINK_TABLE(KsSonaryHostOps, "KsSonaryHostOps", KsSonaryHost_Ops());
  LINK_TABLE(SnWaveOps, "SnWaveOps", SnWave_Ops());
  // Both drivers use the record SnGmidiDriverOps, so the labels here name the driver and not the
  // type.
  LINK_TABLE(SnGmidiDriverOps, "SnFluidsynthDriver", SnFluidsynth_Driver());
  LINK_TABLE(SnGmidiDriverOps, "SnSc55GmDriverOps", SnSc55_GmDriver());
  // The total of all rows, not the number stored in `out`.
  return writer.count;
}
