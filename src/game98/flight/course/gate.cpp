/*
 * Runs a proving-grounds course: loads it, tests paths against its gates and targets, keeps score
 * and countdown, and draws it. gate_ProcessCourseCollision walks the objects; TestObject turns a
 * path into the object's local axes and tries targets, gate parts and the gate plane in that
 * order. Hits end in Impact, passes in Pass. Each object's missionParts holds the state of its
 * gate parts and missionFrame its standing targets, read by both collision and drawing. Passing
 * the finish gate can suspend the walk for a bonus count-up, and a later call resumes it after the
 * saved part.
 */
#include "game98/flight/course/gate.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_mission.h"
#include "game98/maths/math2.h"
#include "game98/opt/model_mesh.h"
#include "game98/render/render_scene_model.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/dos_engine.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"
#include "ostrel/files/vfs.h"
#include "port/edition/flight_types.h"
#include "port/flight/course_bonus.h"
#include "port/flight/flight_mode.h"
#include "port/flight/gate_collision.h"
#include "port/present/render_objects.h"
#include "port/present/render_world.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/storage/storage.h"
#include "port/world/flight_integration.h"
#include "port/world/player_timing.h"

// Recent player positions and angles, entry 0 the newest, shifted along by gate_savegatelastpos.
int32_t g_gatePreviousX[GATE_RECOVERY_ENTRIES], g_gatePreviousY[GATE_RECOVERY_ENTRIES],
    g_gatePreviousZ[GATE_RECOVERY_ENTRIES];
uint16_t g_gatePreviousYaw[GATE_RECOVERY_ENTRIES], g_gatePreviousPitch[GATE_RECOVERY_ENTRIES],
    g_gatePreviousRoll[GATE_RECOVERY_ENTRIES];
uint8_t g_provingGroundsMeshDrawOrder[GATE_DRAW_LIST];
// One counter shared by the whole course, advanced for each mesh drawn in detail.
uint16_t g_provingGroundsCheckpointBlinkTicks;
uint8_t g_provingGroundsRenderCheckpointState;
// The segment that gate_TestGatePlaneCollision reads. Local y is the signed distance from the gate
// plane.
int32_t g_gateLocalEndX, g_gateLocalEndY, g_gateLocalEndZ;
int32_t g_gateLocalStartX, g_gateLocalStartY, g_gateLocalStartZ;
int32_t g_gateIntersectionX, g_gateIntersectionZ;

namespace {

enum : int32_t {
  kReach = 16384,            // rough distance within which a course object is tested
  kTargetDepth = 623,        // targets are tested this close to the plane
  kHeightThreshold = 1278,   // the player is this close to the plane for the parts
  kDosHeightThreshold = 1280,
  kTallLowerLimit = 400,
  kImpactHeight = 48,
  kMaxGroups = 16,
  kMaxObjects = 64,
  kDosLastMissionType = 108,
};
// Meshes 4 to 9 are the targets, standing for bits 0 to 5 of missionFrame.
enum : uint8_t { kFirstComponent = 4, kComponents = 6, kLastLevelDigit = '8' };
enum : uint16_t {
  kWarheadA = 149,
  kWarheadB = 150,
  kExplosionState = 3333,  // kind 5, genus 13
  kSoundImpact = 15,
  kSoundPlane = 17,
  kPassScore = 100,
  kTargetScore = 25,
  kPenaltySeconds = 15,
};

const char kOpenFailed[] = "cannot open proving-ground course";
const char kBadFile[] = "truncated or oversized proving-ground course";
const char kBadType[] = "invalid proving-ground model type";

void Sound(int32_t effect, int32_t object) {
  KsFlightCues_Sound(effect, object);
}

uint16_t Canonical(uint8_t type) { return KsFlightTypes_CanonicalType(type); }

KsMissionRuntimeState& Course() { return g_missionRuntimeState; }

int TimeOver() { return Course().courseTimeOver[0] != 0 || Course().courseTimeOver[1] != 0; }

// Part i's two bits (1..3).
uint8_t PartState(const KsMissionObject& object, int part) { return (uint8_t)(object.missionParts >> (2 * part - 2) & 3); }
// The upper bit of a part's pair: 2, 8 and 32 for parts 1 to 3. Passing and missing both set it,
// so a part counts once.
uint8_t ResolvedBit(int part) { return (uint8_t)(1u << (2 * part - 1)); }

// The game's generator, as a 16-bit number.
uint16_t Draw() { return (uint16_t)math2_getrandom(); }

using Box = GateMeshBox;
Box MeshBox(uint8_t type, int32_t mesh) { return gate_MeshBox(type, mesh); }

using Frame = GateFrame;
// The index comes from the address, so the argument must be an element of g_missionObjects and not
// a copy.
Frame ObjectFrame(const KsMissionObject& object) { return gate_ObjectFrame((uint16_t)(&object - g_missionObjects)); }
int32_t Dot(const int32_t p[3], const int32_t axis[3]) { return gate_Dot(p, axis); }

}  // namespace

// An index out of range gives a zero frame, on which every point projects to 0. The axes are
// copied out of the fview globals because the next rotation overwrites them.
GateFrame gate_ObjectFrame(uint16_t index) {
  if (index >= FLIGHTOBJ_MISSION_OBJECTS) return {};
  const KsMissionObject& object = g_missionObjects[index];
  fview_calcrotatemove((uint16_t)(object.missionOrient[1] << 8), (uint16_t)(object.missionOrient[0] << 8), nullptr);
  fview_calcrotateorient((uint16_t)(object.missionOrient[2] << 8), 0, nullptr);
  return {{g_fviewSideX_Q15, g_fviewSideY_Q15, g_fviewSideZ_Q15},
          {g_fviewUpX_Q15, g_fviewUpY_Q15, g_fviewUpZ_Q15},
          {-g_fviewForwardX_Q15, -g_fviewForwardY_Q15, -g_fviewForwardZ_Q15}};
}

// Projects a point on a Q15 axis: 1000 along an axis component of 16384 gives 16,384,000 >> 15 =
// 500.
int32_t gate_Dot(const int32_t p[3], const int32_t axis[3]) {
  if (KsFlightTypes_Dos()) {
    // The DOS engine works on 16-bit points and a 32-bit product sum.
    uint32_t sum = 0;
    for (int a = 0; a < 3; ++a) sum += (uint32_t)((int32_t)(int16_t)p[a] * axis[a]);
    int32_t clamped = KS_DOS(clamp_dot)((int32_t)sum);
    return clamped >> 15;
  }
  int64_t sum = 0;
  for (int a = 0; a < 3; ++a) sum += (int64_t)p[a] * axis[a];
  return fview_saturate(sum);
}

namespace {

// The gate's plane is local y = 0, so the sign of out[1] tells on which side a point lies.
void ToLocal(const Frame& f, const int32_t p[3], int32_t out[3]) {
  out[0] = Dot(p, f.side);
  out[1] = Dot(p, f.up);
  out[2] = Dot(p, f.forward);
}

int32_t Magnitude(int32_t v) { return v < 0 ? -v : v; }

// ---------------------------------------------------------------------------
// The course counters

void AddPassed() {
  KsMissionRuntimeState& c = Course();
  ++c.courseGatesPassed;
  --c.courseGatesRemaining;
  c.courseScore += kPassScore;
}

void UndoPassed() {
  KsMissionRuntimeState& c = Course();
  --c.courseGatesPassed;
  ++c.courseGatesRemaining;
  // The score stops at 0 instead of going below it.
  c.courseScore = c.courseScore > kPassScore ? c.courseScore - kPassScore : 0;
}

// The missed-gate sweep before object `index` becomes current: every part
// of the objects between the old current gate and this one that was not
// resolved is missed.
void Sweep(uint16_t index, uint16_t old_current) {
  // There is no object before the first, so a single penalty stands for the sweep.
  if (index == 0) {
    gate_Penalty();
    return;
  }
  int32_t lower = old_current;
  // With index 5 and old current 2, objects 4, 3 and 2 are swept. If the old current is 5 or
  // higher, only object 4 is.
  if (lower > index - 1) lower = index - 1;
  for (int32_t k = index - 1; k >= lower; --k) {
    KsMissionObject& object = g_missionObjects[k];
    for (int part = 1; part <= 3; ++part) {
      if (object.missionParts & ResolvedBit(part)) continue;
      gate_Penalty();
      // Replaces both bits of the part by 2, missed: for part 2 the mask is 0x0C and the new value
      // 0x08. Being resolved, the part is not charged again by a later sweep.
      object.missionParts = (uint8_t)((object.missionParts & ~(3u << (2 * part - 2))) | (2u << (2 * part - 2)));
    }
  }
}

// ---------------------------------------------------------------------------
// The collision

struct Probe {
  uint16_t collider;
  uint16_t index;
  uint8_t type;
  int32_t position[3];
  Frame frame;
  int32_t end[3], start[3];  // local points
};

// The resume record inside the gate-collision context, after the edition
// and the collider: object index, object type, part, the segment start's
// local y, the object's world position.
struct ResumeRecord {
  uint16_t index, type, part;
  int16_t start_y;
  int32_t x, y, z;
};
static_assert(sizeof(ResumeRecord) <= sizeof(KsGateCollisionContext::rest), "resume record fits the context");

// The shots that mines fire are given iff 1. The DOS edition lets them meet the gates but not the
// targets; otherwise they skip the course altogether.
int IsCourseGunShot(const KsFlightObject& object) { return object.iff == 1; }

// The collider becomes an explosion at the object's position plus the local
// impact point turned back into the world.
int Impact(const Probe& probe, const int32_t point[3], uint16_t explosion) {
  // The player is not turned into an explosion here; the answer 1 alone reports the hit to the
  // caller.
  if (probe.collider == g_playerFlightState.slot) return 1;
  KsFlightObject* object = (probe.collider < FLIGHTOBJ_SLOTS ? &g_objectTable[probe.collider] : nullptr);
  if (!object) return 1;
  const Frame& f = probe.frame;
  int32_t world[3];
  // The reverse of ToLocal: each axis is scaled by its local coordinate and the three are added,
  // with 64-bit products so that large coordinates do not overflow.
  for (int a = 0; a < 3; ++a)
    world[a] = probe.position[a] + fview_saturate((int64_t)point[2] * f.forward[a] + (int64_t)point[1] * f.up[a] +
                                                  (int64_t)point[0] * f.side[a]);
  object->x = world[0], object->y = world[1], object->z = world[2];
  // Has to be read before the type is overwritten by the explosion's.
  uint16_t canonical = KsFlightTypes_CanonicalType(object->type);
  uint16_t sound = explosion == GATE_EXPLOSION_PLANE ? kSoundPlane : kSoundImpact;
  // A warhead gets a target explosion even when it struck the plane, which also changes its sound
  // and, below, its effect scale from 0 to 2.
  if (canonical == kWarheadA || canonical == kWarheadB) {
    explosion = (uint16_t)(GATE_EXPLOSION_TARGET + (Draw() & 1));
    sound = kSoundImpact;
  }
  object->type = (uint8_t)KsFlightTypes_ObjectType(explosion);
  if (KsFlightTypes_Dos()) object->state = nullptr;
  KsFlightIntegration_Reset(probe.collider);
  KsRenderObjects_ReplaceMobile(probe.collider);
  // 3333 is 0x0D05: the low byte 5 is the kind and the high byte 13 the genus.
  object->kind = (uint8_t)(kExplosionState & 0xFF);
  object->genus = (uint8_t)(kExplosionState >> 8);
  object->frame = 2;
  object->speed = 0;
  object->effectScale = explosion == GATE_EXPLOSION_PLANE ? 0 : 2;
  object->timer = 0;
  object->age = 0;
  object->heading = object->pitch = object->roll = 0;
  object->moveStale = object->orientStale = 1;
  Sound(sound, probe.collider);
  return 1;
}

// Step 5: the standing target components the segment passes.
int Targets(Probe& probe) {
  KsMissionObject& object = g_missionObjects[probe.index];
  for (uint8_t j = kFirstComponent; j < kFirstComponent + kComponents; ++j) {
    uint8_t bit = (uint8_t)(1u << (j - kFirstComponent));
    if (!(object.missionFrame & bit)) continue;
    Box box = MeshBox(probe.type, j);
    // Local x pairs with model x, local y with model z, local z with model y.
    const int model_axis[3] = {0, 2, 1};
    bool missed = false;
    for (int a = 0; a < 3 && !missed; ++a) {
      int m = model_axis[a];
      // A component is missed when both ends lie beyond the same face of its box; a path that
      // passes this on all three axes counts as a hit without a finer test.
      if (probe.end[a] < box.min[m] && probe.start[a] < box.min[m]) missed = true;
      if (probe.end[a] > box.max[m] && probe.start[a] > box.max[m]) missed = true;
    }
    if (missed) continue;
    KsMissionRuntimeState& c = Course();
    ++c.courseTargetHits;
    c.courseScore += kTargetScore;
    gate_AddCountdownSeconds(2);
    // Clearing the bit takes the target out of later tests and also stops gate_DrawCourseObject
    // from drawing it.
    object.missionFrame = (uint8_t)(object.missionFrame & ~bit);
    int32_t centre[3];
    for (int a = 0; a < 3; ++a) {
      int m = model_axis[a];
      // The middle is reached from the low edge: -100 and 50 give -100 + 75 = -25.
      centre[a] = box.min[m] + (box.max[m] - box.min[m]) / 2;
    }
    return Impact(probe, centre, (uint16_t)(GATE_EXPLOSION_TARGET + (Draw() & 1)));
  }
  return 0;
}

// Parts turns kPassBonus into -1 and kPassQuit into -2; kPassGoOn lets its loop continue.
enum PassResult { kPassGoOn, kPassBonus, kPassQuit };

// The bonus hand-off after the finish gate.
PassResult BonusHandOff(const Probe& probe, int part) {
  Sound(GATE_SOUND_PASS, -1);
  uint16_t current = Course().courseGateIndex;
  // No bonus is given while the first gate is still the current one, when no gate is current, or
  // once the time is over.
  if (current == 0 || current == GATE_NO_GATE || TimeOver()) return kPassGoOn;
  KsGateCollisionContext context = {};
  context.edition = KsCourseBonus_ActiveEdition();
  context.object = probe.collider;
  ResumeRecord record = {probe.index, probe.type, (uint16_t)part, (int16_t)probe.start[1],
                         probe.position[0], probe.position[1], probe.position[2]};
  std::memcpy(context.rest, &record, sizeof record);
  // If the count-up did not begin, the quit flag tells whether the player is leaving or the walk
  // simply goes on.
  if (KsGateCollision_BeginBonus(&context)) return kPassBonus;
  return g_quitRequested ? kPassQuit : kPassGoOn;
}

// Passing part `part` of the probe's object (the player). kPassGoOn also
// when the pass was undone (reported through `undone`).
PassResult Pass(const Probe& probe, int part, bool* undone) {
  AddPassed();
  KsMissionObject& object = g_missionObjects[probe.index];
  KsMissionRuntimeState& c = Course();
  // Kept because courseGateIndex is changed below, while Sweep needs the old value to know where
  // the skipped objects begin.
  uint16_t old_current = c.courseGateIndex;
  if (Canonical(probe.type) == GATE_FINISH_TYPE) {
    // With no gate current, the finish gate sets the course going. Since the index is now 0,
    // BonusHandOff returns without starting a count-up.
    if (old_current == GATE_NO_GATE) {
      c.courseGateIndex = 0;
      g_missionObjects[0].missionParts |= GATE_ALL_ACTIVE;
      Sound(GATE_SOUND_PASS, -1);
      return BonusHandOff(probe, part);
    }
    if (old_current == 0) {
      // Through the finish gate before the first gate: no pass.
      UndoPassed();
      *undone = true;
      return kPassGoOn;
    }
    // Empty part states mean the course had not yet led here, so the unresolved parts on the way
    // are charged as missed.
    if (object.missionParts == 0) Sweep(probe.index, old_current);
    return BonusHandOff(probe, part);
  }
  bool sounded = false;
  // The shift tests this part and the ones above it. Nothing set there means the object was not
  // active yet, so the player has skipped ahead: the objects before are swept and this one is made
  // active.
  if ((object.missionParts >> (2 * part - 2)) == 0) {
    c.courseGateIndex = probe.index;
    Sweep(probe.index, old_current);
    object.missionParts |= GATE_ALL_ACTIVE;
    Sound(GATE_SOUND_PASS, -1);
    sounded = true;
  }
  if (!sounded) Sound(GATE_SOUND_PASS, -1);
  c.courseGateIndex = probe.index;
  object.missionParts |= ResolvedBit(part);
  // Once its last part is resolved, the next course object with an unresolved part becomes
  // current. Those already resolved out of order are passed over, and with none left the index
  // stays here.
  if ((object.missionParts & GATE_ALL_RESOLVED) == GATE_ALL_RESOLVED) {
    for (uint16_t k = (uint16_t)(probe.index + 1); k < kMaxObjects; ++k) {
      if (!gate_IsCourseObject(k) || (g_missionObjects[k].missionParts & GATE_ALL_RESOLVED) == GATE_ALL_RESOLVED)
        continue;
      c.courseGateIndex = k;
      g_missionObjects[k].missionParts |= GATE_ALL_ACTIVE;
      break;
    }
  } else {
    object.missionParts |= GATE_ALL_ACTIVE;
  }
  return kPassGoOn;
}

// Step 7: the gate parts, from part `first`. Answers 1 (the structure was
// hit), -1 (a count-up started), -2 (a quit), 0 otherwise; `passed` tells
// whether a part was passed.
int Parts(Probe& probe, int first, bool* passed) {
  KsMissionObject& object = g_missionObjects[probe.index];
  int last = Canonical(probe.type) == GATE_FINISH_TYPE ? 1 : 3;
  bool dos = KsFlightTypes_Dos() != 0;
  for (int part = first; part <= last; ++part) {
    if (object.missionParts & ResolvedBit(part)) continue;
    Box box = MeshBox(probe.type, part);
    // For a tall part, the passable height starts at 400 instead of at the bottom of its mesh.
    // Local heights 300 and 350 then strike the structure, while 300 and 500 pass.
    bool tall = dos ? box.max[2] == kDosHeightThreshold : box.max[2] >= kHeightThreshold;
    int32_t lower = tall ? kTallLowerLimit : box.min[2];
    // True when both ends lie beyond the same limit, so a path that straddles the window counts as
    // inside.
    auto outside = [](int32_t a, int32_t b, int32_t low, int32_t high) {
      return (a < low && b < low) || (a > high && b > high);
    };
    // The sideways tests come before the height tests so that a low path beside the window is not
    // taken for a hit on its base. Local z is compared with the model's y and local y with its z.
    if (outside(probe.end[0], probe.start[0], box.min[0], box.max[0])) continue;
    if (outside(probe.end[2], probe.start[2], box.min[1], box.max[1])) continue;
    if (probe.end[1] > box.max[2] && probe.start[1] > box.max[2]) continue;
    if (probe.end[1] < lower && probe.start[1] < lower) return 1;
    bool undone = false;
    PassResult result = Pass(probe, part, &undone);
    if (result == kPassBonus) return -1;
    if (result == kPassQuit) return -2;
    // A pass that was undone does not count, so the plane test still follows for this object.
    if (!undone) *passed = true;
  }
  return 0;
}

void SetLocalPoints(const Probe& probe) {
  g_gateLocalEndX = probe.end[0], g_gateLocalEndY = probe.end[1], g_gateLocalEndZ = probe.end[2];
  g_gateLocalStartX = probe.start[0], g_gateLocalStartY = probe.start[1], g_gateLocalStartZ = probe.start[2];
}

// Tests one course object from part `first` (1 fresh; the part after the
// saved one when resumed). Answers as gate_ProcessCourseCollision, with 2
// for "nothing here, go on".
int TestObject(uint16_t collider, uint16_t index, int first, bool resumed) {
  const KsMissionObject& mission = g_missionObjects[index];
  const KsFlightObject* object = (collider < FLIGHTOBJ_SLOTS ? &g_objectTable[collider] : nullptr);
  if (!object) return 2;
  Probe probe = {};
  probe.collider = collider;
  probe.index = index;
  probe.type = mission.missionType;
  create_getworldposition((uint16_t)(CREATE_MISSION_OBJECT_BASE + index), 0);
  probe.position[0] = g_resolvedWorldX, probe.position[1] = g_resolvedWorldY, probe.position[2] = g_resolvedWorldZ;
  const int32_t end[3] = {object->x, object->y, object->z};
  const int32_t start[3] = {object->prevX, object->prevY, object->prevZ};
  if (collide_roughdistance3d(end[0] - probe.position[0], end[1] - probe.position[1], end[2] - probe.position[2]) >
          kReach ||
      collide_roughdistance3d(start[0] - probe.position[0], start[1] - probe.position[1],
                              start[2] - probe.position[2]) > kReach)
    return 2;
  bool dos = KsFlightTypes_Dos() != 0;
  int32_t p1[3], p2[3];
  for (int a = 0; a < 3; ++a) {
    p1[a] = end[a] - probe.position[a];
    p2[a] = start[a] - probe.position[a];
    if (dos) p1[a] = (int16_t)p1[a], p2[a] = (int16_t)p2[a];
  }
  probe.frame = ObjectFrame(mission);
  ToLocal(probe.frame, p1, probe.end);
  ToLocal(probe.frame, p2, probe.start);
  SetLocalPoints(probe);
  bool finish = Canonical(probe.type) == GATE_FINISH_TYPE;
  bool player = collider == g_playerFlightState.slot;
  int32_t y1 = probe.end[1], y2 = probe.start[1];
  // On resuming, the targets of this object were already tried before the count-up, so they are
  // not tried twice.
  if (!resumed) {
    // Targets are tested on the positive side of the plane or when the path crosses down through
    // it. Local y going from 600 to 700 is tested, -20 to -50 is not.
    bool near = (y1 <= 0 && y2 > 0) || (y1 > 0 && (y1 <= kTargetDepth || y2 <= kTargetDepth));
    if (near && !finish && !(dos && IsCourseGunShot(*object))) {
      if (Targets(probe)) return 1;
    }
  }
  int32_t threshold = dos ? kDosHeightThreshold : kHeightThreshold;
  // One end below the threshold is enough, so a fast path that starts high is still tested.
  if (player && (y1 < threshold || y2 < threshold)) {
    bool passed = false;
    int result = Parts(probe, first, &passed);
    if (result == 1) return 1;
    if (result == -1) return -1;
    // A quit is reported outward as 0, no collision.
    if (result == -2) return 0;
    // A part passed ends this object's tests: the plane test is for the
    // player who crosses the window beside the parts.
    if (passed || resumed) return 2;
  }
  // The plane test may exchange the ends in these globals, which is why the probe keeps its own
  // copy.
  SetLocalPoints(probe);
  if (!gate_TestGatePlaneCollision(probe.type)) return 2;
  // The explosion is set 48 units off the plane on the side the path came from. That side is read
  // from the probe, as the global start may have been swapped.
  int32_t point[3] = {g_gateIntersectionX, probe.start[1] < 0 ? -kImpactHeight : kImpactHeight, g_gateIntersectionZ};
  return Impact(probe, point, GATE_EXPLOSION_PLANE);
}

// ---------------------------------------------------------------------------
// Loading

struct CourseFile {
  KsMissionHeader header;
  KsMissionFlightGroup groups[kMaxGroups];
  KsMissionFileObject objects[kMaxObjects];
};

// A size of 0 succeeds without a read, as for a course with no flight groups. A short read fails.
int ReadExactly(OstrelVfsFile* file, void* buffer, size_t size) {
  if (size == 0) return 1;
  size_t count = 0;
  return OstrelVfs_Read(file, buffer, size, &count) && count == size;
}

// Reads the whole file; closes it in every case. 1 when it fits.
int ReadCourse(OstrelVfsFile* file, CourseFile* out) {
  // The order matters: the header supplies the counts, and the chain stops before a read if a
  // count would overrun its array.
  int ok = ReadExactly(file, &out->header, sizeof out->header) && out->header.flightGroupCount <= kMaxGroups &&
           out->header.objectCount <= kMaxObjects &&
           ReadExactly(file, out->groups, sizeof(KsMissionFlightGroup) * out->header.flightGroupCount) &&
           ReadExactly(file, out->objects, sizeof(KsMissionFileObject) * out->header.objectCount);
  // Closed before the results are combined, so a failed read does not skip it. A failed close also
  // rejects the course.
  int closed = OstrelVfs_Close(file);
  return ok && closed;
}

// Brings seconds back to 0 to 59: 75 seconds become 15 and one more minute.
void CarrySeconds(KsMissionClock& clock) {
  while (clock.seconds > 59) {
    clock.seconds = (uint8_t)(clock.seconds - 60);
    ++clock.minutes;
  }
}

}  // namespace


int gate_CourseActive(void) { return Course().courseActive != 0; }
int gate_CourseNumber(void) { return Course().courseActive ? Course().courseLevel : 0; }

// A mesh that does not exist gives a box of zeros. The DOS values arrive as three minima followed
// by three maxima, and there the centre is computed as their midpoint.
GateMeshBox gate_MeshBox(uint16_t type, int32_t mesh) {
  GateMeshBox box = {};
  if (KsFlightTypes_Dos()) {
    int16_t values[6] = {};
    if (!KS_DOS(bounds)(type, mesh, values)) return box;
    for (int a = 0; a < 3; ++a) {
      box.min[a] = values[a], box.max[a] = values[a + 3];
      box.centre[a] = (box.min[a] + box.max[a]) / 2;
    }
    return box;
  }
  if (!ModelMesh_GetDescriptor(type, mesh)) return box;
  box = {{ModelMesh_GetBoundsMinX(type, mesh), ModelMesh_GetBoundsMinY(type, mesh), ModelMesh_GetBoundsMinZ(type, mesh)},
         {ModelMesh_GetBoundsMaxX(type, mesh), ModelMesh_GetBoundsMaxY(type, mesh), ModelMesh_GetBoundsMaxZ(type, mesh)},
         {ModelMesh_GetCenterX(type, mesh), ModelMesh_GetCenterY(type, mesh), ModelMesh_GetCenterZ(type, mesh)}};
  return box;
}

// Type 0 marks an empty entry, so the genus alone does not make a course object.
int gate_IsCourseObject(uint16_t index) {
  if (index >= kMaxObjects) return 0;
  const KsMissionObject& object = g_missionObjects[index];
  return object.missionGenus == GATE_GENUS && object.missionType != 0;
}

void gate_AddCountdownSeconds(uint8_t seconds) {
  g_missionCountdownClock.seconds = (uint8_t)(g_missionCountdownClock.seconds + seconds);
  CarrySeconds(g_missionCountdownClock);
}

// Charges one missed part: 15 seconds, a gate and up to 100 points. Time is borrowed from the
// minutes when needed, so 2:05 becomes 1:50.
void gate_Penalty(void) {
  KsMissionClock& clock = g_missionCountdownClock;
  if (clock.seconds >= kPenaltySeconds) {
    clock.seconds = (uint8_t)(clock.seconds - kPenaltySeconds);
  } else {
    clock.seconds = (uint8_t)(clock.seconds + 60 - kPenaltySeconds);
    if (clock.minutes > 0) {
      --clock.minutes;
    } else {
      // There is no minute left to borrow from, so the time is over; both flags are set together.
      Course().courseTimeOver[0] = Course().courseTimeOver[1] = 1;
      user_checkreplaycamera();
    }
  }
  KsMissionRuntimeState& c = Course();
  ++c.courseGatesMissed;
  // Guarded because several penalties can follow one another in a sweep, and the count must not
  // pass below 0.
  if (c.courseGatesRemaining) --c.courseGatesRemaining;
  c.courseScore = c.courseScore > kPassScore ? c.courseScore - kPassScore : 0;
}

// Clears the work globals defined here. The course counters, the countdown and the mission objects
// are left as they are.
void gate_Reset(void) {
  std::memset(g_gatePreviousX, 0, sizeof g_gatePreviousX);
  std::memset(g_gatePreviousY, 0, sizeof g_gatePreviousY);
  std::memset(g_gatePreviousZ, 0, sizeof g_gatePreviousZ);
  std::memset(g_gatePreviousYaw, 0, sizeof g_gatePreviousYaw);
  std::memset(g_gatePreviousPitch, 0, sizeof g_gatePreviousPitch);
  std::memset(g_gatePreviousRoll, 0, sizeof g_gatePreviousRoll);
  std::memset(g_provingGroundsMeshDrawOrder, 0, sizeof g_provingGroundsMeshDrawOrder);
  g_provingGroundsCheckpointBlinkTicks = 0;
  g_provingGroundsRenderCheckpointState = 0;
  g_gateLocalEndX = g_gateLocalEndY = g_gateLocalEndZ = 0;
  g_gateLocalStartX = g_gateLocalStartY = g_gateLocalStartZ = 0;
  g_gateIntersectionX = g_gateIntersectionZ = 0;
}

// Reads and checks the whole file before touching the mission tables, so a file that cannot be
// used leaves the objects of the present course in place. The time left on the clock is carried
// over and added to.
void gate_LoadNextCourse(void) {
  char* name = g_currentMissionFile;
  size_t length = strnlen(name, 128);
  char* dot = static_cast<char*>(std::memchr(name, '.', length));
  // Steps the character before the dot in place, so a 3 there becomes 4. At 8 the name stays and
  // the last course is loaded again.
  if (dot && dot > name && dot[-1] != kLastLevelDigit) ++dot[-1];
  OstrelVfsFile* file = KsStorage_OpenMission(name);
  if (!file) {
    KsFlightMode_FileError(name, kOpenFailed);
    return;
  }
  // Static because of its size, and therefore cleared on each load to drop the previous course's
  // data.
  static CourseFile course;
  std::memset(&course, 0, sizeof course);
  if (!ReadCourse(file, &course)) {
    KsFlightMode_FileError(name, kBadFile);
    return;
  }
  const uint16_t count = course.header.objectCount;
  if (KsFlightTypes_Dos()) {
    for (uint16_t j = 0; j < count; ++j) {
      uint16_t index = course.objects[j].type;
      if (index > kDosLastMissionType) {
        KsFlightMode_FileError(name, kBadType);
        return;
      }
      uint16_t type = KsFlightTypes_MissionType(index);
      // Type 0 leaves an empty entry, which needs no model.
      if (type == 0) continue;
      char message[256] = "";
      if (!KS_DOS(model_ensure)(type, message, sizeof message)) {
        KsRun_Fail(message[0] ? message : "cannot load a proving-ground model");
        return;
      }
    }
  }
  g_missionHeader = course.header;
  std::memcpy(g_missionFlightGroups, course.groups, sizeof(KsMissionFlightGroup) * course.header.flightGroupCount);
  KsMissionRuntimeState& c = Course();
  for (uint16_t j = 0; j < count; ++j) {
    const KsMissionFileObject& record = course.objects[j];
    c.courseActive = 1;
    uint16_t type = KsFlightTypes_MissionType(record.type);
    KsRenderObjects_ReplaceMission(j);
    KsMissionObject& object = g_missionObjects[j];
    object = {};
    object.missionGenus = type < MODEL_TYPES_COUNT ? g_modelTypeTable[type].class_pair[1] : 0;
    object.missionType = (uint8_t)type;
    object.missionX = record.x, object.missionY = record.y, object.missionZ = record.z;
    if (KsFlightTypes_CanonicalType(type) == GATE_FINISH_TYPE) {
      // The finish gate's record carries the course time, minutes in count and seconds in flags.
      // With 0:50 left, a record of 1:30 makes 1:80, which is carried to 2:20.
      g_missionCountdownClock.minutes = (uint8_t)(g_missionCountdownClock.minutes + (record.count & 0xFF));
      g_missionCountdownClock.seconds = (uint8_t)(g_missionCountdownClock.seconds + (record.flags & 0xFF));
      CarrySeconds(g_missionCountdownClock);
    } else {
      // The low byte of flags says which targets stand at the start.
      object.missionFrame = (uint8_t)((record.flags & 0xFF) | (record.count >= 2 ? GATE_ARMED : 0));
    }
    // Converts the file's angles, in 256ths of a turn and wrapping as bytes: heading is turned by
    // half a turn, pitch is turned and negated, roll is negated. A file value of 10 in each gives
    // 138, 118 and 246.
    object.missionOrient[0] = (uint8_t)((record.orient[0] & 0xFF) - 128);
    object.missionOrient[1] = (uint8_t)(-((record.orient[1] & 0xFF) + 128));
    object.missionOrient[2] = (uint8_t)(-(record.orient[2] & 0xFF));
  }
  // The objects of the course before, past this course's count, go: they
  // would stand invisible in the new course's way.
  for (uint16_t j = count; j < kMaxObjects; ++j) {
    if (g_missionObjects[j].missionType == 0 && g_missionObjects[j].missionGenus == 0) continue;
    g_missionObjects[j] = {};
    KsRenderObjects_ReplaceMission(j);
  }
  // Set after the loops because they clear each object's part states.
  g_missionObjects[0].missionParts = GATE_ALL_ACTIVE;
  c.courseGateIndex = 0;
  ++c.courseLevel;
  c.courseGatesRemaining = 109;
  if (!g_replayviewmode) panel_initpanel();
}

// Finds where the segment crosses local y = 0 and tells whether that point is within the gate's
// outline. It leaves the point in g_gateIntersectionX and Z for the caller, which places the
// explosion there.
int gate_TestGatePlaneCollision(uint16_t type) {
  if (KsFlightTypes_Dos()) return KS_DOS(gate_plane_test)(type);
  int32_t y1 = (int16_t)g_gateLocalEndY, y2 = (int16_t)g_gateLocalStartY;
  // A y of 0 counts as the positive side: from 0 to 50 is no crossing, from -50 to 0 is one.
  if ((y1 < 0) == (y2 < 0)) return 0;
  if (y1 == 0) {
    g_gateIntersectionX = g_gateLocalEndX, g_gateIntersectionZ = g_gateLocalEndZ;
  } else if (y2 == 0) {
    g_gateIntersectionX = g_gateLocalStartX, g_gateIntersectionZ = g_gateLocalStartZ;
  } else {
    // Ordered so that y1 is positive and y2 negative, which keeps the divisor below positive.
    if (y1 < 0) {
      std::swap(g_gateLocalEndX, g_gateLocalStartX);
      std::swap(g_gateLocalEndY, g_gateLocalStartY);
      std::swap(g_gateLocalEndZ, g_gateLocalStartZ);
      std::swap(y1, y2);
    }
    // The crossing as a Q15 fraction from y1: 100 and -300 give 6,553,600 / 400 = 16384, halved to
    // 8192, a quarter of the way. With x running from 0 to 400 the crossing is at 100. y1 fits 15
    // bits, so the shift stays within 32 bits.
    uint32_t t = (uint32_t)(((uint32_t)y1 << 16) / (uint32_t)(y1 - y2)) >> 1;
    int32_t x1 = g_gateLocalEndX, z1 = g_gateLocalEndZ, x2 = g_gateLocalStartX, z2 = g_gateLocalStartZ;
    g_gateIntersectionX = x1 + (int32_t)(((int64_t)(x2 - x1) * t) >> 15);
    g_gateIntersectionZ = z1 + (int32_t)(((int64_t)(z2 - z1) * t) >> 15);
  }
  int32_t x = Magnitude(g_gateIntersectionX), z = Magnitude(g_gateIntersectionZ);
  if (KsFlightTypes_CanonicalType(type) == GATE_FINISH_TYPE) return x <= 1919 && z <= 2258;
  if (x > 2400 || z > 8320) return 0;
  // A pointed top from z 7,520 up to 8,320; below -7,520 the 16-bit value
  // wraps negative and nothing is inside.
  return z <= 7520 || (int16_t)(3 * (8320 - g_gateIntersectionZ)) >= x;
}

// Answers 1 for a hit, -1 when a count-up holds the walk, and 0 otherwise. The first object that
// settles the matter ends the walk, so a lower index takes precedence.
int gate_ProcessCourseCollision(uint16_t collider) {
  KsGateCollisionContext context = {};
  int resume = KsGateCollision_Resume(collider, &context);
  if (resume < 0) return -1;
  uint16_t first_index = 0;
  int first_part = 1;
  if (resume == 1) {
    ResumeRecord record;
    std::memcpy(&record, context.rest, sizeof record);
    if (record.index >= kMaxObjects) return 0;
    first_index = record.index;
    // The saved part has been dealt with. For the finish gate, which has one part, this leaves no
    // part to test.
    first_part = record.part + 1;
  } else {
    const KsFlightObject* object = (collider < FLIGHTOBJ_SLOTS ? &g_objectTable[collider] : nullptr);
    if (!object) return 0;
    if (!KsFlightTypes_Dos() && IsCourseGunShot(*object)) return 0;
  }
  for (uint16_t index = first_index; index < kMaxObjects; ++index) {
    if (!gate_IsCourseObject(index)) continue;
    // The saved part applies to the resumed object alone; those after it start from part 1 with
    // their targets.
    bool resumed = resume == 1 && index == first_index;
    int result = TestObject(collider, index, resumed ? first_part : 1, resumed);
    if (result != 2) return result;
    if (g_quitRequested) return 0;
  }
  return 0;
}

void gate_savegatelastpos(void) {
  int32_t position[3];
  // The timing code decides when an entry is due and supplies the position; otherwise the history
  // stays unchanged.
  if (!KsPlayerTiming_RecordRecovery(position)) return;
  // Shifts from the oldest entry down. Going upward would copy entry 0 into all the others.
  for (int i = GATE_RECOVERY_ENTRIES - 1; i > 0; --i) {
    g_gatePreviousX[i] = g_gatePreviousX[i - 1];
    g_gatePreviousY[i] = g_gatePreviousY[i - 1];
    g_gatePreviousZ[i] = g_gatePreviousZ[i - 1];
    g_gatePreviousYaw[i] = g_gatePreviousYaw[i - 1];
    g_gatePreviousPitch[i] = g_gatePreviousPitch[i - 1];
    g_gatePreviousRoll[i] = g_gatePreviousRoll[i - 1];
  }
  g_gatePreviousX[0] = position[0], g_gatePreviousY[0] = position[1], g_gatePreviousZ[0] = position[2];
  const KsFlightObject* player = (g_playerFlightState.slot < FLIGHTOBJ_SLOTS ? &g_objectTable[g_playerFlightState.slot] : nullptr);
  if (!player) return;
  g_gatePreviousYaw[0] = player->heading;
  g_gatePreviousPitch[0] = player->pitch;
  g_gatePreviousRoll[0] = player->roll;
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// The draw-list entries A..F of gates 203..210.
const uint8_t kGateEntries[8][6] = {
    {5, 4, 7, 6, 9, 8}, {8, 9, 6, 7, 4, 5}, {7, 6, 5, 4, 9, 8}, {6, 7, 8, 9, 4, 5},
    {7, 6, 5, 4, 8, 9}, {9, 8, 5, 4, 7, 6}, {7, 6, 9, 8, 5, 4}, {6, 7, 8, 9, 5, 4},
};
// Other course types draw their components in order.
const uint8_t kOtherEntries[6] = {4, 5, 6, 7, 8, 9};
const uint8_t kEndMark = 0xFF;

void DrawMesh(KsMissionObject* object, int32_t mesh, int32_t variant) {
  RenderScene_DrawObjectRootMeshWithSwitch(object, mesh, variant);
}

}  // namespace

// Detail falls with depth: the low presets drop far objects entirely, beyond 0x10000 a gate shows
// just its root mesh, and nearer it gets its parts and standing targets. The finish gate is drawn
// as two meshes at every distance that is not dropped.
void gate_DrawCourseObject(uint16_t index) {
  if (index >= kMaxObjects) return;
  KsMissionObject* object = &g_missionObjects[index];
  g_billboardObjectOrTypeIndex = (uint16_t)(0x4000 + index);
  int32_t depth = g_objectViewZ;
  if (g_flightGraphicsDetailPreset == 0 && depth > 0x20000) return;
  if (g_flightGraphicsDetailPreset == 1 && depth > 0x30000) return;
  uint16_t canonical = Canonical(object->missionType);
  if (canonical == GATE_FINISH_TYPE) {
    DrawMesh(object, 0, 0);
    DrawMesh(object, 1, 0);
    return;
  }
  if (depth > 0x10000) {
    DrawMesh(object, 0, 0);
    return;
  }
  const uint8_t* e = canonical >= GATE_FIRST_GATE_TYPE && canonical <= GATE_LAST_GATE_TYPE
                         ? kGateEntries[canonical - GATE_FIRST_GATE_TYPE]
                         : kOtherEntries;
  // The root comes first, then each part followed by a pair of targets. Type 203 gives 0, 1, 5, 4,
  // 2, 7, 6, 3, 9, 8 and the end mark.
  const uint8_t list[GATE_DRAW_LIST] = {0, 1, e[0], e[1], 2, e[2], e[3], 3, e[4], e[5], kEndMark};
  std::memcpy(g_provingGroundsMeshDrawOrder, list, sizeof list);
  for (int n = 0; n < GATE_DRAW_LIST && g_provingGroundsMeshDrawOrder[n] != kEndMark; ++n) {
    uint8_t entry = g_provingGroundsMeshDrawOrder[n];
    if (entry >= kFirstComponent && !(object->missionFrame & (1u << (entry - kFirstComponent)))) continue;
    uint32_t ticks = (uint32_t)g_provingGroundsCheckpointBlinkTicks + g_elapsedTicks;
    // The blink cycle: lit from 0 to 999, unlit from 1000 to 2000, then back to 0.
    if (ticks > 2000) ticks = 0;
    g_provingGroundsCheckpointBlinkTicks = (uint16_t)ticks;
    int lit = ticks <= 999;
    int32_t mesh = entry;
    int32_t variant = 0;
    if (entry >= 1 && entry <= 3) {
      // The gate of type 204 has its first and third parts' meshes the other
      // way round; each still shows its own part's state.
      if (canonical == 204 && entry != 2) mesh = entry == 1 ? 3 : 1;
      // Taken by entry and not by mesh, so that the exchange for type 204 does not change which
      // part's state is shown.
      variant = PartState(*object, entry);
      g_provingGroundsRenderCheckpointState = (uint8_t)variant;
    }
    KsRenderWorld_Checkpoint(index, mesh, lit);
    // In the unlit half of the blink the part is drawn with variant 0, whatever its state.
    DrawMesh(object, mesh, lit ? variant : 0);
  }
}
