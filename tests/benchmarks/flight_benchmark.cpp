// A whole flight frame of the program (the simulation, the picture and the
// presentation): the program's own chain over the synthetic flight
// installation flies the battle of the flight chain test (the player, four
// wingmen, four opponents, a two-minute clock) for 2,000 frames at a fixed
// 30 frames a second, in the 1998 engine (each display mode) or the DOS
// engine (the flight set to the 1994 or the 1993 edition, over that
// edition's synthetic installation), each with the classic picture alone or
// with the modern renderer drawing every frame as well (as the program
// starts, modern output shown). Aims, in the release build on this machine:
//  - "ms_per_frame", the main thread's CPU time per frame: under 4 ms for
//    the classic 1998 frame in mode 273, under 3 ms for the classic DOS
//    frame; the modern frames are reported against their classic twins;
//  - "peak_rss_mib", the process's peak resident memory: under 256 MiB in
//    the classic modes (the modern modes reported). It is the high-water mark
//    of the whole process, so a later benchmark's holds the earlier ones':
//    run one benchmark per process for its own, e.g.
//    --benchmark_filter='BM_FlightFrame/273/0/'.
// "over_classic": a modern run's process CPU per frame over its classic
// twin's, when the twin ran before it in the same process (below).
// Also "process_ms_per_frame" (with the GPU driver's and the audio's
// threads), and "modern_frames", the frames the modern renderer drew and
// showed: a modern run that shows fewer than nine in ten fails, and a
// classic run that shows any. "rss_growth_mib", the resident memory's growth
// from frame 300 to the last: a run where it passes 32 MiB fails (a longer
// flight: VANTIS_BENCH_FRAMES; the program's own clock, as a hand flight:
// VANTIS_BENCH_WALL=1; another window: VANTIS_BENCH_WINDOW=1440x1080).
// "rss_growth_second_half_mib", the growth over the second half alone (what
// the sanitizer build judges).
// The modern 1998 runs also report "peak_rss_aim_mib" (200) and
// "over_memory_aim", their peak over it, and "loaded_rss_mib", the resident
// memory when the flight reaches the player (loaded, no modern frame yet). BM_SanitizerFlightMemory (below)
// is the sanitizer build's modern 1998 flight against its 2 GB aim.
// Build the release build and run
// `xvfb-run build/release/bin/flight_benchmark` from build/release.
//
// Measured (release build, one benchmark per process, this machine shared
// with other builds: load average 20-25 on 4 cores, so upper bounds):
//                          ms_per_frame  process_ms_per_frame  peak_rss_mib
//   273/0 classic 1998         2.68            14.7               104
//   257/0 classic 1998         2.99            15.5               102
//   511/0 classic 1998         4.01            42.6               113
//   273/1 modern 1998          3.89           221                 265
//   273/2 classic DOS 1994     2.31            13.2               103
//   273/3 modern DOS 1993      2.17            25.2               116
//   273/4 classic DOS 1993     1.97            13.1               103
// (The run before measured 1.91 and 1.42 ms for 273/0 and 273/2.) The 4 ms
// aim is mode 273's; mode 511 draws through the emulated 3D device.
// The modern 1998 frame's process time is the software Vulkan driver
// drawing (2,000 frames took 445 CPU-seconds, 13 minutes of wall time under
// that load); its peak memory does not grow with frames (265 MiB after 60
// frames, 265 after 2,000). Where it goes (200-frame runs, process
// ms/frame): 214 as shipped; 128 with the temporal upscaler's native
// anti-aliasing off; 191 without ambient occlusion; 202 without shadows
// (also 68 MiB less: the 4096 x 4096 shadow atlas).
// The modern DOS frame (273/3) against its classic twin (273/4), 300-frame
// runs side by side on a machine at load 28 on 8 cores: 34-36 process
// ms/frame (about 2.2 times the classic 13.7-17) while the DOS frame was
// still uploaded and composed beneath the opaque modern picture; 24.5-30
// (1.6-2 times) since it is not. The rest is the modern scene's own passes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/application.h"
#include "game98/world/flight_display.h"
#include "port/config/render_settings.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/crt_random.h"
#include "program_run.h"
#include "remaster/core/remaster_config.h"
#include "remaster/driver/remaster.h"
#include "support/dos_installation.h"
#include "support/flight_installation.h"
#include "support/installations.h"

namespace {

constexpr uint64_t kStepUs = 33333;
constexpr int kFrames = 2000;

// The resident memory after the first frames (the caches filled, the
// pipelines compiled), and how much it may grow from there to the last
// frame. Measured (release, 640x480): 280.0 MiB at frame 300, 283.2 at
// frame 1,000 in the fixed step; 287 to 289 MiB over 10,000 frames (three
// minutes) on the program's clock; at 1440x1080, 405 to 415 MiB.
constexpr int kSettleFrames = 300;
constexpr double kGrowthMib = 32;

// The peak resident memory aimed at for the modern 1998 flight in the
// release build: reported against the run's own peak ("peak_rss_aim_mib",
// "over_memory_aim"), not asserted while the shipped picture is above it
// (269 to 270 MiB in 60-frame runs with the shipped 4096 x 4096 shadow
// atlas, 219 with a 2048 one; under 200 only with the atlas as D16 at 2048
// and the PBR pipelines made on first use, none of it shipped:
// tests/benchmarks/modern_frame_costs.md says where the memory goes).
constexpr double kModernPeakAimMib = 200;

// The sanitizer build's own aims for a modern 1998 flight
// (BM_SanitizerFlightMemory): its peak below 2 GB, and no growth that a
// longer flight would carry on. The sanitizer's allocator holds freed
// memory back for a while (its quarantine) and the software driver frees and
// allocates on its own threads every frame, so its settled figure moves by
// tens of MiB from one sample to the next (840 to 920 MiB over minutes);
// a growth that keeps on (the driver's memory held back without bound once
// grew by 1.3 MB a frame) passes the allowance in a few hundred frames.
constexpr double kSanitizerPeakMib = 2048;
constexpr double kSanitizerGrowthMib = 128;
constexpr int kSanitizerFrames = 600;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

// The process's resident memory now, in MiB.
double ResidentMib() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return (double)resident * (double)sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// The frames a run flies: kFrames, or VANTIS_BENCH_FRAMES when set (a
// shorter run to profile; its peak memory is not the 2,000-frame figure).
int FramesToFly(int frames_by_default = kFrames) {
  const char* text = std::getenv("VANTIS_BENCH_FRAMES");
  const int frames = text ? std::atoi(text) : 0;
  return frames > 0 ? frames : frames_by_default;
}

// The engine and the picture of a run. The DOS runs fly the 1994 edition,
// but the modern DOS picture and its classic twin fly the 1993 edition's
// flight: the modern renderer refuses the synthetic 1994 installation's one
// small model (its component tree lists two parts where most slots order
// three or four), as the program tests of the modern DOS flight find.
enum Variant : int { kClassic98, kModern98, kClassicDos, kModernDos93, kClassicDos93 };

// A DOS edition's installation with the flight of `mission` written over it.
vantis_test::FileTree WithDosFlight(vantis_test::FileTree base, bool edition93,
                                    const vantis_test::MissionFile& mission) {
  const vantis_test::FileTree flight = vantis_test::DosFlightInstallation(edition93, mission);
  for (const auto& [path, bytes] : flight.files()) base.Put(path, bytes);
  return base;
}

// The process CPU per frame of each classic run measured so far in this
// process, by display mode and variant, with the frames it flew: a modern
// run whose classic twin (the same mode, the same engine, as many frames)
// ran before it reports "over_classic", its process CPU per frame over the
// twin's, measured side by side in one run as the aims are stated (1998
// modern over classic: at most 5; DOS: at most 2). Run the pairs alone,
// e.g. --benchmark_filter='BM_FlightFrame/273/[01]/' or '/273/[34]/'.
struct ClassicFigure {
  int mode, variant, frames;
  double process_ms;
};
std::vector<ClassicFigure> g_classic_figures;

// The classic twin of a modern variant.
int ClassicTwin(int variant) {
  return variant == kModern98 ? kClassic98 : variant == kModernDos93 ? kClassicDos93 : -1;
}

// The temporal upscaler's modes by their settings value, and the names the
// configuration gives them.
const char* const kTemporalModes[] = {"off", "native_aa", "quality", "balanced", "performance"};
constexpr int kNativeMode = 1;

// Flies `variant` in display mode `mode` and reports its figures; with
// `temporal` of 0 or more the run's configuration sets that temporal mode,
// and the run fails unless the renderer draws with it. Its process CPU per
// frame, or -1 when the run failed.
double Fly(benchmark::State& state, int mode, int variant, int temporal = -1, int frames_by_default = kFrames) {
  vantis_test::MissionFile mission = vantis_test::FlightMission();
  // The clock outlasts the 2,000 frames; on the program's clock (below) a
  // frame can be shorter than the fixed step, so the clock is longer there.
  mission.time_limit = std::getenv("VANTIS_BENCH_WALL") ? 20 : 2;
  vantis_test::FileTree ks94, ks93;
  vantis_bench::RunExtras extras;
  extras.modern_renderer = variant == kModern98 || variant == kModernDos93;
  if (variant == kModernDos93 || variant == kClassicDos93) {
    ks93 = WithDosFlight(vantis_test::Ks93Installation(), true, mission);
    extras.ks93 = &ks93;
    extras.user_config = "version: 1\nflight:\n  version: \"ks93\"\n";
  } else if (variant == kClassicDos) {
    ks94 = WithDosFlight(vantis_test::Ks94Installation(), false, mission);
    extras.ks94 = &ks94;
    extras.user_config = "version: 1\nflight:\n  version: \"ks94\"\n";
  }
  // VANTIS_BENCH_CONFIG: config.yaml lines added to the run's own (e.g.
  // "render:\n  shadows:\n    mode: \"off\"\n"), to measure what a setting costs.
  if (const char* extra = std::getenv("VANTIS_BENCH_CONFIG"); extra && *extra)
    extras.user_config = (extras.user_config.empty() ? std::string("version: 1\n") : extras.user_config) + extra;
  if (temporal >= 0)
    extras.user_config = (extras.user_config.empty() ? std::string("version: 1\n") : extras.user_config) +
                         "render:\n  temporal_upscaling:\n    mode: \"" + kTemporalModes[temporal] + "\"\n";
  double process_ms = -1;
  vantis_bench::ProgramRun run;
  const bool started = run.Start(1, mission, extras);
  vantis_bench::FlyFromRegistration((uint16_t)mode);
  KsCrtRandom_Seed(1);

  for (int frame = 0; started && frame < 300 && !KsFlightSim_IsPlayerControl(); ++frame)
    KsApplication_RunFrameAt(kStepUs);
  if (!started || !KsFlightSim_IsPlayerControl()) {
    state.SkipWithError(started ? "the flight never reached the player" : run.error());
  } else {
    // The flight has loaded (the modern renderer's pipelines made, its
    // targets sized) and no modern frame is drawn yet: what the peak holds
    // beyond this came with the first frames (the shadow atlas, the
    // driver's shaders compiled at their first draw).
    const double loaded_mib = ResidentMib();
    int frames = 0, modern = 0;
    const int to_fly = FramesToFly(temporal >= 0 ? 150 : frames_by_default);
    // VANTIS_BENCH_WALL: the program's own clock, as a flight flown by hand
    // (presents do not wait for the GPU; a modern frame is drawn only when
    // the GPU has caught up), in place of the fixed step.
    const bool wall = std::getenv("VANTIS_BENCH_WALL") != nullptr;
    const int settle = std::min(kSettleFrames, to_fly / 4);
    double settled_mib = 0, halfway_mib = 0;
    vantis_bench::CpuMeter meter;
    for (auto _ : state) {
      meter.Start();
      for (frames = 0; frames < to_fly && KsFlightSim_IsActive(); ++frames) {
        if (!(wall ? KsApplication_RunFrame() : KsApplication_RunFrameAt(kStepUs))) break;
        if (frames == settle) settled_mib = ResidentMib();
        if (frames == settle + (to_fly - settle) / 2) halfway_mib = ResidentMib();
        KsRemasterStatus status = {};
        KsRemaster_Status(&status);
        modern += status.scene_ok && status.modern_visible;
      }
      meter.Stop();
      state.SetIterationTime(meter.thread_seconds);
    }
    // A flight that ended early measured something else: say why.
    if (frames < to_fly) {
      const std::string why = "the flight ended after " + std::to_string(frames) + " frames: " + run.last_box();
      state.SkipWithError(why.c_str());
    }
    // The modern runs measure frames the modern renderer drew and showed
    // (all but the first few, while its picture fades in); the classic
    // runs none. On the program's clock a modern frame is drawn only when
    // the GPU has finished the last one (the software driver: one frame in
    // 10 to 15 at 640x480 on a loaded machine), so there one in 50 will do.
    const int needed = wall ? frames / 50 : frames * 9 / 10;
    if (extras.modern_renderer ? modern < needed || modern == 0 : modern != 0) {
      const std::string why = "the modern renderer drew and showed " + std::to_string(modern) + " of " +
                              std::to_string(frames) + " frames";
      state.SkipWithError(why.c_str());
    }
    // Memory that grows with the frames: the resident size once the flight
    // has settled against its end. A flight flown for an hour must not end
    // with what a per-frame allocation or a cache without a bound would add.
    // The sanitizer build judges the second half of the flight alone: there
    // the first modern frames come late on the program's clock (the second
    // one after 600 frames, the memory rising until frame 800 of 4,000 and
    // flat from there), so frame 300 is not yet settled; a trend carries on
    // into the second half, a warm-up does not.
    const double last_mib = ResidentMib(), growth = last_mib - settled_mib;
    const bool halves = kSanitizerBuild && halfway_mib > 0;
    const int judged_from = halves ? settle + (to_fly - settle) / 2 : settle;
    const double judged = halves ? last_mib - halfway_mib : growth;
    if (frames > settle && judged > (kSanitizerBuild ? kSanitizerGrowthMib : kGrowthMib)) {
      const std::string why = "the resident memory grew by " + std::to_string((int)judged) + " MiB from frame " +
                              std::to_string(judged_from) + " to frame " + std::to_string(frames);
      state.SkipWithError(why.c_str());
    }
    state.counters["rss_growth_mib"] = growth;
    if (halfway_mib > 0) state.counters["rss_growth_second_half_mib"] = last_mib - halfway_mib;
    state.counters["modern_frames"] = modern;
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["frames"] = frames;
    state.counters["ms_per_frame"] = frames ? 1000.0 * meter.thread_seconds / frames : 0;
    state.counters["process_ms_per_frame"] = frames ? 1000.0 * meter.process_seconds / frames : 0;
    state.counters["peak_rss_mib"] = (double)usage.ru_maxrss / 1024.0;
    if (variant == kModern98 && !kSanitizerBuild) {
      state.counters["loaded_rss_mib"] = loaded_mib;
      state.counters["peak_rss_aim_mib"] = kModernPeakAimMib;
      state.counters["over_memory_aim"] = state.counters["peak_rss_mib"] / kModernPeakAimMib;
    }
    // A mode that the renderer did not draw with (a setting refused, or
    // replaced by cheaper ones for a software device) is not what the run
    // is named after.
    const KsRenderSettings* drawn = KsRemasterConfig_Effective();
    if (temporal >= 0 && (!drawn || drawn->temporal_upscaling_mode != temporal)) {
      const std::string why = std::string("the renderer did not draw with temporal mode ") + kTemporalModes[temporal];
      state.SkipWithError(why.c_str());
    } else if (!state.error_occurred()) {
      process_ms = state.counters["process_ms_per_frame"];
    }
    if (temporal >= 0) {
    } else if (!extras.modern_renderer && frames == to_fly) {
      g_classic_figures.push_back({mode, variant, frames, process_ms});
    } else if (extras.modern_renderer) {
      for (const ClassicFigure& twin : g_classic_figures)
        if (twin.mode == mode && twin.variant == ClassicTwin(variant) && twin.frames == frames && twin.process_ms > 0)
          state.counters["over_classic"] = process_ms / twin.process_ms;
    }
  }

  run.Stop();
  vantis_bench::LeaveRegistrationAlone();
  return process_ms;
}

void BM_FlightFrame(benchmark::State& state) { Fly(state, (int)state.range(0), (int)state.range(1)); }

// The modern 1998 frame (mode 273) in each temporal mode at the same output
// size, "over_native" its process CPU per frame over the native_aa run's of
// the same process (which runs first): an upscaling mode is aimed below 1.
// 150 frames a run unless VANTIS_BENCH_FRAMES says otherwise, so that the
// four runs take a few minutes; run them alone:
// --benchmark_filter=BM_ModernTemporalMode.
double g_native_ms = -1;
void BM_ModernTemporalMode(benchmark::State& state) {
  const int temporal = (int)state.range(0);
  const double ms = Fly(state, KS_FLIGHT_MODE_640x480x16, kModern98, temporal);
  if (temporal == kNativeMode) g_native_ms = ms;
  if (ms > 0 && g_native_ms > 0) state.counters["over_native"] = ms / g_native_ms;
}

// The modern 1998 flight in the sanitizer build (AddressSanitizer and
// UndefinedBehaviorSanitizer, -O1): its peak resident memory, the sanitizer's
// shadow memory and held-back allocations included, must stay below 2 GB,
// and its memory must not keep growing (kSanitizerGrowthMib over the second
// half of the flight). 600 frames by default (VANTIS_BENCH_FRAMES for a
// longer flight, VANTIS_BENCH_WALL=1 for the program's own clock as in a
// flight flown by hand). A benchmark, not a CI test: it takes minutes in the
// sanitizer build. Run alone, in that build:
//   tools/own_display.sh build/test/bin/flight_benchmark --benchmark_filter=BM_SanitizerFlightMemory
// In any other build it fails at once: it would measure something else.
void BM_SanitizerFlightMemory(benchmark::State& state) {
  if (!kSanitizerBuild) {
    state.SkipWithError("built without the address sanitizer: this measures the sanitizer build");
    for (auto _ : state) {
    }
    return;
  }
  Fly(state, KS_FLIGHT_MODE_640x480x16, kModern98, -1, kSanitizerFrames);
  if (state.error_occurred()) return;
  const double peak = state.counters["peak_rss_mib"];
  state.counters["peak_aim_mib"] = kSanitizerPeakMib;
  if (peak >= kSanitizerPeakMib) {
    const std::string why = "the sanitizer build's peak resident memory was " + std::to_string((int)peak) + " MiB";
    state.SkipWithError(why.c_str());
  }
}

}  // namespace

// One battle per mode and picture: the first 2,000 frames are the whole
// measurement. Each classic twin comes before its modern run. The DOS engine draws at 320 x 200 whatever the display mode.
BENCHMARK(BM_FlightFrame)
    ->Args({KS_FLIGHT_MODE_640x480, kClassic98})
    ->Args({KS_FLIGHT_MODE_640x480x16, kClassic98})
    ->Args({KS_FLIGHT_MODE_DIRECT3D, kClassic98})
    ->Args({KS_FLIGHT_MODE_640x480x16, kModern98})
    ->Args({KS_FLIGHT_MODE_640x480x16, kClassicDos})
    ->Args({KS_FLIGHT_MODE_640x480x16, kClassicDos93})
    ->Args({KS_FLIGHT_MODE_640x480x16, kModernDos93})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ModernTemporalMode)
    ->Arg(kNativeMode)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SanitizerFlightMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
