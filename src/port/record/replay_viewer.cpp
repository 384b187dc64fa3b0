#include "port/record/replay_viewer.h"

#include <cstdio>

#include "ostrel/platform/log.h"
#include "port/config/profile.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_input.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/record/recording_file.h"
#include "port/record/replay_io.h"
#include "port/record/replay_save.h"
#include "port/run/run.h"
#include "port/storage/storage.h"
#include "port/world/flight_timing.h"
#include "port/world/flight_world.h"
#include "port/world/player_timing.h"
#include "port/world/time.h"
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
  // On the host clock, which the port advances by each frame's time and
  // holds while the game is paused: the screen keeps the flight's pace.
  uint64_t wake;        // µs
  uint64_t last_frame;  // µs
  KsCameraClock clock;
  KsFlightFrame frame;
};
static_assert(sizeof(KsReplayScreenTask) <= VARNEL_TASK_STATE_SIZE, "the screen task fits a task's block");

KsReplayViewerServices s_services = {};
// The open screen's state block on the stack, and its serial: the stack
// hands the end operation a copy of the block, so the end tells its screen
// by the serial, not by the address.
KsReplayScreenTask* s_activeScreen = nullptr;
uint32_t s_activeSerial = 0, s_lastSerial = 0;
// The first fault the open film met, naming the film; "" when none.
char s_filmFault[1400] = "";

int Playing() { return *s_services.playback_active != 0; }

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
  KsDisplay_LockSurface();
  task->locked = 1;
}
void Unlock(KsReplayScreenTask* task) {
  if (!task->locked) return;
  KsDisplay_UnlockSurface();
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
  clock->playing = (uint8_t)Playing();
}

// Music follows playback when flight audio is on: paused during advance and
// while stopped, playing during normal playback.
void MusicFollowsPlayback() {
  if (!s_services.flight_audio()) return;
  s_services.music(Playing() && !s_services.fast_forward() ? 1 : 0);
}

void ShowStatus(int look, uint16_t* shown) {
  const uint16_t status = look ? s_services.look_status() : s_services.chase_status();
  if (status == KS_REPLAY_STATUS_NONE || status == *shown) return;
  s_services.draw_status(look, status);
  *shown = status;
}

// The share of the film left: 100 minus the rounded share played, at most 99.
int16_t ProgressLeft() {
  const uint32_t capacity = s_services.capacity_frames();
  const uint32_t index = s_services.playback_index();
  uint32_t played = 100;
  if (capacity && index < capacity) played = (uint32_t)(((uint64_t)index * 100 + capacity / 2) / capacity);
  const int32_t left = 100 - (int32_t)played;
  return (int16_t)(left > 99 ? 99 : left);
}

void Counters() {
  s_services.set_font(2);
  const int16_t left = ProgressLeft();
  if (left != *s_services.progress_percent) {
    s_services.draw_progress(left);
    *s_services.progress_percent = left;
  }
  uint16_t* timer = s_services.message_timer;
  const uint16_t ticks = FrameTicks();
  if (*timer != 0 && ticks >= *timer) {
    s_services.clear_message_band();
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
        if (KsTime_GetElapsedUs() < task->wake) return VARNEL_TASK_WAIT;
        Lock(task);
        task->state = kInput;
        break;
      case kInput: {
        s_services.replay_input();
        if (KsReplayInput_IsSavePending()) return VARNEL_TASK_WAIT;  // the surface stays locked
        MusicFollowsPlayback();
        Unlock(task);
        if (Playing()) {
          task->state = kSimulate;
          break;
        }
        KsFlightMode_UpdateScreen();
        s_services.flip();
        s_services.show_frame();
        Lock(task);
        const uint64_t now = KsTime_GetElapsedUs();
        SetFrameTicks((uint32_t)((now - task->last_frame) / TimerPeriodUs()));
        task->state = kCounters;
        break;
      }
      case kSimulate:
        if (!s_filmFault[0] && !KsFlightFrame_TickState(&task->frame) && !s_filmFault[0]) return VARNEL_TASK_WAIT;
        if (s_filmFault[0]) {
          // The damaged film's frame is dropped where it stopped, and the
          // replay leaves.
          KsFlightFrame_CancelState(&task->frame);
          s_services.leave_damaged_film();
          task->state = kFinished;
          break;
        }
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
        const uint64_t now = KsTime_GetElapsedUs();
        task->last_frame = now;
        uint64_t ticks = 0;
        if (s_services.fast_forward()) ticks = 0;
        else if (Playing()) ticks = FrameTicks();
        else ticks = ReferenceInterval();
        task->wake = now + (uint64_t)TimerPeriodUs() * ticks;
        task->state = s_services.exit_requested() ? kFinished : kWait;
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
  KsRenderCapture_CancelView();
}

int64_t ScreenNextWake(void* state) {
  const KsReplayScreenTask* task = static_cast<const KsReplayScreenTask*>(state);
  if (task->state == kWait) {
    const uint64_t now = KsTime_GetElapsedUs();
    return task->wake > now ? (int64_t)(task->wake - now) : 0;
  }
  if (task->state == kSimulate) {
    const uint64_t delay = KsFlightFrame_NextWakeDelayUs(&task->frame);
    return delay == UINT64_MAX ? -1 : (int64_t)delay;
  }
  return -1;
}

const VarnelTaskOps kScreenOps = {ScreenStep, ScreenEnd, nullptr, ScreenNextWake};

void NoteFilmFault(const char* message) {
  if (s_filmFault[0]) return;
  // Named by its path in the user folder, as every box names its file.
  char name[16], shown[1024];
  std::snprintf(name, sizeof name, "%s.clp", g_ReplayClipName);
  std::snprintf(s_filmFault, sizeof s_filmFault, "%s: %s", KsStorage_UserFilePath(name, shown, sizeof shown),
                message && *message ? message : "Flight recording cannot be played");
}

}  // namespace

const char* KsReplayViewer_FilmFault(void) { return s_filmFault; }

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
  const uint64_t now = KsTime_GetElapsedUs();
  task->wake = task->last_frame = now;
  s_services.open_screen();
  KsFlightMode_UpdateScreen();
  Lock(task);
  KsReplayScreen_ResetCameraClock();
  s_services.draw_panel();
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
  const uint64_t now = KsTime_GetElapsedUs();
  const uint8_t playing = (uint8_t)Playing();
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
  if (s_activeScreen) RestartClock(&s_activeScreen->clock, KsTime_GetElapsedUs());
}

namespace {

enum : int32_t { kOpenScreen = 0, kScreenClosed = 1, kPlayerFlies = 2, kReloadFilm = 3 };

constexpr const char* kUntitled = "UNTITLED";

struct KsReplayViewerTask {
  int32_t state;
  int32_t resolution_mode;  // the flight's resolution when the viewer opened
  int32_t live;             // over a live flight (the camera panel), not a film
  KsFlightFrame frame;      // the player's flight after a take-over
};
static_assert(sizeof(KsReplayViewerTask) <= VARNEL_TASK_STATE_SIZE, "the viewer task fits a task's block");

int s_viewerOpen = 0;

// The music held while the viewer sets up: its volume kept and set to 0.
void HoldMusic() {
  if (!s_services.flight_audio() || !*s_services.music_active) return;
  *s_services.saved_volume = (uint16_t)s_services.get_master_volume();
  s_services.set_master_volume(0);
  s_services.pause_music();
  *s_services.music_active = 0;
}

// The held music back at its volume. Without flight audio nothing was held
// and the kept volume means nothing: setting it would silence the music.
void ReleaseMusic() {
  if (!s_services.flight_audio() || *s_services.music_active) return;
  s_services.set_master_volume((int16_t)*s_services.saved_volume);
  s_services.resume_music();
  *s_services.music_active = 1;
}

uint16_t& ReplayViewMode() { return *KsFlightWorld_Get()->replay_view_mode; }
uint8_t& MissionEnd() { return *KsFlightWorld_Get()->mission_end; }

// A film's start again: the film read, its start checkpoint applied and the
// flight it starts from loaded. 0 when the film or its checkpoint cannot be
// read back: the run ends with `failure`.
int LoadFilmStart(const char* failure) {
  if (!KsReplayFormat_LoadFilm() || !KsReplayIo_CopyFromSave(g_ReplayStartFilename)) {
    Ostrel_LogMessage(OSTREL_LOG_ERROR, "ks.flight", "%s", KsReplayFormat_Error());
    KsRun_Fail(failure);
    return 0;
  }
  s_services.load_film_flight();
  return 1;
}

// The replay panel over the flight and playback at the recording's start.
// 0 when the film could not be put back (the run ends).
int SetUpReplay(int live) {
  const int dos = KsFlightTypes_Dos() != 0;
  if (!dos) KsDisplay_LockSurface();
  int ok = 1;
  if (live) {
    if (!dos) s_services.clear_screen();
    std::snprintf(g_ReplayClipName, sizeof g_ReplayClipName, "%s", kUntitled);
  } else {
    ok = LoadFilmStart(dos ? "Cannot restore the film checkpoint" : "Cannot restore film checkpoint");
  }
  if (ok && !g_quitRequested) {
    s_services.build_panel(live ? 0 : 1);
    s_services.rewind();
  }
  if (!dos) KsDisplay_UnlockSurface();
  return ok && !g_quitRequested;
}

// Back on the live flight: its checkpoint applied, the cockpit and the
// music back. With the return to the checkpoint the flight then leaves for
// the in-flight menus.
void ReturnToLiveFlight(const KsReplayViewerTask* task) {
  const int dos = KsFlightTypes_Dos() != 0;
  if (!dos && s_services.resolution_mode() != task->resolution_mode)
    s_services.restore_resolution(task->resolution_mode);
  if (!KsReplayIo_CopyFromSave(g_ReplaySaveGameFilename)) {
    Ostrel_LogMessage(OSTREL_LOG_ERROR, "ks.flight", "%s", KsReplayFormat_Error());
    KsRun_Fail("Cannot restore the live flight checkpoint");
    return;
  }
  if (dos) s_services.restore_dos_display();
  const int back_to_checkpoint = *s_services.return_to_checkpoint != 0;
  if (!back_to_checkpoint) s_services.set_return_view();
  ReleaseMusic();
  if (back_to_checkpoint && s_services.flight_audio()) s_services.stop_all_sounds();
  s_services.update_engine_loop();
}

// The player takes over the film's flight where the film stands.
void TakeOver() {
  KsPlayerTiming_ResumeControls();
  s_services.render_transition();
  *s_services.recording = 0;
  MissionEnd() = 0;
  s_services.aim_camera_at_player();
  s_services.set_return_view();
  ReleaseMusic();
  g_flightAccumulatedTicks = 0;
  (void)xtimer_Time_Elapsed();
}

// The taken-over mission has ended: the film again at its start, and the
// replay screen opens over it. 0 when the film could not be read back.
int ReloadFilm() {
  HoldMusic();
  s_services.render_transition();
  s_services.clear_offscreen();
  *s_services.recording = 0;
  ReplayViewMode() = 1;
  if (!KsFlightTypes_Dos()) KsDisplay_LockSurface();
  const int ok = LoadFilmStart("Cannot reload film checkpoint");
  if (ok && !g_quitRequested) {
    s_services.set_brightness_scale(KsFlightSim_BrightnessScale());
    s_services.message_init();
    s_services.build_panel(1);
    s_services.rewind();
  }
  if (!KsFlightTypes_Dos()) KsDisplay_UnlockSurface();
  KsRun_RebaseClock();
  return ok && !g_quitRequested;
}

VarnelTaskStepResult ViewerStep(void* state) {
  KsReplayViewerTask* task = static_cast<KsReplayViewerTask*>(state);
  for (;;) {
    if (g_quitRequested) return VARNEL_TASK_DONE;
    switch (task->state) {
      case kOpenScreen: {
        task->state = kScreenClosed;
        *s_services.reenter_simulation = 0;
        s_services.show_picture();
        // A screen that cannot open leaves the viewer as if it had closed at
        // once: the live flight goes on, a film goes back to the film room.
        char message[96] = "";
        if (!KsReplayScreen_Begin(message, sizeof message)) continue;
        return VARNEL_TASK_WAIT;
      }
      case kScreenClosed:
        KsPresentation_BeginFlightUi();
        HoldMusic();
        ReplayViewMode() = 0;
        if (task->live) {
          ReturnToLiveFlight(task);
          return VARNEL_TASK_DONE;
        }
        if (*s_services.reenter_simulation && !s_filmFault[0]) {
          TakeOver();
          task->state = kPlayerFlies;
          continue;
        }
        s_services.render_transition();
        s_services.clear_surfaces();
        ReleaseMusic();
        s_services.update_engine_loop();
        // The one place a damaged film is reported: the flight then ends
        // into the film room.
        if (s_filmFault[0]) KsFlightMode_ReportError(s_filmFault);
        return VARNEL_TASK_DONE;
      case kPlayerFlies:
        if (MissionEnd() && task->frame.state == 0) {
          task->state = kReloadFilm;
          continue;
        }
        if (!KsFlightFrame_TickState(&task->frame)) return VARNEL_TASK_WAIT;
        if (MissionEnd() && task->frame.state == 0) task->state = kReloadFilm;
        return VARNEL_TASK_PRESENTED;
      case kReloadFilm:
        if (!ReloadFilm()) return VARNEL_TASK_DONE;
        // The take-over switch is still set, so the screen that opens now
        // can hand the flight to the player again.
        task->state = kOpenScreen;
        return VARNEL_TASK_AGAIN;
      default:
        return VARNEL_TASK_DONE;
    }
  }
}

void ViewerEnd(void* state) {
  KsReplayViewerTask* task = static_cast<KsReplayViewerTask*>(state);
  KsFlightFrame_CancelState(&task->frame);
  KsPresentation_BeginFlightUi();
  ReleaseMusic();
  ReplayViewMode() = 0;
  *s_services.reenter_simulation = 0;
  *s_services.playback_active = 0;
  KsFlightFrame_ResumeClock();
  KsFlightInput_SetPlaybackFaultHandler(nullptr);
  s_filmFault[0] = '\0';
  s_viewerOpen = 0;
}

int64_t ViewerNextWake(void* state) {
  const KsReplayViewerTask* task = static_cast<const KsReplayViewerTask*>(state);
  if (task->state != kPlayerFlies) return -1;
  const uint64_t delay = KsFlightFrame_NextWakeDelayUs(&task->frame);
  return delay == UINT64_MAX ? -1 : (int64_t)delay;
}

const VarnelTaskOps kViewerOps = {ViewerStep, ViewerEnd, nullptr, ViewerNextWake};

}  // namespace

void KsReplayViewer_SetServices(const KsReplayViewerServices* services) {
  s_services = services ? *services : KsReplayViewerServices{};
}
const KsReplayViewerServices* KsReplayViewer_Services(void) { return &s_services; }

int KsReplayViewer_Begin(void) {
  KsPresentation_BeginFlightUi();
  KsFlightFrame_ResumeClock();
  // The flights leave room for the viewer, but a full stack must not be
  // written through: the viewer does not open and the flight goes on.
  KsReplayViewerTask* task = static_cast<KsReplayViewerTask*>(varnel_task_push(&kViewerOps));
  if (!task) {
    Ostrel_LogMessage(OSTREL_LOG_WARNING, "ks.flight", "cannot open the film viewer: the task stack is full");
    return 0;
  }
  s_viewerOpen = 1;
  task->live = (g_flightDisplaySurfaceMode & 0xFF) != 0;
  task->resolution_mode = s_services.resolution_mode();
  if (s_services.flight_audio()) {
    // The music is held whether or not it was playing: the replay screen
    // lets it play again only during normal playback.
    *s_services.music_active = 1;
    HoldMusic();
  }
  if (task->live && !*s_services.return_to_checkpoint && !KsReplayIo_CopyToSave(g_ReplaySaveGameFilename)) {
    Ostrel_LogMessage(OSTREL_LOG_WARNING, "ks.flight", "cannot open the film viewer: %s", KsReplayFormat_Error());
    varnel_task_pop();
    // The viewer returns to the flight from this checkpoint: where it
    // cannot be written (a full disk) the player is told so.
    KsReplayFormat_CheckpointSaveFailureBox(
        "The film viewer needs it to return to the flight: it does not open, and the flight goes on.");
    return 0;
  }
  *s_services.return_to_checkpoint = 0;
  *s_services.recording = 0;
  ReplayViewMode() = 1;
  // A film is the player's file: its faults end the replay, not the program.
  // A live flight's recording is the program's own and keeps failing the run.
  s_filmFault[0] = '\0';
  KsFlightInput_SetPlaybackFaultHandler(task->live ? nullptr : NoteFilmFault);
  if (!SetUpReplay(task->live)) {
    if (varnel_task_top() == task) varnel_task_pop();
    return 0;
  }
  KsRun_RebaseClock();
  return 1;
}

int KsReplayViewer_Open(void) { return s_viewerOpen; }
