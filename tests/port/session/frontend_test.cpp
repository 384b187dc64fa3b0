#include "port/session/frontend.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "port/config/profile.h"
#include "port/config/setup.h"
#include "port/flight/flight_mode.h"
#include "port/session/port.h"
#include "port/storage/storage.h"
#include "session_fixture.h"
#include "varnel/task.h"
#include "varnel/xerror.h"

using namespace vantis_test;

namespace {

// A screen that pushes one task which leaves with the next scene at once.
std::vector<int> g_opened;
std::map<int, int> g_exitOf;  // scene -> the scene its screen leaves to

VarnelTaskStepResult LeaveStep(void*) {
  xerror_Set_Varnel_Exit((int16_t)g_exitOf[g_opened.back()]);
  return VARNEL_TASK_DONE;
}
const VarnelTaskOps kLeaveOps = {LeaveStep, nullptr, nullptr, nullptr};

// Whether the flight mode held a pinned mission as each screen opened.
std::vector<int> g_pinnedAtOpen;

void OpenScreen(ShellContext* shell) {
  g_opened.push_back(shell->scene);
  g_pinnedAtOpen.push_back(KsProfile_HasMission());
  ASSERT_NE(varnel_task_push(&kLeaveOps), nullptr);
}

int g_tourAvailable = 1;
int TourAvailable(void) { return g_tourAvailable; }

class Frontend : public GameHost {
 protected:
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    g_opened.clear();
    g_pinnedAtOpen.clear();
    g_exitOf.clear();
    g_tourAvailable = 1;
    KsFrontendHooks hooks = QuietFrontend();
    hooks.tour_available = TourAvailable;
    KsFrontend_SetHooks(&hooks);
  }
  void TearDown() override {
    KsFlightMode_DiscardSuspended();
    KsFlightMode_ReleaseMission();
    for (int entry = 0; entry < KS_SCENE_ENTRY_COUNT; ++entry) KsFrontend_SetSceneEntry((KsSceneEntry)entry, nullptr);
    KsFrontend_SetHooks(nullptr);
    GameHost::TearDown();
  }
  void Start(int scene, const std::string& user_config = "", bool with_ks94 = false) {
    RunSetup(user_config, with_ks94);
    char message[1024] = "";
    ASSERT_EQ(KsProfile_Init(message, sizeof message), 1) << message;
    KsFrontend_Begin(scene, 0);
    ASSERT_TRUE(KsFrontend_IsActive());
  }
};

}  // namespace

TEST_F(Frontend, ScenesTheTableDoesNotKnowEndItWithoutAFlight) {
  for (int scene : {289, 352, 6}) {  // 6 is known, but no film plays it here
    LogCapture log;
    Start(scene);
    EXPECT_LT(RunUntilEmpty(10), 10) << scene;
    EXPECT_FALSE(KsFrontend_IsActive());
    EXPECT_EQ(KsFrontend_Result(), 0) << scene;
    EXPECT_EQ(log.Count("ks.frontend: Opening scene " + std::to_string(scene)), 1) << scene;
    EXPECT_EQ(g_shellContext, nullptr);
    KsSetup_Shutdown();
  }
}

TEST_F(Frontend, FlightScenesEndItWithTheirNumber) {
  struct Case {
    int scene;
    int replay_flag_after;
  } cases[] = {{3, 0}, {2, 0}, {350, 1}, {351, 1}};
  for (const Case& c : cases) {
    g_flightLoadingReplayFilm = 1;
    Start(c.scene);
    RunUntilEmpty(10);
    EXPECT_EQ(KsFrontend_Result(), c.scene);
    EXPECT_EQ(g_flightLoadingReplayFilm, c.replay_flag_after) << c.scene;
    KsSetup_Shutdown();
  }
}

TEST_F(Frontend, ScreensLeaveThroughTheExitCodeToTheNextScene) {
  KsFrontend_SetSceneEntry(KS_SCENE_MAIN_MENU, OpenScreen);
  KsFrontend_SetSceneEntry(KS_SCENE_TRAIN, OpenScreen);
  g_exitOf = {{30, 45}, {45, 2}};  // the training screen launches a training flight
  Start(30);
  char message[256] = "";
  ASSERT_EQ(KsFlightMode_PrepareMission(message, sizeof message), 1) << message;
  RunUntilEmpty(20);
  EXPECT_EQ(g_opened, (std::vector<int>{30, 45}));
  EXPECT_EQ(KsFrontend_Result(), 2);
  // 30 releases the pinned mission; 45 releases it and prepares a new one.
  EXPECT_EQ(g_pinnedAtOpen, (std::vector<int>{0, 1}));
  ASSERT_EQ(KsProfile_HasMission(), 1);
  EXPECT_EQ(KsProfile_MissionFlight()->edition, (uint32_t)KS_EDITION_98);
}

// The tour desk leaves the 1998 display cleared; other screens do not (the
// clears before each scene come from the scene table).
TEST_F(Frontend, LeavingTheTourDeskClearsTheDisplay) {
  KsFrontendHooks hooks = QuietFrontend();
  hooks.tour_available = TourAvailable;
  hooks.clear_display = [] { g_opened.push_back(-1); };
  KsFrontend_SetHooks(&hooks);
  KsFrontend_SetSceneEntry(KS_SCENE_MAIN_MENU, OpenScreen);
  KsFrontend_SetSceneEntry(KS_SCENE_TOUR_DESK, OpenScreen);
  g_exitOf = {{70, 30}, {30, 289}};
  Start(70);
  RunUntilEmpty(40);
  EXPECT_EQ(g_opened, (std::vector<int>{-1, 70, -1, -1, 30}));
}

// The front end puts the sound layer in front-end mode when it begins, and
// stops its streamed audio after the tour films' scenes 110 to 112 and when
// it ends.
TEST_F(Frontend, SoundModeAndStreamedAudioFollowTheFrontEnd) {
  KsFrontendHooks hooks = QuietFrontend();
  hooks.set_front_sound = [] { g_opened.push_back(-2); };
  hooks.stop_frontend_audio = [] { g_opened.push_back(-3); };
  KsFrontend_SetHooks(&hooks);
  KsFrontend_SetSceneEntry(KS_SCENE_MAIN_MENU, OpenScreen);
  KsFrontend_SetSceneEntry(KS_SCENE_BRIEF, OpenScreen);
  g_exitOf = {{30, 110}, {110, 289}};
  Start(30);
  RunUntilEmpty(40);
  EXPECT_EQ(g_opened, (std::vector<int>{-2, 30, 110, -3, -3}));
}

// Every scene opens over cleared back surfaces; the scene table then clears
// and flips (unless the scene keeps the picture) and plays a film's music
// before, between or after its clears.
TEST_F(Frontend, TheSceneTableClearsTheDisplayAndPlaysTheFilmsMusic) {
  static std::vector<std::string> s_calls;
  KsFrontendHooks hooks = QuietFrontend();
  hooks.clear_surfaces = [] { s_calls.push_back("surfaces"); };
  hooks.clear_display = [] { s_calls.push_back("clear"); };
  hooks.play_music = [](const char* path) { s_calls.push_back(path); };
  KsFrontend_SetHooks(&hooks);
  for (KsSceneEntry entry : {KS_SCENE_LOGO640, KS_SCENE_MAIN_MENU, KS_SCENE_GFIRE, KS_SCENE_GHDONE, KS_SCENE_ASSAULT,
                             KS_SCENE_RESCUE64})
    KsFrontend_SetSceneEntry(entry, OpenScreen);
  const struct {
    int scene;
    std::vector<std::string> calls;
  } cases[] = {
      {6, {"surfaces"}},
      {30, {"surfaces", "clear"}},
      {150, {"surfaces", "clear", "KestraCD\\music\\tour3s2.wav", "clear"}},
      {151, {"surfaces", "clear"}},
      {160, {"surfaces", "clear", "KestraCD\\music\\tour3s1.wav"}},
      {190, {"surfaces", "KestraCD\\music\\tour1s1.wav", "clear"}},
      {221, {"surfaces", "clear", "KestraCD\\music\\torture.wav"}},
      {3, {"surfaces", "clear"}},  // a flight
      {289, {"surfaces"}},         // unknown: nothing opens
  };
  for (const auto& c : cases) {
    s_calls.clear();
    g_exitOf = {{c.scene, 289}};
    Start(c.scene);
    for (int i = 0; i < 20 && s_calls.empty(); ++i) varnel_task_run_frame();
    EXPECT_EQ(s_calls, c.calls) << c.scene;
    varnel_task_clear_all();
    KsSetup_Shutdown();
  }
}

// The shell opens with the front end and closes with it; around every
// scene it looks up the installed content, opens the scene before its
// entry runs and closes it after the scene's tasks are gone (with the
// transition already converted). The 1998 display belongs to the
// framework from the start to the end.
TEST_F(Frontend, TheShellFramesTheRunAndEveryScene) {
  static std::vector<std::string> s_calls;
  s_calls.clear();
  KsFrontendHooks hooks = QuietFrontend();
  hooks.open_shell = [](int argument) { s_calls.push_back("open shell " + std::to_string(argument)); };
  hooks.close_shell = [] { s_calls.push_back("close shell"); };
  hooks.detect_content = [] { s_calls.push_back("detect"); };
  hooks.open_scene = [](int scene) { s_calls.push_back("open " + std::to_string(scene)); };
  hooks.close_scene = [](int scene) { s_calls.push_back("close " + std::to_string(scene)); };
  hooks.set_display_window_mode = [](int mode) { s_calls.push_back("window " + std::to_string(mode)); };
  hooks.transitions_enabled = [] { return 0; };
  hooks.convert_transition = [](int scene, int mark) {
    s_calls.push_back("convert " + std::to_string(scene) + " " + std::to_string(mark));
    return scene == 40 ? 45 : scene;
  };
  KsFrontend_SetHooks(&hooks);
  KsFrontend_SetSceneEntry(KS_SCENE_MAIN_MENU, [](ShellContext* shell) {
    s_calls.push_back("entry " + std::to_string(shell->scene));
    OpenScreen(shell);
  });
  KsFrontend_SetSceneEntry(KS_SCENE_TRAIN, [](ShellContext* shell) {
    s_calls.push_back("entry " + std::to_string(shell->scene));
    OpenScreen(shell);
  });
  g_exitOf = {{30, 40}, {45, 2}};
  Start(30);
  EXPECT_EQ(g_shellContext->last_scene, 1);
  RunUntilEmpty(40);
  EXPECT_EQ(s_calls, (std::vector<std::string>{"window 1", "open shell 0", "detect", "open 30", "entry 30",
                                               "convert 40 1", "close 30", "detect", "open 45", "entry 45",
                                               "convert 2 1", "close 45", "detect", "open 2", "convert 2 1",
                                               "close 2", "window 1", "close shell"}));
  EXPECT_EQ(KsFrontend_Result(), 2);
}

// The player asked for the 1994 flight, whose installation has gone since
// the start: the preparation fails, the player reads why, and the concourse
// opens.
TEST_F(Frontend, AFailedMissionPreparationOpensTheConcourse) {
  KsFrontend_SetSceneEntry(KS_SCENE_MAIN_MENU, OpenScreen);
  Start(60, "version: 1\nflight:\n  version: \"ks94\"\n", true);
  KsStorage_BindInstallations(KsStorage_InstallationVfs(KS_EDITION_93), nullptr,
                              KsStorage_InstallationVfs(KS_EDITION_98));
  RunUntilEmpty(20);
  EXPECT_EQ(g_opened, (std::vector<int>{30}));
  EXPECT_EQ(KsProfile_HasMission(), 0);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].title, "Vantis flight");
  EXPECT_EQ(boxes_.boxes()[0].text, "Kestra 1994 flight requires its installation folder.");
}

TEST_F(Frontend, TheTourBriefingWithoutATourOpensTheTourDesk) {
  KsFrontend_SetSceneEntry(KS_SCENE_TOUR_DESK, OpenScreen);
  g_tourAvailable = 0;
  LogCapture log;
  Start(112);
  RunUntilEmpty(20);
  EXPECT_EQ(g_opened, (std::vector<int>{70}));
  EXPECT_EQ(log.Count("Opening scene 70"), 1);
  EXPECT_EQ(log.Count("Opening scene 112"), 0);
}

TEST_F(Frontend, ASuspendedFlightSurvivesOnlyTheInflightMenus) {
  KsFrontend_SetSceneEntry(KS_SCENE_INFLIGHT_UI, OpenScreen);
  KsFrontend_SetSceneEntry(KS_SCENE_MAIN_MENU, OpenScreen);
  g_exitOf = {{360, 30}};
  Start(360);
  char message[256] = "";
  ASSERT_EQ(KsFlightMode_PrepareMission(message, sizeof message), 1) << message;
  KsFlightMode_Suspend();
  for (int i = 0; i < 20 && g_opened.size() < 1; ++i) varnel_task_run_frame();
  EXPECT_EQ(KsFlightMode_IsSuspended(), 1) << "the in-flight menus keep the flight";
  EXPECT_EQ(KsProfile_HasMission(), 1) << "and skip the mission rules";
  RunUntilEmpty(20);
  EXPECT_EQ(g_opened, (std::vector<int>{360, 30}));
  EXPECT_EQ(g_pinnedAtOpen, (std::vector<int>{1, 0}));
  EXPECT_EQ(KsFlightMode_IsSuspended(), 0);
  EXPECT_EQ(KsProfile_HasMission(), 0);
}

TEST_F(Frontend, TheInflightMenusUseTheirOwnFrontEndUntilTheEnd) {
  RunSetup("version: 1\nfrontend:\n  inflight_version: \"ks94\"\n", true);
  char message[1024] = "";
  ASSERT_EQ(KsProfile_Init(message, sizeof message), 1) << message;
  const KsFrontendProfile* configured = KsProfile_ActiveFrontend();
  ASSERT_NE(configured, nullptr);
  KsFrontend_Begin(361, 0);
  ASSERT_NE(KsProfile_ActiveFrontend(), nullptr);
  EXPECT_EQ(KsProfile_ActiveFrontend()->edition, 0u) << "the DOS front end runs the in-flight menus";
  RunUntilEmpty(20);
  EXPECT_EQ(KsProfile_ActiveFrontend(), configured);
}

TEST_F(Frontend, AFullStackFailsThePortInsteadOfEndingTheProcess) {
  RunSetup();
  static const VarnelTaskOps kIdle = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_WAIT; }, nullptr,
                                      nullptr, nullptr};
  for (int i = 0; i < 7; ++i) ASSERT_NE(varnel_task_push(&kIdle), nullptr);
  g_quitRequested = 0;
  LogCapture log;
  KsFrontend_Begin(30, 0);
  EXPECT_FALSE(KsFrontend_IsActive());
  EXPECT_EQ(varnel_task_depth(), 7);
  EXPECT_EQ(g_quitRequested, 1);
  EXPECT_EQ(KsPort_GetExitCode(), 1);
  EXPECT_EQ(log.Count("ks.port: Front end cannot start: the task stack is full"), 1);
  g_quitRequested = 0;
}
