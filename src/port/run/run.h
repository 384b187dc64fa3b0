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

// ---- damaged and missing files: the one rule ----
// A game or player file that is damaged or missing is shown in a box that
// names the file by its path in the installation or user folder (`path`)
// and what is wrong with it (`problem`, one sentence). `safe_screen` names
// the nearest screen that does not need the file, where the caller now
// goes ("the main menu"); the box says so and the run goes on. With no
// such screen (null) the run ends through KsRun_Fail with exit code 1 and
// the same text, which the program shows in a box before its window
// closes. Never a silent end, never exit code 0 after a failure: a request
// to end that comes while the box is up (a termination signal) ends the run
// with exit code 1 and says so in the log. Returns 1 when the run goes on
// (or ends only by that request), 0 when it ends.
int KsRun_FileFailure(const char* path, const char* problem, const char* safe_screen);
// A file the installation may lack (a film, a music library): a warning
// in the log, no box, and the caller goes on without it.
void KsRun_OptionalFileMissing(const char* category, const char* path, const char* what);
// A launch that loads files the player can do without (a flight's mission
// and models): between KsRun_HoldFileFailures and KsRun_EndFileHold, a file
// reader's fatal failure is held here rather than ending the run. The
// reader calls KsRun_HoldFileFailure, which answers 1 while holding (it has
// kept the first failure and set the game's stop flag, so the loaders stop
// as they would on a failure) and 0 otherwise (the caller fails as usual).
void KsRun_HoldFileFailures(void);
int KsRun_HoldFileFailure(const char* path, const char* problem);
// Ends the hold: 1 when a file failure was held and nothing else failed
// meanwhile; the stop flag it set is cleared and the failure waits for
// KsRun_ShowHeldFileFailure. 0 when none was held, or when the run failed
// for another reason too (that failure stands and the held one is shown
// with it as the run's end).
int KsRun_EndFileHold(void);
// Shows the held failure through KsRun_FileFailure with `safe_screen`
// (null: the run ends with it); 1 when the run goes on.
int KsRun_ShowHeldFileFailure(const char* safe_screen);
// The text of the last box or failure KsRun_FileFailure made since the run
// began; empty when none.
const char* KsRun_LastFileFailure(void);
void KsRun_SetExitCode(int code);
int KsRun_ExitCode(void);

// The next host frame counts no elapsed time (after a long step such as a
// load, a pause or a screen change); the port takes the request once.
void KsRun_RebaseClock(void);
int KsRun_RebasePending(void);
void KsRun_ClearRebase(void);
