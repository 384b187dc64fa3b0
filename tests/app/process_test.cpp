// The built program as a player starts it: a separate process, its output
// streams, its window on the X server and its exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/launch_options.h"
#include "ostrel/platform/window.h"
#include "support/installations.h"
#include "support/temp_dir.h"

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

// Other tests start their own Vantis at the same time: a window counts only
// when its title and its owning process match, and a window that vanishes
// while we look is not an error.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

long WindowPid(Display* display, Window window) {
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == 0) return -1;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (count == 1 && format == 32) pid = (long)*(unsigned long*)data;
    XFree(data);
  }
  return pid;
}

Window FindProcessWindow(Display* display, Window parent, const char* name, pid_t pid) {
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
    for (unsigned i = 0; i < count && !found; ++i) found = FindProcessWindow(display, children[i], name, pid);
    if (children) XFree(children);
  }
  return found;
}

Window WaitForWindow(Display* display, const char* name, pid_t pid, int seconds) {
  XSetErrorHandler(IgnoreXErrors);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    Window w = FindProcessWindow(display, DefaultRootWindow(display), name, pid);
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

// A per-user folder of the test's own (the platform puts it below
// XDG_DATA_HOME) and installations written by the fixture builders.
class Player {
 public:
  Player() {
    const char* previous = std::getenv("XDG_DATA_HOME");
    if (previous) previous_ = previous;
    setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
  }
  ~Player() {
    if (previous_.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", previous_.c_str(), 1);
  }
  std::string UserFile(const std::string& name) const { return home_.Path("Fernhollow/Vantis/" + name); }
  std::string Installation(const vantis_test::FileTree& tree, const std::string& name) {
    std::string folder = installs_.Path(name);
    EXPECT_TRUE(tree.WriteTo(folder));
    return folder;
  }
  std::string Path(const std::string& name) const { return installs_.Path(name); }

 private:
  vantis_test::TempDir home_, installs_;
  std::string previous_;
};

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
  Player player;
  Process p = Start({"--ks98-data", player.Installation(vantis_test::Ks98Installation(), "ks98")});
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
  Player player;
  Process p = Start({"--ks98-data", player.Installation(vantis_test::Ks98Installation(), "ks98")});
  ASSERT_NE(WaitForWindow(display, "Vantis", p.pid, 60), 0u);
  XCloseDisplay(display);
  kill(p.pid, SIGTERM);
  EXPECT_EQ(Wait(p, 30), 0) << Slurp(p.err_path);
}

TEST(VantisProcess, WithoutInstallationsTheWindowedRunEndsWithTheSetupMessage) {
  Player player;
  Process p = Start({});
  EXPECT_EQ(Wait(p, 60), 1);
  EXPECT_NE(Slurp(p.err_path).find("ks.setup: Kestra 1998 is required for the selected cutscenes and menus."),
            std::string::npos)
      << Slurp(p.err_path);
}

// ---------------------------------------------------------------------------
// The headless installation check

TEST(CheckInstallation, ReportsTheValidatedFoldersOfAllThreeEditions) {
  Player player;
  std::string ks93 = player.Installation(vantis_test::Ks93Installation(), "ks93");
  std::string ks98 = player.Installation(vantis_test::Ks98Installation(), "ks98");
  std::string image = player.Path("images/KESTRA94.ISO");
  ASSERT_TRUE(vantis_test::WriteInstallationImage(vantis_test::Ks94Installation(), player.Path("scratch94"), image));
  Process p = Start({"--check-installation", "--ks93-data=" + ks93, "--ks94-data", image, "--ks98-data", ks98});
  EXPECT_EQ(Wait(p, 60), 0) << Slurp(p.err_path);
  EXPECT_EQ(Slurp(p.out_path), "KS93: " + ks93 + "\nKS94: " + image + "\nKS98: " + ks98 +
                                   "\nCD music: unavailable (MUSIC tracks 2, 3 and 7 required)\n");
  EXPECT_FALSE(vantis_test::HostPathExists(player.UserFile("config.yaml"))) << "a check writes nothing by itself";

  ASSERT_TRUE(vantis_test::AddSoundtrack(ks98, {2, 3, 7}));
  Process q = Start({"--check-installation", "--ks98-data", ks98});
  EXPECT_EQ(Wait(q, 60), 0) << Slurp(q.err_path);
  EXPECT_EQ(Slurp(q.out_path), "KS93: \nKS94: \nKS98: " + ks98 + "\nCD music: available\n");
}

TEST(CheckInstallation, FailuresPrintTheSetupMessage) {
  Player player;
  vantis_test::FileTree broken = vantis_test::Ks98Installation();
  broken.Remove("Kestra Data/CP640/PARTS.PNL");
  std::string bad = player.Installation(broken, "bad98");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--check-installation"}, "Vantis: Kestra 1998 is required for the selected cutscenes and menus.\n"},
      {{"--check-installation", "--ks98-data", bad},
       "Vantis: Required game file 'Kestra Data/CP640/PARTS.PNL' is missing or inaccessible.\n"},
      {{"--check-installation", "--resource-root", player.Path("no-resources")},
       "Vantis: RESOURCE/ostrel/scene3d_defaults.yaml:0:0: configuration file not found\n"},
  };
  for (const Case& c : cases) {
    Process p = Start(c.args);
    EXPECT_EQ(Wait(p, 60), 1);
    EXPECT_EQ(Slurp(p.out_path), "");
    std::string err = Slurp(p.err_path);
    EXPECT_GE(err.size(), c.error.size());
    EXPECT_EQ(err.substr(err.size() - std::min(err.size(), c.error.size())), c.error) << err;
  }
}

TEST(CheckInstallation, SaveConfigKeepsOnlyWhatDiffersAndResetReplacesADamagedFile) {
  Player player;
  std::string ks98 = player.Installation(vantis_test::Ks98Installation(), "ks98");
  Process save = Start({"--check-installation", "--save-config", "--ks98-data", ks98});
  ASSERT_EQ(Wait(save, 60), 0) << Slurp(save.err_path);
  std::string text;
  ASSERT_TRUE(vantis_test::ReadHostFile(player.UserFile("config.yaml"), &text));
  EXPECT_EQ(text, "version: 1\npaths:\n  installations:\n    ks98: \"" + ks98 + "\"\n");

  // Saved folders are found without the command line.
  Process again = Start({"--check-installation"});
  EXPECT_EQ(Wait(again, 60), 0) << Slurp(again.err_path);
  EXPECT_NE(Slurp(again.out_path).find("KS98: " + ks98 + "\n"), std::string::npos);

  // A damaged file fails the run and stays as it is...
  const std::string damaged = "version: 1\nvideo:\n  window_mode: 2\n";
  ASSERT_TRUE(vantis_test::WriteHostFile(player.UserFile("config.yaml"), damaged));
  Process broken = Start({"--check-installation", "--ks98-data", ks98});
  EXPECT_EQ(Wait(broken, 60), 1);
  EXPECT_NE(Slurp(broken.err_path).find("Vantis: USER/config.yaml:3:16: video.window_mode: missing or unsupported option\n"),
            std::string::npos)
      << Slurp(broken.err_path);
  ASSERT_TRUE(vantis_test::ReadHostFile(player.UserFile("config.yaml"), &text));
  EXPECT_EQ(text, damaged);

  // ...until the player asks for a reset.
  Process reset = Start({"--check-installation", "--reset-config", "--ks98-data", ks98});
  EXPECT_EQ(Wait(reset, 60), 0) << Slurp(reset.err_path);
  ASSERT_TRUE(vantis_test::ReadHostFile(player.UserFile("config.yaml"), &text));
  EXPECT_EQ(text, "version: 1\n");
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
