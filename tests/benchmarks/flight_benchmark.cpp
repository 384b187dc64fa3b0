// A whole flight frame of the program (the simulation, the picture and the
// presentation) in each display mode: the program's own chain over the
// synthetic flight installation flies the battle of the flight
// chain test (the player, four wingmen, four opponents, a one-minute clock)
// for up to 2,000 frames at a fixed 30 frames a second. Counters: the main
// thread's CPU time per frame ("ms_per_frame", aim under 4 ms in mode 273),
// the whole process's ("process_ms_per_frame", with the GPU driver's and the
// audio's threads) and the process's peak resident memory ("peak_rss_mib",
// aim under 256; the high-water mark of the whole process, so a later mode's
// holds the earlier modes': filter one mode for its own). Build the release
// build and run `xvfb-run build/release/bin/flight_benchmark` from
// build/release.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "app/application.h"
#include "game98/world/flight_display.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/crt_random.h"
#include "program_run.h"
#include "support/flight_installation.h"

namespace {

constexpr uint64_t kStepUs = 33333;
constexpr int kFrames = 2000;

void BM_FlightFrame(benchmark::State& state) {
  vantis_test::MissionFile mission = vantis_test::FlightMission();
  mission.time_limit = 1;
  vantis_bench::ProgramRun run;
  const bool started = run.Start(1, mission);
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

// One battle per mode: the first 2,000 frames are the whole measurement.
BENCHMARK(BM_FlightFrame)->Arg(KS_FLIGHT_MODE_640x480)->Arg(KS_FLIGHT_MODE_640x480x16)->Arg(KS_FLIGHT_MODE_DIRECT3D)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
