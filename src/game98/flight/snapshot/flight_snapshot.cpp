/*
 * Captures the flight's live state into a byte image and puts such an image back, using one walk
 * for both directions. The walk takes eighty blocks in order, then the flight groups and the model
 * flags and, in layout 1, the extras, timing and roll; a cursor decides whether bytes are written
 * out, stored or only stepped over. Applying an image first walks it dry and checks the values
 * used as indices, and only then replaces live state. The tables of block sizes, pointers and
 * widths are parallel by block number. A DOS edition's cockpit state must be bound before its
 * images are walked.
 */
#include "game98/flight/snapshot/flight_snapshot.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/course/gate_guns.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/snapshot/snapshot_timing.h"
#include "game98/flight/station/grimhold.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_starfield.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "ostrel/platform/log.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/edition/flight_types.h"
#include "port/present/render_capture.h"
#include "port/world/flight_timing.h"

// Blocks 11 to 13 of the image. Nothing here works with their values; they hold their place so
// that the later blocks keep their offsets.
uint16_t g_snapshotField62D12A, g_snapshotField62D0E2;
uint8_t g_snapshotField62D118;
uint8_t g_dynamicMusicState, g_dynamicMusicOutcomeLatched;
uint32_t g_dynamicMusicTrackRemainingMs;

// Bytes each block takes in the image, which can differ from the size of the live variable.
// Records count their packed size: 116 objects of 83 bytes make 9628, and 28 craft of 462 bytes
// make 12936. Every block offset is a sum over this table, so one changed entry moves everything
// after it.
const uint32_t g_ReplaySnapshotBlockSizes[SNAPSHOT_BLOCKS] = {
    9628, 960, 12936, 144, 8, 8, 206, 320, 306, 180, 405,  // 0-10: records
    2, 2, 1, 2, 2, 20, 2, 1024, 192, 2, 2, 64, 64,        // 11-23
    2, 2, 2, 2, 2, 2, 2, 1, 8, 8, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 2,  // 24-46
    1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 1, 2, 2,  // 47-70
    1, 1, 4, 1, 1, 1, 1, 83, 462,  // 71-79
};

// Entry n belongs to size n above and to width n in kPlain, so the three must change together.
// Snapshot_Block passes the pointer on for the plain blocks and for 4 to 6; the record blocks name
// their variables directly.
void* const g_ReplaySnapshotBlockPointers[SNAPSHOT_BLOCKS] = {
    g_objectTable, g_missionObjects, g_craftTable, g_warheadGuidanceTable, &g_missionElapsedClock,
    &g_missionCountdownClock, &g_missionHeader, g_missionFlightGroupStates, &g_missionRuntimeState,
    &g_playerFlightState, &g_flightCamera,
    &g_snapshotField62D12A, &g_snapshotField62D0E2, &g_snapshotField62D118, &g_targetHighlightObjectAndBlinkBits,
    &g_targetHighlightBlinkTicks, g_flightGlobalCountdownTimers, &g_nextDebrisObjectSlot, g_surfaceCellDamageStates,
    g_surfaceGunCells, &g_surfaceGunCellCount, &g_surfaceGunCellRefreshTicks, g_backdropPackedDirections,
    g_backdropModelTypes,
    &g_backdropPositiveYCount, &g_backdropNegativeYCount, &g_backdropPositiveZCount, &g_backdropNegativeZCount,
    &g_backdropPositiveXCount, &g_backdropNegativeXCount, &g_starDensity, &g_grimholdSurfaceModeActive,
    g_surfaceGoalCellHashSlots, g_surfaceGoalCellKeys, &g_backdropsEnabled, &g_debrisEnabled,
    &g_craftExplosionSpawnThreshold, &g_starshipDetail, &g_surfaceObjectDetailLimit, &g_trenchObjectDetailLimit,
    &g_grimholdDetailLevel, &g_hyperspaceEffectObjectCount, &g_shipDetailValue, &g_shipDetailPolyCount,
    &g_drawMarkingsFlag, &g_flightGraphicsDetailPreset, &g_missionCheatOptionsUsed,
    &g_flightMusicVolume, &g_flightMusicEnabled, &g_flightSfxVolume, &g_flightSfxEnabled,
    &g_flightEngineSoundEnabled, &g_flightDigitalSoundEnabled, &g_flightVoiceEnabled, &g_flightReplayDiskCacheKB,
    &g_flightReplayDiskCacheEnabled, &g_unlimitedWeaponsEnabled, &g_flightInvulnerabilityEnabled,
    &g_flightCraftCollisionsEnabled, &g_flightHighDetailStarfield, &g_flightBackdropsPreference,
    &g_flightDebrisPreference, &g_flightMarkingsPreference, &g_flightStarfighterDetail, &g_flightStarshipDetail,
    &g_flightGrimholdDetail, &g_flightEngineGlowPreference, &g_modelTextureQuality, &g_flightBrightnessSetting,
    &g_gateGunTimer, &g_provingGroundsCheckpointBlinkTicks,
    &g_dynamicMusicState, &g_dynamicMusicOutcomeLatched, &g_dynamicMusicTrackRemainingMs,
    &g_surfaceVictoryExitSecond, &g_surfaceSpecialTargetHit, &g_surfaceSpecialTargetCollisionMode,
    &g_trenchSpecialCellVoicePlayed, &g_grimholdRenderObject, &g_grimholdRenderCraft,
};

namespace {

// Set by KsReplaySnapshot_BindDosState and kept from one walk to the next.
KsSnapshotDosState s_dos = {};
// The image walked is a DOS edition's: the player record carries s_dos.
bool s_dosImage = false;

// How a plain variable lies in the image: values of image_width bytes, the
// live variable's values live_width bytes wide and live_count of them (the
// image's further values, if any, are zeros the flight does not keep).
struct PlainBlock {
  uint8_t image_width;
  uint8_t live_width;
  uint16_t live_count;
};

// Blocks 11-77, in order.
constexpr PlainBlock kPlain[SNAPSHOT_BLOCKS] = {
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {2, 2, 1}, {2, 2, 1}, {1, 1, 1}, {2, 2, 1}, {2, 2, 1},
    {2, 2, FLIGHT_COUNTDOWN_TIMERS}, {2, 2, 1},
    {1, 1, sizeof(KsSurfaceCellDamage) * CREATE_SURFACE_CELLS},
    {2, 2, GRIMHOLD_GUN_CELLS * 3}, {2, 2, 1}, {2, 2, 1},
    {1, 1, CREATE_BACKDROPS}, {1, 1, CREATE_BACKDROPS},
    {2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {1, 1, 1},
    {2, 1, 4}, {2, 2, 4}, {1, 1, 1}, {1, 2, 1},  // 32 hash slots are bytes here; 35 debris is a word here
    {2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {2, 2, 1},
    {1, 1, 1}, {2, 1, 1},  // 46: the cheat flags are a byte here
    {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {2, 2, 1},
    {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1},
    {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1},
    {4, 1, 1},  // 67: the texture quality is a byte here
    {1, 1, 1}, {2, 2, 1}, {2, 2, 1},
    {1, 1, 1}, {1, 1, 1}, {4, 4, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1},
    {}, {},
};

// Live widths as declared: a change of a variable's type breaks the build here.
static_assert(sizeof g_surfaceGoalCellHashSlots[0] == 1 && sizeof g_debrisEnabled == 2 &&
                  sizeof g_missionCheatOptionsUsed == 1 && sizeof g_modelTextureQuality == 1,
              "the narrowed and widened variables");
// These two tables are copied byte for byte as blocks 19 and 18, so their live sizes must equal
// the 192 and 1024 bytes in the size table.
static_assert(sizeof g_surfaceGunCells == 192 && sizeof g_surfaceCellDamageStates == 1024, "stored tables");
static_assert(sizeof g_targetHighlightBlinkTicks == 2 && sizeof g_starDensity == 2 && sizeof g_shipDetailValue == 2,
              "word variables");

// Packed records: the runs of each in-memory record, skipping its gaps.
constexpr SnapshotRun kObjectRuns[] = {{0, 61}, {62, 18}};  // then the state reference at 79
// A run is an offset in memory and a length. Here byte 3 is skipped, so a 16-byte record packs
// into 15 bytes, and 64 of them fill the 960 bytes of block 1.
constexpr SnapshotRun kMissionObjectRuns[] = {{0, 3}, {4, 12}};
// The lengths add up to 462, the size of block 79. Bytes between runs, such as 9 and 18 to 19, are
// neither written nor restored, so a new field placed there would be lost without notice.
constexpr SnapshotRun kCraftRuns[] = {{0, 9},   {10, 8},  {20, 38},  {58, 1},   {60, 35},  {96, 9},
                                      {106, 7}, {116, 79}, {196, 25}, {221, 4}, {226, 21}, {248, 226}};
// Three bytes per record, so the 144 bytes of block 3 hold 48 of them.
constexpr SnapshotRun kGuidanceRuns[] = {{0, 1}, {2, 2}};
constexpr SnapshotRun kRuntimeRuns[] = {{0, 3}, {4, 219}, {224, 84}};
// Dropping byte 31 moves later fields down by one: the history index at 404 in memory is at 403 in
// the image, where Snapshot_CheckRecords reads it.
constexpr SnapshotRun kCameraRuns[] = {{0, 31}, {32, 372}, {404, 2}};

// The runs are bare numbers, so these asserts pin the fields at their edges. Inserting or resizing
// a field stops the build instead of silently shifting what the image holds.
static_assert(offsetof(KsFlightObject, orientStale) == 60 && offsetof(KsFlightObject, forwardX) == 62 &&
                  offsetof(KsFlightObject, state) == 80,
              "object runs");
static_assert(offsetof(KsMissionObject, missionX) == 4 && sizeof(KsMissionObject) == 16, "mission object runs");
static_assert(offsetof(KsCraftState, aiPitch) == 10 && offsetof(KsCraftState, eyeX) == 20 &&
                  offsetof(KsCraftState, escortGroup) == 58 && offsetof(KsCraftState, orderParameter) == 60 &&
                  offsetof(KsCraftState, rollTarget) == 96 && offsetof(KsCraftState, headingTarget) == 106 &&
                  offsetof(KsCraftState, pushX) == 116 && offsetof(KsCraftState, weaponSystemType) == 196 &&
                  offsetof(KsCraftState, launcherType) == 221 && offsetof(KsCraftState, warheadDelay) == 226 &&
                  offsetof(KsCraftState, killsByCategory) == 248 && offsetof(KsCraftState, componentHealth) == 424,
              "craft runs");
static_assert(offsetof(KsMissionRuntimeState, failureByte) == 200 && offsetof(KsMissionRuntimeState, craftDistance) == 224,
              "runtime runs");
static_assert(offsetof(KsFlightCameraState, viewBytes) == 28 && offsetof(KsFlightCameraState, chase) == 32 &&
                  offsetof(KsFlightCameraState, historyIndex) == 404,
              "camera runs");
// PlayerRecord below uses these offsets as literals. The slot at 16 also implies that the two
// pointers before it take eight bytes each in memory.
static_assert(offsetof(KsPlayerFlightState, slot) == 16 && offsetof(KsPlayerFlightState, warheadMisses) == 66 &&
                  offsetof(KsPlayerFlightState, killsByCategory) == 68 &&
                  offsetof(KsPlayerFlightState, subsystemHealth) == 128 && offsetof(KsPlayerFlightState, eyeNow) == 160,
              "player runs");
static_assert(sizeof(KsMissionClock) == 8 && sizeof(KsMissionHeader) == 206 && sizeof(KsFlightGroupState) == 20 &&
                  sizeof(KsMissionFlightGroup) == SNAPSHOT_GROUP_RECORD_BYTES,
              "records stored as they are");

// The run count is deduced from the array, so a run added to a table is walked without any other
// change.
template <size_t N>
void Runs(SnapshotCursor* c, void* record, const SnapshotRun (&runs)[N]) {
  Snapshot_Runs(c, record, runs, N);
}

// Packs one object into 83 bytes: 61 and 18 from the runs, then a four-byte reference in place of
// the state pointer. The result is assigned back in every kind of walk, so when capturing or
// walking dry Snapshot_Pointer has to hand back the pointer it was given.
void ObjectRecord(SnapshotCursor* c, KsFlightObject* o) {
  Runs(c, o, kObjectRuns);
  o->state = Snapshot_Pointer(c, o->state, SNAPSHOT_KIND_CRAFT | SNAPSHOT_KIND_GUIDANCE);
}

// The two pointers shrink to four-byte references, so the fields after them lie eight bytes lower
// in the image: the slot at 16 in memory is at 8, the targets at 24 are at 16. Byte 67 is skipped
// as well. In all 4 + 4 + 8 + 43 + 60 + 1 + 32 + 4 + 24 gives the 180 bytes of block 9.
void PlayerRecord(SnapshotCursor* c, KsPlayerFlightState* p) {
  p->object = static_cast<KsFlightObject*>(Snapshot_Pointer(c, p->object, SNAPSHOT_KIND_OBJECT));
  p->craft = static_cast<KsCraftState*>(Snapshot_Pointer(c, p->craft, SNAPSHOT_KIND_CRAFT));
  uint8_t* bytes = reinterpret_cast<uint8_t*>(p);
  Snapshot_Bytes(c, bytes + 16, 8);   // slot .. command toggle
  Snapshot_Bytes(c, bytes + 24, 43);  // targets .. warhead misses
  Snapshot_Bytes(c, bytes + 68, 60);  // kills, tallies, repair order
  // The image has a byte and two words the record does not keep (at 119,
  // 152 and 154): written as zeros, not read; a DOS image carries the DOS
  // cockpit's ion-exhaustion values in the two words.
  Snapshot_Zeros(c, 1);
  Snapshot_Bytes(c, bytes + 128, 32);  // subsystem health, repair timers
  // Both branches take four bytes, so the cockpit eye that follows lies at 156 in either kind of
  // image.
  if (s_dosImage) {
    Snapshot_Word(c, s_dos.ion_exhausted_health);
    Snapshot_Word(c, s_dos.ion_exhausted_repair_timer);
  } else {
    Snapshot_Zeros(c, 4);
  }
  Snapshot_Bytes(c, bytes + 160, 24);  // the cockpit eye now and before
}

// Walks a plain variable, converting value by value where the widths differ. Block 32 has 8 image
// bytes of width 2, so its four one-byte live slots become four words and no tail is left. The
// live count must not exceed the image count, because the unsigned subtraction for the zero tail
// would wrap.
void PlainVariable(SnapshotCursor* c, void* live, const PlainBlock& plain, uint32_t image_bytes) {
  const uint32_t image_count = image_bytes / plain.image_width;
  uint8_t* at = static_cast<uint8_t*>(live);
  if (plain.image_width == plain.live_width) {
    Snapshot_Bytes(c, at, (uint32_t)plain.live_count * plain.live_width);
  } else {
    for (uint32_t i = 0; i < plain.live_count; ++i) Snapshot_Scalar(c, at + i * plain.live_width, plain.live_width, plain.image_width);
  }
  Snapshot_Zeros(c, (image_count - plain.live_count) * plain.image_width);
}

// Assembled low byte first from single bytes, so the result does not depend on the host's byte
// order and the address may be odd, as with the state reference at 79 in an object.
uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// Accepts an object slot, the "no object" value, or a mission object given as base plus index.
// Anything else would index past a table.
int ObjectReference(uint16_t value) {
  return value < KS_FLIGHT_WORLD_OBJECTS || value == KS_FLIGHT_WORLD_NO_OBJECT ||
         (value >= CREATE_MISSION_OBJECT_BASE && value < (uint32_t)CREATE_MISSION_OBJECT_BASE + FLIGHTOBJ_MISSION_OBJECTS);
}

// Accepts -1 besides the valid group indices.
int GroupIndex(int16_t value) { return value >= -1 && value < (int16_t)CREATE_FLIGHT_GROUPS; }

}  // namespace

// Copies the structure, so later changes to the caller's own copy have no effect here. Passing
// null clears the binding, after which Snapshot_Image refuses every DOS edition's image.
void KsReplaySnapshot_BindDosState(const KsSnapshotDosState* state) { s_dos = state ? *state : KsSnapshotDosState{}; }

// A block number at or past the end gives the total of all blocks, which is where the flight
// groups begin.
uint32_t Snapshot_BlockOffset(uint32_t block) {
  uint32_t offset = 0;
  for (uint32_t i = 0; i < block && i < SNAPSHOT_BLOCKS; ++i) offset += g_ReplaySnapshotBlockSizes[i];
  return offset;
}

// Walks one block in the direction the cursor carries. The closing comparison catches a run table
// or width entry that disagrees with the size table, before a wrong length can shift the blocks
// behind it. Block 9 also depends on the edition flag, which Snapshot_Image sets.
int Snapshot_Block(SnapshotCursor* c, uint32_t block) {
  if (block >= SNAPSHOT_BLOCKS) return 0;
  const int64_t start = c->position;
  void* live = g_ReplaySnapshotBlockPointers[block];
  switch (block) {
    case 0:
      for (KsFlightObject& o : g_objectTable) ObjectRecord(c, &o);
      break;
    case 78:
      ObjectRecord(c, &g_grimholdRenderObject);
      break;
    case 1:
      for (KsMissionObject& o : g_missionObjects) Runs(c, &o, kMissionObjectRuns);
      break;
    case 2:
      for (KsCraftState& craft : g_craftTable) Runs(c, &craft, kCraftRuns);
      break;
    case 79:
      Runs(c, &g_grimholdRenderCraft, kCraftRuns);
      break;
    case 3:
      for (KsWarheadGuidance& g : g_warheadGuidanceTable) Runs(c, &g, kGuidanceRuns);
      break;
    case 4:
    case 5:
    case 6:
      Snapshot_Bytes(c, live, g_ReplaySnapshotBlockSizes[block]);
      break;
    case 7:
      Snapshot_Bytes(c, g_missionFlightGroupStates, sizeof g_missionFlightGroupStates);
      break;
    case 8:
      Runs(c, &g_missionRuntimeState, kRuntimeRuns);
      break;
    case 9:
      PlayerRecord(c, &g_playerFlightState);
      break;
    case 10:
      Runs(c, &g_flightCamera, kCameraRuns);
      break;
    default:
      PlainVariable(c, live, kPlain[block], g_ReplaySnapshotBlockSizes[block]);
      break;
  }
  return c->ok && c->position - start == (int64_t)g_ReplaySnapshotBlockSizes[block];
}

// Gives the exact image length, or 0 for an unknown edition or layout; layout 0 exists for the
// 1998 edition only. The tail of layout 1 is measured by a dry walk without a buffer. That walk
// always passes 0 for the unlocked setting, so timing and roll must take the same number of bytes
// with either setting.
uint64_t KsReplaySnapshot_Size(KsEditionId edition, int32_t layout) {
  const KsFlightProfile* profile = KsProfile_Flight(edition);
  if (!profile || layout < 0 || layout > 1 || (layout == 0 && edition != KS_EDITION_98)) return 0;
  uint64_t size = (uint64_t)SNAPSHOT_MODEL_FLAGS_OFFSET + profile->object_type_count;
  if (layout == 1) {
    SnapshotCursor measure = Snapshot_Cursor(nullptr, SNAPSHOT_CAPTURE, 0, 1);
    Snapshot_Extra(&measure);
    Snapshot_Timing(&measure, edition, 0);
    Snapshot_Roll(&measure, edition, 0);
    size += (uint64_t)measure.position;
  }
  return size;
}

// Walks a whole image and answers 1 only when every part passed and the walk ended exactly at the
// given length. With dry set, live state stays as it is; without it, parts walked before a failure
// have already been stored, which is why applying begins with a dry walk.
int Snapshot_Image(const uint8_t* buffer, uint64_t length, KsEditionId edition, int32_t layout, int32_t unlocked,
                   uint32_t direction, uint32_t dry) {
  // Zero length is refused separately because the size function answers 0 for combinations it does
  // not take, and the two zeros would otherwise match. The unlocked setting needs layout 1.
  if (unlocked < 0 || unlocked > 1 || (unlocked == 1 && layout == 0) || length == 0 ||
      length != KsReplaySnapshot_Size(edition, layout) || !buffer)
    return 0;
  const KsFlightProfile* profile = KsProfile_Flight(edition);
  const uint32_t native = layout == 1;
  s_dosImage = edition != KS_EDITION_98;
  if (s_dosImage && (!s_dos.ion_exhausted_health || !s_dos.ion_exhausted_repair_timer)) {
    Ostrel_LogError("ks.snapshot", "the DOS engine's state is not bound to the flight snapshot");
    return 0;
  }
  uint32_t offset = 0;
  for (uint32_t block = 0; block < SNAPSHOT_BLOCKS; ++block) {
    // Each block gets a fresh cursor placed by the size table, so its position counts from zero
    // within that block.
    SnapshotCursor c = Snapshot_Cursor(buffer + offset, direction, dry, native);
    if (!Snapshot_Block(&c, block)) return 0;
    offset += g_ReplaySnapshotBlockSizes[block];
  }
  SnapshotCursor c = Snapshot_Cursor(buffer + offset, direction, dry, native);
  for (KsMissionFlightGroup& group : g_missionFlightGroups) {
    if (direction == SNAPSHOT_CAPTURE || !dry)
      Snapshot_Bytes(&c, &group, sizeof group);
    else
      c.position += sizeof group;
  }
  // The flags are reached through a getter and a setter, so the value passes through a local and
  // goes back only when the cursor is storing.
  for (uint16_t type = 0; type < profile->object_type_count; ++type) {
    uint8_t flags = KsFlightTypes_ModelFlags(type);
    const uint8_t value = (uint8_t)Snapshot_Value(&c, flags, 1);
    if (Snapshot_Storing(&c)) KsFlightTypes_SetModelFlags(type, value);
  }
  uint64_t walked = offset + (uint64_t)c.position;
  if (!native) return length == walked;
  SnapshotCursor x = Snapshot_Cursor(buffer + walked, direction, dry, 1);
  Snapshot_Extra(&x);
  int passed = x.ok;
  // Timing and roll share the extras' cursor and follow on from its position, so a part is walked
  // only if the one before it passed.
  if (passed) passed = Snapshot_Timing(&x, edition, (uint32_t)unlocked) != 0;
  if (passed) passed = Snapshot_Roll(&x, edition, (uint32_t)unlocked) != 0;
  walked += (uint64_t)x.position;
  return passed && x.ok && length == walked;
}

// Checks the values the flight would use as indices, reading the image alone and leaving live
// state untouched. It knows no length, so the caller must have verified the size first.
int Snapshot_CheckRecords(const uint8_t* image, KsEditionId edition, int legacy) {
  const KsFlightProfile* profile = KsProfile_Flight(edition);
  if (!profile || !image) return 0;
  const uint32_t native = legacy ? 0 : 1;
  const uint16_t types = profile->object_type_count, craft_types = profile->craft_definition_count;
  auto block = [image](uint32_t n) { return image + Snapshot_BlockOffset(n); };
  auto craft_index = [native](uint32_t value, uint32_t* index) {
    // The reference must lead to region 2, the craft; one that decodes to warhead guidance or to
    // no region at all is refused.
    const SnapshotReferenceRegion* region;
    return Snapshot_DecodeReference(value, SNAPSHOT_KIND_CRAFT | SNAPSHOT_KIND_GUIDANCE, native, &region, index) &&
           region && region->number == 2;
  };
  const uint8_t* craft_table = block(2);
  auto craft_ok = [&](uint32_t index) {
    const uint8_t* craft = craft_table + index * SNAPSHOT_CRAFT_BYTES;
    return craft[0] < craft_types && craft[5] <= 15;
  };
  // 1-3: object records.
  for (uint32_t i = 0; i < FLIGHTOBJ_SLOTS; ++i) {
    const uint8_t* o = block(0) + i * SNAPSHOT_OBJECT_BYTES;
    if (o[2] >= types) return 0;
    // Type 0 marks an unused slot, whose remaining bytes are not examined.
    if (o[2] == 0) continue;
    if (o[1] > 14) return 0;
    // Objects with a value up to 4 here must refer to a valid craft record; values 5 to 14 pass
    // without that test.
    if (o[1] <= 4) {
      uint32_t index;
      if (!craft_index(U32(o + 79), &index) || !craft_ok(index)) return 0;
    }
  }
  // 4: the player's record.
  const uint8_t* player = block(9);
  {
    const SnapshotReferenceRegion* region;
    uint32_t object_index, craft_index_of_player;
    if (!Snapshot_DecodeReference(U32(player), SNAPSHOT_KIND_OBJECT, native, &region, &object_index)) return 0;
    const uint16_t slot = U16(player + 8);
    // The player must sit in a craft slot, 0 to 27, and the object reference must name that same
    // slot. Region 1 is the object table although its block is 0, so region numbers are not block
    // numbers.
    if (slot > 27 || !region || region->number != 1 || object_index != slot) return 0;
    if (!Snapshot_DecodeReference(U32(player + 4), SNAPSHOT_KIND_CRAFT, native, &region, &craft_index_of_player) ||
        !region)
      return 0;
    const uint8_t* slot_object = block(0) + slot * SNAPSHOT_OBJECT_BYTES;
    // The player's craft and the state of the player's object must be one record, so the stored
    // references are compared directly.
    if (U32(player + 4) != U32(slot_object + 79)) return 0;
    if (player[10] > 15 || player[13] >= craft_types) return 0;
    // The targets index the object table (or the mission objects).
    for (uint32_t k = 0; k < 6; ++k)
      if (!ObjectReference(U16(player + 16 + 2 * k))) return 0;
  }
  // 5: the header's counts.
  const uint8_t* header = block(6);
  if (U16(header + 202) > CREATE_FLIGHT_GROUPS || U16(header + 204) > FLIGHTOBJ_MISSION_OBJECTS) return 0;
  // 6: the camera.
  const uint8_t* camera = block(10);
  if (U16(camera + 403) > KS_CAMERA_HISTORY - 1) return 0;
  const uint16_t target = U16(camera + 12);
  // Unlike the player's targets, the camera's may not be a mission object.
  if (target >= KS_FLIGHT_WORLD_OBJECTS && target != KS_FLIGHT_WORLD_NO_OBJECT) return 0;
  // 7: mission objects.
  for (uint32_t i = 0; i < FLIGHTOBJ_MISSION_OBJECTS; ++i) {
    const uint8_t* m = block(1) + i * SNAPSHOT_MISSION_OBJECT_BYTES;
    if (m[2] >= types || (m[2] != 0 && m[1] > 14)) return 0;
  }
  // 8, 9: detail levels and the gun cells.
  for (uint32_t b : {63u, 64u, 65u})
    if (*block(b) > 13) return 0;
  if (U16(block(20)) > GRIMHOLD_GUN_CELLS) return 0;

  // The other values the flight takes as indices. Recordings are user files
  // that travel between players, so each is checked like the fields above
  // rather than trusted to come from this program.
  const uint16_t debris = U16(block(17));
  // The next debris slot must lie within the debris range, or new debris would take the slot of
  // another object.
  if (debris < FLIGHTOBJ_FIRST_DEBRIS || debris >= FLIGHTOBJ_SLOTS) return 0;
  for (uint32_t i = 0; i < CREATE_BACKDROPS; ++i)
    if (block(23)[i] >= types) return 0;
  const uint8_t* groups = image + SNAPSHOT_BLOCK_BYTES;
  // The bound on a group's craft type depends on the edition.
  const uint16_t mission_types =
      edition == KS_EDITION_98 ? (uint16_t)KS_FLIGHT_TYPES_MISSION_1998 : (uint16_t)KS_FLIGHT_TYPES_MISSION_DOS;
  for (uint32_t g = 0; g < CREATE_FLIGHT_GROUPS; ++g) {
    KsMissionFlightGroup group;
    // Copied out rather than read through a cast pointer, since the image gives no alignment for
    // the record.
    std::memcpy(&group, groups + g * SNAPSHOT_GROUP_RECORD_BYTES, sizeof group);
    if (group.craftType >= mission_types || group.order >= CREATE_ORDERS ||
        group.orderParameter >= CREATE_THROTTLE_PRESETS || group.formation >= CREATE_SPACINGS ||
        !GroupIndex(group.eventGroup) || !GroupIndex(group.mothershipGroup) || !GroupIndex(group.targetGroup1) ||
        !GroupIndex(group.targetGroup2))
      return 0;
  }
  if (!legacy) {
    // The pilot roster of the extras block.
    const uint8_t* extras = image + SNAPSHOT_MODEL_FLAGS_OFFSET + types;
    // An object byte of 255 is accepted besides the valid slots, while the group must always be a
    // real index.
    for (uint32_t i = 0; i < CREATE_ROSTER; ++i) {
      const uint8_t object = extras[876 + i], group = extras[1276 + i];
      if ((object >= KS_FLIGHT_WORLD_OBJECTS && object != 255) || group >= CREATE_FLIGHT_GROUPS) return 0;
    }
  }
  return 1;
}

// Captures layout 1 only, and only while a flight of the same edition is active. The active
// flight's rate is passed as the unlocked setting, so it has to be 0 or 1.
int KsReplaySnapshot_Capture(uint8_t* buffer, uint64_t length, KsEditionId edition) {
  if (!buffer || !KsProfile_HasActiveFlight() || (KsEditionId)KsProfile_ActiveFlight()->edition != edition) return 0;
  return Snapshot_Image(buffer, length, edition, 1, KsProfile_ActiveFlightRate(), SNAPSHOT_CAPTURE, 0);
}

int KsReplaySnapshot_Check(const uint8_t* buffer, uint64_t length, KsEditionId edition, int32_t layout,
                           int32_t unlocked) {
  // The order matters: the dry walk proves the length before the record checks read at fixed
  // offsets.
  return Snapshot_Image(buffer, length, edition, layout, unlocked, SNAPSHOT_READ, 1) &&
         Snapshot_CheckRecords(buffer, edition, layout == 0);
}

// Replaces the running flight's state with the image. Edition, length and indices are all checked
// before the first change to live state.
int KsReplaySnapshot_Apply(const uint8_t* buffer, uint64_t length, KsEditionId edition, int32_t layout,
                           int32_t unlocked) {
  if (!KsProfile_HasActiveFlight() || (KsEditionId)KsProfile_ActiveFlight()->edition != edition) return 0;
  if (!KsReplaySnapshot_Check(buffer, length, edition, layout, unlocked)) return 0;
  // Read before the timing is changed, so that a refusal further down can put it back.
  const int previous_rate = KsProfile_MissionFlightRate();
  if (!KsProfile_RestoreMissionTiming((uint32_t)unlocked)) return 0;
  if (layout == 1) {
    // Restoring the timing needs a running timing session, which the walk
    // would find out only after it had replaced the blocks before it. The
    // image's timing block is restored first instead (the walk restores the
    // same record again), so that a refusal here leaves the flight whole.
    static SnapshotTimingState timing;
    const uint64_t types = KsProfile_Flight(edition)->object_type_count;
    // The timing record follows the model flags and the extras. The cursor is dry, so the record
    // is only decoded into the local state and KsFlightTiming_Restore does the actual change.
    SnapshotCursor c = Snapshot_Cursor(buffer + SNAPSHOT_MODEL_FLAGS_OFFSET + types + SNAPSHOT_EXTRA_BYTES,
                                       SNAPSHOT_READ, 1, 1);
    if (!Snapshot_TimingState(&c, edition, (uint32_t)unlocked, &timing) || !KsFlightTiming_Restore(&timing.timing)) {
      KsProfile_RestoreMissionTiming((uint32_t)previous_rate);
      return 0;
    }
  }
  if (!Snapshot_Image(buffer, length, edition, layout, unlocked, SNAPSHOT_READ, 0)) return 0;
  // Layout 0 carries no timing record, so a new timing session is begun instead.
  if (layout == 0) KsFlightTiming_BeginSession();
  // Reached only once the whole image is in place; every refusal returns earlier.
  KsRenderCapture_WorldChanged();
  return 1;
}
