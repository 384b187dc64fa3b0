#include "port/flight/flight_sim.h"

#include <cstring>

#include "port/config/preferences.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_loading.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_preferences.h"
#include "port/legacy/startup_settings.h"
#include "port/music/music_policy.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/run/run.h"
#include "port/world/flight_timing.h"
#include "port/world/flight_world.h"
#include "port/world/time.h"
#include "sonary/sound/flight_music.h"
#include "varnel/task.h"
#include "varnel/xtimer.h"

uint16_t g_flightDisplaySurfaceMode = 0;

static_assert((size_t)KS_FLIGHT_MODE_REPLAY_BYTES == (size_t)KS_FLIGHT_INPUT_BUFFER_BYTES, "one input buffer size for both engines");

namespace {

enum : int32_t {
  kFilm = 0,         // film playback started (the viewer runs above)
  kViewerReturn = 1, // a resumed flight back from the recording viewer
  kHyperspace = 2,   // the hyperspace arrival runs
  kCreate = 3,       // create the mission
  kLoading = 4,      // wait for the modern renderer's flight resources
  kMusic = 5,        // start the music
  kFly = 6,          // one frame-loop step per host frame
  kOver = 7,         // the mission is over
  kPrompt = 8,       // the film prompt waits for Y or N
  kFilmReturn = 9,   // back from the film viewer
  kPilots = 10,      // update the pilot records
  kRelease = 11,     // release and pop
};

enum : int {
  kMessageHyperspace = 44,
  kMessageCourse = 163,
  kPilotObjects = 16,
  kNoPilotObject = 255,
  kBaseFramework = 0,
  kBaseDos = 2,
  kGraphicsMode = 3,
};

struct KsFlightSimTask {
  int32_t state;
  int32_t resume_state;  // the state to return to after loading
  KsFlightFrame frame;
  uint16_t menu_result;  // the in-flight menu result a resumed flight came back with
  uint8_t saved_backdrops, saved_debris;
  int16_t saved_master_volume;
  int32_t music_started;
  int32_t released;
  uint8_t keep_flight;  // leave the flight loaded (a DOS flight going to the in-flight menus)
};
// A flight whose mission or models did not load ends before it begins,
// without a result; the shell sends the player back to the screen the
// launch came from and shows the held failure there.
int s_refused = 0;
static_assert(sizeof(KsFlightSimTask) <= VARNEL_TASK_STATE_SIZE, "the session's state fits a task's block");

KsFlightSimServices s_services = {};
KsFlightSimTask* s_active = nullptr;

VarnelTaskStepResult SimStep(void* state);
void SimEnd(void* state);
int64_t SimNextWake(void* state);
const VarnelTaskOps kSimOps = {SimStep, SimEnd, nullptr, SimNextWake};

int Quit() { return g_quitRequested != 0; }

void Locked(void (*function)(void)) {
  s_services.lock_display();
  function();
  s_services.unlock_display();
}

void Message(int number, int32_t argument = 0) {
  s_services.message(number, argument);
}
void EngineSound(int suppressed) {
  s_services.engine_sound(suppressed);
}
int16_t MasterVolume() { return s_services.get_master_volume(); }
void SetMasterVolume(int16_t volume) {
  s_services.set_master_volume(volume);
}
void ResumeMusicAt(int16_t volume) {
  SetMasterVolume(volume);
  s_services.resume_music();
}

uint8_t& MissionResult() { return *KsFlightWorld_Get()->mission_result; }
uint8_t& MissionEnd() { return *KsFlightWorld_Get()->mission_end; }
uint8_t& Hyperspace() { return *KsFlightWorld_Get()->hyperspace; }

void ShowFlightDisplay() { g_flightDisplaySurfaceMode = 1; }
void HideFlightDisplay() { g_flightDisplaySurfaceMode &= 0xFF00; }

void SetBrightness() {
  s_services.set_brightness_scale(KsFlightSim_BrightnessScale());
}

void BlitAndFlip() {
  s_services.blit();
  s_services.flip();
}

// A mission refused for a reason of its own says why; the player sees it in
// the failure.
void LoadMissionFile() {
  char reason[256] = "";
  s_services.lock_display();
  int loaded = s_services.load_mission(reason, sizeof reason);
  s_services.unlock_display();
  if (!loaded) KsFlightMode_FileError(g_currentMissionFile, reason[0] ? reason : "cannot read mission");
}

void RestartGameClock() {
  g_flightAccumulatedTicks = 0;
  (void)xtimer_Time_Elapsed();
}

void RestoreBackdropsAndDebris(const KsFlightSimTask* task) {
  g_shellPreferences.backdrops_enabled = task->saved_backdrops;
  g_shellPreferences.debris_enabled = task->saved_debris;
}

// The flight from scratch: its display, recording and clocks.
void PrepareFlight(int entry) {
  for (uint16_t position = 1; KsFlightTypes_MissionType(position) != 0; ++position)
    s_services.assign_hud_ship_id(KsFlightTypes_MissionType(position), position);
  ShowFlightDisplay();
  s_services.prepare_flight_state();
  // One 13-byte input record per frame in the player's disk cache. Without
  // the spool the input buffer is all a recording has, so the capacity
  // announced is never more than the buffer holds.
  uint32_t capacity = (uint32_t)g_shellPreferences.replay_disk_cache_kb * 1024u / KS_FLIGHT_INPUT_RECORD_SIZE;
  if (!g_shellPreferences.replay_disk_cache_enabled && capacity > KS_FLIGHT_INPUT_BUFFER_RECORDS)
    capacity = KS_FLIGHT_INPUT_BUFFER_RECORDS;
  s_services.set_recording_capacity(capacity);
  s_services.seed_random();
  SetBrightness();
  if (KsFlightTypes_Dos()) {
    s_services.setup_dos_display();
    KsFlightMode_InitBuffers();
    if (Quit()) return;
    s_services.setup_graphics(kGraphicsMode);
    KsPresentation_SelectBaseSource(kBaseDos);
  } else {
    s_services.setup_1998_display();
    Locked(KsFlightMode_InitBuffers);
    if (Quit()) return;
    BlitAndFlip();
  }
  s_services.rewind_recording(entry == KS_FLIGHT_SIM_NEW_MISSION);
  RestartGameClock();
  s_services.fill_random_pairs();
  KsFlightFrame_ResetOscillator();
  Locked(s_services.setup_input_devices);
  s_services.palette_cycling(1);
}

// Back over the flight after the in-flight menus.
void RestoreScene(int menu_result) {
  if (menu_result == 13) {
    if (s_services.recording()) KsFlightPreferences_RecordOptions();
    s_services.apply_preferences();
  } else if (menu_result >= 10 && menu_result <= 12) {
    uint8_t priorities[8] = {};
    s_services.repair_priorities(priorities);
    if (s_services.recording() && KsFlightInput_WriteRepairRecord(priorities)) s_services.next_replay_store();
    s_services.set_player_repair_priorities(priorities);
  }
  s_services.restore_scene(menu_result);
  if (Quit()) return;
  s_services.message_init();
  MissionEnd() = 0;
}

// Resuming from the checkpoint: the player's current preferences win over
// those the checkpoint brings.
void ResumeFromCheckpoint(KsFlightSimTask* task, int kept) {
  ShellPreferences current = g_shellPreferences;
  uint8_t* const switches[3] = {s_services.unlimited_weapons, s_services.invulnerable, s_services.craft_collisions};
  uint8_t switches_now[3] = {};
  for (int i = 0; i < 3; ++i) switches_now[i] = *switches[i];
  task->menu_result = MissionResult();
  if (!s_services.restore_checkpoint()) {
    KsRun_Fail("Cannot restore flight checkpoint");
    return;
  }
  ShellPreferences& live = g_shellPreferences;
  live.music_enabled = current.music_enabled;
  live.sfx_volume = current.sfx_volume;
  live.sfx_enabled = current.sfx_enabled;
  live.digital_sound_enabled = current.digital_sound_enabled;
  live.voice_enabled = current.voice_enabled;
  live.replay_disk_cache_enabled = current.replay_disk_cache_enabled;
  live.replay_disk_cache_kb = current.replay_disk_cache_kb;
  for (int i = 0; i < 3; ++i) *switches[i] = switches_now[i];
  live.high_detail_starfield = current.high_detail_starfield;
  live.music_volume = current.music_volume;
  live.backdrops_enabled = current.backdrops_enabled;
  live.debris_enabled = current.debris_enabled;
  live.field_15 = current.field_15;
  live.starfighter_detail = current.starfighter_detail;
  live.starship_detail = current.starship_detail;
  live.grimhold_detail = current.grimhold_detail;
  live.engine_glow_enabled = current.engine_glow_enabled;
  live.texture_quality = current.texture_quality;
  live.brightness = current.brightness;
  SetBrightness();
  if (KsFlightTypes_Dos()) s_services.restore_dos_display();
  if (!s_services.restore_replay_input()) {
    KsRun_Fail("Cannot restore flight replay input");
    return;
  }
  if (!kept) {
    s_services.lock_display();
    KsFlightMode_LoadResources();
    KsFlightMode_LoadPanel();
    s_services.unlock_display();
  }
  MissionEnd() = 0;
  if (s_services.return_to_checkpoint()) {
    KsFlightLoading_End();
    s_services.render_transition();
    task->state = kViewerReturn;
    s_services.open_viewer();
  } else {
    RestoreScene(task->menu_result);
    task->state = kMusic;
  }
}

// The launch's loading: a mission or model file that is missing or damaged
// does not end the run; the flight ends unflown (1 when it does).
int Refused(KsFlightSimTask* task) {
  if (!KsRun_EndFileHold()) return 0;
  s_refused = 1;
  task->state = kRelease;
  return 1;
}

void BeginNewMission(KsFlightSimTask* task) {
  KsRenderCapture_WorldChanged();
  s_services.new_mission_state();
  KsRun_HoldFileFailures();
  LoadMissionFile();
  if (!Quit()) Locked(KsFlightMode_LoadResources);
  if (Refused(task) || Quit()) return;
  if (!KsFlightTypes_Dos()) Locked(s_services.render_starfield_once);
  s_services.clear_screen();
  s_services.flip();
  if (s_services.arrives_by_hyperspace() && g_shellPreferences.transitions_enabled) {
    s_services.create_hyperspace_arrival();
    if (Quit()) return;
    KsFlightTiming_ResetWorld();
    // No backdrops or debris while the arrival runs.
    task->saved_backdrops = g_shellPreferences.backdrops_enabled;
    task->saved_debris = g_shellPreferences.debris_enabled;
    g_shellPreferences.backdrops_enabled = 0;
    g_shellPreferences.debris_enabled = 0;
    Hyperspace() = 2;
    s_services.start_hyperspace_animation();
    RestartGameClock();
    task->state = kHyperspace;
  } else {
    task->state = kCreate;
  }
}

KsFlightCdMusic& Cd() { return *s_services.cd; }

enum : int { kFlightTrack = 2, kVictoryTrack = 3, kDefeatTrack = 7 };

// Back from the in-flight menus with the track's remaining time kept: the
// track that played (the flight track unless the outcome's had begun) goes
// on at its length minus that time. Nothing else would start it again, so
// without this the flight came back silent. 1 when it plays.
int ResumeCdTrack(KsFlightCdMusic& cd) {
  int track = cd.dynamic_state == kVictoryTrack || cd.dynamic_state == kDefeatTrack ? (int)cd.dynamic_state : (int)kFlightTrack;
  uint32_t length = s_services.cd_track_end_ms(track);
  uint32_t kept = cd.saved_remaining_ms > 0 ? (uint32_t)cd.saved_remaining_ms : 0;
  uint32_t played = kept < length ? length - kept : 0;
  int minute = (int)(played / 60000u), second = (int)(played / 1000u % 60u);
  if (!s_services.cd_play(track, minute, second)) return 0;
  cd.base_duration_ms = (int32_t)length;
  cd.remaining_ms = cd.saved_remaining_ms;
  cd.saved_remaining_ms = 0;  // used: a later flight starts afresh
  cd.last_update_ms = timeGetTime();
  cd.dynamic_state = (uint8_t)track;
  return 1;
}

// The flight track from the CD: from one of four start points, unless the
// flight comes back from the menus with its remaining time kept.
void StartCdMusic() {
  KsFlightCdMusic& cd = Cd();
  cd.latch = 0;
  int playing = 0;
  uint16_t volume = g_shellPreferences.music_volume;
  if (volume != 0 && g_shellPreferences.music_enabled && s_services.cd_open()) {
    s_services.cd_set_volume((uint32_t)volume * 0xFFFFu / 16u);
    if (cd.saved_remaining_ms != 0) {
      playing = ResumeCdTrack(cd);
    } else {
      int pick = s_services.random_aux() & 3;
      int minute = s_services.cd_start_minutes[pick];
      int second = s_services.cd_start_seconds[pick];
      if (s_services.cd_play(kFlightTrack, minute, second)) {
        uint32_t end = s_services.cd_track_end_ms(kFlightTrack);
        cd.base_duration_ms = (int32_t)end;
        cd.remaining_ms = (int32_t)(end - (uint32_t)(minute * 60 + second) * 1000u);
        cd.last_update_ms = timeGetTime();
        cd.dynamic_state = 2;
        playing = 1;
      }
    }
  }
  if (!playing) {
    cd.remaining_ms = 0x7FFFFFFF;
    cd.saved_remaining_ms = 0;
    cd.dynamic_state = 0;
  }
}

void Release(KsFlightSimTask* task) {
  if (task->released) return;
  task->released = 1;
  EngineSound(1);
  if (s_services.flight_audio()) s_services.stop_all_sounds();
  s_services.palette_cycling(0);
  if (task->keep_flight)
    KsFlightMode_UnloadSounds();
  else
    KsFlightMode_FreeResources();
  s_services.leave_flight_display();
  HideFlightDisplay();
  KsPresentation_SelectBaseSource(kBaseFramework);
}

void ShowFilmPrompt(KsFlightSimTask* task) {
  KsPresentation_BeginFlightUi();
  if (s_services.flight_audio()) {
    task->saved_master_volume = MasterVolume();
    SetMasterVolume(0);
    s_services.pause_music();
  }
  int32_t width = 640, height = 480, line = 8;
  s_services.screen_size(&width, &height, &line);
  KsFlightPromptLayout layout = KsFlightSim_PromptLayout(KsFlightTypes_Dos(), width, height, line);
  s_services.lock_display();
  s_services.clear_screen();
  s_services.draw_prompt(&layout);
  s_services.unlock_display();
  s_services.palette_reset();
  BlitAndFlip();
}

// One frame-loop step; the result of the task's step.
VarnelTaskStepResult Fly(KsFlightSimTask* task) {
  if (!KsFlightFrame_TickState(&task->frame)) return VARNEL_TASK_WAIT;
  if (KsFlightLoading_Active()) {
    task->resume_state = task->state;
    task->state = kLoading;
  }
  return VARNEL_TASK_PRESENTED;
}

// What a state's step returns to go on with the task's (new) state in the
// same step.
constexpr VarnelTaskStepResult kNextState = -1;

// The jump's arrival before its mission is made.
VarnelTaskStepResult ArriveByHyperspace(KsFlightSimTask* task) {
  // The jump's last state ends the arrival with the same end request
  // as a jump out of a mission; here it belongs to no mission yet, so
  // an arrival that is over goes on to create the mission (which
  // clears the request) before a mission end is looked at.
  if (MissionEnd() && task->frame.state == 0 && Hyperspace()) {
    // Once the mission has ended, frames end before their world step,
    // so the arrival would never finish and this state would run for
    // good: the arrival is cut short and the flight ends as it does
    // from state 6 (no mission is created for it).
    RestoreBackdropsAndDebris(task);
    Hyperspace() = 0;
    task->state = kOver;
    return kNextState;
  }
  if (Hyperspace() || task->frame.state != 0) return Fly(task);
  KsRenderCapture_ContinueFlight();
  Hyperspace() = 0;
  EngineSound(1);
  RestoreBackdropsAndDebris(task);
  KsRun_HoldFileFailures();
  LoadMissionFile();
  if (Refused(task)) return kNextState;
  if (Quit()) return VARNEL_TASK_DONE;
  task->state = kCreate;
  return kNextState;
}

// The mission is made and the flight's first picture shown.
VarnelTaskStepResult CreateMission(KsFlightSimTask* task) {
  Locked(s_services.create_mission);
  if (Quit()) return VARNEL_TASK_DONE;
  KsFlightTiming_ResetWorld();
  BlitAndFlip();
  s_services.blit();
  s_services.palette_reset();
  if (s_services.arrives_by_hyperspace()) {
    s_services.lock_display();
    Message(kMessageHyperspace);
    s_services.unlock_display();
  }
  int course = s_services.course_number();
  if (course > 1) Message(kMessageCourse, course - 1);
  if (Quit()) return VARNEL_TASK_DONE;
  KsRun_RebaseClock();
  task->state = kMusic;
  if (KsFlightLoading_Active()) {
    KsFlightLoading_SetResourcesReady(0);
    task->state = kLoading;
    task->resume_state = kMusic;
    return VARNEL_TASK_WAIT;
  }
  return kNextState;
}

// The flight's music and its game clock start once the timer has run.
VarnelTaskStepResult StartMusic(KsFlightSimTask* task) {
  if (g_flightAccumulatedTicks == 0) {
    // Saturated: a multiple of 65,536 ticks must not read as none.
    uint32_t elapsed = xtimer_Time_Elapsed();
    g_flightAccumulatedTicks = (uint16_t)(elapsed > 0xFFFF ? 0xFFFF : elapsed);
  }
  if (g_flightAccumulatedTicks == 0) return VARNEL_TASK_WAIT;
  if (KsMusicPolicy_UsesSonary())
    KsFlightMusic_Start();
  else
    StartCdMusic();
  RestartGameClock();
  if (Quit()) return VARNEL_TASK_DONE;
  task->music_started = 1;
  task->state = kFly;
  return kNextState;
}

// The mission is over: the music stops and the flight ends or goes to the menus.
VarnelTaskStepResult EndMission(KsFlightSimTask* task) {
  uint8_t result = MissionResult();
  // Back from the menus the track goes on where it was (when this
  // flight started it: an arrival cut short never did).
  if (task->music_started && g_shellPreferences.music_enabled && result >= 10 && result <= 13)
    Cd().saved_remaining_ms = Cd().remaining_ms;
  s_services.cd_close();
  KsFlightMusic_Stop();
  task->music_started = 0;
  if (result <= 9 || MissionEnd() == 2) {
    // The flight is really over.
    s_services.store_condition_grade();
    if (MissionEnd() == 2) {
      MissionResult() = 3;
      MissionEnd() = 1;
    }
    s_services.render_transition();
    if (s_services.flight_available()) {
      ShowFilmPrompt(task);
      task->state = kPrompt;
      return VARNEL_TASK_WAIT;
    }
    task->state = kPilots;
    return kNextState;
  }
  // The player left for the in-flight menus: a DOS flight stays loaded.
  s_services.render_transition();
  task->keep_flight = (uint8_t)KsFlightTypes_Dos();
  task->state = kRelease;
  return kNextState;
}

// The player's answer to the film prompt.
VarnelTaskStepResult AnswerFilmPrompt(KsFlightSimTask* task) {
  uint16_t key = (uint16_t)(s_services.next_key() & ~0x20);
  int audio = s_services.flight_audio();
  if (key == 'Y') {
    task->state = kFilmReturn;
    s_services.render_transition();
    if (audio) ResumeMusicAt(task->saved_master_volume);
    s_services.clear_screen();
    BlitAndFlip();
    s_services.open_viewer();
    return VARNEL_TASK_WAIT;
  }
  if (key != 'N') return VARNEL_TASK_WAIT;
  s_services.clear_screen();
  BlitAndFlip();
  if (audio) {
    ResumeMusicAt(task->saved_master_volume);
    s_services.stop_all_sounds();
  }
  task->state = kPilots;
  return kNextState;
}

// The pilots' records after the flight.
VarnelTaskStepResult UpdatePilotRecords(KsFlightSimTask* task) {
  if (MissionResult() == 3) s_services.update_pilot_record(KsFlightWorld_Get()->player->slot, 0, 0);
  for (int i = 0; i < kPilotObjects; ++i) {
    uint8_t object = s_services.pilot_object(i);
    if (object == kNoPilotObject) continue;
    if (KsFlightWorld_InUse(object))
      s_services.update_pilot_record(object, 0, 0);
    else
      s_services.update_pilot_record(object, 2, 1);
  }
  task->state = kRelease;
  return kNextState;
}

VarnelTaskStepResult SimStep(void* state) {
  KsFlightSimTask* task = static_cast<KsFlightSimTask*>(state);
  if (Quit()) return VARNEL_TASK_DONE;
  for (;;) {
    VarnelTaskStepResult result = kNextState;
    switch (task->state) {
      case kLoading:
        if (KsFlightLoading_Waiting()) return VARNEL_TASK_WAIT;
        task->state = task->resume_state;
        KsFlightFrame_ResumeClock();
        continue;
      case kFilm:
        task->state = kRelease;
        continue;
      case kViewerReturn:
        if (s_services.return_to_checkpoint()) {
          if (s_services.save_replay_buffer()) {
            MissionResult() = 13;
            MissionEnd() = 1;
          }
        } else {
          RestoreScene(task->menu_result);
        }
        task->state = kMusic;
        continue;
      case kHyperspace:
        result = ArriveByHyperspace(task);
        break;
      case kCreate:
        result = CreateMission(task);
        break;
      case kMusic:
        result = StartMusic(task);
        break;
      case kFly:
        if (MissionEnd() && task->frame.state == 0) {
          task->state = kOver;
          continue;
        }
        return Fly(task);
      case kOver:
        result = EndMission(task);
        break;
      case kPrompt:
        result = AnswerFilmPrompt(task);
        break;
      case kFilmReturn:
        s_services.render_transition();
        task->state = kPilots;
        continue;
      case kPilots:
        result = UpdatePilotRecords(task);
        break;
      case kRelease:
        Release(task);
        KsRun_RebaseClock();
        return VARNEL_TASK_DONE;
      default:
        // A state block that holds no known state ends the flight.
        task->state = kRelease;
        continue;
    }
    if (result != kNextState) return result;
  }
}

void SimEnd(void* state) {
  KsFlightSimTask* task = static_cast<KsFlightSimTask*>(state);
  KsFlightLoading_End();
  KsFlightFrame_CancelState(&task->frame);
  if (!task->released) {
    if (task->state == kHyperspace || (task->state == kLoading && task->resume_state == kHyperspace)) {
      RestoreBackdropsAndDebris(task);
      Hyperspace() = 0;
    }
    if (task->state == kPrompt && s_services.flight_audio()) ResumeMusicAt(task->saved_master_volume);
  }
  if (task->music_started) s_services.cd_close();
  KsFlightMusic_Stop();
  Release(task);
  if (task->keep_flight && !Quit()) {
    KsFlightMode_Suspend();
  } else if (task->keep_flight) {
    KsFlightMode_FreeResources();
    KsFlightMode_Deactivate();
  } else {
    KsFlightMode_Deactivate();
  }
  if (!Quit()) s_services.rebuild_display();
  s_active = nullptr;
}

int64_t SimNextWake(void* state) {
  const KsFlightSimTask* task = static_cast<const KsFlightSimTask*>(state);
  switch (task->state) {
    case kMusic:
      return g_flightAccumulatedTicks ? 0 : (int64_t)xtimer_Elapsed_Delay_Us(1);
    case kHyperspace:
    case kFly: {
      uint64_t delay = KsFlightFrame_NextWakeDelayUs(&task->frame);
      return delay == UINT64_MAX ? -1 : (int64_t)delay;
    }
    default:
      return -1;
  }
}

}  // namespace

void KsFlightSim_SetServices(const KsFlightSimServices* services) {
  s_services = services ? *services : KsFlightSimServices{};
}

const KsFlightSimServices* KsFlightSim_Services(void) { return &s_services; }

void KsFlightSim_Begin(int entry) {
  s_refused = 0;
  s_services.set_flight_sound();
  if (entry != KS_FLIGHT_SIM_RESUME) KsFlightMode_DiscardSuspended();
  int kept = KsFlightMode_IsSuspended();
  char message[256] = "";
  if (!KsFlightMode_Activate(message, sizeof message)) {
    KsFlightMode_ReportError(message);
    return;
  }
  KsFlightSimTask* task = static_cast<KsFlightSimTask*>(varnel_task_push(&kSimOps));
  if (!task) {
    // The stack has room for the flight in every path the game takes; should
    // it not, the port fails (and shuts down normally) instead of the
    // process ending on the spot.
    KsFlightMode_Deactivate();
    KsRun_Fail("Cannot start the flight session: the task stack is full");
    return;
  }
  s_active = task;
  if (entry == KS_FLIGHT_SIM_FILM) {
    KsPresentation_Invalidate();
  } else {
    KsFlightLoading_Begin();
    KsPresentation_Invalidate();
    if (entry == KS_FLIGHT_SIM_NEW_MISSION) KsPreferences_BeginMission();
  }
  if (entry == KS_FLIGHT_SIM_RESUME && kept) {
    ShowFlightDisplay();
    s_services.resume_display();
    s_services.restore_dos_display();
    KsFlightMode_LoadSounds();
  } else {
    // A launch's display files (the flight's fonts, the palette pack) are
    // held like its mission and models: a damaged one sends the player back
    // where the launch came from, with a box.
    if (entry == KS_FLIGHT_SIM_NEW_MISSION) KsRun_HoldFileFailures();
    PrepareFlight(entry);
    if (entry == KS_FLIGHT_SIM_NEW_MISSION && Quit()) Refused(task);
  }
  if (!Quit() && task->state != kRelease) {
    if (entry == KS_FLIGHT_SIM_FILM) {
      HideFlightDisplay();
      s_services.begin_film_playback();
      task->state = kFilm;
      Hyperspace() = 0;
      s_services.open_viewer();
    } else if (entry == KS_FLIGHT_SIM_RESUME) {
      ResumeFromCheckpoint(task, kept);
    } else {
      BeginNewMission(task);
    }
  }
  if (KsFlightLoading_Active() && (task->state == kHyperspace || task->state == kMusic)) {
    task->resume_state = task->state;
    task->state = kLoading;
  }
  KsRun_RebaseClock();
}

int KsFlightSim_IsActive(void) { return s_active != nullptr; }

int KsFlightSim_TakeRefused(void) {
  const int refused = s_refused;
  s_refused = 0;
  return refused;
}

int32_t KsFlightSim_BrightnessScale(void) {
  uint16_t brightness = g_shellPreferences.brightness > 7 ? 7 : g_shellPreferences.brightness;
  return (brightness + 4) * 64;
}

int KsFlightSim_IsPaused(void) { return s_active && s_active->frame.input.state == 1; }

int KsFlightSim_IsPlayerControl(void) {
  if (!s_active || varnel_task_top() != s_active) return 0;
  int32_t state = s_active->state;
  if (state != kHyperspace && state != kMusic && state != kFly) return 0;
  const KsFlightWorld* world = KsFlightWorld_Get();
  return *world->replay_view_mode == 0 && *world->mission_end == 0 && s_active->frame.input.state != 2;
}

KsFlightPromptLayout KsFlightSim_PromptLayout(int dos, int32_t width, int32_t height, int32_t line) {
  KsFlightPromptLayout layout = {};
  layout.outer_colour = 67;
  layout.inner_colour = 64;
  layout.text_colour = 73;
  layout.drop_colour = 18;
  layout.text = "Do you want to view your flight recorder film (Y/N)?";
  if (dos) {
    const int16_t outer[4] = {30, 61, 290, 80}, inner[4] = {31, 62, 289, 79};
    std::memcpy(layout.outer, outer, sizeof outer);
    std::memcpy(layout.inner, inner, sizeof inner);
    layout.cursor_x = 40;
    layout.cursor_y = 67;
    return layout;
  }
  int32_t left = width / 10, right = width - width / 10;
  int32_t top = height / 2 - height / 8 - 2 * line, bottom = top + 4 * line;
  layout.inner[0] = (int16_t)left;
  layout.inner[1] = (int16_t)top;
  layout.inner[2] = (int16_t)right;
  layout.inner[3] = (int16_t)bottom;
  layout.outer[0] = (int16_t)(left - 1);
  layout.outer[1] = (int16_t)(top - 1);
  layout.outer[2] = (int16_t)(right + 1);
  layout.outer[3] = (int16_t)(bottom + 1);
  layout.cursor_x = (int16_t)(left + 1);
  layout.cursor_y = (int16_t)(top + line);
  return layout;
}
