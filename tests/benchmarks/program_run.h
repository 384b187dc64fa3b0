// The program's own chain for the benchmarks that run it in their process:
// the engine library with a 640x480 window, storage over the shipped
// configuration (read from the source tree), the synthetic flight
// installation, setup, and the linked game (the render snapshot, the
// binder's links and the port), started and stopped in the order the run
// loop uses. Also the CPU clocks the benchmarks read. A benchmark that
// includes it links the application's binding and is given
// VANTIS_SOURCE_DIR (tests/CMakeLists.txt).
#pragma once
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "app/game_links.h"
#include "ostrel/files/vfs.h"
#include "ostrel/platform/core.h"
#include "port/config/config.h"
#include "port/config/setup.h"
#include "port/present/render_snapshot.h"
#include "port/session/port.h"
#include "port/storage/storage.h"
#include "support/flight_installation.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"
#include "varnel/task.h"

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

class ProgramRun {
 public:
  ProgramRun() = default;
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;
  ~ProgramRun() { Stop(); }

  // Starts everything over the installation of `mission`, with the intro
  // skipped or not; false with the reason in error() when a part fails.
  bool Start(int skip_intro, const vantis_test::MissionFile& mission = vantis_test::FlightMission()) {
    OstrelInitDesc desc = vantis_test::TestInitDesc(640, 480);
    ostrel_ = Ostrel_Init(&desc) == 1;
    if (!ostrel_) return Fail("no window");
    const bool written =
        vantis_test::WriteHostFile(dir_.Path("resources/config.yaml"), SourceFile("resources/config.yaml")) &&
        vantis_test::WriteHostFile(dir_.Path("resources/ostrel/scene3d_defaults.yaml"),
                                   SourceFile("resources/ostrel/scene3d_defaults.yaml")) &&
        vantis_test::MakeHostDirectory(dir_.Path("user")) && vantis_test::MakeHostDirectory(dir_.Path("work")) &&
        vantis_test::Ks98FlightInstallation(mission).WriteTo(dir_.Path("ks98"));
    if (!written) return Fail("cannot write the installation");
    std::string resources = dir_.Path("resources"), user = dir_.Path("user"), work = dir_.Path("work");
    OstrelVfsDesc vfs_desc = {"Fernhollow", "VantisBenchmarks", nullptr, resources.c_str(), user.c_str(), work.c_str()};
    vfs_ = OstrelVfs_Create(&vfs_desc);
    if (!vfs_) return Fail("no file system");
    KsStorage_Bind(vfs_);
    std::string ks98 = dir_.Path("ks98");
    KsSetupOptions options = {};
    options.ks98_data = ks98.c_str();
    if (KsSetup_Run(&options, nullptr, error_, sizeof error_) != 1) return false;
    KsPort_SetSkipIntro(skip_intro);
    KsRenderSnapshot_Init();
    KsGameLinks_Install();
    game_ = true;
    return KsPort_Init(0) == 1 || Fail("the port did not start");
  }

  // Takes down what Start brought up, in reverse (also after a failed start).
  void Stop() {
    if (game_) {
      KsPort_Shutdown();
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
    if (ostrel_) Ostrel_Shutdown();
    ostrel_ = false;
  }

  const char* error() const { return error_; }

 private:
  bool Fail(const char* why) {
    std::snprintf(error_, sizeof error_, "%s", why);
    return false;
  }

  vantis_test::TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
  bool ostrel_ = false, game_ = false;
  char error_[1024] = "";
};

}  // namespace vantis_bench
