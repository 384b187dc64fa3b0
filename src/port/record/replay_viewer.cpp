#include "port/record/replay_viewer.h"

#include <cstdio>

#include "ostrel/platform/log.h"
#include "ostrel/platform/pacing.h"
#include "port/config/profile.h"
#include "port/flight/flight_frame.h"
#include "port/record/replay_save.h"
#include "port/run/run.h"
#include "port/world/flight_timing.h"
#include "port/world/flight_world.h"
#include "varnel/task.h"
#include "varnel/xtimer.h"

namespace {

enum : int32_t { kWait = 0, kInput = 1, kSimulate = 2, kStatus = 3, kCounters = 4, kFinished = 5 };
enum : uint32_t { kTicksPerSecond = 236 };

struct KsCameraClock {
  uint64_t stamp;        // µs of the host clock at the last check
  uint64_t accumulated;  // µs gathered towards the next camera step
  uint8_t playing;       // the playback flag at the last check
};

struct KsReplayScreenTask {
  int32_t state;
  uint32_t serial;  // tells this screen from one opened later
  uint16_t chase_shown, look_shown;
  int32_t locked;
  uint64_t wake;        // µs
  uint64_t last_frame;  // µs
  KsCameraClock clock;
  KsFlightFrame frame;
};
static_assert(sizeof(KsReplayScreenTask) <= VARNEL_TASK_STATE_SIZE, "the screen task fits a task's block");

KsReplayScreenServices s_services = {};
// The open screen's state block on the stack, and its serial: the stack
// hands the end operation a copy of the block, so the end tells its screen
// by the serial, not by the address.
KsReplayScreenTask* s_activeScreen = nullptr;
uint32_t s_activeSerial = 0, s_lastSerial = 0;
int16_t s_ownProgress = -1;
uint16_t s_ownTimer = 0;

void Call(void (*function)(void)) {
  if (function) function();
}
int Ask(int (*query)(void)) { return query ? query() : 0; }
int16_t* Progress() { return s_services.progress_percent ? s_services.progress_percent : &s_ownProgress; }
uint16_t* MessageTimer() { return s_services.message_timer ? s_services.message_timer : &s_ownTimer; }

uint32_t TimerPeriodUs() {
  uint32_t period = xtimer_Elapsed_Period_Us();
  return period ? period : 1;
}
uint16_t ReferenceInterval() {
  const KsFlightProfile* profile = KsProfile_ActiveFlight();
  return profile && profile->reference_interval ? profile->reference_interval : 8;
}

void Lock(KsReplayScreenTask* task) {
  if (task->locked) return;
  Call(s_services.lock);
  task->locked = 1;
}
void Unlock(KsReplayScreenTask* task) {
  if (!task->locked) return;
  Call(s_services.unlock);
  task->locked = 0;
}

// The world's game clock: the frame ticks and the step scale 236 / ticks.
void SetFrameTicks(uint32_t ticks) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  if (ticks == 0) ticks = 1;
  *world->elapsed_ticks = (uint16_t)ticks;
  const uint32_t scale = kTicksPerSecond / ticks;
  *world->sim_step_scale = (uint16_t)(scale ? scale : 1);
}
uint16_t FrameTicks() { return *KsFlightWorld_Get()->elapsed_ticks; }

void RestartClock(KsCameraClock* clock, uint64_t now) {
  clock->stamp = now;
  clock->accumulated = 0;
  clock->playing = (uint8_t)(Ask(s_services.playing) != 0);
}

// Music follows playback when flight audio is on: paused during advance and
// while stopped, playing during normal playback.
void MusicFollowsPlayback() {
  if (!Ask(s_services.flight_audio) || !s_services.music) return;
  s_services.music(Ask(s_services.playing) && !Ask(s_services.fast_forward) ? 1 : 0);
}

void ShowStatus(int look, uint16_t* shown) {
  uint16_t (*query)(void) = look ? s_services.look_status : s_services.chase_status;
  const uint16_t status = query ? query() : (uint16_t)KS_REPLAY_STATUS_NONE;
  if (status == KS_REPLAY_STATUS_NONE || status == *shown) return;
  if (s_services.draw_status) s_services.draw_status(look, status);
  *shown = status;
}

// The share of the film left: 100 minus the rounded share played, at most 99.
int16_t ProgressLeft() {
  const uint32_t capacity = s_services.capacity_frames ? s_services.capacity_frames() : 0;
  const uint32_t index = s_services.playback_index ? s_services.playback_index() : 0;
  uint32_t played = 100;
  if (capacity && index < capacity) played = (uint32_t)(((uint64_t)index * 100 + capacity / 2) / capacity);
  const int32_t left = 100 - (int32_t)played;
  return (int16_t)(left > 99 ? 99 : left);
}

void Counters() {
  Call(s_services.small_font);
  const int16_t left = ProgressLeft();
  if (left != *Progress()) {
    if (s_services.draw_progress) s_services.draw_progress(left);
    *Progress() = left;
  }
  uint16_t* timer = MessageTimer();
  const uint16_t ticks = FrameTicks();
  if (*timer != 0 && ticks >= *timer) {
    Call(s_services.clear_message_band);
    *timer = 0;
  } else if (*timer != 0) {
    *timer = (uint16_t)(*timer - ticks);
  }
}

VarnelTaskStepResult ScreenStep(void* state) {
  KsReplayScreenTask* task = static_cast<KsReplayScreenTask*>(state);
  for (;;) {
    if (g_quitRequested || task->state == kFinished) return VARNEL_TASK_DONE;
    switch (task->state) {
      case kWait:
        if (Ostrel_NowUs() < task->wake) return VARNEL_TASK_WAIT;
        Lock(task);
        task->state = kInput;
        break;
      case kInput: {
        Call(s_services.replay_input);
        if (KsReplayInput_IsSavePending()) return VARNEL_TASK_WAIT;  // the surface stays locked
        MusicFollowsPlayback();
        Unlock(task);
        if (Ask(s_services.playing)) {
          task->state = kSimulate;
          break;
        }
        Call(s_services.update_screen);
        Call(s_services.flip);
        Call(s_services.show_frame);
        Lock(task);
        const uint64_t now = Ostrel_NowUs();
        SetFrameTicks((uint32_t)((now - task->last_frame) / TimerPeriodUs()));
        task->state = kCounters;
        break;
      }
      case kSimulate:
        if (!KsFlightFrame_TickState(&task->frame)) return VARNEL_TASK_WAIT;
        Lock(task);
        task->state = kStatus;
        break;
      case kStatus:
        ShowStatus(0, &task->chase_shown);
        ShowStatus(1, &task->look_shown);
        task->state = kCounters;
        break;
      case kCounters: {
        Counters();
        Unlock(task);
        const uint64_t now = Ostrel_NowUs();
        task->last_frame = now;
        uint64_t ticks = 0;
        if (Ask(s_services.fast_forward)) ticks = 0;
        else if (Ask(s_services.playing)) ticks = FrameTicks();
        else ticks = ReferenceInterval();
        task->wake = now + (uint64_t)TimerPeriodUs() * ticks;
        task->state = Ask(s_services.exit_requested) ? kFinished : kWait;
        return VARNEL_TASK_PRESENTED;
      }
      default:
        return VARNEL_TASK_DONE;
    }
  }
}

void ScreenEnd(void* state) {
  KsReplayScreenTask* task = static_cast<KsReplayScreenTask*>(state);
  if (s_activeScreen && task->serial == s_activeSerial) s_activeScreen = nullptr;
  Unlock(task);
  KsReplayInput_CancelSave();
  KsFlightFrame_CancelState(&task->frame);
  Call(s_services.cancel_capture_view);
}

int64_t ScreenNextWake(void* state) {
  const KsReplayScreenTask* task = static_cast<const KsReplayScreenTask*>(state);
  if (task->state == kWait) {
    const uint64_t now = Ostrel_NowUs();
    return task->wake > now ? (int64_t)(task->wake - now) : 0;
  }
  if (task->state == kSimulate) {
    const uint64_t delay = KsFlightFrame_NextWakeDelayUs(&task->frame);
    return delay == UINT64_MAX ? -1 : (int64_t)delay;
  }
  return -1;
}

const VarnelTaskOps kScreenOps = {ScreenStep, ScreenEnd, nullptr, ScreenNextWake};

}  // namespace

void KsReplayScreen_SetServices(const KsReplayScreenServices* services) {
  s_services = services ? *services : KsReplayScreenServices{};
}
const KsReplayScreenServices* KsReplayScreen_Services(void) { return &s_services; }

int KsReplayScreen_Begin(char* message, uint32_t capacity) {
  // The film viewer leaves room for the screen, but a full stack must not be
  // written through: the screen does not open and the caller is told why.
  KsReplayScreenTask* task = static_cast<KsReplayScreenTask*>(varnel_task_push(&kScreenOps));
  if (!task) {
    if (message && capacity) std::snprintf(message, capacity, "Cannot open the replay screen: the task stack is full");
    Ostrel_LogMessage(OSTREL_LOG_WARNING, "ks.flight", "cannot open the replay screen: the task stack is full");
    return 0;
  }
  s_activeScreen = task;
  task->serial = s_activeSerial = ++s_lastSerial;
  const uint64_t now = Ostrel_NowUs();
  task->wake = task->last_frame = now;
  Call(s_services.open_screen);
  Call(s_services.update_screen);
  Lock(task);
  KsReplayScreen_ResetCameraClock();
  Call(s_services.draw_panel);
  Unlock(task);
  task->chase_shown = task->look_shown = KS_REPLAY_STATUS_NONE;
  return 1;
}

int KsReplayScreen_Open(void) { return s_activeScreen != nullptr; }

int KsReplayScreen_BeginCameraControls(uint32_t* saved) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  if (saved) *saved = ((uint32_t)*world->sim_step_scale << 16) | *world->elapsed_ticks;
  if (!KsFlightTiming_IsUnlocked()) return 1;
  if (!s_activeScreen) return 0;
  KsCameraClock* clock = &s_activeScreen->clock;
  const uint64_t now = Ostrel_NowUs();
  const uint8_t playing = (uint8_t)(Ask(s_services.playing) != 0);
  if (playing != clock->playing || now < clock->stamp) RestartClock(clock, now);
  clock->accumulated += now - clock->stamp;
  clock->stamp = now;
  const uint64_t period = TimerPeriodUs();
  const uint64_t periods = clock->accumulated / period;
  if (periods < ReferenceInterval()) return 0;
  clock->accumulated %= period;
  SetFrameTicks((uint32_t)(periods > (uint64_t)kTicksPerSecond ? (uint64_t)kTicksPerSecond : periods));
  return 1;
}

void KsReplayScreen_ResetCameraClock(void) {
  if (s_activeScreen) RestartClock(&s_activeScreen->clock, Ostrel_NowUs());
}
