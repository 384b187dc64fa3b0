#include "app/link_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/game_links.h"
#include "port/present/render_snapshot.h"
#include "port/session/port.h"
#include "linked_game.h"
#include "session_fixture.h"

namespace {

// Entries that wait for a subsystem this program does not have yet, each
// with the number of the work that will fill it. When that work lands, its
// entries come off this list (the test fails on a listed entry that is
// filled).
struct Waiting {
  const char* entry;
  const char* filled_by;
};
const Waiting kWaiting[] = {
    // The input bridge's and the presentation's view of the framework and
    // the cursor.
    {"KsInputServices.film_save_pending", "12.105"},
    {"KsPresentationHost.dos_request_redraw", "10.103"},
    {"KsPresentationHost.dos_publish", "10.103"},
    {"KsPresentationHost.dos_palette", "10.103"},
    {"KsPresentationHost.dos_submit", "10.103"},
    // The front ends and the shell.
    {"KsFrontendHooks.dos_open_scene", "11.101"},
    {"KsShellLinks.dos_convert_transition", "11.101"},
    {"KsShellFlightHooks.begin_flight", "6.207, 8.102, 12.101"},
    // The flight's species and resource loaders.
    {"FeDiskIoLinks.surface_mode", "6.113"},
    {"FeDiskIoLinks.course_active", "6.204"},
    {"FeDiskIoLinks.free_cockpit_resources", "6.232"},
    // What the shell and the pilot records read of the flight that ended.
    {"KsShipextLinks.flight_result", "6.204"},
    {"FediskioPilotLinks.update_allowed", "6.106, 12.104"},
    {"FediskioPilotLinks.pilot_name", "8.128"},
    {"FediskioPilotLinks.read_flight", "6.201, 6.204"},
    {"FediskioPilotLinks.read_news", "6.204"},
    {"FediskioPilotLinks.write_news", "6.204"},
    // The display surfaces' view of the flight and the recording.
    {"KsDisplayHost.lock_offscreen", "12.103"},
    {"KsDisplayHost.display_surface_mode", "0.6"},
    {"FestringHooks.display_surface_mode", "0.6"},
    {"FestringHooks.dos_display_up", "0.10"},
    {"FestringHooks.dos_set_font_size", "0.10"},
    {"MsgHooks.can_reveal_identity", "6.214"},
    {"PanelRadarDos93.divide", "0.10"},
    {"PanelRadarDos93.arctan", "0.10"},
    {"Dos94ReplayLinks.sprite", "6.232"},
    {"Dos94ReplayLinks.cockpit_shown", "0.6"},
    {"Dos94ReplayLinks.tracked_object", "0.12"},
    {"Dos94ReplayLinks.chase_object", "0.12"},
    {"Dos94ReplayLinks.output_object_name", "0.12"},
    {"Dos94ReplayLinks.status_number", "0.12"},
    {"Dos94ReplayLinks.remember_type", "0.12"},
    {"Dos94ReplayLinks.clip_name", "0.12"},
    {"Dos94ReplayLinks.set_chase_status_visible", "0.12"},
    {"KsDisplayHost.replay_view", "12.104"},
    {"KsDisplayHost.replay_reenter", "12.104"},
    // The flight session.
    {"KsFlightSimServices.preferences_begin_mission", "3.126, 6.215"},
    {"KsFlightSimServices.resume_display", "0.6"},
    {"KsFlightSimServices.restore_dos_display", "10.103"},
    {"KsFlightSimServices.assign_hud_ship_id", "6.235"},
    {"KsFlightSimServices.set_recording_capacity", "12.102"},
    {"KsFlightSimServices.setup_dos_display", "10.103"},
    {"KsFlightSimServices.setup_1998_display", "6.205, 7.130"},
    {"KsFlightSimServices.rewind_recording", "12.102"},
    {"KsFlightSimServices.begin_film_playback", "12.104"},
    {"KsFlightSimServices.restore_checkpoint", "12.102"},
    {"KsFlightSimServices.restore_replay_input", "12.102"},
    {"KsFlightSimServices.invulnerable", "6.221"},
    {"KsFlightSimServices.craft_collisions", "6.221"},
    {"KsFlightSimServices.return_to_checkpoint", "12.104"},
    {"KsFlightSimServices.save_replay_buffer", "12.102"},
    {"KsFlightSimServices.open_viewer", "12.104"},
    {"KsFlightSimServices.new_mission_state", "6.202"},
    {"KsFlightSimServices.start_hyperspace_animation", "6.216"},
    {"KsFlightSimServices.course_number", "6.121"},
    {"KsFlightSimServices.restore_scene", "12.102"},
    {"KsFlightSimServices.recording", "12.102"},
    {"KsFlightSimServices.record_options", "3.126, 12.102"},
    {"KsFlightSimServices.apply_preferences", "6.215"},
    {"KsFlightSimServices.repair_priorities", "8.123"},
    {"KsFlightSimServices.set_player_repair_priorities", "6.206"},
    {"KsFlightSimServices.next_replay_store", "6.215"},
    {"KsFlightSimServices.flight_available", "12.102"},
    {"KsFlightSimServices.leave_flight_display", "0.6"},
    {"KsFlightSimServices.cd_start_minutes", "6.206"},
    {"KsFlightSimServices.cd_start_seconds", "6.206"},
    {"KsFlightSimServices.cd", "6.206"},
    // The flight frame.
    {"KsFlightFrameServices.user_interface", "6.215"},
    {"KsFlightFrameServices.update_time", "6.206"},
    {"KsFlightFrameServices.update_craft_ai", "6.108"},
    {"KsFlightFrameServices.update_surface_guns", "6.113"},
    {"KsFlightFrameServices.update_course_guns", "6.122"},
    {"KsFlightFrameServices.update_panel", "6.233"},
    {"KsFlightFrameServices.collisions", "6.221"},
    {"KsFlightFrameServices.mission_logic", "6.204"},
    {"KsFlightFrameServices.update_music_state", "6.206"},
    {"KsFlightFrameServices.draw_step_scale", "6.233"},
    {"KsFlightFrameServices.surface_active", "6.113"},
    {"KsFlightFrameServices.course", "6.121"},
    {"KsFlightFrameServices.debris_enabled", "6.215"},
    {"KsFlightFrameServices.require_records", "12.101"},
    {"KsFlightFrameServices.replay_error", "12.101"},
    {"KsFlightFrameServices.replay_event_consumed", "6.213"},
    {"KsFlightFrameServices.fast_forward", "12.103"},
    {"KsFlightFrameServices.fast_forward_timer", "12.103"},
    // The flight input.
    {"KsFlightInputServices.reset_view", "6.213"},
    {"KsFlightInputServices.pick_target", "6.214"},
    {"KsFlightInputServices.set_target", "6.213"},
    {"KsFlightInputServices.set_pilot_view", "6.232"},
    {"KsFlightInputServices.display_active", "0.6"},
    {"KsFlightInputServices.camera_detached", "6.213"},
    {"KsFlightInputServices.apply_gameplay", "3.126, 6.215"},
    {"KsFlightInputServices.next_replay_count", "6.215"},
    {"KsFlightInputServices.next_replay_store", "6.215"},
    {"KsFlightInputServices.spool_input", "12.102"},
    {"KsFlightInputServices.save_start_checkpoint", "12.102"},
    {"KsFlightInputServices.spooling", "12.101"},
    {"KsFlightInputServices.open_spool_file", "12.102"},
    {"KsFlightInputServices.open_viewer", "12.104"},
    {"KsFlightInputServices.save_replay_buffer", "12.102"},
    {"KsFlightInputServices.replay_input_pointer", "12.101"},
    {"KsFlightInputServices.replay_buffer_start", "12.101"},
    {"KsFlightInputServices.recording", "12.102"},
    {"KsFlightInputServices.flight_available", "12.102"},
    {"KsFlightInputServices.return_to_checkpoint", "12.104"},
    {"KsFlightInputServices.recorded_frames", "12.101"},
    {"KsFlightInputServices.buffer_index", "12.102"},
    {"KsFlightInputServices.replay_seed", "12.101"},
    // The game's seed is 16-bit; the recording's work settles the width.
    {"KsFlightInputServices.game_seed", "12.101"},
    {"KsFlightInputServices.camera_view", "6.213"},
    {"KsFlightInputServices.hud_cockpit_view", "6.232"},
    // The two flight engines.
    {"KsFlightModeEngine[1998].load_panel", "6.232"},
    {"KsFlightModeEngine[1998].set_panel_view", "6.232"},
    {"KsFlightModeEngine[1998].apply_panel_view", "6.232"},
    {"KsFlightModeEngine[1998].update_course_bonus", "6.122"},
    {"KsFlightModeEngine[1998].update_screen", "6.205"},
    {"KsFlightModeEngine[1998].update_animation", "6.216"},
    {"KsFlightModeEngine[1998].countdown_timer", "6.206"},
    {"KsFlightModeEngine[1998].surface_active", "6.113"},
    {"KsFlightModeEngine[1998].training_course", "6.121"},
    {"KsFlightModeEngine[DOS].free_resources", "10.101, 10.103, 10.107"},
    {"KsFlightModeEngine[DOS].load_panel", "10.107"},
    {"KsFlightModeEngine[DOS].set_panel_view", "10.107"},
    {"KsFlightModeEngine[DOS].apply_panel_view", "10.107"},
    {"KsFlightModeEngine[DOS].update_course_bonus", "10.109"},
    {"KsFlightModeEngine[DOS].update_screen", "10.105"},
    {"KsFlightModeEngine[DOS].update_animation", "10.108"},
    {"KsFlightModeEngine[DOS].reset_assets", "10.101"},
    {"KsFlightModeEngine[DOS].countdown_timer", "10.108"},
    {"KsFlightModeEngine[DOS].display_init", "10.103"},
    {"KsFlightModeEngine[DOS].set_replay_buffer", "10.103"},
    {"KsFlightModeEngine[DOS].load_species", "10.102"},
    {"KsFlightModeEngine[DOS].restore_hyperspace", "10.108"},
    // The course bonus.
    {"KsCourseBonusServices.clock_minutes", "6.206"},
    {"KsCourseBonusServices.clock_seconds", "6.206"},
    {"KsCourseBonusServices.bonus_points", "6.121"},
    {"KsCourseBonusServices.score", "6.121"},
    {"KsCourseBonusServices.load_next_course", "6.121"},
    {"KsCourseBonusServices.show_bonus", "6.122"},
    // What the flight music and the flight's sound effects read of the flight.
    // The music's view of the flight measures its distances with the AI's helpers.
    {"KsFlightMusicHost.read_situation", "6.108"},
    // The port's view of the flight: the engine routines it calls.
    {"KsFlightWorld.ctop93", "10.122"},
    {"KsFlightWorld.replay_view", "12.104"},
    // What the making of the flight reaches in the rest of the flight.
    {"KsCreateHooks.init_plan", "6.108"},
    // Movement: explosions, a large ship's last explosion, the course's recovery positions.
    {"MoveHooks.make_object_explosion", "6.222"},
    {"MoveHooks.create_starship_explosion", "6.223"},
    {"MoveHooks.save_gate_last_pos", "6.121"},
    // Weapons: the sights, turret gunners, mine guns and messages.
    {"LaserHooks.target_in_cross", "6.214"},
    {"LaserHooks.fire_laser_gunner", "6.223"},
    {"LaserHooks.update_mine_guns", "6.224"},
    {"KsCreateHooks.rough_range", "6.108"},
    {"KsCreateHooks.set_detail_level", "6.215"},
    {"KsCreateHooks.apply_preferences", "6.215"},
    {"KsCreateHooks.cockpit_loaded", "6.232"},
    {"KsCreateHooks.dos_model_ensure", "10.102"},
    // What the models ask of the software renderer and the flight's types.
    // What the flight scene asks of the Direct3D layer, the rasteriser and
    // the picture step.
    // What the flight scene asks of the rasteriser and the picture step,
    // and the software target box of the span buffer.
    {"RenderScenePictureLinks.draw_bitmaps", "6.216"},
    {"RenderScenePictureLinks.clear_bitmap_queue", "6.216"},
    {"RenderScenePictureLinks.make_local_lights", "6.205"},
    // The view transforms' DOS twins.
    {"FviewDosLinks.calcrotatemove", "10.120"},
    {"FviewDosLinks.transformaxes", "10.120"},
    {"FviewDosLinks.newcalcview", "10.120"},
    {"FviewDosLinks.newcalcrotate", "10.120"},
    // The cockpit markers of DOS flights.
    {"RtsvgaDosMarkers.draw_blips", "10.104"},
    {"RtsvgaDosMarkers.remove_blips", "10.104"},
    {"RtsvgaDosMarkers.draw_bracket", "10.104"},
    {"RtsvgaDosMarkers.remove_bracket", "10.104"},
    {"RtsvgaDosMarkers.draw_cross", "10.104"},
    {"RtsvgaDosMarkers.remove_cross", "10.104"},
    // The backdrops: the mission's lists, and the Direct3D path's quad.
    // The damaged craft's bitmaps and the target box.
    {"RenderSceneDamageLinks.add_bitmap_draw", "6.216"},
    {"TargetingBoxLinks.replay_view", "12.104"},
    {"TargetingBoxLinks.ui_event_consumed", "6.213"},
    {"TargetingBoxLinks.rotate_local_to_world", "6.108"},
    {"TargetingBoxLinks.draw_corners", "6.235"},
};

// Entries the flight mode never reads from that engine: the DOS engine's
// buffers and models stand in for the 1998 engine's, and the 1998 flight
// state answers for both.
const char* const kNeverRead[] = {
    "KsFlightModeEngine[1998].reset_assets",  "KsFlightModeEngine[1998].display_init",
    "KsFlightModeEngine[1998].set_replay_buffer", "KsFlightModeEngine[1998].load_species",
    "KsFlightModeEngine[1998].restore_hyperspace", "KsFlightModeEngine[DOS].init_buffers",
    "KsFlightModeEngine[DOS].load_resources", "KsFlightModeEngine[DOS].surface_active",
    "KsFlightModeEngine[DOS].training_course",
};

std::vector<KsLinkEntry> Entries() {
  std::vector<KsLinkEntry> entries((size_t)KsLinkTable_Entries(nullptr, 0));
  EXPECT_EQ(KsLinkTable_Entries(entries.data(), (int)entries.size()), (int)entries.size());
  return entries;
}

std::string Name(const KsLinkEntry& e) { return std::string(e.table) + "." + e.field; }

class ProgramBinding : public vantis_test::GameHost {
 protected:
  void TearDown() override {
    vantis_test::StopLinkedGame();
    GameHost::TearDown();
  }
};

}  // namespace

// The program's own binding, with the port started over it: every entry is
// filled unless it waits for a subsystem this program does not have yet.
TEST_F(ProgramBinding, EveryEntryIsFilledOrWaitsForItsSubsystem) {
  RunSetup();
  vantis_test::StartLinkedGame();

  std::set<std::string> waiting, never_read(std::begin(kNeverRead), std::end(kNeverRead)), seen;
  for (const Waiting& w : kWaiting) EXPECT_TRUE(waiting.insert(w.entry).second) << w.entry << " is listed twice";
  const std::vector<KsLinkEntry> entries = Entries();
  ASSERT_GT(entries.size(), 300u);
  int filled = 0;
  for (const KsLinkEntry& e : entries) {
    const std::string name = Name(e);
    seen.insert(name);
    filled += e.filled;
    if (e.filled) {
      EXPECT_EQ(waiting.count(name), 0u) << name << " is filled: take it off the waiting list";
      EXPECT_EQ(never_read.count(name), 0u) << name << " is filled but never read";
    } else {
      EXPECT_TRUE(waiting.count(name) || never_read.count(name)) << name << " is empty";
    }
  }
  for (const std::string& name : waiting) EXPECT_EQ(seen.count(name), 1u) << name << " is no entry of any table";
  for (const std::string& name : never_read) EXPECT_EQ(seen.count(name), 1u) << name << " is no entry of any table";
  EXPECT_EQ(filled + waiting.size() + never_read.size(), entries.size());
}

// Taking the links out empties every table again, so nothing of the game
// is reached after the program has let it go.
TEST_F(ProgramBinding, RemovingTheLinksEmptiesEveryTable) {
  KsGameLinks_Install();
  KsGameLinks_Remove();
  for (const KsLinkEntry& e : Entries()) EXPECT_EQ(e.filled, 0) << Name(e);
}
