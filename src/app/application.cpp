#include "app/application.h"

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_messagebox.h>
#include <SDL3/SDL_stdinc.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#if defined(__linux__)
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#endif

#include "app/game_links.h"
#include "app/host_config.h"
#include "app/launch_options.h"
#include "app/settings/app_ui.h"
#include "app/settings/settings_menu.h"
#include "ostrel/files/vfs.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/dialog.h"
#include "ostrel/platform/input.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/pacing.h"
#include "port/bindings/keyboard_mapping.h"
#include "port/config/config.h"
#include "port/config/setup.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_loading.h"
#include "port/present/presentation.h"
#include "port/present/render_snapshot.h"
#include "port/session/port.h"
#include "port/storage/storage.h"
#include "port/storage/user_lock.h"
#include "remaster/driver/remaster.h"

static const uint64_t kDefaultRefreshPeriodUs = 16667;
static const char kSetupBoxTitle[] = "Vantis setup";
static const char kLockBoxTitle[] = "Vantis user folder";

// The application's UI context: setup fills it for its dialogs, and it
// lives until the end of shutdown.
static KsAppUi g_appUi;

uint64_t KsApplication_RefreshPeriodUs(double rate) {
  if (rate >= 1.0 && rate <= 1000.0) return (uint64_t)(1000000.0 / rate + 0.5);
  return kDefaultRefreshPeriodUs;
}

// The frame waits for the display's period even when the game wants to
// run sooner: a shorter wait (the unlocked flight wakes every tick, the
// framework every few milliseconds) presented up to twice the display's
// rate and used several cores for pictures never shown. The game loses
// nothing by it: the next frame runs the game for all the time that passed,
// the flight for every tick it accumulated and the framework's tasks for
// every wake time that came.
uint64_t KsApplication_FrameWaitUs(double rate) { return KsApplication_RefreshPeriodUs(rate); }

static KsSetupOptions SetupOptionsOf(const KsLaunchOptions* options) {
  KsSetupOptions setup = {};
  if (options) {
    setup.ks93_data = options->ks93_data;
    setup.ks94_data = options->ks94_data;
    setup.ks98_data = options->ks98_data;
    setup.setup = options->setup;
    setup.save_config = options->save_config;
    setup.reset_config = options->reset_config;
  }
  return setup;
}

// Headless installation check: no window, renderer or audio; a file system
// over the user and resource folders, the setup flow and one report.
static int RunInstallationCheck(const KsLaunchOptions* options) {
  char resource_root[1024];
  if (!KsHostConfig_ResolveResourceRoot(options, resource_root, sizeof resource_root)) {
    std::fprintf(stderr, "Vantis: cannot resolve application resources.\n");
    return 1;
  }
  OstrelVfsDesc desc = {"Fernhollow", "Vantis", nullptr, resource_root, nullptr, nullptr};
  OstrelVfs* vfs = OstrelVfs_Create(&desc);
  KsStorage_Bind(vfs);
  char message[1024] = "";
  KsSetupOptions setup = SetupOptionsOf(options);
  int result = vfs ? KsSetup_Run(&setup, nullptr, message, sizeof message) : 0;
  int exit_code = 1;
  if (result == 1) {
    std::fprintf(stdout, "KS93: %s\nKS94: %s\nKS98: %s\nCD music: %s\n", KsSetup_InstallationFor(KS_EDITION_93),
                 KsSetup_InstallationFor(KS_EDITION_94), KsSetup_InstallationFor(KS_EDITION_98),
                 KsSetup_CdMusicAvailable() ? "available" : "unavailable (MUSIC tracks 2, 3 and 7 required)");
    std::fflush(stdout);
    exit_code = 0;
  } else {
    std::fprintf(stderr, "Vantis: %s\n", message[0] ? message : "cannot initialize storage");
  }
  KsSetup_Shutdown();
  KsConfig_Shutdown();
  KsStorage_Bind(nullptr);
  if (vfs) OstrelVfs_Destroy(vfs);
  return exit_code;
}

// The presentation settings of the configuration; 0 when the platform
// refuses them.
static int ApplyPresentationSettings(const KsSettings* settings) {
  if (!Ostrel_SetPresentationVsyncDivisor(settings->vsync_divisor) || !Ostrel_SetOutputHdr(settings->hdr_output)) {
    Ostrel_LogError("ks.app", "Cannot apply host presentation settings.");
    return 0;
  }
  Ostrel_SetOutputSdrContentGamma(settings->sdr_gamma < 0.0f ? 2.2f : settings->sdr_gamma);
  Ostrel_SetOutputPaperWhiteNits(settings->paper_white_nits);
  return 1;
}

// ---- the end on a signal ----

#if defined(__linux__)
// SIGTERM and SIGINT ask the program to quit: SDL turns them into a quit
// event that the frame loop, the dialogs and the boxes read. A program that
// never reads it again (held in a wait on another thread or on the driver,
// in a long load, in its own end) ignored the signal for good: one was found
// still running more than an hour after its test had sent it, and only
// SIGKILL ended it. So the first such signal also starts a watch: a program
// whose own orderly end has not finished `kTerminationGraceSeconds` later
// says so and ends there, with exit code 1. The grace is far longer than an
// orderly end takes (a few seconds in the sanitizer build on a loaded
// machine), so it never cuts one short.
namespace {

constexpr int kTerminationGraceSeconds = 30;
sem_t s_terminationSignalled;
std::atomic<int> s_terminationSignal{0};
std::atomic<bool> s_orderlyEndDone{false};
struct sigaction s_previousTerm, s_previousInt;
bool s_terminationWatched = false;

void* WatchTermination(void*) {
  for (;;) {
    while (sem_wait(&s_terminationSignalled) != 0) {
    }
    struct timespec rest = {kTerminationGraceSeconds, 0};
    while (nanosleep(&rest, &rest) != 0) {
    }
    if (!s_orderlyEndDone.load()) break;
  }
  char line[128];
  const int length = std::snprintf(line, sizeof line, "Vantis: did not end within %d seconds of signal %d; ending now.\n",
                                   kTerminationGraceSeconds, s_terminationSignal.load());
  if (length > 0 && write(2, line, (size_t)length) < 0) {
  }
  _exit(1);
}

// Starts the watch and passes the signal on to the handler it replaced
// (SDL's, which queues the quit event).
void OnTerminationSignal(int signal) {
  int none = 0;
  if (s_terminationSignal.compare_exchange_strong(none, signal)) sem_post(&s_terminationSignalled);
  const struct sigaction& previous = signal == SIGTERM ? s_previousTerm : s_previousInt;
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
    previous.sa_handler(signal);
}

}  // namespace

// After the platform started (its library installs the handlers that queue
// the quit event): the watch over them.
static void WatchTerminationSignals(void) {
  static bool thread_started = false;
  if (!thread_started) {
    if (sem_init(&s_terminationSignalled, 0, 0) != 0) return;
    // The watch thread takes neither signal; it only waits.
    sigset_t blocked, previous_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask);
    pthread_t thread;
    const bool started = pthread_create(&thread, nullptr, WatchTermination, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    if (!started) return;
    pthread_detach(thread);
    thread_started = true;
  }
  s_orderlyEndDone = false;
  s_terminationSignal = 0;
  struct sigaction watch = {};
  watch.sa_handler = OnTerminationSignal;
  // As SDL's own handler: a call the signal interrupts carries on.
  watch.sa_flags = SA_RESTART;
  sigemptyset(&watch.sa_mask);
  sigaction(SIGTERM, &watch, &s_previousTerm);
  sigaction(SIGINT, &watch, &s_previousInt);
  s_terminationWatched = true;
}

// The orderly end is done: the platform has stopped, and from here on the
// signals end the program as they end any process.
static void EndTerminationWatch(void) {
  if (!s_terminationWatched) return;
  s_terminationWatched = false;
  s_orderlyEndDone = true;
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
}
#else
static void WatchTerminationSignals(void) {}
static void EndTerminationWatch(void) {}
#endif

// Takes down what start-up brought up, in reverse; each step does nothing
// for a part that never started. A failure of the game that the port holds
// overrides the caller's exit code.
static int ShutdownHost(int exit_code) {
  KsApplication_StopSettings();
  KsPort_Shutdown();
  KsRemaster_Shutdown();
  KsGameLinks_Remove();
  KsRenderSnapshot_Shutdown();
  if (KsPort_GetExitCode() != 0) exit_code = KsPort_GetExitCode();
  KsSetup_Shutdown();
  KsConfig_Shutdown();
  KsStorage_Bind(nullptr);
  KsUserLock_Release();
  KsAppUi_Shutdown(&g_appUi);
  Ostrel_Shutdown();
  EndTerminationWatch();
  return exit_code;
}

const OstrelInputSnapshot* KsApplication_FrameInput(const OstrelInputSnapshot* snapshot) {
  // Too large for the stack; one frame's copy at a time.
  static OstrelInputSnapshot copy;
  if (!snapshot || !KsPresentation_SyncToWindow(snapshot->window_width, snapshot->window_height)) return snapshot;
  copy = *snapshot;
  KsPresentation_MapHostPointer(&copy);
  return &copy;
}

int KsApplication_StartSettings(const KsAppUi* app_ui) {
  char error[1024] = "";
  if (!KsSettingsMenu_Init(app_ui, error, sizeof error)) {
    Ostrel_LogError("ks.settings", "%s", error);
    KsSettingsMenu_Shutdown();
    return 0;
  }
  // Escape in a flight now opens the overlay rather than the flight's own
  // options screen.
  KsPort_SetSettingsOverlay(1);
  return 1;
}

void KsApplication_StopSettings(void) {
  KsSettingsMenu_FlushForExit();
  KsSettingsMenu_Shutdown();
  KsPort_SetSettingsOverlay(0);
}

// The flight session waits at its loading screen until the flight's
// resources are ready and one view of it was completed. While it waits it
// draws no view, so the modern renderer has no captured view to complete
// and could not end the wait; the classic picture needs nothing more once
// the flight has loaded. So the frame reports both at once (after the modern
// renderer had its chance to prepare its resources), and a frame later (the
// session has left its wait by then) ends the loading screen, which
// otherwise would hide the flight and hold its input for good.
static void ReleaseFlightLoading(void) {
  if (!KsFlightLoading_Active()) return;
  if (KsFlightLoading_ResourcesReady()) {
    KsFlightLoading_End();
    return;
  }
  KsFlightLoading_SetResourcesReady(1);
  KsFlightLoading_ViewCompleted();
}

// The frame after its input: the game ticked by `elapsed_us`, the flight's
// loading released, the frame presented; 0 when the loop ends.
static int RunFrameBody(uint64_t elapsed_us) {
  if (KsPort_ShouldQuit()) return 0;
  // The settings overlay takes the frame's input from here; the port reads
  // the platform's own.
  const OstrelInputSnapshot* input = KsApplication_FrameInput(Ostrel_InputSnapshot());
  int opened = KsSettingsMenu_BeginFrame(input);
  KsPort_SetSettingsOpen(KsSettingsMenu_Open());
  // The classic/modern toggle is decided before the game reads its keys.
  // A paused flight draws the classic picture the modern one no longer covers.
  KsFlightFrame_SetClassicWanted(KsRemaster_BeginFrame(input));
  KsPort_Tick(elapsed_us);
  opened |= KsSettingsMenu_ConsumeRuntimeRequest();
  if (KsPort_ShouldQuit()) return 0;
  KsRemaster_Frame(elapsed_us);
  if (KsPort_ShouldQuit()) return 0;
  ReleaseFlightLoading();
  KsPresentation_SubmitCursor();
  // The frame in which the overlay opens shows the game as it paused.
  if (KsSettingsMenu_Open() && !opened) KsSettingsMenu_Frame(input, (float)((double)elapsed_us * 1e-6));
  if (!Ostrel_Present()) {
    Ostrel_RequestFatalRendererError("Frame presentation");
    return 0;
  }
  return 1;
}

int KsApplication_RunFrame(void) {
  if (KsPort_ShouldQuit()) return 0;
  // On the wall clock a present never waits for the GPU: a frame it is
  // still busy with leaves the window's picture as it is, and the game's
  // clock keeps its pace.
  Ostrel_SetPresentWait(0);
  uint64_t elapsed_us = Ostrel_BeginFrame();
  if (!RunFrameBody(elapsed_us)) return 0;
  Ostrel_WaitForNextFrame(KsApplication_FrameWaitUs(Ostrel_PresentationRate()));
  return 1;
}

int KsApplication_RunFrameAt(uint64_t elapsed_us) {
  if (KsPort_ShouldQuit()) return 0;
  // A fixed step stands for a machine that keeps up: each present waits
  // for the GPU's last frame, so every frame is shown.
  Ostrel_SetPresentWait(1);
  Ostrel_BeginFrame();
  return RunFrameBody(elapsed_us);
}

// A failure that ended the game (a damaged mission, a model that does not
// load) is shown in a box while the window is still open: the log alone
// left the player with a window that closed without a word.
static void ShowGameFailure(void) {
  const char* message = KsRun_FailureMessage();
  if (!message[0]) return;
  static const OstrelMessageBoxButton kOk = {1, "OK", 1, 1};
  OstrelMessageBoxOptions options = {OSTREL_MESSAGEBOX_ERROR, "Vantis", message, &kOk, 1};
  int32_t pressed = 0;
  Ostrel_ShowMessageBox(&options, &pressed);
}

int KsApplication_RunFrameLoop(void) {
  while (KsApplication_RunFrame()) {
  }
  ShowGameFailure();
  return KsPort_GetExitCode();
}

// The game: the render snapshot, the links between the port and the game
// code, and the port, started with the intro choice of the command line
// or the configuration.
static int StartGame(const KsLaunchOptions* options, int* exit_code) {
  KsRenderSnapshot_Init();
  KsGameLinks_Install();
  // The modern renderer reports its own failure.
  if (!KsRemaster_Init()) {
    *exit_code = 1;
    return 0;
  }
  *exit_code = 0;
  const KsSettings* settings = KsConfig_Settings();
  KsPort_SetSkipIntro((options && options->skip_intro) || (settings && settings->skip_intro) ? 1 : 0);
  return KsPort_Init(KsSetup_CdMusicAvailable);
}

int KsApplication_Run(const KsLaunchOptions* options) {
  KsKeyboardMapping_SetPolicy(0);
  if (options && options->check_installation) return RunInstallationCheck(options);

  OstrelInitDesc desc;
  KsHostConfig_InitOstrel(options, &desc);
  if (!Ostrel_Init(&desc)) {
    Ostrel_Shutdown();
    return 1;
  }
  WatchTerminationSignals();
  KsStorage_Bind(Ostrel_GetVfs());
  // One program per user folder; the stray temporary files of a save that
  // was cut short are cleared only once this program holds the folder.
  char lock_message[1400];
  const int lock = KsUserLock_Acquire(Ostrel_GetVfs(), lock_message, sizeof lock_message);
  if (lock == KS_USER_LOCK_REFUSED) {
    Ostrel_LogError("ks.app", "%s", lock_message);
    Ostrel_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kLockBoxTitle, lock_message);
    return ShutdownHost(1);
  }
  if (lock == KS_USER_LOCK_READ_ONLY) {
    // Nothing can be saved, but everything can be played: said once here,
    // and each save that fails later says so where it happens.
    Ostrel_LogWarn("ks.app", "%s", lock_message);
    Ostrel_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, kLockBoxTitle, lock_message);
  } else {
    KsUserLock_ClearStaleTemporaries(Ostrel_GetVfs());
  }

  char message[1024] = "";
  KsSetupOptions setup = SetupOptionsOf(options);
  KsGameLinks_InstallSetup();
  int result = KsSetup_Run(&setup, &g_appUi, message, sizeof message);
  if (result == KS_SETUP_QUIT_AFTER_FAILURE) {
    // The recovery window showed the reason already: the log keeps it, and
    // the exit code says that the program could not start.
    Ostrel_LogError("ks.setup", "%s; closed from the recovery window, config.yaml left as it is", message);
    return ShutdownHost(1);
  }
  if (result != 1) {
    if (result != 2) {
      Ostrel_LogError("ks.setup", "%s", message);
      // A player who started the program from a menu sees no terminal. The
      // box shows one sentence per line, so it stays narrower than a screen.
      char box[1024];
      size_t at = 0;
      for (const char* c = message; *c && at + 2 < sizeof box; ++c) {
        box[at++] = *c;
        if (*c == '.' && c[1] == ' ') {
          box[at++] = '\n';
          ++c;
        }
      }
      box[at] = '\0';
      Ostrel_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kSetupBoxTitle, box);
    }
    return ShutdownHost(result == 2 && !Ostrel_FatalErrorRequested() ? 0 : 1);
  }
  if (!ApplyPresentationSettings(KsConfig_Settings())) return ShutdownHost(1);
  int start_code = 0;
  if (!StartGame(options, &start_code)) return ShutdownHost(start_code ? start_code : KsPort_GetExitCode());
  if (!KsApplication_StartSettings(&g_appUi)) return ShutdownHost(1);

  return ShutdownHost(KsApplication_RunFrameLoop());
}

int KsApplication_Main(int argc, char** argv, FILE* out, FILE* err) {
  KsLaunchOptions options;
  if (!KsLaunchOptions_Parse(argc, argv, &options, err)) {
    std::fputs(KsLaunchOptions_Usage(), err);
    return 2;
  }
  if (options.help) {
    std::fputs(KsLaunchOptions_Usage(), out);
    return 0;
  }
  char* working_directory = SDL_GetCurrentDirectory();
  int resolved = KsLaunchOptions_ResolveFolders(&options, working_directory, err);
  SDL_free(working_directory);
  if (!resolved) return 2;
  return KsApplication_Run(&options);
}
