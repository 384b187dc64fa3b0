#include "port/run/run.h"

#include <cstdio>

#include "ostrel/platform/core.h"
#include "ostrel/platform/dialog.h"
#include "ostrel/platform/log.h"

int g_quitRequested = 0;
int g_windowActive = 0;
int g_windowReactivated = 0;

namespace {

const char* const kCategory = "ks.port";

int s_exitCode = 0;
int s_rebase = 0;
// The first failure that ended the game, for the program to show.
char s_failure[1536];
char s_fileFailure[1536];
// A launch's held file failure.
int s_holding = 0;
int s_held = 0;
char s_heldPath[1024];
char s_heldProblem[512];

}  // namespace

void KsRun_Begin(void) {
  s_exitCode = 0;
  s_failure[0] = '\0';
  s_fileFailure[0] = '\0';
  s_holding = s_held = 0;
}

void KsRun_Fail(const char* message) {
  Ostrel_LogError(kCategory, "%s", message ? message : "");
  if (!s_failure[0] && message) Ostrel_CopyString(s_failure, sizeof s_failure, message);
  s_exitCode = 1;
  g_quitRequested = 1;
}

const char* KsRun_FailureMessage(void) { return s_failure; }

int KsRun_FileFailure(const char* path, const char* problem, const char* safe_screen) {
  char text[sizeof s_fileFailure];
  const int length = std::snprintf(text, sizeof text, "%s\n%s", path && path[0] ? path : "(no file name)",
                                   problem && problem[0] ? problem : "It cannot be read.");
  if (safe_screen && length > 0 && (size_t)length < sizeof text)
    std::snprintf(text + length, sizeof text - (size_t)length, "\n\nBack to %s.", safe_screen);
  Ostrel_CopyString(s_fileFailure, sizeof s_fileFailure, text);
  if (!safe_screen) {
    // The program shows the failure's message in a box while its window is
    // still open, after the game's tasks have ended.
    KsRun_Fail(text);
    return 0;
  }
  Ostrel_LogError(kCategory, "%s", text);
  static const OstrelMessageBoxButton kOk = {1, "OK", 1, 1};
  OstrelMessageBoxOptions options = {OSTREL_MESSAGEBOX_ERROR, "Vantis", text, &kOk, 1};
  int32_t pressed = 0;
  Ostrel_ShowMessageBox(&options, &pressed);
  if (Ostrel_QuitRequested() && pressed != kOk.identifier) {
    // Ended while the box was up (a termination signal): the player never
    // reached the safe screen, so the run ends as the failure it is, with
    // exit code 1 rather than the 0 of a player's own quit. No second box:
    // the program is asked to end now.
    Ostrel_LogError(kCategory, "Vantis was asked to end while the box about %s was up; it ends with exit code 1",
                    path && path[0] ? path : "a damaged file");
    s_exitCode = 1;
    g_quitRequested = 1;
  }
  return 1;
}

void KsRun_OptionalFileMissing(const char* category, const char* path, const char* what) {
  Ostrel_LogWarn(category ? category : kCategory, "%s %s is not there; going on without it", what ? what : "The file",
                 path ? path : "");
}

void KsRun_HoldFileFailures(void) {
  s_holding = 1;
  s_held = 0;
}

int KsRun_HoldFileFailure(const char* path, const char* problem) {
  if (!s_holding) return 0;
  if (!s_held) {
    Ostrel_CopyString(s_heldPath, sizeof s_heldPath, path ? path : "");
    Ostrel_CopyString(s_heldProblem, sizeof s_heldProblem, problem ? problem : "");
  }
  s_held = 1;
  g_quitRequested = 1;
  return 1;
}

int KsRun_EndFileHold(void) {
  s_holding = 0;
  if (!s_held) return 0;
  if (s_failure[0]) {
    // Something else ended the run while the file failed: the run ends,
    // and the file is named in the box with that failure.
    s_held = 0;
    KsRun_FileFailure(s_heldPath, s_heldProblem, nullptr);
    return 0;
  }
  g_quitRequested = 0;
  return 1;
}

int KsRun_ShowHeldFileFailure(const char* safe_screen) {
  if (!s_held) return safe_screen != nullptr;
  s_held = 0;
  return KsRun_FileFailure(s_heldPath, s_heldProblem, safe_screen);
}

const char* KsRun_LastFileFailure(void) { return s_fileFailure; }
void KsRun_SetExitCode(int code) { s_exitCode = code; }
int KsRun_ExitCode(void) { return s_exitCode; }

void KsRun_RebaseClock(void) { s_rebase = 1; }
int KsRun_RebasePending(void) { return s_rebase; }
void KsRun_ClearRebase(void) { s_rebase = 0; }
