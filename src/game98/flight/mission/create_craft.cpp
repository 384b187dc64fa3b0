#include "game98/flight/mission/create_craft.h"

#include "game98/flight/mission/create_table.h"

#include <cstdio>
#include <cstring>

#include "game98/flight/ai/pai.h"
#include "game98/flight/mission/species.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/opt/model_mesh.h"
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

namespace {

// A table indexed by a number from a mission file: an index past its end
// reads entry 0 (the files name at most the table's entries, but a damaged
// one would read past it).
template <typename T, size_t N>
T Entry(const T (&table)[N], uint32_t index) {
  return index < N ? table[index] : table[0];
}

uint8_t TypeKind(uint16_t type) { return create_typerow(type)->class_pair[0]; }

int IsPlayerCraft(const KsMissionFlightGroup& group) {
  return group.player != 0 && group.player == g_spawnCraftOrdinal + 1;
}

// The craft's place in its group's formation, relative to the spawn point.
void Place(KsFlightObject& object, uint8_t genus) {
  uint32_t spacing = genus != 0 ? 4 : g_spawnFromMothershipFlag ? 9 : g_spawnFormationSpacing;
  int32_t vertical = Entry(g_formationVerticalSpacing, spacing);
  int32_t horizontal = Entry(g_formationHorizontalSpacing, spacing);
  // A formation index past the tables' 64 entries (formation 9 with more
  // than ten craft in a wave, or a damaged file) reads as 0: the craft
  // sits at the formation's reference point.
  uint32_t index = 6u * g_spawnFormation + g_spawnCraftOrdinal;
  int32_t fx = Entry(g_formPosX, index), fy = Entry(g_formPosY, index), fz = Entry(g_formPosZ, index);
  if (index >= CREATE_FORMATION_ENTRIES) fx = fy = fz = 0;
  uint16_t a = (uint16_t)(0 - (uint16_t)g_spawnYaw);
  int32_t dx = trig2_cosinedwordmult(horizontal * fx, a) - trig2_sinedwordmult(horizontal * fy, a);
  int32_t dy = trig2_cosinedwordmult(horizontal * fy, a) + trig2_sinedwordmult(horizontal * fx, a);
  int32_t dz = (int16_t)(vertical * fz);
  if (genus != 0) dx *= 4, dy *= 4, dz *= 4;
  object.x = object.prevX = g_spawnWorldX + dx;
  object.y = object.prevY = g_spawnWorldY + dy;
  object.z = object.prevZ = g_spawnWorldZ + dz;
}

// The pilot of the launch roster flying this craft, -1 for none.
int32_t RosterSlot(uint16_t group, uint16_t ordinal) {
  for (uint32_t i = 0; i < CREATE_ROSTER; ++i)
    if (g_PilotSlotNames[i][0] != 0 && g_pilotSlotFlightGroupIndices[i] == group && g_pilotSlotCraftIndices[i] == ordinal)
      return (int32_t)i;
  return -1;
}

void ArmCraft(KsCraftState& craft, const KsCraftTypeDef& def, int player, uint8_t status) {
  craft.laserSystemCount = 0;
  uint32_t guns = 0;
  for (int k = 0; k < 4; ++k) {
    craft.weaponSystemType[k] = def.weaponType[k];
    craft.fireMode[k] = player ? 1 : 0;
    craft.burstCounter[k] = 0;
    craft.nextGun[k] = 0;
    craft.laserDelay[k] = 0;
    if (def.weaponType[k] == 0) continue;
    guns += def.weaponLinks[k];
    int turret = def.weaponKind[k] == 2;
    for (uint32_t h = def.weaponFirst[k]; h <= def.weaponLast[k] && h < FLIGHTOBJ_HARDPOINTS; ++h)
      craft.hardpoint[h] = {(int16_t)(turret ? -1 : 0), 127, def.hardpoint[h].capacity};
    if (!turret) {
      ++craft.laserSystemCount;
      craft.nextGun[k] = def.weaponFirst[k];
    }
  }
  craft.laserRecharge = 2;
  craft.gunCount = (uint8_t)guns;
  craft.launcherCount = 0;
  for (int k = 0; k < 2; ++k) {
    craft.launcherMode[k] = 1;
    craft.launcherType[k] = def.launcherType[k];
    craft.warheadDelay[k] = 0;
    if (def.launcherType[k] == 0) continue;
    ++craft.launcherCount;
    for (uint32_t h = def.launcherFirst[k]; h <= def.launcherLast[k] && h < FLIGHTOBJ_HARDPOINTS; ++h) {
      uint8_t capacity = def.hardpoint[h].capacity;
      if (status == 1) capacity = 0;
      if (status == 2) capacity = (uint8_t)(capacity >> 1);
      craft.hardpoint[h] = {0, 127, capacity};
    }
  }
}

void Shields(KsCraftState& craft, const KsCraftTypeDef& def, int player, uint8_t status) {
  int16_t front = def.frontShield, rear = def.rearShield;
  if (player) {
    craft.shieldMode = 1;
    craft.shield[0] = front, craft.shield[1] = rear;
    if (status == 3) craft.shield[0] = craft.shield[1] = 0;
    if (status == 4) craft.shield[0] = (int16_t)(front >> 1), craft.shield[1] = (int16_t)(rear >> 1);
  } else {
    // Other craft than the player's keep the whole shield in the front.
    craft.shieldMode = 0;
    int16_t whole = (int16_t)(front + rear);
    craft.shield[0] = whole, craft.shield[1] = 0;
    if (status == 3) craft.shield[0] = 0;
    if (status == 4) craft.shield[0] = (int16_t)(whole >> 1);
  }
  if (status == 3 || status == 4) craft.ionSystemFlags = 254;
}

void Components(KsCraftState& craft, uint16_t type) {
  if (KsFlightTypes_Dos()) {
    KS_DOS(init_components)(&craft, type);
    return;
  }
  std::memset(craft.componentState, 0, sizeof craft.componentState);
  std::memset(craft.componentAngle, 0, sizeof craft.componentAngle);
  std::memset(craft.componentHealth, 255, sizeof craft.componentHealth);
  if (type != 40) {
    int32_t meshes = ModelMesh_GetCachedObjectTypeMeshCount(type);
    if (meshes > (int32_t)FLIGHTOBJ_COMPONENTS) meshes = FLIGHTOBJ_COMPONENTS;
    for (int32_t j = 0; j < meshes; ++j) {
      int32_t kind = ModelMesh_GetCachedObjectTypeMeshType(type, j);
      if (kind == 4 || kind == 5 || kind == 21 || kind == 22) craft.componentState[j] = 1;
    }
  }
  if (type == 53) craft.componentHealth[6] = craft.componentHealth[7] = 90;
  if (type == 40) craft.componentHealth[0] = craft.componentHealth[2] = 80;
}

// The type the group's craft is created as, and its status: a status
// above 9 turns the group's first two types into their variants.
uint16_t SpawnType(const KsMissionFlightGroup& group, uint8_t& status) {
  uint16_t type = KsFlightTypes_MissionType(group.craftType & 0xff);
  status = g_spawnStatus;
  if (type == 2 && status > 9) {
    type = KsFlightTypes_ObjectType(4);
    status = (uint8_t)(status - 10);
  } else if (type == KsFlightTypes_ObjectType(53) && status > 9) {
    type = KsFlightTypes_ObjectType(51);
    status = (uint8_t)(status - 10);
  }
  return type;
}

// A DOS flight's craft needs its DOS model; without it the port fails.
bool DosModelReady(uint16_t type) {
  if (!KsFlightTypes_Dos()) return true;
  char message[256] = "";
  if (!KS_DOS(model_ensure)(type, message, sizeof message)) {
    KsRun_Fail(message[0] ? message : "Cannot load the DOS model of a mission craft");
    return false;
  }
  return true;
}

// Who the craft is: its type, side, genus and group, its place in the
// group's formation and in the world, its name.
void Identity(KsFlightObject& object, KsCraftState& craft, uint16_t slot, uint16_t type, uint8_t genus, uint8_t side,
              const KsMissionFlightGroup& group) {
  object.type = (uint8_t)type;
  uint16_t size = create_typerow(type)->size;
  object.impactDamage = size < 8192 ? (int16_t)(4 * size) : (int16_t)0x7fff;
  g_spawnedObjectIff = side;
  object.iff = side;
  g_spawnGenusId = genus;
  object.kind = TypeKind(type);
  object.genus = genus;
  object.owner = slot;
  object.ownerType = (uint8_t)type;
  object.markings = (uint8_t)group.markings;

  craft.flightGroup = (uint8_t)g_currentFlightGroupIdx;
  craft.identity = 3;
  craft.leaderSlot = g_spawnLeaderObjIdx;
  if (g_spawnLeaderObjIdx == CREATE_NO_SLOT) g_spawnLeaderObjIdx = (uint8_t)slot;

  craft.formation = g_spawnFormation;
  craft.ordinal = (uint8_t)g_spawnCraftOrdinal;
  craft.formationSpacing = genus != 0 ? 4 : g_spawnFromMothershipFlag ? 9 : g_spawnFormationSpacing;
  Place(object, genus);

  const char* text = (int32_t)g_spawnCraftOrdinal == group.specialCraft ? group.specialText : group.craftText;
  std::memcpy(craft.name, text, sizeof craft.name);
  craft.name[sizeof craft.name - 1] = 0;
  craft.boardingState = 0;
}

// The spawn's attitude and the definition's turn rates.
void Handling(KsFlightObject& object, KsCraftState& craft, const KsCraftTypeDef& def) {
  object.heading = (uint16_t)g_spawnYaw;
  craft.aiHeading = (uint16_t)g_spawnYaw;
  object.pitch = (uint16_t)g_spawnPitch;
  craft.aiPitch = (uint16_t)g_spawnPitch;
  object.roll = 0;
  object.rollRate = 0;
  object.orientStale = 1;
  object.moveStale = 1;

  craft.maxSpeed = def.maxSpeed;
  craft.spare76 = 0xffff;
  craft.climbFlag = craft.pullOutWatch = 0;
  craft.pitchRate = (uint16_t)def.pitchRate;
  craft.pitchFactor1 = 0xffff;
  craft.pitchState = craft.pitchContinuous = 0;
  craft.rollRate = (uint16_t)def.rollRate;
  craft.rollFactor1 = 0xffff;
  craft.rollState = 0;
  craft.headingRate = (uint16_t)def.headingRate;
  craft.headingFactor1 = 0xffff;
  craft.headingState = 0;
}

// The group's skill, or a rostered pilot's own when higher.
void Skill(KsCraftState& craft, uint16_t slot) {
  uint16_t group_skill = Entry(g_aiSkillValueQ16ByLevel, g_spawnGroupAI);
  int32_t pilot = RosterSlot(g_currentFlightGroupIdx, g_spawnCraftOrdinal);
  if (pilot >= 0) {
    uint16_t own = g_pilotSlotSkillValues[pilot];
    craft.skill = own > group_skill ? own : group_skill;
    g_PilotObjectRefs[pilot] = (uint8_t)slot;
  } else {
    craft.skill = group_skill;
  }
}

// The player's shots, hits and kills start from nothing.
void ClearPlayerTallies(void) {
  KsPlayerFlightState& p = g_playerFlightState;
  p.laserShots = p.laserHits = p.laserMisses = 0;
  p.ionShots = p.ionHits = p.ionMisses = 0;
  p.warheadsFired = p.warheadHits = p.warheadMisses = 0;
  std::memset(p.killsByCategory, 0, sizeof p.killsByCategory);
  p.spaceObjectKills = p.surfaceKills = 0;
}

// An undamaged hull with every system working.
void Hull(KsCraftState& craft, const KsCraftTypeDef& def, uint8_t side, uint8_t genus) {
  craft.hullStrength = (uint16_t)def.hullStrength;
  craft.systemFailureThreshold = (uint16_t)def.systemFailureThreshold;
  craft.hullDamage = 0;
  craft.systemFlags = 0xff;
  craft.ionSystemFlags = 0xff;
  craft.cockpitDamageMask = 0;
  craft.spare162 = 0xffff;
  craft.spare164 = 0;
  craft.boardedCounted = 0;
  craft.capturedBy = 0;
  craft.spare32 = 0;
  craft.foldState = 0;
  craft.identified = side == g_missionAutoInspectedIff || genus == 0 ? 1 : 0;
}

// The group's order as the craft's plan, and the throttle and speed the
// plan starts with; the player's craft flies with no plan.
void Orders(KsFlightObject& object, KsCraftState& craft, const KsMissionFlightGroup& group, const KsCraftTypeDef& def,
            int player, int32_t definition) {
  craft.aiWaypoint = 1;
  uint8_t plan = Entry(g_orderLeaderPlanId, group.order);
  craft.aiOrderPlan = plan;
  int leader = craft.leaderSlot == CREATE_NO_SLOT;
  craft.aiPlan = g_spawnOutOfHyperspaceFlag  ? 58
                 : g_spawnFromMothershipFlag ? 56
                 : leader                    ? plan
                                             : Entry(g_orderFollowerPlanId, group.order);

  uint16_t preset = Entry(g_aiThrottleByPreset, group.orderParameter);
  uint16_t throttle;
  if (plan != 0 && plan != 50)
    throttle = plan == 30 || plan == 31 ? 0x8000 : preset;
  else
    throttle = player ? preset : 0;
  craft.craftStatus = g_spawnObjectKind;
  uint32_t engines = def.engineCount < 8 ? def.engineCount : 8;
  for (uint32_t e = 0; e < 8; ++e) craft.engineThrottle[e] = e < engines ? throttle : 0xffff;
  object.speed = math2_fraction((uint16_t)craft.maxSpeed, throttle);
  object.speedFraction = 0;

  if (player) {
    g_playerFlightState.weaponSystem = 0;
    g_playerFlightState.warheadsSelected = 0;
    g_playerFlightState.craftDefinition = (uint8_t)definition;
    g_playerFlightState.engineCount = (uint8_t)engines;
    g_playerFlightState.craft = &craft;
    craft.aiPlan = 0;
  }

  craft.aiTarget = 0x00ff;
  craft.aiTargetX = 0;
  craft.assignedTarget = 0x00ff;
  craft.escortGroup = 255;
  craft.orderParameter = group.orderParameter;
  // Nobody has hit the new craft. The plan start says so too; saying it
  // here keeps a craft whose plan has not started from counting as attacked.
  craft.attacker = 0x00ff;
  craft.passCounter = 0;
  craft.aiWait = (int16_t)Entry(g_aiThinkIntervalBySkill, g_spawnGroupAI);
}

}  // namespace

int32_t create_createcraft(void) {
  if (g_currentFlightGroupIdx >= CREATE_FLIGHT_GROUPS) return -1;
  const KsMissionFlightGroup& group = g_missionFlightGroups[g_currentFlightGroupIdx];
  uint8_t status = 0;
  const uint16_t type = SpawnType(group, status);
  if (!DosModelReady(type)) return -1;
  g_spawnObjectType = (uint8_t)type;
  uint8_t genus = create_typegenus(type);
  int32_t found = create_findslot(genus);
  if (found < 0) return -1;
  uint16_t slot = (uint16_t)found;
  int player = IsPlayerCraft(group);
  if (player) {
    g_playerFlightState.slot = slot;
    g_playerFlightState.object = &g_objectTable[slot];
  }
  create_resetslot(slot);
  KsFlightObject& object = g_objectTable[slot];
  KsCraftState& craft = g_craftTable[slot];
  // The whole of both records is this craft's: nothing of a slot's earlier
  // occupant (a running timer, an AI maneuver) carries over.
  object = {};
  craft = {};
  object.state = &craft;
  g_curCraft = &craft;

  int32_t definition = spec_getspecnum(type);
  const KsCraftTypeDef& def = *create_definition(definition);
  craft.definition = (uint8_t)definition;
  const uint8_t side = g_spawnIffOverride ? (uint8_t)(g_spawnIffOverride - 1) : def.defaultSide;
  Identity(object, craft, slot, type, genus, side, group);
  Handling(object, craft, def);
  Skill(craft, slot);
  ArmCraft(craft, def, player, status);
  if (player) ClearPlayerTallies();
  Hull(craft, def, side, genus);
  Shields(craft, def, player, status);
  craft.shieldRecharge = 2;
  object.frame = object.frame2 = 0;
  Components(craft, type);
  Orders(object, craft, group, def, player, definition);
  pai_initplan(slot);
  return slot;
}
