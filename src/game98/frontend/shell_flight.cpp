#include "game98/frontend/shell_flight.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "game98/flight/mission/create.h"
#include "game98/flight/picture/ks.h"
#include "game98/frontend/inflight_map.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shipext.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/rtsvga2.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "port/config/profile.h"
#include "port/flight/flight_mode.h"
#include "port/legacy/crt_random.h"
#include "port/record/recording_file.h"
#include "port/session/port.h"
#include "port/session/shell_flight.h"
#include "port/services/legacy_services.h"
#include "port/session/startup.h"
#include "varnel/xactor.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xpal.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

uint8_t* g_legacyShellAuxiliary16K = nullptr;
uint8_t* g_legacyShellAuxiliary32K = nullptr;
uint32_t g_legacyShellAuxiliary32KSize = 0;
uint8_t* g_legacyShellBlock = nullptr;
uint32_t g_legacyShellBlockUsableSize = 0;
uintptr_t g_legacyMemoryConfig[SHELL_FLIGHT_CONFIG_SLOTS] = {};

int16_t g_shellMousePresent = 0;
int16_t g_shellJoystickPresent = 0;
int16_t g_shellJoystickCalibrating = 0;
int16_t g_shellFlightAudioMode1Requested = 0;
int16_t g_shellFlightAudioMode2Requested = 0;

namespace {

// The blocks come from the legacy memory's allocator, as the flight's
// handle memory does.
uint8_t* Allocate(size_t size) { return static_cast<uint8_t*>(KsLegacyServices_AllocateZeroed(size)); }

void Release(uint8_t** block) {
  if (*block) KsLegacyServices_Release(*block);
  *block = nullptr;
}

// The size handed over sits in the first 32 bits of its slot.
void SetConfigSize(uint32_t size) {
  std::memcpy(&g_legacyMemoryConfig[SHELL_FLIGHT_CONFIG_SIZE_SLOT], &size, sizeof size);
}

}  // namespace

void ShellFlight_Run(void) { KsShellFlight_Begin(); }

int32_t ShellFlight_AllocateLegacyMemory(int32_t mode) {
  if (mode != 1) return mode;
  // Blocks still held from an earlier allocation would be lost when their
  // pointers are overwritten: they are freed first.
  ShellFlight_Shutdown();
  g_legacyShellAuxiliary16K = Allocate(SHELL_FLIGHT_AUX16K_SIZE);
  if (!g_legacyShellAuxiliary16K) return 0;
  g_legacyShellAuxiliary32KSize = 0;
  std::memset(g_legacyMemoryConfig, 0, sizeof g_legacyMemoryConfig);
  g_legacyShellAuxiliary32K = Allocate(SHELL_FLIGHT_AUX32K_SIZE);
  if (!g_legacyShellAuxiliary32K) return 0;
  g_legacyShellAuxiliary32KSize = SHELL_FLIGHT_AUX32K_SIZE;
  g_legacyShellBlock = Allocate(SHELL_FLIGHT_BLOCK_SIZE);
  if (!g_legacyShellBlock) return 0;
  g_legacyMemoryConfig[SHELL_FLIGHT_CONFIG_BLOCK_SLOT] = reinterpret_cast<uintptr_t>(g_legacyShellBlock);
  g_legacyShellBlockUsableSize = SHELL_FLIGHT_BLOCK_USABLE_SIZE;
  // The full size until the first scene reset hands over the usable size.
  SetConfigSize(SHELL_FLIGHT_BLOCK_SIZE);
  return 1;
}

void ShellFlight_Initialize(void) {
  // Only the default backdrops draw from this generator.
  KsCrtRandom_Seed((uint32_t)std::time(nullptr) & 0xFFFF);

  g_shellMousePresent = 1;
  g_shellJoystickPresent = 1;
  g_shellJoystickCalibrating = 0;
  g_joystickPollingSuppressed = 0;
  g_mouseButtons = 0;
  g_keyMods = 0;
  g_flightJoystickX = g_flightJoystickY = 0;
  g_flightMouseDeltaX = g_flightMouseDeltaY = 0;
  g_joystickAvailable = 1;
  g_flightMouseInputEnabled = 1;

  // The 8-bit flight graphics start on the locked display.
  FlightDisplay_LockSurface();
  rtsvga2_initgraphVGA();
  FlightDisplay_UnlockSurface();

  g_flightAudioMode = g_shellFlightAudioMode2Requested ? 2 : g_shellFlightAudioMode1Requested ? 1 : 0;
}

void ShellFlight_ResetSceneState(int32_t scene) {
  // The framework's per-scene resets, in the order they run.
  xactor_ResetSceneState();
  xfilm_ResetSceneState();
  xfont_ResetSceneList();
  xpal_ResetScenePointers();
  xres_ResetSceneList();
  xview_ResetLegacySceneState();
  xsound_ResetSceneList();
  ShellFlight_ResetLegacyBlock();
  if (scene >= 360 && scene <= 362) {
    g_legacyMemoryConfig[6] = 0;
    g_legacyMemoryConfig[7] = 0;
    g_legacyMemoryConfig[9] = 0;
  }
}

void ShellFlight_ResetLegacyBlock(void) {
  g_legacyMemoryConfig[SHELL_FLIGHT_CONFIG_BLOCK_SLOT] = reinterpret_cast<uintptr_t>(g_legacyShellBlock);
  if (g_legacyShellBlock) SetConfigSize(SHELL_FLIGHT_BLOCK_USABLE_SIZE);
}

int32_t ShellFlight_Shutdown(void) {
  Release(&g_legacyShellAuxiliary16K);
  Release(&g_legacyShellAuxiliary32K);
  Release(&g_legacyShellBlock);
  g_legacyShellAuxiliary32KSize = 0;
  g_legacyShellBlockUsableSize = 0;
  std::memset(g_legacyMemoryConfig, 0, sizeof g_legacyMemoryConfig);
  // The starfield's directions are drawn once per run. Kept past the run's
  // end, a later start of the program in the same process reused them and
  // drew 3,072 fewer numbers from the C library's sequence than the first
  // start did: from the same seed, its later flights drew their default
  // backdrops from another place in the sequence.
  FlightStarfield_Release();
  return 0;
}

// The front end's fatal start-up failure does not end the process on the
// spot with status -1 and no word: the reason is logged and the run ends
// through the port's normal shutdown, with exit code 1.
void ShellFlight_FatalExit(const char* message) {
  ShellFlight_Shutdown();
  KsRun_Fail(message && message[0] ? message : "The front end cannot go on");
}

// ---------------------------------------------------------------------------
// The flight start

namespace {

int Refuse(const char* message, int reopen, int* scene) {
  KsFlightMode_ReportError(message);
  *scene = reopen;
  return 0;
}

// The proving ground flies the training craft chosen in the front end with
// the registered pilot alone in the first slot.
void SetUpTrainingSlot(void) {
  g_missionRuntimeState.courseCraft = (uint8_t)(shipext_Get_Train_Ship() + 1);
  std::memset(g_PilotSlotNames, 0, sizeof g_PilotSlotNames);
  g_pilotSlotFlightGroupIndices[0] = 0;
  g_pilotSlotCraftIndices[0] = 0;
  g_pilotSlotSkillValues[0] = g_RegisterShellPilot.rating;
  std::snprintf(g_PilotSlotNames[0], sizeof g_PilotSlotNames[0], "%s", g_RegisterShellPilot.name);
}

// A film or a checkpoint is checked before anything is started from it, and
// the pinned mission takes the recording's content selection, update rate
// and laser convergence. 1, or 0 with the player told and `scene` set to
// the film room (films) or the concourse (checkpoints).
int CheckRecording(int result, int* scene) {
  const bool film = result == SHELL_FLIGHT_FILM_PLAYBACK;
  const int reopen = film ? 90 : 30;
  char name[16];
  if (film)
    std::snprintf(name, sizeof name, "%s.clp", g_ReplayClipName);
  else
    std::snprintf(name, sizeof name, "%s", g_ReplaySaveGameFilename);
  KsReplayFileInfo info = {};
  if (!KsReplayFormat_CheckFile(name, film ? KS_REPLAY_KIND_FILM : KS_REPLAY_KIND_CHECKPOINT, KsReplayFormat_Edition(),
                                &info)) {
    char shown[1400];
    return Refuse(KsReplayFormat_ErrorInUserFolder(shown, sizeof shown), reopen, scene);
  }
  char message[256] = "";
  if (!KsProfile_PinRequestedMission(message, sizeof message) || !KsProfile_RestoreMissionContent(info.classic) ||
      !KsProfile_RestoreMissionTiming(info.update_rate) ||
      !KsProfile_RestoreMissionLaserConvergence(info.convergence))
    return Refuse("The recording uses a different mission content selection.", reopen, scene);
  return 1;
}

}  // namespace

int ShellFlight_BeginFlight(int result, int16_t* flight_code, int* scene) {
  const bool recording = result == SHELL_FLIGHT_FILM_PLAYBACK || result == SHELL_FLIGHT_RESUME;
  if (!recording && result != SHELL_FLIGHT_TRAINING && result != SHELL_FLIGHT_HISTORIC_COMBAT &&
      result != SHELL_FLIGHT_TOUR_MISSION) {
    char message[64];
    std::snprintf(message, sizeof message, "The front end asked for an unknown flight (%d).", result);
    return Refuse(message, 30, scene);
  }
  if (result == SHELL_FLIGHT_FILM_PLAYBACK) KsFlightMode_ReleaseMission();
  if (recording && !CheckRecording(result, scene)) return 0;
  char message[256] = "";
  if (!KsFlightMode_PrepareMission(message, sizeof message))
    return Refuse(*message ? message : "The mission cannot be prepared.", 30, scene);
  if (result == SHELL_FLIGHT_FILM_PLAYBACK) {
    *flight_code = (int16_t)result;
    g_flightEntryMode = 2;
  } else if (result == SHELL_FLIGHT_RESUME) {
    // The flight code stays the interrupted flight's: its end is scored as
    // that flight's.
    g_flightEntryMode = 1;
  } else {
    if (result == SHELL_FLIGHT_TRAINING) {
      SetUpTrainingSlot();
      g_missionRuntimeState.flightKind = 0;
    } else if (result == SHELL_FLIGHT_HISTORIC_COMBAT) {
      g_missionRuntimeState.flightKind = shipext_Is_Combat_Ship_Tour() ? 5 : 1;
    } else {
      g_missionRuntimeState.flightKind = 3;
    }
    if (!shipext_Get_Mission_Path(g_currentMissionFile, sizeof g_currentMissionFile, g_shellMissionName, 1))
      return Refuse("The mission's file name is too long.", 30, scene);
    *flight_code = (int16_t)result;
    g_flightEntryMode = 0;
    g_inflightMapPreferencesInitialized = 0;
  }
  Ks_simulator(g_flightEntryMode);
  return 1;
}
