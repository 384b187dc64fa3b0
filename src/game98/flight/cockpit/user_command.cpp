/*
 * Turns the current action key into one command for the player's craft, camera, target or wingmen,
 * then lets the flight controls take their step. The entry point at the end handles hyperspace
 * first, conditions the stick input and hands the key to a dispatcher, whose zero result ends the
 * frame before the control step. Handlers work directly on the shared player state, flight camera
 * and current action key, so an earlier handler's change is seen by whatever runs later in the
 * frame. During playback, view keys are swallowed, and commands that would leave the flight apply
 * recorded results instead.
 */
#include "game98/flight/cockpit/user_command.h"

#include <cstring>

#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/cockpit_shell.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/user_target.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/fediskio_pilot.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/motion/player_controls.h"
#include "game98/flight/picture/anim.h"
#include "game98/flight/picture/ks.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/config/preferences.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_input.h"
#include "port/input/flight_controls.h"
#include "port/record/recording_file.h"
#include "port/record/replay_io.h"
#include "port/world/player_timing.h"

// Indexed by view code less 48. Despite the name, View passes these as the heading offset, the
// second argument of SetViewAngles. Codes 48 and 53 have cases of their own there, so entries 0
// and 5 are not read by it.
const uint16_t g_viewKeyPitchAngles[10] = {0, 0xa000, 0x8000, 0x6000, 0xc000, 0, 0x4000, 0xe800, 0, 0x1800};
// Cockpit view numbers under the same index. The eight direction entries stay within 0..7, so
// adding an elevation of 8 selects the matching raised view in 8..15.
const uint8_t g_viewKeyHudStateOffsets[10] = {0, 3, 4, 5, 2, 16, 6, 1, 0, 7};
// Set to 1 when playback has taken a recorded screen or options visit in place of opening it.
// Nothing here clears it.
uint8_t g_replayUiEventConsumed;

namespace {

enum : uint8_t { kSystemHyperdrive = 0x80 };
enum : uint16_t {
  kTemplateLaser = 29,
  kTemplateTorpedoLauncher = 31,
  kTemplateMissileLauncher = 32,
  kTemplateEjection = 34,
  kTemplateShield = 35,
  kTemplateHyperdrive = 36,
  kFirstWarheadType = 141,  // warhead templates are the type less this
  kMissileType = 150,
};

KsPlayerFlightState& Player() { return g_playerFlightState; }
KsFlightCameraState& Camera() { return g_flightCamera; }

void Click() { user_Sound(USER_SOUND_CLICK, -1); }

// The argument goes into the table before the message is raised, and only the first entry is
// written.
void Say(int32_t number, uint16_t argument) {
  g_msgArgTable[0] = argument;
  user_Message(number);
}

// The flight's end request: the low byte is the end state, the high byte
// the request flag.
void EndRequest(uint16_t request) {
  // For example, a request of 0x0102 stores end state 2 and request flag 1.
  g_missionRuntimeState.flightEndState = static_cast<uint8_t>(request & 0xff);
  g_missionRuntimeState.flightEndRequested = static_cast<uint8_t>(request >> 8);
}

void EndMission() {
  user_checkreplaycamera();
  EndRequest(USER_END_MISSION);
}

// False without a craft as well as when the system's bit is clear, so code past a successful test
// may dereference the craft.
bool Works(uint8_t system) {
  const KsCraftState* craft = Player().craft;
  return craft && (craft->ionSystemFlags & system);
}

// Panel views are switched under this test. Looking from another object or from outside may change
// the angles but must leave the cockpit panel alone.
bool InCockpit() { return Camera().target == Player().slot && !Camera().externalView; }

// Angles are 16-bit and wrap, so the cast keeps the bit pattern: 0xe800 is stored as -6144.
void SetViewAngles(uint16_t pitch, uint16_t yaw) {
  Camera().pitchOffset = static_cast<int16_t>(pitch);
  Camera().headingOffset = static_cast<int16_t>(yaw);
}

// The pilot view and view angles the camera comes back to.
void SaveView() {
  // Callers run this before user_resetview, and only while the camera is still on the player's
  // craft, so that another object's view does not replace the pilot's.
  KsFlightCameraState& camera = Camera();
  camera.viewBytes[USER_CAMERA_SAVED_VIEW] = camera.panelView;
  camera.viewWords[0] = camera.pitchOffset;
  camera.viewWords[1] = camera.headingOffset;
}

// Elevation is toggled here by flipping bit 8. From 0 it becomes 8, which serves both as the
// offset to the raised panel views and, times 1024, as a pitch of 8192.
uint8_t& Elevation() { return Camera().viewBytes[USER_CAMERA_ELEVATION]; }

// An unknown definition yields a zeroed row rather than null, so callers read strengths and rates
// of 0 without a check.
const KsCraftTypeDef* Row(uint32_t definition) {
  static const KsCraftTypeDef kNone = {};
  const KsCraftTypeDef* row = spec_definition(static_cast<int32_t>(definition));
  return row ? row : &kNone;
}

void SetThrottles(uint16_t value) {
  KsCraftState* craft = Player().craft;
  if (!craft) return;
  // The cap keeps the writes within the first four throttle entries whatever the engine count
  // says.
  const uint32_t engines = Player().engineCount < 4 ? Player().engineCount : 4;
  for (uint32_t i = 0; i < engines; ++i) craft->engineThrottle[i] = value;
}

void StepThrottles(int32_t step) {
  KsCraftState* craft = Player().craft;
  if (!craft) return;
  const uint32_t engines = Player().engineCount < 4 ? Player().engineCount : 4;
  for (uint32_t i = 0; i < engines; ++i) {
    // The sum is clamped in 32 bits before narrowing. Without that, 65535 + 2048 would wrap to
    // 2047 and a step up would nearly cut the engines.
    int32_t value = craft->engineThrottle[i] + step;
    craft->engineThrottle[i] = static_cast<uint16_t>(value < 0 ? 0 : value > 0xffff ? 0xffff : value);
  }
}

void ThrottlePreset(uint16_t value, uint16_t text) {
  SetThrottles(value);
  user_Sound(USER_SOUND_THROTTLE, -1);
  Say(80, text);
}

// Sets the throttle to the ratio of the target's speed to the craft's own attainable speed.
// Mission objects mean a full stop, other non-craft slots full throttle, both without a message.
void MatchSpeed() {
  const uint16_t target = Player().target;
  KsCraftState* craft = Player().craft;
  if (target == KS_FLIGHT_WORLD_NO_OBJECT || !craft) return;
  if (target >= USER_FIRST_MISSION_OBJECT) {
    SetThrottles(0);
    return;
  }
  if (target >= FLIGHTOBJ_CRAFT) {
    if (target < FLIGHTOBJ_SLOTS) SetThrottles(0xffff);
    return;
  }
  // Attainable speed depends on the recharge settings. Each step away from a combined 4 is worth
  // 8192 of 65536, an eighth of the top speed: settings 0 and 0 give one and a half times top, 2
  // and 2 give exactly top, 4 and 4 give half.
  const int32_t power = 4 - (craft->shieldRecharge + craft->laserRecharge);
  const uint16_t top = static_cast<uint16_t>(craft->maxSpeed < 0 ? 0 : craft->maxSpeed);
  const int32_t change = math2_fraction(static_cast<uint16_t>((power < 0 ? -power : power) * 8192), top);
  const int32_t adjusted = top + (power < 0 ? -change : change);
  const int32_t speed = g_objectTable[target].speed;
  // The ratio is formed only when the target is slower, which keeps it below one and within 16
  // bits. A target at or above the attainable speed gets full throttle and the other message.
  if (speed < adjusted) {
    SetThrottles(math2_percentage(static_cast<uint16_t>(speed), static_cast<uint16_t>(adjusted)));
    user_Message(172);
  } else {
    SetThrottles(0xffff);
    user_Message(173);
  }
}

int16_t Clamp16(int32_t value) { return static_cast<int16_t>(value > 32767 ? 32767 : value < -32768 ? -32768 : value); }

// Trades laser charge for shield at 8 points per unit, at most 100 units per press. Mode 0 feeds
// the front, mode 2 the rear, and otherwise each unit is split 4 and 4.
void LasersToShields() {
  KsCraftState& craft = *Player().craft;
  if (!(craft.ionSystemFlags & KS_CRAFT_SYSTEM_SHIELD)) {
    user_BrokenReply(kTemplateShield);
    return;
  }
  const int32_t strength = Row(Player().craftDefinition)->frontShield;
  int32_t room = craft.shieldMode == 0   ? 2 * strength - craft.shield[0]
                 : craft.shieldMode == 2 ? 2 * strength - craft.shield[1]
                                         : 4 * strength - (craft.shield[0] + craft.shield[1]);
  // Room is held to 0..800 and then rounded down to whole units. With a strength of 400 and a
  // front shield of 500 in mode 0, room is 300, so at most 37 units move and add 296 points.
  room = room > 800 ? 800 : room < 0 ? 0 : room;
  const int32_t units = room / 8;
  // Besides skipping a pointless transfer, this keeps the modulo below from dividing by zero when
  // the craft has no guns.
  if (units == 0 || craft.gunCount == 0) return;
  int32_t moved = 0;
  const uint32_t guns = craft.gunCount < FLIGHTOBJ_HARDPOINTS ? craft.gunCount : (uint32_t)FLIGHTOBJ_HARDPOINTS;
  // Guns are drained in turn, one unit each, so the loss is spread evenly. An empty gun still uses
  // up a step, which ends the loop when the guns run dry before the wanted units have moved.
  for (uint32_t step = 0, gun = 0; step < 100 && moved < units; ++step, gun = (gun + 1) % guns) {
    KsCraftHardpoint& point = craft.hardpoint[gun];
    if (point.charge == 0) continue;
    --point.charge;
    if (craft.shieldMode == 0) {
      craft.shield[0] = Clamp16(craft.shield[0] + 8);
    } else if (craft.shieldMode == 2) {
      craft.shield[1] = Clamp16(craft.shield[1] + 8);
    } else {
      craft.shield[0] = Clamp16(craft.shield[0] + 4);
      craft.shield[1] = Clamp16(craft.shield[1] + 4);
    }
    ++moved;
  }
  Click();
  user_Message(94);
}

// The reverse trade, 8 shield points per unit of charge. The mode picks the face that pays; in the
// split mode each face is asked for half.
void ShieldsToLasers() {
  KsCraftState& craft = *Player().craft;
  const uint32_t guns = craft.gunCount < FLIGHTOBJ_HARDPOINTS ? craft.gunCount : (uint32_t)FLIGHTOBJ_HARDPOINTS;
  int32_t need = 0;
  // Sums the charge missing up to 127 per gun; a gun above 127 counts as full. Guns at 117 and 127
  // need 10 units, hence 80 points, or 40 from each face in the split mode.
  for (uint32_t gun = 0; gun < guns; ++gun) need += 127 - (craft.hardpoint[gun].charge < 127 ? craft.hardpoint[gun].charge : 127);
  need = (need < 100 ? need : 100) * 8;
  // Takes no more than the face holds and returns the amount really taken. A negative shield gives
  // nothing and is left as it is.
  auto take = [](int16_t& shield, int32_t wanted) {
    const int32_t available = shield > 0 ? shield : 0;
    const int32_t taken = wanted < available ? wanted : available;
    shield = static_cast<int16_t>(shield - taken);
    return taken;
  };
  int32_t taken;
  if (craft.shieldMode == 0)
    taken = take(craft.shield[0], need);
  else if (craft.shieldMode == 2)
    taken = take(craft.shield[1], need);
  else
    taken = take(craft.shield[0], need / 2) + take(craft.shield[1], need / 2);
  int32_t units = taken / 8;
  // With no guns the need is zero and so are the units, so this return also protects the modulo
  // below from a zero divisor.
  if (units == 0) return;
  for (uint32_t step = 0, gun = 0; step < 100 && units > 0; ++step, gun = (gun + 1) % guns) {
    KsCraftHardpoint& point = craft.hardpoint[gun];
    if (point.charge >= 127) continue;
    ++point.charge;
    --units;
  }
  Click();
  user_Message(93);
}

// Steps through front (0), split (1) and rear (2), redistributing the existing shield points.
// Points are moved, not created, so the total is unchanged.
void CycleShieldMode() {
  KsCraftState& craft = *Player().craft;
  if (!(craft.ionSystemFlags & KS_CRAFT_SYSTEM_SHIELD)) {
    user_BrokenReply(kTemplateShield);
    return;
  }
  const KsCraftTypeDef* row = Row(Player().craftDefinition);
  const int32_t front_strength = row->frontShield, rear_strength = row->rearShield;
  int32_t front = craft.shield[0], rear = craft.shield[1];
  craft.shieldMode = static_cast<uint8_t>((craft.shieldMode + 1) % 3);
  uint16_t text;
  if (craft.shieldMode == 0) {
    // The front takes from the rear up to twice its own strength, and what does not fit stays
    // behind. With strength 100, front 50 and rear 200, 150 points move, leaving 200 and 50. If
    // the front is already full or the rear is empty, nothing moves.
    int32_t room = 2 * front_strength - front;
    int32_t moved = rear < room ? rear : room;
    if (moved > 0) front += moved, rear -= moved;
    text = 14;
  } else if (craft.shieldMode == 2) {
    int32_t room = 2 * rear_strength - rear;
    int32_t moved = front < room ? front : room;
    if (moved > 0) rear += moved, front -= moved;
    text = 16;
  } else {
    const int32_t total = front + rear;
    if (total > 0) {
      const int32_t strengths = front_strength + rear_strength;
      // The split follows the two faces' strengths: equal strengths share 300 points about evenly.
      const uint16_t share = math2_percentage(static_cast<uint16_t>(front_strength < 0 ? 0 : front_strength),
                                              static_cast<uint16_t>(strengths < 0 ? 0 : strengths > 0xffff ? 0xffff : strengths));
      front = math2_fraction(static_cast<uint16_t>(total > 0xffff ? 0xffff : total), share);
      // The rear gets the remainder rather than a fraction of its own, so rounding in the front's
      // share loses no points.
      rear = total - front;
    }
    text = 15;
  }
  craft.shield[0] = Clamp16(front);
  craft.shield[1] = Clamp16(rear);
  Say(13, text);
  Click();
}

// Maps a launcher's warhead to its template number, for example type 150 to 9. The mask keeps the
// index to two launchers.
uint16_t WarheadTemplate(uint8_t launcher) {
  const uint16_t type = KsFlightTypes_CanonicalType(Player().craft->launcherType[launcher & 1]);
  return static_cast<uint16_t>(type - kFirstWarheadType);
}

// Walks laser systems and launchers as one ring. With two laser systems and one launcher the order
// is laser 0, laser 1, launcher 0, laser 0. A group with no counterpart wraps within itself.
void CycleWeaponGroup() {
  KsPlayerFlightState& player = Player();
  const KsCraftState& craft = *player.craft;
  uint8_t system = static_cast<uint8_t>(player.weaponSystem + 1);
  if (player.warheadsSelected == 1) {
    if (system >= craft.launcherCount) {
      system = 0;
      if (craft.laserSystemCount != 0) player.warheadsSelected = 0;
    }
  } else if (system >= craft.laserSystemCount) {
    system = 0;
    if (craft.launcherCount != 0) player.warheadsSelected = 1;
  }
  // The selection is stored before the system is tested, so a broken weapon can still be selected;
  // damage changes only the reply.
  player.weaponSystem = system;
  if (player.warheadsSelected == 1) {
    if (craft.ionSystemFlags & KS_CRAFT_SYSTEM_LAUNCHER)
      Say(5, WarheadTemplate(system));
    else
      user_BrokenReply(KsFlightTypes_CanonicalType(craft.launcherType[system & 1]) == kMissileType
                           ? kTemplateMissileLauncher
                           : kTemplateTorpedoLauncher);
  } else if (craft.ionSystemFlags & KS_CRAFT_SYSTEM_LASER) {
    user_Message(3 + (system & 3));
  } else {
    user_BrokenReply(static_cast<uint16_t>(kTemplateLaser + (system & 3)));
  }
  Click();
}

void CycleFiringMode() {
  KsPlayerFlightState& player = Player();
  KsCraftState& craft = *player.craft;
  if (player.warheadsSelected == 1) {
    const uint8_t launcher = player.weaponSystem & 1;
    // Bit 2 alone is toggled, leaving the launcher mode's other bits as they were.
    craft.launcherMode[launcher] ^= 2;
    Say((craft.launcherMode[launcher] & 2) ? 7 : 6, WarheadTemplate(launcher));
  } else {
    const uint8_t system = player.weaponSystem & 3;
    const KsCraftTypeDef* row = Row(craft.definition);
    uint8_t& mode = craft.fireMode[system];
    int32_t message;
    // A system with four linked weapons goes 1, 2, 3, 1; others skip 2 and alternate between 1 and
    // 3. An unexpected value falls through to 1.
    if (mode == 1) {
      mode = row->weaponLinks[system] == 4 ? 2 : 3;
      message = mode == 2 ? 11 : 12;
    } else if (mode == 2) {
      mode = 3;
      message = 12;
    } else {
      mode = 1;
      message = 10;
    }
    // The gun sequence restarts at the system's first weapon, so the new mode does not continue
    // from the old one's position.
    craft.nextGun[system] = row->weaponFirst[system];
    user_Message(message);
  }
  Click();
}

// The setting runs 0..4 and wraps. The text argument follows it, so a press at 4 stores 0 and
// names text 19.
void CycleRecharge(uint8_t& setting, int32_t message) {
  setting = static_cast<uint8_t>((setting + 1) % 5);
  Say(message, static_cast<uint16_t>(19 + setting));
}

void Tessfolds() {
  KsPlayerFlightState& player = Player();
  if (!player.object || !player.craft) return;
  const uint16_t type = player.object->type;
  if (type != 1 && type != KsFlightTypes_ObjectType(4)) return;
  uint8_t& fold = player.craft->foldState;
  // Bit 2 flips with each press and bit 1 is set every time: from 0 the state becomes 3, then 1,
  // then 3 again. The message goes by the new bit 2.
  fold = static_cast<uint8_t>((fold ^ 2) | 1);
  user_Sound(USER_SOUND_TESSFOLDS, player.slot);
  user_Message((fold & 2) ? 89 : 88);
}

// Starts the jump or, on a course, ends the mission. It only arms the sequence: from the next
// frame on, user_inputforplane sees the flag and runs the animation instead of dispatching
// commands.
void Hyperspace() {
  if (g_missionRuntimeState.courseActive) {
    EndMission();
    return;
  }
  if (!Works(kSystemHyperdrive)) {
    user_BrokenReply(kTemplateHyperdrive);
    return;
  }
  // The queue is emptied first so that the clearing does not remove the jump message itself.
  msg_clearmessagequeue();
  user_Message(42);
  g_hyperspaceflag = 1;
  // Lets the same key cancel the jump while the hyperspace flag is still 1.
  g_hyperspaceAbortAndCollisionsAllowed = 1;
  // The camera returns to the forward cockpit view, from wherever it was, before the sequence
  // begins.
  KsFlightCameraState& camera = Camera();
  camera.target = Player().slot;
  camera.externalView = 0;
  camera.manual = 0;
  panelrts_setnewpilotview(0);
  SetViewAngles(0, 0);
  g_playerHyperspaceElapsedTicks = 0;
  Click();
}

void Eject() {
  if (g_missionRuntimeState.courseActive) {
    EndMission();
    return;
  }
  if (g_hyperspaceflag || g_replayviewmode) return;
  if (!Works(KS_CRAFT_SYSTEM_EJECTION)) {
    user_BrokenReply(kTemplateEjection);
    return;
  }
  KsPlayerFlightState& player = Player();
  const bool rescued = (g_missionHeader.flags & 1) || user_isrescued(player.slot);
  // Writes the end state without the request flag, so this line by itself does not ask for the
  // flight to end.
  g_missionRuntimeState.flightEndState = rescued ? 2 : 1;
  fediskio_updatepilotrecord(player.slot, rescued ? 0 : 1, 1);
  user_ejectcamera();
  // The empty craft tumbles and explodes a few seconds later.
  KsFlightObject* object = player.object;
  KsCraftState* craft = player.craft;
  if (!object || !craft) return;
  const uint32_t most = Row(craft->definition)->maxRollRate;
  // The roll rate starts in 8192..24575 and is halved until the craft type allows it: 20000
  // against a limit of 6000 becomes 10000, then 5000. A limit of 0 still ends the loop, at rate 0.
  uint32_t rate = (math2_getrandom() & 0x3fff) + 8192;
  while (rate > most) rate /= 2;
  object->rollRate = static_cast<int16_t>(rate);
  craft->craftStatus = 3;
  // A delay of 3 to 6 whole seconds, in ticks.
  object->timer = static_cast<int16_t>((3 + (math2_getrandom() & 3)) * KS_FLIGHT_TICKS_PER_SECOND);
}

// Answers the pending question, if there is one: 1 targets the inbound warhead, 2 ends the
// mission. Other values do nothing.
void Confirm() {
  KsPlayerFlightState& player = Player();
  if (player.pendingQuestion == 1) {
    player.target = player.inboundWarheadSlot;
    // Lock state and timer are cleared with the change of target, so that progress on the old
    // target does not count for the new one. RecallPreset does the same.
    player.lockState = 0;
    if (player.craft) player.craft->lockTimer = 0;
    player.pendingQuestion = 0;
  } else if (player.pendingQuestion == 2) {
    EndMission();
  }
}

// The current target when it is a wingman that takes orders.
KsCraftState* Wingman(bool any_genus) {
  const uint16_t target = Player().target;
  KsCraftState* craft = target < FLIGHTOBJ_CRAFT ? user_CraftOf(target) : nullptr;
  if (!craft || !Player().object) return nullptr;
  const KsFlightObject& object = g_objectTable[target];
  if (object.iff != Player().object->iff) return nullptr;
  // A status report is asked of any friendly craft; the tests below apply to real orders.
  if (any_genus) return craft;
  if (object.genus == 3 || object.genus == 4 || craft->ionSystemFlags == 0) return nullptr;
  return craft;
}

// Carries out one wingman order. A plan change is followed by user_InitPlan before the radio
// answer, and a craft that cannot take the order is passed over silently.
void Order(uint16_t code) {
  KsCraftState* craft = Wingman(code == 82);
  if (!craft) return;
  const uint16_t slot = Player().target;
  switch (code) {
    case 69:
      // A wingman still arriving from hyperspace keeps its think interval in
      // the assigned-target field; the evade request would become its think
      // interval on arrival. It takes no request until it has arrived.
      if (pai_thinkintervalparked(craft)) break;
      // A waiting wingman first gets its saved plan back, so the evade request goes to a craft
      // that is no longer parked in the waiting plan.
      if (craft->aiPlan == USER_PLAN_WAITING) {
        craft->aiPlan = craft->savedAiPlan;
        user_InitPlan(slot, craft);
      }
      craft->assignedTarget = USER_ORDER_EVADE;
      user_Radio(craft, 114);
      break;
    case 71:
      if (craft->aiPlan != USER_PLAN_WAITING) break;
      craft->aiPlan = craft->savedAiPlan;
      user_InitPlan(slot, craft);
      user_Radio(craft, 116);
      break;
    case 72:
      if (craft->aiPlan != USER_PLAN_HOME && craft->aiPlan != 59) {
        craft->aiPlan = USER_PLAN_HOME;
        user_InitPlan(slot, craft);
      }
      user_Radio(craft, 112);
      break;
    case 87:
      // A wingman already waiting must be refused here: saving its plan again would overwrite the
      // saved one with the waiting plan, and code 71 could then never bring it back.
      if (craft->aiPlan == 57 || craft->aiPlan == 58 || craft->aiPlan == USER_PLAN_WAITING) break;
      craft->savedAiPlan = craft->aiPlan;
      craft->aiPlan = USER_PLAN_WAITING;
      user_InitPlan(slot, craft);
      user_Radio(craft, 115);
      break;
    case 82:
      // The bound check guards the table, and a plan outside it reports message 0.
      msg_reportmessage(craft, craft->aiPlan < PAI_PLANS ? g_aiPlanStatusMessageIds[craft->aiPlan] : 0);
      break;
    default:
      break;
  }
}

// A live object slot, or a mission object with a type.
bool Exists(uint16_t ref) {
  if (ref < FLIGHTOBJ_SLOTS) return g_objectTable[ref].type != 0;
  if (ref >= USER_FIRST_MISSION_OBJECT && ref <= USER_LAST_MISSION_OBJECT)
    return g_missionObjects[ref - USER_FIRST_MISSION_OBJECT].missionType != 0;
  return false;
}

void RecallPreset(uint16_t code) {
  // Codes 199..202 become keys 53..56, the same keys that storing a preset leaves behind. The
  // rewrite happens even if the recall is then refused.
  g_currentActionKey = static_cast<uint16_t>(code - 146);
  KsPlayerFlightState& player = Player();
  const uint16_t preset = player.targetPresets[code - 199];
  // The preset is a stored reference whose object may be gone by now, so it is checked before it
  // becomes the target.
  if (!Exists(preset)) return;
  if (!Works(KS_CRAFT_SYSTEM_TARGETING)) {
    user_BrokenReply(USER_TEMPLATE_TARGETING_COMPUTER);
    return;
  }
  user_Sound(USER_SOUND_TARGET, -1);
  player.target = preset;
  player.lockState = 0;
  player.craft->lockTimer = 0;
}

// Moves the camera to the next torpedo or missile the player has launched, wrapping round the
// projectile slots. If none is in flight the camera stays as it is.
void FollowWarhead() {
  KsPlayerFlightState& player = Player();
  KsFlightCameraState& camera = Camera();
  const uint16_t torpedo = KsFlightTypes_ObjectType(149), missile = KsFlightTypes_ObjectType(150);
  uint32_t slot = camera.target == player.slot ? FLIGHTOBJ_CRAFT - 1 : camera.target;
  // One pass over the projectile slots, starting after the one being followed. That one comes up
  // last, so a single warhead is simply found again.
  for (uint32_t step = 0; step < FLIGHTOBJ_GUIDANCE; ++step) {
    ++slot;
    if (slot < KS_FLIGHT_WORLD_FIRST_PROJECTILE || slot >= (uint32_t)KS_FLIGHT_WORLD_FIRST_PROJECTILE + (uint32_t)FLIGHTOBJ_GUIDANCE)
      slot = KS_FLIGHT_WORLD_FIRST_PROJECTILE;
    const KsFlightObject& object = g_objectTable[slot];
    if (!object.type || (object.type != torpedo && object.type != missile) || object.owner != player.slot) continue;
    // The pilot's view is saved only on leaving the player's craft; hopping from warhead to
    // warhead keeps that first saved view.
    if (camera.target == player.slot) {
      SaveView();
      camera.externalView = 0;
    }
    camera.target = static_cast<uint16_t>(slot);
    user_resetview();
    return;
  }
}

// The quick save before the flight leaves for an in-flight screen or its
// options, then the leaving. A quick save that fails keeps the flight going.
void QuickSaveAndLeave(uint16_t request) {
  if (KsReplayIo_CopyToSave(g_ReplaySaveGameFilename) && KsReplayIo_SaveBuffer())
    EndRequest(request);
  else
    user_Message(USER_MESSAGE_FILE_ERROR);
}

// 0 when the frame ends here.
int InFlightScreen(uint16_t request) {
  // On a course the request is ignored, but the controls still get their step.
  if (g_missionRuntimeState.courseActive) return 1;
  if (g_replayviewmode) {
    // Playback does not open the screen; it restores the repair priorities instead. Failure ends
    // the frame.
    if (!user_RestoreRepairPriorities()) return 0;
    g_replayUiEventConsumed = 1;
    return 1;
  }
  // The status snapshot is prepared before the quick save and the leaving.
  user_PrepareFlightStatusSnapshot();
  QuickSaveAndLeave(request);
  return 1;
}

// A recording's preference records are outside input: their detail bytes
// and volumes index the renderer's and the sound's tables, so values past
// those tables fail playback instead of being applied.
bool PreferencesInRange(const uint8_t* first, const uint8_t* second) {
  // These positions match the detail bytes Escape reads from the first record. The detail limit is
  // exclusive, while the volume limit below is inclusive.
  const int detail_bytes[3] = {4, 6, 7};
  for (int at : detail_bytes)
    if (first[at] >= USER_DETAIL_LEVELS) return false;
  return second[3] <= USER_VOLUME_STEPS && second[5] <= USER_VOLUME_STEPS;
}

// In live flight, saves and leaves for the options. In playback, reads the preferences from two
// consecutive input records and applies them, so the flight continues under the recorded settings.
int Escape() {
  if (!g_replayviewmode) {
    QuickSaveAndLeave(USER_END_OPTIONS);
    return 1;
  }
  // Both records are requested at once, because the second is reached by plain pointer arithmetic
  // from the first.
  const uint8_t* first = user_RequireRecord(2);
  if (!first) return 0;
  const uint8_t* second = first + KS_FLIGHT_INPUT_RECORD_SIZE;
  // Checked before the first assignment, so a rejected recording leaves the current preferences
  // untouched.
  if (!PreferencesInRange(first, second)) {
    user_FailPlayback();
    return 0;
  }
  g_replayUiEventConsumed = 1;
  g_unlimitedWeaponsEnabled = first[0];
  g_flightInvulnerabilityEnabled = first[1];
  g_flightDebrisPreference = first[2];
  g_flightBackdropsPreference = first[3];
  g_flightStarshipDetail = first[4];
  g_flightHighDetailStarfield = first[5];
  g_flightStarfighterDetail = first[6];
  g_flightGrimholdDetail = first[7];
  // The pointer and the replay count advance together, once per record; moving one without the
  // other would put them out of step.
  g_ReplayInputPointer += KS_FLIGHT_INPUT_RECORD_SIZE;
  user_nextreplaycount();
  g_flightCraftCollisionsEnabled = second[0];
  g_flightMarkingsPreference = second[1];
  g_flightMusicEnabled = second[2];
  g_flightMusicVolume = second[3];
  g_flightSfxEnabled = second[4];
  g_flightSfxVolume = second[5];
  // One byte packs two switches: bit 0 is digital sound and bit 1 is voice, so 2 means voice
  // alone.
  g_flightDigitalSoundEnabled = second[6] & 1;
  g_flightVoiceEnabled = (second[6] >> 1) & 1;
  g_flightEngineGlowPreference = second[7];
  g_ReplayInputPointer += KS_FLIGHT_INPUT_RECORD_SIZE;
  user_nextreplaycount();
  user_ApplyPreferences();
  return 1;
}

void NearestFighter() {
  const KsPlayerFlightState& player = Player();
  const uint8_t side = player.object ? player.object->iff : 0;
  uint16_t found = KS_FLIGHT_WORLD_NO_OBJECT;
  uint32_t nearest = 0;
  for (uint16_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    const KsCraftState* craft = user_CraftOf(slot);
    const KsFlightObject& object = g_objectTable[slot];
    // Candidates are live craft of genus 0 on another side, and the next test limits them to
    // status 0 or 6.
    if (slot == player.slot || !craft || object.genus != 0 || object.iff == side) continue;
    if (craft->craftStatus != 0 && craft->craftStatus != 6) continue;
    // The distance comes back through g_trig2PolarDistance, so it must be read before another
    // distance is computed. On a tie the lower slot wins.
    pai_distancebetween(player.slot, slot);
    if (found == KS_FLIGHT_WORLD_NO_OBJECT || g_trig2PolarDistance < nearest) {
      found = slot;
      nearest = g_trig2PolarDistance;
    }
  }
  user_setnewtarget(found);
}

void NextTarget(int32_t step) {
  const KsPlayerFlightState& player = Player();
  // With no current target the search resumes from the previous one instead of starting over.
  const uint16_t from = player.target != KS_FLIGHT_WORLD_NO_OBJECT ? player.target : player.previousTarget;
  user_setnewtarget(static_cast<uint16_t>(user_picknexttarget(from, step)));
}

// Must list the same codes View handles. A code missing here would never reach View, and the
// listed ones are kept from the command switch in Dispatch.
bool ViewCommand(uint16_t code) {
  switch (code) {
    case 46: case 194: case 47: case 189: case 197: case 48: case 178: case 63: case 190: case 198:
    case 195: case 196:
      return true;
    default:
      return code >= 49 && code <= 57;
  }
}

void View(uint16_t code) {
  KsFlightCameraState& camera = Camera();
  KsPlayerFlightState& player = Player();
  switch (code) {
    case 46:
    case 194:
      if (InCockpit()) {
        panelrts_setnewpilotview(camera.panelView == USER_PILOT_VIEW_NO_COCKPIT ? 0 : (int32_t)USER_PILOT_VIEW_NO_COCKPIT);
        SetViewAngles(0, 0);
      }
      return;
    case 47:
    case 189:
    case 197:
      camera.externalView = camera.externalView ? 0 : 1;
      // Saved only when going outside from the player's own craft, before the view is reset.
      if (camera.externalView && camera.target == player.slot) SaveView();
      user_resetview();
      return;
    case 48:
    case 178:
      if (camera.panelView < 16) {
        // The elevation and the panel view flip the same bit, which keeps angle and cockpit
        // picture in agreement. Views of 16 and up have no raised pair, so there only an external
        // camera responds.
        Elevation() ^= 8;
        camera.pitchOffset = static_cast<int16_t>(Elevation() * 1024);
        if (InCockpit()) panelrts_setnewpilotview(camera.panelView ^ 8);
      } else if (camera.externalView) {
        Elevation() ^= 8;
        camera.pitchOffset = static_cast<int16_t>(Elevation() * 1024);
      }
      return;
    case 53:
      SetViewAngles(0x4000, 0);
      if (InCockpit()) panelrts_setnewpilotview(16);
      return;
    case 63:
    case 190:
    case 198:
      if (camera.externalView) camera.manual = camera.manual ? 0 : 1;
      Click();
      return;
    case 195:
      if (camera.target != player.slot) {
        // Read before the reset, so a pilot who flew without the cockpit gets that view back and
        // not the forward panel.
        const bool no_cockpit = camera.panelView == USER_PILOT_VIEW_NO_COCKPIT;
        camera.target = player.slot;
        camera.externalView = 0;
        user_resetview();
        panelrts_setnewpilotview(no_cockpit ? (int32_t)USER_PILOT_VIEW_NO_COCKPIT : 0);
      }
      return;
    case 196:
      FollowWarhead();
      return;
    default:
      break;
  }
  if (code >= 49 && code <= 57) {
    // Code 57 with elevation 8 gives panel view 7 + 8 = 15, pitch 8192 and heading 0x1800; code 50
    // unraised gives view 4 and heading 0x8000.
    if (InCockpit()) panelrts_setnewpilotview(g_viewKeyHudStateOffsets[code - 48] + Elevation());
    SetViewAngles(static_cast<uint16_t>(Elevation() * 1024), g_viewKeyPitchAngles[code - 48]);
  }
}

// One command; 0 when the frame ends here without the control step.
int Dispatch(uint16_t code) {
  KsPlayerFlightState& player = Player();
  KsCraftState* craft = player.craft;
  // The held view keys count as the plain ones, also for what follows.
  if (code >= 179 && code <= 187) {
    // Codes 179..187 map onto 49..57. The global is rewritten too, since later code reads it
    // rather than this local.
    code = static_cast<uint16_t>(code - 130);
    g_currentActionKey = code;
  }
  if (ViewCommand(code)) {
    // View keys are used up in playback without moving the flight camera, and the control step
    // still runs.
    if (!g_replayviewmode) View(code);
    return 1;
  }
  // The handlers below dereference the player's craft without a test of their own and rely on this
  // return.
  if (!craft) return 1;
  switch (code) {
    case 8: ThrottlePreset(0xffff, 84); break;
    // The two middle presets, 0x5555 and 0xaaaa, are one and two thirds of full throttle.
    case 91: ThrottlePreset(0x5555, 82); break;
    case 92: ThrottlePreset(0, 81); break;
    case 93: ThrottlePreset(0xaaaa, 83); break;
    case 43:
    case 61:
      // A step is 1/32 of the range, so 32 presses take the throttles from zero to full.
      StepThrottles(2048);
      Click();
      break;
    case 45:
      StepThrottles(-2048);
      Click();
      break;
    case 13: MatchSpeed(); break;
    case 27: return Escape();
    case 32: Confirm(); break;
    case 39:
    case 216: LasersToShields(); break;
    case 59:
    case 215: ShieldsToLasers(); break;
    case 115: CycleShieldMode(); break;
    case 119: CycleWeaponGroup(); break;
    case 120: CycleFiringMode(); break;
    case 203:
      if (Works(KS_CRAFT_SYSTEM_LASER)) {
        CycleRecharge(craft->laserRecharge, 17);
      } else {
        // A broken laser system still takes the new setting.
        craft->laserRecharge = static_cast<uint8_t>((craft->laserRecharge + 1) % 5);
        user_BrokenReply(kTemplateLaser);
      }
      Click();
      break;
    case 204:
      // Unlike the laser setting, the shield setting stays put while its system is broken.
      if (Works(KS_CRAFT_SYSTEM_SHIELD)) {
        CycleRecharge(craft->shieldRecharge, 18);
        Click();
      } else {
        user_BrokenReply(kTemplateShield);
      }
      break;
    case 65:
      if (player.target != KS_FLIGHT_WORLD_NO_OBJECT) user_assigntarget(player.target, 117);
      break;
    case 67: {
      const uint16_t attacker = user_findclosestattacker();
      if (attacker != KS_FLIGHT_WORLD_NO_OBJECT) user_assigntarget(attacker, 113);
      break;
    }
    case 73: user_assigntarget(USER_IGNORE_TARGET, 118); break;
    case 69:
    case 71:
    case 72:
    case 82:
    case 87: Order(code); break;
    case 98: return InFlightScreen(USER_END_BRIEFING);
    case 100: return InFlightScreen(USER_END_DAMAGE);
    case 109: return InFlightScreen(USER_END_MAP);
    case 101: user_setnewtarget(user_findclosestattacker()); break;
    case 102: Tessfolds(); break;
    case 104: Hyperspace(); break;
    case 105:
      player.commandToggle = player.commandToggle ? 0 : 1;
      g_hudCachedTargetObjectIdx = 0xFFFE;  // names no object: the target display draws afresh
      Click();
      Say(85, static_cast<uint16_t>(86 + player.commandToggle));
      break;
    case 111: player.target = KS_FLIGHT_WORLD_NO_OBJECT; break;
    case 114: NearestFighter(); break;
    case 116: NextTarget(1); break;
    case 121: NextTarget(-1); break;
    case 117:
    case 155: user_setnewtarget(static_cast<uint16_t>(user_picktarget())); break;
    case 131: {
      // Cycles 0, 1, 2, 3 and back to 0, with the message text following as 38..41.
      const uint8_t preset = static_cast<uint8_t>(g_flightGraphicsDetailPreset >= 3 ? 0 : g_flightGraphicsDetailPreset + 1);
      g_flightGraphicsDetailPreset = preset;
      user_setdetaillevel(preset);
      Say(37, static_cast<uint16_t>(38 + preset));
      Click();
      break;
    }
    case 132: Eject(); break;
    case 133: g_showSimStepScale = g_showSimStepScale ? 0 : 1; break;
    case 140:
      if (g_flightAudioMode) {
        // The music switch is changed in the saved preferences, mirrored into the flight and
        // written out, so it outlasts this flight.
        g_savedShellPreferences.music_enabled = g_savedShellPreferences.music_enabled ? 0 : 1;
        g_flightMusicEnabled = static_cast<uint8_t>(g_savedShellPreferences.music_enabled);
        KsCockpitShell_SavePreferences();
      }
      break;
    case 146:
      if (g_flightAudioMode) {
        g_flightSfxGroupUnmuted = g_flightSfxGroupUnmuted ? 0 : 1;
        // Muting sends volume 0 but leaves g_flightSfxVolume alone, so the next press brings back
        // the chosen level.
        user_SetSoundGroup(1, g_flightSfxGroupUnmuted ? g_flightSfxVolume : 0);
      }
      break;
    case 156:
      // The weapon does not fire while the camera is under manual control.
      if (!Camera().manual) laser_fireplayerweapon();
      break;
    case 199: case 200: case 201: case 202: RecallPreset(code); break;
    case 211: case 212: case 213: case 214:
      g_currentActionKey = static_cast<uint16_t>(code - 158);
      // Without a target the stored preset is kept, though the click still sounds.
      if (player.target != KS_FLIGHT_WORLD_NO_OBJECT) player.targetPresets[code - 211] = player.target;
      Click();
      break;
    default:
      break;
  }
  return 1;
}

}  // namespace


// Runs the player's input for one frame. Commands come before the control step, so a new throttle
// or target is in place when the controls act.
void user_inputforplane(void) {
  KsPlayerTiming_BeginControls();
  // Above 1 the jump can no longer be cancelled and the animation takes the whole frame.
  if (g_hyperspaceflag > 1) {
    anim_dohyperspace();
    return;
  }
  if (g_hyperspaceflag == 1) {
    // Both branches end the frame, so the key press that cancels the jump is not dispatched as
    // well, which would start it again.
    if (g_hyperspaceAbortAndCollisionsAllowed && g_currentActionKey == 104) {
      user_Message(43);
      g_hyperspaceflag = 0;
    } else {
      anim_dohyperspace();
    }
    return;
  }
  feinput_degitterinput();
  // The stick's pitch counts double; held to 16 bits.
  const int32_t pitch = g_scaledInputPitch * 2;
  g_scaledInputPitch = static_cast<int16_t>(pitch > 32767 ? 32767 : pitch < -32768 ? -32768 : pitch);
  if (!Dispatch(g_currentActionKey)) return;
  KsPlayerControls_Step();
}
