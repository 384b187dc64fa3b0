// The flight mode and the dispatch to the two flight engines. Everything
// outside the engines goes through here: the module asks the object-type
// module which engine the active flight uses and calls that engine's
// operation. It also owns the flight mode itself: activating a flight (the
// edition's profile, flight timing, object types, the capture's mission and
// the framework's tick period), deactivating it, and suspending it while the
// in-flight menus run over a flight that is to be resumed.
#pragma once
#include <cstddef>
#include <cstdint>

struct OstrelVfsFile;

// One engine's operations, bound by the program before any flight starts.
// A step the flight mode takes from an engine that lacks it (no engine, or
// a null entry) stops the program with a message naming the step. Each
// engine leaves empty the entries the flight mode never reads from it.
struct KsFlightModeEngine {
  void (*init_buffers)(void);
  void (*load_resources)(void);
  void (*free_resources)(void);  // the engine's own part, after the common one
  void (*load_panel)(void);
  void (*set_panel_view)(int view);
  void (*apply_panel_view)(int view, int second);
  void (*update_course_bonus)(void);
  void (*update_screen)(void);
  void (*update_animation)(void);
  void (*reset_assets)(void);           // the DOS engine's asset state; null for the 1998 flight
  // The DOS renderer's cached state of the models (after a checkpoint is
  // applied); the models and their marks stay. Null for the 1998 flight.
  void (*invalidate_assets)(void);
  uint16_t (*countdown_timer)(int i);  // the flight's global countdown timers
  // The DOS engine's buffers, which this module sets up in place of
  // init_buffers: its display and its input-record cursor and buffer start
  // (null when no buffer).
  int (*display_init)(char* message, size_t capacity);
  void (*set_replay_buffer)(uint8_t* buffer);
  // The DOS engine's resources, loaded in place of load_resources: its
  // species archive and models (told whether the battle station's surface is
  // in play and whether the mission is a training course), then its
  // hyperspace state.
  int (*load_species)(int surface, int course, char* message, size_t capacity);
  void (*restore_hyperspace)(void);
  // The 1998 flight state those two flags are read from.
  int (*surface_active)(void);
  int (*training_course)(void);
};

// The flight sound effects: 79 slots, each a block of the flight handle
// memory and a registration in the DOS engine's music-system instance.
enum : uint32_t { KS_FLIGHT_SOUND_SLOTS = 79 };
struct KsFlightSoundServices {
  void (*load_effects)(const char* library);   // loads the effects of a resource library
  const char* (*resource_prefix)(void);        // the flight resource prefix; null: ";RESOURCE\\"
  void* (*dos_music)(void);                    // the DOS engine's music-system instance, null when none
  void (*forget_sound)(void* music, uint32_t slot);
  // The sound layer's table and its three counters (loaded, voice queue,
  // current voice slot); null: the module's own.
  uint16_t* handles;
  uint8_t* counters;
};
void KsFlightMode_SetSounds(const KsFlightSoundServices* sounds);  // null: none
const KsFlightSoundServices* KsFlightMode_Sounds(void);

// The DOS engine's input-record buffer: 1,024 records of 13 bytes.
enum : size_t { KS_FLIGHT_MODE_REPLAY_BYTES = 13312 };

void KsFlightMode_Bind(const KsFlightModeEngine* sim, const KsFlightModeEngine* dos);
// The bound engines (null when none).
const KsFlightModeEngine* KsFlightMode_SimEngine(void);
const KsFlightModeEngine* KsFlightMode_DosEngine(void);

// Flight mode.
int KsFlightMode_IsSuspended(void);
void KsFlightMode_Suspend(void);
void KsFlightMode_DiscardSuspended(void);
int KsFlightMode_PrepareMission(char* message, size_t capacity);
int KsFlightMode_Activate(char* message, size_t capacity);
void KsFlightMode_Deactivate(void);
void KsFlightMode_ReleaseMission(void);
void KsFlightMode_ReportError(const char* text);
// Fails the port with "Kestra <year> <subject>: <message>", the year being
// the mission's flight edition's; the caller then abandons its work.
void KsFlightMode_ResourceError(const char* subject, const char* message);
// A flight file named in a message: its path in the player's installation
// folder of the mission's flight edition (see KsStorage_InstallationPath),
// written into `out`, which is returned.
const char* KsFlightMode_FilePath(const char* name, char* out, size_t capacity);
// KsFlightMode_ResourceError with the file's installation path as subject.
void KsFlightMode_FileError(const char* name, const char* message);
const uint8_t* KsFlightMode_ReplayBuffer(void);  // null when no DOS flight is loaded

// Mission and sounds.
// Opens the mission file as the flight's input stream (`stream`); a failure
// fails the port with "cannot open mission".
int KsFlightMode_OpenMission(const char* file_name, OstrelVfsFile** stream);
void KsFlightMode_LoadSounds(void);
void KsFlightMode_UnloadSounds(void);

// Engine dispatch.
// A checkpoint of a DOS flight was applied: the DOS renderer's cached state
// of the models goes (the models and their marks stay) and the hyperspace
// state is restored.
void KsFlightMode_DosCheckpointApplied(void);
void KsFlightMode_InitBuffers(void);
void KsFlightMode_LoadResources(void);
void KsFlightMode_FreeResources(void);
void KsFlightMode_LoadPanel(void);
void KsFlightMode_SetPanelView(int view);
void KsFlightMode_ApplyPanelView(int view, int second);
void KsFlightMode_UpdateCourseBonus(void);
void KsFlightMode_UpdateScreen(void);
void KsFlightMode_UpdateAnimation(void);
