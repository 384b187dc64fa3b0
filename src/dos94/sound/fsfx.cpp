/*
 * Loads the flight sound bank into one memory handle per slot and plays effects, radio voices and
 * the player's engine loop through Sonary. A trigger checks the shell preference and a snapshot of
 * the flight's switches, then gets volume and pan from the camera and a priority that decides
 * whether it may replace the same slot's running sound. Voices play one at a time, and the rest
 * wait in a queue that Dos94_fsfx_checkblastqueue moves on, so it has to be called regularly. The
 * handles and counters are shared with the flight mode through the service table at the end.
 */
#include "dos94/sound/fsfx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos94/sound/gamesnd.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_mission.h"
#include "game98/maths/math2.h"
#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "ostrel/files/vfs.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/config/settings.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_mode.h"
#include "port/services/legacy_services.h"
#include "port/session/port.h"
#include "port/storage/game_version.h"
#include "port/storage/storage.h"
#include "port/world/flight_world.h"
#include "sonary/core/commands.h"

// The index is also the Sonary sound id; a handle of 0 marks an empty slot.
uint16_t g_fsfxLoadedSoundHandles[DOS94_FSFX_SLOT_COUNT];
// The three counters stay in one array because the service table hands it out whole; the
// references below just name its bytes. The array's order is therefore part of that contract.
uint8_t g_fsfxCounters[3];
uint8_t& g_fsfxLoaded = g_fsfxCounters[0];
uint8_t& g_fsfxVoiceQueueCount = g_fsfxCounters[1];
uint8_t& g_fsfxCurrentVoiceSfxSlot = g_fsfxCounters[2];
// First in, first out, with the oldest voice at index 0. Entries are bytes, so slot numbers must
// stay below 256.
uint8_t g_fsfxVoiceQueueSfxSlot[DOS94_FSFX_VOICE_QUEUE];

namespace {

struct SlotSound {
  uint8_t first, last;  // slot range
  uint8_t full_volume;
  uint32_t range;
};

// Slots 0 to 3 have volume 0 and range 0, so Dos94_fsfx_triggersfx stays silent for them. Slot 12
// carries farthest, with a range of 49152.
const SlotSound kSlotSounds[] = {
    {0, 3, 0, 0},       {4, 6, 72, 8192},   {7, 11, 80, 10240}, {12, 12, 127, 49152}, {13, 16, 104, 24576},
    {17, 17, 72, 8192}, {18, 18, 112, 8192}, {19, 21, 127, 8192}, {22, 22, 112, 8192}, {23, 23, 96, 8192},
    {24, 26, 112, 8192}, {27, 28, 96, 8192}, {29, 35, 80, 8192}, {36, 38, 96, 8192},  {39, 41, 112, 8192},
};
const SlotSound kLaterSlots = {DOS94_FSFX_TABLE_SLOTS, DOS94_FSFX_SLOT_COUNT - 1, 112, 8192};

// The first matching range wins, and a slot outside the table, even a negative one, gets the
// values of kLaterSlots.
const SlotSound& SoundOf(int32_t slot) {
  for (const SlotSound& s : kSlotSounds)
    if (slot >= s.first && slot <= s.last) return s;
  return kLaterSlots;
}

enum : int32_t {
  kGroupSfx = 1,
  kCraftSlots = 28,
  kPriorityOwn = 126,
  kPriorityVoice = 127,
  kPanCentre = 64,
  kFullVolume = 127,
  kEngineActive = 0x40,
  kFlybyReach = 1023,
  kGunsightSteady = 34,
  kGunsightLock = 35,
  kHeaderBytes = 16,
  kMapLimit = 1215,
  kEngineEntries = 75,
  kPathLimit = 1024,
};
const uint16_t kNoPlayer = 0xFFFF;
// All 8 bytes are compared with the entry's name, the closing zero included.
const char kEngineNames[3][8] = {{'k', 's', 'e', 'n', 'g', 'l', 'p', 0},
                                 {'t', 'n', 'e', 'n', 'g', 'l', 'p', 0},
                                 {'p', 'k', 'e', 'n', 'g', 'l', 'p', 0}};

// An entry counts only while the slot's handle is nonzero, which Dos94_fsfx_SoundSize tests first.
uint32_t s_sizes[DOS94_FSFX_SLOT_COUNT];

// What the effects read of the flight: its switches, and of an object or
// the camera only the fields below.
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
// The craft fields stay 0 for an object without a craft record, so has_craft must be tested before
// a 0 in them is given a meaning.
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

// Taken anew by each trigger, so one decision works with one set of values even if the flight
// changes them later.
Dos94FsfxFlight ReadFlight(void) {
  Dos94FsfxFlight out = {};
  out.sfx_enabled = g_flightSfxEnabled;
  out.voice_enabled = g_flightVoiceEnabled;
  out.engine_sound_enabled = g_flightEngineSoundEnabled;
  out.engine_loop_suppressed = g_playerEngineLoopSuppressed;
  out.surface_mode = g_grimholdSurfaceModeActive;
  out.panel_suppress = g_playerFlightState.ejected;
  const uint16_t slot = g_playerFlightState.slot;
  // A slot beyond the object table becomes kNoPlayer here, and the code below needs to test just
  // that one value.
  out.player_slot = slot < KS_FLIGHT_WORLD_OBJECTS ? slot : kNoPlayer;
  out.sfx_volume = g_flightSfxVolume;
  return out;
}

// A table slot of the one object table, with its craft record when it has one.
bool ReadObject(int32_t slot, Dos94FsfxObject* out) {
  *out = Dos94FsfxObject{};
  // A slot out of range gives false and a zeroed object. A free slot still gives true with type 0,
  // so callers who need a live object must test the type.
  if (slot < 0 || slot >= (int32_t)FLIGHTOBJ_SLOTS) return false;
  const KsFlightObject& o = g_objectTable[slot];
  out->type = o.type;
  out->x = o.x, out->y = o.y, out->z = o.z;
  out->prev_x = o.prevX, out->prev_y = o.prevY, out->prev_z = o.prevZ;
  out->owner = o.owner;
  out->speed = o.speed;
  out->side = o.iff;
  // The craft index is looked up for slots in the craft part of the table alone; a negative index
  // means no craft record.
  const int index = slot < (int32_t)FLIGHTOBJ_CRAFT ? flightobj_craftindex(&o) : -1;
  if (index >= 0) {
    const KsCraftState& c = g_craftTable[index];
    out->has_craft = 1;
    // The names cross over here: craft_mode comes from craftStatus, and craft_status from
    // ionSystemFlags.
    out->craft_mode = c.craftStatus;
    out->craft_status = c.ionSystemFlags;
    out->voice_variant = c.identity;
    out->throttle = c.engineThrottle[0];
  }
  return true;
}

bool ReadPlayer(const Dos94FsfxFlight& flight, Dos94FsfxObject* out) {
  // Without a player, out is left untouched, so callers may use it only after true.
  return flight.player_slot != kNoPlayer && ReadObject(flight.player_slot, out);
}

uint16_t PlayerCanonicalType(const Dos94FsfxFlight& flight) {
  Dos94FsfxObject player;
  // The 0 returned without a player matches none of the types the callers ask for.
  return ReadPlayer(flight, &player) ? KsFlightTypes_CanonicalType(player.type) : 0;
}

bool ShellEffectsOn(void) { return g_shellPreferences.sfx_enabled != 0; }

bool FlightEffectsOn(const Dos94FsfxFlight& flight) { return flight.sfx_enabled && flight.sfx_volume != 0; }

bool Playing(int32_t slot) {
  // A missing Sonary instance counts as not playing, which also makes Stop do nothing then.
  // SetParam has no such test, so its callers must have checked the instance.
  return g_dos94Sonary && sonary_get_param(g_dos94Sonary, (SonarySoundId)slot, SONARY_PARAM_INSTANCES) > 0;
}

void Stop(int32_t slot) {
  if (Playing(slot)) sonary_stop_sound(g_dos94Sonary, (SonarySoundId)slot);
}

void SetParam(int32_t slot, int32_t param, int32_t value) {
  sonary_set_param(g_dos94Sonary, (SonarySoundId)slot, param, value);
}

// Differences are taken in 64 bits and limited here: 2,000,000,000 minus -2,000,000,000 becomes
// 2,147,483,647 instead of wrapping to a small or negative number.
int32_t Saturate(int64_t v) { return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

// Where a sound is heard from: a table slot by its position before this
// frame's move, anything else by its world position.
bool SourcePosition(int32_t object, int32_t* x, int32_t* y, int32_t* z) {
  if (object < DOS94_FSFX_MISSION_OBJECT_BASE) {
    Dos94FsfxObject o;
    if (!ReadObject(object, &o)) return false;
    *x = o.prev_x;
    *y = o.prev_y;
    *z = o.prev_z;
    return true;
  }
  // A mission object 0x3800 + k or a flight group's point 0x8000 | k.
  if (object > 0xFFFF) return false;
  // The position comes back in globals, so it is copied out at once, before another call can
  // replace it.
  create_getworldposition(static_cast<uint16_t>(object), g_playerFlightState.flightGroup);
  *x = g_resolvedWorldX, *y = g_resolvedWorldY, *z = g_resolvedWorldZ;
  return true;
}

// The listener is the flight camera: its eye and the view matrix's rows.
bool ReadCamera(Dos94FsfxCamera* camera) {
  const int32_t* eye = g_flightCamera.eye;
  *camera = {eye[0], eye[1], eye[2], {{g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z},
                                      {g_camMatR1_X, g_camMatR1_Y, g_camMatR1_Z},
                                      {g_camMatR2_X, g_camMatR2_Y, g_camMatR2_Z}}};
  return true;
}

// A dot product with a camera row, brought back to 16 bits.
int32_t ViewComponent(const int32_t d[3], const int32_t row[3]) {
  // The sum needs 64 bits. With d = (32767, 32767, 0) and a row of (23170, 23170, 0) it reaches
  // 1,518,422,780, past the limit, and gives 32767 rather than a wrapped value.
  int64_t v = (int64_t)d[0] * row[0] + (int64_t)d[1] * row[1] + (int64_t)d[2] * row[2];
  if (v > 0x3FFFFFFF) return 32767;
  if (v <= -0x40000000) return -32766;
  return (int32_t)(v >> 15);
}

// Keeps the low 16 bits as a signed number: 300 stays 300, and 40,000 becomes -25,536. The
// subtraction is unsigned so that it can't overflow.
int32_t Difference16(int32_t a, int32_t b) { return (int16_t)(uint16_t)((uint32_t)a - (uint32_t)b); }

// The magnitude of a 16-bit angle; half a turn is 32,768 either way.
int32_t AngleMagnitude(int32_t angle) {
  int32_t a = (int16_t)(uint16_t)angle;
  return a < 0 ? -a : a;
}

// Sounds without an object, the player's own and those of objects the player created get 126.
// Others get their volume, capped at 125, so the loudest foreign sound still ranks below them.
int32_t Priority(int32_t object, uint32_t volume, const Dos94FsfxFlight& flight) {
  if (object < 0) return kPriorityOwn;
  if (flight.player_slot != kNoPlayer && object == flight.player_slot) return kPriorityOwn;
  Dos94FsfxObject o;
  if (object < DOS94_FSFX_MISSION_OBJECT_BASE && flight.player_slot != kNoPlayer && ReadObject(object, &o) &&
      o.owner == flight.player_slot)
    return kPriorityOwn;
  return (int32_t)std::min<uint32_t>(volume, 125);
}

// Starts a loaded slot as a voice and makes it the current one; false when
// the music system did not start it.
bool StartVoice(int32_t slot) {
  // The current voice changes only after a successful start; a refused one leaves the old number,
  // which callers test with Playing before they rely on it.
  if (Dos94_hilevel_SnStartVoice((SonarySoundId)slot) < 0) return false;
  SetParam(slot, SONARY_PARAM_PRIORITY, kPriorityVoice);
  SetParam(slot, SONARY_PARAM_PAN, kPanCentre);
  SetParam(slot, SONARY_PARAM_VOLUME, kFullVolume);
  g_fsfxCurrentVoiceSfxSlot = (uint8_t)slot;
  return true;
}

// ---- the bank -------------------------------------------------------------

struct ChunkHeader {
  char type[4];
  char name[8];
  uint32_t size;
};

// The edition whose installation holds the bank: the active flight's, or
// for the 1993 edition the front end's.
KsEditionId BankEdition(void) {
  // Without an active flight the 1998 edition is used. For the 1993 edition, a front end with
  // edition 1 leads to the 1998 bank; another one, or none, leads to the 1994 bank.
  const KsFlightProfile* flight = KsProfile_ActiveFlight();
  KsEditionId edition = flight ? (KsEditionId)flight->edition : KS_EDITION_98;
  if (edition == KS_EDITION_93) {
    const KsFrontendProfile* frontend = KsProfile_ActiveFrontend();
    edition = frontend && frontend->edition == 1 ? KS_EDITION_98 : KS_EDITION_94;
  }
  return edition;
}

bool ReadHeader(OstrelVfsFile* file, ChunkHeader* out) {
  uint8_t bytes[kHeaderBytes];
  size_t count = 0;
  if (!OstrelVfs_Read(file, bytes, sizeof bytes, &count) || count != sizeof bytes) return false;
  std::memcpy(out->type, bytes, 4);
  std::memcpy(out->name, bytes + 4, 8);
  // Put together byte by byte as little-endian, so the result doesn't depend on the host's byte
  // order.
  out->size = (uint32_t)bytes[12] | (uint32_t)bytes[13] << 8 | (uint32_t)bytes[14] << 16 | (uint32_t)bytes[15] << 24;
  return true;
}

// The archive's directory: "RMAP", whole 16-byte records, at least
// `entries` of them, at most 1,215 bytes, inside the file; skipped.
bool SkipDirectory(OstrelVfsFile* file, int64_t file_size, uint32_t entries) {
  ChunkHeader map;
  if (!ReadHeader(file, &map) || std::memcmp(map.type, "RMAP", 4) != 0) return false;
  // The limits work together: 75 records take 1,200 bytes and 76 would take 1,216, so a directory
  // holds at most 75. The pass for the engine loops asks for at least 75 and therefore accepts
  // exactly that number.
  if (map.size % 16 != 0 || map.size / 16 < entries || map.size > kMapLimit) return false;
  if (kHeaderBytes + (int64_t)map.size > file_size) return false;
  return OstrelVfs_Seek(file, kHeaderBytes + (int64_t)map.size, SEEK_SET) != 0;
}

// An entry's header whose size is nonzero and fits in the rest of the file.
bool ReadEntryHeader(OstrelVfsFile* file, int64_t file_size, ChunkHeader* entry) {
  if (!ReadHeader(file, entry)) return false;
  int64_t position = OstrelVfs_Tell(file);
  // The position lies just behind the header, so the size is held against the bytes really left.
  // This comes before LoadSlot allocates memory by that size.
  return position >= 0 && entry->size != 0 && (int64_t)entry->size <= file_size - position;
}

bool LoadSlot(OstrelVfsFile* file, const ChunkHeader& entry, int32_t slot) {
  uint16_t handle = Memory_AllocHandle(entry.size);
  if (!handle) return false;
  // Kept in the table at once, so that a failed read still frees it.
  g_fsfxLoadedSoundHandles[slot] = handle;
  s_sizes[slot] = entry.size;
  void* data = Memory_LockHandle(handle);
  size_t count = 0;
  // A short read counts as a failure, even when the read call itself succeeded.
  bool read = data && OstrelVfs_Read(file, data, entry.size, &count) && count == entry.size;
  Memory_UnlockHandle(data);
  return read;
}

// The archive's entries 0..71 into slots 4..75.
bool LoadEffects(OstrelVfsFile* file, int64_t file_size, int32_t* loaded) {
  if (!SkipDirectory(file, file_size, DOS94_FSFX_ARCHIVE_ENTRIES)) return false;
  for (int32_t entry = 0; entry < DOS94_FSFX_ARCHIVE_ENTRIES; ++entry) {
    ChunkHeader header;
    if (!ReadEntryHeader(file, file_size, &header)) return false;
    // An entry of another type stops the whole load, since the slots go by position and a skipped
    // entry would shift those behind it.
    if (std::memcmp(header.type, "BLAS", 4) != 0 && std::memcmp(header.type, "VOIC", 4) != 0) return false;
    if (!LoadSlot(file, header, entry + DOS94_FSFX_FIRST_ENTRY_SLOT)) return false;
    // Counted through the pointer, so that both passes add to one total.
    ++*loaded;
  }
  return true;
}

// The 1998 archive's entries 72..74, the three engine loops, into 76..78.
bool LoadEngineLoops(OstrelVfsFile* file, int64_t file_size, int32_t* loaded) {
  if (!SkipDirectory(file, file_size, kEngineEntries)) return false;
  for (int32_t entry = 0; entry < DOS94_FSFX_ARCHIVE_ENTRIES; ++entry) {
    ChunkHeader header;
    // The headers have to be read one after another to find the sizes; the sound data between them
    // is skipped with a relative seek.
    if (!ReadEntryHeader(file, file_size, &header)) return false;
    if (!OstrelVfs_Seek(file, header.size, SEEK_CUR)) return false;
  }
  for (int32_t i = 0; i < 3; ++i) {
    ChunkHeader header;
    // The name is checked as well as the place, so that a different entry at this position isn't
    // taken for an engine loop.
    if (!ReadEntryHeader(file, file_size, &header) || std::memcmp(header.name, kEngineNames[i], 8) != 0) return false;
    if (!LoadSlot(file, header, DOS94_FSFX_ENGINE_SLOT + i)) return false;
    ++*loaded;
  }
  return true;
}

bool LoadPass(KsEditionId edition, const char* path, bool engine_loops, int32_t* loaded) {
  OstrelVfsFile* file = KsStorage_OpenInstallation(edition, path);
  if (!file) return false;
  int64_t size = OstrelVfs_GetSize(file);
  bool ok = size > 0 && (engine_loops ? LoadEngineLoops(file, size, loaded) : LoadEffects(file, size, loaded));
  // The close comes first in the condition, so the file is closed even after a failed load. A
  // failed close makes the pass fail too.
  return OstrelVfs_Close(file) != 0 && ok;
}

int32_t FailLoad(KsEditionId edition, const char* path) {
  char where[1024], message[1200];
  KsStorage_InstallationPath(edition, path, where, sizeof where);
  std::snprintf(message, sizeof message, "Cannot load Kestra %d flight sounds from %s.", KsGameVersion_Year(edition),
                where);
  // Gives up a partly loaded bank before reporting, so no slots from a broken load remain in use.
  // The 0 lets callers return the failure directly.
  KsFlightMode_UnloadSounds();
  KsRun_Fail(message);
  return 0;
}

}  // namespace

uint32_t Dos94_fsfx_FullVolume(int32_t slot) { return SoundOf(slot).full_volume; }
uint32_t Dos94_fsfx_AttenuationRange(int32_t slot) { return SoundOf(slot).range; }

uint32_t Dos94_fsfx_DistanceVolume(int32_t slot, uint32_t distance) {
  const uint32_t range = Dos94_fsfx_AttenuationRange(slot), full = Dos94_fsfx_FullVolume(slot);
  // This must stay the first test: a range of 0 ends here, before it could become the divisor
  // below.
  if (distance / 4 >= range) return 0;
  if (distance / 2 >= range) return full / 8;
  if (distance >= range) return full / 4;
  // Falls in a straight line from full volume at range / 32 to a quarter at the range. For full
  // 112 and range 8192, distance 256 gives 112, 4096 gives 71, 8192 gives 28, 16384 gives 14 and
  // 32768 gives 0. Closer than range / 32 it rises a little above full, 114 at distance 0, hence
  // the cap of 127.
  const uint32_t near = full / 4 + (range - distance) * (full - full / 4) / (range - range / 32);
  return std::min<uint32_t>(near, 127);
}

uint32_t Dos94_fsfx_RoughDistance(int32_t dx, int32_t dy, int32_t dz) {
  // The absolute value is taken in 64 bits because the smallest 32-bit number has no positive
  // counterpart in 32.
  uint32_t a[3] = {(uint32_t)std::abs((int64_t)dx), (uint32_t)std::abs((int64_t)dy), (uint32_t)std::abs((int64_t)dz)};
  std::sort(a, a + 3);
  // The largest offset plus a quarter of each other one: (3000, 4000, 0) gives 4000 + 750 = 4750,
  // where the true distance is 5000. Even three extreme offsets fit into 32 unsigned bits.
  return a[2] + a[1] / 4 + a[0] / 4;
}

// Returns the number of sounds loaded, or 0 after a failure. The old bank is unloaded first, so a
// failed load leaves none in place.
int32_t Dos94_fsfx_loadsfx(const char* path) {
  KsFlightMode_UnloadSounds();
  KsEditionId edition = BankEdition();
  const char* given = path ? path : "";
  char full[kPathLimit + 1];
  // A leading '+' or ';' stands for the data directory and is replaced by it; other paths are used
  // as given.
  int length = given[0] == '+' || given[0] == ';' ? std::snprintf(full, sizeof full, "Kestra Data/%s", given + 1)
                                                   : std::snprintf(full, sizeof full, "%s", given);
  // The length is what the whole path would have needed, so a value above the limit means it was
  // cut off. The path as given goes into the message then.
  if (!path || length < 0 || length > kPathLimit) return FailLoad(edition, given);

  int32_t loaded = 0;
  if (!LoadPass(edition, full, false, &loaded)) return FailLoad(edition, full);
  // Without a 1998 installation the engine slots stay empty, and KsPlayerEngine_Update then plays
  // no loop. With one, a failed pass fails the whole load.
  if (KsStorage_HasInstallation(KS_EDITION_98) && !LoadPass(KS_EDITION_98, full, true, &loaded))
    return FailLoad(KS_EDITION_98, full);
  // Set after both passes, so voices and the speaker test don't take a half-loaded bank for a
  // ready one.
  g_fsfxLoaded = 1;
  return loaded;
}

int32_t fsfx_loadsfx(const char* path, int32_t) { return Dos94_fsfx_loadsfx(path); }

void j_Sound_UnloadAllEffects(void) { KsFlightMode_UnloadSounds(); }

const uint8_t* Dos94_fsfx_SoundData(int32_t slot) {
  if (slot < 0 || slot >= DOS94_FSFX_SLOT_COUNT || !g_fsfxLoadedSoundHandles[slot]) return nullptr;
  // The handle is locked and stays locked for the caller. A slot out of range or empty gives null
  // above.
  return static_cast<const uint8_t*>(Memory_LockHandle(g_fsfxLoadedSoundHandles[slot]));
}

int64_t Dos94_fsfx_SoundSize(int32_t slot) {
  if (slot < 0 || slot >= DOS94_FSFX_SLOT_COUNT || !g_fsfxLoadedSoundHandles[slot]) return 0;
  return s_sizes[slot];
}

// A negative object means a sound without a place, at full volume. Otherwise the distance is
// measured from the camera, not from the player's craft. A source that can't be placed gives 0,
// which Dos94_fsfx_triggersfx takes as nothing to play.
uint32_t fsfx_calcvolume(int32_t object, int32_t slot) {
  if (object < 0) return Dos94_fsfx_FullVolume(slot);
  int32_t x, y, z;
  Dos94FsfxCamera camera;
  if (!SourcePosition(object, &x, &y, &z) || !ReadCamera(&camera)) return 0;
  uint32_t distance = Dos94_fsfx_RoughDistance(Saturate((int64_t)x - camera.x), Saturate((int64_t)y - camera.y),
                                               Saturate((int64_t)z - camera.z));
  return Dos94_fsfx_DistanceVolume(slot, distance);
}

// Returns 0 for far left, 64 for the centre and 127 for far right. The volume is optional and is
// lowered in place for a source behind the camera.
int32_t fsfx_calcpan(int32_t object, uint32_t* volume) {
  if (object < 0) return kPanCentre;
  int32_t x, y, z;
  Dos94FsfxCamera camera;
  // A mission object or a point has no table slot: it is placed by its
  // world position, as its volume is, rather than read past the table.
  if (!SourcePosition(object, &x, &y, &z) || !ReadCamera(&camera)) return kPanCentre;
  const int32_t d[3] = {Difference16(x, camera.x), Difference16(y, camera.y), Difference16(z, camera.z)};
  const int32_t right = ViewComponent(d, camera.rows[0]);
  const int32_t up = ViewComponent(d, camera.rows[1]);
  const int32_t forward = ViewComponent(d, camera.rows[2]);

  const int32_t t = trig2_arctan(right, forward);
  const uint16_t t16 = (uint16_t)t;
  int32_t angle;
  if (t16 >= 0x4000 && t16 <= 0xC000) {
    // Behind the listener: quieter the further behind and the nearer its
    // height, down to half straight behind; panned as its mirror in front.
    const int32_t e = trig2_arctan(up, forward);
    // Both parts run from 0 at the side to 64 straight behind. Straight behind at the listener's
    // height the factor is 64 * 64 / 64 = 64, so a volume of 112 drops by 56; at the side it is 0
    // and nothing changes.
    const int32_t factor = (int16_t)(((AngleMagnitude(e) - 16384) >> 8) * ((AngleMagnitude(t) - 16384) >> 8) / 64);
    if (volume) {
      const int32_t v = (int32_t)*volume;
      *volume = (uint32_t)(v - v * factor / 128);
    }
    // Mirrors the angle to the front on the same side: 0x7000 becomes 0x1000, and straight behind,
    // 0x8000, becomes 0, the centre.
    angle = (int16_t)(uint16_t)(-32768 - t);
  } else {
    angle = (int16_t)t16;
  }
  // An angle of 4096 gives 32 + 64 = 96. The clamp is reached at 8064, about 44 degrees, so
  // sources farther round sit fully to one side.
  return std::clamp(angle >> 7, -64, 63) + 64;
}

int32_t Dos94_fsfx_triggersfx(int32_t slot, int32_t object) {
  if (!ShellEffectsOn() || !g_dos94Sonary) return 0;
  if (slot < 0 || slot >= DOS94_FSFX_SLOT_COUNT || !g_fsfxLoadedSoundHandles[slot]) return 0;
  const Dos94FsfxFlight flight = ReadFlight();
  if (!FlightEffectsOn(flight)) return 0;
  // These slots sound only while the player's craft has canonical type 1 or 2; without a player
  // the type is 0 and they stay silent.
  if (slot >= 37 && slot <= 40) {
    uint16_t canonical = PlayerCanonicalType(flight);
    if (canonical != 1 && canonical != 2) return 0;
  }
  uint32_t volume = fsfx_calcvolume(object, slot);
  if (volume == 0) return 0;
  // Pan comes before priority because it may lower the volume that the priority is made from.
  const int32_t pan = fsfx_calcpan(object, &volume);
  const int32_t priority = Priority(object, volume, flight);
  // A slot plays once at a time. The fly-by is left to finish, and other sounds are restarted by
  // one of equal or higher priority: with 126 running, a foreign sound at 112 is refused, while
  // another 126 cuts in.
  if (Playing(slot)) {
    if (slot == DOS94_FSFX_FLYBY_SLOT) return 0;
    if (priority < sonary_get_param(g_dos94Sonary, (SonarySoundId)slot, SONARY_PARAM_PRIORITY)) return 0;
    sonary_stop_sound(g_dos94Sonary, (SonarySoundId)slot);
  }
  // The parameters follow the start, because they are set on the running sound; a refused start
  // must leave them alone.
  if (Dos94_hilevel_SnStartSfx((SonarySoundId)slot) < 0) return 0;
  SetParam(slot, SONARY_PARAM_PRIORITY, priority);
  SetParam(slot, SONARY_PARAM_PAN, pan);
  SetParam(slot, SONARY_PARAM_VOLUME, (int32_t)volume);
  return 1;
}

int32_t fsfx_triggersfx(int32_t slot, int32_t object) { return Dos94_fsfx_triggersfx(slot, object); }

int32_t fsfx_triggerlasersfx(int32_t object) {
  if (!ShellEffectsOn() || !FlightEffectsOn(ReadFlight())) return 0;
  Dos94FsfxObject o;
  // Needs a table slot, as the sound goes by the projectile's type; a mission object's number
  // gives 0.
  if (!ReadObject(object, &o)) return 0;
  const int sound = KsFlightTypes_ProjectileSound(o.type);
  return sound < 0 ? 0 : Dos94_fsfx_triggersfx(sound, object);
}

void Dos94_fsfx_triggergunsightsfx(int32_t mode) {
  if (!ShellEffectsOn() || !g_dos94Sonary || !FlightEffectsOn(ReadFlight())) return;
  // Modes 0 and 1 silence the gunsight. The branch below stops the one tone before starting the
  // other, so ending the one that plays is enough.
  if (mode == 0 || mode == 1) {
    if (Playing(kGunsightLock))
      Stop(kGunsightLock);
    else
      Stop(kGunsightSteady);
    return;
  }
  const int32_t off = mode == 3 ? kGunsightSteady : kGunsightLock;
  const int32_t on = mode == 3 ? kGunsightLock : kGunsightSteady;
  Stop(off);
  // A tone that already plays is left running, so repeated calls with the same mode don't start it
  // over.
  if (!Playing(on)) Dos94_fsfx_triggersfx(on, DOS94_FSFX_NO_OBJECT);
}

void fsfx_triggergunsightsfx(int32_t mode) { Dos94_fsfx_triggergunsightsfx(mode); }

int32_t Dos94_fsfx_triggervoicesfx(int32_t slot) {
  if (!ShellEffectsOn() || !g_dos94Sonary) return 0;
  const Dos94FsfxFlight flight = ReadFlight();
  // Voices need both switches, but unlike effects they aren't held back by an effects volume of 0.
  if (!flight.sfx_enabled || !flight.voice_enabled) return 0;
  Dos94FsfxObject player;
  if ((slot == 42 || slot == 43) && ReadPlayer(flight, &player) && player.has_craft && player.voice_variant == 0)
    slot += 2;
  if (slot < 0 || slot >= DOS94_FSFX_SLOT_COUNT || !g_fsfxLoaded || !g_fsfxLoadedSoundHandles[slot]) return 0;
  // A current slot of 0 means none so far. While a voice runs, a new one is queued and reported as
  // 1; with the queue full it is dropped and reported as 0.
  if (g_fsfxCurrentVoiceSfxSlot && Playing(g_fsfxCurrentVoiceSfxSlot)) {
    if (g_fsfxVoiceQueueCount >= DOS94_FSFX_VOICE_QUEUE) return 0;
    g_fsfxVoiceQueueSfxSlot[g_fsfxVoiceQueueCount++] = (uint8_t)slot;
    return 1;
  }
  // 1 only for a voice that really started: a start the music system
  // refused is a dropped voice.
  return StartVoice(slot) ? 1 : 0;
}

int32_t fsfx_triggervoicesfx(int32_t slot) { return Dos94_fsfx_triggervoicesfx(slot); }

void Dos94_fsfx_checkblastqueue(void) {
  if (!ShellEffectsOn() || !g_fsfxLoaded || g_fsfxVoiceQueueCount == 0) return;
  if (g_fsfxCurrentVoiceSfxSlot && Playing(g_fsfxCurrentVoiceSfxSlot)) return;
  const uint8_t slot = g_fsfxVoiceQueueSfxSlot[0];
  // The count is limited before use because the counters are shared outside this code. With a full
  // queue one byte fewer than its length is moved, so the move stays inside the array.
  g_fsfxVoiceQueueCount = (uint8_t)std::min<int>(g_fsfxVoiceQueueCount, DOS94_FSFX_VOICE_QUEUE) - 1;
  std::memmove(g_fsfxVoiceQueueSfxSlot, g_fsfxVoiceQueueSfxSlot + 1, g_fsfxVoiceQueueCount);
  const Dos94FsfxFlight flight = ReadFlight();
  // The switches and the handle are tested again, as they may have changed while the voice waited.
  // A voice that fails here is already out of the queue and is lost, and the next one gets its
  // turn at a later call.
  if (g_dos94Sonary && flight.sfx_enabled && flight.voice_enabled && slot < DOS94_FSFX_SLOT_COUNT &&
      g_fsfxLoadedSoundHandles[slot])
    StartVoice(slot);
}

void fsfx_checkblastqueue(void) { Dos94_fsfx_checkblastqueue(); }

void fsfx_checkvorrflyby(void) {
  if (!ShellEffectsOn()) return;
  const Dos94FsfxFlight flight = ReadFlight();
  Dos94FsfxObject player;
  if (!ReadPlayer(flight, &player)) return;
  for (int32_t slot = 0; slot < kCraftSlots; ++slot) {
    Dos94FsfxObject o;
    if (!ReadObject(slot, &o) || o.type == 0 || !KsFlightTypes_IsFlybyCraft(o.type)) continue;
    if (!o.has_craft || o.craft_mode != 0 || o.craft_status == 0 || o.speed == 0) continue;
    // Measured from the player's craft, unlike the volume, which goes by the camera. Offsets of
    // (800, 600, 400) give 800 + 150 + 100 = 1050, just out of reach.
    uint32_t distance = Dos94_fsfx_RoughDistance(Saturate((int64_t)o.x - player.x), Saturate((int64_t)o.y - player.y),
                                                 Saturate((int64_t)o.z - player.z));
    // All craft share the one fly-by slot, which refuses a start while it plays. The first craft
    // in table order that gets it going therefore keeps it, and later ones in the loop are turned
    // away.
    if (distance <= kFlybyReach) Dos94_fsfx_triggersfx(DOS94_FSFX_FLYBY_SLOT, slot);
  }
}

int32_t fsfx_speakeravailable(void) {
  if (!ShellEffectsOn()) return g_shellPreferences.sfx_enabled;
  if (!g_fsfxLoaded) return 0;
  const Dos94FsfxFlight flight = ReadFlight();
  // Over the surface a speaker is taken for granted, without a look at the craft.
  if (flight.surface_mode) return 1;
  Dos94FsfxObject player;
  if (!ReadPlayer(flight, &player)) return 0;
  for (int32_t slot = 0; slot < kCraftSlots; ++slot) {
    Dos94FsfxObject o;
    // Looks for another object on the player's side among the craft slots; the player's own slot
    // must be left out, or it would match itself.
    if (slot != flight.player_slot && ReadObject(slot, &o) && o.type != 0 && o.side == player.side) return 1;
  }
  return 0;
}

// Picks the loop that should sound now, stops the others and then starts or adjusts it. It is
// meant to be called again and again, since throttle, volume and switches take effect just here.
void KsPlayerEngine_Update(void) {
  if (!g_dos94Sonary) return;
  const Dos94FsfxFlight flight = ReadFlight();
  Dos94FsfxObject player;
  int32_t loop = -1, base_rate = 0;
  // The player is read within the condition, so a loop number of 0 or more also guarantees that
  // player is filled in for the throttle below.
  if (ShellEffectsOn() && FlightEffectsOn(flight) && flight.engine_sound_enabled && !flight.engine_loop_suppressed &&
      flight.panel_suppress != 1 && ReadPlayer(flight, &player) && player.has_craft &&
      (player.craft_status & kEngineActive)) {
    switch (KsFlightTypes_CanonicalType(player.type)) {
      case 1:
      case 4:
        loop = DOS94_FSFX_ENGINE_SLOT, base_rate = 11000;
        break;
      case 2:
        loop = DOS94_FSFX_ENGINE_SLOT + 2, base_rate = 5500;
        break;
      case 3:
        loop = DOS94_FSFX_ENGINE_SLOT + 1, base_rate = 5500;
        break;
      default:
        break;
    }
    if (loop >= 0 && !g_fsfxLoadedSoundHandles[loop]) loop = -1;
  }
  // Runs even when no loop is wanted, which is how the hum ends when a switch goes off or the
  // craft is lost. It also ends the old loop when the craft type changes.
  for (int32_t slot = DOS94_FSFX_ENGINE_SLOT; slot < DOS94_FSFX_SLOT_COUNT; ++slot)
    if (slot != loop) Stop(slot);
  if (loop < 0) return;
  if (!Playing(loop)) {
    if (sonary_start_wave(g_dos94Sonary, (SonarySoundId)loop, kPriorityVoice, 1) < 0) return;
    SetParam(loop, SONARY_PARAM_GROUP, kGroupSfx);
  }
  const uint16_t fraction = math2_percentage(player.throttle, 0xFFFF);
  // The fraction is cut to steps of 1/100, each worth 55. A full 65535 gives 100 steps or 5500, so
  // the loop with base rate 11000 rises to 16500; 32768 gives 50 steps or 2750.
  SetParam(loop, SONARY_PARAM_RATE, base_rate + fraction / 655 * 55);
  const KsSettings* settings = KsConfig_Settings();
  const int32_t percent = settings ? settings->player_engine_sound_volume : 100;
  // Worked from left to right in whole numbers, so the order matters: a volume of 10 gives 320 / 5
  // = 64, and at 50 percent 32. Without settings 100 percent is used.
  SetParam(loop, SONARY_PARAM_VOLUME, flight.sfx_volume * 32 / 5 * percent / 100);
}

void fsfx_UpdatePlayerEngineLoop(void) { KsPlayerEngine_Update(); }

const KsFlightSoundServices* Dos94_fsfx_FlightModeSounds(void) {
  // The entries are matched by position, so their order must follow the structure's. The two
  // arrays are passed as they are, not copied, so changes on either side are seen by the other.
  static const KsFlightSoundServices kServices = {
      [](const char* library) { Dos94_fsfx_loadsfx(library); },
      nullptr,
      [] { return static_cast<void*>(g_dos94Sonary); },
      [](void* music, uint32_t slot) { sonary_forget_sound(static_cast<SonaryInstance*>(music), slot); },
      g_fsfxLoadedSoundHandles,
      g_fsfxCounters,
  };
  return &kServices;
}
