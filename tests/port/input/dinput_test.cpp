// The emulated DirectInput: keyboards and the mouse fed from scripted input
// snapshots, the event ring and its reads, key suppression, and force
// feedback through a recording rumble provider.
#include "port/input/dinput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "ostrel/platform/window.h"
#include "port/input/input.h"
#include "support/input_services_stand_in.h"
#include "support/input_snapshots.h"
#include "support/ostrel_fixture.h"

namespace {

// The numbers under which the script and the suppression calls know the keys; the devices report
// the same keys under the codes in the next enum.
enum : int { kA = 4, kB = 5, kNumLock = 83, kLeftShift = 225 };
enum : uint32_t { kCodeA = 30, kCodeB = 48, kCodeLeftShift = 42 };

// The snapshot service is a plain function without user data, so the current script has to be
// reachable from a global.
const vantis_test::SnapshotScript* g_script;
const OstrelInputSnapshot* ScriptSnapshot() { return g_script ? g_script->get() : nullptr; }

// Installs the script as the bridge's snapshot and clears the module's
// process-wide settings after each test.
class InputScript {
 public:
  // As a base class this is constructed before the fixture's SetUp runs, so the snapshot service
  // is in place before a device is created.
  InputScript() {
    g_script = &script_;
    KsInputServices services = vantis_test::QuietInputServices();
    services.snapshot = ScriptSnapshot;
    KsInput_SetServices(&services);
  }
  // Runs after the fixture's TearDown. Suppressed keys and the rumble provider belong to the
  // process, so what a test leaves set would change the next one.
  ~InputScript() {
    KsInput_SetServices(nullptr);
    g_script = nullptr;
    for (int k = 0; k < (int)KS_DINPUT_SCANCODES; ++k) OstrelCompat_SetKeySuppressed(k, 0);
    OstrelCompat_SetRumbleProvider(nullptr);
  }
  vantis_test::SnapshotScript script_;
};

class DirectInput : public ::testing::Test, public InputScript {
 protected:
  void SetUp() override { ASSERT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION_5, &input_, nullptr), DI_OK); }
  // Drops the one reference that Create took for each device. The two globals must then be null,
  // which shows that the last release of a device also clears its global pointer.
  void TearDown() override {
    for (DInputDevice* d : devices_) d->lpVtbl->Release(d);
    input_->lpVtbl->Release(input_);
    EXPECT_EQ(g_shimKeyboardDevice, nullptr);
    EXPECT_EQ(g_shimMouseDevice, nullptr);
  }
  // The device is put on the list for TearDown, so a test that releases it for good must take it
  // off first. Pass false for acquire to test a device that is not acquired yet.
  DInputDevice* Create(const GUID& guid, bool acquire = true) {
    DInputDevice* d = nullptr;
    EXPECT_EQ(input_->lpVtbl->CreateDevice(input_, &guid, &d, nullptr), DI_OK);
    if (!d) return nullptr;
    devices_.push_back(d);
    if (acquire) {
      EXPECT_EQ(d->lpVtbl->Acquire(d), DI_OK);
    }
    return d;
  }
  // Starts the next frame; the test then edits it and calls Update.
  vantis_test::SnapshotScript& Next() { return script_.Next(); }
  // A nonzero keep_presses holds back new presses; releases still go into the ring.
  static void Update(int keep_presses = 0) { OstrelCompat_Update(keep_presses); }

  // The buffer is as large as the ring, so one read gets all that waits. count goes in as the
  // capacity and comes back as the number of events. Without DIGDD_PEEK the events are removed.
  static std::vector<DIDEVICEOBJECTDATA> Read(DInputDevice* d, DWORD flags = 0) {
    DIDEVICEOBJECTDATA events[KS_DINPUT_RING_SIZE] = {};
    DWORD count = KS_DINPUT_RING_SIZE;
    EXPECT_EQ(d->lpVtbl->GetDeviceData(d, sizeof(DIDEVICEOBJECTDATA), events, &count, flags), DI_OK);
    return std::vector<DIDEVICEOBJECTDATA>(events, events + count);
  }
  // Asks for the whole 256-byte table and picks one key by its DirectInput code; 0x80 means down.
  static uint8_t KeyState(DInputDevice* d, uint32_t code) {
    uint8_t keys[256] = {};
    EXPECT_EQ(d->lpVtbl->GetDeviceState(d, sizeof keys, keys), DI_OK);
    return keys[code];
  }

  DInput* input_ = nullptr;
  std::vector<DInputDevice*> devices_;
};

// Key code and data of each event, for comparing whole reads.
std::vector<std::pair<uint32_t, uint32_t>> Codes(const std::vector<DIDEVICEOBJECTDATA>& events) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const DIDEVICEOBJECTDATA& e : events) out.push_back({e.dwOfs, e.dwData});
  return out;
}
using Events = std::vector<std::pair<uint32_t, uint32_t>>;

// The state is checked in each frame, but the ring is read just once at the end, so a repeated
// press from any of the held frames would show up as an extra event.
TEST_F(DirectInput, AHeldKeyIsDownEveryFrameButPressedOnce) {
  DInputDevice* keyboard = Create(GUID_SysKeyboard);
  Next().Press(kA);
  Update();
  EXPECT_EQ(KeyState(keyboard, kCodeA), 0x80);
  for (int frame = 0; frame < 3; ++frame) {
    Next();
    Update();
    Update();  // a second update in the same frame changes nothing
    EXPECT_EQ(KeyState(keyboard, kCodeA), 0x80);
  }
  Next().Release(kA);
  Update();
  EXPECT_EQ(KeyState(keyboard, kCodeA), 0);
  const std::vector<DIDEVICEOBJECTDATA> events = Read(keyboard);
  EXPECT_EQ(Codes(events), (Events{{kCodeA, 0x80}, {kCodeA, 0}}));
  ASSERT_EQ(events.size(), 2u);
  // Sequence numbers rise by one from event to event, and the time stamp stays 0.
  EXPECT_EQ(events[1].dwSequence, events[0].dwSequence + 1);
  EXPECT_EQ(events[1].dwTimeStamp, 0u);

  // With presses kept back (the settings overlay holds the input) only the
  // release is queued, while the state still shows the key.
  Next().Press(kB);
  Update(1);
  EXPECT_EQ(KeyState(keyboard, kCodeB), 0x80);
  Next().Release(kB);
  Update(1);
  EXPECT_EQ(Codes(Read(keyboard)), (Events{{kCodeB, 0}}));
}

// One frame loses the focus, releases A and presses B. The release has to get through, or A would
// seem held for good; the press of B reaches neither the state nor the ring.
TEST_F(DirectInput, ReleasesAreQueuedWithoutFocusButNothingElse) {
  DInputDevice* keyboard = Create(GUID_SysKeyboard);
  Next().Press(kA);
  Update();
  Next().Focus(false).Release(kA).Press(kB);
  Update();
  EXPECT_EQ(KeyState(keyboard, kCodeA), 0);
  EXPECT_EQ(KeyState(keyboard, kCodeB), 0) << "no key is down without focus";
  EXPECT_EQ(Codes(Read(keyboard)), (Events{{kCodeA, 0x80}, {kCodeA, 0}}));
}

// 100 presses and releases make 200 events, numbered 0 to 199. The ring keeps the last 127, so the
// oldest one left is 200 - 127 = 73, and the newest is a release.
TEST_F(DirectInput, TheRingKeepsTheNewest127Events) {
  DInputDevice* keyboard = Create(GUID_SysKeyboard);
  for (int i = 0; i < 100; ++i) {
    Next().Press(kA);
    Update();
    Next().Release(kA);
    Update();
  }
  std::vector<DIDEVICEOBJECTDATA> events = Read(keyboard, DIGDD_PEEK);
  ASSERT_EQ(events.size(), 127u);
  EXPECT_EQ(events.front().dwSequence, 200u - 127u);
  EXPECT_EQ(events.back().dwSequence, 199u);
  EXPECT_EQ(events.back().dwData, 0u);
  EXPECT_EQ(Read(keyboard, DIGDD_PEEK).size(), 127u) << "a peek removes nothing";

  // From here on the reads remove events: two are read (73 and 74), which leaves 125, then one is
  // discarded, which leaves 124.
  DWORD count = 2;
  DIDEVICEOBJECTDATA two[2] = {};
  ASSERT_EQ(keyboard->lpVtbl->GetDeviceData(keyboard, 0, two, &count, 0), DI_OK) << "size 0 is accepted";
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(two[0].dwSequence, 73u);
  count = 1;
  ASSERT_EQ(keyboard->lpVtbl->GetDeviceData(keyboard, 0, nullptr, &count, DIGDD_PEEK), DI_OK);
  EXPECT_EQ(count, 1u) << "null data discards, even when peeking";
  // The largest count means everything; what comes back is the number of events that were really
  // discarded.
  count = 0xFFFFFFFF;
  ASSERT_EQ(keyboard->lpVtbl->GetDeviceData(keyboard, sizeof(DIDEVICEOBJECTDATA), nullptr, &count, 0), DI_OK);
  EXPECT_EQ(count, 124u) << "null data discards what waits";
  EXPECT_TRUE(Read(keyboard).empty());
}

// Goes through the error answers in the order a caller would meet them: before the device is
// acquired, with bad arguments while it is, and after it is given up.
TEST_F(DirectInput, ReadsCheckAcquisitionAndTheirArguments) {
  DInputDevice* keyboard = Create(GUID_SysKeyboard, false);
  uint8_t keys[256];
  DWORD count = 1;
  EXPECT_EQ(keyboard->lpVtbl->GetDeviceState(keyboard, sizeof keys, keys), DIERR_NOTACQUIRED);
  EXPECT_EQ(keyboard->lpVtbl->GetDeviceData(keyboard, 16, nullptr, &count, 0), DIERR_NOTACQUIRED);
  EXPECT_EQ(keyboard->lpVtbl->Acquire(keyboard), DI_OK);
  // Acquiring twice is no error, but DI_NOEFFECT tells it apart from the first time.
  EXPECT_EQ(keyboard->lpVtbl->Acquire(keyboard), DI_NOEFFECT);
  EXPECT_EQ(keyboard->lpVtbl->GetDeviceState(keyboard, sizeof keys, nullptr), DIERR_INVALIDPARAM);
  // The event size must be 16 or, as the ring test shows, 0; 20 is refused even though no buffer
  // is passed.
  EXPECT_EQ(keyboard->lpVtbl->GetDeviceData(keyboard, 20, nullptr, &count, 0), DIERR_INVALIDPARAM);
  EXPECT_EQ(keyboard->lpVtbl->GetDeviceData(keyboard, 16, nullptr, nullptr, 0), DIERR_INVALIDPARAM);
  // The byte after the four that are asked for must keep its value, which shows that the copy
  // stops at the caller's size.
  const uint8_t guard = 0xEE;
  uint8_t buffer[5] = {1, 2, 3, 4, guard};
  EXPECT_EQ(keyboard->lpVtbl->GetDeviceState(keyboard, 4, buffer), DI_OK);
  EXPECT_EQ(buffer[4], guard) << "a short state read copies only what was asked";

  DInputDevice* mouse = Create(GUID_SysMouse);
  DIMOUSESTATE state;
  // The mouse is stricter than the keyboard: a size one byte short of the 16-byte state is
  // refused, not cut.
  EXPECT_EQ(mouse->lpVtbl->GetDeviceState(mouse, 15, &state), DIERR_INVALIDPARAM);
  EXPECT_EQ(keyboard->lpVtbl->Unacquire(keyboard), DI_OK);
  EXPECT_EQ(keyboard->lpVtbl->GetDeviceState(keyboard, sizeof keys, keys), DIERR_NOTACQUIRED);

  // Starts as a non-null value, so the check below proves that a failed query clears the pointer.
  LPVOID out = reinterpret_cast<LPVOID>(1);
  EXPECT_EQ(keyboard->lpVtbl->QueryInterface(keyboard, &IID_IDirectInputDevice2A, &out), DIERR_UNSUPPORTED);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(keyboard->lpVtbl->CreateEffect, nullptr) << "keyboards have no force-feedback slots";
  EXPECT_EQ(keyboard->lpVtbl->SetDataFormat(keyboard, &c_dfDIKeyboard), DI_OK);
  EXPECT_EQ(keyboard->lpVtbl->GetCapabilities(keyboard, nullptr), DIERR_UNSUPPORTED);
}

// Two keyboards are used because suppression must clean the ring of each device. The queue is A
// down, B down, A up; taking A out leaves B's press in its place.
TEST_F(DirectInput, SuppressingAKeyDropsItsQueuedEventsAndHidesIt) {
  DInputDevice* keyboard = Create(GUID_SysKeyboard);
  DInputDevice* second = Create(GUID_SysKeyboard);
  Next().Press(kA);
  Update();
  Next().Press(kB);
  Update();
  Next().Release(kA);
  Update();
  OstrelCompat_SetKeySuppressed(kA, 1);
  EXPECT_EQ(OstrelCompat_IsKeySuppressed(kA), 1);
  for (DInputDevice* d : {keyboard, second}) EXPECT_EQ(Codes(Read(d, DIGDD_PEEK)), (Events{{kCodeB, 0x80}}));
  // A press during suppression is lost for good: neither the state nor the ring shows it, and the
  // read gives just B's press, which the peek above left waiting.
  Next().Press(kA);
  Update();
  EXPECT_EQ(KeyState(keyboard, kCodeA), 0);
  EXPECT_EQ(Codes(Read(keyboard)), (Events{{kCodeB, 0x80}}));

  OstrelCompat_SetKeySuppressed(kA, 0);
  // The release arrives although its press was never queued, so a reader must accept a release
  // without a press.
  Next().Release(kA);
  Update();
  EXPECT_EQ(Codes(Read(keyboard)), (Events{{kCodeA, 0}}));

  // Num Lock has no key code: it can be suppressed but never arrives anyway.
  OstrelCompat_SetKeySuppressed(kNumLock, 1);
  EXPECT_EQ(OstrelCompat_IsKeySuppressed(kNumLock), 1);
  OstrelCompat_SetKeySuppressed(kNumLock, 0);
  Next().Press(kNumLock).Press(kLeftShift);
  Update();
  EXPECT_EQ(Codes(Read(keyboard)), (Events{{kCodeLeftShift, 0x80}}));
  // Numbers outside the key table are ignored when set and answer 0 when asked, as 512 and -1 do
  // here.
  OstrelCompat_SetKeySuppressed(512, 1);
  EXPECT_EQ(OstrelCompat_IsKeySuppressed(512), 0);
  EXPECT_EQ(OstrelCompat_IsKeySuppressed(-1), 0);
}

TEST_F(DirectInput, DevicesAreMadeOnlyForTheSystemKeyboardMouseAndTheStick) {
  // A failed creation must set the result to null, so the pointer starts as something else.
  DInputDevice* d = reinterpret_cast<DInputDevice*>(1);
  EXPECT_EQ(input_->lpVtbl->CreateDevice(input_, &IID_IDirectInputDevice2A, &d, nullptr), DIERR_GENERIC);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(input_->lpVtbl->CreateDevice(input_, nullptr, &d, nullptr), DIERR_GENERIC);
  EXPECT_EQ(input_->lpVtbl->CreateDevice(input_, &GUID_SysKeyboard, nullptr, nullptr), DIERR_INVALIDPARAM);
  EXPECT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION_5, nullptr, nullptr), DIERR_INVALIDPARAM);
  EXPECT_EQ(input_->lpVtbl->GetDeviceStatus(input_, &GUID_SysKeyboard), DIERR_UNSUPPORTED);

  // A keyboard made while a key goes down sees that press at once.
  Next().Press(kA);
  // No Update is called between the press and the read, so the event can come only from creating
  // or acquiring the device.
  DInputDevice* keyboard = Create(GUID_SysKeyboard, false);
  EXPECT_EQ(g_shimKeyboardDevice, keyboard);
  keyboard->lpVtbl->Acquire(keyboard);
  EXPECT_EQ(Codes(Read(keyboard)), (Events{{kCodeA, 0x80}}));
  DInputDevice* mouse = Create(GUID_SysMouse);
  EXPECT_EQ(g_shimMouseDevice, mouse);
}

// The mouse is acquired and the snapshot has both motion and a button, yet both must read as 0
// while relative mode is off.
TEST_F(DirectInput, TheMouseIsSilentWithoutRelativeMode) {
  DInputDevice* mouse = Create(GUID_SysMouse);
  Next().ButtonDown(1);
  script_.mutable_snapshot()->relative_x = 5.0f;
  Update();
  DIMOUSESTATE state = {};
  ASSERT_EQ(mouse->lpVtbl->GetDeviceState(mouse, sizeof state, &state), DI_OK);
  EXPECT_EQ(state.lX, 0);
  EXPECT_EQ(state.rgbButtons[0], 0);
}

// Relative mouse mode needs the window.
class DirectInputMouse : public vantis_test::OstrelRunning, public InputScript {
 protected:
  // The library comes first, then relative mode, then the device. TearDown goes the other way, so
  // the device is gone before the library stops.
  void SetUp() override {
    OstrelRunning::SetUp();
    ASSERT_EQ(Ostrel_SetRelativeMouseMode(1), 1);
    ASSERT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION_5, &input_, nullptr), DI_OK);
    ASSERT_EQ(input_->lpVtbl->CreateDevice(input_, &GUID_SysMouse, &mouse_, nullptr), DI_OK);
    ASSERT_EQ(mouse_->lpVtbl->Acquire(mouse_), DI_OK);
  }
  void TearDown() override {
    mouse_->lpVtbl->Release(mouse_);
    input_->lpVtbl->Release(input_);
    Ostrel_SetRelativeMouseMode(0);
    OstrelRunning::TearDown();
  }
  // One whole frame of the mouse. All four fields are written, so nothing set for an earlier frame
  // counts again.
  void Frame(float dx, float dy, uint32_t buttons = 0, int32_t wheel = 0) {
    script_.Next();
    OstrelInputSnapshot* s = script_.mutable_snapshot();
    s->relative_x = dx;
    s->relative_y = dy;
    s->buttons_down = buttons;
    s->wheel_y = wheel;
    OstrelCompat_Update(0);
  }
  // Reading takes the motion and the wheel out of the device, so a second call in the same frame
  // gives 0 for them; the buttons stay as they are.
  DIMOUSESTATE State() {
    DIMOUSESTATE state = {};
    EXPECT_EQ(mouse_->lpVtbl->GetDeviceState(mouse_, sizeof state, &state), DI_OK);
    return state;
  }
  DInput* input_ = nullptr;
  DInputDevice* mouse_ = nullptr;
};

// The device keeps the fraction that a read cannot report. For x the sums are 0.4, 0.8 and 1.2,
// read as 0, 0 and 1. For y, -0.4 rounds down to -1 and keeps 0.6; 0.6 - 0.4 = 0.2 gives 0; 0.2 -
// 0.4 = -0.2 gives -1 and keeps 0.8.
TEST_F(DirectInputMouse, SubPixelMotionAddsUpAndIsReportedOnce) {
  std::vector<LONG> xs, ys;
  for (int i = 0; i < 3; ++i) {
    Frame(0.4f, -0.4f);
    const DIMOUSESTATE state = State();
    xs.push_back(state.lX);
    ys.push_back(state.lY);
  }
  EXPECT_EQ(xs, (std::vector<LONG>{0, 0, 1}));
  EXPECT_EQ(ys, (std::vector<LONG>{-1, 0, -1})) << "whole parts round down, also below zero";

  // Host bits left 1, middle 2, right 4, extra 8; bytes left, right, middle, extra.
  Frame(3.0f, 2.0f, 1 | 4 | 8, 2);
  // The host mask has right as 4 and middle as 2, while the state has right in byte 1 and middle
  // in byte 2. Buttons 1, 4 and 8 therefore fill bytes 0, 1 and 3 and leave byte 2 empty.
  DIMOUSESTATE first = State();
  EXPECT_EQ(first.lX, 3);
  EXPECT_EQ(first.lY, 2) << "2 on top of the 0.8 kept from before";
  EXPECT_EQ(first.lZ, 2);
  EXPECT_EQ(first.rgbButtons[0], 0x80);
  EXPECT_EQ(first.rgbButtons[1], 0x80);
  EXPECT_EQ(first.rgbButtons[2], 0);
  EXPECT_EQ(first.rgbButtons[3], 0x80);
  DIMOUSESTATE again = State();
  EXPECT_EQ(again.lX, 0);
  EXPECT_EQ(again.lY, 0);
  EXPECT_EQ(again.lZ, 0);
  EXPECT_EQ(0, std::memcmp(again.rgbButtons, first.rgbButtons, 4)) << "the buttons stay";

  // Out of the view the motion is dropped and no button is down.
  script_.Next();
  script_.mutable_snapshot()->pointer_inside = 0;
  script_.mutable_snapshot()->relative_x = 9.0f;
  script_.mutable_snapshot()->buttons_down = 1;
  OstrelCompat_Update(0);
  DIMOUSESTATE outside = State();
  EXPECT_EQ(outside.lX, 0);
  EXPECT_EQ(outside.rgbButtons[0], 0);

  // While presses are kept back the mouse is not sampled at all.
  script_.mutable_snapshot()->pointer_inside = 1;
  Frame(0.0f, 0.0f);
  script_.Next();
  script_.mutable_snapshot()->relative_x = 4.0f;
  // Had this frame been sampled, the read below would give 4.
  OstrelCompat_Update(1);
  EXPECT_EQ(State().lX, 0);
}

TEST_F(DirectInputMouse, HugeMotionIsClampedAndANaNIsDropped) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float dx, dy;
    LONG x, y;
  } cases[] = {
      {3e9f, -3e9f, 65536, -65536},  // beyond a frame's reach, in its own direction
      {inf, -inf, 65536, -65536},
      {nan, 2.0f, 0, 2},
      {1.5f, nan, 1, 0},
      {0.5f, 0.0f, 1, 0},  // the remainders stayed fractions
  };
  for (const Case& c : cases) {
    Frame(c.dx, c.dy);
    const DIMOUSESTATE state = State();
    EXPECT_EQ(state.lX, c.x) << c.dx;
    EXPECT_EQ(state.lY, c.y) << c.dy;
  }
  // Unread, the motion adds up to the end of the range and stays there.
  for (int i = 0; i < 40000; ++i) Frame(65536.0f, 0.0f);
  EXPECT_EQ(State().lX, INT32_MAX);
}

// A rumble provider that records every call.
struct RumbleLog {
  int available = 1;
  // The stick takes this number when it is created and rumbles only while the provider still gives
  // the same one.
  uint32_t id = 7;
  struct Call {
    uint16_t low, high;
    uint32_t duration;
  };
  std::vector<Call> calls;
  // The callbacks get the log back through the user pointer, so the log must stay at the same
  // address while the provider can be called.
  OstrelCompatRumbleProvider Provider() {
    return {[](void* u) { return static_cast<RumbleLog*>(u)->available; },
            [](void* u) { return static_cast<RumbleLog*>(u)->id; },
            [](uint16_t low, uint16_t high, uint32_t ms, void* u) {
              static_cast<RumbleLog*>(u)->calls.push_back({low, high, ms});
            },
            this};
  }
};

struct EnumLog {
  int calls = 0;
  DIDEVICEINSTANCEA last = {};
};

// The instance is copied, as the pointer is meant for the duration of the callback. Returning
// DIENUM_CONTINUE lets the enumeration go on, so calls counts every device offered.
BOOL CountDevice(LPCDIDEVICEINSTANCEA instance, LPVOID reference) {
  EnumLog* log = static_cast<EnumLog*>(reference);
  ++log->calls;
  log->last = *instance;
  return DIENUM_CONTINUE;
}

// The stick is not enumerated without a provider, but it can still be created by its GUID. Its
// effects then answer DI_OK and never become the current effect, so a game needs no separate path
// for missing hardware.
TEST_F(DirectInput, WithoutAProviderForceFeedbackSucceedsWithoutEffect) {
  EnumLog log;
  EXPECT_EQ(input_->lpVtbl->EnumDevices(input_, 0, CountDevice, &log, DIEDFL_FORCEFEEDBACK), DI_OK);
  EXPECT_EQ(log.calls, 0);
  DInputDevice* stick = Create(GUID_KsForceFeedbackStick);
  EXPECT_EQ(stick->rumble_device_id, 0u);
  DInputEffect* effect = nullptr;
  ASSERT_EQ(stick->lpVtbl->CreateEffect(stick, &GUID_ConstantForce, nullptr, &effect, nullptr), DI_OK);
  EXPECT_EQ(effect->lpVtbl->Start(effect, 1, 0), DI_OK);
  EXPECT_EQ(stick->current_effect, nullptr);
  EXPECT_EQ(effect->lpVtbl->Release(effect), 0u);

  // An effect keeps its device: either may go first.
  ASSERT_EQ(stick->lpVtbl->CreateEffect(stick, &GUID_Sine, nullptr, &effect, nullptr), DI_OK);
  // The test releases the stick itself below, so TearDown must not do it again. The release
  // returns 1 because the effect still holds a reference, and the effect's own release then frees
  // both.
  devices_.clear();
  EXPECT_EQ(stick->lpVtbl->Release(stick), 1u);
  EXPECT_EQ(effect->lpVtbl->Start(effect, 1, 0), DI_OK);
  EXPECT_EQ(effect->lpVtbl->Stop(effect), DI_OK);
  EXPECT_EQ(effect->lpVtbl->Release(effect), 0u);
}

// One stick is used throughout, so state carries over between the parts: the gain of the last
// table case still applies to the sine, and the device id read at creation decides the part after
// it.
TEST_F(DirectInput, EffectsDriveTheRumbleProvider) {
  RumbleLog rumble;
  const OstrelCompatRumbleProvider provider = rumble.Provider();
  ASSERT_EQ(OstrelCompat_SetRumbleProvider(&provider), 1);
  EnumLog log;
  EXPECT_EQ(input_->lpVtbl->EnumDevices(input_, 0, CountDevice, &log, 0), DI_OK);
  EXPECT_EQ(log.calls, 0) << "only a force-feedback enumeration finds the stick";
  EXPECT_EQ(input_->lpVtbl->EnumDevices(input_, 0, CountDevice, &log, DIEDFL_FORCEFEEDBACK), DI_OK);
  ASSERT_EQ(log.calls, 1);
  EXPECT_EQ(log.last.dwSize, 580u);
  EXPECT_EQ(log.last.dwDevType, DIDEVTYPE_JOYSTICK);
  EXPECT_TRUE(IsEqualGUID(log.last.guidInstance, GUID_KsForceFeedbackStick));

  DInputDevice* stick = Create(GUID_KsForceFeedbackStick);
  EXPECT_EQ(stick->rumble_device_id, 7u);
  // dwSize covers the header alone, so there is no value behind it to read. The call succeeds and
  // the gain stays at its full 10000.
  DIPROPHEADER header_only = {sizeof(DIPROPHEADER), sizeof(DIPROPHEADER), 0, DIPH_DEVICE};
  EXPECT_EQ(stick->lpVtbl->SetProperty(stick, reinterpret_cast<REFGUID>(DIPROP_FFGAIN), &header_only), DI_OK);
  EXPECT_EQ(stick->gain, 10000u) << "a header without its value sets nothing";
  LPVOID same = nullptr;
  ASSERT_EQ(stick->lpVtbl->QueryInterface(stick, &IID_IDirectInputDevice2A, &same), DI_OK);
  EXPECT_EQ(same, stick);
  // QueryInterface returned the same object with one more reference, which is given back here; the
  // one from Create stays for TearDown.
  stick->lpVtbl->Release(stick);

  // The motor value is the size of the force times both gains, each out of 10000, scaled to 65535
  // and cut to a whole number. 5000 gives 32767 (from 32767.5), and a full force with two gains of
  // 5000 gives 16383 (from 16383.75). Durations go from microseconds to milliseconds: 2500000
  // becomes 2500, 400 becomes 1 and not 0, and the infinite value passes unchanged.
  struct Case {
    const char* what;
    const GUID* kind;
    LONG magnitude;
    DWORD effect_gain, device_gain, duration;
    size_t calls;
    uint16_t motor;
    uint32_t duration_ms;
  } cases[] = {
      {"full", &GUID_ConstantForce, 10000, 10000, 10000, INFINITE_DURATION, 1, 65535, INFINITE_DURATION},
      {"negative force, half", &GUID_ConstantForce, -5000, 10000, 10000, 2500000, 1, 32767, 2500},
      {"halved twice", &GUID_ConstantForce, 10000, 5000, 5000, 400, 1, 16383, 1},
      {"springs never rumble", &GUID_Spring, 10000, 10000, 10000, INFINITE_DURATION, 0, 0, 0},
  };
  for (const Case& c : cases) {
    rumble.calls.clear();
    // The device gain belongs to the stick and not to the effect, so each case has to set it
    // again.
    DIPROPDWORD gain = {{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, c.device_gain};
    ASSERT_EQ(stick->lpVtbl->SetProperty(stick, reinterpret_cast<REFGUID>(DIPROP_FFGAIN), &gain.diph), DI_OK);
    DICONSTANTFORCE force = {c.magnitude};
    DIEFFECT parameters = {};
    parameters.dwSize = sizeof parameters;
    parameters.dwDuration = c.duration;
    parameters.dwGain = c.effect_gain;
    parameters.cbTypeSpecificParams = sizeof force;
    parameters.lpvTypeSpecificParams = &force;
    DInputEffect* effect = nullptr;
    ASSERT_EQ(stick->lpVtbl->CreateEffect(stick, c.kind, &parameters, &effect, nullptr), DI_OK);
    EXPECT_EQ(effect->lpVtbl->Start(effect, 1, 0), DI_OK);
    ASSERT_EQ(rumble.calls.size(), c.calls) << c.what;
    // A started effect makes one call with both motors equal; stopping it makes a second call with
    // the motors at 0 and clears current_effect. A spring makes no call at all, so there is
    // nothing to stop.
    if (c.calls) {
      EXPECT_EQ(rumble.calls[0].low, c.motor) << c.what;
      EXPECT_EQ(rumble.calls[0].high, c.motor) << c.what;
      EXPECT_EQ(rumble.calls[0].duration, c.duration_ms) << c.what;
      EXPECT_EQ(stick->current_effect, effect);
      EXPECT_EQ(effect->lpVtbl->Stop(effect), DI_OK);
      ASSERT_EQ(rumble.calls.size(), 2u);
      EXPECT_EQ(rumble.calls[1].low, 0);
      EXPECT_EQ(stick->current_effect, nullptr);
    }
    effect->lpVtbl->Release(effect);
  }

  // A sine takes its magnitude from the periodic block; SetParameters with
  // the start flag starts it; CONTINUE leaves it, any other command stops it.
  rumble.calls.clear();
  DInputEffect* sine = nullptr;
  ASSERT_EQ(stick->lpVtbl->CreateEffect(stick, &GUID_Sine, nullptr, &sine, nullptr), DI_OK);
  DIPERIODIC periodic = {2000, 0, 0, 0};
  // The gain and duration are left at 0 here, but the flags name only the type-specific block, so
  // those zeros are not applied. That is why the motor gets 2000 * 65535 / 10000 = 13107 and not
  // 0.
  DIEFFECT parameters = {};
  parameters.cbTypeSpecificParams = sizeof periodic;
  parameters.lpvTypeSpecificParams = &periodic;
  ASSERT_EQ(sine->lpVtbl->SetParameters(sine, &parameters, DIEP_TYPESPECIFICPARAMS | DIEP_START), DI_OK);
  ASSERT_EQ(rumble.calls.size(), 1u);
  EXPECT_EQ(rumble.calls[0].low, 2000 * 65535 / 10000) << "device gain 10,000 from the spring case";
  EXPECT_EQ(stick->lpVtbl->SendForceFeedbackCommand(stick, DISFFC_CONTINUE), DI_OK);
  EXPECT_EQ(rumble.calls.size(), 1u);
  // Stopping all effects reaches the provider as one more call, with a duration of 0.
  EXPECT_EQ(stick->lpVtbl->SendForceFeedbackCommand(stick, DISFFC_STOPALL), DI_OK);
  ASSERT_EQ(rumble.calls.size(), 2u);
  EXPECT_EQ(rumble.calls[1].duration, 0u);

  // Another device behind the provider: the stick's effects stay quiet.
  rumble.calls.clear();
  // The stick still has id 7 from its creation. Start answers DI_OK all the same, so the caller
  // cannot tell that nothing rumbled.
  rumble.id = 8;
  EXPECT_EQ(sine->lpVtbl->Start(sine, 1, 0), DI_OK);
  EXPECT_TRUE(rumble.calls.empty());
  sine->lpVtbl->Release(sine);

  DIEFFECTINFOA info;
  // Filled with a pattern first, so a checked field can have the right value only if the call
  // wrote it. dwSize is set afterwards, because the caller has to supply it.
  std::memset(&info, 0xAB, sizeof info);
  info.dwSize = sizeof info;
  ASSERT_EQ(stick->lpVtbl->GetEffectInfo(stick, &info, &GUID_Sine), DI_OK);
  EXPECT_EQ(info.dwSize, sizeof info);
  EXPECT_TRUE(IsEqualGUID(info.guid, GUID_Sine));
  EXPECT_EQ(info.dwStaticParams, 0x145u);
  EXPECT_EQ(info.dwDynamicParams, 0x145u);
  EXPECT_EQ(info.tszName[0], 0);
  EXPECT_EQ(stick->lpVtbl->GetEffectInfo(stick, nullptr, &GUID_Sine), DIERR_INVALIDPARAM);
}

}  // namespace
