/*
 * Lets armed course objects shoot at the player and prints the course's counters. The gun step
 * walks the mission objects, keeps those near enough with the player on the upper side, and gives
 * their standing components a random chance to fire. A shot is aimed at where the player is
 * heading, may be scattered, and takes a projectile slot of the object table. The readouts share
 * one layout, set from the picture's width before they draw, and one number printer that writes on
 * from the text cursor, so a caller places the cursor first.
 */
#include "game98/flight/course/gate_guns.h"

#include <cstring>

#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_table.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/dos_engine.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/fview.h"
#include "port/edition/flight_types.h"
#include "port/present/display.h"
#include "port/present/hud.h"
#include "port/world/reference_motion.h"

uint16_t g_gateGunTimer;
int16_t g_provingGroundsPanelWidth, g_provingGroundsPanelHeight, g_provingGroundsLineSpacing;
int16_t g_provingGroundsLevelLabelXOffset, g_provingGroundsLevelValueXOffset;
int16_t g_provingGroundsCounterXOffset, g_provingGroundsScoreXOffset;
int16_t g_provingGroundsBonusClipTop, g_provingGroundsBonusClipBottom, g_provingGroundsBonusClipRight;
int16_t g_provingGroundsBonusTextY, g_provingGroundsBonusTimerX, g_provingGroundsBonusValueX;
// Indexed by the digits still to print: with 3 left the divisor is 100. gate_outdnum stops at 1,
// so entry 0 is a filler that keeps the index direct.
const uint32_t g_provingGroundsScoreDecimalDivisors[GATE_DIVISORS] = {1,      1,       10,        100,       1000,
                                                                      10000, 100000, 1000000, 10000000};

namespace {

enum : int32_t { kReach = 16384, kGunLift = 64 };
enum : uint16_t { kProjectileGenus = 6, kShotState = 1537 };

uint16_t Draw() { return (uint16_t)math2_getrandom(); }

// The layout of the readouts for the picture's width.
void SetLayout() {
  bool small = festring_screenwidth() == 320;
  g_provingGroundsPanelWidth = small ? 60 : 132;
  g_provingGroundsPanelHeight = small ? 41 : 91;
  g_provingGroundsLineSpacing = small ? 7 : 14;
  g_provingGroundsLevelLabelXOffset = small ? 12 : 24;
  g_provingGroundsLevelValueXOffset = small ? 40 : 80;
  g_provingGroundsCounterXOffset = small ? 48 : 96;
  g_provingGroundsScoreXOffset = small ? 36 : 78;
  g_provingGroundsBonusClipTop = small ? 190 : 456;
  g_provingGroundsBonusClipBottom = small ? 200 : 480;
  g_provingGroundsBonusClipRight = small ? 320 : 640;
  g_provingGroundsBonusTextY = small ? 191 : 458;
  g_provingGroundsBonusTimerX = small ? 198 : 400;
  g_provingGroundsBonusValueX = small ? 252 : 510;
}

void Text(int32_t x, int32_t y, uint16_t colour, const char* text) {
  festring_setcursor(x, y);
  festring_settextcolor(colour);
  festring_outstring(text);
}

void Number(int32_t x, int32_t y, uint32_t value, int32_t digits, int32_t minimum) {
  festring_setcursor(x, y);
  gate_outdnum(value, digits, minimum);
}

// One component's shot at the player, when it fires.
void Fire(uint16_t index, uint8_t type, const GateFrame& f, const int32_t position[3], int32_t mesh, int32_t forward,
          const KsFlightObject& player) {
  GateMeshBox box = gate_MeshBox(type, mesh);
  int32_t cx = box.centre[0], cy = box.centre[1], mz = box.max[2];
  // The player's component along the frame's forward axis must not exceed that of the mesh centre;
  // past it this component holds its fire.
  if (cy < forward) return;
  int32_t g[3];
  for (int a = 0; a < 3; ++a)
    g[a] = position[a] + fview_saturate((int64_t)cy * f.forward[a] + (int64_t)cx * f.side[a] +
                                        (int64_t)(mz + kGunLift) * f.up[a]);
  const int32_t at[3] = {player.x - g[0], player.y - g[1], player.z - g[2]};
  trig2_ctop(at[0], at[1], at[2]);
  // The lead grows with the distance: a step scale of 15 at distance 8192 gives 122880 >> 14 = 7
  // motion steps. The product is taken in 64 bits so that a long distance cannot overflow it.
  uint32_t lead = (uint32_t)(((uint64_t)g_simStepScale * g_trig2PolarDistance) >> 14);
  g_trig2PolarDistance = lead;
  // The draw shifts the lead by -1 to +2 steps, so even a well-aimed shot varies a little.
  int16_t w = (int16_t)(lead + (Draw() & 3) - 1);
  uint16_t slot_of_player = g_playerFlightState.slot;
  int32_t aim[3];
  for (int a = 0; a < 3; ++a) aim[a] = at[a] + w * KsReferenceMotion_Axis(slot_of_player, (uint32_t)a);
  trig2_ctop(aim[0], aim[1], aim[2]);
  uint16_t yaw = g_trig2Yaw, pitch = g_trig2Pitch;
  uint32_t z = g_trig2PolarDistance;
  // Doubling the distance lowers the chance on the early levels: at z = 10000 the base is 45535 up
  // to level 8 and 55535 from level 9.
  if (g_missionRuntimeState.courseLevel <= 8) z *= 2;
  uint16_t chance = math2_fraction(z >= 65536 ? 0 : (uint16_t)(65535 - z), gate_GunSpeedFactor(player.speed));
  // A failed chance does not cancel the shot. It turns yaw and pitch off the aim by 0 to 1023
  // units, each with its sign from the top bit of a separate draw.
  if (chance < Draw()) {
    uint16_t r4 = Draw(), r5 = Draw(), r6 = Draw(), r7 = Draw();
    uint16_t dy = (uint16_t)((r4 - 256) & 1023), dp = (uint16_t)((r6 - 256) & 1023);
    yaw = (uint16_t)(r5 & 0x8000 ? yaw - dy : yaw + dy);
    pitch = (uint16_t)(r7 & 0x8000 ? pitch - dp : pitch + dp);
  }
  int32_t slot = create_findslot(kProjectileGenus);
  if (slot < 0) return;
  KsFlightObject& shot = g_objectTable[slot];
  shot = {};
  // 1537 is 0x0601: the low byte gives kind 1, the high byte genus 6, the genus whose slot range
  // was searched above.
  shot.kind = (uint8_t)(kShotState & 0xFF);
  shot.genus = (uint8_t)(kShotState >> 8);
  shot.type = (uint8_t)KsFlightTypes_ObjectType(GATE_GUN_SHOT_TYPE);
  shot.heading = yaw;
  shot.pitch = pitch;
  shot.speed = g_projectileSpeedByType[GATE_GUN_PROJECTILE];
  shot.impactDamage = g_projectileBaseDamageByType[GATE_GUN_PROJECTILE];
  shot.timer = (int16_t)(g_projectileLifetimeSecondsByType[GATE_GUN_PROJECTILE] * KS_FLIGHT_TICKS_PER_SECOND);
  // 1,073,741,825 across the age and owner words, 256 across the owner's
  // type and the side: side 1 marks a course gun's shot.
  shot.age = 1;
  shot.owner = 0x4000;
  shot.ownerType = 0;
  shot.iff = 1;
  shot.moveStale = shot.orientStale = 1;
  fview_calcrotatemove(pitch, yaw, &shot);
  const int64_t reach = g_projectileLaunchOffsetByType[GATE_GUN_PROJECTILE];
  // The previous position is the gun itself and the current one lies a launch offset along the Q15
  // direction, so the shot's first segment starts at the gun. The move vector must have been
  // computed by then.
  shot.prevX = g[0], shot.prevY = g[1], shot.prevZ = g[2];
  shot.x = (int32_t)(g[0] + ((reach * shot.moveX) >> 15));
  shot.y = (int32_t)(g[1] + ((reach * shot.moveY) >> 15));
  shot.z = (int32_t)(g[2] + ((reach * shot.moveZ) >> 15));
  KsFlightCues_Laser(slot);
  if (slot >= KS_FLIGHT_WORLD_FIRST_PROJECTILE && slot < KS_FLIGHT_WORLD_FIRST_PROJECTILE + (int32_t)FLIGHTOBJ_GUIDANCE) {
    KsWarheadGuidance& guidance = g_warheadGuidanceTable[slot - KS_FLIGHT_WORLD_FIRST_PROJECTILE];
    guidance.tier = 0;
    guidance.target = 0;
    shot.state = &guidance;
  }
  (void)index;
}

}  // namespace

uint16_t gate_GunSpeedFactor(uint16_t speed) {
  if (speed <= 50) return 65535;
  // The subtraction goes below zero and the cast wraps it into 16 bits: at speed 100, 12799 -
  // 25600 = -12801 becomes 52735.
  if (speed <= 274) return (uint16_t)(12799 - 256 * (int32_t)speed);
  return 8192;
}

void gate_updategateguns(void) {
  // Time past the end of the interval is not carried over: the timer restarts at the full 59 ticks
  // however late the step comes.
  if (g_elapsedTicks < g_gateGunTimer) {
    g_gateGunTimer = (uint16_t)(g_gateGunTimer - g_elapsedTicks);
    return;
  }
  g_gateGunTimer = GATE_GUN_INTERVAL;
  uint16_t slot = g_playerFlightState.slot;
  if (slot >= FLIGHTOBJ_SLOTS) return;
  const KsFlightObject& player = g_objectTable[slot];
  uint8_t level = g_missionRuntimeState.courseLevel;
  // A component fires when the masked bits of its draw are zero: one time in 8 up to level 9, one
  // in 4 at level 10, one in 2 above.
  uint16_t mask = level <= 9 ? 7 : level == 10 ? 3 : 1;
  for (uint16_t index = 0; index < FLIGHTOBJ_MISSION_OBJECTS; ++index) {
    if (!gate_IsCourseObject(index)) continue;
    const KsMissionObject& object = g_missionObjects[index];
    // The finish gate's record holds the starting countdown instead of a component mask, so it has
    // no guns to ask about.
    if (KsFlightTypes_CanonicalType(object.missionType) == GATE_FINISH_TYPE) continue;
    if (!(object.missionFrame & GATE_ARMED)) continue;
    const int32_t position[3] = {object.missionX * 256, object.missionY * 256, object.missionZ * 256};
    int32_t d[3] = {player.x - position[0], player.y - position[1], player.z - position[2]};
    if (collide_roughdistance3d(d[0], d[1], d[2]) > kReach) continue;
    GateFrame f = gate_ObjectFrame(index);
    // The cut to 16 bits comes after the range test because a far offset would wrap into a near
    // one: 70000 would become 4464.
    for (int a = 0; a < 3; ++a) d[a] = (int16_t)d[a];
    int32_t up = gate_Dot(d, f.up);
    if (up < 0) continue;
    int32_t forward = gate_Dot(d, f.forward);
    for (int32_t mesh = 4; mesh <= 9; ++mesh) {
      // The draw is taken before the component's bit is looked at, so the number of these draws
      // does not depend on which components still stand.
      uint16_t r1 = Draw();
      if ((r1 & mask) != 0 || !(object.missionFrame & (1u << (mesh - 4)))) continue;
      Fire(index, object.missionType, f, position, mesh, forward, player);
    }
  }
}

void gate_outdnum(uint32_t value, int32_t digits, int32_t minimum) {
  if (digits < 1) return;
  // Keeps the divisor index inside the table. A value too long for its field is not widened: 123
  // in two digits prints 9 for the 12 tens, then 3.
  if (digits > GATE_DIVISORS - 1) digits = GATE_DIVISORS - 1;
  bool shown = false;
  for (int32_t left = digits; left >= 1; --left) {
    uint32_t divisor = g_provingGroundsScoreDecimalDivisors[left];
    uint32_t digit = value / divisor;
    value %= divisor;
    char ch = ' ';
    // Once a digit is shown the zeros after it are shown too: 105 in four digits prints a blank
    // and then 105, and 0 with a minimum of 1 prints three blanks and 0.
    if (left <= minimum || digit != 0 || shown) {
      ch = (char)('0' + (digit > 9 ? 9 : digit));
      shown = true;
    }
    g_flightDrawCharFn(ch);
  }
}

void gate_trainingupdatecrt(int32_t x, int32_t y) {
  if (KsFlightTypes_Dos()) {
    KS_DOS(training_panel)(x, y);
    return;
  }
  int pane = KsHud_Push(GATE_HUD_PANE);
  SetLayout();
  festring_setfontsize(2);
  const int32_t left = x + 4, top = y + 1;
  festring_setbound(left, top, left + g_provingGroundsPanelWidth, top + g_provingGroundsPanelHeight);
  festring_setautofill(1);
  festring_setbackcolor(29);
  const int32_t line = g_provingGroundsLineSpacing;
  const KsMissionRuntimeState& c = g_missionRuntimeState;
  // The labels are drawn during a full redraw only; the counters below are printed at each call.
  if (g_hudFullRedrawInProgress) {
    g_flightFillClipRectFn();
    Text(left + g_provingGroundsLevelLabelXOffset, top, 68, "LEVEL:");
    festring_settextcolor(67);
    Number(left + g_provingGroundsLevelValueXOffset, top, c.courseLevel, 2, 2);
    Text(left, top + line, 66, "REMAINING:");
    Text(left, top + 2 * line, 66, "MISSED:");
    Text(left, top + 3 * line, 66, "PASSED:");
    Text(left, top + 4 * line, 72, "TARGETS:");
    Text(left, top + 5 * line, 70, "SCORE:");
  }
  festring_settextcolor(65);
  const int32_t counters = left + g_provingGroundsCounterXOffset;
  Number(counters, top + line, c.courseGatesRemaining, 4, 1);
  Number(counters, top + 2 * line, c.courseGatesMissed, 4, 1);
  Number(counters, top + 3 * line, c.courseGatesPassed, 4, 1);
  festring_settextcolor(71);
  Number(counters, top + 4 * line, c.courseTargetHits, 4, 1);
  festring_settextcolor(69);
  // The printer takes an unsigned number, so a negative score is shown as 0 instead of wrapping to
  // some four billion.
  Number(left + g_provingGroundsScoreXOffset, top + 5 * line, c.courseScore < 0 ? 0u : (uint32_t)c.courseScore, 7, 1);
  festring_setautofill(0);
  KsHud_Pop(pane);
}

void gate_updatebonuspoints(void) {
  int pane = KsHud_Push(GATE_HUD_PANE);
  SetLayout();
  FlightDisplay_LockSurface();
  g_flightTextShadowEnabled = 1;
  festring_setbackcolor(25);
  festring_settextcolor(73);
  festring_setautofill(0);
  festring_setfontsize(1);
  festring_setbound(0, g_provingGroundsBonusClipTop, g_provingGroundsBonusClipRight, g_provingGroundsBonusClipBottom);
  Number(g_provingGroundsBonusTimerX, g_provingGroundsBonusTextY, g_missionCountdownClock.minutes, 2, 2);
  // No cursor is set for the colon and the seconds: they follow the minutes, as in 01:05.
  g_flightDrawCharFn(':');
  gate_outdnum(g_missionCountdownClock.seconds, 2, 2);
  Number(g_provingGroundsBonusValueX, g_provingGroundsBonusTextY, g_missionRuntimeState.courseBonus, 5, 5);
  g_flightTextShadowEnabled = 0;
  FlightDisplay_UnlockSurface();
  if (!g_replayviewmode) {
    FlightDisplay_LockSurface();
    panel_updatepanel();
    FlightDisplay_UnlockSurface();
  }
  FlightDisplay_BlitRenderSurface();
  FlightDisplay_Flip();
  KsHud_Pop(pane);
}
