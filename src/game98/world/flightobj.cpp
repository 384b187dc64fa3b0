/*
 * Holds the flight's object, craft, guidance and mission tables and copies single records out of
 * them for the frame capture. flightobj_bindcapture installs the three static readers in the
 * capture's source table, and the capture then fetches records by index through them. Craft are
 * identified by where their record lies in g_craftTable, so the index lookup and the smoke counter
 * both turn a pointer into a table position.
 */
#include "game98/world/flightobj.h"

#include <cstring>

#include "game98/maths/math2.h"
#include "port/present/capture_source.h"

KsFlightObject g_objectTable[FLIGHTOBJ_SLOTS];
KsCraftState g_craftTable[FLIGHTOBJ_CRAFT];
KsWarheadGuidance g_warheadGuidanceTable[FLIGHTOBJ_GUIDANCE];
KsMissionObject g_missionObjects[FLIGHTOBJ_MISSION_OBJECTS];
KsPlayerFlightState g_playerFlightState;
KsFlightCameraState g_flightCamera;
uint8_t g_craftDamageSmokeCounterFull[FLIGHTOBJ_CRAFT];

int flightobj_craftindex(const KsFlightObject* object) {
  if (!object || !object->state) return -1;
  // Compared as addresses: a state pointer of a projectile or a component
  // may point anywhere, and only a whole record of the table counts.
  uintptr_t p = (uintptr_t)object->state, base = (uintptr_t)&g_craftTable[0];
  // The remainder test rejects pointers into the middle of a record: an offset of three whole
  // records gives index 3, but one byte more gives -1.
  if (p < base || p >= base + sizeof g_craftTable || (p - base) % sizeof(KsCraftState) != 0) return -1;
  return (int)((p - base) / sizeof(KsCraftState));
}

// Returns 0 and leaves *out untouched past the end of the table. Free slots are copied like used
// ones, so the reader of the copy has to check the type.
static int ReadObject(uint32_t slot, KsCaptureObject* out) {
  if (slot >= FLIGHTOBJ_SLOTS) return 0;
  const KsFlightObject& o = g_objectTable[slot];
  out->kind = o.kind;
  out->genus = o.genus;
  out->type = o.type;
  out->header_byte = o.effectScale;
  out->position[0] = o.x, out->position[1] = o.y, out->position[2] = o.z;
  out->previous[0] = o.prevX, out->previous[1] = o.prevY, out->previous[2] = o.prevZ;
  out->heading = o.heading, out->pitch = o.pitch, out->roll = o.roll;
  out->speed = o.speed;
  out->owner = o.owner;
  out->creation_type = o.ownerType;
  out->iff = o.iff;
  out->group = o.markings;
  out->spare = o.frame;
  out->extra = o.frame2;
  out->matrix_stale = o.orientStale;
  // The fields are gathered in the order forward, second axis, third axis, which fixes the row
  // order of the captured matrix.
  const int16_t rows[9] = {o.forwardX, o.forwardY, o.forwardZ, o.axis2X, o.axis2Y,
                           o.axis2Z,   o.axis3X,   o.axis3Y,   o.axis3Z};
  std::memcpy(out->orientation, rows, sizeof rows);
  out->craft = (int16_t)flightobj_craftindex(&o);
  return 1;
}

static int ReadCraft(uint32_t index, KsCaptureCraft* out) {
  if (index >= FLIGHTOBJ_CRAFT) return 0;
  const KsCraftState& c = g_craftTable[index];
  // The lengths come from the capture's arrays, so those must not be larger than the craft's own.
  std::memcpy(out->states, c.componentState, sizeof out->states);
  std::memcpy(out->second, c.componentAngle, sizeof out->second);
  std::memcpy(out->third, c.componentHealth, sizeof out->third);
  out->pose_bytes[0] = c.foldState;
  out->pose_bytes[1] = c.craftStatus;
  out->pose_bytes[2] = c.ionSystemFlags;
  out->pose_bytes[3] = c.capturedBy;
  out->system_flags = c.systemFlags;
  for (int i = 0; i < 4; ++i) out->hardpoints[i] = (uint16_t)c.hardpoint[i].recharge;
  return 1;
}

static int ReadMissionObject(uint32_t index, KsCaptureMissionObject* out) {
  if (index >= FLIGHTOBJ_MISSION_OBJECTS) return 0;
  const KsMissionObject& m = g_missionObjects[index];
  out->genus = m.missionGenus;
  out->type = m.missionType;
  out->x = m.missionX, out->y = m.missionY, out->z = m.missionZ;
  out->heading = m.missionOrient[0], out->pitch = m.missionOrient[1], out->roll = m.missionOrient[2];
  // The frame byte is the low half and the parts byte the high half: frame 0x12 and parts 0x34
  // give 0x3412.
  out->last_word = (uint16_t)(m.missionFrame | m.missionParts << 8);
  return 1;
}

void flightobj_bindcapture(void) {
  // Starts from a copy of the current table, so readers installed by other modules survive the
  // bind.
  KsCaptureSource source = *KsCaptureSource_Get();
  source.object = ReadObject;
  source.craft = ReadCraft;
  source.mission_object = ReadMissionObject;
  KsCaptureSource_Bind(&source);
}

void flightobj_unbindcapture(void) {
  KsCaptureSource source = *KsCaptureSource_Get();
  // Each entry is cleared only while it still holds this module's reader, so a replacement
  // installed later stays in place.
  if (source.object == ReadObject) source.object = nullptr;
  if (source.craft == ReadCraft) source.craft = nullptr;
  if (source.mission_object == ReadMissionObject) source.mission_object = nullptr;
  KsCaptureSource_Bind(&source);
}

void flightobj_storeconditiongrade(void) {
  const KsCraftState* craft = g_playerFlightState.craft;
  if (!craft) return;
  // The shift drops the low 14 bits of the ratio, so 0x8000 gives 2 and 0xFFFF gives 3.
  g_playerFlightState.hullDamageLevel = (uint8_t)(math2_percentage(craft->hullDamage, craft->hullStrength) >> 14);
}

uint8_t* flightobj_damagesmokecounter(KsCraftState* craft, uint32_t mesh_count) {
  if (!craft) return nullptr;
  // This path accepts any craft record, even one outside g_craftTable, because the counter lies
  // inside the record itself.
  if (mesh_count < FLIGHTOBJ_COMPONENTS) return &craft->componentState[mesh_count];
  const uintptr_t p = (uintptr_t)craft, base = (uintptr_t)&g_craftTable[0];
  // The separate counters are indexed by table position, so a craft that is not a whole record of
  // the table has none and gets null.
  if (p < base || p >= base + sizeof g_craftTable || (p - base) % sizeof(KsCraftState) != 0) return nullptr;
  return &g_craftDamageSmokeCounterFull[(p - base) / sizeof(KsCraftState)];
}
