#include "port/session/startup.h"

#include <cstdio>
#include <cstring>

#include "port/input/system_cursor.h"
#include "port/legacy/legacy_services.h"
#include "port/flight/flight_mode.h"
#include "port/session/frontend.h"
#include "port/flight/time.h"
#include "port/session/port.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"
#include "varnel/task.h"

int g_flightTrainCourseRequested = 0;
int g_flightConfDirectInput = 0;
int g_flightConfSfxEnabled = 0;
int g_flightConfMusicEnabled = 0;
int g_flightConfVoiceEnabled = 0;
int g_flightConfFlicker = 0;
int g_flightFullscreen = 0;
int g_flightPageFlip = 0;
int g_SoftwareCursor = 0;
int g_useHardware3D = 0;
int g_joystickCalibrationInitialized = 0;
char g_installDriveLetter = 0;
char g_currentMissionFile[260] = "";
void* g_flightMainWindow = nullptr;
uint32_t g_flightStartupTimeMs = 0;

namespace {

struct KsStartupTask {
  int step;
  int window_created;
  int input_opened;
  int media_opened;
};

struct KsShellFlightTask {
  int state;  // 0 run the front end, 1 act on its result, 2 a flight ended
  int scene;
  int16_t flight_code;
};

int s_startupResult = 0;
KsShellFlightHooks s_hooks;
KsStartupHooks s_startupHooks;

VarnelTaskStepResult StartupStep(void* state);
void StartupEnd(void* state);
VarnelTaskStepResult ShellFlightStep(void* state);
void ShellFlightEnd(void* state);

const VarnelTaskOps kStartupOps = {StartupStep, StartupEnd, nullptr, nullptr};
const VarnelTaskOps kShellFlightOps = {ShellFlightStep, ShellFlightEnd, nullptr, nullptr};

int Has(const char* switches, const char* name) { return std::strstr(switches, name) != nullptr; }

// A switch with a negative form: the negative form is looked for first, as
// "nofullscreen" also holds "fullscreen"; neither leaves the value alone.
void ApplyPair(const char* switches, const char* negative, const char* positive, int* value) {
  if (Has(switches, negative))
    *value = 0;
  else if (Has(switches, positive))
    *value = 1;
}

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
    task->step = 1;
    // The 1998 shell entry only pushes the shell-flight task.
    KsShellFlight_Begin();
    return VARNEL_TASK_WAIT;
  }
  s_startupResult = 1;
  return VARNEL_TASK_DONE;
}

void StartupEnd(void* state) {
  KsStartupTask* task = static_cast<KsStartupTask*>(state);
  if (task->media_opened) {
    if (s_startupHooks.close_media) s_startupHooks.close_media();
    task->media_opened = 0;
  }
  if (task->input_opened) {
    if (s_startupHooks.close_input) s_startupHooks.close_input();
    task->input_opened = 0;
  }
  if (task->window_created) {
    if (g_useHardware3D && s_startupHooks.close_direct3d) s_startupHooks.close_direct3d();
    if (s_startupHooks.close_display) s_startupHooks.close_display();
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

  if (s_startupHooks.probe_joystick) s_startupHooks.probe_joystick();

  g_flightConfFlicker = 1;
  if (OstrelVfsFile* flicker = KsStorage_OpenText("flicker.txt", "r")) {
    KsFile_Close(flicker);
    g_flightConfFlicker = 0;
  }

  ApplySwitches(switches);

  g_flightMainWindow =
      s_startupHooks.create_main_window ? s_startupHooks.create_main_window() : KsPort_ActivateMainWindow();
  if (!g_flightMainWindow) {
    varnel_task_pop();
    return 0;
  }
  task->window_created = 1;

  if (s_startupHooks.open_display && !s_startupHooks.open_display()) {
    varnel_task_pop();
    return 0;
  }
  if (g_flightConfDirectInput && s_startupHooks.open_input) {
    task->input_opened = 1;
    if (!s_startupHooks.open_input()) {
      varnel_task_pop();
      return 0;
    }
  }
  g_flightStartupTimeMs = timeGetTime();
  if (s_startupHooks.open_media) {
    task->media_opened = 1;
    if (!s_startupHooks.open_media(g_flightMainWindow)) {
      varnel_task_pop();
      return 0;
    }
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

void KsShellFlight_SetHooks(const KsShellFlightHooks* hooks) {
  if (hooks)
    s_hooks = *hooks;
  else
    s_hooks = KsShellFlightHooks{};
}

const KsStartupHooks* KsStartup_Hooks(void) { return &s_startupHooks; }
const KsShellFlightHooks* KsShellFlight_Hooks(void) { return &s_hooks; }

void KsShellFlight_Begin(void) {
  if (s_hooks.allocate_legacy_memory && !s_hooks.allocate_legacy_memory(1)) {
    if (s_hooks.shutdown) s_hooks.shutdown();
    KsPort_Fail("Cannot allocate shell memory");
    return;
  }
  KsShellFlightTask* task = static_cast<KsShellFlightTask*>(varnel_task_push(&kShellFlightOps));
  if (!task) {
    if (s_hooks.shutdown) s_hooks.shutdown();
    KsPort_Fail("Cannot start shell task");
    return;
  }
  task->state = 0;
  task->scene = 6;
  task->flight_code = 0;
  if (s_hooks.initialize) s_hooks.initialize();
  if (KsPort_SkipIntro()) task->scene = 26;
  KsPort_RebaseClock();
}

namespace {

VarnelTaskStepResult ShellFlightStep(void* state) {
  KsShellFlightTask* task = static_cast<KsShellFlightTask*>(state);
  if (task->state == 2) {
    int16_t next = s_hooks.mission_exit ? s_hooks.mission_exit(task->flight_code) : 0;
    task->scene = next;
    if (task->scene == 0) return VARNEL_TASK_DONE;
    task->state = 0;
  }
  if (task->state == 0) {
    if (s_hooks.reset_scene_state) s_hooks.reset_scene_state(task->scene);
    task->state = 1;
    // The 1998 front-end entry only pushes the front-end task.
    KsFrontend_Begin(task->scene, 0);
    return VARNEL_TASK_WAIT;
  }
  int result = KsFrontend_Result();
  if (result == 0) return VARNEL_TASK_DONE;
  if (!s_hooks.begin_flight) {
    char message[96];
    std::snprintf(message, sizeof message, "Cannot start flight scene %d: no flight engine is available", result);
    KsPort_Fail(message);
    return VARNEL_TASK_DONE;
  }
  int scene = 30;
  // The main block is bound again before the flight starts; a flight that
  // does not start leaves it bound as the next scene's reset would.
  if (s_hooks.reset_legacy_block) s_hooks.reset_legacy_block();
  if (!s_hooks.begin_flight(result, &task->flight_code, &scene)) {
    task->state = 0;
    task->scene = scene;
    return VARNEL_TASK_WAIT;
  }
  task->state = 2;
  return VARNEL_TASK_WAIT;
}

// The pinned mission goes, and with it a flight kept for the in-flight
// menus that the game left from; then the shell's legacy memory.
void ShellFlightEnd(void* state) {
  (void)state;
  KsFlightMode_ReleaseMission();
  if (s_hooks.shutdown) s_hooks.shutdown();
}

}  // namespace
