// The 1998 keyboard layer over the emulated DirectInput: start-up and the
// error box of each failing step, key codes through the four tables, the
// modifier flags and reacquiring a keyboard that lost acquisition.
#include "game98/input/dinput_keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/input/input.h"
#include "support/input_services_stand_in.h"
#include "support/input_snapshots.h"
#include "support/ostrel_fixture.h"

namespace {

// All codes are zero or above, so the complement of a code is always negative: ~4 is -5. Frame
// relies on this to tell releases from presses.
enum : int { kA = 4, kB = 5, kOne = 30, kLeftShift = 225, kLeftCtrl = 224, kRightAlt = 230 };

// The snapshot service is a plain function pointer, so it finds the running test's script through
// this global. It is null between tests, and the service then returns null.
const vantis_test::SnapshotScript* g_script;
const OstrelInputSnapshot* ScriptSnapshot() { return g_script ? g_script->get() : nullptr; }

class Keyboard98 : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = &script_;
    KsInputServices services = vantis_test::QuietInputServices();
    services.snapshot = ScriptSnapshot;
    KsInput_SetServices(&services);
  }
  void TearDown() override {
    // The keyboard is shut down while the input services are still set. The script pointer is
    // cleared because script_ dies with the fixture, and the modifier flags because they are
    // globals that would carry over into the next test.
    DInput_Shutdown();
    DInput_SetCreateFunction(nullptr);
    KsInput_SetServices(nullptr);
    g_script = nullptr;
    g_dinputShiftDown = g_dinputCtrlDown = g_dinputAltDown = 0;
  }
  // One new frame with the keys pressed (positive) or released (negative, as ~key).
  void Frame(std::initializer_list<int> keys) {
    // Opens a new snapshot, which the presses and releases below change; the update then hands it
    // to the emulation as one frame.
    script_.Next();
    for (int k : keys) {
      if (k >= 0) script_.Press(k);
      else script_.Release(~k);
    }
    OstrelCompat_Update(0);
  }
  std::vector<int> Keys() {
    std::vector<int> out;
    // A key code of 0 means that nothing is waiting, so it ends the list and is not part of it.
    for (int key; (key = DInput_GetKey()) != 0;) out.push_back(key);
    return out;
  }
  vantis_test::SnapshotScript script_;
  vantis_test::MessageBoxRecorder boxes_;
};

TEST_F(Keyboard98, StartUpAcquiresABufferedKeyboard) {
  ASSERT_EQ(DInput_Init(), 1);
  EXPECT_TRUE(boxes_.boxes().empty());
  ASSERT_NE(g_directInput, nullptr);
  ASSERT_NE(g_dinputKeyboardDevice, nullptr);
  // The emulation's own keyboard pointer must name the same device, which makes it possible to see
  // below that the shutdown released it.
  EXPECT_EQ(g_shimKeyboardDevice, g_dinputKeyboardDevice);
  EXPECT_EQ(g_dinputKeyboardAcquired, 1);
  EXPECT_EQ(g_dinputKeyboardDevice->acquired, 1u);
  DInput_Shutdown();
  EXPECT_EQ(g_directInput, nullptr);
  EXPECT_EQ(g_dinputKeyboardDevice, nullptr);
  EXPECT_EQ(g_shimKeyboardDevice, nullptr) << "the keyboard was released";
}

std::vector<DWORD> g_versions;
// Notes each version asked for and refuses all but version 3, which goes to the real create
// function. The list then shows both the attempts and their order.
HRESULT OnlyVersion3(HINSTANCE instance, DWORD version, LPDIRECTINPUTA* out, LPUNKNOWN outer) {
  g_versions.push_back(version);
  if (version != DIRECTINPUT_VERSION_3) return DIERR_GENERIC;
  return DirectInputCreateA(instance, version, out, outer);
}
HRESULT NeverCreated(HINSTANCE, DWORD version, LPDIRECTINPUTA* out, LPUNKNOWN) {
  g_versions.push_back(version);
  *out = nullptr;
  return DIERR_GENERIC;
}

TEST_F(Keyboard98, VersionFiveIsRetriedAsVersionThree) {
  g_versions.clear();
  DInput_SetCreateFunction(OnlyVersion3);
  EXPECT_EQ(DInput_Init(), 1);
  EXPECT_EQ(g_versions, (std::vector<DWORD>{0x500, 0x300}));
  EXPECT_TRUE(boxes_.boxes().empty());
  DInput_Shutdown();

  g_versions.clear();
  DInput_SetCreateFunction(NeverCreated);
  EXPECT_EQ(DInput_Init(), 0);
  EXPECT_EQ(g_versions, (std::vector<DWORD>{0x500, 0x300}));
  // Two failed attempts give one box, shown after the retry has failed as well. In the first half,
  // where the retry worked, there was none.
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].title, "ERROR");
  EXPECT_EQ(boxes_.boxes()[0].text, "Direct Input Create FAILED");
}

// A DirectInput whose keyboard fails one step of the start-up.
int g_failingSlot;
// Globals, because the created objects keep pointers to these tables after the create function has
// returned.
IDirectInputAVtbl g_fakeInputVtbl;
IDirectInputDevice2AVtbl g_fakeKeyboardVtbl;

// The argument types are deduced from the table entry it is assigned to, so one template fits
// device methods with different parameters. CreateDevice belongs to the other interface and needs
// NoKeyboard.
template <class... Args>
HRESULT Fails(DInputDevice*, Args...) {
  return DIERR_GENERIC;
}
HRESULT NoKeyboard(DInput*, REFGUID, LPDIRECTINPUTDEVICEA*, LPUNKNOWN) { return DIERR_GENERIC; }
// Creates a working device and then swaps its method table, so every step but the chosen one still
// behaves normally.
HRESULT FailingKeyboard(DInput* self, REFGUID guid, LPDIRECTINPUTDEVICEA* out, LPUNKNOWN outer) {
  const HRESULT result = DInput_CreateDevice(self, guid, out, outer);
  if (SUCCEEDED(result)) (*out)->lpVtbl = &g_fakeKeyboardVtbl;
  return result;
}
HRESULT CreateWithFailingStep(HINSTANCE instance, DWORD version, LPDIRECTINPUTA* out, LPUNKNOWN outer) {
  const HRESULT result = DirectInputCreateA(instance, version, out, outer);
  // The tables are copied afresh at each creation, which undoes the entry replaced for the
  // previous slot.
  g_fakeInputVtbl = g_dinputVtbl;
  g_fakeInputVtbl.CreateDevice = g_failingSlot == 0 ? NoKeyboard : FailingKeyboard;
  g_fakeKeyboardVtbl = g_dinputDeviceVtbl;
  // Slot 0 already failed in CreateDevice; slots 1 to 4 replace one device method each. With slot
  // 3, the format and the cooperative level succeed, SetProperty returns DIERR_GENERIC, and the
  // box names SetBufferSize.
  switch (g_failingSlot) {
    case 1: g_fakeKeyboardVtbl.SetDataFormat = Fails; break;
    case 2: g_fakeKeyboardVtbl.SetCooperativeLevel = Fails; break;
    case 3: g_fakeKeyboardVtbl.SetProperty = Fails; break;
    case 4: g_fakeKeyboardVtbl.Acquire = Fails; break;
  }
  (*out)->lpVtbl = &g_fakeInputVtbl;
  return result;
}

TEST_F(Keyboard98, EachFailingStepNamesItselfInTheErrorBox) {
  // The order must match the slot numbers in CreateWithFailingStep, since the slot is the index
  // into this list.
  const char* messages[] = {
      "Direct Input Keyboard Create FAILED", "Direct Input Keyboard Format FAILED",
      "Direct Input Keyboard SCL FAILED",    "Direct Input Keyboard SetBufferSize FAILED",
      "Direct Input Keyboard Acquire FAILED",
  };
  DInput_SetCreateFunction(CreateWithFailingStep);
  for (int slot = 0; slot < 5; ++slot) {
    g_failingSlot = slot;
    // A recorder for this round alone, so the count of one box is not disturbed by earlier slots.
    vantis_test::MessageBoxRecorder boxes;
    EXPECT_EQ(DInput_Init(), 0) << messages[slot];
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, messages[slot]);
    EXPECT_EQ(boxes.boxes()[0].title, "ERROR");
    EXPECT_EQ(g_dinputKeyboardAcquired, 0);
    // Clears away what the failed start-up had already created, so the next slot begins from
    // nothing.
    DInput_Shutdown();
  }
}

TEST_F(Keyboard98, PressesBecomeKeyCodesOfTheTableOfTheModifierHeld) {
  ASSERT_EQ(DInput_Init(), 1);
  // The six frames are queued without a read in between. They hold three presses of A and one of
  // 1, mixed with modifier presses and releases.
  Frame({kA});
  Frame({~kA, kLeftShift});
  Frame({kA});
  Frame({~kA, ~kLeftShift, kLeftCtrl});
  Frame({kA});
  Frame({~kA, ~kLeftCtrl, kRightAlt, kOne});
  // Each press takes the table of the modifiers down when it is read: Alt
  // is down now, so all three read as Alt keys.
  EXPECT_EQ(DInput_HasKeyReady(), 1) << "the first A press";
  EXPECT_EQ(DInput_GetKey(), 128) << "Alt-A";
  EXPECT_EQ(g_dinputShiftDown, 0) << "the key state has no Shift down";
  EXPECT_EQ(g_dinputAltDown, 1);
  // With the key read above, this makes the four presses: 128 three times for A, then 155 for 1.
  EXPECT_EQ(Keys(), (std::vector<int>{128, 128, 155})) << "Alt-1 is 155";

  Frame({~kRightAlt, ~kOne});
  EXPECT_EQ(DInput_GetKey(), 0) << "releases and modifiers are not keys";
  struct Case {
    std::initializer_list<int> held;
    // The code expected for A with these modifiers held. Ctrl-A gives 1, and with Shift and Ctrl
    // together the Shift table wins, giving 'A'.
    int key;
  } cases[] = {{{}, 'a'}, {{kLeftShift}, 'A'}, {{kLeftCtrl}, 1}, {{kRightAlt}, 128}, {{kLeftShift, kLeftCtrl}, 'A'}};
  for (const Case& c : cases) {
    // The modifiers go down a frame before A, so they are already held when A is read.
    Frame(c.held);
    Frame({kA});
    EXPECT_EQ(DInput_GetKey(), c.key);
    // Frame takes an initializer list, which cannot be built at run time, so this release frame is
    // put together by hand. The list keeps the complemented form, and the loop turns it back.
    std::vector<int> up = {~kA};
    for (int k : c.held) up.push_back(~k);
    script_.Next();
    for (int k : up) script_.Release(~k);
    OstrelCompat_Update(0);
    // Reading past the releases empties the queue for the next case and shows that none of them
    // counts as a key.
    EXPECT_EQ(DInput_GetKey(), 0);
  }
}

TEST_F(Keyboard98, WaitingKeysAreFoundPastModifiersAndReleases) {
  ASSERT_EQ(DInput_Init(), 1);
  EXPECT_EQ(DInput_HasKeyReady(), 0);
  Frame({kLeftShift});
  Frame({kB});
  // The call takes the Shift press off the queue, sets the flag from it, and stops at the press of
  // B without removing it.
  EXPECT_EQ(DInput_HasKeyReady(), 1);
  EXPECT_EQ(g_dinputShiftDown, 1) << "the Shift press passed on the way";
  EXPECT_EQ(DInput_HasKeyReady(), 1) << "the press stays queued";
  Frame({~kLeftShift});
  EXPECT_EQ(DInput_GetKey(), 'b') << "Shift is up by the time the key is read";
  EXPECT_EQ(DInput_HasKeyReady(), 0) << "the Shift release is taken off";
  EXPECT_EQ(g_dinputShiftDown, 0);
}

TEST_F(Keyboard98, AKeyboardThatLostAcquisitionIsReacquiredOncePerFrame) {
  ASSERT_EQ(DInput_Init(), 1);
  Frame({kA});
  // The device is unacquired and the layer's flag cleared by hand, which puts both in the state of
  // a lost keyboard.
  g_dinputKeyboardDevice->lpVtbl->Unacquire(g_dinputKeyboardDevice);
  g_dinputKeyboardAcquired = 0;
  // The call that reacquires the keyboard still reports no key; the press is seen by the following
  // call.
  EXPECT_EQ(DInput_HasKeyReady(), 0);
  EXPECT_EQ(g_dinputKeyboardAcquired, 1);
  EXPECT_EQ(DInput_HasKeyReady(), 1) << "the queued press is there again";

  g_dinputKeyboardDevice->lpVtbl->Unacquire(g_dinputKeyboardDevice);
  g_dinputKeyboardAcquired = 0;
  EXPECT_EQ(DInput_GetKey(), 0);
  EXPECT_EQ(g_dinputKeyboardAcquired, 0) << "not again in the same frame";
  // An empty frame changes no key but counts as a new frame, so another attempt is allowed.
  Frame({});
  DInput_ReacquireKeyboard();
  EXPECT_EQ(g_dinputKeyboardAcquired, 1);
}

TEST_F(Keyboard98, AFlushDropsEveryWaitingKeyAndTheModifierFlags) {
  DInput_FlushKeyboard();  // no keyboard yet: only the flags
  ASSERT_EQ(DInput_Init(), 1);
  Frame({kLeftShift, kLeftCtrl, kRightAlt});
  Frame({kA, kB});
  // Looking for a key passes the three modifier presses on the way to A, which sets the flags
  // checked next.
  ASSERT_EQ(DInput_HasKeyReady(), 1);
  ASSERT_EQ(g_dinputShiftDown + g_dinputCtrlDown + g_dinputAltDown, 3);
  DInput_FlushKeyboard();
  // The script still holds all three modifiers down, so the flags drop because of the flush and
  // not because of a release.
  EXPECT_EQ(g_dinputShiftDown + g_dinputCtrlDown + g_dinputAltDown, 0);
  EXPECT_EQ(DInput_HasKeyReady(), 0);
  // The release of A is passed over, and the new press of 1 is what makes a key ready.
  Frame({~kA, kOne});
  EXPECT_EQ(DInput_HasKeyReady(), 1) << "keys of later frames come through";
}

}  // namespace
