/*
 * Brings the game up in a fixed order and takes it down through a task on the Varnel stack.
 * KsStartup_Begin pushes that task, then probes the joystick, applies the switches and opens
 * window, display, input and media, popping the task when one of these fails to open. The task's
 * flags tell StartupEnd what to close. Once begun, the task starts the shell-flight task above
 * itself and records success when it is stepped again.
 */
#include "port/session/startup.h"

#include <cstdio>
#include <cstring>

#include "port/flight/flight_mode.h"
#include "port/input/system_cursor.h"
#include "port/services/legacy_services.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/session/shell_flight.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"
#include "port/world/time.h"
#include "varnel/task.h"

namespace {

struct KsStartupTask {
  int step;
  int window_created;
  int input_opened;
  int media_opened;
};

int s_startupResult = 0;
KsStartupHooks s_startupHooks;

VarnelTaskStepResult StartupStep(void* state);
void StartupEnd(void* state);

const VarnelTaskOps kStartupOps = {StartupStep, StartupEnd, nullptr, nullptr};

int Has(const char* switches, const char* name) { return std::strstr(switches, name) != nullptr; }

// A switch with a negative form: the negative form is looked for first, as
// "nofullscreen" also holds "fullscreen"; neither leaves the value alone.
void ApplyPair(const char* switches, const char* negative, const char* positive, int* value) {
  if (Has(switches, negative))
    *value = 0;
  else if (Has(switches, positive))
    *value = 1;
}

// Switches are matched as substrings. The first four "no" forms only turn a feature off: a string
// without "nosfx" leaves sound effects on, whether or not it holds "sfx".
void ApplySwitches(const char* s) {
  g_flightTrainCourseRequested = Has(s, "traincourse");
  g_flightConfDirectInput = !Has(s, "nodinput");
  g_flightConfSfxEnabled = !Has(s, "nosfx");
  g_flightConfMusicEnabled = !Has(s, "nomusic");
  g_flightConfVoiceEnabled = !Has(s, "novoice");
  ApplyPair(s, "nofullscreen", "fullscreen", &g_flightFullscreen);
  ApplyPair(s, "nopageflip", "pageflip", &g_flightPageFlip);
  g_SoftwareCursor = Has(s, "softwarecursor");
  if (g_SoftwareCursor) KsSystemCursor_SetDisplayCount(-1);
}

VarnelTaskStepResult StartupStep(void* state) {
  KsStartupTask* task = static_cast<KsStartupTask*>(state);
  if (task->step == 0) {
    // Advanced before the shell-flight task is pushed, so the next step finishes start-up instead
    // of pushing another.
    task->step = 1;
    // The 1998 shell entry only pushes the shell-flight task.
    KsShellFlight_Begin();
    return VARNEL_TASK_WAIT;
  }
  // KsPort_Tick takes an empty task stack with this still 0 as a failed start.
  s_startupResult = 1;
  return VARNEL_TASK_DONE;
}

// Closes in reverse order of opening, with Direct3D before the display; each flag is cleared once
// its part is closed.
void StartupEnd(void* state) {
  KsStartupTask* task = static_cast<KsStartupTask*>(state);
  if (task->media_opened) {
    s_startupHooks.close_media();
    task->media_opened = 0;
  }
  if (task->input_opened) {
    s_startupHooks.close_input();
    task->input_opened = 0;
  }
  if (task->window_created) {
    if (g_useHardware3D) s_startupHooks.close_direct3d();
    s_startupHooks.close_display();
    task->window_created = 0;
  }
  g_useHardware3D = 0;
  g_flightMainWindow = nullptr;
}

}  // namespace

int KsStartup_Begin(const char* switches) {
  s_startupResult = 0;
  if (!switches) return 0;
  KsStartupTask* task = static_cast<KsStartupTask*>(varnel_task_push(&kStartupOps));
  if (!task) return 0;

  g_installDriveLetter = (char)testdrv_Get_Kestra_CD_Drive();
  if (g_installDriveLetter == 0) {
    varnel_task_pop();
    return 0;
  }

  s_startupHooks.probe_joystick();

  g_flightConfFlicker = 1;
  // Only the file's presence counts: if it opens, the flag goes to 0 and nothing is read from it.
  if (OstrelVfsFile* flicker = KsStorage_OpenText("flicker.txt", "r")) {
    KsFile_Close(flicker);
    g_flightConfFlicker = 0;
  }

  ApplySwitches(switches);

  g_flightMainWindow = s_startupHooks.create_main_window();
  if (!g_flightMainWindow) {
    varnel_task_pop();
    return 0;
  }
  // Set before open_display, so a failure there still leaves the display marked for closing.
  task->window_created = 1;

  if (!s_startupHooks.open_display()) {
    varnel_task_pop();
    return 0;
  }
  if (g_flightConfDirectInput) {
    // Marked before the call, so input is closed even when open_input fails; media below does the
    // same.
    task->input_opened = 1;
    if (!s_startupHooks.open_input()) {
      varnel_task_pop();
      return 0;
    }
  }
  g_flightStartupTimeMs = timeGetTime();
  task->media_opened = 1;
  if (!s_startupHooks.open_media(g_flightMainWindow)) {
    varnel_task_pop();
    return 0;
  }

  std::snprintf(g_currentMissionFile, sizeof g_currentMissionFile, "%s", "test.vor");
  return 1;
}

int KsStartup_Result(void) { return s_startupResult; }

void KsStartup_SetHooks(const KsStartupHooks* hooks) {
  if (hooks)
    s_startupHooks = *hooks;
  else
    s_startupHooks = KsStartupHooks{};
}

const KsStartupHooks* KsStartup_Hooks(void) { return &s_startupHooks; }
