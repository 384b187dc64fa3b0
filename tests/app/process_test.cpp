// The built program as a player starts it: a separate process, its output
// streams, its window on the X server and its exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/launch_options.h"
#include "ostrel/window.h"

// Xlib's macros clash with the test framework's names: include it last.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

struct Process {
  pid_t pid = -1;
  std::string out_path, err_path;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Process Start(std::vector<std::string> args) {
  static int counter = 0;
  Process p;
  std::string base = ::testing::TempDir() + "vantis_proc_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  p.out_path = base + ".out";
  p.err_path = base + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, p.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, p.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  args.insert(args.begin(), VANTIS_EXE);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  setenv("SDL_AUDIO_DRIVER", "dummy", 1);
  EXPECT_EQ(posix_spawn(&p.pid, VANTIS_EXE, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return p;
}

// Exit code, or -1 when the process did not end in time (it is then killed).
int Wait(const Process& p, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    pid_t r = waitpid(p.pid, &status, WNOHANG);
    if (r == p.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(p.pid, SIGKILL);
  waitpid(p.pid, &status, 0);
  return -1;
}

// The process that owns a window, from the _NET_WM_PID property SDL sets (0 when absent).
long WindowPid(Display* display, Window window) {
  Atom property = XInternAtom(display, "_NET_WM_PID", True);
  if (property == None) return 0;
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && count == 1 && format == 32)
    pid = (long)*reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return pid;
}

// A window with this title belonging to this process (tests run side by side on one X server).
Window FindWindowNamed(Display* display, Window parent, const char* name, pid_t pid) {
  char* window_name = nullptr;
  if (XFetchName(display, parent, &window_name) && window_name) {
    bool match = std::string(window_name) == name && WindowPid(display, parent) == (long)pid;
    XFree(window_name);
    if (match) return parent;
  }
  Window root, up, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) found = FindWindowNamed(display, children[i], name, pid);
    if (children) XFree(children);
  }
  return found;
}

Window WaitForWindow(Display* display, const char* name, pid_t pid, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    Window w = FindWindowNamed(display, DefaultRootWindow(display), name, pid);
    if (w) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable) return w;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

void SendClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

}  // namespace

TEST(VantisProcess, HelpPrintsTheUsageOnStandardOutput) {
  Process p = Start({"--help"});
  EXPECT_EQ(Wait(p, 30), 0);
  EXPECT_EQ(Slurp(p.out_path), KsLaunchOptions_Usage());
  EXPECT_EQ(Slurp(p.err_path), "");
}

TEST(VantisProcess, BadCommandLinesExitWithTwo) {
  const char* cases[][2] = {{"--frobnicate", "Vantis: unknown argument: --frobnicate\n"},
                            {"--ks94-data", "Vantis: --ks94-data requires one nonempty argument\n"}};
  for (auto& c : cases) {
    Process p = Start({c[0]});
    EXPECT_EQ(Wait(p, 30), 2) << c[0];
    EXPECT_EQ(Slurp(p.out_path), "");
    EXPECT_EQ(Slurp(p.err_path), std::string(c[1]) + KsLaunchOptions_Usage());
  }
}

TEST(VantisProcess, OpensItsWindowAndEndsWithZeroWhenTheWindowIsClosed) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "no X display";
  Process p = Start({});
  Window window = WaitForWindow(display, "Vantis", p.pid, 60);
  ASSERT_NE(window, 0u) << Slurp(p.err_path);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
  int screen = DefaultScreen(display);
  int32_t w = 0, h = 0;
  Ostrel_FitWindowSize(640, 480, DisplayWidth(display, screen), DisplayHeight(display, screen), &w, &h);
  EXPECT_EQ(attributes.width, w);
  EXPECT_EQ(attributes.height, h);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few frames of the loop
  SendClose(display, window);
  EXPECT_EQ(Wait(p, 30), 0) << Slurp(p.err_path);
  XCloseDisplay(display);
  EXPECT_NE(Slurp(p.err_path).find("logical 640x480"), std::string::npos);
}

TEST(VantisProcess, TerminationSignalEndsTheRunCleanly) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "no X display";
  Process p = Start({});
  ASSERT_NE(WaitForWindow(display, "Vantis", p.pid, 60), 0u);
  XCloseDisplay(display);
  kill(p.pid, SIGTERM);
  EXPECT_EQ(Wait(p, 30), 0);
}

TEST(VantisProcess, AFailedGpuStartEndsWithOneAndTheRendererErrorLogged) {
  // The offscreen video driver has a window but no surface the GPU can
  // present to; it also has no display, so the box is skipped and logged.
  setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
  Process p = Start({});
  unsetenv("SDL_VIDEO_DRIVER");
  EXPECT_EQ(Wait(p, 60), 1);
  std::string err = Slurp(p.err_path);
  EXPECT_NE(err.find("SDL_ClaimWindowForGPUDevice failed"), std::string::npos) << err;
  EXPECT_NE(err.find("message box skipped without a display: Renderer Error: An unexpected rendering error occurred "
                     "during GPU start-up."),
            std::string::npos)
      << err;
}
