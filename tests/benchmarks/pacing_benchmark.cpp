// What a second of play costs the machine: the program's own frame loop
// (KsApplication_RunFrame, with its wait for the next frame, on the real
// clock) over the synthetic flight installation, for a few seconds of wall
// time on
//  - the idle concourse: a pilot registered, the concourse up, no input
//    (aim: at most 0.3 of a core here, on the software Vulkan driver);
//  - the idle DOS main menu: the same over the 1994 installation with the
//    DOS front end, a pilot registered by keys; asserted to be scene 30 with
//    its update running, no key or button arriving, no door opened by the
//    pointer, every present drawn in its changed region alone and, where
//    the device presents screens of pixels through the window surface,
//    put on the window that way (aim, asserted: no more than the idle 1998
//    concourse of the same run, within the measurement's tolerance below,
//    both loops at comparable frame rates; it runs after the concourse
//    case. Its "view_frames_per_second" counts the screen's own frames,
//    which its animated bystanders redraw every time, and must stay at the
//    view's rate: a menu that stopped animating would be cheap for the
//    wrong reason);
//  - a flight: the battle of the flight benchmark at the update rate of the
//    shipped configuration (unlocked) in the preferences' display mode, the
//    player at the controls and no input (aim: at most the display's rate
//    presented, and under 1.5 cores here); BM_Flight/0 with the classic
//    picture alone, BM_Flight/1 started with the modern renderer and its
//    picture, Tab pressed once it shows (aim, asserted against BM_Flight/0
//    of the same run: within kHiddenModernAim of its CPU per frame, no
//    modern frame shown or built, the classic picture presented).
// Measured (release build, load 12-29 on 8 cores): idle concourse 0.04-0.08
// cores; idle DOS main menu 0.16-0.19 before, 0.11-0.15 once an unchanged
// VGA frame was not composed again (about 5.5 of its 8.5 view frames a
// second still change pixels of the bystanders, each then a full-window
// composition of about 10 ms of CPU on the software driver), 0.055-0.084
// since such a change is uploaded and drawn in its region alone (load
// 19-31 on 6 cores, concourse 0.042-0.065 in the same runs; within the
// tolerance in 9 of 10 runs, the tenth 0.032 over; what is left is the
// copy of the whole window to the display, about 5 times a second).
// Where that is left (release build, 640x480, load 20-29 on 8 cores): the
// DOS menu 0.045-0.077 against the concourse 0.033-0.066 in the same runs,
// 0.010 over as a rule, of which its presents 0.009 and the music thread
// 0.004 more than at the concourse. The music thread's own work was the wave
// renderer's 127-tap output filter run on every output sample of silence, on
// both screens (about 0.018 of a core): it now skips its taps over a silent
// history, which gives the same output bit for bit; the music thread is
// 0.001-0.006 on both screens since (per-thread counters, below). Load 30-47
// on 8 cores, 29 runs: the concourse 0.020-0.034, the menu 0.028-0.045,
// -0.002 to 0.023 over it, 0.009 on average, all of it the presents: the
// main thread more, and the driver's other threads 0.002-0.004 (none at the
// concourse, which presents nothing), about 1.7 ms of CPU per present at
// 3.3-6.6 a second. A profile of the menu puts 80% of a present in the software
// driver: it sends the whole window to the X server with each present
// (MIT-SHM it uses only with DRI3, which the virtual X server lacks, and
// it takes no changed rectangles), asks the server for the window's size
// at each image it hands out, and its queue copies the whole image for
// the display. The animation is the screen's (both bystander frames chosen
// anew every view frame), so those presents stay. On that driver (and an X
// server without DRI3) a screen of pixels alone now goes to the window
// through SDL's window surface, its changed rectangle alone (about 0.2 ms
// of the main thread's CPU a present, against 1.7 ms and the driver's
// threads before), drawn and read back by the driver's threads in that
// rectangle alone (0.0015-0.0045 of a core). Load 34-42 on 8 cores, 10
// runs: the concourse 0.030-0.041, the menu 0.032-0.042; one run not
// compared (frame rates 38 and 54), of the other nine the menu from 0.004
// under the concourse to 0.011 over it, 0.003 over on average, which is
// about what the driver's threads spend on its presents.
// Flight after Tab 14-16 ms a frame against 15-19
// classic-only.
// Counters: "cores" (the process's CPU time, the GPU driver's and the
// audio's threads included, over the wall-clock time), "frames_per_second"
// (host frames run), "presented_per_second" (frames the compositor drew
// and presented; an unchanged frame is not drawn again), of them
// "partial_per_second" (drawn in their changed region alone),
// "window_surface_per_second" (put on the window through its window
// surface) and
// "pictures_per_second" (pictures the game presented to its DirectDraw
// primary, the same picture again included), "view_frames_per_second"
// (the game's own view frames), and the process's CPU by thread:
// "main_cores", "music_cores", "audio_device_cores" and
// "other_threads_cores" (the GPU driver's queue and rasterizers).
// The machine's other load counts into the wall time but not into the
// process's CPU time; run it a few times and compare like with like.
// Build the release build and run `xvfb-run build/release/bin/pacing_benchmark`
// from build/release.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/application.h"
#include "dos94/frontend/dos94_mainmenu.h"
#include "game98/frontend/mainmenu.h"
#include "game98/frontend/shellext.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/input.h"
#include "ostrel/platform/pacing.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/crt_random.h"
#include "port/legacy/ddraw_present.h"
#include "program_run.h"
#include "remaster/driver/remaster.h"
#include "support/flight_installation.h"
#include "support/platform_events.h"
#include "varnel/xactor.h"
#include "varnel/xview.h"

namespace {

// Wall-clock seconds of play measured; VANTIS_BENCH_PLAY_SECONDS=N measures
// longer (a profile of the measured play alone wants 20 or so).
double PlaySeconds() {
  static const double seconds = [] {
    const char* text = std::getenv("VANTIS_BENCH_PLAY_SECONDS");
    const double value = text ? std::atof(text) : 0;
    return value > 0 ? value : 3.0;
  }();
  return seconds;
}
// The host frames that bring the program to the measured screen.
constexpr uint64_t kSetupStepUs = 16667;
// How much the idle DOS main menu may cost over the idle 1998 concourse
// of the same run: the noise of comparing two 3-second figures on a loaded
// machine, not an allowance for the menu's work. Over 41 runs of the
// concourse (release build, load 34-47 on 8 cores) its figure had a
// standard deviation of 0.0044 of a core, so the difference of two such
// figures one of about 0.0063: the tolerance is two of those. (In the 32
// runs where both were compared the menu was 0.0021 over on average, with
// a standard deviation of 0.0047: 0.006 under to 0.013 over.)
constexpr double kMeasurementToleranceCores = 0.0125;
// An idle screen's cores follow the host frames the loop ran, which a
// loaded machine can hold well below the display's rate for a few seconds
// (24 to 58 a second in those runs and the 10 after them): two figures
// whose frame rates differ by more than this ratio are not compared, and
// the run says so (at load 34-46, 4 of 20 runs).
constexpr double kComparableFrameRates = 1.25;
// The DOS view runs about 8.3 frames a second, 5.3 at the least measured
// on a loaded machine (load 30-47 on 8 cores, where 7 failed 3 runs of
// 10); fewer than half its rate means the menu was not animating as a
// player sees it, and fewer than one changed picture a second that its
// bystanders stood still.
constexpr double kMinDosViewFramesPerSecond = 4.0;
constexpr double kMinDosPresentsPerSecond = 1.0;
// The idle concourse's cores and host frames a second in this run
// (negative: not measured).
double g_concourse_cores = -1, g_concourse_frames_per_second = -1;

double WallSeconds() { return vantis_bench::CpuSeconds(CLOCK_MONOTONIC); }

// The process's threads' CPU time by kind, from the scheduler's nanosecond
// account of each (/proc/self/task/TID/schedstat): the main thread, the
// music thread, the audio device's thread, and the rest (the GPU driver's
// queue and rasterizer threads, above all).
struct ThreadCpu {
  enum Kind { kMain, kMusic, kAudioDevice, kOther, kKinds };
  double seconds[kKinds] = {};
  static ThreadCpu Now() {
    ThreadCpu cpu;
    const std::string self = std::to_string(getpid());
    DIR* tasks = opendir("/proc/self/task");
    while (tasks) {
      const dirent* task = readdir(tasks);
      if (!task) break;
      if (task->d_name[0] == '.') continue;
      const std::string dir = std::string("/proc/self/task/") + task->d_name;
      std::ifstream stat(dir + "/schedstat"), comm(dir + "/comm");
      unsigned long long ns = 0;
      std::string name;
      if (!(stat >> ns) || !std::getline(comm, name)) continue;
      const Kind kind = self == task->d_name ? kMain
                        : name == "ks-sonary" ? kMusic
                        : name.rfind("SDLAudio", 0) == 0 ? kAudioDevice
                                                          : kOther;
      cpu.seconds[kind] += (double)ns / 1e9;
    }
    if (tasks) closedir(tasks);
    return cpu;
  }
};

// Runs the program's frame loop for PlaySeconds() of wall time while
// `still_up` holds, and reports the counters; returns the cores (negative
// when the screen ended early).
double MeasurePlay(benchmark::State& state, bool (*still_up)()) {
  double wall = 0;
  int frames = 0;
  int32_t view_frames = 0;
  uint64_t presented = 0, partial = 0, window_surface = 0, pictures = 0;
  vantis_bench::CpuMeter meter;
  ThreadCpu threads_before, threads_after;
  for (auto _ : state) {
    OstrelPresentStats before = {}, after = {};
    Ostrel_GetPresentStats(&before);
    const uint64_t first_picture = OstrelDx5_GetClassicFlightFrameSerial();
    const int32_t first_view_time = xview_Get_View_Time();
    const double start = WallSeconds();
    threads_before = ThreadCpu::Now();
    meter.Start();
    for (frames = 0; WallSeconds() - start < PlaySeconds() && still_up(); ++frames)
      if (!KsApplication_RunFrame()) break;
    meter.Stop();
    threads_after = ThreadCpu::Now();
    view_frames = xview_Get_View_Time() - first_view_time;
    wall = WallSeconds() - start;
    Ostrel_GetPresentStats(&after);
    presented = after.compositions - before.compositions;
    partial = after.partial - before.partial;
    window_surface = after.window_surface - before.window_surface;
    pictures = OstrelDx5_GetClassicFlightFrameSerial() - first_picture;
    state.SetIterationTime(wall);
  }
  if (wall < PlaySeconds()) {
    state.SkipWithError("the screen ended before it was measured");
    return -1;
  }
  state.counters["cores"] = meter.process_seconds / wall;
  state.counters["frames_per_second"] = frames / wall;
  state.counters["presented_per_second"] = (double)presented / wall;
  state.counters["partial_per_second"] = (double)partial / wall;
  state.counters["window_surface_per_second"] = (double)window_surface / wall;
  state.counters["pictures_per_second"] = (double)pictures / wall;
  state.counters["view_frames_per_second"] = view_frames / wall;
  state.counters["display_hz"] = Ostrel_PresentationRate();
  const char* kThreadCounters[ThreadCpu::kKinds] = {"main_cores", "music_cores", "audio_device_cores",
                                                    "other_threads_cores"};
  for (int kind = 0; kind < ThreadCpu::kKinds; ++kind)
    state.counters[kThreadCounters[kind]] = (threads_after.seconds[kind] - threads_before.seconds[kind]) / wall;
  return meter.process_seconds / wall;
}

// The process's CPU milliseconds per host frame of a measured play.
double MsPerFrame(benchmark::State& state) {
  const double frames = state.counters["frames_per_second"];
  const double ms = frames > 0 ? 1000.0 * state.counters["cores"] / frames : 0;
  state.counters["ms_per_frame"] = ms;
  return ms;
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
  g_concourse_cores = MeasurePlay(state, [] { return xview_Get_View_Update_Function() == mainmenu_end_View; });
  g_concourse_frames_per_second = state.counters["frames_per_second"];
}

// The DOS concourse's scene, and host frames of the measured play that
// brought a key or a button (none may: the menu is idle).
constexpr int kDosMainMenuScene = 30;
int g_pressed_frames = 0;

bool DosMainMenuUp() {
  const OstrelInputSnapshot* input = Ostrel_InputSnapshot();
  g_pressed_frames += input && (input->key_event_count || input->buttons_down || input->buttons_pressed);
  return shellext_Get_Cur_Scene() == kDosMainMenuScene && xview_Get_View_Update_Function() == Dos94_MainMenu_end_view;
}

void BM_IdleDosMainMenu(benchmark::State& state) {
  const vantis_test::FileTree ks94 = vantis_test::Ks94GameInstallation(vantis_test::FlightMission());
  vantis_bench::ProgramRun run;
  if (!run.Start(1, vantis_test::FlightMission(), vantis_bench::DosFrontEnd(&ks94))) {
    state.SkipWithError(run.error());
    return;
  }
  if (!vantis_bench::RegisterIntoDosMainMenu(kSetupStepUs) || shellext_Get_Cur_Scene() != kDosMainMenuScene) {
    state.SkipWithError("the DOS main menu (scene 30) did not open");
    return;
  }
  g_pressed_frames = 0;
  const double cores = MeasurePlay(state, DosMainMenuUp);
  if (cores < 0) return;
  int open_doors = 0;
  for (int door = 0; door < 6; ++door) open_doors += Dos94_MainMenu_Door(door) && Dos94_MainMenu_Door(door)->state != 0;
  const double presents = state.counters["presented_per_second"];
  state.counters["concourse_cores"] = g_concourse_cores;
  state.counters["over_concourse_cores"] = cores - g_concourse_cores;
  static char message[160];
  message[0] = 0;
  if (g_pressed_frames > 0 || open_doors > 0) {
    std::snprintf(message, sizeof message, "not idle: %d frames brought input, %d doors open", g_pressed_frames,
                  open_doors);
  } else if (state.counters["view_frames_per_second"] < kMinDosViewFramesPerSecond) {
    std::snprintf(message, sizeof message, "the DOS main menu did not animate at its view's rate (%.1f frames a second)",
                  (double)state.counters["view_frames_per_second"]);
  } else if (presents < kMinDosPresentsPerSecond) {
    std::snprintf(message, sizeof message, "the bystanders changed %.1f pictures a second", presents);
  } else if (state.counters["partial_per_second"] < presents) {
    std::snprintf(message, sizeof message, "%.1f of %.1f presents a second composed the whole window",
                  presents - state.counters["partial_per_second"], presents);
  } else if (g_ostrelGpu.window_surface_presents && state.counters["window_surface_per_second"] < presents) {
    std::snprintf(message, sizeof message, "%.1f of %.1f presents a second went through the swapchain",
                  presents - state.counters["window_surface_per_second"], presents);
  } else if (g_concourse_cores < 0) {
    std::snprintf(message, sizeof message, "no idle concourse in this run to compare with (run both Idle cases)");
  } else if (const double fps = state.counters["frames_per_second"];
             fps > kComparableFrameRates * g_concourse_frames_per_second ||
             g_concourse_frames_per_second > kComparableFrameRates * fps) {
    std::snprintf(message, sizeof message,
                  "the load held the frame loops to %.1f (concourse) and %.1f (menu) frames a second: not "
                  "comparable, run again",
                  g_concourse_frames_per_second, fps);
  } else if (cores > g_concourse_cores + kMeasurementToleranceCores) {
    std::snprintf(message, sizeof message,
                  "the idle DOS main menu costs %.3f cores against %.3f for the idle 1998 concourse (+%.4f for the "
                  "measurement)",
                  cores, g_concourse_cores, kMeasurementToleranceCores);
  }
  if (message[0]) state.SkipWithError(message);
}

// The flight's picture: the classic one alone, or the program started with
// the modern renderer (the modern picture shown) and Tab pressed once the
// flight is the player's, the classic picture shown from then on.
enum FlightPicture : int { kClassicOnly = 0, kModernHiddenByTab = 1 };
// After Tab the flight may cost this much of the classic-only flight's
// process CPU per host frame. Per frame, because on a loaded machine the
// two flights run at different frame rates, and the cores follow the rate;
// both figures are reported ("ms_per_frame", "cores").
constexpr double kHiddenModernAim = 1.10;
// The classic-only flight's cores and CPU milliseconds per host frame in
// this run (negative: not measured).
double g_classic_flight_cores = -1, g_classic_flight_ms = -1;
// Host frames of the measured flight on which the modern picture showed or
// a modern scene was built.
int g_modern_frames = 0;

// Runs host frames until the modern picture is shown, presses Tab and runs
// them until the modern picture is gone; whether both happened.
bool HideTheModernPicture() {
  KsRemasterStatus status = {};
  bool shown = false;
  for (int frame = 0; frame < 300 && !shown; ++frame) {
    KsApplication_RunFrameAt(kSetupStepUs);
    shown = KsRemaster_Status(&status)->scene_ok && status.blend_value >= 1.0f;
  }
  if (!shown) return false;
  vantis_test::PressKey(SDLK_TAB, SDL_SCANCODE_TAB);
  for (int frame = 0; frame < 120; ++frame) {
    KsApplication_RunFrameAt(kSetupStepUs);
    if (!KsRemaster_Status(&status)->modern_requested && !status.modern_visible && !status.scene_ok) return true;
  }
  return false;
}

void BM_Flight(benchmark::State& state) {
  const int picture = (int)state.range(0);
  vantis_test::MissionFile mission = vantis_test::FlightMission();
  vantis_bench::RunExtras extras;
  extras.modern_renderer = picture == kModernHiddenByTab;
  vantis_bench::ProgramRun run;
  const bool started = run.Start(1, mission, extras);
  vantis_bench::FlyFromRegistration(0);
  KsCrtRandom_Seed(1);
  for (int frame = 0; started && frame < 300 && !KsFlightSim_IsPlayerControl(); ++frame)
    KsApplication_RunFrameAt(kSetupStepUs);
  if (!started || !KsFlightSim_IsPlayerControl()) {
    state.SkipWithError(started ? "the flight never reached the player" : run.error());
  } else if (picture == kModernHiddenByTab && !HideTheModernPicture()) {
    state.SkipWithError("the modern picture was not shown, or Tab did not hide it");
  } else if (picture == kClassicOnly) {
    g_classic_flight_cores = MeasurePlay(state, [] { return KsFlightSim_IsActive() != 0; });
    g_classic_flight_ms = MsPerFrame(state);
  } else {
    g_modern_frames = 0;
    const double cores = MeasurePlay(state, [] {
      KsRemasterStatus status = {};
      g_modern_frames += KsRemaster_Status(&status)->modern_visible || status.scene_ok;
      return KsFlightSim_IsActive() != 0;
    });
    state.counters["modern_frames"] = g_modern_frames;
    state.counters["classic_only_cores"] = g_classic_flight_cores;
    state.counters["classic_only_ms_per_frame"] = g_classic_flight_ms;
    static char message[160];
    message[0] = 0;
    if (cores < 0) {
    } else if (g_modern_frames > 0) {
      std::snprintf(message, sizeof message, "the hidden modern picture showed or was built on %d frames",
                    g_modern_frames);
    } else if (state.counters["pictures_per_second"] < 0.5 * state.counters["frames_per_second"]) {
      std::snprintf(message, sizeof message, "the classic picture was not presented after Tab");
    } else if (g_classic_flight_cores < 0) {
      std::snprintf(message, sizeof message, "no classic-only flight in this run to compare with");
    } else if (MsPerFrame(state) > kHiddenModernAim * g_classic_flight_ms) {
      std::snprintf(message, sizeof message,
                    "after Tab the flight costs %.2f ms a frame (%.3f cores) against %.2f (%.3f) classic-only",
                    MsPerFrame(state), cores, g_classic_flight_ms, g_classic_flight_cores);
    }
    if (message[0]) state.SkipWithError(message);
  }
  run.Stop();
  vantis_bench::LeaveRegistrationAlone();
}

}  // namespace

BENCHMARK(BM_IdleConcourse)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleDosMainMenu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flight)->Arg(kClassicOnly)->Arg(kModernHiddenByTab)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
