/*
 * Turns world positions into a sight score and builds target choice, target changes and wingman
 * orders on it. A reference is tested by rotating its offset from the player into the player's own
 * axes and comparing sideways and vertical offset with depth. The score is left in a global beside
 * the yes or no answer, and the picker reads it straight after each test to keep the lowest.
 * Message arguments also travel through a shared table, so they must be filled before the message
 * number is sent.
 */
#include "game98/flight/cockpit/user_target.h"
#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/dos_engine.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "port/edition/flight_types.h"

// Keeps its old value when the test stops early (no player object, bad reference, depth not
// positive, outside the sight limits), so read it only after user_targetincross returned 1.
uint16_t g_targetAngleScore;

namespace {

uint32_t RoughDistance(uint16_t from, uint16_t to) {
  // The distance comes back through g_targetRangeScore, so every call replaces the range left by
  // the one before.
  pai_roughdistancebetween(from, to);
  return g_targetRangeScore;
}

bool MissionObject(int32_t ref) { return ref >= USER_FIRST_MISSION_OBJECT && ref <= USER_LAST_MISSION_OBJECT; }

// The type of a reference, 0 for none.
uint16_t TypeOf(int32_t ref) {
  if (ref >= 0 && ref < (int32_t)FLIGHTOBJ_SLOTS) return g_objectTable[ref].type;
  if (MissionObject(ref)) return g_missionObjects[ref - USER_FIRST_MISSION_OBJECT].missionType;
  return 0;
}

// Row `row` (0 forward, 1 and 2 the side and up axes) of the orientation
// times the vector, each product truncated on its own before the sum; the
// DOS engine keeps each product to 16 bits.
int32_t Dot(const KsFlightObject& o, int row, const int16_t d[3], bool dos) {
  // The row is read as an array starting at its first field, so the three components of each row
  // must stay adjacent 16-bit fields in KsFlightObject.
  const int16_t* r = row == 0 ? &o.forwardX : row == 1 ? &o.axis2X : &o.axis3X;
  int32_t sum = 0;
  for (int axis = 0; axis < 3; ++axis) {
    // The components are fractions of 32768 and the shift rounds down: 32767 * 1000 gives 999, but
    // -32767 * 1000 gives -1000. Summing before shifting would change scores slightly.
    int32_t product = (r[axis] * d[axis]) >> 15;
    sum += dos ? static_cast<int16_t>(product) : product;
  }
  return sum;
}

bool Live(uint32_t slot) { return slot < FLIGHTOBJ_CRAFT && g_objectTable[slot].type != 0; }

}  // namespace

void user_Message(int32_t number) { msg_messageprintf(static_cast<uint16_t>(number)); }
void user_Sound(int32_t effect, int32_t object) {
  KsFlightCues_Sound(effect, object);
}
void user_Radio(const KsCraftState* craft, int32_t reply) { msg_radiomessage(craft, static_cast<uint16_t>(reply)); }
void user_InitPlan(uint16_t slot, KsCraftState* craft) {
  // pai_initplan is given only the slot, so the current craft has to be set first; it stays set
  // afterwards.
  g_curCraft = craft;
  pai_initplan(slot);
}

KsCraftState* user_CraftOf(uint32_t slot) {
  if (!Live(slot)) return nullptr;
  int index = flightobj_craftindex(&g_objectTable[slot]);
  return index < 0 ? nullptr : &g_craftTable[index];
}

void user_BrokenReply(uint16_t system_template) {
  g_msgArgTable[0] = system_template;
  g_msgArgTable[1] = USER_TEMPLATE_BROKEN;
  user_Message(USER_MESSAGE_BROKEN);
}

// Returns 1 when the reference's score is within the window. A lower score is nearer the centre,
// and a score beyond the window is still stored.
int user_targetincross(uint16_t ref, uint16_t window) {
  KsPlayerFlightState& player = g_playerFlightState;
  KsFlightObject* self = player.object;
  if (!self) return 0;
  int16_t d[3];
  const int32_t position[3] = {self->x, self->y, self->z};
  if (MissionObject(ref)) {
    const KsMissionObject& mission = g_missionObjects[ref - USER_FIRST_MISSION_OBJECT];
    const int16_t at[3] = {mission.missionX, mission.missionY, mission.missionZ};
    // Mission objects are placed in units of 256 position units, so the player's position is
    // shifted down to match. This branch leaves g_targetRangeScore untouched.
    for (int axis = 0; axis < 3; ++axis)
      d[axis] = static_cast<int16_t>(at[axis] - static_cast<int16_t>(position[axis] >> 8));
  } else if (ref < FLIGHTOBJ_SLOTS) {
    g_targetRangeScore = RoughDistance(ref, player.slot);
    // Only ratios of the offsets count later, so the scale cancels out. Far objects need the
    // coarser shift to fit 16 bits: a difference of 0x100000 becomes 4096 with 8, but with 4 it
    // would be 65536 and wrap to 0. Near ones keep four more bits of precision.
    const int shift = g_targetRangeScore > 0x9ffff ? 8 : 4;
    const KsFlightObject& target = g_objectTable[ref];
    const int32_t at[3] = {target.x, target.y, target.z};
    for (int axis = 0; axis < 3; ++axis) {
      // The difference of two positions within +-2^24 fits 32 bits.
      d[axis] = static_cast<int16_t>((at[axis] - position[axis]) >> shift);
    }
  } else {
    return 0;
  }
  // Dot reads the orientation rows directly, so a stale orientation is rebuilt from pitch, heading
  // and roll before the first product.
  if (self->orientStale) {
    fview_calcrotatemove(self->pitch, self->heading, self);
    fview_calcrotateorient(self->roll, 0, self);
  }
  const bool dos = KsFlightTypes_Dos() != 0;
  const int32_t depth = Dot(*self, 0, d, dos);
  // Behind the player, or level with the eye: never in the sights.
  if (depth <= 0) return 0;
  int32_t lateral = Dot(*self, 1, d, dos), vertical = Dot(*self, 2, d, dos);
  lateral = lateral < 0 ? -lateral : lateral;
  vertical = vertical < 0 ? -vertical : vertical;
  int32_t score;
  if (dos) {
    score = KS_DOS(sight_score)(lateral, vertical, depth);
  } else {
    // Depth is positive here, so the division is defined. With lateral 100, vertical 50 and depth
    // 1000, h is 25 and v is 12; v is weighted by about 0.91 to 10, and the score is 35, inside a
    // window of 50. The largest score that passes both limits is 160 + 90 = 250.
    const int32_t h = (lateral * 256 + 128) / depth;
    const int32_t v = (vertical * 256 + 128) / depth;
    if (h > USER_SIGHT_WIDTH || v > USER_SIGHT_HEIGHT) return 0;
    score = h + ((v * 59578) >> 16);
  }
  g_targetAngleScore = static_cast<uint16_t>(score);
  return window >= score ? 1 : 0;
}

// Returns the reference nearest the crosshair, or -1. The strict comparison keeps the first of
// equal scores, so a lower slot wins, and an object slot wins over a mission object.
int32_t user_picktarget(void) {
  const uint16_t player = g_playerFlightState.slot;
  int32_t choice = -1;
  uint16_t best = 0;
  for (uint16_t slot = 0; slot < FLIGHTOBJ_SLOTS; ++slot) {
    const uint16_t type = g_objectTable[slot].type;
    if (!type || slot == player || !KsFlightTypes_Targetable(type)) continue;
    // The test must stay on the left: it writes the score that the right side compares.
    if (user_targetincross(slot, USER_PICK_WINDOW) && (choice < 0 || g_targetAngleScore < best)) {
      choice = slot;
      best = g_targetAngleScore;
    }
  }
  for (uint16_t n = 0; n < FLIGHTOBJ_MISSION_OBJECTS; ++n) {
    const uint16_t ref = static_cast<uint16_t>(USER_FIRST_MISSION_OBJECT + n);
    const uint16_t type = TypeOf(ref);
    if (!type || !KsFlightTypes_Targetable(type)) continue;
    if (user_targetincross(ref, USER_PICK_WINDOW) && (choice < 0 || g_targetAngleScore < best)) {
      choice = ref;
      best = g_targetAngleScore;
    }
  }
  return choice;
}

// Walks the ring one reference at a time, with a step of 1 or -1. From 115 a step of 1 leads to
// 0x3800, and from 0x3800 a step of -1 leads back to 115. The 180 steps cover 116 slots and 64
// mission objects, so the starting reference is tried last and is returned if nothing else
// qualifies.
int32_t user_picknexttarget(int32_t from, int32_t step) {
  const int32_t player = g_playerFlightState.slot;
  int32_t ref = from;
  for (int i = 0; i < USER_NEXT_TARGET_STEPS; ++i) {
    ref += step;
    // The object slots and the mission objects form one ring; a reference
    // outside both (none, or between them) enters the ring in the step's
    // direction.
    if (ref < 0) {
      ref = USER_LAST_MISSION_OBJECT;
    } else if (ref > USER_LAST_MISSION_OBJECT) {
      ref = 0;
    } else if (ref >= (int32_t)FLIGHTOBJ_SLOTS && ref < USER_FIRST_MISSION_OBJECT) {
      ref = step > 0 ? USER_FIRST_MISSION_OBJECT : (int32_t)FLIGHTOBJ_SLOTS - 1;
    }
    if (ref == player) continue;
    const uint16_t type = TypeOf(ref);
    if (!type || !KsFlightTypes_Targetable(type)) continue;
    // Slots from here up have no craft state to check. Below, a craft of kind 0 with status 3 or 4
    // is passed over.
    if (ref >= (int32_t)FLIGHTOBJ_CRAFT) return ref;
    const KsFlightObject& object = g_objectTable[ref];
    const KsCraftState* craft = user_CraftOf(static_cast<uint32_t>(ref));
    if (object.kind != 0 || !craft || (craft->craftStatus != 3 && craft->craftStatus != 4)) return ref;
  }
  return -1;
}

void user_setnewtarget(uint16_t ref) {
  KsPlayerFlightState& player = g_playerFlightState;
  KsCraftState* craft = player.craft;
  // Checked before the reference, so a failed targeting system is reported even when the target
  // would not have changed.
  if (!craft || !(craft->ionSystemFlags & KS_CRAFT_SYSTEM_TARGETING)) {
    user_BrokenReply(USER_TEMPLATE_TARGETING_COMPUTER);
    return;
  }
  if (ref == KS_FLIGHT_WORLD_NO_OBJECT || ref == player.target) return;
  user_Sound(USER_SOUND_TARGET, -1);
  // Lock progress belongs to the old target, so state and timer restart with the new one. Choosing
  // the current target again returned earlier and keeps its lock.
  player.target = ref;
  player.lockState = 0;
  craft->lockTimer = 0;
  // The target is already set; from here on a return only drops the announcement.
  if (!(craft->systemFlags & 0x01) || g_flightCamera.panelView != 19 || ref >= FLIGHTOBJ_CRAFT) return;
  const KsCraftState* target = user_CraftOf(ref);
  if (!target) return;
  const KsCraftTypeDef* row = spec_definition(target->definition);
  msg_addmessageptr(0, row ? row->name : "");
  const uint8_t group = target->flightGroup;
  const bool known = group < CREATE_FLIGHT_GROUPS;
  const bool reveal = known && user_CanRevealCraftIdentity(ref, target);
  // A group of one craft is announced without a number, so its name takes argument 1. Otherwise
  // argument 1 holds the number and the name moves to 2. A group index out of range takes the
  // numbered form and is never used to index the table.
  const uint16_t name_argument = known && g_missionFlightGroups[group].craftCount < 2 ? 1 : 2;
  if (reveal)
    msg_addmessageptr(name_argument, g_missionFlightGroups[group].name);
  else
    g_msgArgTable[name_argument] = USER_TEMPLATE_UNKNOWN_GROUP;
  if (name_argument == 1) {
    g_msgArgTable[2] = USER_TEMPLATE_HAS_BEEN_TARGETED;
    user_Message(USER_MESSAGE_TARGETED);
  } else {
    // The ordinal counts from 0, so the first craft is announced as 1.
    g_msgArgTable[1] = static_cast<uint16_t>(target->ordinal + 1);
    g_msgArgTable[3] = USER_TEMPLATE_HAS_BEEN_TARGETED;
    user_Message(USER_MESSAGE_TARGETED_NUMBERED);
  }
}

// Considers craft of another side whose AI target is the player, and returns the no-object value
// if there are none. At equal distance the lower slot wins.
uint16_t user_findclosestattacker(void) {
  const KsPlayerFlightState& player = g_playerFlightState;
  const uint8_t side = player.object ? player.object->iff : 0;
  const bool dos = KsFlightTypes_Dos() != 0;
  uint16_t found = KS_FLIGHT_WORLD_NO_OBJECT;
  uint32_t nearest = 0;
  for (uint16_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    const KsCraftState* craft = user_CraftOf(slot);
    if (slot == player.slot || !craft || g_objectTable[slot].iff == side || craft->aiTarget != player.slot) continue;
    // Outside the DOS rules, a craft with no system flags left does not count as an attacker.
    if (!dos && craft->ionSystemFlags == 0) continue;
    const uint32_t distance = RoughDistance(slot, player.slot);
    if (found == KS_FLIGHT_WORLD_NO_OBJECT || distance < nearest) {
      found = slot;
      nearest = distance;
    }
  }
  return found;
}

void user_assigntarget(uint16_t ref, int16_t reply) {
  const KsPlayerFlightState& player = g_playerFlightState;
  const uint8_t side = player.object ? player.object->iff : 0;
  if (ref < FLIGHTOBJ_CRAFT) {
    // The group is never sent against a craft of the player's own side.
    if (g_objectTable[ref].iff == side) return;
  } else if (!KsFlightTypes_Dos() && ref != USER_IGNORE_TARGET) {
    return;
  }
  for (uint16_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    KsCraftState* craft = user_CraftOf(slot);
    if (slot == player.slot || !craft || g_objectTable[slot].iff != side || craft->flightGroup != player.flightGroup)
      continue;
    // A craft still arriving from hyperspace keeps its think interval in the
    // assigned-target field until it arrives: it is not given the target.
    if (pai_thinkintervalparked(craft)) continue;
    // A waiting craft gets its saved plan back first. The target is stored after the plan is set
    // up, so the order stands whatever that setup leaves in the field.
    if (craft->aiPlan == USER_PLAN_WAITING) {
      craft->aiPlan = craft->savedAiPlan;
      user_InitPlan(slot, craft);
    }
    craft->assignedTarget = ref;
    // Sent once for each craft that takes the order, so three wingmen give three replies.
    user_Radio(craft, reply);
  }
}

// A null state is allowed and leaves the decision to the object's genus; a slot out of range can
// pass only through an identified state.
int user_CanRevealCraftIdentity(uint16_t slot, const KsCraftState* state) {
  if (state && state->identified) return 1;
  return slot < FLIGHTOBJ_SLOTS && g_objectTable[slot].genus == 0 ? 1 : 0;
}
