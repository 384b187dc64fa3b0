// A whole flight frame of the program (the simulation, the picture and the
// presentation) in each display mode: the program's own chain over the
// synthetic flight installation flies the battle of the flight
// chain test (the player, four wingmen, four opponents, a one-minute clock)
// for up to 2,000 frames at a fixed 30 frames a second. Counters: the main
// thread's CPU time per frame ("ms_per_frame", aim under 4 ms in mode 273),
// the whole process's ("process_ms_per_frame", with the GPU driver's and the
// audio's threads) and the process's peak resident memory ("peak_rss_mib",
// aim under 256). Build the release build and run
// `xvfb-run build/release/bin/flight_benchmark` from build/release.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "app/application.h"
#include "app/game_links.h"
#include "game98/flight/flight_display.h"
#include "game98/flight/shell_flight.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shipext.h"
#include "ostrel/platform/core.h"
#include "port/config/config.h"
#include "port/config/setup.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/crt_random.h"
#include "port/present/render_snapshot.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/storage/storage.h"
#include "support/flight_installation.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"
#include "varnel/task.h"
#include "varnel/xerror.h"

namespace {

constexpr uint64_t kStepUs = 33333;
constexpr int kFrames = 2000;

uint16_t g_mode = 0;

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(VANTIS_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The display mode's resolution index among the player's preferences, as
// the options screen leaves it.
uint8_t ResolutionIndexOf(uint16_t mode) {
  for (uint8_t index = 0; index < 4; ++index)
    if (ShellPreferences_ResolutionMode(index) == mode) return index;
  return 0;
}

double ThreadSeconds(clockid_t clock) {
  timespec t = {};
  clock_gettime(clock, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

void BM_FlightFrame(benchmark::State& state) {
  g_mode = (uint16_t)state.range(0);
  OstrelInitDesc desc = vantis_test::TestInitDesc(640, 480);
  if (!Ostrel_Init(&desc)) {
    state.SkipWithError("no window");
    return;
  }
  vantis_test::TempDir dir;
  vantis_test::MakeHostDirectory(dir.Path("resources"));
  vantis_test::MakeHostDirectory(dir.Path("resources/ostrel"));
  vantis_test::WriteHostFile(dir.Path("resources/config.yaml"), SourceFile("resources/config.yaml"));
  vantis_test::WriteHostFile(dir.Path("resources/ostrel/scene3d_defaults.yaml"),
                             SourceFile("resources/ostrel/scene3d_defaults.yaml"));
  vantis_test::MakeHostDirectory(dir.Path("user"));
  vantis_test::MakeHostDirectory(dir.Path("work"));
  std::string resources = dir.Path("resources"), user = dir.Path("user"), work = dir.Path("work");
  OstrelVfsDesc vfs_desc = {"Fernhollow", "VantisBenchmarks", nullptr, resources.c_str(), user.c_str(), work.c_str()};
  OstrelVfs* vfs = OstrelVfs_Create(&vfs_desc);
  KsStorage_Bind(vfs);
  vantis_test::MissionFile mission = vantis_test::FlightMission();
  mission.time_limit = 1;
  vantis_test::Ks98FlightInstallation(mission).WriteTo(dir.Path("ks98"));
  std::string ks98 = dir.Path("ks98");
  KsSetupOptions options = {};
  options.ks98_data = ks98.c_str();
  char message[1024] = "";
  bool started = KsSetup_Run(&options, nullptr, message, sizeof message) == 1;
  KsPort_SetSkipIntro(1);
  KsRenderSnapshot_Init();
  KsGameLinks_Install();
  started = started && KsPort_Init(0) == 1;
  // The pilot registration, the front end's first scene with the intro
  // skipped, leaves for the flight scene at once, naming the mission and the
  // display mode as the mission rooms and the options screen would; the
  // program's own flight start takes them from there.
  KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, [](ShellContext*) {
    static const VarnelTaskOps kLeave = {[](void*) -> VarnelTaskStepResult {
                                           shipext_Set_Mission_Name(vantis_test::kFlightMissionBase);
                                           g_shellPreferences.resolution_index = ResolutionIndexOf(g_mode);
                                           xerror_Set_Varnel_Exit(SHELL_FLIGHT_HISTORIC_COMBAT);
                                           return VARNEL_TASK_DONE;
                                         },
                                         nullptr, nullptr, nullptr};
    varnel_task_push(&kLeave);
  });
  KsCrtRandom_Seed(1);

  for (int frame = 0; started && frame < 300 && !KsFlightSim_IsPlayerControl(); ++frame)
    KsApplication_RunFrameAt(kStepUs);
  if (!started || !KsFlightSim_IsPlayerControl()) {
    state.SkipWithError(started ? "the flight never reached the player" : message);
  } else {
    int frames = 0;
    double main_seconds = 0, process_seconds = 0;
    for (auto _ : state) {
      const double main_start = ThreadSeconds(CLOCK_THREAD_CPUTIME_ID);
      const double process_start = ThreadSeconds(CLOCK_PROCESS_CPUTIME_ID);
      for (frames = 0; frames < kFrames && KsFlightSim_IsActive(); ++frames)
        if (!KsApplication_RunFrameAt(kStepUs)) break;
      main_seconds = ThreadSeconds(CLOCK_THREAD_CPUTIME_ID) - main_start;
      process_seconds = ThreadSeconds(CLOCK_PROCESS_CPUTIME_ID) - process_start;
      state.SetIterationTime(main_seconds);
    }
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["frames"] = frames;
    state.counters["ms_per_frame"] = frames ? 1000.0 * main_seconds / frames : 0;
    state.counters["process_ms_per_frame"] = frames ? 1000.0 * process_seconds / frames : 0;
    state.counters["peak_rss_mib"] = (double)usage.ru_maxrss / 1024.0;
  }

  KsPort_Shutdown();
  KsGameLinks_Remove();
  KsRenderSnapshot_Shutdown();
  KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, nullptr);
  KsPort_SetSkipIntro(0);
  shipext_Set_Mission_Name("");
  varnel_task_clear_all();
  KsSetup_Shutdown();
  KsConfig_Shutdown();
  KsStorage_Bind(nullptr);
  OstrelVfs_Destroy(vfs);
  Ostrel_Shutdown();
}

}  // namespace

// One battle per mode: the first 2,000 frames are the whole measurement.
BENCHMARK(BM_FlightFrame)->Arg(KS_FLIGHT_MODE_640x480)->Arg(KS_FLIGHT_MODE_640x480x16)->Arg(KS_FLIGHT_MODE_DIRECT3D)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
