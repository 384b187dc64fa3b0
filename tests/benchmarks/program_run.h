// The program's own chain for the benchmarks that run it in their process:
// the engine library with a 640x480 window, storage over the shipped
// configuration (read from the source tree), the synthetic flight
// installation, setup, and the linked game (the render snapshot, the
// binder's links and the port), started and stopped in the order the run
// loop uses (with, where a benchmark asks, a 1994 installation, the modern
// flight renderer and the settings overlay). Also the CPU clocks the benchmarks read, and the ways from the
// start to the concourse and into a flight. A benchmark that includes it
// links the application's binding and is given VANTIS_SOURCE_DIR
// (tests/CMakeLists.txt).
#pragma once
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "app/application.h"
#include "app/game_links.h"
#include "app/settings/app_ui.h"
#include "dos94/frontend/dos94_mainmenu.h"
#include "dos94/frontend/dos94_register.h"
#include "game98/frontend/mainmenu.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shell_flight.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shipext.h"
#include "ostrel/files/vfs.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "port/config/config.h"
#include "port/config/setup.h"
#include "port/present/render_snapshot.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/storage/storage.h"
#include "remaster/driver/remaster.h"
#include "support/dos_installation.h"
#include "support/flight_installation.h"
#include "support/ostrel_fixture.h"
#include "support/platform_events.h"
#include "support/temp_dir.h"
#include "varnel/task.h"
#include "varnel/xerror.h"
#include "varnel/xview.h"

namespace vantis_bench {

// Seconds of CPU time on `clock` (the calling thread's or the process's).
inline double CpuSeconds(clockid_t clock) {
  timespec t = {};
  clock_gettime(clock, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// The calling thread's and the whole process's CPU time between a start and
// a stop: the process's holds the GPU driver's and the audio's threads.
struct CpuMeter {
  double thread_start = 0, process_start = 0;
  double thread_seconds = 0, process_seconds = 0;
  void Start() {
    thread_start = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    process_start = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  }
  void Stop() {
    thread_seconds = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread_start;
    process_seconds = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process_start;
  }
};

inline std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(VANTIS_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a run adds to the 1998 installation of its mission: the user's
// config.yaml text (empty: none), a 1994 and a 1993 installation, the modern
// flight renderer (as the program starts it), and the application's UI context
// with the settings overlay on it (the UI font and theme from the build's
// resource folder beside the executable).
struct RunExtras {
  std::string user_config;
  const vantis_test::FileTree* ks94 = nullptr;
  const vantis_test::FileTree* ks93 = nullptr;
  bool modern_renderer = false;
  bool settings_overlay = false;
};

// A run with the DOS front end over the 1994 installation `ks94`.
inline RunExtras DosFrontEnd(const vantis_test::FileTree* ks94) {
  RunExtras extras;
  extras.ks94 = ks94;
  extras.user_config = "version: 1\nfrontend:\n  version: \"ks94\"\n";
  return extras;
}

class ProgramRun {
 public:
  ProgramRun() = default;
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;
  ~ProgramRun() { Stop(); }

  // Starts everything over the installation of `mission`, with the intro
  // skipped or not; false with the reason in error() when a part fails.
  bool Start(int skip_intro, const vantis_test::MissionFile& mission = vantis_test::FlightMission(),
             const RunExtras& extras = RunExtras()) {
    OstrelInitDesc desc = vantis_test::TestInitDesc(640, 480);
    // VANTIS_BENCH_WINDOW=WxH: another window size (the program opens one
    // fitted to the screen; the modern renderer's targets follow it).
    if (const char* size = std::getenv("VANTIS_BENCH_WINDOW"))
      if (std::sscanf(size, "%dx%d", &desc.window_width, &desc.window_height) != 2) return Fail("VANTIS_BENCH_WINDOW");
    ostrel_ = Ostrel_Init(&desc) == 1;
    if (!ostrel_) return Fail("no window");
    const bool written =
        vantis_test::WriteHostFile(dir_.Path("resources/config.yaml"), SourceFile("resources/config.yaml")) &&
        vantis_test::WriteHostFile(dir_.Path("resources/ostrel/scene3d_defaults.yaml"),
                                   SourceFile("resources/ostrel/scene3d_defaults.yaml")) &&
        vantis_test::MakeHostDirectory(dir_.Path("user")) && vantis_test::MakeHostDirectory(dir_.Path("work")) &&
        vantis_test::Ks98FlightInstallation(mission).WriteTo(dir_.Path("ks98")) &&
        (extras.user_config.empty() || vantis_test::WriteHostFile(dir_.Path("user/config.yaml"), extras.user_config)) &&
        (!extras.ks94 || extras.ks94->WriteTo(dir_.Path("ks94"))) &&
        (!extras.ks93 || extras.ks93->WriteTo(dir_.Path("ks93")));
    if (!written) return Fail("cannot write the installation");
    if (extras.settings_overlay && !CopyUiResources()) return Fail("cannot copy the UI font and theme");
    std::string resources = dir_.Path("resources"), user = dir_.Path("user"), work = dir_.Path("work");
    OstrelVfsDesc vfs_desc = {"Fernhollow", "VantisBenchmarks", nullptr, resources.c_str(), user.c_str(), work.c_str()};
    vfs_ = OstrelVfs_Create(&vfs_desc);
    if (!vfs_) return Fail("no file system");
    KsStorage_Bind(vfs_);
    std::string ks98 = dir_.Path("ks98"), ks94 = dir_.Path("ks94"), ks93 = dir_.Path("ks93");
    KsSetupOptions options = {};
    options.ks98_data = ks98.c_str();
    if (extras.ks94) options.ks94_data = ks94.c_str();
    if (extras.ks93) options.ks93_data = ks93.c_str();
    if (extras.settings_overlay) KsGameLinks_InstallSetup();
    if (KsSetup_Run(&options, extras.settings_overlay ? &app_ui_ : nullptr, error_, sizeof error_) != 1) return false;
    KsPort_SetSkipIntro(skip_intro);
    KsRenderSnapshot_Init();
    KsGameLinks_Install();
    game_ = true;
    if (extras.modern_renderer && KsRemaster_Init() != 1) return Fail("the modern renderer did not start");
    if (KsPort_Init(0) != 1) return Fail("the port did not start");
    settings_ = extras.settings_overlay;
    return !settings_ || KsApplication_StartSettings(&app_ui_) == 1 || Fail("the settings overlay did not start");
  }

  // Takes down what Start brought up, in reverse (also after a failed start).
  void Stop() {
    if (settings_) KsApplication_StopSettings();
    settings_ = false;
    if (game_) {
      KsPort_Shutdown();
      KsRemaster_Shutdown();
      KsGameLinks_Remove();
      KsRenderSnapshot_Shutdown();
      KsPort_SetSkipIntro(0);
      game_ = false;
    }
    if (vfs_) {
      varnel_task_clear_all();
      KsSetup_Shutdown();
      KsConfig_Shutdown();
      KsStorage_Bind(nullptr);
      OstrelVfs_Destroy(vfs_);
      vfs_ = nullptr;
    }
    KsAppUi_Shutdown(&app_ui_);
    if (ostrel_) Ostrel_Shutdown();
    ostrel_ = false;
  }

  const char* error() const { return error_; }
  // The text of the last message box the run showed (none: empty); a box
  // is recorded, never shown, so a failure cannot stop a benchmark.
  std::string last_box() const { return boxes_.boxes().empty() ? "" : boxes_.boxes().back().text; }

 private:
  bool Fail(const char* why) {
    std::snprintf(error_, sizeof error_, "%s", why);
    return false;
  }

  // The UI font and theme as the build placed them beside the executable.
  bool CopyUiResources() {
    const char* base = SDL_GetBasePath();
    if (!base) return false;
    for (const char* file : {"ui-theme.yaml", "fonts/ui.fnt", "fonts/ui.png"}) {
      std::string bytes;
      if (!vantis_test::ReadHostFile(std::string(base) + "resources/" + file, &bytes) ||
          !vantis_test::WriteHostFile(dir_.Path(std::string("resources/") + file), bytes))
        return false;
    }
    return true;
  }

  vantis_test::TempDir dir_;
  vantis_test::MessageBoxRecorder boxes_;
  OstrelVfs* vfs_ = nullptr;
  KsAppUi app_ui_ = {};
  bool ostrel_ = false, game_ = false, settings_ = false;
  char error_[1024] = "";
};

// Runs host frames of `step_us` each until the screen's update runs (past
// its first view frames), at most `frames`; whether it did.
inline bool RunUntilScreen(VarnelViewUpdateFunction screen, int frames, uint64_t step_us) {
  for (int i = 0; i < frames; ++i) {
    if (xview_Get_View_Update_Function() == screen && xview_Get_View_Time() > 2) return true;
    if (!KsApplication_RunFrameAt(step_us)) return false;
  }
  return false;
}

// From the registration the front end opens first with the intro skipped:
// a pilot registered by typing a name, and the concourse up; whether it is.
inline bool RegisterIntoConcourse(uint64_t step_us) {
  if (!RunUntilScreen(register_end_View, 600, step_us)) return false;
  for (const char* letter : {"a", "c", "e"}) {
    vantis_test::TypeText(letter);
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 60 && xview_Get_View_Time() < time + 2; ++i) KsApplication_RunFrameAt(step_us);
  }
  vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  return RunUntilScreen(mainmenu_end_View, 600, step_us);
}

// From the DOS registration the front end opens first with the intro
// skipped: a pilot's name, the three Lefts that walk the pointer to the door
// and Enter, typed as a quick typist does within one frame, and the main
// menu up; whether it is.
inline bool RegisterIntoDosMainMenu(uint64_t step_us) {
  if (!RunUntilScreen(Dos94_register_end_View, 600, step_us)) return false;
  vantis_test::TypeOnKeyboard("ace");
  for (int i = 0; i < 3; ++i) vantis_test::PressKey(SDLK_LEFT, SDL_SCANCODE_LEFT);
  vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  return RunUntilScreen(Dos94_MainMenu_end_view, 600, step_us);
}

// The display mode's resolution index among the player's preferences, as
// the options screen leaves it.
inline uint8_t ResolutionIndexOf(uint16_t mode) {
  for (uint8_t index = 0; index < 4; ++index)
    if (ShellPreferences_ResolutionMode(index) == mode) return index;
  return 0;
}

// Makes the pilot registration, the front end's first scene with the intro
// skipped, leave for the flight scene at once, naming the synthetic
// installation's mission and the display mode `mode` (0: the preferences'
// own) as the mission rooms and the options screen would; the program's
// own flight start takes them from there. Undone by LeaveRegistrationAlone.
inline void FlyFromRegistration(uint16_t mode) {
  static uint16_t s_mode;
  s_mode = mode;
  KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, [](ShellContext*) {
    static const VarnelTaskOps kLeave = {[](void*) -> VarnelTaskStepResult {
                                           shipext_Set_Mission_Name(vantis_test::kFlightMissionBase);
                                           if (s_mode) g_shellPreferences.resolution_index = ResolutionIndexOf(s_mode);
                                           xerror_Set_Varnel_Exit(SHELL_FLIGHT_HISTORIC_COMBAT);
                                           return VARNEL_TASK_DONE;
                                         },
                                         nullptr, nullptr, nullptr};
    varnel_task_push(&kLeave);
  });
}

inline void LeaveRegistrationAlone(void) {
  KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, nullptr);
  shipext_Set_Mission_Name("");
}

}  // namespace vantis_bench
