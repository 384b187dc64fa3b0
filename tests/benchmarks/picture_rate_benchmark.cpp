// The window's picture rate in flight: how many different pictures a second
// the player sees, counted by reading the window back from the X server
// after every frame of the program's own loop (KsApplication_RunFrame, on
// the real clock) while a turn key is held, so that every flight frame
// changes the picture. One run of a flight gives, side by side:
//  - "start_pictures_per_second": the flight as it starts with the shipped
//    settings (the modern picture asked for), over its first seconds;
//  - "own_pictures_per_second": what it shows by itself after them (on a
//    device too slow for the modern picture, the classic one it switched
//    to, "switched_to_classic");
//  - "modern_pictures_per_second": the modern picture, asked for by the
//    player's Tab where the flight had switched away from it;
//  - "classic_pictures_per_second": the classic picture, the player's Tab.
// BM_PictureRate/0 flies the 1998 flight, BM_PictureRate/1 the 1994
// edition's DOS flight. Asserted: each phase measured what its name says
// (the modern phase drew modern frames and asked for the modern picture,
// the classic phase drew none and showed none, the window was read every
// frame), and the picture changed in the classic phase.
// Run it under xvfb-run (or tools/own_display.sh); VANTIS_BENCH_SECONDS sets
// each phase's length (default 4).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/application.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "port/flight/flight_loading.h"
#include "port/flight/flight_sim.h"
#include "program_run.h"
#include "remaster/driver/remaster.h"
#include "support/dos_installation.h"
#include "support/platform_events.h"
#include "support/window_readback.h"

namespace {

constexpr uint64_t kSetupStepUs = 33333;

double PhaseSeconds() {
  const char* text = std::getenv("VANTIS_BENCH_SECONDS");
  const double seconds = text ? std::atof(text) : 0.0;
  return seconds > 0.0 ? seconds : 4.0;
}

KsRemasterStatus Status() {
  KsRemasterStatus status = {};
  KsRemaster_Status(&status);
  return status;
}

// One phase: frames of the program's loop for the phase's length.
struct Phase {
  double seconds = 0;
  int frames = 0, reads = 0, changes = 0;
  int modern_frames = 0;   // frames that drew a modern frame
  int modern_visible = 0;  // frames that showed some of the modern picture
  int modern_asked = 0;    // frames with the modern picture asked for (not switched away)
  double PicturesPerSecond() const { return seconds > 0 ? changes / seconds : 0; }
};

bool Measure(Phase* phase, double seconds, std::string* why) {
  vantis_test::WindowChanges changes(g_ostrel.window.window);
  bool skip = false;
  const uint64_t start_ns = SDL_GetTicksNS();
  while (SDL_GetTicksNS() - start_ns < (uint64_t)(seconds * 1e9)) {
    if (!KsApplication_RunFrame() || !KsFlightSim_IsActive()) {
      *why = "the flight ended before it was measured";
      return false;
    }
    const KsRemasterStatus status = Status();
    ++phase->frames;
    phase->modern_frames += status.scene_ok;
    phase->modern_visible += status.modern_visible;
    phase->modern_asked += status.modern_requested && !status.modern_too_slow;
    if (!changes.Read(why, &skip)) return false;
  }
  phase->seconds = (double)(SDL_GetTicksNS() - start_ns) * 1e-9;
  phase->reads = changes.reads();
  phase->changes = changes.changes();
  return true;
}

void Tab() {
  vantis_test::PushKeyEvent(SDL_SCANCODE_TAB, true);
  KsApplication_RunFrame();
  vantis_test::PushKeyEvent(SDL_SCANCODE_TAB, false);
  KsApplication_RunFrame();
}

void BM_PictureRate(benchmark::State& state) {
  const bool dos = state.range(0) == 1;
  const vantis_test::FileTree ks94 = vantis_test::Ks94GameInstallation(vantis_test::FlightMission());
  vantis_bench::RunExtras extras;
  extras.modern_renderer = true;
  if (dos) {
    extras.ks94 = &ks94;
    extras.user_config = "version: 1\nflight:\n  version: \"ks94\"\n";
  }
  vantis_bench::ProgramRun run;
  const bool started = run.Start(1, vantis_test::FlightMission(), extras);
  vantis_bench::FlyFromRegistration(0);
  for (int frame = 0; started && frame < 600 && (!KsFlightSim_IsPlayerControl() || KsFlightLoading_Active());
       ++frame)
    KsApplication_RunFrameAt(kSetupStepUs);
  std::string why;
  Phase start, own, modern, classic;
  if (!started || !KsFlightSim_IsPlayerControl()) {
    state.SkipWithError(started ? "the flight never reached the player" : run.error());
  } else {
    const double seconds = PhaseSeconds();
    vantis_test::PushKeyEvent(SDL_SCANCODE_LEFT, true);  // a turn, held
    bool ok = true;
    for (auto _ : state) {
      ok = Measure(&start, seconds, &why) && Measure(&own, seconds, &why);
      const bool switched = Status().modern_too_slow != 0;
      if (ok && switched) Tab();  // the player asks for the modern picture again
      ok = ok && Measure(&modern, seconds, &why);
      if (ok) Tab();  // and for the classic one
      // The modern picture fades out over the next frames: the classic
      // phase starts once nothing of it shows.
      for (int frame = 0; ok && frame < 300 && Status().modern_visible; ++frame) KsApplication_RunFrame();
      ok = ok && Measure(&classic, seconds, &why);
      state.SetIterationTime(start.seconds + own.seconds + modern.seconds + classic.seconds);
      state.counters["switched_to_classic"] = switched;
    }
    vantis_test::PushKeyEvent(SDL_SCANCODE_LEFT, false);
    state.counters["start_pictures_per_second"] = start.PicturesPerSecond();
    state.counters["own_pictures_per_second"] = own.PicturesPerSecond();
    state.counters["modern_pictures_per_second"] = modern.PicturesPerSecond();
    state.counters["classic_pictures_per_second"] = classic.PicturesPerSecond();
    state.counters["modern_frames_per_second"] = modern.seconds > 0 ? modern.modern_frames / modern.seconds : 0;
    state.counters["own_loop_frames_per_second"] = own.seconds > 0 ? own.frames / own.seconds : 0;
    state.counters["modern_loop_frames_per_second"] = modern.seconds > 0 ? modern.frames / modern.seconds : 0;
    state.counters["classic_loop_frames_per_second"] = classic.seconds > 0 ? classic.frames / classic.seconds : 0;
    std::printf("%s flight on '%s': start %.1f, then its own %.1f, modern %.1f, classic %.1f window pictures a "
                "second\n",
                dos ? "1994 DOS" : "1998", Ostrel_RenderDeviceName(), start.PicturesPerSecond(),
                own.PicturesPerSecond(), modern.PicturesPerSecond(), classic.PicturesPerSecond());
    static char message[200];
    message[0] = 0;
    if (!ok) {
      std::snprintf(message, sizeof message, "%s", why.c_str());
    } else if (modern.modern_frames == 0 || modern.modern_asked < modern.frames) {
      std::snprintf(message, sizeof message,
                    "the modern phase did not show the modern picture (%d modern frames; asked for on %d of %d)",
                    modern.modern_frames, modern.modern_asked, modern.frames);
    } else if (classic.modern_frames > 0 || classic.modern_visible > 0 || classic.modern_asked > 0) {
      std::snprintf(message, sizeof message, "the classic phase drew or showed the modern picture on %d frames",
                    classic.modern_frames + classic.modern_visible);
    } else if (start.reads < start.frames || own.reads < own.frames || modern.reads < modern.frames ||
               classic.reads < classic.frames) {
      std::snprintf(message, sizeof message, "the window was not read every frame");
    } else if (classic.changes == 0) {
      std::snprintf(message, sizeof message, "the held turn did not change the classic picture");
    }
    if (message[0]) state.SkipWithError(message);
  }
  run.Stop();
  vantis_bench::LeaveRegistrationAlone();
}

}  // namespace

BENCHMARK(BM_PictureRate)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
