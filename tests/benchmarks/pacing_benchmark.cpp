// What a second of play costs the machine: the program's own frame loop
// (KsApplication_RunFrame, with its wait for the next frame, on the real
// clock) over the synthetic flight installation, for a few seconds of wall
// time on
//  - the idle concourse: a pilot registered, the concourse up, no input
//    (aim: at most 0.3 of a core here, on the software Vulkan driver);
//  - the idle DOS main menu: the same over the 1994 installation with the
//    DOS front end, a pilot registered by keys (aim: no more than the idle
//    1998 concourse; its "view_frames_per_second" counts the screen's own
//    frames, which its animated bystanders change every time);
//  - a flight: the battle of the flight benchmark at the update rate of the
//    shipped configuration (unlocked) in the preferences' display mode, the
//    player at the controls and no input (aim: at most the display's rate
//    presented, and under 1.5 cores here).
// Counters: "cores" (the process's CPU time, the GPU driver's and the
// audio's threads included, over the wall-clock time), "frames_per_second"
// (host frames run) and "presented_per_second" (frames the compositor drew
// and presented; an unchanged frame is not drawn again) and
// "pictures_per_second" (pictures the game presented to its DirectDraw
// primary, the same picture again included).
// The machine's other load counts into the wall time but not into the
// process's CPU time; run it a few times and compare like with like.
// Build the release build and run `xvfb-run build/release/bin/pacing_benchmark`
// from build/release.
#include <benchmark/benchmark.h>

#include "app/application.h"
#include "game98/frontend/mainmenu.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/platform/pacing.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/ddraw_present.h"
#include "port/legacy/crt_random.h"
#include "program_run.h"
#include "support/flight_installation.h"
#include "varnel/xview.h"

namespace {

// Wall-clock seconds of play measured.
constexpr double kPlaySeconds = 3.0;
// The host frames that bring the program to the measured screen.
constexpr uint64_t kSetupStepUs = 16667;

double WallSeconds() { return vantis_bench::CpuSeconds(CLOCK_MONOTONIC); }

// Runs the program's frame loop for kPlaySeconds of wall time while
// `still_up` holds, and reports the counters.
void MeasurePlay(benchmark::State& state, bool (*still_up)()) {
  double wall = 0;
  int frames = 0;
  int32_t view_frames = 0;
  uint64_t presented = 0, pictures = 0;
  vantis_bench::CpuMeter meter;
  for (auto _ : state) {
    OstrelPresentStats before = {}, after = {};
    Ostrel_GetPresentStats(&before);
    const uint64_t first_picture = OstrelDx5_GetClassicFlightFrameSerial();
    const int32_t first_view_time = xview_Get_View_Time();
    const double start = WallSeconds();
    meter.Start();
    for (frames = 0; WallSeconds() - start < kPlaySeconds && still_up(); ++frames)
      if (!KsApplication_RunFrame()) break;
    meter.Stop();
    view_frames = xview_Get_View_Time() - first_view_time;
    wall = WallSeconds() - start;
    Ostrel_GetPresentStats(&after);
    presented = after.compositions - before.compositions;
    pictures = OstrelDx5_GetClassicFlightFrameSerial() - first_picture;
    state.SetIterationTime(wall);
  }
  if (wall < kPlaySeconds) {
    state.SkipWithError("the screen ended before it was measured");
    return;
  }
  state.counters["cores"] = meter.process_seconds / wall;
  state.counters["frames_per_second"] = frames / wall;
  state.counters["presented_per_second"] = (double)presented / wall;
  state.counters["pictures_per_second"] = (double)pictures / wall;
  state.counters["view_frames_per_second"] = view_frames / wall;
  state.counters["display_hz"] = Ostrel_PresentationRate();
}

void BM_IdleConcourse(benchmark::State& state) {
  vantis_bench::ProgramRun run;
  if (!run.Start(1)) {
    state.SkipWithError(run.error());
    return;
  }
  if (!vantis_bench::RegisterIntoConcourse(kSetupStepUs)) {
    state.SkipWithError("the concourse did not open");
    return;
  }
  MeasurePlay(state, [] { return xview_Get_View_Update_Function() == mainmenu_end_View; });
}

void BM_IdleDosMainMenu(benchmark::State& state) {
  const vantis_test::FileTree ks94 = vantis_test::Ks94GameInstallation(vantis_test::FlightMission());
  vantis_bench::ProgramRun run;
  if (!run.Start(1, vantis_test::FlightMission(), vantis_bench::DosFrontEnd(&ks94))) {
    state.SkipWithError(run.error());
    return;
  }
  if (!vantis_bench::RegisterIntoDosMainMenu(kSetupStepUs)) {
    state.SkipWithError("the DOS main menu did not open");
    return;
  }
  MeasurePlay(state, [] { return xview_Get_View_Update_Function() == Dos94_MainMenu_end_view; });
}

void BM_Flight(benchmark::State& state) {
  vantis_test::MissionFile mission = vantis_test::FlightMission();
  vantis_bench::ProgramRun run;
  const bool started = run.Start(1, mission);
  vantis_bench::FlyFromRegistration(0);
  KsCrtRandom_Seed(1);
  for (int frame = 0; started && frame < 300 && !KsFlightSim_IsPlayerControl(); ++frame)
    KsApplication_RunFrameAt(kSetupStepUs);
  if (!started || !KsFlightSim_IsPlayerControl())
    state.SkipWithError(started ? "the flight never reached the player" : run.error());
  else
    MeasurePlay(state, [] { return KsFlightSim_IsActive() != 0; });
  run.Stop();
  vantis_bench::LeaveRegistrationAlone();
}

}  // namespace

BENCHMARK(BM_IdleConcourse)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleDosMainMenu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flight)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
