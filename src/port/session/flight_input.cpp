/*
 * Packs one frame's flight input into its record, unpacks it again, and turns raw button bits into
 * commands. Reading refuses a bad throttle command or action key by failing the port. The button
 * logic is separate from both: it carries the last bits and a hold time in the caller's state, so
 * it has to see the frames once each and in order.
 */
#include "port/session/flight_input.h"

#include <cstring>

#include "port/session/port.h"

namespace {

// Stores byte by byte, low byte first, so neither the host's byte order nor the odd offset of
// throttle_value (11) matters: 0x0102 becomes 02 01.
void PutU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

}  // namespace

void KsFlightInput_WriteRecord(const KsFlightInputValues* values, int camera_detached, uint8_t* out) {
  // The fields skipped below for a detached camera rely on this clear for their zeros.
  std::memset(out, 0, KS_FLIGHT_INPUT_RECORD_SIZE);
  PutU16(out + offsetof(KsReplayInputRecord, action_key), values->action_key);
  out[offsetof(KsReplayInputRecord, duration)] = static_cast<uint8_t>(values->ticks & 0xFF);
  if (!camera_detached) {
    PutU16(out + offsetof(KsReplayInputRecord, yaw), static_cast<uint16_t>(values->yaw));
    PutU16(out + offsetof(KsReplayInputRecord, pitch), static_cast<uint16_t>(values->pitch));
    out[offsetof(KsReplayInputRecord, buttons)] = static_cast<uint8_t>(values->buttons & 0xFF);
    PutU16(out + offsetof(KsReplayInputRecord, roll), static_cast<uint16_t>(values->roll));
  }
  out[offsetof(KsReplayInputRecord, throttle_command)] = values->throttle_command;
  PutU16(out + offsetof(KsReplayInputRecord, throttle_value), values->throttle_value);
}

int KsFlightInput_ReadRecord(const uint8_t* bytes, KsFlightInputValues* values) {
  std::memset(values, 0, sizeof *values);
  // The checks come before any field is stored, so a refused record leaves `values` all zero.
  // Command 1 accepts any throttle value, command 0 only zero.
  uint8_t command = bytes[offsetof(KsReplayInputRecord, throttle_command)];
  uint16_t throttle = GetU16(bytes + offsetof(KsReplayInputRecord, throttle_value));
  if (command > 1 || (command == 0 && throttle != 0)) {
    KsPort_Fail("Flight recording contains an invalid throttle command");
    return 0;
  }
  // A recording file can hold any 16 bits here, but flight key codes are one
  // byte and 253..255 mean no code. The flight code looks its commands up by
  // the action key, so a code above 252 is refused the way an invalid
  // throttle is instead of being handed on.
  uint16_t key = GetU16(bytes + offsetof(KsReplayInputRecord, action_key));
  if (key > KS_FLIGHT_INPUT_LAST_KEY) {
    KsPort_Fail("Flight recording contains an invalid action key");
    return 0;
  }
  values->action_key = key;
  values->yaw = static_cast<int16_t>(GetU16(bytes + offsetof(KsReplayInputRecord, yaw)));
  values->pitch = static_cast<int16_t>(GetU16(bytes + offsetof(KsReplayInputRecord, pitch)));
  values->buttons = bytes[offsetof(KsReplayInputRecord, buttons)];
  values->ticks = bytes[offsetof(KsReplayInputRecord, duration)];
  values->roll = static_cast<int16_t>(GetU16(bytes + offsetof(KsReplayInputRecord, roll)));
  values->throttle_command = command;
  values->throttle_value = throttle;
  return 1;
}

KsFlightInputButtonResult KsFlightInput_Buttons(KsFlightInputButtonState* state, uint16_t buttons, uint16_t ticks,
                                                int camera_detached) {
  static const struct {
    uint16_t bits;
    uint16_t key;
  } kCombinations[] = {{4, 114}, {8, 46}, {15, 119}, {11, 216}, {7, 115}};
  KsFlightInputButtonResult result{};
  result.buttons = buttons;
  // Bit 1 is masked out of the test: 1 and 3 fire, 5 and 9 do not.
  result.fire = (buttons & 13) == 1 && !camera_detached;
  uint16_t was = state->previous & 15, now = buttons & 15;
  for (const auto& combination : kCombinations) {
    // The key comes when the exact combination ends, by a release or by another button joining: 4
    // followed by 0 or by 12 gives 114.
    if (was == combination.bits && now != combination.bits) {
      result.action_key = combination.key;
      break;
    }
  }
  if ((buttons & 14) == 2) {
    state->hold_ticks = static_cast<uint16_t>(state->hold_ticks + ticks);
    // The raw bits are kept, not the masked ones in the result, or the release test below would
    // miss a short hold.
    state->previous = buttons;
    // A short hold is a targeting press; the craft sees button 2 only once
    // it has been held longer than that.
    if (state->hold_ticks <= KS_FLIGHT_INPUT_HOLD_TICKS) result.buttons &= static_cast<uint16_t>(~2u);
    return result;
  }
  // At 40 ticks a frame, a hold of one frame picks a target when it ends; after two frames the
  // hold is 80, above 77, and picks none.
  if ((state->previous & 14) == 2 && state->hold_ticks <= KS_FLIGHT_INPUT_HOLD_TICKS) result.pick_target = 1;
  state->previous = buttons;
  state->hold_ticks = 0;
  return result;
}

int KsFlightInput_KeepsPause(uint16_t key) {
  // The bounds are inclusive: 93 keeps the pause, 94 ends it.
  return key == 0 || key == 8 || (key >= 91 && key <= 93) || (key >= 219 && key <= 231);
}
