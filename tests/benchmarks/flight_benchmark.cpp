// A whole flight frame of the program (the simulation, the picture and the
// presentation): the program's own chain over the synthetic flight
// installation flies the battle of the flight chain test (the player, four
// wingmen, four opponents, a two-minute clock) for 2,000 frames at a fixed
// 30 frames a second, in the 1998 engine (each display mode) or the DOS
// engine (the flight set to the 1994 edition, over the synthetic 1994
// installation), each with the classic picture alone or with the modern
// renderer drawing every frame as well (as the program starts, modern
// output shown). Aims, in the release build on this machine:
//  - "ms_per_frame", the main thread's CPU time per frame: under 4 ms for
//    the classic 1998 frame in mode 273, under 3 ms for the classic DOS
//    frame; the modern frames are reported against their classic twins;
//  - "peak_rss_mib", the process's peak resident memory: under 256 MiB in
//    the classic modes (the modern modes reported). It is the high-water mark
//    of the whole process, so a later benchmark's holds the earlier ones':
//    run one benchmark per process for its own, e.g.
//    --benchmark_filter='BM_FlightFrame/273/0/'.
// Also "process_ms_per_frame" (with the GPU driver's and the audio's
// threads). Build the release build and run
// `xvfb-run build/release/bin/flight_benchmark` from build/release.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "app/application.h"
#include "game98/world/flight_display.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/crt_random.h"
#include "program_run.h"
#include "support/dos_installation.h"
#include "support/flight_installation.h"

namespace {

constexpr uint64_t kStepUs = 33333;
constexpr int kFrames = 2000;

// The engine and the picture of a run.
enum Variant : int { kClassic98, kModern98, kClassicDos, kModernDos };

void BM_FlightFrame(benchmark::State& state) {
  const int variant = (int)state.range(1);
  const bool dos = variant == kClassicDos || variant == kModernDos;
  vantis_test::MissionFile mission = vantis_test::FlightMission();
  mission.time_limit = 2;  // the clock outlasts the 2,000 frames
  vantis_test::FileTree ks94;
  vantis_bench::RunExtras extras;
  extras.modern_renderer = variant == kModern98 || variant == kModernDos;
  if (dos) {
    ks94 = vantis_test::Ks94Installation();
    const vantis_test::FileTree flight = vantis_test::DosFlightInstallation(false, mission);
    for (const auto& [path, bytes] : flight.files()) ks94.Put(path, bytes);
    extras.ks94 = &ks94;
    extras.user_config = "version: 1\nflight:\n  version: \"ks94\"\n";
  }
  vantis_bench::ProgramRun run;
  const bool started = run.Start(1, mission, extras);
  vantis_bench::FlyFromRegistration((uint16_t)state.range(0));
  KsCrtRandom_Seed(1);

  for (int frame = 0; started && frame < 300 && !KsFlightSim_IsPlayerControl(); ++frame)
    KsApplication_RunFrameAt(kStepUs);
  if (!started || !KsFlightSim_IsPlayerControl()) {
    state.SkipWithError(started ? "the flight never reached the player" : run.error());
  } else {
    int frames = 0;
    vantis_bench::CpuMeter meter;
    for (auto _ : state) {
      meter.Start();
      for (frames = 0; frames < kFrames && KsFlightSim_IsActive(); ++frames)
        if (!KsApplication_RunFrameAt(kStepUs)) break;
      meter.Stop();
      state.SetIterationTime(meter.thread_seconds);
    }
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["frames"] = frames;
    state.counters["ms_per_frame"] = frames ? 1000.0 * meter.thread_seconds / frames : 0;
    state.counters["process_ms_per_frame"] = frames ? 1000.0 * meter.process_seconds / frames : 0;
    state.counters["peak_rss_mib"] = (double)usage.ru_maxrss / 1024.0;
  }

  run.Stop();
  vantis_bench::LeaveRegistrationAlone();
}

}  // namespace

// One battle per mode and picture: the first 2,000 frames are the whole
// measurement. The DOS engine draws at 320 x 200 whatever the display mode.
BENCHMARK(BM_FlightFrame)
    ->Args({KS_FLIGHT_MODE_640x480, kClassic98})
    ->Args({KS_FLIGHT_MODE_640x480x16, kClassic98})
    ->Args({KS_FLIGHT_MODE_DIRECT3D, kClassic98})
    ->Args({KS_FLIGHT_MODE_640x480x16, kModern98})
    ->Args({KS_FLIGHT_MODE_640x480x16, kClassicDos})
    ->Args({KS_FLIGHT_MODE_640x480x16, kModernDos})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
