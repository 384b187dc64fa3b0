// The winmm joystick calls over a scripted joystick source.
#include "port/legacy/winmm_joystick.h"

#include <gtest/gtest.h>

#include <cstring>

#include "port/input/input.h"
#include "support/input_services_stand_in.h"

namespace {

// Read copies `state` out and returns `ok`, so a test scripts the device by changing these fields
// between calls.
struct Source {
  int ok = 1;
  KsInputJoystickState state = {};
  static int Read(KsInputJoystickState* out, void* user) {
    const Source* s = static_cast<const Source*>(user);
    *out = s->state;
    return s->ok;
  }
};

class WinmmJoystick : public ::testing::Test {
 protected:
  void SetUp() override {
    // Four axes with distinct values, four buttons and a centred hat (-1). The name is longer than
    // szPname can hold, so the copy is cut to 31 characters and a terminator.
    source_.state = {1000, 2000, 3000, 4000, 0, 4, -1, 0, "A stick with a name longer than thirty-one"};
    OstrelCompat_SetJoystickSource(Source::Read, &source_);
  }
  // The installed pointer refers to this fixture's source_, so it has to go before the fixture
  // does. The no-device test also relies on nothing staying installed.
  void TearDown() override { OstrelCompat_SetJoystickSource(nullptr, nullptr); }
  JOYINFOEX Pos() {
    JOYINFOEX info;
    // The 0xAB fill makes a field that the call leaves alone recognisable afterwards.
    std::memset(&info, 0xAB, sizeof info);
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNX;  // the requested fields are not read
    EXPECT_EQ(joyGetPosEx(0, &info), JOYERR_NOERROR);
    return info;
  }
  Source source_;
};

TEST(WinmmJoystickAbsent, WithoutASourceThereIsNoDevice) {
  EXPECT_EQ(joyGetNumDevs(), 0u);
  JOYCAPSA caps;
  JOYINFOEX info;
  EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_UNPLUGGED);
  EXPECT_EQ(joyGetPosEx(0, &info), JOYERR_UNPLUGGED);
}

TEST_F(WinmmJoystick, CapabilitiesComeFromTheSource) {
  EXPECT_EQ(joyGetNumDevs(), 1u);
  JOYCAPSA caps;
  std::memset(&caps, 0xAB, sizeof caps);
  ASSERT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "A stick with a name longer than");
  EXPECT_EQ(caps.wXmin, 0u);
  EXPECT_EQ(caps.wXmax, 65535u);
  EXPECT_EQ(caps.wRmax, 65535u);
  EXPECT_EQ(caps.wUmax, 0u);
  EXPECT_EQ(caps.wNumButtons, 4u);
  EXPECT_EQ(caps.wMaxButtons, 4u);
  // 3 is the Z and R axis bits. Turning on has_pov below adds the hat bit, 16, and gives 19.
  EXPECT_EQ(caps.wCaps, 3u);
  EXPECT_EQ(caps.wNumAxes, 4u);
  EXPECT_EQ(caps.wMaxAxes, 4u);
  EXPECT_EQ(caps.szOEMVxD[0], 0);

  source_.state.has_pov = 1;
  ASSERT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_NOERROR);
  EXPECT_EQ(caps.wCaps, 19u);
}

TEST_F(WinmmJoystick, BadRequestsAreAnsweredWithTheirErrors) {
  JOYCAPSA caps;
  std::memset(&caps, 0xAB, sizeof caps);
  // One byte less than the 404 of the Windows record.
  EXPECT_EQ(joyGetDevCapsA(0, &caps, 403), JOYERR_PARMS);
  EXPECT_EQ(caps.wXmax, 0xABABABABu) << "a short record is never written";
  EXPECT_EQ(joyGetDevCapsA(0, nullptr, sizeof caps), JOYERR_PARMS);
  EXPECT_EQ(joyGetDevCapsA(1, &caps, sizeof caps), JOYERR_UNPLUGGED);
  EXPECT_EQ(joyGetPosEx(0, nullptr), JOYERR_PARMS);
  JOYINFOEX info = {};
  EXPECT_EQ(joyGetPosEx(1, &info), JOYERR_UNPLUGGED);
  // From here the source is installed but fails, which unplugs the device for both queries and
  // leaves the device count at one.
  source_.ok = 0;
  EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_UNPLUGGED);
  EXPECT_EQ(joyGetPosEx(0, &info), JOYERR_UNPLUGGED);
  EXPECT_EQ(joyGetNumDevs(), 1u) << "a source is installed, even when it fails";
}

TEST_F(WinmmJoystick, PositionsButtonsAndTheHat) {
  // dwButtonNumber is the lowest pressed button, counted from one: 0b0110 gives 2. A bit beyond
  // the button count is passed over, so 0b1000 with three buttons gives 0, although dwButtons
  // still carries it. The hat position counts quarter turns and comes out in hundredths of a
  // degree: 2 becomes 18000.
  struct Case {
    uint32_t buttons;
    uint32_t count;
    int32_t pov;
    DWORD number, hat;
  } cases[] = {
      {0b0110, 4, -1, 2, JOY_POVCENTERED},
      {0b0001, 4, 0, 1, 0},
      {0, 4, 1, 0, 9000},
      {0b1000, 3, 2, 0, 18000},  // beyond the button count
      {0x80000000u, 32, 3, 32, 27000},
  };
  for (const Case& c : cases) {
    source_.state.buttons = c.buttons;
    source_.state.button_count = c.count;
    source_.state.pov = c.pov;
    const JOYINFOEX info = Pos();
    EXPECT_EQ(info.dwButtons, c.buttons);
    EXPECT_EQ(info.dwButtonNumber, c.number) << c.buttons;
    EXPECT_EQ(info.dwPOV, c.hat) << c.pov;
  }
  const JOYINFOEX info = Pos();
  EXPECT_EQ(info.dwXpos, 1000u);
  EXPECT_EQ(info.dwYpos, 2000u);
  EXPECT_EQ(info.dwZpos, 3000u);
  EXPECT_EQ(info.dwRpos, 4000u);
  EXPECT_EQ(info.dwUpos, 0u);
  EXPECT_EQ(info.dwVpos, 0xABABABABu) << "V is left as the caller set it";
  EXPECT_EQ(info.dwReserved1, 0u);
  EXPECT_EQ(info.dwReserved2, 0u);
}

TEST(WinmmJoystickBridge, TheInputBridgeInstallsItsSource) {
  // KsInput_Init installs a source even with no controller configured, so the count is 1 while a
  // position query fails. KsInput_Shutdown takes the source away again.
  vantis_test::QuietInputRegistered input;
  KsInput_Init();
  EXPECT_EQ(joyGetNumDevs(), 1u);
  JOYINFOEX info = {};
  EXPECT_EQ(joyGetPosEx(0, &info), JOYERR_UNPLUGGED) << "no controller is configured";
  KsInput_Shutdown();
  EXPECT_EQ(joyGetNumDevs(), 0u);
}

}  // namespace
