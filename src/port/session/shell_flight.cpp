#include "port/session/shell_flight.h"

#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/run/run.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "varnel/task.h"

namespace {

struct KsShellFlightTask {
  int state;  // 0 run the front end, 1 act on its result, 2 a flight ended
  int scene;
  int16_t flight_code;
};

KsShellFlightHooks s_hooks;

VarnelTaskStepResult ShellFlightStep(void* state);
void ShellFlightEnd(void* state);

const VarnelTaskOps kShellFlightOps = {ShellFlightStep, ShellFlightEnd, nullptr, nullptr};

}  // namespace

void KsShellFlight_SetHooks(const KsShellFlightHooks* hooks) {
  if (hooks)
    s_hooks = *hooks;
  else
    s_hooks = KsShellFlightHooks{};
}

const KsShellFlightHooks* KsShellFlight_Hooks(void) { return &s_hooks; }

void KsShellFlight_Begin(void) {
  if (!s_hooks.allocate_legacy_memory(1)) {
    s_hooks.shutdown();
    KsRun_Fail("Cannot allocate shell memory");
    return;
  }
  KsShellFlightTask* task = static_cast<KsShellFlightTask*>(varnel_task_push(&kShellFlightOps));
  if (!task) {
    s_hooks.shutdown();
    KsRun_Fail("Cannot start shell task");
    return;
  }
  task->state = 0;
  task->scene = 6;
  task->flight_code = 0;
  s_hooks.initialize();
  if (KsPort_SkipIntro()) task->scene = 26;
  KsRun_RebaseClock();
}

namespace {

VarnelTaskStepResult ShellFlightStep(void* state) {
  KsShellFlightTask* task = static_cast<KsShellFlightTask*>(state);
  if (task->state == 2) {
    int16_t next = 0;
    if (KsFlightSim_TakeRefused()) {
      // The flight's mission or a model did not load: the player goes back
      // to the screen the launch came from, told which file and why.
      char name[64] = "";
      next = s_hooks.refused_exit(task->flight_code, name, sizeof name);
      if (!KsRun_ShowHeldFileFailure(next ? name : nullptr)) next = 0;
    } else {
      next = s_hooks.mission_exit(task->flight_code);
    }
    task->scene = next;
    if (task->scene == 0) return VARNEL_TASK_DONE;
    task->state = 0;
  }
  if (task->state == 0) {
    // With scene transitions off, the scene a flight leads to skips its
    // transit film as every scene change inside the front end does (the
    // front end's first scene is never converted by the front end itself,
    // so without this a return film played after every flight).
    const KsFrontendHooks* frontend = KsFrontend_Hooks();
    if (frontend->transitions_enabled && !frontend->transitions_enabled() && frontend->convert_transition)
      task->scene = frontend->convert_transition(task->scene, 0);
    s_hooks.reset_scene_state(task->scene);
    task->state = 1;
    // The 1998 front-end entry only pushes the front-end task.
    KsFrontend_Begin(task->scene, 0);
    return VARNEL_TASK_WAIT;
  }
  int result = KsFrontend_Result();
  if (result == 0) return VARNEL_TASK_DONE;
  int scene = 30;
  // The main block is bound again before the flight starts; a flight that
  // does not start leaves it bound as the next scene's reset would.
  s_hooks.reset_legacy_block();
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
  s_hooks.shutdown();
}

}  // namespace
