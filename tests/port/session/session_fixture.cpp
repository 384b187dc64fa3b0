/*
 * Gives the session tests a host that can run the game without a screen, a shell or original data.
 * GameHost::SetUp lays out temporary folders, creates the file system over them, binds storage to
 * it and registers quiet hook tables. A test may then replace hooks, call RunSetup to write and
 * mount the installations, and step the task stack with RunUntilEmpty. TearDown undoes this from
 * the top down, because the port, tasks, setup and configuration end before the storage beneath
 * them is unbound and destroyed.
 */
#include "session_fixture.h"

#include "ostrel/platform/core.h"
#include "port/config/config.h"
#include "port/config/profile.h"
#include "port/config/setup.h"
#include "port/input/input.h"
#include "port/present/presentation.h"
#include "port/run/run.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/session/varnel.h"
#include "port/storage/storage.h"
#include "support/display_stand_in.h"
#include "support/input_services_stand_in.h"
#include "support/installations.h"
#include "varnel/task.h"
#include "varnel/xerror.h"
#include "support/flight_session_stand_in.h"

namespace vantis_test {

std::string ReadSourceFile(const std::string& relative);

void BindPortTables(const KsVarnelServices* display) {
  KsVarnel_SetServices(display);
  // The quiet table comes first and the port then fills in its own answers, so an entry the port
  // leaves alone still has a quiet one. The presentation table below is built the same way.
  KsInputServices input = vantis_test::QuietInputServices();
  KsPort_FillInputServices(&input);
  KsInput_SetServices(&input);
  const KsFrontendHooks frontend = QuietFrontend();
  KsFrontend_SetHooks(&frontend);
  KsPresentationHost presentation = vantis_test::QuietPresentationHost();
  KsPort_FillPresentationHost(&presentation);
  KsPresentation_SetHost(&presentation);
}

// Puts null in the four slots and restores nothing, so the quiet front end that GameHost::SetUp
// registered is gone afterwards as well.
void UnbindPortTables() {
  KsVarnel_SetServices(nullptr);
  KsInput_SetServices(nullptr);
  KsFrontend_SetHooks(nullptr);
  KsPresentation_SetHost(nullptr);
}

KsFrontendHooks QuietFrontend() {
  KsFrontendHooks h = {};
  h.dos_open_scene = [](int, ShellContext*) { return 0; };
  h.transitions_enabled = [] { return 1; };
  h.convert_transition = [](int scene, int) { return scene; };
  h.tour_available = [] { return 1; };
  h.clear_surfaces = [] {};
  h.clear_display = [] {};
  h.play_music = [](const char*) {};
  h.set_front_sound = [] {};
  h.stop_frontend_audio = [] {};
  h.open_shell = [](int) {};
  h.close_shell = [] {};
  h.open_scene = [](int) {};
  h.close_scene = [](int) {};
  h.detect_content = [] {};
  h.set_display_window_mode = [](int) {};
  return h;
}

KsShellFlightHooks StandInShell() {
  KsShellFlightHooks h = {};
  h.mission_exit = [](int16_t) -> int16_t { return 0; };
  h.refused_exit = [](int16_t, char*, size_t) -> int16_t { return 0; };
  // Returning 1 means the flight started, so the scene pointer is left unwritten. A front-end
  // result of 3 becomes flight code 3, and `mission_exit` then answers scene 0, which ends the
  // game.
  h.begin_flight = [](int result, int16_t* flight_code, int*) {
    *flight_code = (int16_t)result;
    return 1;
  };
  h.allocate_legacy_memory = [](int32_t) -> int32_t { return 1; };
  h.initialize = [] {};
  h.reset_scene_state = [](int32_t) {};
  h.reset_legacy_block = [] {};
  h.shutdown = [] {};
  return h;
}

void GameHost::SetUp() {
  OstrelRunning::SetUp();
  // A fatal failure in the base only leaves the base's own function, so it has to be checked
  // before going on.
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WriteHostFile(dir_.Path("resources/config.yaml"), ReadSourceFile("resources/config.yaml")));
  ASSERT_TRUE(WriteHostFile(dir_.Path("resources/ostrel/scene3d_defaults.yaml"),
                            ReadSourceFile("resources/ostrel/scene3d_defaults.yaml")));
  ASSERT_TRUE(MakeHostDirectory(dir_.Path("user")));
  ASSERT_TRUE(MakeHostDirectory(dir_.Path("work")));
  // Named strings keep the text behind the `c_str()` pointers in `desc` alive through the create
  // call.
  std::string resources = dir_.Path("resources"), user = dir_.Path("user"), work = dir_.Path("work");
  OstrelVfsDesc desc = {"Fernhollow", "VantisTests", nullptr, resources.c_str(), user.c_str(), work.c_str()};
  vfs_ = OstrelVfs_Create(&desc);
  ASSERT_NE(vfs_, nullptr);
  KsStorage_Bind(vfs_);
  xerror_Clear_Varnel_Exit();
  // Each test is a run of its own: a failure an earlier test ended with (its
  // exit code and message) does not carry over.
  KsRun_Begin();
  const KsShellFlightHooks shell = StandInShell();
  KsShellFlight_SetHooks(&shell);
  // What the preferences reach in the game, quiet until the linked game
  // registers the program's.
  const KsPreferencesHooks preferences = QuietPreferences();
  KsPreferences_SetHooks(&preferences);
  const KsFrontendHooks frontend = QuietFrontend();
  KsFrontend_SetHooks(&frontend);
}

void GameHost::TearDown() {
  // An EXPECT rather than an ASSERT, so that the rest of the tear-down still runs when it fails.
  if (!fatal_request_expected_) {
    EXPECT_FALSE(Ostrel_FatalErrorRequested())
        << "a fatal error was requested: " << (boxes_.boxes().empty() ? "" : boxes_.boxes().back().text);
  }
  KsPort_Shutdown();
  varnel_task_clear_all();
  KsSetup_Shutdown();
  KsConfig_Shutdown();
  // Storage lets go of the file system before that is destroyed below.
  KsStorage_Bind(nullptr);
  KsPreferences_SetHooks(nullptr);
  if (vfs_) OstrelVfs_Destroy(vfs_);
  vfs_ = nullptr;  // a tear-down after a failed set-up must not destroy it again
  OstrelRunning::TearDown();
}

void GameHost::RunSetup(const std::string& user_config, bool with_ks94, bool with_ks93) {
  // Declared at function scope because `options` holds pointers into these strings until
  // KsSetup_Run returns.
  std::string ks98 = dir_.Path("ks98"), ks94, ks93;
  KsSetupOptions options = {};
  if (!without_ks98_) {
    ASSERT_TRUE(Ks98Installation().WriteTo(ks98));
    if (ks98_extra_) {
      ASSERT_TRUE(ks98_extra_->WriteTo(ks98));
    }
    options.ks98_data = ks98.c_str();
  }
  // A path takes precedence over `ks94_tree_`, and nothing is written for it. Without `with_ks94`
  // both are ignored.
  if (with_ks94 && !ks94_path_.empty()) {
    ks94 = ks94_path_;
    options.ks94_data = ks94.c_str();
  } else if (with_ks94) {
    ASSERT_TRUE((ks94_tree_ ? *ks94_tree_ : Ks94Installation()).WriteTo(dir_.Path("ks94")));
    ks94 = dir_.Path("ks94");
    options.ks94_data = ks94.c_str();
  }
  if (with_ks93) {
    ASSERT_TRUE((ks93_tree_ ? *ks93_tree_ : Ks93Installation()).WriteTo(dir_.Path("ks93")));
    ks93 = dir_.Path("ks93");
    options.ks93_data = ks93.c_str();
  }
  // Written before setup runs, which reads the user's settings over the shipped ones.
  if (!user_config.empty()) {
    ASSERT_TRUE(WriteHostFile(dir_.Path("user/config.yaml"), user_config));
  }
  char message[1024] = "";
  ASSERT_EQ(KsSetup_Run(&options, nullptr, message, sizeof message), 1) << message;
}

// Returns the frames actually run: 4 if the stack empties during the fourth of 30. A result equal
// to `frames` does not tell whether the stack emptied, so tests check that separately.
int GameHost::RunUntilEmpty(int frames) {
  int run = 0;
  while (run < frames && !varnel_task_stack_empty()) {
    varnel_task_run_frame();
    ++run;
  }
  return run;
}

}  // namespace vantis_test
