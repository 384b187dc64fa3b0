// The program's life between the command line and the exit code.
#pragma once
#include <cstdint>
#include <cstdio>

struct KsAppUi;
struct KsLaunchOptions;
struct OstrelInputSnapshot;

// The process body behind the platform's entry point: parses the command
// line, prints the usage on request or on error, else runs the application.
int KsApplication_Main(int argc, char** argv, FILE* out, FILE* err);

// Starts everything, runs the frame loop, takes everything down; 0 or 1.
int KsApplication_Run(const KsLaunchOptions* options);

// The frame's input record. A window whose size changed the logical frame
// had this frame's pointer mapped through the old frame: then a copy with the
// pointer mapped through the new one, else the record itself.
const OstrelInputSnapshot* KsApplication_FrameInput(const OstrelInputSnapshot* snapshot);

// The settings overlay, once the port has started, on the application's UI
// context; 0 (the error logged) when it cannot start. The stop commits an
// open overlay and retries a pending preference save first.
int KsApplication_StartSettings(const KsAppUi* app_ui);
void KsApplication_StopSettings(void);
// One frame loop until a quit; returns the run's exit code.
int KsApplication_RunFrameLoop(void);
// One pass of that loop; 0 when the loop ends.
int KsApplication_RunFrame(void);
// The same pass with the game's clock advanced by `elapsed_us` in place of
// the platform's clock, and no wait at its end: a run that must repeat
// itself frame for frame (a replay check, a benchmark) steps the game at a
// fixed rate and as fast as it can.
int KsApplication_RunFrameAt(uint64_t elapsed_us);

// The refresh period for a presentation rate: 16,667 us unless the rate is
// in 1 .. 1,000 Hz.
uint64_t KsApplication_RefreshPeriodUs(double presentation_rate);

// The end-of-frame wait: the refresh period, whenever the game wants to
// run next (see the source).
uint64_t KsApplication_FrameWaitUs(double presentation_rate);
