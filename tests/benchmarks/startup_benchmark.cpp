// The program's start against a yardstick process that only links SDL3
// (tests/benchmarks/sdl_only), in the same run, so the ratio holds on a busy
// machine; the "ratio" counter of each Vantis row is its time over its
// yardstick's.
//  - The CPU time of a whole short process: `Vantis --help` against the
//    yardstick that prints a line (aim: a ratio under 1.5). Each
//    iteration's time is the child's user plus system CPU time.
//  - The wall time from the process's start to its first presented frame of
//    the logo: Vantis over the synthetic installation, with its intro,
//    against the yardstick that opens a window and presents one frame (aim:
//    under 300 ms; the program's first frame after its start under 1 s of
//    wall time on this machine's software Vulkan driver). The frame is seen from outside, as the player sees it:
//    the window's centre read back from the X server until it shows the
//    colour of the logo's square, which the yardstick's frame shares. The
//    "cpu_ms" counter is the child's CPU time up to then.
// Build the release build and run
// `SDL_AUDIO_DRIVER=dummy xvfb-run build/release/bin/startup_benchmark` (without
// an audio device the program stops before its first frame).
//
// Measured (release build, this machine shared with other builds at load
// average 23-24 on 4 cores), two runs: `Vantis --help` 98.7 and 79.8 ms of
// CPU, ratio 1.45 and 1.31; the first frame of the logo 2,172 and 2,558 ms
// of wall time (890 and 855 ms of CPU) against the yardstick's 1,822 and
// 1,197 ms (569 and 517 ms of CPU). Where the wall time goes (the program
// timestamped in five starts, wall / CPU, medians or ranges): the
// process reaches main at 147 / 91 ms; SDL's subsystems and the window take
// 86 / 63 ms; the GPU device (SDL's Vulkan driver probe, then the device, on
// the software driver, as in the yardstick) 357-1,085 / 274-705 ms; the
// configuration, the installation checks and the UI font 21-39 ms of CPU;
// the modern renderer, the music system and the runtime 17-46 ms. The logo
// scene opens in the third frame; its first picture comes one framework
// frame later (27 ticks of 4 ms, eight frames at 60 Hz), and that frame
// costs 102-144 ms of CPU, nearly all of it the software driver compiling
// the compositor's draw at its first use. The least loaded start showed the
// logo at 948 ms. No work of the program's own start was found done twice
// or early enough to matter beside the driver's.
//
// Measured on the quiet machine (release build, load average 4 on 8 cores,
// `SDL_AUDIO_DRIVER=dummy`), two runs of ten starts: the first frame of the
// logo 499 and 501 ms of wall time (437 and 434 ms of CPU) against the
// yardstick's 227 and 230 ms: under the 1 s aim.
//
// The installation holds the soundtrack's tracks 2, 3 and 7, as a player's
// does: without them the start never opened the audio decoder, and the
// benchmark missed what a player's start paid for checking them (the
// decoder's libraries, 160-420 ms of wall time at load 12-17). That check
// now waits for the first question about CD music. Alternating single
// starts with the tracks (release, medians): at load average 20-22 on 8
// cores the logo 1,209 ms before and 856 ms after, the yardstick 548 ms
// (2.21x, 1.56x); at load 4, 634 and 548 ms against 262 ms (2.42x, 2.09x).
// The 1.5x aim (the "ratio" counter) is reported, not asserted: it is not
// met on the quiet machine, and single starts at load 20 range from 1.0x to
// 2.6x.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/flight_installation.h"
#include "support/installations.h"
#include "support/temp_dir.h"

// Xlib's macros clash with other names: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// The first frame a child presents, as the X server shows it.
struct FirstFrame {
  double seconds = -1;     // from the spawn to the frame; -1 when it never came
  double cpu_seconds = 0;  // the child's CPU time then
};

// The colour of the synthetic logo's square (colour 13 of the shell
// palette), which the yardstick's frame shares.
constexpr int kSquare[3] = {13, 242, 91};

int g_xError = 0;
int RecordXError(Display*, XErrorEvent* event) {
  g_xError = event->error_code;
  return 0;
}

// The top-level window of process `pid`, or 0 while it has none.
::Window WindowOf(Display* display, pid_t pid) {
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  ::Window root = 0, parent = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && format == 32 && items == 1 && (pid_t)*reinterpret_cast<unsigned long*>(data) == pid)
      found = children[i];
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

// Whether the centre of the window shows the square's colour.
bool CentreShowsSquare(Display* display, ::Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
  XImage* image =
      XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  const int rgb[3] = {(int)((p >> 16) & 0xff), (int)((p >> 8) & 0xff), (int)(p & 0xff)};
  for (int c = 0; c < 3; ++c)
    if (rgb[c] < kSquare[c] - 16 || rgb[c] > kSquare[c] + 16) return false;
  return true;
}

// The child's user plus system CPU seconds so far.
double ChildCpuSeconds(pid_t pid) {
  FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!stat) return 0;
  char text[1024] = "";
  const size_t length = std::fread(text, 1, sizeof text - 1, stat);
  std::fclose(stat);
  text[length] = 0;
  // The fields after the program's name, which ends at the last ')'.
  const char* fields = std::strrchr(text, ')');
  unsigned long user = 0, system = 0;
  if (!fields || std::sscanf(fields + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
    return 0;
  return (double)(user + system) / (double)sysconf(_SC_CLK_TCK);
}

// Starts `argv` with its own per-user folder under `home` and waits (up to
// 20 s) until its window shows the square; the child is ended then.
FirstFrame TimeToFirstFrame(Display* display, std::vector<std::string> argv, const std::string& home) {
  std::vector<std::string> env_text = {"XDG_DATA_HOME=" + home + "/data", "XDG_CONFIG_HOME=" + home + "/config"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 && std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
      env_text.push_back(*e);
  std::vector<char*> env, args;
  for (std::string& text : env_text) env.push_back(text.data());
  env.push_back(nullptr);
  for (std::string& text : argv) args.push_back(text.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  FirstFrame frame;
  pid_t pid = -1;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return frame;
  XErrorHandler previous = XSetErrorHandler(RecordXError);
  ::Window window = 0;
  int status = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;  // it ended before showing anything
      break;
    }
    if (!window) window = WindowOf(display, pid);
    if (window && CentreShowsSquare(display, window)) {
      frame.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      frame.cpu_seconds = ChildCpuSeconds(pid);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return frame;
}

double g_firstFrameYardstick = 0;

// Mean wall seconds to the first frame over the iterations, or -1.
double MeasureFirstFrame(benchmark::State& state, const std::vector<std::string>& argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    state.SkipWithError("no X display");
    return -1;
  }
  vantis_test::TempDir home;
  double total = 0, cpu = 0;
  for (auto _ : state) {
    const FirstFrame frame = TimeToFirstFrame(display, argv, home.path());
    if (frame.seconds < 0) {
      state.SkipWithError("the window never showed the frame");
      XCloseDisplay(display);
      return -1;
    }
    state.SetIterationTime(frame.seconds);
    total += frame.seconds;
    cpu += frame.cpu_seconds;
  }
  XCloseDisplay(display);
  const double runs = (double)state.iterations();
  state.counters["cpu_ms"] = 1000.0 * cpu / runs;
  return total / runs;
}

void BM_SdlOnlyFirstFrame(benchmark::State& state) {
  g_firstFrameYardstick = MeasureFirstFrame(state, {VANTIS_SDL_ONLY_EXE, "--present"});
}

void BM_VantisLogoFirstFrame(benchmark::State& state) {
  vantis_test::TempDir data;
  // With the soundtrack's tracks, as a player's installation has them: the
  // start pays for whatever it does with them before the first picture.
  if (!vantis_test::Ks98FlightInstallation().WriteTo(data.Path("ks98")) ||
      !vantis_test::AddSoundtrack(data.Path("ks98"), {2, 3, 7})) {
    state.SkipWithError("cannot write the installation");
    return;
  }
  const double seconds = MeasureFirstFrame(state, {VANTIS_EXE, "--ks98-data", data.Path("ks98")});
  if (seconds > 0 && g_firstFrameYardstick > 0) state.counters["ratio"] = seconds / g_firstFrameYardstick;
}

}  // namespace

BENCHMARK(BM_SdlOnly)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VantisHelp)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlOnlyFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VantisLogoFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
