#include "port/session/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "port/config/profile.h"
#include "port/flight/flight_mode.h"
#include "port/input/system_cursor.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/session/shell_flight.h"
#include "port/storage/storage.h"
#include "session_fixture.h"
#include "varnel/task.h"
#include "varnel/xerror.h"

using namespace vantis_test;

namespace {

KsStartupHooks RecordingHooks();
extern std::vector<std::string> g_opened;
extern std::string g_refuse;

class Startup : public GameHost {
 protected:
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    // The 1998 window, display, input and media the start-up opens, as the
    // program registers them.
    g_opened.clear();
    g_refuse.clear();
    KsStartupHooks hooks = RecordingHooks();
    KsStartup_SetHooks(&hooks);
    RunSetup();
    char message[1024] = "";
    ASSERT_EQ(KsProfile_Init(message, sizeof message), 1) << message;
    g_quitRequested = 0;
  }
  void TearDown() override {
    // A start-up task left on the stack closes what it opened first.
    varnel_task_clear_all();
    KsShellFlight_SetHooks(nullptr);
    KsStartup_SetHooks(nullptr);
    KsFlightMode_DiscardSuspended();
    KsPort_SetSkipIntro(0);
    GameHost::TearDown();
  }
};

std::vector<int16_t> g_missionExits;
int16_t g_nextScene = 0;
int16_t MissionExit(int16_t flight_code) {
  g_missionExits.push_back(flight_code);
  return g_nextScene;
}
int BeginFlight(int result, int16_t* flight_code, int*) {
  *flight_code = (int16_t)result;
  return 1;
}

// What the start-up task opened and closed, in order; `refuse` names the
// step that fails.
std::vector<std::string> g_opened;
std::string g_refuse;
int g_window;
int Opens(const char* step) {
  g_opened.push_back(step);
  return g_refuse != step;
}
KsStartupHooks RecordingHooks() {
  KsStartupHooks h = {};
  h.probe_joystick = [] { Opens("joystick"); };
  h.create_main_window = []() -> void* { return Opens("window") ? &g_window : nullptr; };
  h.open_display = [] { return Opens("display"); };
  h.close_display = [] { Opens("-display"); };
  h.close_direct3d = [] { Opens("-direct3d"); };
  h.open_input = [] { return Opens("input"); };
  h.close_input = [] { Opens("-input"); };
  h.open_media = [](void* window) -> int { return window == &g_window && Opens("media"); };
  h.close_media = [] { Opens("-media"); };
  return h;
}

}  // namespace

TEST_F(Startup, SwitchesTakeTheirNegativeFormFirst) {
  struct Case {
    const char* switches;
    int fullscreen, page_flip, sfx, music, voice, dinput, cursor, course;
  } cases[] = {
      {"dinput sfx music voice fullscreen pageflip softwarecursor", 1, 1, 1, 1, 1, 1, 1, 0},
      {"nofullscreen pageflip nosfx", 0, 1, 0, 1, 1, 1, 0, 0},
      {"nodinput nomusic novoice traincourse nopageflip", 7, 0, 1, 0, 0, 0, 0, 1},
      {"", 7, 7, 1, 1, 1, 1, 0, 0},  // neither form leaves full screen and page flipping alone
  };
  for (const Case& c : cases) {
    g_flightFullscreen = 7;
    g_flightPageFlip = 7;
    KsSystemCursor_SetDisplayCount(0);
    ASSERT_EQ(KsStartup_Begin(c.switches), 1) << c.switches;
    EXPECT_EQ(KsSystemCursor_DisplayCount(), c.cursor ? -1 : 0) << "the software cursor hides the system's";
    EXPECT_EQ(g_flightFullscreen, c.fullscreen == 7 ? 7 : c.fullscreen) << c.switches;
    EXPECT_EQ(g_flightPageFlip, c.page_flip) << c.switches;
    EXPECT_EQ(g_flightConfSfxEnabled, c.sfx) << c.switches;
    EXPECT_EQ(g_flightConfMusicEnabled, c.music) << c.switches;
    EXPECT_EQ(g_flightConfVoiceEnabled, c.voice) << c.switches;
    EXPECT_EQ(g_flightConfDirectInput, c.dinput) << c.switches;
    EXPECT_EQ(g_SoftwareCursor, c.cursor) << c.switches;
    EXPECT_EQ(g_flightTrainCourseRequested, c.course) << c.switches;
    EXPECT_NE(g_flightMainWindow, nullptr);
    EXPECT_NE(g_installDriveLetter, 0);
    EXPECT_STREQ(g_currentMissionFile, "test.vor");
    EXPECT_EQ(g_flightConfFlicker, 1);
    varnel_task_clear_all();
    EXPECT_EQ(g_flightMainWindow, nullptr) << "the end operation lets go of the window";
  }
  EXPECT_EQ(KsStartup_Begin(nullptr), 0);
  EXPECT_TRUE(varnel_task_stack_empty());
}

TEST_F(Startup, AFlickerFileTurnsFlickerOff) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/flicker.txt"), "x"));
  ASSERT_EQ(KsStartup_Begin("sfx"), 1);
  EXPECT_EQ(g_flightConfFlicker, 0);
}

TEST_F(Startup, TheFirstSceneIsTheLogoOrRegistrationWhenTheIntroIsSkipped) {
  for (int skip : {0, 1}) {
    KsPort_SetSkipIntro(skip);
    LogCapture log;
    ASSERT_EQ(KsStartup_Begin("sfx"), 1);
    RunUntilEmpty(30);
    EXPECT_EQ(log.Count(std::string("Opening scene ") + (skip ? "26" : "6")), 1) << skip;
    // No screen exists for that scene here: the front end, the shell-flight
    // task and the start-up task end in turn, the start-up completed.
    EXPECT_TRUE(varnel_task_stack_empty());
    EXPECT_EQ(KsStartup_Result(), 1);
    EXPECT_EQ(g_quitRequested, 0);
  }
}

TEST_F(Startup, AMissionExitToSceneZeroEndsTheGameInTheSameFrame) {
  KsShellFlightHooks hooks = StandInShell();
  hooks.mission_exit = MissionExit;
  hooks.begin_flight = BeginFlight;
  KsShellFlight_SetHooks(&hooks);
  g_missionExits.clear();
  g_nextScene = 0;
  // The logo film leaves straight into a training flight.
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, [](ShellContext*) { xerror_Set_Varnel_Exit(3); });
  ASSERT_EQ(KsStartup_Begin("sfx"), 1);
  for (int i = 0; i < 40 && g_missionExits.empty(); ++i) varnel_task_run_frame();
  EXPECT_EQ(g_missionExits, (std::vector<int16_t>{3}));
  EXPECT_TRUE(varnel_task_stack_empty()) << "shell-flight and start-up tasks end in the frame of the mission exit";
  EXPECT_EQ(KsStartup_Result(), 1);
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
}

// With transitions off, the scene a flight leads to is converted as the
// front end converts its own scene changes, without a sudden end: a return
// film gives way to the debriefing it leads to. With transitions on it
// opens as it is.
TEST_F(Startup, WithTransitionsOffTheSceneAfterAFlightSkipsItsTransit) {
  KsShellFlightHooks hooks = StandInShell();
  hooks.mission_exit = MissionExit;
  hooks.begin_flight = BeginFlight;
  KsShellFlight_SetHooks(&hooks);
  static int transitions = 0;
  static std::vector<std::pair<int, int>> converted;
  KsFrontendHooks frontend = *KsFrontend_Hooks();
  const KsFrontendHooks saved = frontend;
  frontend.transitions_enabled = [] { return transitions; };
  frontend.convert_transition = [](int scene, int direction) {
    converted.push_back({scene, direction});
    return scene == 301 ? 116 : scene;
  };
  KsFrontend_SetHooks(&frontend);
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, [](ShellContext*) { xerror_Set_Varnel_Exit(3); });
  for (int on : {0, 1}) {
    transitions = on;
    converted.clear();
    g_missionExits.clear();
    g_nextScene = 301;
    LogCapture log;
    ASSERT_EQ(KsStartup_Begin("sfx"), 1);
    RunUntilEmpty(60);
    EXPECT_EQ(g_missionExits, (std::vector<int16_t>{3})) << on;
    EXPECT_EQ(log.Count("Opening scene 116"), on ? 0 : 1) << on;
    EXPECT_EQ(log.Count("Opening scene 301"), on ? 1 : 0) << on;
    const std::pair<int, int> after_flight{301, 0};
    EXPECT_EQ(std::count(converted.begin(), converted.end(), after_flight), on ? 0 : 1) << on;
  }
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
  KsFrontend_SetHooks(&saved);
}

// A flight kept for the in-flight menus does not outlive the shell: the
// game ending from the menus discards it with the pinned mission.
TEST_F(Startup, TheShellsEndDiscardsAFlightKeptForTheInflightMenus) {
  KsFlightMode_Suspend();
  ASSERT_EQ(KsFlightMode_IsSuspended(), 1);
  ASSERT_EQ(KsStartup_Begin("sfx"), 1);
  RunUntilEmpty(30);
  EXPECT_EQ(KsStartup_Result(), 1);
  EXPECT_EQ(KsFlightMode_IsSuspended(), 0);
}

// A flight that does not start names the scene the front end opens
// instead; the shell goes on there and the port does not fail.
TEST_F(Startup, AFlightThatDoesNotStartReopensTheSceneItNames) {
  KsShellFlightHooks hooks = StandInShell();
  hooks.begin_flight = [](int, int16_t*, int* scene) {
    *scene = 26;
    return 0;
  };
  KsShellFlight_SetHooks(&hooks);
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, [](ShellContext*) { xerror_Set_Varnel_Exit(2); });
  KsPort_SetSkipIntro(0);
  LogCapture log;
  ASSERT_EQ(KsStartup_Begin("sfx"), 1);
  RunUntilEmpty(30);
  EXPECT_EQ(log.Count("Opening scene 26"), 1);
  EXPECT_EQ(KsStartup_Result(), 1);
  EXPECT_EQ(g_quitRequested, 0);
  EXPECT_EQ(KsPort_GetExitCode(), 0);
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
}

// The start-up task opens the 1998 code's window, display, DirectInput and
// media device in order; a failure pops the task, whose end operation closes
// what was opened, in reverse. Without DirectInput its step is skipped.
TEST_F(Startup, OpensInOrderAndAFailureClosesWhatWasOpened) {
  struct Case {
    const char* switches;
    const char* refuse;
    int result;
    std::vector<std::string> steps;
  } cases[] = {
      {"dinput", "", 1, {"joystick", "window", "display", "input", "media", "-media", "-input", "-display"}},
      {"nodinput", "", 1, {"joystick", "window", "display", "media", "-media", "-display"}},
      {"dinput", "window", 0, {"joystick", "window"}},
      {"dinput", "display", 0, {"joystick", "window", "display", "-display"}},
      {"dinput", "input", 0, {"joystick", "window", "display", "input", "-input", "-display"}},
      {"dinput", "media", 0, {"joystick", "window", "display", "input", "media", "-media", "-input", "-display"}},
  };
  KsStartupHooks hooks = RecordingHooks();
  KsStartup_SetHooks(&hooks);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.switches) + " refusing " + c.refuse);
    g_opened.clear();
    g_refuse = c.refuse;
    ASSERT_EQ(KsStartup_Begin(c.switches), c.result);
    EXPECT_EQ(g_flightMainWindow, c.result ? &g_window : nullptr);
    varnel_task_clear_all();
    EXPECT_EQ(g_opened, c.steps);
    EXPECT_EQ(g_flightMainWindow, nullptr);
    EXPECT_TRUE(varnel_task_stack_empty());
  }
}

// The Direct3D layer goes before the display's surfaces it was made on, and
// only while the 1998 code uses hardware 3D.
TEST_F(Startup, TheEndClosesDirect3DBeforeTheDisplayWhileHardware3DIsInUse) {
  KsStartupHooks hooks = RecordingHooks();
  KsStartup_SetHooks(&hooks);
  g_refuse = "";
  for (int hardware : {0, 1}) {
    g_opened.clear();
    ASSERT_EQ(KsStartup_Begin("nodinput"), 1);
    g_useHardware3D = hardware;
    varnel_task_clear_all();
    std::vector<std::string> expected = {"joystick", "window", "display", "media", "-media", "-display"};
    if (hardware) expected.insert(expected.end() - 1, "-direct3d");
    EXPECT_EQ(g_opened, expected) << hardware;
    EXPECT_EQ(g_useHardware3D, 0);
  }
}

namespace {

// The shell's own calls, in order; `g_shellRefuses` makes the allocation fail.
std::vector<std::string> g_shellCalls;
bool g_shellRefuses = false;
KsShellFlightHooks RecordingShell() {
  KsShellFlightHooks h = StandInShell();
  h.allocate_legacy_memory = [](int32_t mode) -> int32_t {
    g_shellCalls.push_back("allocate " + std::to_string(mode));
    return g_shellRefuses ? 0 : 1;
  };
  h.initialize = [] { g_shellCalls.push_back("initialize"); };
  h.reset_scene_state = [](int32_t scene) { g_shellCalls.push_back("scene " + std::to_string(scene)); };
  h.reset_legacy_block = [] { g_shellCalls.push_back("block"); };
  h.shutdown = [] { g_shellCalls.push_back("shutdown"); };
  return h;
}

}  // namespace

// The shell's legacy memory is allocated before its task exists, each
// front-end scene is preceded by the per-scene resets, the block is bound
// again before a flight, and the task's end frees the memory.
TEST_F(Startup, TheShellTaskAllocatesResetsAndFreesItsLegacyMemoryInOrder) {
  KsShellFlightHooks hooks = RecordingShell();
  hooks.mission_exit = MissionExit;
  hooks.begin_flight = [](int result, int16_t* flight_code, int*) {
    g_shellCalls.push_back("flight " + std::to_string(result));
    *flight_code = (int16_t)result;
    return 1;
  };
  KsShellFlight_SetHooks(&hooks);
  g_shellCalls.clear();
  g_shellRefuses = false;
  g_missionExits.clear();
  g_nextScene = 0;
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, [](ShellContext*) { xerror_Set_Varnel_Exit(3); });
  KsPort_SetSkipIntro(0);
  ASSERT_EQ(KsStartup_Begin("sfx"), 1);
  RunUntilEmpty(40);
  EXPECT_EQ(g_shellCalls,
            (std::vector<std::string>{"allocate 1", "initialize", "scene 6", "block", "flight 3", "shutdown"}));
  EXPECT_EQ(KsStartup_Result(), 1);
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
}

TEST_F(Startup, ShellMemoryThatCannotBeHadShutsTheShellDownAndFailsThePort) {
  KsShellFlightHooks hooks = RecordingShell();
  KsShellFlight_SetHooks(&hooks);
  g_shellCalls.clear();
  g_shellRefuses = true;
  LogCapture log;
  ASSERT_EQ(KsStartup_Begin("sfx"), 1);
  varnel_task_run_frame();
  EXPECT_EQ(g_shellCalls, (std::vector<std::string>{"allocate 1", "shutdown"}));
  EXPECT_EQ(log.Count("Cannot allocate shell memory"), 1);
  EXPECT_EQ(g_quitRequested, 1);
  EXPECT_EQ(KsPort_GetExitCode(), 1);
  varnel_task_clear_all();
  g_shellRefuses = false;
  g_quitRequested = 0;
}
