// The run of the game, as every part of the port and the game code sees it:
// the game's stop flag and window flags, the exit code, the first failure's
// message and the request to restart the host clock's count. The port
// (port/session/port) starts and ends the run; anything below it reports a
// failure or asks for a clock rebase here.
#pragma once

// The game's stop flag and window flags, shared with the 1998 code.
extern int g_quitRequested;
extern int g_windowActive;
extern int g_windowReactivated;

// A new run: exit code 0, no failure message.
void KsRun_Begin(void);
// Logs, sets the exit code 1 and the game's stop flag. Returns to the
// caller, which must return at once with its own failure result.
void KsRun_Fail(const char* message);
// The first failure's message since the run began; empty when none.
const char* KsRun_FailureMessage(void);
void KsRun_SetExitCode(int code);
int KsRun_ExitCode(void);

// The next host frame counts no elapsed time (after a long step such as a
// load, a pause or a screen change); the port takes the request once.
void KsRun_RebaseClock(void);
int KsRun_RebasePending(void);
void KsRun_ClearRebase(void);
