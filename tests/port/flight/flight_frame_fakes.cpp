/*
 * Replaces the services that the flight frame and its input step call, so a test can check which
 * ran and in what order. The constructor installs functions that log their names in calls or
 * answer from the fake's fields, which a test sets beforehand and may change between frames. They
 * reach the fake through g_fakes, so one can exist at a time. Input comes from two key queues or
 * from records packed into buffer, and Take hands over the log.
 */
#include "port/flight/flight_frame_fakes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "port/flight/collision_loop.h"
#include "port/flight/course_bonus.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_mode.h"
#include "port/session/port.h"
#include "support/flight_session_stand_in.h"

namespace vantis_test {

namespace {

FlightFrameFakes* g_fakes = nullptr;

// The entry is logged before the run is failed, so the failing call is in the list. fail_at must
// equal the whole text, numbers included, as in "message 3".
void Note(const std::string& text) {
  if (!g_fakes) return;
  g_fakes->calls.push_back(text);
  if (text == g_fakes->fail_at) KsRun_Fail("the fake failed");
}

// The lambda captures nothing, so it converts to the plain function pointer the tables hold; name
// therefore has to be a literal.
#define FAKE_CALL(name) \
  [] { Note(name); }

// Starts from the quiet engine so that the members not replaced here keep its callbacks. The
// lambda runs at once, which lets the finished table be const.
const KsFlightModeEngine kEngine = [] {
  KsFlightModeEngine engine = vantis_test::QuietFlightEngine();
  engine.update_screen = FAKE_CALL("screen");
  engine.update_animation = FAKE_CALL("animation");
  return engine;
}();

}  // namespace

FlightFrameFakes::FlightFrameFakes() {
  g_fakes = this;
  KsFlightFrameServices loop = {};
  // Runs the real input step from inside the fake, so what that step logs comes after "ui". The
  // viewer event is raised only once the input step has returned.
  loop.user_interface = [] {
    Note("ui");
    KsFlightFrame_UpdateInput();
    if (g_fakes->viewer_event_in_ui) g_fakes->event_consumed = 1;
  };
  loop.update_time = FAKE_CALL("time");
  loop.update_flight_groups = FAKE_CALL("groups");
  loop.update_craft_ai = FAKE_CALL("ai");
  loop.update_surface_guns = FAKE_CALL("surface guns");
  loop.update_course_guns = FAKE_CALL("course guns");
  loop.weapons_fire = FAKE_CALL("weapons");
  loop.craft_dynamics = FAKE_CALL("dynamics");
  loop.update_panel = FAKE_CALL("panel");
  loop.target_upkeep = FAKE_CALL("target upkeep");
  loop.check_debris = FAKE_CALL("debris");
  // With collision_suspensions at 2, the first two calls suspend and the third completes. Every
  // call reports one outcome or the other to the collision loop.
  loop.collisions = [] {
    Note("collisions");
    // A suspended pass resumes where it stopped; it completes once its
    // suspensions are used up.
    if (g_fakes->collision_suspensions > 0) {
      --g_fakes->collision_suspensions;
      KsCollisionLoopState state = {1, {1, 2, 3, 4}};
      KsCollisionLoop_Suspend(&state);
    } else {
      KsCollisionLoop_Complete();
    }
  };
  loop.move_objects = FAKE_CALL("move");
  loop.mission_logic = FAKE_CALL("logic");
  loop.update_messages = FAKE_CALL("messages");
  loop.show_notice = [](const char* text) { Note(std::string("notice ") + text); };
  loop.update_music_state = FAKE_CALL("music state");
  loop.play_speech_queue = FAKE_CALL("speech");
  loop.check_flyby = FAKE_CALL("flyby");
  loop.update_engine_loop = FAKE_CALL("engine loop");
  loop.flip = FAKE_CALL("flip");
  loop.blit_render_surface = FAKE_CALL("blit");
  loop.clear_frame_buffers = FAKE_CALL("clear buffers");
  loop.draw_step_scale = [](uint16_t scale) { Note("step scale " + std::to_string(scale)); };
  // Plain queries like these are not logged, which keeps calls to the actions taken. They read the
  // field at each call, so a change takes effect at the next query.
  loop.surface_active = [] { return g_fakes->surface_active; };
  loop.course = [] { return g_fakes->course; };
  loop.debris_enabled = [] { return g_fakes->debris_enabled; };
  loop.sounds_loaded = [] { return g_fakes->sounds_loaded; };
  loop.speech_queued = [] { return g_fakes->speech_queued; };
  loop.hardware_3d = [] { return g_fakes->hardware_3d; };
  // With records_available at 3, a request for 3 is granted and one for 4 refused. The field is
  // separate from records_added, which AddRecord raises.
  loop.require_records = [](uint32_t count) {
    return g_fakes->records_available >= (int)count ? 1 : 0;
  };
  // The pointer is good only until replay_error is next changed.
  loop.replay_error = [] { return g_fakes->replay_error.c_str(); };
  // The frame code works directly on these fields through the pointers, so the fake must outlive
  // the installed services.
  loop.replay_event_consumed = &event_consumed;
  loop.fast_forward = &fast_forward;
  loop.fast_forward_timer = &fast_forward_timer;
  KsFlightFrame_SetServices(&loop);

  KsFlightInputServices input = {};
  // Each read takes one key from live_keys and stores it in the world instead of returning it. An
  // empty queue stores 0, so a key does not stay down into the next read.
  input.read_input = [] {
    uint16_t key = 0;
    if (!g_fakes->live_keys.empty()) {
      key = g_fakes->live_keys.front();
      g_fakes->live_keys.pop_front();
    }
    g_fakes->world.current_action_key = key;
  };
  // Raw keys have a queue of their own, so a test can feed them without disturbing the live keys;
  // an empty queue answers 0.
  input.raw_key = []() -> uint16_t {
    if (g_fakes->raw_keys.empty()) return 0;
    uint16_t key = g_fakes->raw_keys.front();
    g_fakes->raw_keys.pop_front();
    return key;
  };
  input.control_step = FAKE_CALL("control step");
  input.reset_view = FAKE_CALL("reset view");
  input.fire_weapon = FAKE_CALL("fire");
  input.pick_target = []() -> int32_t {
    Note("pick target");
    return g_fakes->target_found;
  };
  input.set_target = [](int32_t target) { Note("target " + std::to_string(target)); };
  input.message = [](int number) { Note("message " + std::to_string(number)); };
  input.message_init = FAKE_CALL("message init");
  input.set_pilot_view = [](int view) { Note("pilot view " + std::to_string(view)); };
  input.render_transition = FAKE_CALL("transition");
  input.display_active = [] { return g_fakes->display_active; };
  input.player_out = [] { return g_fakes->player_out; };
  input.camera_detached = [] { return g_fakes->camera_detached; };
  input.flight_audio = [] { return g_fakes->flight_audio; };
  input.trigger_sound = [](int effect, int channel) {
    Note("sound " + std::to_string(effect) + " " + std::to_string(channel));
  };
  input.engine_sound = [](int suppressed) { Note(suppressed ? "engine silenced" : "engine back"); };
  input.get_master_volume = []() -> int16_t { return g_fakes->master_volume; };
  // The new volume is stored, so the next get_master_volume returns it. Only the set is logged.
  input.set_master_volume = [](int16_t volume) {
    g_fakes->master_volume = volume;
    Note("volume " + std::to_string(volume));
  };
  input.pause_music = FAKE_CALL("music paused");
  input.resume_music = FAKE_CALL("music resumed");
  input.next_replay_count = FAKE_CALL("replay count");
  input.next_replay_store = FAKE_CALL("replay store");
  // Logged before answering, as are the checkpoint and buffer saves, so an attempt shows in calls
  // even when the test has it fail.
  input.spool_input = [] {
    Note("spool");
    return g_fakes->spool_writes;
  };
  input.save_start_checkpoint = [] {
    Note("start checkpoint");
    return g_fakes->checkpoint_saves;
  };
  input.spooling = [] { return g_fakes->spooling; };
  input.open_spool_file = FAKE_CALL("open spool");
  input.open_viewer = FAKE_CALL("viewer");
  input.save_replay_buffer = [] {
    Note("save replay buffer");
    return g_fakes->buffer_saves;
  };
  // The replay position and flags are shared by address: a test can set them before a frame and
  // read afterwards what the input step left.
  input.replay_input_pointer = &pointer;
  input.replay_buffer_start = &buffer_start;
  input.recording = &recording;
  input.flight_available = &flight_available;
  input.return_to_checkpoint = &return_to_checkpoint;
  input.recorded_frames = &recorded_frames;
  input.buffer_index = &buffer_index;
  input.replay_seed = &replay_seed;
  input.game_seed = &game_seed;
  input.camera_view = &camera_view;
  input.hud_cockpit_view = &hud_cockpit_view;
  KsFlightInput_SetServices(&input);

  // The same engine serves both places, so its screen and animation calls are logged whichever one
  // is used.
  KsFlightMode_Bind(&kEngine, &kEngine);
  KsCourseBonus_Reset();
  KsFlightFrame_ResetOscillator();
  // These variables belong to the whole process, so values left by an earlier test would otherwise
  // carry into this one.
  g_flightAccumulatedTicks = 0;
  g_previousFrameMeasuredTicks = 0;
  calcframerate = 1;
  g_showSimStepScale = 0;
}

// The services go before g_fakes is cleared, because most of the callbacks use it without the null
// check that Note makes.
FlightFrameFakes::~FlightFrameFakes() {
  KsFlightFrame_SetServices(nullptr);
  KsFlightInput_SetServices(nullptr);
  KsFlightMode_Bind(nullptr, nullptr);
  KsCourseBonus_Reset();
  g_fakes = nullptr;
}

// Swapping empties calls, so a second Take returns only what was logged since the first.
std::vector<std::string> FlightFrameFakes::Take() {
  std::vector<std::string> taken;
  taken.swap(calls);
  return taken;
}

// Records lie end to end, so the third starts at 2 * KS_FLIGHT_INPUT_RECORD_SIZE. The count rises
// only after a successful write; a failed assertion leaves it unchanged and returns to the test,
// which continues.
void FlightFrameFakes::AddRecord(const KsFlightInputValues& values) {
  ASSERT_LT(records_added, sizeof buffer / KS_FLIGHT_INPUT_RECORD_SIZE);
  ASSERT_EQ(KsFlightInput_WriteRecord(&values, 0, buffer + records_added * KS_FLIGHT_INPUT_RECORD_SIZE,
                                      buffer + sizeof buffer),
            1);
  ++records_added;
}

// Returns a copy, so later writes to buffer do not alter it. index counts whole records from 0 and
// must stay within those that fit in buffer.
std::vector<uint8_t> FlightFrameFakes::Record(size_t index) const {
  const uint8_t* at = buffer + index * KS_FLIGHT_INPUT_RECORD_SIZE;
  return std::vector<uint8_t>(at, at + KS_FLIGHT_INPUT_RECORD_SIZE);
}

}  // namespace vantis_test
