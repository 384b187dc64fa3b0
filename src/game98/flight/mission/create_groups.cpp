/*
 * Turns the loaded flight-group records into craft, at the mission's start and then during the
 * flight. create_createmission makes the groups that have neither event nor delay and resets the
 * state around the player; create_updatefgstatus, called repeatedly afterwards, takes the others
 * from waiting through pending to created and replaces lost waves. Both go through
 * create_createflightgroup, which sets the shared g_spawn variables that create_createcraft reads
 * for one craft after another. The groups must exist before the player and camera state is reset,
 * because creating the player's craft is what sets its slot.
 */
#include "game98/flight/mission/create_groups.h"

#include "game98/flight/mission/create_craft.h"
#include "game98/flight/mission/create_mission.h"
#include "game98/flight/mission/create_table.h"
#include "game98/flight/station/grimhold.h"

#include <cstdio>
#include <cstring>

#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/mission/species.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/world/dos_engine.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/fview.h"
#include "ostrel/platform/log.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_mode.h"
#include "port/legacy/crt_random.h"
#include "port/present/render_objects.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/world/flight_integration.h"
#include "sonary/sound/fscript.h"

namespace {

// The value 0xffff lies past the object table, so a range test on a slot number, such as the one
// on the player's target in EventFired, also rejects "no target".
enum : uint16_t {
  kNoReference = 0xffff,
  kOtherProjectileGenus = 6,
  kSurfaceTargetType = 83,
};

int Quit() { return g_quitRequested != 0; }

// 1180 ticks are five of the 236-tick seconds, so arrival events are tested at a fifth of the rate
// at which delays count down.
enum : uint16_t { kArrivalCheckTicks = 1180, kSecondTicks = 236, kRangeLimit = 0x7fff };

// Only whole seconds are compared, so a group created at any moment of the first second counts as
// present at the start: no message, no mothership launch and no hyperspace run-in.
int AtStart() {
  return g_missionElapsedClock.hours == 0 && g_missionElapsedClock.minutes == 0 && g_missionElapsedClock.seconds == 0;
}

// The live craft of a group in slots 0..27, one after the other.
template <typename Visit>
bool AnyCraftOf(int32_t group, Visit visit) {
  // The walk ends at the first craft for which the visitor returns true, so a visitor can both
  // test and pick. A slot with type 0 or without a craft state is passed over, as its group number
  // would be stale.
  for (uint32_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    const KsFlightObject& object = g_objectTable[slot];
    const KsCraftState* craft = create_craftof(object);
    if (object.type != 0 && craft && craft->flightGroup == group && visit(slot, *craft)) return true;
  }
  return false;
}

bool GroupAlive(int32_t group) {
  return AnyCraftOf(group, [](uint32_t, const KsCraftState&) { return true; });
}

// Seconds of an arrival delay code.
uint16_t DelaySeconds(uint16_t code) {
  // Codes 1 to 20 are whole minutes; from 21 on they restart in six-second steps. Code 20 gives
  // 1200 seconds, code 21 gives 21 * 6 - 120 = 6 and code 30 gives 60.
  if (code == 0) return 0;
  if (code <= 20) return (uint16_t)(code * 60);
  return (uint16_t)(code * 6 - 120);
}

// Whether the group's arrival event has fired; `delay` gets its delay.
bool EventFired(uint16_t c, uint16_t* delay) {
  // The delay is written on every path, but the caller uses it only when the result is true.
  const KsMissionFlightGroup& group = g_missionFlightGroups[c];
  *delay = DelaySeconds(group.arrivalDelay);
  uint16_t event = group.arrivalEvent;
  if (event == 0) return true;
  int32_t g = group.eventGroup;
  // Events 1 to 6 depend on another group, and none of them can fire before that group has been
  // created. This test also keeps a group number of -1 from indexing the state table.
  if (event > 6 || g < 0 || g >= (int32_t)CREATE_FLIGHT_GROUPS || !g_missionFlightGroupStates[g].created) return false;
  switch (event) {
    case 1:
      // Without a delay of its own, the group follows 15 seconds behind a group that comes by
      // hyperspace, and at once behind any other.
      if (group.arrivalDelay == 0) *delay = g_missionFlightGroups[g].hyperspace ? 15 : 0;
      return true;
    case 2:
      // Both halves are needed: a group whose craft have all gone without a loss does not fire,
      // nor does one that still has a live craft.
      return g_missionFlightGroupStates[g].craftDestroyed != 0 && !GroupAlive(g);
    case 3: {
      // Orders gives each new craft the attacker 255, so any other value means that somebody has
      // attacked it.
      if (AnyCraftOf(g, [](uint32_t, const KsCraftState& craft) { return craft.attacker != 255; })) return true;
      uint16_t target = g_playerFlightState.target;
      const KsFlightObject* player = g_playerFlightState.object;
      // Failing an attack, the player's own approach counts too: the targeted craft must belong to
      // the group, be of another side and lie within kRangeLimit.
      if (target >= FLIGHTOBJ_CRAFT || !player) return false;
      const KsFlightObject& object = g_objectTable[target];
      const KsCraftState* craft = create_craftof(object);
      if (object.type == 0 || !craft || craft->flightGroup != g || object.iff == player->iff) return false;
      // The distance is not returned but left in g_targetRangeScore, which must be read before
      // another distance call replaces it.
      pai_roughdistancebetween(g_playerFlightState.slot, target);
      return g_targetRangeScore <= kRangeLimit;
    }
    case 4:
      return AnyCraftOf(g, [](uint32_t, const KsCraftState& craft) { return craft.capturedBy != 0; });
    case 5:
      // Hull marks craft of genus 0 or of the auto-inspected side as identified from the outset,
      // so for such a group this event fires as soon as it exists.
      return AnyCraftOf(g, [](uint32_t, const KsCraftState& craft) { return craft.identified != 0; });
    default:
      // Event 6: a live craft has lost all its ion system flags. Hull and Shields start them at
      // 255 or 254, so a new craft does not meet this.
      return AnyCraftOf(g, [](uint32_t, const KsCraftState& craft) { return craft.ionSystemFlags == 0; });
  }
}

void CreateGroup(uint16_t c) {
  g_currentFlightGroupIdx = c;
  create_createflightgroup();
}

// The spawn point and direction of a group that is not launched from a
// mothership.
void PlaceGroup(uint16_t c, const KsMissionFlightGroup& group, int start) {
  // The bare reference 0x8000 stands for the start point of group c. The result arrives in the
  // g_resolvedWorld variables and is copied out at once.
  create_getworldposition(CREATE_POINT_REFERENCE, c);
  g_spawnWorldX = g_resolvedWorldX, g_spawnWorldY = g_resolvedWorldY, g_spawnWorldZ = g_resolvedWorldZ;
  // Point 1 gives the direction to face. Mission units become world units times 256, so a
  // coordinate of 10 is 2560, the scale of the spawn point subtracted from it.
  if (group.pointEnabled[1]) {
    trig2_ctop(group.pointX[1] * 256 - g_spawnWorldX, group.pointY[1] * 256 - g_spawnWorldY,
               group.pointZ[1] * 256 - g_spawnWorldZ);
    g_spawnYaw = (int16_t)g_trig2Yaw;
    g_spawnPitch = (int16_t)g_trig2Pitch;
  } else {
    g_spawnYaw = 0;
    g_spawnPitch = 0x4000;
  }
  // Groups present at the start and those of a course stand at their start point directly, even
  // when marked for hyperspace.
  if (group.hyperspace && !start && !g_missionRuntimeState.courseActive) {
    // From far back along the arrival line, at hyperspace speed. The
    // reversed direction only finds the point back along the line: the
    // craft keep facing along it, into the battle. (Given the reversed
    // direction as well, the group flew out at hyperspace speed away from
    // its start point and came back from some 1,500,000 units off, most of
    // a minute later.)
    const uint16_t backYaw = (uint16_t)(g_spawnYaw - 0x8000);
    // Angles wrap at 16 bits. The reversed pitch mirrors about 0x4000: 0x4000 stays 0x4000, while
    // 0x5000 becomes 0x3000. Together with the half turn in yaw this is the exact opposite
    // direction.
    const uint16_t backPitch = (uint16_t)(-g_spawnPitch - 0x8000);
    trig2_movexyz(0xffff, backYaw, backPitch);
    g_spawnWorldX += 8 * g_moveDeltaX;
    g_spawnWorldY += 8 * g_moveDeltaY;
    g_spawnWorldZ += 8 * g_moveDeltaZ;
    // Orders reads this flag and gives the craft plan 58 instead of the plan of the group's order.
    g_spawnOutOfHyperspaceFlag = 1;
  }
}

// The launch bay of the group's mothership: 0 when no live leader of the
// mothership group is found.
int LaunchFromMothership(const KsMissionFlightGroup& group) {
  int32_t mothership = -1;
  AnyCraftOf(group.mothershipGroup, [&](uint32_t slot, const KsCraftState& craft) {
    // Only a group's leader has no leaderSlot; Identity gives the later craft the leader's slot.
    // Returning false here makes the walk go on to the next craft.
    if (craft.leaderSlot != CREATE_NO_SLOT) return false;
    mothership = (int32_t)slot;
    return true;
  });
  if (mothership < 0) return 0;
  const KsFlightObject& ship = g_objectTable[mothership];
  const KsCraftTypeDef& def = *create_definition(g_craftTable[mothership].definition);
  int32_t launch[3] = {}, aim[3] = {};
  // The mothership's orientation applied to its bay's launch and aim points.
  KsFlightObject* mother = &g_objectTable[mothership];
  pai_calcrotatedpoint(mother, def.launchX, def.launchY, def.launchZ);
  // Each rotation overwrites g_rotatedX, Y and Z, so the launch point has to be saved before the
  // aim point is rotated.
  launch[0] = g_rotatedX, launch[1] = g_rotatedY, launch[2] = g_rotatedZ;
  pai_calcrotatedpoint(mother, def.aimX, def.aimY, def.aimZ);
  aim[0] = g_rotatedX, aim[1] = g_rotatedY, aim[2] = g_rotatedZ;
  g_spawnWorldX = ship.x + launch[0];
  g_spawnWorldY = ship.y + launch[1];
  g_spawnWorldZ = ship.z + launch[2];
  // Both points are offsets from the ship, so their difference is already the launch direction;
  // only the spawn point needs the ship's position added.
  trig2_ctop(aim[0] - launch[0], aim[1] - launch[1], aim[2] - launch[2]);
  g_spawnYaw = (int16_t)g_trig2Yaw;
  g_spawnPitch = (int16_t)g_trig2Pitch;
  // With this flag the craft take formation spacing 9 if their genus is 0, and plan 56.
  g_spawnFromMothershipFlag = 1;
  return 1;
}

void ResetPlayerState() {
  // The slot, object and craft pointers are deliberately left alone here: create_createcraft has
  // already set them for this flight.
  KsPlayerFlightState& p = g_playerFlightState;
  for (uint16_t& health : p.subsystemHealth) health = 100;
  p.ejected = 0;
  p.commandToggle = 1;
  p.target = p.previousTarget = kNoReference;
  for (uint16_t& preset : p.targetPresets) preset = kNoReference;
  // The repair order starts as 0, 1, 2 up to 7, so that each system appears in it exactly once.
  for (uint8_t i = 0; i < 8; ++i) p.repairOrder[i] = i;
  p.lockState = 0;
  std::memset(p.repairTimers, 0, sizeof p.repairTimers);
  // The cockpit eye starts at the craft: the collisions of the first frame
  // add the eye of the frame before, which must not be the last flight's.
  p.eyeNow = p.eyeBefore = {};
}

void ResetRuntimeRecord() {
  // courseActive is not touched: the groups have already been placed by it, and
  // create_updatefgstatus still depends on it for later arrivals.
  KsMissionRuntimeState& r = g_missionRuntimeState;
  r.courseGatesPassed = r.courseGatesMissed = r.courseTargetHits = r.courseBonus = 0;
  std::memset(r.groupGoalResult, 0, sizeof r.groupGoalResult);
  r.protectOtherResult = r.destroyOtherResult = r.protect70Result = r.destroy70Result = 0;
  r.protect80Result = r.destroy80Result = 0;
  std::memset(r.courseTimeOver, 0, sizeof r.courseTimeOver);
  std::memset(r.categoryTallies, 0, sizeof r.categoryTallies);
  r.exitByte0 = 0xff;
  r.exitByte1 = 255;
  r.missionComplete = 0;
  r.missionFailedShown = 0;
  r.failureWord = 0;
  r.failureByte = 0xff;
  // The end state and its request are one word: state 3 (the goals are
  // evaluated in state 3 only) with no end requested, so a new flight does
  // not inherit the last one's end.
  r.flightEndState = 3;
  r.flightEndRequested = 0;
}

// The damage record key of a surface cell and its index among the 64.
// The key is the station's own, so that the shots' damage lands in the
// record the goals read.
uint16_t CellKey(int32_t x, int32_t y) { return Grimhold_SurfaceKey(Grimhold_CellOf(x), Grimhold_CellOf(y)); }
// A cell is 65536 world units wide, and the low three bits of each cell number pick the row and
// column. x = 0x30000 and y = 0x20000 give 2 * 8 + 3 = 19. Cells eight apart share an index, which
// is why the record also carries its key.
uint8_t CellIndex(int32_t x, int32_t y) { return (uint8_t)(((y >> 16) & 7) * 8 + ((x >> 16) & 7)); }

// A surface mission keeps no mission objects: its surface targets become
// objects of the table, and with header flag 4 every object's cell a fresh
// damage record.
void SetUpSurface() {
  uint16_t target_type = KsFlightTypes_ObjectType(kSurfaceTargetType);
  int32_t x = 0, y = 0;
  for (uint32_t n = 0; n < FLIGHTOBJ_MISSION_OBJECTS; ++n) {
    KsMissionObject& mission = g_missionObjects[n];
    if (mission.missionType == target_type) {
      // The search runs with the projectile genus so that the slot has an entry in
      // g_warheadGuidanceTable; the index below subtracts the first projectile slot. The object
      // itself is then given the component genus.
      int32_t found = create_findslot(kOtherProjectileGenus);
      if (found >= 0) {
        KsFlightObject& object = g_objectTable[found];
        object.kind = 3;
        object.genus = CREATE_COMPONENT_GENUS;
        object.type = (uint8_t)target_type;
        object.effectScale = 0;
        object.x = object.prevX = mission.missionX * 256;
        object.y = object.prevY = mission.missionY * 256;
        object.z = object.prevZ = mission.missionZ * 256;
        object.frame = 0;
        object.timer = object.age = 0;
        object.speed = 0;
        object.heading = object.pitch = object.roll = 0;
        object.rollRate = 0;
        object.moveStale = object.orientStale = 1;
        KsWarheadGuidance& guidance = g_warheadGuidanceTable[found - KS_FLIGHT_WORLD_FIRST_PROJECTILE];
        guidance = {0, kNoReference};
        object.state = &guidance;
        x = object.x, y = object.y;
      }
    }
    // The type is cleared only after the test above has read it, and whether or not a slot was
    // found.
    mission.missionType = 0;
    if (g_missionHeader.flags & 4) {
      KsSurfaceCellDamage& cell = g_surfaceCellDamageStates[CellIndex(x, y)];
      cell = {};
      cell.key = CellKey(x, y);
      std::memset(cell.health, 125, sizeof cell.health);
      // The first four entries of g_missionObjects supply the goal cells, counted by table
      // position and not by targets found.
      if (n < 4) {
        g_surfaceGoalCellKeys[n] = cell.key;
        g_surfaceGoalCellHashSlots[n] = CellIndex(x, y);
      }
    }
  }
  g_grimholdRenderObject = g_objectTable[0];
  g_grimholdRenderCraft = g_craftTable[0];
  g_grimholdRenderObject.type = 0;
  // The object copied from slot 0 still points at that slot's craft state. Redirecting it to the
  // copied craft keeps changes to the render object out of the live table.
  g_grimholdRenderObject.state = &g_grimholdRenderCraft;
}

}  // namespace

int create_playerarrivesbyhyperspace(void) {
  // A group number outside the 16 records gives 0 instead of reading past the table.
  uint8_t group = g_playerFlightState.flightGroup;
  return group < CREATE_FLIGHT_GROUPS && g_missionFlightGroups[group].hyperspace != 0;
}

// Returns 1 when the whole group was made, and 0 for a bad index, a missing mothership or a craft
// that could not be created. In the last case the craft already made stay and remain counted, but
// no arrival is reported.
int32_t create_createflightgroup(void) {
  uint16_t c = g_currentFlightGroupIdx;
  if (c >= CREATE_FLIGHT_GROUPS) return 0;
  const KsMissionFlightGroup& group = g_missionFlightGroups[c];
  KsFlightGroupState& state = g_missionFlightGroupStates[c];
  // Both flags are left over from the group before and must be cleared before the placement, which
  // sets at most one of them again.
  g_spawnOutOfHyperspaceFlag = 0;
  g_spawnFromMothershipFlag = 0;
  int start = AtStart();
  if (group.hyperspace || start || g_missionRuntimeState.courseActive)
    PlaceGroup(c, group, start);
  else if (!LaunchFromMothership(group))
    return 0;
  g_spawnObjectKind = 0;
  g_spawnCraftOrdinal = 0;
  g_spawnFormationSpacing = 0;
  // With no leader set, the first craft becomes the leader, and Identity stores its slot here for
  // the craft that follow.
  g_spawnLeaderObjIdx = CREATE_NO_SLOT;
  g_spawnIffOverride = (uint8_t)group.sideOverride;
  g_spawnStatus = (uint8_t)group.status;
  g_spawnFormation = (uint8_t)group.formation;
  g_spawnGroupAI = (uint8_t)group.aiSkill;
  for (; g_spawnCraftOrdinal < group.craftCount; ++g_spawnCraftOrdinal) {
    if (create_createcraft() < 0) return 0;
    // The count runs on over all waves of the group; only create_createmission sets it back to 0.
    ++state.craftCreated;
  }
  state.createdByte = 0;
  if (start) return 1;
  msg_reportfgcreation(c, spec_getspecnum(g_spawnObjectType));
  if (g_flightAudioMode) {
    int32_t event = 0xffff;
    // Sides 0 and 1 have their own pair of events, the higher number being for genus 4. Any other
    // side passes 0xffff on.
    if (g_spawnedObjectIff == 0) event = g_spawnGenusId == 4 ? 14 : 13;
    if (g_spawnedObjectIff == 1) event = g_spawnGenusId == 4 ? 16 : 15;
    fscript_DispatchMusicEvent(event);
  }
  return 1;
}

void create_createmission(void) {
  if (Quit()) return;
  // This has to come before the groups are made, since Skill fills in the slots of the rostered
  // pilots; 255 means that a pilot has no craft.
  std::memset(g_PilotObjectRefs, 0xff, sizeof g_PilotObjectRefs);
  uint16_t count = g_missionHeader.flightGroupCount < CREATE_FLIGHT_GROUPS ? g_missionHeader.flightGroupCount
                                                                         : (uint16_t)CREATE_FLIGHT_GROUPS;
  for (uint16_t i = 0; i < count; ++i) {
    KsFlightGroupState& state = g_missionFlightGroupStates[i];
    const KsMissionFlightGroup& group = g_missionFlightGroups[i];
    state.created = state.wavesLeft = state.arrivalPending = 0;
    // Clears the counters from craftCreated to the end of the record, 20 - 8 = 12 bytes.
    // startPoint lies before them and keeps its value.
    std::memset(&state.craftCreated, 0, sizeof state - offsetof(KsFlightGroupState, craftCreated));
    // A group with an event or a delay is left to create_updatefgstatus, which finds it neither
    // created nor pending.
    if (group.craftType != 0 && group.arrivalEvent == 0 && group.arrivalDelay == 0) {
      state.created = 1;
      CreateGroup(i);
      // waves counts further waves, so a value of 2 means three creations in all.
      state.wavesLeft = (uint8_t)group.waves;
    }
  }
  if (KsFlightTypes_Dos() || !g_hudCockpitResourcesLoaded) KsFlightMode_LoadPanel();
  if (Quit()) return;

  g_nextDebrisObjectSlot = FLIGHTOBJ_FIRST_DEBRIS;
  user_setdetaillevel(g_flightGraphicsDetailPreset);
  g_targetHighlightObjectAndBlinkBits = 0xffff;
  g_hyperspaceflag = 0;
  g_hyperspaceAbortAndCollisionsAllowed = 1;
  ResetPlayerState();
  std::memset(g_flightGlobalCountdownTimers, 0, sizeof g_flightGlobalCountdownTimers);
  g_flightCamera.chase = 0;
  g_flightCamera.chaseDistance = 1280;
  g_flightCamera.externalView = 0;
  g_flightCamera.zoomSpeed = 0;
  g_flightCamera.viewWords[0] = 0;
  KsFlightMode_SetPanelView(0);
  if (Quit()) return;

  // The player's slot is known only now that the groups have been created.
  g_flightCamera.target = g_playerFlightState.slot;
  std::memset(g_playerFlightState.slewWords, 0, sizeof g_playerFlightState.slewWords);
  g_playerFlightState.targetButtonTicks = 0;
  g_actionKey = 0;
  g_textureCacheFlushPending = 1;
  g_simStepScale = 15;  // measured anew
  calcframerate = 1;
  g_flightAccumulatedTicks = 0;
  g_readyMessageQueueCount = 0;
  g_messageDynamicStringCursor = 0;

  ResetRuntimeRecord();
  g_missionCheatOptionsUsed = 0;
  user_ApplyPreferences();

  std::memset(g_surfaceCellDamageStates, 0, sizeof g_surfaceCellDamageStates);
  g_surfaceSpecialTargetHit = 0;
  std::memset(g_surfaceGoalCellKeys, 0, sizeof g_surfaceGoalCellKeys);
  g_trenchSpecialCellVoicePlayed = 0;
  g_surfaceVictoryExitSecond = 70;
  Grimhold_ResetGuns();
  // SetUpSurface must come last: it writes the damage records and goal cells cleared just above,
  // and copies slot 0 as the groups left it.
  if (g_grimholdSurfaceModeActive) SetUpSurface();
}

// Builds the complete mission and then strips it down to the player's craft, so that this craft is
// armed and set up exactly as in the mission itself.
void create_createhyperin(void) {
  create_createmission();
  if (Quit()) return;
  uint16_t player = g_playerFlightState.slot;
  for (uint32_t slot = 0; slot < FLIGHTOBJ_SLOTS; ++slot) {
    if (slot == player) continue;
    g_objectTable[slot].type = 0;
    g_objectTable[slot].timer = 0;
    g_objectTable[slot].age = 0;
  }
  for (KsMissionObject& object : g_missionObjects) object.missionType = 0;
  // A player slot outside the table gives null, and the craft setup below is then skipped.
  KsFlightObject* object = player < FLIGHTOBJ_SLOTS ? &g_objectTable[player] : nullptr;
  KsCraftState* craft = object ? create_craftof(*object) : nullptr;
  if (object && craft) {
    if (KsFlightTypes_Dos()) {
      KS_DOS(init_closed_folds)(craft, object->type);
    } else if (object->type == 1) {
      // Hull and Components left the fold state and the angles at 0. Type 1 sets angles 1 to 4,
      // type 4 sets angles 0, 3 and 5; other types keep their zeros.
      craft->foldState = 2;
      const uint8_t angles[4] = {8, 12, 8, 12};
      std::memcpy(&craft->componentAngle[1], angles, sizeof angles);
    } else if (object->type == 4) {
      craft->componentAngle[0] = craft->componentAngle[3] = craft->componentAngle[5] = 64;
      craft->foldState = 2;
    }
    object->pitch = 0x4000;
    object->roll = 0;
    craft->aiPitch = 0x4000;
    object->heading = 0;
  }
  // With no groups counted, create_updatefgstatus creates nothing. The count is lost, so the
  // header has to be loaded again before the mission can be made in full.
  g_missionHeader.flightGroupCount = 0;
}

void create_updatefgstatus(void) {
  uint16_t* timers = g_flightGlobalCountdownTimers;
  // Each of the two parts runs only when its own timer has reached 0, and sets it again first.
  if (timers[FLIGHT_TIMER_ARRIVAL_CHECK] == 0) {
    timers[FLIGHT_TIMER_ARRIVAL_CHECK] = kArrivalCheckTicks;
    // The count is read again after each creation.
    for (uint16_t c = 0; c < g_missionHeader.flightGroupCount && c < CREATE_FLIGHT_GROUPS; ++c) {
      KsFlightGroupState& state = g_missionFlightGroupStates[c];
      if (state.created || state.arrivalPending) {
        // The next wave comes only when no craft of the group is left in slots 0 to 27. A pending
        // group has no waves yet and falls through to the continue.
        if (state.wavesLeft && !GroupAlive(c)) {
          CreateGroup(c);
          // A wave is used up by the attempt, whatever create_createflightgroup returned.
          --state.wavesLeft;
        }
        continue;
      }
      uint16_t delay;
      if (EventFired(c, &delay)) {
        state.arrivalDelay = delay;
        // From here the event is not tested again, so an arrival once triggered goes ahead even if
        // its condition no longer holds.
        state.arrivalPending = 1;
      }
    }
  }
  if (timers[FLIGHT_TIMER_ARRIVAL_DELAY] == 0) {
    timers[FLIGHT_TIMER_ARRIVAL_DELAY] = kSecondTicks;
    for (uint16_t c = 0; c < g_missionHeader.flightGroupCount && c < CREATE_FLIGHT_GROUPS; ++c) {
      KsFlightGroupState& state = g_missionFlightGroupStates[c];
      if (state.created || state.arrivalPending != 1) continue;
      // A delay of 2 counts down to 1 and 0 in two passes, and the group is created in the third.
      if (state.arrivalDelay) {
        --state.arrivalDelay;
        continue;
      }
      // created marks the attempt and is not taken back on failure, so the first creation is tried
      // once. It is also what lets events that refer to this group begin to fire.
      state.created = 1;
      CreateGroup(c);
      state.wavesLeft = (uint8_t)g_missionFlightGroups[c].waves;
    }
  }
}
