#include "app/application.h"

#include <cstring>

#include "app/host_config.h"
#include "app/launch_options.h"
#include "ostrel/core.h"
#include "ostrel/log.h"

static const uint64_t kDefaultRefreshPeriodUs = 16667;

uint64_t KsApplication_RefreshPeriodUs(double rate) {
  if (rate >= 1.0 && rate <= 1000.0) return (uint64_t)(1000000.0 / rate + 0.5);
  return kDefaultRefreshPeriodUs;
}

uint64_t KsApplication_FrameWaitUs(double rate, uint64_t next_wake_delay_us) {
  uint64_t period = KsApplication_RefreshPeriodUs(rate);
  return next_wake_delay_us < period ? next_wake_delay_us : period;
}

// Headless installation check: no window, renderer or audio.
static int RunInstallationCheck(const KsLaunchOptions* options) {
  char resource_root[1024];
  if (!KsHostConfig_ResolveResourceRoot(options, resource_root, sizeof resource_root)) {
    std::fprintf(stderr, "Vantis: cannot resolve application resources.\n");
    return 1;
  }
  // The file layer and the installation checks are not part of this build
  // yet, so there is no storage to validate the installations against.
  std::fprintf(stderr, "Vantis: %s\n", "cannot initialize storage");
  return 1;
}

// The run ends on a quit request of the window or the game, or a fatal request.
static int ShouldQuit(void) { return Ostrel_QuitRequested(); }

int KsApplication_RunFrameLoop(void) {
  for (;;) {
    if (ShouldQuit()) break;
    Ostrel_BeginFrame();
    if (ShouldQuit()) break;
    if (!Ostrel_Present()) {
      Ostrel_RequestFatalRendererError("Frame presentation");
      break;
    }
    Ostrel_WaitForNextFrame(KsApplication_FrameWaitUs(Ostrel_PresentationRate(), UINT64_MAX));
  }
  return Ostrel_FatalErrorRequested() ? 1 : 0;
}

int KsApplication_Run(const KsLaunchOptions* options) {
  if (options && options->check_installation) return RunInstallationCheck(options);

  OstrelInitDesc desc;
  KsHostConfig_InitOstrel(options, &desc);
  if (!Ostrel_Init(&desc)) {
    Ostrel_Shutdown();
    return 1;
  }
  int exit_code = KsApplication_RunFrameLoop();
  Ostrel_Shutdown();
  return exit_code;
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
  return KsApplication_Run(&options);
}
