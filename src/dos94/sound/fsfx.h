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

// The effects read the flight itself: its sound switches (the preferences),
// the one object table with its craft records, the mission's world
// positions and the flight camera's eye and view matrix. An object is a
// table slot, a mission object 0x3800 + k or a flight group's point
// 0x8000 | k.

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
