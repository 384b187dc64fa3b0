#include "port/flight/flight_mode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/platform/core.h"
#include "ostrel/platform/dialog.h"
#include "ostrel/platform/log.h"
#include "port/config/profile.h"
#include "port/edition/flight_types.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/run/run.h"
#include "port/services/legacy_services.h"
#include "port/storage/game_version.h"
#include "port/storage/storage.h"
#include "port/world/flight_timing.h"
#include "varnel/xtimer.h"

namespace {

// The framework's tick period outside flights.
constexpr uint32_t kIdleTickPeriodUs = 4000;
// Capture owners.
constexpr uint8_t kOwnerMenus = 1;
constexpr uint8_t kOwnerFlight = 3;
// Capture view kinds of the flight picture.
constexpr int kViewSim = 2;
constexpr int kViewDos = 5;

uint8_t g_suspended = 0;
const KsFlightModeEngine* g_sim = nullptr;
const KsFlightModeEngine* g_dos = nullptr;
uint8_t* g_replayBuffer = nullptr;
KsFlightSoundServices g_sounds = {};
uint16_t g_ownSoundHandles[KS_FLIGHT_SOUND_SLOTS];
uint8_t g_ownSoundCounters[3];

uint16_t* SoundHandles() { return g_sounds.handles ? g_sounds.handles : g_ownSoundHandles; }
uint8_t* SoundCounters() { return g_sounds.counters ? g_sounds.counters : g_ownSoundCounters; }

// An engine's step that the flight mode is about to take. The program binds
// both engines before any flight starts, and its start check sees every
// entry this module reads from each; a step missing here is a binding fault
// that stops the program, naming the step, rather than a flight that
// silently skips it.
template <typename Step>
Step Checked(const KsFlightModeEngine* engine, Step KsFlightModeEngine::*entry, const char* name) {
  Step step = engine ? engine->*entry : nullptr;
  if (!step) {
    Ostrel_LogError("ks.flight", "The flight engine's step '%s' was taken with no engine bound for it", name);
    std::abort();
  }
  return step;
}
// A step of the active flight's engine, of the DOS one, of the 1998 one.
#define ENGINE_STEP(entry) Checked(KsFlightTypes_Dos() ? g_dos : g_sim, &KsFlightModeEngine::entry, #entry)
#define DOS_STEP(entry) Checked(g_dos, &KsFlightModeEngine::entry, #entry)
#define SIM_STEP(entry) Checked(g_sim, &KsFlightModeEngine::entry, #entry)

void SetReplayBuffer(uint8_t* buffer) {
  g_replayBuffer = buffer;
  DOS_STEP(set_replay_buffer)(buffer);
}

// A game file that the flight's loading found missing or damaged: held
// for the launch being made, so the player goes back where the launch came
// from (1); with no launch in hand, 0.
int HoldAtLaunch(const char* path, const char* reason) {
  char problem[400];
  std::snprintf(problem, sizeof problem, "It is damaged or cannot be read (%s), so the flight cannot start.",
                reason && reason[0] ? reason : "unreadable");
  return KsRun_HoldFileFailure(path, problem);
}

void DosInitBuffers(void) {
  char message[1280] = "";
  if (!DOS_STEP(display_init)(message, sizeof message)) {
    // A font or the palette pack that does not load ("Kestra <year> <path>:
    // <reason>") sends the player back where the launch came from, as a
    // damaged model does; elsewhere the run ends.
    const char* named = std::strncmp(message, "Kestra ", 7) == 0 ? std::strchr(message + 7, ' ') : nullptr;
    const char* why = named ? std::strstr(named, ": ") : nullptr;
    char path[1024];
    if (why) std::snprintf(path, sizeof path, "%.*s", (int)(why - named - 1), named + 1);
    if (!why || !HoldAtLaunch(path, why + 2)) KsRun_Fail(message);
    return;
  }
  if (g_quitRequested) return;
  uint8_t* buffer = (uint8_t*)std::calloc(1, KS_FLIGHT_MODE_REPLAY_BYTES);
  if (!buffer) {
    KsFlightMode_ResourceError("replay", "cannot allocate input buffer");
    return;
  }
  std::free(g_replayBuffer);  // a buffer left by an earlier load is not leaked
  SetReplayBuffer(buffer);
  KsFlightMode_LoadSounds();
}

// A DOS model that did not load, as the model loader words it: "Kestra
// <year> <path>, model <slot> (<name>): <reason>" (the loader's tests pin
// that form). Its path goes in `path`
// and its reason in `reason`; a message of another form leaves the path to
// the last file storage opened and is the reason whole.
void DosModelFailure(const char* message, char* path, size_t path_capacity, char* reason, size_t reason_capacity) {
  const char* named = nullptr;
  const char* model = std::strstr(message, ", model ");
  if (std::strncmp(message, "Kestra ", 7) == 0) named = std::strchr(message + 7, ' ');
  const char* why = model ? std::strstr(model, "): ") : nullptr;
  if (named && model && named < model && why) {
    std::snprintf(path, path_capacity, "%.*s", (int)(model - named - 1), named + 1);
    Ostrel_CopyString(reason, reason_capacity, why + 3);
    return;
  }
  KsStorage_LastFilePath(path, path_capacity);
  Ostrel_CopyString(reason, reason_capacity, message);
}

void DosLoadResources(void) {
  int surface = SIM_STEP(surface_active)();
  int course = SIM_STEP(training_course)();
  char message[1280] = "";
  if (!DOS_STEP(load_species)(surface, course, message, sizeof message)) {
    // A damaged model at a launch sends the player back where the launch
    // came from, as a damaged mission does; elsewhere the run ends.
    char path[1024], reason[320];
    DosModelFailure(message, path, sizeof path, reason, sizeof reason);
    if (HoldAtLaunch(path, reason)) return;
    KsRun_Fail(message[0] ? message : "Cannot load the flight's models");
    return;
  }
  DOS_STEP(restore_hyperspace)();
}

// What deactivation and discarding share once the flight's resources are
// dealt with: back to the idle state.
void EndFlight(void) {
  KsFlightTiming_EndSession();
  KsRenderCapture_EndMission();
  DOS_STEP(reset_assets)();
  xtimer_Set_Elapsed_Period_Us(kIdleTickPeriodUs);
  g_suspended = 0;
  KsProfile_DeactivateFlight();
}

}  // namespace

void KsFlightMode_Bind(const KsFlightModeEngine* sim, const KsFlightModeEngine* dos) {
  g_sim = sim;
  g_dos = dos;
}

const KsFlightModeEngine* KsFlightMode_SimEngine(void) { return g_sim; }
const KsFlightModeEngine* KsFlightMode_DosEngine(void) { return g_dos; }

int KsFlightMode_IsSuspended(void) { return g_suspended; }

void KsFlightMode_Suspend(void) {
  KsRenderCapture_SetOwner(kOwnerMenus);
  g_suspended = 1;
  xtimer_Set_Elapsed_Period_Us(kIdleTickPeriodUs);
}

void KsFlightMode_DiscardSuspended(void) {
  if (!g_suspended) return;
  KsFlightMode_FreeResources();
  EndFlight();
}

int KsFlightMode_PrepareMission(char* message, size_t capacity) {
  return KsProfile_PinRequestedMission(message, capacity);
}

int KsFlightMode_Activate(char* message, size_t capacity) {
  if (g_suspended) {
    // Resuming: the profile, timing, types and capture mission are still in
    // force; only the capture and the tick period come back to the flight.
    g_suspended = 0;
    KsRenderCapture_SetOwner(kOwnerFlight);
  } else {
    if (!KsProfile_PinRequestedMission(message, capacity)) return 0;
    if (!KsProfile_ActivateFlight(message, capacity)) return 0;
    const KsFlightProfile* flight = KsProfile_ActiveFlight();
    KsFlightTiming_BeginSession();
    KsFlightTypes_Select((KsEditionId)flight->edition);
    uint8_t year = (uint8_t)(KsGameVersion_Year((KsEditionId)flight->edition) - 108);
    KsRenderCapture_BeginMission(year, (uint8_t)KsProfile_MissionClassic());
  }
  xtimer_Set_Elapsed_Period_Us(KsProfile_ActiveFlight()->timer_period_us);
  return 1;
}

void KsFlightMode_Deactivate(void) { EndFlight(); }

void KsFlightMode_ReleaseMission(void) {
  KsFlightMode_DiscardSuspended();
  if (KsProfile_ReleaseMission() && KsFlightTypes_Dos()) KsFlightTypes_Select(KS_EDITION_98);
}

void KsFlightMode_ReportError(const char* text) {
  Ostrel_LogError("ks.flight", "%s", text);
  static const OstrelMessageBoxButton kOk = {1, "OK", 1, 1};
  OstrelMessageBoxOptions options = {OSTREL_MESSAGEBOX_ERROR, "Vantis flight", text, &kOk, 1};
  int32_t pressed = 0;
  Ostrel_ShowMessageBox(&options, &pressed);
}

void KsFlightMode_ResourceError(const char* subject, const char* message) {
  // Room for a subject and a whole message (an installation path of up to
  // 1,023 characters with its reason).
  char text[1280];
  std::snprintf(text, sizeof text, "Kestra %d %s: %s",
                KsGameVersion_Year((KsEditionId)KsProfile_MissionFlight()->edition), subject, message);
  KsRun_Fail(text);
}

const char* KsFlightMode_FilePath(const char* name, char* out, size_t capacity) {
  KsStorage_InstallationPath((KsEditionId)KsProfile_MissionFlight()->edition, name, out, capacity);
  return out;
}

void KsFlightMode_FileError(const char* name, const char* message) {
  char path[1024];
  KsFlightMode_FilePath(name, path, sizeof path);
  // At a launch the player goes back where the launch came from.
  if (HoldAtLaunch(path, message)) return;
  KsFlightMode_ResourceError(path, message);
}

const uint8_t* KsFlightMode_ReplayBuffer(void) { return g_replayBuffer; }

void KsFlightMode_SetSounds(const KsFlightSoundServices* sounds) {
  g_sounds = sounds ? *sounds : KsFlightSoundServices{};
}

const KsFlightSoundServices* KsFlightMode_Sounds(void) { return &g_sounds; }

int KsFlightMode_OpenMission(const char* file_name, OstrelVfsFile** stream) {
  OstrelVfsFile* file = file_name ? KsStorage_OpenMission(file_name) : nullptr;
  if (stream) *stream = file;
  if (file) return 1;
  if (file_name)
    KsFlightMode_FileError(file_name, "cannot open mission");
  else
    KsFlightMode_ResourceError("(none)", "cannot open mission");
  return 0;
}

void KsFlightMode_LoadSounds(void) {
  const char* prefix = g_sounds.resource_prefix();
  char library[260];
  std::snprintf(library, sizeof library, "%sBLAST.VRF", prefix ? prefix : ";RESOURCE\\");
  g_sounds.load_effects(library);
}

void KsFlightMode_UnloadSounds(void) {
  uint16_t* handles = SoundHandles();
  void* music = g_sounds.dos_music();  // null while the DOS engine has no music system
  for (uint32_t slot = 0; slot < KS_FLIGHT_SOUND_SLOTS; ++slot) {
    if (music) g_sounds.forget_sound(music, slot);
    if (handles[slot]) Memory_FreeHandle(handles[slot]);
    handles[slot] = 0;
  }
  uint8_t* counters = SoundCounters();
  counters[0] = counters[1] = counters[2] = 0;
}

void KsFlightMode_DosCheckpointApplied(void) {
  DOS_STEP(invalidate_assets)();
  DOS_STEP(restore_hyperspace)();
}

void KsFlightMode_InitBuffers(void) {
  if (KsFlightTypes_Dos()) {
    DosInitBuffers();
    return;
  }
  ENGINE_STEP(init_buffers)();
}

void KsFlightMode_LoadResources(void) {
  if (KsFlightTypes_Dos()) {
    DosLoadResources();
    return;
  }
  ENGINE_STEP(load_resources)();
}

void KsFlightMode_FreeResources(void) {
  KsRenderCapture_EndMission();
  KsFlightMode_UnloadSounds();
  ENGINE_STEP(free_resources)();
  if (KsFlightTypes_Dos() && g_replayBuffer) {
    std::free(g_replayBuffer);
    SetReplayBuffer(nullptr);
  }
}

void KsFlightMode_LoadPanel(void) {
  ENGINE_STEP(load_panel)();
}

void KsFlightMode_SetPanelView(int view) {
  ENGINE_STEP(set_panel_view)(view);
}

void KsFlightMode_ApplyPanelView(int view, int second) {
  ENGINE_STEP(apply_panel_view)(view, second);
}

void KsFlightMode_UpdateCourseBonus(void) {
  ENGINE_STEP(update_course_bonus)();
}

void KsFlightMode_UpdateScreen(void) {
  KsPresentation_SelectBaseSource(KsPresentation_BaseSource());
  KsRenderCapture_BeginView(KsFlightTypes_Dos() ? kViewDos : kViewSim);
  ENGINE_STEP(update_screen)();
  // A failure during the update leaves no half-drawn view behind.
  if (g_quitRequested)
    KsRenderCapture_CancelView();
  else
    KsRenderCapture_SealView();
}

void KsFlightMode_UpdateAnimation(void) {
  if (!KsFlightTiming_ReferenceDue()) return;
  if (ENGINE_STEP(countdown_timer)(3) != 0) return;
  uint32_t saved = KsFlightTiming_EnterReference();
  ENGINE_STEP(update_animation)();
  KsFlightTiming_RestoreClock(saved);
  KsFlightTiming_AnimationEvent();
}
