// The built program as a player starts it: a separate process, its output
// streams and its exit code.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/launch_options.h"
#include "support/dos_frontend_libraries.h"
#include "support/installations.h"
#include "support/temp_dir.h"
#include "support/window_readback.h"

extern char** environ;

namespace {

// A started program. It ends with the test whatever the outcome: one not
// yet collected by `Wait` (a failed assertion, a test that stopped early) is
// asked to end, given a few seconds, then killed and reaped, so no test
// leaves its program running.
struct Process {
  pid_t pid = -1;
  std::string out_path, err_path;
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  Process(Process&& other) noexcept { *this = std::move(other); }
  Process& operator=(Process&& other) noexcept {
    std::swap(pid, other.pid);
    std::swap(out_path, other.out_path);
    std::swap(err_path, other.err_path);
    return *this;
  }
  ~Process() { End(); }
  void End() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    pid = -1;
  }
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts `program` (the program under test unless said) with `args`, in
// `working_directory` when one is given. The program is killed when the
// test process ends, however it ends (a crash, the test runner's timeout),
// so it never outlives its test.
Process Start(std::vector<std::string> args, const char* program = VANTIS_EXE, const char* working_directory = nullptr) {
  static int counter = 0;
  Process p;
  std::string base = ::testing::TempDir() + "vantis_proc_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  p.out_path = base + ".out";
  p.err_path = base + ".err";
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  setenv("SDL_AUDIO_DRIVER", "dummy", 1);
  // The program runs as a user starts it: with no library preloaded and
  // without the test runner's leak suppressions (the program itself keeps
  // the Vulkan drivers loaded in a sanitizer build, and that build carries
  // the suppressions of the system libraries' own leaks, so its leak check
  // at exit passes on its own).
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 &&
        std::strncmp(*e, "LSAN_OPTIONS=", 13) != 0)
      env_strings.push_back(*e);
  const char* asan = std::getenv("ASAN_OPTIONS");
  env_strings.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                        "verify_asan_link_order=0");
  std::vector<char*> env;
  for (std::string& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  // The child does only what is safe between a fork and an exec.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    const int out = open(p.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(p.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (out != 1) close(out);
    if (err != 2) close(err);
    if (working_directory && chdir(working_directory) != 0) _exit(127);
    execve(program, argv.data(), env.data());
    _exit(127);
  }
  EXPECT_GT(pid, 0) << "fork failed";
  p.pid = pid;
  return p;
}

// Exit code, or -1 when the process did not end in time (it is then killed).
// Either way the process is collected.
int Wait(Process& p, int seconds) {
  if (p.pid <= 0) return -1;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    pid_t r = waitpid(p.pid, &status, WNOHANG);
    if (r == p.pid) {
      p.pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(p.pid, SIGKILL);
  waitpid(p.pid, &status, 0);
  p.pid = -1;
  return -1;
}

// The top-level window titled `title` on the test's X server, 0 if none:
// the title as the window manager reads it, the UTF-8 name, which SDL's
// boxes set alone, or the plain one.
Window TopLevelTitled(Display* display, const char* title) {
  Atom net_name = XInternAtom(display, "_NET_WM_NAME", False), utf8 = XInternAtom(display, "UTF8_STRING", False);
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    unsigned char* name = nullptr;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    if (XGetWindowProperty(display, children[i], net_name, 0, 256, False, utf8, &type, &format, &items, &after,
                           &name) != Success || !name) {
      char* plain = nullptr;
      if (XFetchName(display, children[i], &plain) && plain) name = (unsigned char*)plain;
    }
    if (name) {
      if (std::strcmp((const char*)name, title) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

// Waits until a window titled `title` shows (`shown`) or none is left
// (!`shown`); whether that came within `seconds`. A shown window is closed
// as a window manager's close button would when `close`.
bool AwaitWindowTitled(const char* title, int seconds, bool shown = true, bool close = false) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  bool reached = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const Window window = TopLevelTitled(display, title);
    reached = (window != 0) == shown;
    if (reached && shown && close) vantis_test::SendCloseRequest(display, window);
    if (reached || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  XCloseDisplay(display);
  return reached;
}

// The top-level window titled `title`, waiting for it up to `seconds`; 0
// when none showed in time.
Window FindWindowTitled(Display* display, const char* title, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const Window found = TopLevelTitled(display, title);
    if (found || std::chrono::steady_clock::now() >= until) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Closes the top-level window titled `title` as a window manager's close
// button would; false when none showed in time.
bool CloseWindowTitled(const char* title, int seconds) { return AwaitWindowTitled(title, seconds, true, true); }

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

// Waits until the process's error output holds `line`; false when the
// process ended or the time ran out first.
bool WaitForLine(const Process& p, const std::string& line, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (Slurp(p.err_path).find(line) != std::string::npos) return true;
    siginfo_t info = {};  // the process ended: it is left for Wait to collect
    if (waitid(P_PID, (id_t)p.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == p.pid)
      return Slurp(p.err_path).find(line) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// With a 1998 installation the game starts: the start-up and shell-flight
// tasks run and the front end opens its first scene. The company logo plays
// to its end and opens the title, which runs until the player leaves; with
// the intro skipped, pilot registration opens and waits for the player.
// Either way the process is then asked to end, and ends normally.
TEST(VantisProcess, TheGameStartsOpensItsFirstSceneAndEndsNormally) {
  struct Case {
    std::vector<std::string> extra;
    std::vector<int> played;
    const char* shown;  // what the last scene logs once it runs
  } cases[] = {{{}, {6, 7}, "ks.frontend: Opening scene 7\n"},
               {{"--skip-intro"}, {26}, "ks.frontend: Pilot registration open"}};
  for (const Case& c : cases) {
    Player player;
    std::vector<std::string> args = {"--ks98-data", player.Installation(vantis_test::Ks98Installation(), "ks98")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Process p = Start(args);
    EXPECT_TRUE(WaitForLine(p, c.shown, 60)) << Slurp(p.err_path);
    kill(p.pid, SIGTERM);
    EXPECT_EQ(Wait(p, 60), 0) << Slurp(p.err_path);
    std::string err = Slurp(p.err_path);
    std::vector<std::string> lines = {"logical 640x480",
                                      "ks.sound: Music system started (no MIDI back end, output 44100 Hz)",
                                      "ks.port: Runtime initialized"};
    for (int played : c.played) lines.push_back("ks.frontend: Opening scene " + std::to_string(played) + "\n");
    lines.push_back(c.shown);
    lines.push_back("ks.sound: Music system stopped");
    lines.push_back("ks.port: Runtime stopped (exit 0)");
    size_t at = 0;
    for (const std::string& line : lines) {
      size_t found = err.find(line, at);
      EXPECT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << err;
      if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(err.find("has no screen or film"), std::string::npos) << err;
    EXPECT_EQ(err.find("Game startup did not complete"), std::string::npos) << err;
    EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
    EXPECT_EQ(err.find("is missing"), std::string::npos) << err;
    EXPECT_EQ(err.find("LeakSanitizer"), std::string::npos) << err;
    EXPECT_EQ(Slurp(p.out_path), "") << "ordinary play prints nothing on standard output";
  }
}

// FFmpeg and FluidSynth bring many libraries of their own, whose loading and
// relocation cost more than the rest of a short run: a run that decodes no
// audio and plays no SoundFont loads neither.
TEST(VantisProcess, TheUsageAndACheckWithoutCdTracksLoadNeitherFfmpegNorFluidSynth) {
  Player player;
  std::string ks98 = player.Installation(vantis_test::Ks98Installation(), "ks98");
  const std::vector<std::string> runs[] = {{"--help"}, {"--check-installation", "--ks98-data", ks98}};
  for (const std::vector<std::string>& args : runs) {
    // The dynamic loader names every library it loads in its trace.
    std::string trace = player.Path("loader-trace");
    setenv("LD_DEBUG", "libs", 1);
    setenv("LD_DEBUG_OUTPUT", trace.c_str(), 1);
    Process p = Start(args);
    unsetenv("LD_DEBUG");
    unsetenv("LD_DEBUG_OUTPUT");
    const pid_t pid = p.pid;
    EXPECT_EQ(Wait(p, 60), 0) << args[0] << "\n" << Slurp(p.err_path);
    std::string loaded = Slurp(trace + "." + std::to_string(pid));
    EXPECT_NE(loaded.find("libSDL3.so"), std::string::npos) << args[0] << ": no loader trace";
    for (const char* library : {"libavformat", "libavcodec", "libavutil", "libswresample", "libfluidsynth"})
      EXPECT_EQ(loaded.find(library), std::string::npos) << args[0] << " loads " << library;
  }
}

// A first start with no game folder opens the first-launch dialog in the
// program's window (the UI font atlas ships with the build); closing the
// window quits the dialog, and the program ends normally without a word of
// failure.
TEST(VantisProcess, WithoutInstallationsTheFirstLaunchDialogOpensAndClosingItQuits) {
  Player player;
  Process p = Start({});
  EXPECT_TRUE(CloseWindowTitled("Vantis", 120)) << "no window";
  EXPECT_EQ(Wait(p, 60), 0);
  std::string err = Slurp(p.err_path);
  EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
  EXPECT_EQ(err.find("Name the game folders"), std::string::npos) << err;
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

// The synthetic installation the program's flight tests use, written into a
// folder by the developer's tool, is one the program takes.
TEST(CheckInstallation, TheSyntheticInstallationToolWritesOneTheProgramTakes) {
  Player player;
  const std::string folder = player.Path("synthetic");
  Process tool = Start({folder}, VANTIS_SYNTHETIC_INSTALLATION_EXE);
  EXPECT_EQ(Wait(tool, 60), 0) << Slurp(tool.err_path);
  Process p = Start({"--check-installation", "--ks98-data", folder});
  EXPECT_EQ(Wait(p, 60), 0) << Slurp(p.err_path);
  // It holds the soundtrack the 1998 flight plays with the edition's own
  // arrangement.
  EXPECT_EQ(Slurp(p.out_path), "KS93: \nKS94: \nKS98: " + folder + "\nCD music: available\n");
  // Without ffmpeg that soundtrack cannot be made: the tool says so and
  // writes nothing, rather than an installation whose flight is silent.
  const std::string unwritten = player.Path("without-ffmpeg");
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ASSERT_TRUE(vantis_test::MakeHostDirectory(player.Path("bin")));
  setenv("PATH", player.Path("bin").c_str(), 1);
  Process bare = Start({unwritten}, VANTIS_SYNTHETIC_INSTALLATION_EXE);
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(Wait(bare, 60), 1);
  EXPECT_NE(Slurp(bare.err_path).find("ffmpeg command-line tool is not installed"), std::string::npos)
      << Slurp(bare.err_path);
  EXPECT_FALSE(vantis_test::HostPathExists(unwritten));
  // The 1994 edition's installation, the DOS front end's and flight's files.
  const std::string folder94 = player.Path("synthetic94");
  Process tool94 = Start({"--edition", "1994", folder94}, VANTIS_SYNTHETIC_INSTALLATION_EXE);
  EXPECT_EQ(Wait(tool94, 60), 0) << Slurp(tool94.err_path);
  Process p94 = Start({"--check-installation", "--ks94-data", folder94});
  EXPECT_EQ(Wait(p94, 60), 0) << Slurp(p94.err_path);
  EXPECT_NE(Slurp(p94.out_path).find("KS94: " + folder94 + "\n"), std::string::npos) << Slurp(p94.out_path);

  // Asked for help it says how to use it; an option-like name writes nothing.
  std::string scratch = player.Path("scratch");
  ASSERT_TRUE(vantis_test::FileTree().WriteTo(scratch));
  Process help = Start({"--help"}, VANTIS_SYNTHETIC_INSTALLATION_EXE, scratch.c_str());
  EXPECT_EQ(Wait(help, 60), 0);
  EXPECT_EQ(Slurp(help.out_path).rfind("usage: synthetic_installation [--edition 1998|1994|1993] <folder>\n", 0), 0u) << Slurp(help.out_path);
  for (const char* option : {"--ks98-data", "-x"}) {
    Process refused = Start({option}, VANTIS_SYNTHETIC_INSTALLATION_EXE, scratch.c_str());
    EXPECT_EQ(Wait(refused, 60), 2) << option;
    EXPECT_NE(Slurp(refused.err_path).find("usage: synthetic_installation [--edition"), std::string::npos);
    EXPECT_FALSE(vantis_test::HostPathExists(scratch + "/" + option)) << option;
  }
}

// The README's recipe: a folder named relative to where the command is typed.
TEST(CheckInstallation, ARelativeFolderIsTakenFromTheWorkingDirectory) {
  Player player;
  std::string ks98 = player.Installation(vantis_test::Ks98Installation(), "games/ks98");
  std::string parent = player.Path("games");
  Process p = Start({"--check-installation", "--ks98-data", "ks98"}, VANTIS_EXE, parent.c_str());
  EXPECT_EQ(Wait(p, 60), 0) << Slurp(p.err_path);
  EXPECT_NE(Slurp(p.out_path).find("KS98: " + parent + "/ks98\n"), std::string::npos) << Slurp(p.out_path);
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
      {{"--check-installation"},
       "Vantis: Kestra 1998 is required for the selected cutscenes and menus. Name the game folders on the command "
       "line: --ks98-data <folder> for Kestra 1998 (--ks93-data and --ks94-data for the DOS editions), with "
       "--save-config to keep them for the next start. Without game data, tools/run.sh --demo 1998 (or 1994, or "
       "1993) in Vantis's source folder plays a small synthetic installation.\n"},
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

// A screen library that is there but cannot open (cut short, empty) is
// refused by the check, by its path in the installation, before the player
// registers: the required ones and any other screen library that is there.
TEST(CheckInstallation, ADamagedScreenLibraryIsRefusedByItsPath) {
  Player player;
  const std::string ks98 = player.Installation(vantis_test::Ks98Installation(), "ks98");
  struct Case {
    const char* name;
    bool dos;
    const char* file;
    size_t keep;  // bytes kept; npos: half of them
  } cases[] = {
      {"1998 main menu", false, "Kestra Data/RESOURCE/MAINMENU.VRF", 10},
      {"1994 main menu", true, "RESOURCE/MAINMENU.VRF", std::string::npos},
      {"1994 registration", true, "RESOURCE/REGISTER.VRF", 200},
      {"1994 combat", true, "RESOURCE/COMBAT.VRF", 0},
      // The mission library the combat room lists, and the medal case's and
      // landing film's libraries, which play meets only later.
      {"1994 missions", true, "RESOURCE/MISSIONS.VRF", std::string::npos},
      {"1994 medal case", true, "RESOURCE/UNIFORM.VRF", 200},
      {"1994 landing film", true, "RESOURCE/LAND.VRF", std::string::npos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vantis_test::FileTree tree = c.dos ? vantis_test::Ks94Installation() : vantis_test::Ks98Installation();
    std::string bytes = tree.Has(c.file) ? tree.Get(c.file) : vantis_test::DosRegistrationLibraryVrf();
    bytes.resize(std::min(c.keep == std::string::npos ? bytes.size() / 2 : c.keep, bytes.size()));
    tree.Put(c.file, bytes);
    const std::string folder = player.Installation(tree, std::string("bad-") + (c.dos ? "94-" : "98-") + c.name);
    std::vector<std::string> args = {"--check-installation", "--ks98-data", c.dos ? ks98 : folder};
    if (c.dos) args.insert(args.end(), {"--ks94-data", folder});
    Process p = Start(args);
    EXPECT_EQ(Wait(p, 60), 1);
    const std::string err = Slurp(p.err_path);
    EXPECT_NE(err.find(std::string("Vantis: ") + (c.dos ? "Kestra 1994: " : "") + "Game file '" + c.file +
                       "' is damaged: it cannot be opened as a resource library.\n"),
              std::string::npos)
        << err;
  }
}

// One program per user folder: a second start on the same folder is refused
// with a box that names the folder (closed here as a player closes it, and
// once more ended by SIGTERM while it is up) and exit code 1. The temporary file an interrupted save left is cleared at the
// start (a file of its own that only looks like one is kept), and a program
// killed outright leaves no lock behind.
TEST(VantisProcess, ASecondProgramOnOneUserFolderIsRefusedAndACrashLeavesNoLock) {
  Player player;
  const std::string ks98 = player.Installation(vantis_test::Ks98Installation(), "ks98");
  // The temporary files of the program's own saves, and files of the
  // player's that only end like them.
  for (const char* left : {"ACE.PLT.tmp", "config.yaml.tmp", "Train.HGH.tmp", "Dogfight.clp.tmp"})
    ASSERT_TRUE(vantis_test::WriteHostFile(player.UserFile(left), "half a save"));
  for (const char* own : {"+rpybuff.tmp", "MY.NOTES.tmp", "notes.tmp", "ACE.tmp"})
    ASSERT_TRUE(vantis_test::WriteHostFile(player.UserFile(own), "a file of its own"));
  const std::vector<std::string> args = {"--ks98-data", ks98, "--skip-intro"};
  Process first = Start(args);
  ASSERT_TRUE(WaitForLine(first, "ks.frontend: Pilot registration open", 60)) << Slurp(first.err_path);
  for (const char* left : {"ACE.PLT.tmp", "config.yaml.tmp", "Train.HGH.tmp", "Dogfight.clp.tmp"})
    EXPECT_FALSE(vantis_test::HostPathExists(player.UserFile(left))) << left;
  for (const char* own : {"+rpybuff.tmp", "MY.NOTES.tmp", "notes.tmp", "ACE.tmp"})
    EXPECT_TRUE(vantis_test::HostPathExists(player.UserFile(own))) << own;

  Process second = Start(args);
  EXPECT_TRUE(CloseWindowTitled("Vantis user folder", 60)) << "no box";
  EXPECT_EQ(Wait(second, 60), 1);
  const std::string err = Slurp(second.err_path);
  EXPECT_NE(err.find("Vantis is already running with the user folder " + player.UserFile("")), std::string::npos)
      << err;
  EXPECT_EQ(err.find("Pilot registration open"), std::string::npos) << "the second program did not start its game";

  // SIGTERM while the box is up ends the box (a process of its own, which a
  // program blocked on it once waited for whatever the signal) and the
  // refused program, with the failure's exit code: the box answers the
  // signal itself, not the program's last resort after a grace of
  // seconds.
  Process interrupted = Start(args);
  ASSERT_TRUE(AwaitWindowTitled("Vantis user folder", 60)) << "no box" << Slurp(interrupted.err_path);
  kill(interrupted.pid, SIGTERM);
  EXPECT_EQ(Wait(interrupted, 60), 1) << "SIGTERM with the box up\n" << Slurp(interrupted.err_path);
  const std::string ended = Slurp(interrupted.err_path);
  EXPECT_NE(ended.find("message box ended by a signal"), std::string::npos) << ended;
  EXPECT_EQ(ended.find("did not end within"), std::string::npos) << ended;
  EXPECT_TRUE(AwaitWindowTitled("Vantis user folder", 10, false)) << "the box outlived its program";

  kill(first.pid, SIGKILL);
  Wait(first, 30);
  Process third = Start(args);
  EXPECT_TRUE(WaitForLine(third, "ks.frontend: Pilot registration open", 60)) << Slurp(third.err_path);
  kill(third.pid, SIGTERM);
  EXPECT_EQ(Wait(third, 60), 0) << Slurp(third.err_path);
}

// Starts the program as a player runs it: without root's licence to write
// into folders whose mode forbids it (a test run as root has it).
Process StartAsPlayer(std::vector<std::string> args) {
  if (geteuid() != 0) return Start(args);
  args.insert(args.begin(), {"--bounding-set=-dac_override,-dac_read_search", "--inh-caps=-all", VANTIS_EXE});
  return Start(args, "/usr/bin/setpriv");
}

// Whether the test's X server gives the keyboard to `window` within the time.
bool FocusComesTo(Display* display, Window window, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == window) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A user folder that cannot be written does not stop the program: one box
// says that nothing can be saved there and why, and the player goes on to
// the registration. The box is answered with Return on an X server without
// a window manager, as a player does who gave it the keyboard: the
// program's window then has the keyboard back, so the game does not stay
// paused until a key. Nothing in the folder changes.
TEST(VantisProcess, AUserFolderThatCannotBeWrittenIsSaidOnceAndThePlayerPlaysOn) {
  Player player;
  const std::string ks98 = player.Installation(vantis_test::Ks98Installation(), "ks98");
  ASSERT_TRUE(vantis_test::WriteHostFile(player.UserFile("ACE.PLT.tmp"), "half a pilot"));
  const std::string folder = player.UserFile("");
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  const vantis_test::TreeSnapshot before = vantis_test::SnapshotTree(folder);
  Process p = StartAsPlayer({"--ks98-data", ks98, "--skip-intro"});
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window that went meanwhile is no failure
  const Window box = FindWindowTitled(display, "Vantis user folder", 120);
  const Window main = FindWindowTitled(display, "Vantis", 60);
  EXPECT_NE(box, 0u) << "no box\n" << Slurp(p.err_path);
  EXPECT_NE(main, 0u) << "no window";
  if (box && main) {
    for (int i = 0; i < 100; ++i) {
      XWindowAttributes attributes = {};
      if (XGetWindowAttributes(display, box, &attributes) && attributes.map_state == IsViewable) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XSetInputFocus(display, box, RevertToParent, CurrentTime);
    for (int type : {KeyPress, KeyRelease}) {
      XEvent key = {};
      key.xkey.type = type;
      key.xkey.display = display;
      key.xkey.window = box;
      key.xkey.root = DefaultRootWindow(display);
      key.xkey.same_screen = True;
      key.xkey.keycode = XKeysymToKeycode(display, XK_Return);
      XSendEvent(display, box, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &key);
    }
    XFlush(display);
    EXPECT_TRUE(WaitForLine(p, "ks.frontend: Pilot registration open", 60)) << Slurp(p.err_path);
    EXPECT_TRUE(FocusComesTo(display, main, 10)) << "the program's window did not get the keyboard back";
  }
  XCloseDisplay(display);
  kill(p.pid, SIGTERM);
  EXPECT_EQ(Wait(p, 60), 0) << Slurp(p.err_path);
  chmod(folder.c_str(), 0755);
  const std::string err = Slurp(p.err_path);
  const std::string said = "Nothing can be saved in your user folder " + folder + ": it cannot be written (Permission denied).";
  EXPECT_NE(err.find(said), std::string::npos) << err;
  EXPECT_EQ(err.find(said), err.rfind(said)) << "said more than once\n" << err;
  EXPECT_EQ(vantis_test::SnapshotTree(folder).listing, before.listing);
}

// A config.yaml that does not load opens the recovery window; closing it
// (as "Quit without changes" does) leaves the file as it is and ends the
// program as the failed start it is: exit code 1 and the reason in the log.
TEST(VantisProcess, QuittingTheRecoveryWindowEndsWithOneAndTheReasonLogged) {
  Player player;
  const std::string ks98 = player.Installation(vantis_test::Ks98Installation(), "ks98");
  const std::string damaged = "version: 1\nvideo:\n  window_mode: 2\n";
  ASSERT_TRUE(vantis_test::WriteHostFile(player.UserFile("config.yaml"), damaged));
  Process p = Start({"--ks98-data", ks98});
  EXPECT_TRUE(CloseWindowTitled("Vantis", 120)) << "no window";
  EXPECT_EQ(Wait(p, 60), 1);
  const std::string err = Slurp(p.err_path);
  EXPECT_NE(err.find("ks.setup: USER/config.yaml:3:16: video.window_mode: missing or unsupported option"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("closed from the recovery window, config.yaml left as it is"), std::string::npos) << err;
  std::string text;
  ASSERT_TRUE(vantis_test::ReadHostFile(player.UserFile("config.yaml"), &text));
  EXPECT_EQ(text, damaged);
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
  EXPECT_NE(Slurp(broken.err_path).find("Vantis: USER/config.yaml:3:16: video.window_mode: missing or unsupported option; expected windowed or fullscreen (USER is "),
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

// ---------------------------------------------------------------------------
// tools/run.sh --demo: one command plays an edition without game data

// Each edition's demo writes its synthetic installation under the build,
// starts the program on it with that edition's front end and flight, and
// keeps to a per-user folder of its own: the player's config.yaml is neither
// read (its game folder and front end are not the demo's) nor written, and
// nothing is added beside it. A second start plays the installation already
// written instead of writing it again.
TEST(RunScript, EachEditionsDemoWritesItsInstallationAndStartsOnItsOwnSettings) {
  Player player;
  const std::string players_config = "version: 1\npaths:\n  installations:\n    ks98: \"/nowhere/ks98\"\n"
                                     "frontend:\n  version: \"ks98\"\n";
  ASSERT_TRUE(vantis_test::WriteHostFile(player.UserFile("config.yaml"), players_config));
  const vantis_test::TreeSnapshot players_folder = vantis_test::SnapshotTree(player.UserFile(""));
  // A build folder holding the programs under test; the script builds nothing.
  const std::string build = player.Path("build");
  ASSERT_TRUE(vantis_test::MakeHostDirectory(build + "/bin"));
  ASSERT_EQ(symlink(VANTIS_EXE, (build + "/bin/Vantis").c_str()), 0);
  ASSERT_EQ(symlink(VANTIS_SYNTHETIC_INSTALLATION_EXE, (build + "/bin/synthetic_installation").c_str()), 0);
  setenv("VANTIS_PREBUILT", build.c_str(), 1);
  struct Case {
    const char* edition;
    std::vector<std::string> installations;  // validated, in this order
    const char* frontend;                    // the front end's first screen
    const char* settings;                    // the demo's front end and flight
  } cases[] = {
      {"1998", {"ks98"}, "ks.frontend: Pilot registration open", "version: \"ks98\"\nflight:\n  version: \"ks98\""},
      {"1994", {"ks94"}, "ks.frontend: DOS pilot registration open",
       "version: \"ks94\"\nflight:\n  version: \"ks94\""},
      {"1993", {"ks93", "ks94"}, "ks.frontend: DOS pilot registration open",
       "version: \"ks94\"\nflight:\n  version: \"ks93\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    const std::string demo = build + "/demo/" + c.edition;
    Process p = Start({"--demo", c.edition, "--skip-intro"}, VANTIS_RUN_SCRIPT);
    EXPECT_TRUE(WaitForLine(p, c.frontend, 120)) << Slurp(p.err_path);
    kill(p.pid, SIGTERM);
    EXPECT_EQ(Wait(p, 60), 0) << Slurp(p.err_path);
    const std::string err = Slurp(p.err_path);
    for (const std::string& name : c.installations) {
      std::string upper = name;
      std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
      EXPECT_NE(err.find("Validated " + upper + " installation: " + demo + "/" + name + "\n"), std::string::npos)
          << err;
    }
    EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
    std::string settings;
    EXPECT_TRUE(vantis_test::ReadHostFile(demo + "/user/Fernhollow/Vantis/config.yaml", &settings));
    EXPECT_NE(settings.find(std::string("frontend:\n  ") + c.settings), std::string::npos) << settings;
    EXPECT_EQ(vantis_test::SnapshotTree(player.UserFile("")).listing, players_folder.listing);
  }

  // Started again, the demo plays what is there: a file the player left in
  // the installation stays, and the check finds the same folders.
  const std::string left = build + "/demo/1993/ks93/left-by-the-player";
  ASSERT_TRUE(vantis_test::WriteHostFile(left, "kept"));
  Process again = Start({"--demo", "1993", "--check-installation"}, VANTIS_RUN_SCRIPT);
  EXPECT_EQ(Wait(again, 60), 0) << Slurp(again.err_path);
  EXPECT_EQ(Slurp(again.out_path), "KS93: " + build + "/demo/1993/ks93\nKS94: " + build +
                                       "/demo/1993/ks94\nKS98: \nCD music: unavailable (MUSIC tracks 2, 3 and 7 "
                                       "required)\n");
  EXPECT_TRUE(vantis_test::HostPathExists(left));

  // Help answers without installing or building anything: the script's own
  // option, which a newcomer without game data needs, then Vantis's.
  for (const char* help : {"--help", "-h"}) {
    Process usage = Start({help}, VANTIS_RUN_SCRIPT);
    EXPECT_EQ(Wait(usage, 60), 0) << Slurp(usage.err_path);
    const std::string out = Slurp(usage.out_path);
    EXPECT_EQ(out.rfind("Usage: tools/run.sh [--demo 1998|1994|1993] [Vantis options]\n  --demo 1998|1994|1993  ", 0), 0u)
        << out;
    EXPECT_GE(out.size(), std::strlen(KsLaunchOptions_Usage()));
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), std::strlen(KsLaunchOptions_Usage()))), KsLaunchOptions_Usage());
    EXPECT_EQ(Slurp(usage.err_path), "");
  }

  // An edition without a synthetic installation is a bad command line.
  Process refused = Start({"--demo", "1997"}, VANTIS_RUN_SCRIPT);
  EXPECT_EQ(Wait(refused, 60), 2);
  EXPECT_NE(Slurp(refused.err_path).find("--demo takes the edition: 1998, 1994 or 1993"), std::string::npos);
  EXPECT_FALSE(vantis_test::HostPathExists(build + "/demo/1997"));
  unsetenv("VANTIS_PREBUILT");
  EXPECT_EQ(vantis_test::SnapshotTree(player.UserFile("")).listing, players_folder.listing);
}
