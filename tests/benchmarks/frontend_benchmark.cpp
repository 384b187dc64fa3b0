// The front end's CPU cost per frame through the program's own chain (the
// run loop, the port, the front end's scenes, the framework and the
// presentation) over the synthetic flight installation:
//  - a screen with its animations: registration, as the front end opens it
//    first with the intro skipped, and the concourse, after a pilot
//    registered by typing a name (aim under 0.5 ms per frame);
//  - a film: the company logo and the first film of the intro chain, as the
//    intro reaches them (aim under 1 ms per frame).
//  - the DOS front end (the front end set to the 1994 edition, over the
//    synthetic 1994 installation): registration, as it opens first with
//    the intro skipped, and the main menu, after a pilot registered (aim
//    under 1 ms per frame);
//  - the settings overlay open over the concourse (the game paused behind
//    it; aim under 2 ms per frame: the toolkit's frame of the settings page,
//    about 0.2 ms in ui_benchmark, and the composition of the overlay over
//    the still picture).
// The program is stepped at a 60 Hz display's rate as fast as it can.
// The framework draws a view frame only every 27 ticks of 4 ms (about one
// host frame in seven); every host frame presents. Counters: host frames
// and the framework's view frames measured; the main thread's CPU time per
// host frame ("ms_per_frame"); the whole process's per host frame
// ("process_ms_per_frame", with the GPU driver's and the audio's threads);
// the main thread's per host frame with the game's clock standing still
// ("still_ms_per_frame": the run loop's and the window's share of
// "ms_per_frame", the same picture presented again); and the main thread's
// time beyond that share per view frame ("game_ms_per_view_frame": the
// screen's own work for one of its pictures).
// Build the release build and run `xvfb-run build/release/bin/frontend_benchmark`
// from build/release.
#include <benchmark/benchmark.h>

#include "app/application.h"
#include "app/settings/settings_menu.h"
#include "dos94/frontend/dos94_mainmenu.h"
#include "dos94/frontend/dos94_register.h"
#include "game98/films/intro1.h"
#include "game98/films/logo640.h"
#include "game98/films/title.h"
#include "game98/frontend/mainmenu.h"
#include "game98/frontend/register.h"
#include "ostrel/platform/core.h"
#include "program_run.h"
#include "support/dos_installation.h"
#include "support/platform_events.h"
#include "varnel/xview.h"

namespace {

constexpr uint64_t kStepUs = 16667;
// Host frames measured on a screen: ten seconds.
constexpr int kScreenFrames = 600;
// Host frames of the window's share (as many, so its noise stays as small).
constexpr int kStillFrames = kScreenFrames;

bool RunUntilScreen(VarnelViewUpdateFunction screen, int frames) {
  return vantis_bench::RunUntilScreen(screen, frames, kStepUs);
}

// Runs up to `frames` host frames while `screen` stays up, and reports them.
// First, the window's share: frames through the same chain with the game's
// clock standing still, so the screen's picture is presented again while
// its scenes and films do not advance (nor close).
void Measure(benchmark::State& state, VarnelViewUpdateFunction screen, int frames) {
  const int32_t still_view_time = xview_Get_View_Time();
  vantis_bench::CpuMeter still;
  still.Start();
  for (int i = 0; i < kStillFrames; ++i) KsApplication_RunFrameAt(0);
  still.Stop();
  const int32_t still_view_frames = xview_Get_View_Time() - still_view_time;

  int run = 0;
  int32_t view_frames = 0;
  vantis_bench::CpuMeter meter;
  for (auto _ : state) {
    // The view time starts again with the next screen: the screen's own is
    // the last one seen while it was up.
    const int32_t view_start = xview_Get_View_Time();
    int32_t view_end = view_start;
    meter.Start();
    for (run = 0; run < frames && xview_Get_View_Update_Function() == screen; ++run) {
      if (!KsApplication_RunFrameAt(kStepUs)) break;
      if (xview_Get_View_Update_Function() == screen) view_end = xview_Get_View_Time();
    }
    meter.Stop();
    view_frames = view_end - view_start;
    state.SetIterationTime(meter.thread_seconds);
  }
  if (run < 30 || still_view_frames != 0) {
    state.SkipWithError(run < 30 ? "the screen closed before it was measured" : "the screen ran with its clock still");
    return;
  }
  state.counters["frames"] = run;
  state.counters["view_frames"] = view_frames;
  state.counters["ms_per_frame"] = 1000.0 * meter.thread_seconds / run;
  state.counters["process_ms_per_frame"] = 1000.0 * meter.process_seconds / run;
  const double still_per_frame = still.thread_seconds / kStillFrames;
  state.counters["still_ms_per_frame"] = 1000.0 * still_per_frame;
  // What the screen itself costs for each of its view frames: the main
  // thread's time beyond the window's share of the same host frames.
  state.counters["game_ms_per_view_frame"] =
      view_frames > 0 ? 1000.0 * (meter.thread_seconds - still_per_frame * run) / view_frames : 0;
}

enum Screen : int { kRegistration, kConcourse };

void BM_FrontendScreen(benchmark::State& state) {
  vantis_bench::ProgramRun run;
  if (!run.Start(1)) {
    state.SkipWithError(run.error());
    return;
  }
  VarnelViewUpdateFunction screen = register_end_View;
  if (state.range(0) == kConcourse) {
    screen = mainmenu_end_View;
    if (!vantis_bench::RegisterIntoConcourse(kStepUs)) {
      state.SkipWithError("the concourse did not open");
      return;
    }
  } else if (!RunUntilScreen(register_end_View, 600)) {
    state.SkipWithError("registration did not open");
    return;
  }
  Measure(state, screen, kScreenFrames);
}

// The DOS front end's first screen with the intro skipped, and its main
// menu after a pilot "ACE" registered (the name typed, the pointer walked to
// the door and Enter pressed there).
void BM_DosFrontendScreen(benchmark::State& state) {
  const vantis_test::FileTree ks94 = vantis_test::Ks94GameInstallation(vantis_test::FlightMission());
  vantis_bench::ProgramRun run;
  if (!run.Start(1, vantis_test::FlightMission(), vantis_bench::DosFrontEnd(&ks94))) {
    state.SkipWithError(run.error());
    return;
  }
  if (!RunUntilScreen(Dos94_register_end_View, 600)) {
    state.SkipWithError("the DOS registration did not open");
    return;
  }
  VarnelViewUpdateFunction screen = Dos94_register_end_View;
  if (state.range(0) == kConcourse) {
    screen = Dos94_MainMenu_end_view;
    for (const char* letter : {"a", "c", "e"}) {
      vantis_test::TypeText(letter);
      for (int i = 0; i < 12; ++i) KsApplication_RunFrameAt(kStepUs);
    }
    for (SDL_Keycode key : {SDLK_LEFT, SDLK_LEFT, SDLK_LEFT, SDLK_RETURN}) {
      vantis_test::PressKey(key, key == SDLK_LEFT ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RETURN);
      for (int i = 0; i < 12; ++i) KsApplication_RunFrameAt(kStepUs);
    }
    if (!RunUntilScreen(screen, 600)) {
      state.SkipWithError("the DOS main menu did not open");
      return;
    }
  }
  Measure(state, screen, kScreenFrames);
}

// The settings overlay over the concourse: each host frame draws the page
// and composes the overlay over the paused game's picture.
void BM_SettingsOverlay(benchmark::State& state) {
  vantis_bench::RunExtras extras;
  extras.settings_overlay = true;
  vantis_bench::ProgramRun run;
  if (!run.Start(1, vantis_test::FlightMission(), extras)) {
    state.SkipWithError(run.error());
    return;
  }
  if (!vantis_bench::RegisterIntoConcourse(kStepUs)) {
    state.SkipWithError("the concourse did not open");
    return;
  }
  KsSettingsMenu_Show();
  for (int i = 0; i < 10; ++i) KsApplication_RunFrameAt(kStepUs);
  if (!KsSettingsMenu_Open()) {
    state.SkipWithError("the overlay did not open");
    return;
  }
  int run_frames = 0;
  vantis_bench::CpuMeter meter;
  for (auto _ : state) {
    meter.Start();
    for (run_frames = 0; run_frames < kScreenFrames && KsSettingsMenu_Open(); ++run_frames)
      if (!KsApplication_RunFrameAt(kStepUs)) break;
    meter.Stop();
    state.SetIterationTime(meter.thread_seconds);
  }
  state.counters["frames"] = run_frames;
  state.counters["ms_per_frame"] = run_frames ? 1000.0 * meter.thread_seconds / run_frames : 0;
  state.counters["process_ms_per_frame"] = run_frames ? 1000.0 * meter.process_seconds / run_frames : 0;
}

enum Film : int { kLogo, kFirstFilm };

void BM_Film(benchmark::State& state) {
  vantis_bench::ProgramRun run;
  if (!run.Start(0)) {
    state.SkipWithError(run.error());
    return;
  }
  // The logo is measured from its second view frame (its first picture
  // shown), the first film from its third (the crawl between them is cut short to its last frames).
  VarnelViewUpdateFunction film = Logo640_end_View;
  bool reached = false;
  for (int i = 0; i < 120 && !reached; ++i) {
    reached = xview_Get_View_Update_Function() == film && xview_Get_View_Time() >= 1;
    if (!reached && !KsApplication_RunFrameAt(kStepUs)) break;
  }
  if (reached && state.range(0) == kFirstFilm) {
    reached = RunUntilScreen(title_end_View, 120);
    g_titleFilmTime = 680;
    film = Intro1_end_View;
    reached = reached && RunUntilScreen(film, 300);
  }
  if (!reached) {
    state.SkipWithError("the film did not open");
    return;
  }
  Measure(state, film, kScreenFrames);
}

}  // namespace

BENCHMARK(BM_FrontendScreen)->Arg(kRegistration)->Arg(kConcourse)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DosFrontendScreen)->Arg(kRegistration)->Arg(kConcourse)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsOverlay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Film)->Arg(kLogo)->Arg(kFirstFilm)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
