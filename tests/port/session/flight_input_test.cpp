#include "port/session/flight_input.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>

#include "port/session/port.h"

namespace {

using Bytes = std::array<uint8_t, KS_FLIGHT_INPUT_RECORD_SIZE>;

KsFlightInputValues SampleValues() {
  KsFlightInputValues v{};
  v.action_key = 0x0172;  // two distinct bytes to show the byte order
  v.yaw = -2;
  v.pitch = 0x1234;
  v.buttons = 0x0305;  // only the low byte is recorded
  v.ticks = 0x0107;    // only the low byte is recorded
  v.roll = -300;
  v.throttle_command = 1;
  v.throttle_value = 0xBEEF;
  return v;
}

Bytes Write(const KsFlightInputValues& v, int detached) {
  Bytes out;
  out.fill(0xAA);
  KsFlightInput_WriteRecord(&v, detached, out.data());
  return out;
}

TEST(FlightInputRecord, WritesEachFieldLittleEndianAtItsOffset) {
  EXPECT_EQ(Write(SampleValues(), 0),
            (Bytes{0x72, 0x01, 0xFE, 0xFF, 0x34, 0x12, 0x05, 0x07, 0xD4, 0xFE, 0x01, 0xEF, 0xBE}));
}

TEST(FlightInputRecord, DetachedCameraRecordsZeroInputsButKeepsKeyDurationAndThrottle) {
  EXPECT_EQ(Write(SampleValues(), 1),
            (Bytes{0x72, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x01, 0xEF, 0xBE}));
}

TEST(FlightInputRecord, PlaybackReadsBackWhatWasWritten) {
  KsFlightInputValues v = SampleValues();
  v.action_key = 114;
  Bytes bytes = Write(v, 0);
  KsFlightInputValues read;
  g_quitRequested = 0;
  ASSERT_EQ(KsFlightInput_ReadRecord(bytes.data(), &read), 1);
  EXPECT_EQ(g_quitRequested, 0);
  EXPECT_EQ(read.action_key, 114);
  EXPECT_EQ(read.yaw, -2);
  EXPECT_EQ(read.pitch, 0x1234);
  EXPECT_EQ(read.buttons, 0x05);
  EXPECT_EQ(read.ticks, 7);
  EXPECT_EQ(read.roll, -300);
  EXPECT_EQ(read.throttle_command, 1);
  EXPECT_EQ(read.throttle_value, 0xBEEF);
}

// Records out of range, as a damaged or foreign recording file holds them,
// fail the port and are not played; the edges of each range play.
TEST(FlightInputRecord, PlaybackRefusesRecordsOutOfRange) {
  struct Case {
    uint16_t key;
    uint8_t command;
    uint16_t value;
    int valid;
  };
  const Case cases[] = {
      {0, 0, 0, 1},       {0, 1, 0, 1},       // throttle to zero is a command
      {0, 1, 65535, 1},   {0, 0, 5, 0},       // a value without a command
      {0, 2, 0, 0},       {0, 255, 7, 0},     // commands are 0 or 1
      {252, 0, 0, 1},     {253, 0, 0, 0},     // 253 and above mean no key
      {255, 0, 0, 0},     {0x1B00, 0, 0, 0},  // a key code beyond one byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " command " << int(c.command) << " value " << c.value);
    KsFlightInputValues v{};
    v.action_key = c.key;
    v.ticks = 3;
    v.yaw = 9;
    v.throttle_command = c.command;
    v.throttle_value = c.value;
    Bytes bytes = Write(v, 0);
    KsFlightInputValues read;
    g_quitRequested = 0;
    EXPECT_EQ(KsFlightInput_ReadRecord(bytes.data(), &read), c.valid);
    EXPECT_EQ(g_quitRequested, c.valid ? 0 : 1);
    if (c.valid) {
      EXPECT_EQ(read.action_key, c.key);
      EXPECT_EQ(read.throttle_value, c.value);
    } else {
      EXPECT_EQ(read.action_key, 0);  // nothing of a refused record is handed on
      EXPECT_EQ(read.yaw, 0);
    }
  }
  g_quitRequested = 0;
}

}  // namespace

namespace {

// Holds button 2 alone for `held` one-tick frames, then releases it; returns
// the frame (1-based) from which the craft first saw the button (0 never)
// and whether the release picked a target.
std::pair<int, int> HoldButtonTwo(int held) {
  KsFlightInputButtonState state{};
  int first_seen = 0;
  for (int frame = 1; frame <= held; ++frame) {
    KsFlightInputButtonResult r = KsFlightInput_Buttons(&state, 2, 1, 0);
    EXPECT_EQ(r.pick_target, 0);
    if ((r.buttons & 2) && !first_seen) first_seen = frame;
  }
  KsFlightInputButtonResult release = KsFlightInput_Buttons(&state, 0, 1, 0);
  EXPECT_EQ(state.hold_ticks, 0);
  return {first_seen, release.pick_target};
}

TEST(FlightInputButtons, AShortHoldPicksATargetAndALongHoldActsAsAButton) {
  EXPECT_EQ(HoldButtonTwo(50), std::make_pair(0, 1));
  EXPECT_EQ(HoldButtonTwo(77), std::make_pair(0, 1));
  EXPECT_EQ(HoldButtonTwo(100), std::make_pair(78, 0));
}

TEST(FlightInputButtons, ACombinationGivesItsKeyOnceWhenReleased) {
  struct Case {
    uint16_t held;
    uint16_t key;
  };
  const Case cases[] = {{4, 114}, {8, 46}, {15, 119}, {11, 216}, {7, 115}, {12, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    KsFlightInputButtonState state{};
    EXPECT_EQ(KsFlightInput_Buttons(&state, c.held, 1, 0).action_key, 0);
    EXPECT_EQ(KsFlightInput_Buttons(&state, c.held, 1, 0).action_key, 0);
    EXPECT_EQ(KsFlightInput_Buttons(&state, 0, 1, 0).action_key, c.key);
    EXPECT_EQ(KsFlightInput_Buttons(&state, 0, 1, 0).action_key, 0);
  }
}

TEST(FlightInputButtons, TheTriggerFiresAloneOrWithButtonTwoUnlessTheCameraIsDetached) {
  KsFlightInputButtonState state{};
  EXPECT_EQ(KsFlightInput_Buttons(&state, 1, 1, 0).fire, 1);
  EXPECT_EQ(KsFlightInput_Buttons(&state, 3, 1, 0).fire, 1);
  EXPECT_EQ(KsFlightInput_Buttons(&state, 5, 1, 0).fire, 0);
  EXPECT_EQ(KsFlightInput_Buttons(&state, 1, 1, 1).fire, 0);
}

}  // namespace

namespace {

TEST(FlightInputPause, OnlyNoKeyAndTheHeldKeyCodesKeepThePause) {
  const uint16_t keeps[] = {0, 8, 91, 92, 93, 219, 225, 231};
  const uint16_t ends[] = {7, 9, 90, 94, 'a', 'p', 112, 218, 232, 256};
  for (uint16_t key : keeps) EXPECT_EQ(KsFlightInput_KeepsPause(key), 1) << key;
  for (uint16_t key : ends) EXPECT_EQ(KsFlightInput_KeepsPause(key), 0) << key;
}

}  // namespace
