// The CPU time of a whole short process: `Vantis --help` against a process
// that only links SDL3 (tests/benchmarks/sdl_only), in the same run, so the
// ratio holds on a busy machine. The "ratio" counter of the Vantis row is its
// time over the yardstick's; the aim is under 1.5. Each iteration's time is
// the child's user plus system CPU time. Build the release build and run
// build/release/bin/startup_benchmark.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>

extern char** environ;

namespace {

double g_yardstick = 0;

// CPU seconds of one run of the program, or -1 when it fails.
double RunOnce(const char* program, const char* argument) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
  if (!argument) argv[1] = nullptr;
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  struct rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

double Measure(benchmark::State& state, const char* program, const char* argument) {
  double total = 0;
  for (auto _ : state) {
    double seconds = RunOnce(program, argument);
    if (seconds < 0) {
      state.SkipWithError("the program did not run or did not end with 0");
      return 0;
    }
    state.SetIterationTime(seconds);
    total += seconds;
  }
  return state.iterations() ? total / (double)state.iterations() : 0;
}

void BM_SdlOnly(benchmark::State& state) { g_yardstick = Measure(state, VANTIS_SDL_ONLY_EXE, nullptr); }

void BM_VantisHelp(benchmark::State& state) {
  double seconds = Measure(state, VANTIS_EXE, "--help");
  if (g_yardstick > 0) state.counters["ratio"] = seconds / g_yardstick;
}

}  // namespace

BENCHMARK(BM_SdlOnly)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VantisHelp)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
