// The flight's sound effects, shared by both flight engines: a bank of 79
// sound slots loaded from the installation's blast archive and played as
// digital sounds of the music system (group 1 effects, group 2 voices).
// Slots 4..75 hold the archive's entries 0..71, slots 76..78 the three
// engine loops of the 1998 installation; the slot number is also the sound
// id. Effects tied to an object are heard by their distance from the flight
// camera and placed left or right of it; radio voices queue behind each
// other; the player's engine hums at a rate that follows the throttle.
//
// Slots 0..41 have their own full volume and attenuation range; later slots
// share 112 over 8,192 units. Main thread only.
#pragma once
#include <cstdint>

enum : int32_t {
  DOS94_FSFX_SLOT_COUNT = 79,
  DOS94_FSFX_TABLE_SLOTS = 42,
  DOS94_FSFX_FIRST_ENTRY_SLOT = 4,
  DOS94_FSFX_ARCHIVE_ENTRIES = 72,
  DOS94_FSFX_ENGINE_SLOT = 76,  // 76..78: the three engine loops
  DOS94_FSFX_FLYBY_SLOT = 41,
  DOS94_FSFX_VOICE_QUEUE = 16,
  DOS94_FSFX_NO_OBJECT = -1,
  DOS94_FSFX_MISSION_OBJECT_BASE = 0x3800,  // references from here are not table slots
};

// The bank: memory handles by slot (0 empty), and the counters the flight
// mode clears with the bank: loaded, voices waiting, current voice slot.
extern uint16_t g_fsfxLoadedSoundHandles[DOS94_FSFX_SLOT_COUNT];
extern uint8_t g_fsfxCounters[3];
extern uint8_t& g_fsfxLoaded;
extern uint8_t& g_fsfxVoiceQueueCount;
extern uint8_t& g_fsfxCurrentVoiceSfxSlot;
extern uint8_t g_fsfxVoiceQueueSfxSlot[DOS94_FSFX_VOICE_QUEUE];

// What the effects read of the flight simulation. The simulation binds it;
// while it is unbound, or a call answers 0, the flight's switches read as
// off and there are no objects, so every trigger does nothing.
struct Dos94FsfxFlight {
  uint8_t sfx_enabled;             // flight effects
  uint8_t voice_enabled;           // radio voices
  uint8_t engine_sound_enabled;    // the player's engine hum
  uint8_t engine_loop_suppressed;  // the hum held off by the flight code
  uint8_t surface_mode;            // the flight is over the battle station's surface
  uint8_t panel_suppress;          // the player's panel-suppress flag
  uint16_t player_slot;            // 0xFFFF: none
  int32_t sfx_volume;              // 0: muted
};
struct Dos94FsfxObject {
  uint16_t type;  // flight type number; 0 a free slot
  int32_t x, y, z;
  int32_t prev_x, prev_y, prev_z;
  uint16_t owner;  // the creator's slot
  uint16_t speed;
  uint8_t side;
  // Craft slots with a craft record.
  uint8_t has_craft;
  uint8_t craft_mode;     // fly-by sounds need 0
  uint8_t craft_status;   // nonzero while active; bit 0x40 while the engine sound plays
  uint8_t voice_variant;  // 0 turns voices 42 and 43 into 44 and 45
  uint16_t throttle;      // 0..65,535
};
struct Dos94FsfxCamera {
  int32_t x, y, z;
  int32_t rows[3][3];  // right, up, forward; Q15
};
struct Dos94FsfxSimulation {
  int (*flight)(Dos94FsfxFlight* out);
  int (*object)(int32_t slot, Dos94FsfxObject* out);  // table slots 0..115
  // The world position of a reference: a table slot, mission object
  // 0x3800 + k, or a flight group's point 0x8000 | k.
  int (*world_position)(int32_t reference, int32_t* x, int32_t* y, int32_t* z);
  int (*camera)(Dos94FsfxCamera* out);
};
void Dos94_fsfx_BindSimulation(const Dos94FsfxSimulation* simulation);  // copied; null unbinds
const Dos94FsfxSimulation* Dos94_fsfx_Simulation(void);

// The per-slot tables and the distance rule.
uint32_t Dos94_fsfx_FullVolume(int32_t slot);
uint32_t Dos94_fsfx_AttenuationRange(int32_t slot);
// The volume of `slot` at rough distance `distance` from the camera:
// full within a short reach, falling to a quarter at the range, an eighth
// at twice and nothing at four times the range.
uint32_t Dos94_fsfx_DistanceVolume(int32_t slot, uint32_t distance);
// The rough 3D distance: the largest axis plus a quarter of each other.
uint32_t Dos94_fsfx_RoughDistance(int32_t dx, int32_t dy, int32_t dz);

// The bank. Loading reads the path in the active flight's installation
// (the front end's for the 1993 edition) and the engine loops from the 1998
// installation; any failure fails the run with "Cannot load Kestra <year>
// flight sounds from <path>." and answers 0, else the number of sounds.
int32_t Dos94_fsfx_loadsfx(const char* path);
int32_t fsfx_loadsfx(const char* path, int32_t type);
// Forgets the 79 slots in the music system and frees their memory.
void j_Sound_UnloadAllEffects(void);
// The data and byte size of a loaded slot (null and 0 when empty).
const uint8_t* Dos94_fsfx_SoundData(int32_t slot);
int64_t Dos94_fsfx_SoundSize(int32_t slot);

// Triggers. An object is a table slot, a mission object or a point
// reference, or -1 for a sound that is not placed.
int32_t Dos94_fsfx_triggersfx(int32_t slot, int32_t object);
int32_t fsfx_triggersfx(int32_t slot, int32_t object);
int32_t fsfx_triggerlasersfx(int32_t object);
void Dos94_fsfx_triggergunsightsfx(int32_t mode);
void fsfx_triggergunsightsfx(int32_t mode);
int32_t Dos94_fsfx_triggervoicesfx(int32_t slot);  // 1 started or queued, 0 dropped
int32_t fsfx_triggervoicesfx(int32_t slot);

// Once per flight frame.
void Dos94_fsfx_checkblastqueue(void);
void fsfx_checkblastqueue(void);
void fsfx_checkvorrflyby(void);
void KsPlayerEngine_Update(void);
void fsfx_UpdatePlayerEngineLoop(void);

int32_t fsfx_speakeravailable(void);
uint32_t fsfx_calcvolume(int32_t object, int32_t slot);
// The stereo position 0..127 (64 ahead) of the object; lowers `volume` for
// a source behind the listener.
int32_t fsfx_calcpan(int32_t object, uint32_t* volume);

// What the flight mode needs to load and forget this bank: its loader, its
// tables and the game sound layer's instance.
struct KsFlightSoundServices;
const KsFlightSoundServices* Dos94_fsfx_FlightModeSounds(void);
