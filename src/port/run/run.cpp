#include "port/run/run.h"

#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"

int g_quitRequested = 0;
int g_windowActive = 0;
int g_windowReactivated = 0;

namespace {

const char* const kCategory = "ks.port";

int s_exitCode = 0;
int s_rebase = 0;
// The first failure that ended the game, for the program to show.
char s_failure[512];

}  // namespace

void KsRun_Begin(void) {
  s_exitCode = 0;
  s_failure[0] = '\0';
}

void KsRun_Fail(const char* message) {
  Ostrel_LogError(kCategory, "%s", message ? message : "");
  if (!s_failure[0] && message) Ostrel_CopyString(s_failure, sizeof s_failure, message);
  s_exitCode = 1;
  g_quitRequested = 1;
}

const char* KsRun_FailureMessage(void) { return s_failure; }
void KsRun_SetExitCode(int code) { s_exitCode = code; }
int KsRun_ExitCode(void) { return s_exitCode; }

void KsRun_RebaseClock(void) { s_rebase = 1; }
int KsRun_RebasePending(void) { return s_rebase; }
void KsRun_ClearRebase(void) { s_rebase = 0; }
