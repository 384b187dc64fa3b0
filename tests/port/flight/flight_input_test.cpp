#include "port/flight/flight_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>
#include <cstdint>
#include <utility>

#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/config/settings_fixture.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_frame_fakes.h"
#include "port/input/bridge_fixture.h"
#include "port/input/controller_mapping.h"
#include "port/input/flight_controls.h"
#include "port/input/input.h"
#include "port/session/port.h"
#include "support/config_fixture.h"
#include "support/input_services_stand_in.h"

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
  EXPECT_EQ(KsFlightInput_WriteRecord(&v, detached, out.data(), out.data() + out.size()), 1);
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
  ASSERT_EQ(KsFlightInput_ReadRecord(bytes.data(), bytes.data() + bytes.size(), &read), 1);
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
    EXPECT_EQ(KsFlightInput_ReadRecord(bytes.data(), bytes.data() + bytes.size(), &read), c.valid);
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

// A record is written and read only whole before the buffer's end: with
// less room nothing is written, and reading fails the port.
TEST(FlightInputRecord, NeitherWriterNorReaderPassesTheBuffersEnd) {
  for (size_t room : {size_t{13}, size_t{14}, size_t{12}, size_t{1}, size_t{0}}) {
    SCOPED_TRACE(room);
    const int fits = room >= 13;
    std::array<uint8_t, 16> bytes;
    bytes.fill(0xAA);
    KsFlightInputValues v = SampleValues();
    v.action_key = 5;
    EXPECT_EQ(KsFlightInput_WriteRecord(&v, 0, bytes.data(), bytes.data() + room), fits);
    EXPECT_EQ(bytes[0], fits ? 5 : 0xAA);
    EXPECT_EQ(bytes[12], fits ? 0xBE : 0xAA);
    EXPECT_EQ(bytes[13], 0xAA);
    KsFlightInputValues read;
    g_quitRequested = 0;
    EXPECT_EQ(KsFlightInput_ReadRecord(bytes.data(), bytes.data() + room, &read), fits);
    EXPECT_EQ(g_quitRequested, fits ? 0 : 1);
    EXPECT_EQ(read.action_key, fits ? 5 : 0);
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
  EXPECT_EQ(HoldButtonTwo(65536 + 50), std::make_pair(78, 0));  // minutes of holding stay a hold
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

namespace {

using namespace vantis_test;
using Calls = std::vector<std::string>;

// One frame's input against recording fakes of the craft code, sound, music
// and the recording; the player in slot 0 with the camera on it.
class FlightInputTick : public ::testing::Test {
 protected:
  void SetUp() override {
    g_quitRequested = 0;
    fakes_.world.Place(0);
    fakes_.world.player.slot = 0;
    fakes_.world.player.object = &fakes_.world.objects[0];
    fakes_.world.camera.target = 0;
    fakes_.world.elapsed_ticks = 7;
    // The port's settings overlay, as the binder reaches it.
    KsInputServices input = vantis_test::QuietInputServices();
    input.request_settings = KsPort_RequestSettingsPage;
    input.settings_overlay = KsPort_SettingsOverlay;
    KsInput_SetServices(&input);
  }
  void TearDown() override {
    KsInput_SetServices(nullptr);
    KsPort_ConsumeSettingsRequest();
    g_ksInputRoll = 0;
    g_quitRequested = 0;
  }
  // Live frames with these action keys, recording on.
  void Recording() {
    fakes_.recording = 1;
    fakes_.pointer = fakes_.buffer;
  }
  int Tick() { return KsFlightInput_Tick(&in_); }
  // The player flies the two-engined craft in `slot` (the camera on it); its
  // engines' throttles read 0x1111.
  void Pilot(uint16_t slot) {
    fakes_.world.Place(slot);
    fakes_.world.player.slot = slot;
    fakes_.world.player.object = &fakes_.world.objects[slot];
    fakes_.world.player.craft = &fakes_.world.craft[slot];
    fakes_.world.player.engineCount = 2;
    fakes_.world.camera.target = slot;
    for (uint16_t& throttle : fakes_.world.craft[slot].engineThrottle) throttle = 0x1111;
  }
  // The first three engine throttles of the player's craft.
  std::vector<uint16_t> Engines() const {
    const uint16_t* e = fakes_.world.player.craft->engineThrottle;
    return {e[0], e[1], e[2]};
  }
  size_t RecordsWritten() const { return (size_t)(fakes_.pointer - fakes_.buffer) / 13; }

  FlightFrameFakes fakes_;
  KsFlightInputState in_ = {};
};

TEST_F(FlightInputTick, ALiveFrameIsRecordedWithItsValuesAndADetachedCameraRecordsNoInputs) {
  for (int detached : {0, 1}) {
    SCOPED_TRACE(detached);
    Recording();
    fakes_.camera_detached = detached;
    fakes_.live_keys = {114};
    fakes_.world.scaled_input_yaw = -2;
    fakes_.world.scaled_input_pitch = 0x1234;
    fakes_.world.flight_key_mods = 0x0305;
    g_ksInputRoll = -300;
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(in_.state, 0);
    ASSERT_EQ(RecordsWritten(), 1u);
    std::vector<uint8_t> expected =
        detached ? std::vector<uint8_t>{0x72, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0}
                 : std::vector<uint8_t>{0x72, 0, 0xFE, 0xFF, 0x34, 0x12, 0x05, 7, 0xD4, 0xFE, 0, 0, 0};
    EXPECT_EQ(fakes_.Record(0), expected);
    EXPECT_EQ(fakes_.Take(), (Calls{"replay store", "control step"}));
  }
  // Not recording: nothing is written.
  fakes_.recording = 0;
  fakes_.pointer = fakes_.buffer;
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(RecordsWritten(), 0u);
}

// The last record fills the input buffer; a frame after it finds no room
// and ends the recording as a used-up film does, writing nothing.
TEST_F(FlightInputTick, ARecordingThatFillsTheInputBufferStopsInsteadOfWritingPastIt) {
  Recording();
  uint8_t* last = fakes_.buffer + sizeof fakes_.buffer - 13;
  fakes_.pointer = last;
  fakes_.live_keys = {114, 114};
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(fakes_.pointer, fakes_.buffer + sizeof fakes_.buffer);
  EXPECT_EQ(last[0], 114);
  EXPECT_EQ(fakes_.recording, 1);
  fakes_.Take();
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(fakes_.recording, 0);
  EXPECT_EQ(fakes_.pointer, fakes_.buffer + sizeof fakes_.buffer);
  EXPECT_EQ(fakes_.Take(), (Calls{"spool", "message 59", "control step"}));
}

TEST_F(FlightInputTick, EscapeOpensTheSettingsAndTheFrameCarriesNoKey) {
  KsPort_SetSettingsOverlay(1);
  Recording();
  fakes_.live_keys = {27};
  ASSERT_EQ(Tick(), 1);
  KsPort_SetSettingsOverlay(0);
  EXPECT_EQ(KsPort_ConsumeSettingsRequest(), 1);
  EXPECT_EQ(fakes_.world.current_action_key, 0);
  EXPECT_EQ(fakes_.Record(0)[0], 0);
}

// Without a settings overlay Escape stays the flight's own key: the command
// switch sees it (and leaves for the options) and the recording keeps it.
TEST_F(FlightInputTick, WithoutTheSettingsOverlayEscapeReachesTheFlight) {
  Recording();
  fakes_.live_keys = {27};
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(KsPort_ConsumeSettingsRequest(), 0);
  EXPECT_EQ(fakes_.world.current_action_key, 27);
  EXPECT_EQ(fakes_.Record(0)[0], 27);
}

TEST_F(FlightInputTick, APauseHoldsTheFrameUntilAKeyOtherThanAModifierEndsIt) {
  Recording();
  fakes_.world.action_key = 5;
  fakes_.live_keys = {112};
  EXPECT_EQ(Tick(), 0);
  EXPECT_EQ(in_.state, 1);
  EXPECT_EQ(in_.saved_master_volume, 100);
  EXPECT_EQ(fakes_.Take(), (Calls{"engine silenced", "volume 0", "music paused", "message 1"}));
  fakes_.raw_keys = {92, 0, 8};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Tick(), 0);
  EXPECT_TRUE(fakes_.Take().empty());
  EXPECT_EQ(RecordsWritten(), 0u);

  calcframerate = 1;
  fakes_.raw_keys = {'a'};
  EXPECT_EQ(Tick(), 1);
  EXPECT_EQ(fakes_.Take(), (Calls{"message 2", "volume 100", "music resumed", "engine back", "replay store",
                                  "control step"}));
  EXPECT_EQ(RecordsWritten(), 1u);  // the frame that ended the pause is recorded
  EXPECT_EQ(calcframerate, 0);      // the paused time is not measured
  EXPECT_EQ(fakes_.world.action_key, 0);
  EXPECT_EQ(in_.state, 0);
}

TEST_F(FlightInputTick, CancellingAPauseBringsTheMusicBack) {
  fakes_.live_keys = {143};
  ASSERT_EQ(Tick(), 0);
  fakes_.Take();
  in_.throttle_value = 9;
  KsFlightInput_Cancel(&in_);
  EXPECT_EQ(fakes_.Take(), (Calls{"volume 100", "music resumed", "engine back"}));
  EXPECT_EQ(in_.state, 0);
  EXPECT_EQ(in_.throttle_value, 0);
  KsFlightInput_Cancel(&in_);  // not paused: nothing to restore
  EXPECT_TRUE(fakes_.Take().empty());
}

TEST_F(FlightInputTick, TheRecordingKeyStartsAndStopsARecording) {
  fakes_.game_seed = 1234;
  fakes_.pointer = fakes_.buffer + 5 * 13;
  fakes_.live_keys = {99};
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(fakes_.Take(), (Calls{"sound 29 -1", "start checkpoint", "message 54", "sound 29 -1", "replay store",
                                  "control step"}));
  EXPECT_EQ(fakes_.recording, 1);
  EXPECT_EQ(fakes_.flight_available, 1);
  EXPECT_EQ(fakes_.replay_seed, 1234u);
  EXPECT_EQ(RecordsWritten(), 1u);  // from the buffer's start, this frame first
  EXPECT_EQ(calcframerate, 0);

  // Stopping with a spool file that does not take the buffered records.
  fakes_.recorded_frames = 10;
  fakes_.buffer_index = 4;
  fakes_.spool_writes = 0;
  fakes_.live_keys = {99};
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(fakes_.Take(), (Calls{"sound 29 -1", "spool", "message 55", "sound 29 -1", "control step"}));
  EXPECT_EQ(fakes_.recording, 0);
  EXPECT_EQ(fakes_.recorded_frames, 6u);
  EXPECT_EQ(fakes_.buffer_index, 0u);

  // A start checkpoint that cannot be saved leaves recording off.
  fakes_.checkpoint_saves = 0;
  fakes_.live_keys = {99};
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(fakes_.recording, 0);
  EXPECT_EQ(fakes_.flight_available, 0);
  Calls calls = fakes_.Take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "message 56"), 1);
}

TEST_F(FlightInputTick, TheRecordingKeysAreIgnoredOutsideTheFight) {
  struct Case {
    int display, hyperspace, out;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{1, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.display << c.hyperspace << c.out);
    fakes_.display_active = c.display;
    fakes_.world.hyperspace = (uint8_t)c.hyperspace;
    fakes_.player_out = c.out;
    for (uint16_t key : {99, 118}) {
      fakes_.live_keys = {key};
      ASSERT_EQ(Tick(), 1);
      Calls calls = fakes_.Take();
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "sound 29 -1"), 0);
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "viewer"), 0);
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "message 61"), 0);
    }
  }
}

TEST_F(FlightInputTick, TheViewerKeyOpensTheViewerOnlyWithARecordedFlight) {
  fakes_.live_keys = {118};
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(fakes_.Take(), (Calls{"message 61", "control step"}));

  Recording();
  fakes_.flight_available = 1;
  fakes_.live_keys = {118};
  EXPECT_EQ(Tick(), 0);
  EXPECT_EQ(in_.state, 2);
  EXPECT_EQ(fakes_.recording, 0);
  EXPECT_EQ(fakes_.Take(), (Calls{"spool", "message 55", "transition", "viewer"}));

  // Back from the viewer: a chosen return to the checkpoint ends the flight
  // for the in-flight menus once the recording buffer is saved.
  struct Case {
    uint8_t chosen;
    int saves;
    const char* message;
    uint8_t result, end, chosen_after;
  };
  for (const Case& c : {Case{0, 1, "message 2", 0, 0, 0}, Case{1, 1, nullptr, 13, 1, 1},
                        Case{1, 0, "message 79", 0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << int(c.chosen) << c.saves);
    in_.state = 2;
    fakes_.return_to_checkpoint = c.chosen;
    fakes_.buffer_saves = c.saves;
    fakes_.world.mission_result = 0;
    fakes_.world.mission_end = 0;
    ASSERT_EQ(Tick(), 1);
    Calls calls = fakes_.Take();
    if (c.message) {
      EXPECT_EQ(std::count(calls.begin(), calls.end(), c.message), 1);
    }
    EXPECT_EQ(fakes_.world.mission_result, c.result);
    EXPECT_EQ(fakes_.world.mission_end, c.end);
    EXPECT_EQ(fakes_.return_to_checkpoint, c.chosen_after);
  }
}

TEST_F(FlightInputTick, ACockpitViewResetRestoresTheRememberedViewOnlyWhenTheCameraIsOnThePlayer) {
  struct Case {
    int detached;
    uint16_t target;
    int view;
  };
  fakes_.world.Place(4);
  for (const Case& c : {Case{0, 0, 7}, Case{1, 0, 18}, Case{0, 4, 18}}) {
    SCOPED_TRACE(c.view);
    fakes_.camera_view = 7;
    fakes_.hud_cockpit_view = 3;
    fakes_.camera_detached = c.detached;
    fakes_.world.camera.target = c.target;
    fakes_.live_keys = {130};
    ASSERT_EQ(Tick(), 1);
    Calls calls = fakes_.Take();
    calls.resize(7);
    EXPECT_EQ(calls, (Calls{"volume 0", "music paused", "transition", "pilot view " + std::to_string(c.view),
                            "message init", "volume 100", "music resumed"}));
    EXPECT_EQ(fakes_.camera_view, 255);
    EXPECT_EQ(fakes_.hud_cockpit_view, -1);
  }
}

TEST_F(FlightInputTick, ACameraWhoseTargetIsGoneReturnsToThePlayer) {
  fakes_.world.camera.target = 9;  // slot 9 is empty
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(fakes_.world.camera.target, 0);
  EXPECT_EQ(fakes_.Take().front(), "reset view");
}

TEST_F(FlightInputTick, PlaybackPutsTheRecordsValuesWhereTheLiveInputWouldHave) {
  fakes_.world.replay_view_mode = 1;
  Pilot(2);
  KsFlightInputValues v = {};
  v.action_key = 46;
  v.yaw = -5;
  v.pitch = 6;
  v.buttons = 0;
  v.ticks = 8;
  v.roll = -7;
  v.throttle_command = 1;
  v.throttle_value = 0;  // the throttle to zero is a command
  fakes_.AddRecord(v);
  v.action_key = KS_FLIGHT_INPUT_OPTIONS_KEY;
  fakes_.AddRecord(v);
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(fakes_.world.current_action_key, 46);
  EXPECT_EQ(fakes_.world.scaled_input_yaw, -5);
  EXPECT_EQ(fakes_.world.scaled_input_pitch, 6);
  EXPECT_EQ(g_ksInputRoll, -7);
  EXPECT_EQ(in_.throttle_command, 1);
  EXPECT_EQ(fakes_.pointer, fakes_.buffer + 13);
  EXPECT_EQ(Engines(), (std::vector<uint16_t>{0, 0, 0x1111}));
  EXPECT_EQ(fakes_.Take(), (Calls{"replay count", "control step"}));
  // An options group goes to the craft's control step alone.
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(fakes_.Take(), (Calls{"replay count", "control step"}));
  EXPECT_EQ(g_quitRequested, 0);
}

// A damaged recording's record fails the port and nothing of it is used.
TEST_F(FlightInputTick, PlaybackOfARecordOutOfRangeFailsThePortAndUsesNothing) {
  fakes_.world.replay_view_mode = 1;
  struct Case {
    uint16_t key;
    uint8_t command;
    uint16_t value;
  };
  for (const Case& c : {Case{0, 0, 5}, Case{0, 2, 0}, Case{253, 0, 0}, Case{0xFFFF, 1, 1}}) {
    SCOPED_TRACE(c.key);
    uint8_t* record = fakes_.buffer;
    std::memset(record, 0, 13);
    record[0] = (uint8_t)c.key;
    record[1] = (uint8_t)(c.key >> 8);
    record[7] = 8;
    record[10] = c.command;
    record[11] = (uint8_t)c.value;
    fakes_.pointer = fakes_.buffer;
    fakes_.world.current_action_key = 77;
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_TRUE(fakes_.Take().empty());
    EXPECT_EQ(fakes_.pointer, fakes_.buffer);
    EXPECT_EQ(fakes_.world.current_action_key, 77);
    g_quitRequested = 0;
  }
}

// Playback that reaches the input buffer's end reads nothing past it.
TEST_F(FlightInputTick, PlaybackAtTheInputBuffersEndFailsThePortAndReadsNothing) {
  fakes_.world.replay_view_mode = 1;
  for (uint8_t* at : {fakes_.buffer + sizeof fakes_.buffer, fakes_.buffer + sizeof fakes_.buffer - 7,
                      fakes_.buffer}) {
    SCOPED_TRACE(at - fakes_.buffer);
    // The last case: a pointer before the buffer's start.
    fakes_.buffer_start = at == fakes_.buffer ? fakes_.buffer + 13 : fakes_.buffer;
    fakes_.pointer = at;
    fakes_.world.current_action_key = 77;
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_EQ(fakes_.pointer, at);
    EXPECT_EQ(fakes_.world.current_action_key, 77);
    EXPECT_TRUE(fakes_.Take().empty());
    g_quitRequested = 0;
  }
  fakes_.buffer_start = fakes_.buffer;
}

TEST_F(FlightInputTick, TheButtonsOfAFrameFireCombineAndPickTargets) {
  fakes_.world.elapsed_ticks = 10;
  fakes_.target_found = 9;
  // Button 2 held for 50 ticks, then released: a target is picked.
  for (int i = 0; i < 5; ++i) {
    fakes_.world.flight_key_mods = 2;
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(fakes_.world.flight_key_mods, 0);  // a short hold is not a held button
  }
  // The hold is counted in the player's state.
  EXPECT_EQ(fakes_.world.player.targetButtonTicks, 50);
  EXPECT_EQ(fakes_.world.player.previousButtons, 2);
  fakes_.Take();
  fakes_.world.flight_key_mods = 0;
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(fakes_.Take(), (Calls{"pick target", "target 9", "control step"}));

  // Held for 100 ticks: a held button from the eighth frame on, no pick.
  for (int i = 0; i < 10; ++i) {
    fakes_.world.flight_key_mods = 2;
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(fakes_.world.flight_key_mods, i < 7 ? 0 : 2) << i;
  }
  fakes_.world.flight_key_mods = 0;
  fakes_.Take();
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(fakes_.Take(), (Calls{"control step"}));

  // The trigger fires; releasing button 3 gives its key.
  fakes_.world.flight_key_mods = 1;
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(fakes_.Take().front(), "fire");
  fakes_.world.flight_key_mods = 4;
  ASSERT_EQ(Tick(), 1);
  fakes_.world.flight_key_mods = 0;
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(fakes_.world.current_action_key, 114);
  // In hyperspace the buttons do nothing.
  fakes_.Take();
  fakes_.world.hyperspace = 1;
  fakes_.world.flight_key_mods = 1;
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(fakes_.Take(), (Calls{"control step"}));
}

// A recorded throttle command, played back: it sets the engines only while
// the player flies the craft (here, not once ejected).
TEST_F(FlightInputTick, ThrottleAppliesOnlyWhenEligibleAndThePlayersCraftStayed) {
  fakes_.world.replay_view_mode = 1;
  Pilot(2);
  KsFlightInputValues v = {};
  v.throttle_command = 1;
  v.throttle_value = 500;
  fakes_.AddRecord(v);
  fakes_.AddRecord(v);
  fakes_.world.player.ejected = 1;
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(Engines(), (std::vector<uint16_t>{0x1111, 0x1111, 0x1111}));
  EXPECT_EQ(fakes_.Take(), (Calls{"replay count", "control step"}));
  fakes_.world.player.ejected = 0;
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(Engines(), (std::vector<uint16_t>{500, 500, 0x1111})) << "the craft has two engines";
}

TEST_F(FlightInputTick, APlayerOutOfTheFightEndsTheMissionOnHOrWhenTheCraftIsGone) {
  fakes_.player_out = 1;
  struct Case {
    uint16_t key;
    bool craft;
    uint8_t end;
  };
  for (const Case& c : {Case{0, true, 0}, Case{104, true, 1}, Case{0, false, 1}}) {
    SCOPED_TRACE(testing::Message() << c.key << c.craft);
    fakes_.world.mission_end = 0;
    fakes_.world.objects[0].type = c.craft ? 1 : 0;
    fakes_.world.camera.target = 0;
    fakes_.live_keys = {c.key};
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(fakes_.world.mission_end, c.end);
    Calls calls = fakes_.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "control step"), 0);
  }
}

// The player's settings with the three gameplay switches bound, as the
// flight holds them, equal to the settings until a test changes one.
class FlightInputGameplay : public FlightInputTick {
 protected:
  void SetUp() override {
    FlightInputTick::SetUp();
    ASSERT_TRUE(KsConfig_Load(folders_.vfs(), message_, sizeof message_)) << message_;
    const KsSettings* s = KsConfig_Settings();
    collisions_ = s->starfighter_collision_damage ? 1 : 0;
    invulnerable_ = s->player_invulnerable ? 1 : 0;
    unlimited_ = s->unlimited_ammunition ? 1 : 0;
    KsPreferencesHooks hooks = {};
    hooks.craft_collisions = &collisions_;
    hooks.invulnerable = &invulnerable_;
    hooks.unlimited_weapons = &unlimited_;
    hooks.recording_capacity = &capacity_;
    hooks.spool_enabled = &spool_;
    hooks.apply_flight = [] {};  // the flight's own step is not under test here
    KsPreferences_SetHooks(&hooks);
  }
  void TearDown() override {
    KsPreferences_SetHooks(nullptr);
    KsConfig_Shutdown();
    FlightInputTick::TearDown();
  }
  void SetUser(const std::string& text) {
    ConfigDoc user = ParseYaml(text);
    ASSERT_TRUE(KsConfig_UpdateUser(user.get(), 0, message_, sizeof message_)) << message_;
  }

  ConfigFolders folders_;
  char message_[1024] = "";
  uint8_t collisions_ = 0, invulnerable_ = 0, unlimited_ = 0, spool_ = 0;
  uint32_t capacity_ = 100000;
};

// The frame in which the player's gameplay switches change goes to the
// craft's control step alone: no live input is read, and a recording gets
// the options group in place of the frame's record.
TEST_F(FlightInputGameplay, ChangedGameplaySwitchesTakeTheFrameWithoutARecord) {
  Recording();
  fakes_.world.flight_key_mods = 3;
  fakes_.world.scaled_input_yaw = 9;
  fakes_.live_keys = {114};
  ASSERT_EQ(Tick(), 1);
  EXPECT_TRUE(fakes_.live_keys.empty()) << "switches as the settings say: the live frame is read";
  fakes_.Take();
  SetUser("version: 1\ngame:\n  player_invulnerable: true\n");
  fakes_.world.flight_key_mods = 3;
  fakes_.world.scaled_input_yaw = 9;
  fakes_.pointer = fakes_.buffer;
  fakes_.live_keys = {114};
  ASSERT_EQ(Tick(), 1);
  EXPECT_EQ(invulnerable_, 1);
  EXPECT_EQ(fakes_.Take(), (Calls{"replay store", "replay store", "replay store", "control step"}));
  ASSERT_EQ(RecordsWritten(), 3u);
  EXPECT_EQ(fakes_.Record(0), (std::vector<uint8_t>{KS_FLIGHT_INPUT_OPTIONS_KEY, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0}))
      << "the options marker, not the frame's record";
  EXPECT_EQ(fakes_.world.flight_key_mods, 0);
  EXPECT_EQ(fakes_.world.scaled_input_yaw, 0);
  EXPECT_EQ(fakes_.live_keys.size(), 1u);  // no live input was read
}

// A gamepad whose right trigger is the throttle lever, and the player in a
// two-engined craft of a fake flight world.
class FlightInputLever : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    options_ = TestPadOptions();
    KsControllerMapping_Install(&options_);
    ConnectTestPad(&script_, 0, 3);
    Fly();
    fakes_.world.Place(0);
    fakes_.world.player.slot = 0;
    fakes_.world.player.object = &fakes_.world.objects[0];
    fakes_.world.player.craft = &fakes_.world.craft[0];
    fakes_.world.player.engineCount = 2;
    fakes_.world.camera.target = 0;
    fakes_.world.elapsed_ticks = 7;
    for (uint16_t& throttle : fakes_.world.craft[0].engineThrottle) throttle = 0x1111;
    fakes_.recording = 1;
    fakes_.pointer = fakes_.buffer;
    Step();
  }
  void TearDown() override {
    g_ksInputRoll = 0;
    BridgeTest::TearDown();
  }
  // One frame with the trigger at `raw`: the input bridge's, then the flight's.
  int Frame(int16_t raw) {
    script_.Next();
    script_.Controller(0).gamepad_axes[5] = raw;
    Step();
    return KsFlightInput_Tick(&in_);
  }
  std::vector<uint16_t> Engines() const {
    const uint16_t* e = fakes_.world.craft[0].engineThrottle;
    return {e[0], e[1], e[2]};
  }

  KsControllerOptions options_;
  FlightFrameFakes fakes_;
  KsFlightInputState in_ = {};
};

// The lever at rest sets nothing; moved to an end it sets the player's
// engines and the frame's record carries the command, with the camera
// detached too (which records no other input).
TEST_F(FlightInputLever, AMovedLeverSetsTheEnginesAndIsRecorded) {
  ASSERT_EQ(Frame(0), 1);
  EXPECT_EQ(Engines(), (std::vector<uint16_t>{0x1111, 0x1111, 0x1111})) << "a lever found resting";
  ASSERT_EQ(Frame(32767), 1);
  EXPECT_EQ(Engines(), (std::vector<uint16_t>{0xFFFF, 0xFFFF, 0x1111})) << "the craft has two engines";
  fakes_.camera_detached = 1;
  ASSERT_EQ(Frame(0), 1);
  EXPECT_EQ(Engines(), (std::vector<uint16_t>{0, 0, 0x1111})) << "the throttle to zero is a command";
  ASSERT_EQ((fakes_.pointer - fakes_.buffer) / KS_FLIGHT_INPUT_RECORD_SIZE, 3);
  const std::vector<uint8_t> rest = fakes_.Record(0), full = fakes_.Record(1), zero = fakes_.Record(2);
  EXPECT_EQ(std::vector<uint8_t>(rest.begin() + 10, rest.end()), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(full.begin() + 10, full.end()), (std::vector<uint8_t>{1, 0xFF, 0xFF}));
  EXPECT_EQ(zero, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 1, 0, 0}));
}

TEST(FlightInputRepairRecord, SwapsTheBytesOfEachPairAndPadsWithZeros) {
  FlightFrameFakes fakes;
  const uint8_t priorities[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(KsFlightInput_WriteRepairRecord(priorities), 1);
  EXPECT_EQ(fakes.Record(0), (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 8, 7, 0, 0, 0, 0, 0}));
  EXPECT_EQ(fakes.pointer, fakes.buffer + 13);
  // A full buffer takes no more.
  uint8_t* end = fakes.buffer + sizeof fakes.buffer;
  fakes.pointer = end - 12;
  EXPECT_EQ(KsFlightInput_WriteRepairRecord(priorities), 0);
  EXPECT_EQ(fakes.pointer, end - 12);
  EXPECT_EQ(fakes.Record(KS_FLIGHT_INPUT_BUFFER_RECORDS - 1), std::vector<uint8_t>(13, 0));
}

}  // namespace
