#include "game98/flight/motion/player_controls.h"

#include "game98/flight/motion/orientation.h"
#include "game98/maths/math2.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/input/flight_controls.h"
#include "port/world/flight_timing.h"
#include "port/world/player_timing.h"

namespace {

int32_t FrameAmount(int32_t perSecond) { return math2_ABoverC32(perSecond, g_elapsedTicks, 236); }

void CameraStep(void) {
  KsFlightCameraState& camera = g_flightCamera;
  if (KsFlightTiming_IsUnlocked()) {
    // One tick at a time: the zoom's speed grows while it zooms.
    for (uint16_t tick = 0; tick < g_elapsedTicks; ++tick) KsPlayerTiming_ManualCameraTicks(1);
    return;
  }
  camera.pitchOffset = static_cast<int16_t>(camera.pitchOffset + FrameAmount(g_scaledInputPitch));
  camera.headingOffset = static_cast<int16_t>(camera.headingOffset + FrameAmount(g_scaledInputYaw));
  uint16_t zoom = g_flightKeyMods & 0x0f;
  if (zoom != 1 && zoom != 2) {
    camera.zoomSpeed = 32;
    return;
  }
  int32_t speed = camera.zoomSpeed + 32;
  camera.zoomSpeed = static_cast<int16_t>(speed > 1024 ? 1024 : speed);
  int32_t move = FrameAmount(camera.zoomSpeed);
  int32_t distance = camera.chaseDistance + (zoom == 2 ? move : -move);
  if (distance > PLAYER_CONTROLS_CAMERA_MAX) distance = PLAYER_CONTROLS_CAMERA_MAX;
  if (distance < PLAYER_CONTROLS_CAMERA_MIN) distance = PLAYER_CONTROLS_CAMERA_MIN;
  camera.chaseDistance = static_cast<int16_t>(distance);
}

// The native slewing of a control rate toward its target.
int16_t Slew(int16_t current, int16_t target) {
  int32_t difference = static_cast<int16_t>(static_cast<uint16_t>(target - current));
  int32_t distance = difference < 0 ? -difference : difference;
  if (distance <= 7 || g_simStepScale <= 4) return target;
  int32_t step = difference / g_simStepScale * 4;
  if (step < 4 && step > -4) step = difference < 0 ? -4 : 4;
  return static_cast<int16_t>(current + step);
}

}  // namespace

namespace {

// One steering step of the player's craft: natively over the whole frame,
// under unlocked timing over `ticks` (always one).
void Steer(KsFlightObject* object, KsCraftState* craft, bool unlocked, uint16_t ticks) {
  KsPlayerFlightState& player = g_playerFlightState;
  const bool control = (craft->ionSystemFlags & KS_CRAFT_SYSTEM_FLIGHT_CONTROL) != 0;
  const int32_t yawGain = math2_percentage(craft->rollRate, 0x3000);
  const int32_t pitchGain = math2_percentage(craft->pitchRate, 0x1000);
  const int32_t roll = unlocked ? KsPlayerTiming_RollStepTicks(g_ksInputRoll, ticks) : KsPlayerTiming_RollStep(g_ksInputRoll);

  int16_t yawTarget = 0, pitchTarget = 0;
  if (control) {
    yawTarget = static_cast<int16_t>((g_scaledInputYaw * (yawGain / 2)) >> 15);
    pitchTarget = static_cast<int16_t>((g_scaledInputPitch * (pitchGain / 2)) >> 15);
  }
  uint16_t& previousModifier = player.slewWords[0];
  int16_t yawRate = static_cast<int16_t>(player.slewWords[1]);
  int16_t pitchRate = static_cast<int16_t>(player.slewWords[2]);
  const bool modifier = (g_flightKeyMods & 0x0e) == PLAYER_CONTROLS_ROLL_MODIFIER;
  if (modifier != (previousModifier != 0)) {
    // Pressing or releasing the modifier drops both rates for the step.
    yawRate = pitchRate = 0;
  } else if (unlocked) {
    yawRate = KsPlayerTiming_SlewTicks(0, yawRate, yawTarget, ticks);
    pitchRate = KsPlayerTiming_SlewTicks(1, pitchRate, pitchTarget, ticks);
  } else {
    yawRate = Slew(yawRate, yawTarget);
    pitchRate = Slew(pitchRate, pitchTarget);
  }
  previousModifier = modifier ? 1 : 0;
  player.slewWords[1] = static_cast<uint16_t>(yawRate);
  player.slewWords[2] = static_cast<uint16_t>(pitchRate);

  const int32_t yaw = unlocked ? KsPlayerTiming_ScaleTicks(2, yawRate, ticks) : FrameAmount(yawRate);
  const int32_t pitch = unlocked ? KsPlayerTiming_ScaleTicks(3, pitchRate, ticks) : FrameAmount(pitchRate);
  if (control && (yaw != 0 || pitch != 0)) {
    KsAttitude attitude = {object->heading, object->pitch, object->roll};
    KsOrientation_ApplyPitchYaw(&attitude, &attitude, pitch, modifier ? 0 : -yaw);
    object->heading = attitude.heading;
    object->pitch = attitude.pitch;
    object->roll = attitude.roll;
    craft->aiPitch = attitude.pitch;
    object->moveStale = 1;
    object->orientStale = 1;
    if (yaw != 0) {
      if (modifier) {
        object->roll = static_cast<uint16_t>(object->roll - 2 * yaw);
      } else if (roll != 0) {
        object->roll = static_cast<uint16_t>(object->roll - 2 * roll);
        return;
      } else {
        object->roll = static_cast<uint16_t>(object->roll - yaw);  // banks into the turn
      }
    }
  }
  if (roll != 0) {
    object->roll = static_cast<uint16_t>(object->roll - 2 * roll);
    object->moveStale = 1;
    object->orientStale = 1;
  }
}

}  // namespace

void KsPlayerControls_Step(void) {
  KsPlayerTiming_BeginControls();
  if (g_flightCamera.manual) {
    CameraStep();
    return;
  }
  KsPlayerFlightState& player = g_playerFlightState;
  KsFlightObject* object = player.object;
  KsCraftState* craft = player.craft;
  if (!object || !craft || object->type == 0) return;
  if (!KsFlightTiming_IsUnlocked()) {
    Steer(object, craft, false, g_elapsedTicks);
    return;
  }
  // Under unlocked timing the craft is steered one tick at a time: the
  // rates slew by how far they are from the stick and each turn is composed
  // onto the attitude in floating point, so only equal steps make a frame of
  // N ticks end where N frames of one tick end.
  for (uint16_t tick = 0; tick < g_elapsedTicks; ++tick) Steer(object, craft, true, 1);
}
