#include "port/flight/flight_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "ostrel/files/vfs.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/config/settings_fixture.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_frame_fakes.h"
#include "port/flight/flight_loading.h"
#include "port/flight/flight_mode.h"
#include "port/present/render_capture.h"
#include "port/run/run.h"
#include "port/session/port.h"
#include "port/storage/storage.h"
#include "sonary/sound/flight_music.h"
#include "support/display_stand_in.h"
#include "support/flight_session_stand_in.h"
#include "support/input_services_stand_in.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"
#include "support/varnel_host_fake.h"
#include "varnel/task.h"
#include "varnel/xtimer.h"
#include "sonary/sound/quiet_flight_music.h"

using namespace vantis_test;
using Calls = std::vector<std::string>;

namespace {

// The session's neighbours: what it asks and what it is told.
struct Session {
  int hyperspace_arrival = 0, flight_available = 0, course = 0, mission_loads = 1, checkpoint_restores = 1;
  int recording = 0;
  const char* load_reason = "";  // the loader's reason for a refusal
  std::deque<uint16_t> keys;
  uint32_t capacity = 0;
  int32_t brightness_scale = 0;
  KsFlightPromptLayout prompt = {};
  uint8_t pilot_objects[16];
  int16_t volume = 100;
  void (*checkpoint_brings)(void) = nullptr;  // what reading the checkpoint changes
  int return_to_checkpoint = 0, buffer_saves = 1;
};
Session* g_session = nullptr;
FlightFrameFakes* g_frame = nullptr;

void Note(const std::string& text) { g_frame->calls.push_back(text); }

#define NOTE(name) \
  [] { Note(name); }

KsFlightSimServices Services() {
  KsFlightSimServices s = QuietFlightSession();
  s.set_flight_sound = NOTE("flight sound");
  s.resume_display = NOTE("resume display");
  s.restore_dos_display = NOTE("dos display");
  s.prepare_flight_state = NOTE("prepare");
  s.set_recording_capacity = [](uint32_t frames) { g_session->capacity = frames; };
  s.set_brightness_scale = [](int32_t scale) { g_session->brightness_scale = scale; };
  s.setup_dos_display = NOTE("setup dos display");
  s.setup_1998_display = NOTE("setup display");
  s.rewind_recording = [](int clear) { Note(clear ? "rewind new" : "rewind"); };
  s.seed_random = NOTE("seed");
  s.fill_random_pairs = NOTE("pairs");
  s.begin_film_playback = NOTE("film playback");
  s.restore_checkpoint = [] {
    Note("restore checkpoint");
    if (g_session->checkpoint_brings) g_session->checkpoint_brings();
    return g_session->checkpoint_restores;
  };
  s.restore_replay_input = [] { return 1; };
  s.return_to_checkpoint = [] { return g_session->return_to_checkpoint; };
  s.save_replay_buffer = [] {
    Note("save replay buffer");
    return g_session->buffer_saves;
  };
  s.open_viewer = NOTE("viewer");
  s.load_mission = [](char* reason, size_t capacity) {
    Note("load mission");
    std::snprintf(reason, capacity, "%s", g_session->load_reason);
    return g_session->mission_loads;
  };
  s.create_mission = NOTE("create mission");
  s.render_starfield_once = NOTE("starfield");
  s.arrives_by_hyperspace = [] { return g_session->hyperspace_arrival; };
  s.create_hyperspace_arrival = NOTE("hyperspace arrival");
  s.start_hyperspace_animation = NOTE("hyperspace animation");
  s.render_transition = NOTE("transition");
  s.message = [](int number, int32_t argument) {
    Note("message " + std::to_string(number) + " " + std::to_string(argument));
  };
  s.course_number = [] { return g_session->course; };
  s.restore_scene = [](int result) { Note("restore scene " + std::to_string(result)); };
  s.recording = [] { return g_session->recording; };
  s.flight_available = [] { return g_session->flight_available; };
  s.store_condition_grade = NOTE("condition grade");
  s.next_key = []() -> uint16_t {
    if (g_session->keys.empty()) return 0;
    uint16_t key = g_session->keys.front();
    g_session->keys.pop_front();
    return key;
  };
  s.draw_prompt = [](const KsFlightPromptLayout* layout) {
    g_session->prompt = *layout;
    Note("prompt");
  };
  s.clear_screen = NOTE("clear screen");
  s.pilot_object = [](int i) { return g_session->pilot_objects[i]; };
  s.update_pilot_record = [](uint16_t object, int a, int b) {
    Note("pilot " + std::to_string(object) + " " + std::to_string(a) + " " + std::to_string(b));
  };
  s.leave_flight_display = NOTE("leave display");
  s.flight_audio = [] { return 1; };
  s.stop_all_sounds = NOTE("stop sounds");
  s.get_master_volume = []() -> int16_t { return g_session->volume; };
  s.set_master_volume = [](int16_t volume) {
    g_session->volume = volume;
    Note("volume " + std::to_string(volume));
  };
  s.pause_music = NOTE("music paused");
  s.resume_music = NOTE("music resumed");
  return s;
}

// The music system's flight music as the program registers it, its
// catalogue read from the 1994 installation: here the catalogue's opening
// is the start the tests see (there is none to read, so no cue loads).
const KsFlightMusicHost kMusicHost = [] {
  KsFlightMusicHost host = vantis_test::QuietFlightMusicHost();
  host.uses_sonary = [] { return 1; };
  host.open_1994 = [](const char*) -> OstrelVfsFile* {
    Note("music start");
    return nullptr;
  };
  return host;
}();

// The DOS engine's free operation, to tell freeing from keeping; its models
// load, over no battle-station surface and no course.
const KsFlightModeEngine kEngine = [] {
  KsFlightModeEngine engine = vantis_test::QuietFlightEngine();
  engine.free_resources = NOTE("free");
  engine.update_screen = NOTE("screen");
  engine.surface_active = [] { return 0; };
  engine.training_course = [] { return 0; };
  engine.load_species = [](int, int, char*, size_t) { return 1; };
  engine.restore_hyperspace = [] {};
  return engine;
}();
const KsFlightSoundServices kSounds = [] {
  KsFlightSoundServices sounds = vantis_test::QuietFlightSounds();
  sounds.load_effects = [](const char*) { Note("load sounds"); };
  sounds.resource_prefix = [] { return ";RESOURCE\\"; };
  return sounds;
}();

// The shipped settings with the requested flight, placeholder installations
// of every edition, the framework's clock, the capture and the session's
// neighbours as recording fakes.
class FlightSim : public ::testing::Test {
 protected:
  void SetUp() override {
    g_session = &session_;
    g_frame = &frame_;
    std::fill(std::begin(session_.pilot_objects), std::end(session_.pilot_objects), 255);
    saved_preferences_ = g_shellPreferences;
    g_shellPreferences.transitions_enabled = 1;
    g_shellPreferences.backdrops_enabled = 1;
    g_shellPreferences.debris_enabled = 1;
    g_shellPreferences.music_enabled = 1;
    ASSERT_TRUE(settings_.ok());
    ASSERT_EQ(varnel_set_host(host_.Table()), 1);
    KsRenderCapture_Init();
    varnel_task_clear_all();
    g_quitRequested = 0;
    g_flightDisplaySurfaceMode = 0;
    KsFlightMode_Bind(&kEngine, &kEngine);
    KsFlightMode_SetSounds(&kSounds);
    KsFlightSimServices services = Services();
    KsFlightSim_SetServices(&services);
    KsFlightMusic_Bind(&kMusicHost);
    const KsPreferencesHooks preferences = QuietPreferences();
    KsPreferences_SetHooks(&preferences);
    frame_.world.Place(0);
    frame_.world.player.slot = 0;
    frame_.world.player.object = &frame_.world.objects[0];
    frame_.world.camera.target = 0;
  }
  void TearDown() override {
    varnel_task_clear_all();
    KsFlightLoading_End();
    KsFlightMode_DiscardSuspended();
    if (KsProfile_HasActiveFlight()) KsFlightMode_Deactivate();
    KsFlightMode_ReleaseMission();
    KsFlightSim_SetServices(nullptr);
    KsFlightMusic_Bind(nullptr);
    KsFlightMode_SetSounds(nullptr);
    KsPreferences_SetHooks(nullptr);
    KsRenderCapture_Shutdown();
    varnel_clear_host();
    xtimer_Set_Elapsed_Period_Us(4000);
    g_shellPreferences = saved_preferences_;
    g_quitRequested = 0;
    g_flightDisplaySurfaceMode = 0;
    g_session = nullptr;
    g_frame = nullptr;
  }
  // The flight's edition; its music plays through the music system unless
  // the test asks for the recorded soundtrack.
  void Request(const std::string& version) {
    settings_.Request(version, "native", arrangement_);
    settings_.OpenMusic();
  }
  std::string arrangement_ = "adlb";
  // One host frame's step of the session, with a frame's worth of game time.
  VarnelTaskStepResult Step() {
    host_.now_us += 8 * 4237;
    return varnel_task_step_once();
  }
  // The modern renderer has the flight's resources, drew a view and ended
  // the loading screen.
  static void Loaded() {
    KsFlightLoading_SetResourcesReady(1);
    KsFlightLoading_ViewCompleted();
    KsFlightLoading_End();
  }
  // Steps until the first flight frame is presented; the calls made on the way.
  Calls FlyFirstFrame() {
    Calls calls;
    for (int i = 0; i < 6; ++i) {
      VarnelTaskStepResult result = Step();
      Calls step = frame_.Take();
      calls.insert(calls.end(), step.begin(), step.end());
      if (result == VARNEL_TASK_PRESENTED) return calls;
      EXPECT_EQ(result, VARNEL_TASK_WAIT);
    }
    ADD_FAILURE() << "no frame was presented";
    return calls;
  }
  static bool Has(const Calls& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  // Runs the session until it pops or `limit` steps have run.
  int RunToEnd(int limit = 50) {
    int steps = 0;
    while (KsFlightSim_IsActive() && steps < limit) {
      Step();
      ++steps;
    }
    return steps;
  }

  FlightSettings settings_;
  VarnelHostFake host_;
  Session session_;
  FlightFrameFakes frame_;
  ShellPreferences saved_preferences_ = {};
  QuietInputRegistered input_;  // the input bridge's neighbours, quiet
  QuietDisplayRegistered hosts_;  // the presentation's and the display's neighbours, quiet
};

TEST_F(FlightSim, ANewMissionWaitsForTheRenderersResourcesThenFlies) {
  Request("ks98");
  g_shellPreferences.replay_disk_cache_kb = 13;
  const uint16_t saved_cache_kb = g_savedShellPreferences.replay_disk_cache_kb;
  g_savedShellPreferences.replay_disk_cache_kb = 21;
  g_flightReplayDiskCacheKB = 0;
  KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
  g_savedShellPreferences.replay_disk_cache_kb = saved_cache_kb;
  ASSERT_TRUE(KsFlightSim_IsActive());
  ASSERT_EQ(varnel_task_depth(), 1);
  EXPECT_EQ(session_.capacity, 1024u);  // 13 KB of 13-byte records
  EXPECT_EQ(g_flightReplayDiskCacheKB, 21) << "the preferences began the mission";
  Calls begun = frame_.Take();
  EXPECT_EQ(begun, (Calls{"flight sound", "prepare", "seed", "setup display", "rewind new",
                          "pairs", "load mission", "starfield", "clear screen"}));
  EXPECT_EQ(g_shellPreferences.backdrops_enabled, 1);
  EXPECT_EQ(g_flightDisplaySurfaceMode, 1) << "the flight's display is up";

  // The mission is created at once; then the flight waits for the renderer.
  EXPECT_EQ(Step(), VARNEL_TASK_WAIT);
  Calls created = frame_.Take();
  EXPECT_TRUE(Has(created, "create mission"));
  EXPECT_FALSE(Has(created, "message 44 0"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Step(), VARNEL_TASK_WAIT);
  KsFlightLoading_SetResourcesReady(1);
  EXPECT_EQ(Step(), VARNEL_TASK_WAIT);  // resources alone are not enough
  EXPECT_TRUE(frame_.Take().empty());
  EXPECT_FALSE(KsFlightSim_IsPlayerControl());
  KsFlightLoading_ViewCompleted();
  KsFlightLoading_End();

  // Music, then frames.
  Calls flying = FlyFirstFrame();
  ASSERT_FALSE(flying.empty());
  EXPECT_EQ(flying.front(), "music start");
  EXPECT_TRUE(Has(flying, "screen"));
  EXPECT_TRUE(KsFlightSim_IsPlayerControl());

  // The mission ends without a recording: pilot records, release, pop.
  session_.pilot_objects[0] = 0;
  session_.pilot_objects[1] = 40;  // gone
  frame_.world.mission_result = 3;
  frame_.world.mission_end = 1;
  g_musicEventDispatchGate = 1;  // the flight's music plays
  EXPECT_EQ(Step(), VARNEL_TASK_DONE);
  EXPECT_FALSE(KsFlightSim_IsActive());
  EXPECT_EQ(g_musicEventDispatchGate, 0) << "the flight's music stopped";
  Calls ended = frame_.Take();
  EXPECT_EQ(ended, (Calls{"condition grade", "transition", "pilot 0 0 0", "pilot 0 0 0", "pilot 40 2 1",
                          "stop sounds", "free", "leave display"}));
  EXPECT_EQ(g_flightDisplaySurfaceMode, 0) << "the flight's display is down";
  EXPECT_FALSE(KsProfile_HasActiveFlight());
  EXPECT_FALSE(KsFlightMode_IsSuspended());
}

// One 13-byte record per frame in the disk cache; without the spool the
// input buffer's 1,024 records are all there is, whatever the cache.
TEST_F(FlightSim, TheRecordingCapacityFollowsTheCacheAndWithoutTheSpoolTheBuffer) {
  struct Case {
    const char* version;
    uint16_t kb;
    uint8_t spool;
    uint32_t frames;
  };
  for (const Case& c : {Case{"ks94", 2048, 0, 1024}, Case{"ks94", 2048, 1, 161319}, Case{"ks98", 32, 0, 1024},
                        Case{"ks98", 32, 1, 2520}, Case{"ks98", 13, 0, 1024}}) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.kb << " " << int(c.spool));
    Request(c.version);
    g_shellPreferences.replay_disk_cache_kb = c.kb;
    g_shellPreferences.replay_disk_cache_enabled = c.spool;
    session_.capacity = 0;
    KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
    EXPECT_EQ(session_.capacity, c.frames);
    varnel_task_clear_all();
  }
}

// The game clock's first reading before the music starts: 65,536 ticks
// (a stall of minutes) are ticks, not none.
TEST_F(FlightSim, TheMusicStartsAfterAStallOf65536Ticks) {
  Request("ks98");
  KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
  Step();
  Loaded();
  EXPECT_EQ(Step(), VARNEL_TASK_WAIT);  // back from loading, no tick yet
  frame_.Take();
  host_.now_us += 65536ull * xtimer_Elapsed_Period_Us();
  varnel_task_step_once();
  EXPECT_TRUE(Has(frame_.Take(), "music start"));
}

TEST_F(FlightSim, AHyperspaceArrivalFliesWithoutBackdropsAndDebrisThenCreatesTheMission) {
  Request("ks98");
  session_.hyperspace_arrival = 1;
  KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
  Calls begun = frame_.Take();
  EXPECT_TRUE(Has(begun, "hyperspace arrival"));
  EXPECT_TRUE(Has(begun, "hyperspace animation"));
  EXPECT_EQ(frame_.world.hyperspace, 2);
  EXPECT_EQ(g_shellPreferences.backdrops_enabled, 0);
  EXPECT_EQ(g_shellPreferences.debris_enabled, 0);
  EXPECT_EQ(Step(), VARNEL_TASK_WAIT);  // loading: back to the arrival afterwards
  EXPECT_TRUE(frame_.Take().empty());
  Loaded();
  Calls arrival = FlyFirstFrame();
  EXPECT_TRUE(Has(arrival, "screen"));
  EXPECT_FALSE(Has(arrival, "create mission"));
  EXPECT_TRUE(KsFlightSim_IsPlayerControl());

  // The arrival ends: the mission file is read again and the mission created.
  frame_.world.hyperspace = 0;
  EXPECT_EQ(Step(), VARNEL_TASK_WAIT);  // the first frame waits for its ticks
  Calls created = frame_.Take();
  EXPECT_EQ(g_shellPreferences.backdrops_enabled, 1);
  EXPECT_EQ(g_shellPreferences.debris_enabled, 1);
  auto load = std::find(created.begin(), created.end(), "load mission");
  auto create = std::find(created.begin(), created.end(), "create mission");
  ASSERT_NE(load, created.end());
  ASSERT_NE(create, created.end());
  EXPECT_LT(load, create);
  EXPECT_TRUE(Has(created, "message 44 0"));
}

// The jump's last state ends the arrival with the end request 2, as it ends
// a jump out of a mission; for the arrival that request belongs to no
// mission yet, and the mission is created (the real creation clears it).
TEST_F(FlightSim, TheArrivalsOwnEndRequestStillCreatesTheMission) {
  Request("ks98");
  session_.hyperspace_arrival = 1;
  KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
  Step();
  Loaded();
  FlyFirstFrame();
  frame_.Take();
  frame_.world.hyperspace = 0;
  frame_.world.mission_end = 2;
  Step();
  EXPECT_TRUE(Has(frame_.Take(), "create mission"));
}

// A mission that ends while the player's group arrives: the arrival's
// frames end before their world step, so the arrival itself never ends.
TEST_F(FlightSim, AMissionEndDuringTheHyperspaceArrivalEndsTheFlight) {
  Request("ks98");
  session_.hyperspace_arrival = 1;
  KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
  Step();
  Loaded();
  FlyFirstFrame();
  ASSERT_EQ(frame_.world.hyperspace, 2);
  frame_.world.mission_result = 1;
  frame_.world.mission_end = 1;
  frame_.Take();
  RunToEnd();
  EXPECT_FALSE(KsFlightSim_IsActive());
  Calls ended = frame_.Take();
  EXPECT_FALSE(Has(ended, "create mission"));
  EXPECT_TRUE(Has(ended, "condition grade"));
  EXPECT_TRUE(Has(ended, "free"));
  EXPECT_EQ(frame_.world.hyperspace, 0);
  EXPECT_EQ(g_shellPreferences.backdrops_enabled, 1);
  EXPECT_EQ(g_shellPreferences.debris_enabled, 1);
  EXPECT_FALSE(KsProfile_HasActiveFlight());
}

TEST_F(FlightSim, WithTransitionsOffAHyperspaceMissionIsCreatedAtOnceAndSaysSo) {
  Request("ks98");
  session_.hyperspace_arrival = 1;
  session_.course = 3;
  g_shellPreferences.transitions_enabled = 0;
  KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
  EXPECT_FALSE(Has(frame_.Take(), "hyperspace arrival"));
  EXPECT_EQ(g_shellPreferences.backdrops_enabled, 1);
  Step();
  Calls created = frame_.Take();
  EXPECT_TRUE(Has(created, "create mission"));
  EXPECT_TRUE(Has(created, "message 44 0"));
  EXPECT_TRUE(Has(created, "message 163 2"));  // the course number less one
}

TEST_F(FlightSim, TheFilmPromptTakesYOrNInEitherCase) {
  struct Case {
    std::deque<uint16_t> keys;
    bool viewer;
  };
  for (const Case& c : {Case{{'x', 0, 'y'}, true}, Case{{'Y'}, true}, Case{{'q', 'n'}, false}, Case{{'N'}, false}}) {
    SCOPED_TRACE(c.keys.back());
    Request("ks98");
    session_.flight_available = 1;
    session_.volume = 100;
    KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
    Step();
    Loaded();
    FlyFirstFrame();
    frame_.world.mission_result = 1;
    frame_.world.mission_end = 1;
    frame_.Take();
    EXPECT_EQ(Step(), VARNEL_TASK_WAIT);
    Calls prompt = frame_.Take();
    EXPECT_TRUE(Has(prompt, "prompt"));
    EXPECT_TRUE(Has(prompt, "music paused"));
    EXPECT_EQ(session_.volume, 0);
    EXPECT_STREQ(session_.prompt.text, "Do you want to view your flight recorder film (Y/N)?");
    session_.keys = c.keys;
    for (size_t i = 1; i < c.keys.size(); ++i) {
      EXPECT_EQ(Step(), VARNEL_TASK_WAIT);  // any other key leaves the prompt up
      EXPECT_TRUE(frame_.Take().empty());
    }
    RunToEnd();
    Calls after = frame_.Take();
    EXPECT_EQ(Has(after, "viewer"), c.viewer);
    EXPECT_EQ(Has(after, "stop sounds"), true);
    EXPECT_EQ(session_.volume, 100);
    EXPECT_FALSE(KsFlightSim_IsActive());
    frame_.world.mission_end = 0;
    KsFlightMode_ReleaseMission();
  }
}

TEST_F(FlightSim, ADosFlightLeftForTheMenusKeepsItsResourcesForTheResume) {
  Request("ks94");
  KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
  Calls begun = frame_.Take();
  EXPECT_TRUE(Has(begun, "setup dos display"));
  EXPECT_TRUE(Has(begun, "load sounds"));
  ASSERT_NE(KsFlightMode_ReplayBuffer(), nullptr);
  Step();
  Loaded();
  FlyFirstFrame();
  frame_.world.mission_result = 11;
  frame_.world.mission_end = 1;
  frame_.Take();
  EXPECT_EQ(Step(), VARNEL_TASK_DONE);
  Calls ended = frame_.Take();
  EXPECT_FALSE(Has(ended, "free"));
  EXPECT_FALSE(Has(ended, "pilot 0 0 0"));
  EXPECT_TRUE(KsFlightMode_IsSuspended());
  EXPECT_NE(KsFlightMode_ReplayBuffer(), nullptr);
  EXPECT_EQ(g_flightDisplaySurfaceMode, 0);

  // The return finds it suspended and only reloads the sounds.
  frame_.world.mission_end = 0;
  KsFlightSim_Begin(KS_FLIGHT_SIM_RESUME);
  Calls resumed = frame_.Take();
  EXPECT_TRUE(Has(resumed, "resume display"));
  EXPECT_TRUE(Has(resumed, "load sounds"));
  EXPECT_TRUE(Has(resumed, "restore checkpoint"));
  EXPECT_TRUE(Has(resumed, "restore scene 11"));
  EXPECT_FALSE(Has(resumed, "load mission"));
  EXPECT_FALSE(Has(resumed, "prepare"));
  EXPECT_FALSE(KsFlightMode_IsSuspended());
  EXPECT_EQ(g_flightDisplaySurfaceMode, 1) << "the kept flight's display is up again";
}

TEST_F(FlightSim, A1998FlightLeftForTheMenusIsFreed) {
  Request("ks98");
  KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
  Step();
  Loaded();
  FlyFirstFrame();
  frame_.world.mission_result = 11;
  frame_.world.mission_end = 1;
  frame_.Take();
  EXPECT_EQ(Step(), VARNEL_TASK_DONE);
  EXPECT_TRUE(Has(frame_.Take(), "free"));
  EXPECT_FALSE(KsFlightMode_IsSuspended());
  EXPECT_FALSE(KsProfile_HasActiveFlight());
}

TEST_F(FlightSim, AQuitMidFlightReleasesEverything) {
  Request("ks98");
  session_.hyperspace_arrival = 1;
  KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
  ASSERT_EQ(g_shellPreferences.backdrops_enabled, 0);
  g_quitRequested = 1;
  EXPECT_EQ(Step(), VARNEL_TASK_DONE);
  EXPECT_FALSE(KsFlightSim_IsActive());
  EXPECT_FALSE(KsProfile_HasActiveFlight());
  EXPECT_FALSE(KsFlightLoading_Active());
  EXPECT_EQ(g_shellPreferences.backdrops_enabled, 1);  // the arrival's switches come back
  EXPECT_EQ(frame_.world.hyperspace, 0);
  EXPECT_TRUE(Has(frame_.Take(), "free"));
  EXPECT_EQ(g_flightDisplaySurfaceMode, 0);
}

// A mission that cannot be read, or that its loader refuses, does not end
// the run: the flight ends before it begins, marked refused, with the file
// and the reason held for the shell's box. A checkpoint that cannot be
// restored still fails the port.
TEST_F(FlightSim, UnreadableMissionsAreRefusedAndCheckpointsFailThePort) {
  Request("ks98");
  const struct {
    const char* name;
    const char* reason;  // the loader's, or none
    const char* shown;
  } missions[] = {{"mission", "", "cannot read mission"},
                  {"a mission the loader refused, with its reason", "ERROR! No player in mission",
                   "ERROR! No player in mission"}};
  for (const auto& mission : missions) {
    SCOPED_TRACE(mission.name);
    session_.mission_loads = 0;
    session_.load_reason = mission.reason;
    KsRun_Begin();
    KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
    EXPECT_EQ(g_quitRequested, 0) << "the run goes on";
    EXPECT_FALSE(Has(frame_.Take(), "starfield"));  // nothing after the failure
    EXPECT_EQ(Step(), VARNEL_TASK_DONE);
    EXPECT_FALSE(KsFlightSim_IsActive());
    EXPECT_EQ(KsFlightSim_TakeRefused(), 1);
    EXPECT_EQ(KsFlightSim_TakeRefused(), 0) << "taken once";
    // With no screen to go back to, the held failure ends the run.
    EXPECT_EQ(KsRun_ShowHeldFileFailure(nullptr), 0);
    const std::string text = KsRun_FailureMessage();
    EXPECT_NE(text.find(mission.shown), std::string::npos) << text;
    EXPECT_NE(text.find("so the flight cannot start"), std::string::npos) << text;
    g_quitRequested = 0;
    session_.load_reason = "";
  }
  KsRun_Begin();
  {
    SCOPED_TRACE("checkpoint");
    session_.checkpoint_restores = 0;
    LogCapture log;
    KsFlightSim_Begin(KS_FLIGHT_SIM_RESUME);
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_TRUE(log.Contains("Cannot restore flight checkpoint"));
    EXPECT_FALSE(Has(frame_.Take(), "restore scene 0"));
  }
}

// The stack has room for the flight wherever the game starts one; a full
// stack fails the port with a message (and the normal shutdown follows)
// instead of ending the process.
TEST_F(FlightSim, AFullTaskStackFailsThePortAndLeavesNoFlightActive) {
  Request("ks98");
  static const VarnelTaskOps kIdle = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_WAIT; }, nullptr,
                                      nullptr, nullptr};
  for (int i = 0; i < VARNEL_TASK_CAPACITY; ++i) ASSERT_NE(varnel_task_push(&kIdle), nullptr);
  LogCapture log;
  KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
  EXPECT_EQ(g_quitRequested, 1);
  EXPECT_TRUE(log.Contains("Cannot start the flight session: the task stack is full"));
  EXPECT_FALSE(KsFlightSim_IsActive());
  EXPECT_FALSE(KsProfile_HasActiveFlight());
}

TEST_F(FlightSim, ARefusedActivationShowsTheErrorBoxAndPushesNothing) {
  settings_.Install(false);
  Request("ks93");
  MessageBoxRecorder boxes;
  KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
  EXPECT_EQ(varnel_task_depth(), 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].title, "Vantis flight");
  EXPECT_EQ(g_quitRequested, 0);
}

TEST_F(FlightSim, TheBrightnessScaleGrowsWithThePreferenceUpToSeven) {
  Request("ks98");
  for (auto [brightness, scale] : {std::pair{0, 256}, std::pair{3, 448}, std::pair{7, 704}, std::pair{12, 704}}) {
    SCOPED_TRACE(brightness);
    g_shellPreferences.brightness = (uint16_t)brightness;
    KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
    EXPECT_EQ(session_.brightness_scale, scale);
    varnel_task_clear_all();
  }
}

TEST_F(FlightSim, APausedFlightIsPausedAndNotUnderPlayerControl) {
  Request("ks98");
  KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
  Step();
  Loaded();
  FlyFirstFrame();
  ASSERT_TRUE(KsFlightSim_IsPlayerControl());
  EXPECT_FALSE(KsFlightSim_IsPaused());
  frame_.live_keys = {112};
  EXPECT_EQ(Step(), VARNEL_TASK_WAIT);
  EXPECT_TRUE(KsFlightSim_IsPaused());
  frame_.world.replay_view_mode = 1;
  EXPECT_FALSE(KsFlightSim_IsPlayerControl());
  frame_.world.replay_view_mode = 0;
}

// Asked for the classic picture while paused (Tab over the modern picture),
// a hardware flight draws the paused view once, on buffers it clears first
// (the back buffer left by flips made under the modern picture holds an
// older frame), and moves nothing.
TEST_F(FlightSim, APausedHardwareFlightDrawsItsViewOnceOnClearedBuffersWhenAsked) {
  Request("ks98");
  KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
  Step();
  Loaded();
  FlyFirstFrame();
  frame_.hardware_3d = 1;
  frame_.live_keys = {112};
  EXPECT_EQ(Step(), VARNEL_TASK_WAIT);
  ASSERT_TRUE(KsFlightSim_IsPaused());
  frame_.Take();
  KsFlightFrame_SetClassicWanted(1);
  Step();
  Calls drawn = frame_.Take();
  const auto at = [&](const char* call) { return std::find(drawn.begin(), drawn.end(), call) - drawn.begin(); };
  EXPECT_LT(at("clear buffers"), at("screen"));
  EXPECT_LT(at("screen"), at("flip"));
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "screen"), 1);
  EXPECT_FALSE(Has(drawn, "move"));
  Step();
  EXPECT_FALSE(Has(frame_.Take(), "screen"));
  EXPECT_TRUE(KsFlightSim_IsPaused());
}

TEST(FlightSimPrompt, TheBoxesSitInTheUpperMiddleOfThe1998ScreenAndFixedOnTheDosOne) {
  struct Case {
    int dos;
    int32_t width, height, line;
    std::vector<int16_t> outer, inner;
    int16_t x, y;
  };
  const Case cases[] = {
      {0, 640, 480, 8, {63, 163, 577, 197}, {64, 164, 576, 196}, 65, 172},
      {0, 800, 600, 10, {79, 204, 721, 246}, {80, 205, 720, 245}, 81, 215},
      {1, 640, 480, 8, {30, 61, 290, 80}, {31, 62, 289, 79}, 40, 67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    KsFlightPromptLayout layout = KsFlightSim_PromptLayout(c.dos, c.width, c.height, c.line);
    EXPECT_EQ(std::vector<int16_t>(layout.outer, layout.outer + 4), c.outer);
    EXPECT_EQ(std::vector<int16_t>(layout.inner, layout.inner + 4), c.inner);
    EXPECT_EQ(layout.cursor_x, c.x);
    EXPECT_EQ(layout.cursor_y, c.y);
    EXPECT_EQ(layout.text_colour, 73);
    EXPECT_EQ(layout.drop_colour, 18);
  }
}

}  // namespace

namespace {

struct CdCase {
  uint16_t volume;
  uint16_t music;
  int opens, plays;
  int32_t saved;
  Calls calls;
  int32_t remaining, saved_after;
  uint8_t state;
  uint8_t state_before = 9;  // the craft code's music state when the flight starts
};
CdCase* g_cd = nullptr;

TEST_F(FlightSim, WithoutTheMusicSystemTheFlightTrackPlaysFromTheCd) {
  static const uint8_t kMinutes[4] = {0, 1, 3, 4}, kSeconds[4] = {0, 10, 20, 30};
  static KsFlightCdMusic cd;
  arrangement_ = "windows";  // the recorded soundtrack: the CD plays it
  KsFlightSimServices services = Services();
  services.cd_open = [] {
    Note("cd open");
    return g_cd->opens;
  };
  services.cd_set_volume = [](uint32_t volume) { Note("cd volume " + std::to_string(volume)); };
  services.cd_play = [](int track, int minute, int second) {
    Note("cd play " + std::to_string(track) + " " + std::to_string(minute) + ":" + std::to_string(second));
    return g_cd->plays;
  };
  services.cd_track_end_ms = [](int) -> uint32_t { return 300000; };
  services.random_aux = [] { return 6; };  // start point 2
  services.cd_start_minutes = kMinutes;
  services.cd_start_seconds = kSeconds;
  services.cd = &cd;
  KsFlightSim_SetServices(&services);
  CdCase cases[] = {
      {8, 1, 1, 1, 0, {"cd open", "cd volume 32767", "cd play 2 3:20"}, 100000, 0, 2},
      {16, 1, 1, 1, 0, {"cd open", "cd volume 65535", "cd play 2 3:20"}, 100000, 0, 2},
      {0, 1, 1, 1, 0, {}, 0x7FFFFFFF, 0, 0},  // no volume: no CD
      {8, 0, 1, 1, 0, {}, 0x7FFFFFFF, 0, 0},  // music off
      {8, 1, 0, 1, 0, {"cd open"}, 0x7FFFFFFF, 0, 0},
      {8, 1, 1, 0, 0, {"cd open", "cd volume 32767", "cd play 2 3:20"}, 0x7FFFFFFF, 0, 0},
      // Back from the menus: the track goes on with the time it had left.
      {8, 1, 1, 1, 5000, {"cd open", "cd volume 32767", "cd play 2 4:55"}, 5000, 0, 2},
      {8, 1, 1, 1, 61500, {"cd open", "cd volume 32767", "cd play 2 3:58"}, 61500, 0, 2},
      {8, 1, 1, 1, 5000, {"cd open", "cd volume 32767", "cd play 3 4:55"}, 5000, 0, 3, 3},  // the outcome's track
      {8, 1, 1, 0, 5000, {"cd open", "cd volume 32767", "cd play 2 4:55"}, 0x7FFFFFFF, 0, 0},
  };
  for (CdCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.volume << " " << c.music << " " << c.opens << c.plays << " " << c.saved);
    g_cd = &c;
    Request("ks98");
    g_shellPreferences.music_volume = c.volume;
    g_shellPreferences.music_enabled = c.music;
    cd = KsFlightCdMusic{};
    cd.saved_remaining_ms = c.saved;
    cd.remaining_ms = 777;
    cd.dynamic_state = c.state_before;
    cd.latch = 1;
    KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
    Step();
    Loaded();
    Calls calls = FlyFirstFrame();
    Calls cd_calls;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(cd_calls),
                 [](const std::string& call) { return call.rfind("cd ", 0) == 0; });
    EXPECT_EQ(cd_calls, c.calls);
    EXPECT_EQ(cd.latch, 0);
    EXPECT_EQ(cd.remaining_ms, c.remaining);
    EXPECT_EQ(cd.saved_remaining_ms, c.saved_after);
    EXPECT_EQ(cd.dynamic_state, c.state);
    if (c.state == 2) {
      EXPECT_EQ(cd.base_duration_ms, 300000);
    }

    // Leaving for the menus keeps the track's remaining time.
    cd.remaining_ms = 4321;
    frame_.world.mission_result = 12;
    frame_.world.mission_end = 1;
    RunToEnd();
    EXPECT_EQ(cd.saved_remaining_ms, c.music ? 4321 : c.saved_after);
    frame_.world.mission_end = 0;
    frame_.Take();
  }
  g_cd = nullptr;
}

}  // namespace

namespace {

TEST_F(FlightSim, AResumedFlightKeepsThePlayersCurrentChoicesOverTheCheckpoints) {
  static uint8_t unlimited = 1, invulnerable = 0, collisions = 1;
  KsFlightSimServices services = Services();
  services.unlimited_weapons = &unlimited;
  services.invulnerable = &invulnerable;
  services.craft_collisions = &collisions;
  KsFlightSim_SetServices(&services);
  Request("ks98");
  g_shellPreferences.music_volume = 5;
  g_shellPreferences.brightness = 3;
  g_shellPreferences.debris_enabled = 0;
  g_shellPreferences.interlace_enabled = 0;
  frame_.world.mission_result = 13;
  session_.checkpoint_brings = [] {
    g_shellPreferences.music_volume = 12;
    g_shellPreferences.brightness = 0;
    g_shellPreferences.debris_enabled = 1;
    g_shellPreferences.interlace_enabled = 1;  // not a choice the player makes in the menus
    unlimited = 0;
    invulnerable = 1;
    collisions = 0;
  };
  KsFlightSim_Begin(KS_FLIGHT_SIM_RESUME);
  EXPECT_EQ(g_quitRequested, 0);
  EXPECT_EQ(g_shellPreferences.music_volume, 5);
  EXPECT_EQ(g_shellPreferences.brightness, 3);
  EXPECT_EQ(g_shellPreferences.debris_enabled, 0);
  EXPECT_EQ(g_shellPreferences.interlace_enabled, 1);
  EXPECT_EQ(session_.brightness_scale, 448);
  EXPECT_EQ((int)unlimited, 1);
  EXPECT_EQ((int)invulnerable, 0);
  EXPECT_EQ((int)collisions, 1);
  Calls calls = frame_.Take();
  EXPECT_TRUE(Has(calls, "restore scene 13"));
  EXPECT_TRUE(Has(calls, "prepare"));  // nothing was kept: the flight is prepared afresh
}

}  // namespace

namespace {

TEST_F(FlightSim, AFilmPlaybackOpensTheViewerAndReleasesTheFlightAfterIt) {
  Request("ks98");
  KsFlightSim_Begin(KS_FLIGHT_SIM_FILM);
  EXPECT_FALSE(KsFlightLoading_Active());  // a film shows no loading screen
  Calls begun = frame_.Take();
  EXPECT_TRUE(Has(begun, "film playback"));
  EXPECT_EQ(begun.back(), "viewer");
  EXPECT_FALSE(Has(begun, "load mission"));
  EXPECT_TRUE(Has(begun, "rewind"));  // the recording is rewound, not cleared
  EXPECT_EQ(g_flightDisplaySurfaceMode & 0xFF, 0) << "the replay screen, not the cockpit";
  EXPECT_FALSE(KsFlightSim_IsPlayerControl());
  // The viewer ran above the session; when it is gone the flight ends.
  EXPECT_EQ(Step(), VARNEL_TASK_DONE);
  EXPECT_FALSE(KsFlightSim_IsActive());
  EXPECT_TRUE(Has(frame_.Take(), "free"));
}

TEST_F(FlightSim, AResumeThatAskedForTheCheckpointGoesThroughTheViewerFirst) {
  Request("ks98");
  session_.return_to_checkpoint = 1;
  KsFlightSim_Begin(KS_FLIGHT_SIM_RESUME);
  EXPECT_FALSE(KsFlightLoading_Active());
  Calls begun = frame_.Take();
  EXPECT_EQ(begun.back(), "viewer");
  EXPECT_FALSE(Has(begun, "restore scene 0"));
  // Back from the viewer: the buffer is saved and the flight leaves for the menus.
  Calls after;
  for (int i = 0; i < 8 && KsFlightSim_IsActive(); ++i) {
    Step();
    Calls step = frame_.Take();
    after.insert(after.end(), step.begin(), step.end());
  }
  EXPECT_EQ(frame_.world.mission_result, 13);
  EXPECT_TRUE(Has(after, "save replay buffer"));
  EXPECT_FALSE(KsFlightSim_IsActive());
}

}  // namespace
