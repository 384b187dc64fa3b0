/*
 * Checks two parts of the flight's input code: which set of drawing routines a display mode binds,
 * and how raw stick, mouse and key state becomes scaled control input. The binding tests fill the
 * callback table with marker functions and compare the addresses that end up in the flight's
 * function pointers. A counter in a small DOS engine shows when the binding is handed over to that
 * engine instead. The control tests write the input globals, run one step and read the result from
 * other globals.
 */
#include "game98/world/feinput.h"

#include <gtest/gtest.h>

#include "game98/world/dos_engine.h"
#include "game98/world/flight_display.h"
#include "port/bindings/input_actions.h"
#include "port/bindings/keyboard_mapping.h"
#include "port/edition/flight_types.h"
#include "port/input/input.h"
#include "support/flight_types_stand_in.h"
#include "support/input_services_stand_in.h"
#include "support/input_snapshots.h"

namespace {

// Routines that tell the rows apart: row r's character routine is DrawChar<r>.
template <int Row>
void DrawChar(int32_t) {}
// Rows 0 and 1 are both given FillBox<0> in the set-up, so a box pointer tells only row 2 from the
// others; the character routine identifies the row.
template <int Row>
void FillBox(int32_t, int32_t, int32_t, int32_t) {}
void InitGraphics(void) {}
int32_t CalcPosition(int32_t x, int32_t y) { return x + y * 640; }

// Globals, because the engine's entries are plain function pointers and a lambda that captures a
// fixture cannot become one.
int g_dosBinds = 0;
int g_dosDisplayUp = 0;

// Gives each test a callback table whose rows can be told apart and a registered DOS engine that
// reports its display as up. The flight starts out as a 1998 one, so the engine is passed over
// until a test selects the 1994 edition.
class GraphicsBinding : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override {
    saved_mode_ = g_flightResolutionMode;
    for (FlightGraphicsCallbacks& row : g_flightRenderCallbackTables) {
      row = FlightGraphicsCallbacks{};
      row.init_graphics = InitGraphics;
      row.calc_position = CalcPosition;
    }
    g_flightRenderCallbackTables[0].draw_char = DrawChar<0>;
    g_flightRenderCallbackTables[1].draw_char = DrawChar<1>;
    g_flightRenderCallbackTables[2].draw_char = DrawChar<2>;
    g_flightRenderCallbackTables[0].fill_box = FillBox<0>;
    g_flightRenderCallbackTables[1].fill_box = FillBox<0>;
    g_flightRenderCallbackTables[2].fill_box = FillBox<2>;
    g_dosBinds = 0;
    g_dosDisplayUp = 1;
    // Static, so the pointer handed to the register call stays valid until TearDown registers
    // null.
    static const KsDosEngine engine = [] {
      KsDosEngine e = {};
      e.display_up = [] { return g_dosDisplayUp; };
      e.bind_graphics = [] { ++g_dosBinds; };
      return e;
    }();
    KsDosEngine_Register(&engine);
  }
  // The order matters. The edition goes back to 1998 before the last call, since a DOS flight with
  // no engine registered stops the program. The rows are emptied before it too, so that binding
  // row 0 clears the flight's pointers to this file's functions.
  void TearDown() override {
    g_flightResolutionMode = saved_mode_;
    KsDosEngine_Register(nullptr);
    g_frontendDisplayWndProcMode = 0;
    KsFlightTypes_Select(KS_EDITION_98);
    for (FlightGraphicsCallbacks& row : g_flightRenderCallbackTables) row = FlightGraphicsCallbacks{};
    feinput_SetGraphicsPtrs(0);
  }
  uint16_t saved_mode_ = 0;
};

}  // namespace

// Modes 19, 257 and 273 give rows 0, 1 and 2, and 511 shares row 2. A mode with no row of its own,
// such as 1234, falls back to row 0.
TEST_F(GraphicsBinding, EachDisplayModeBindsItsRow) {
  struct Case {
    uint16_t mode;
    uint8_t row;
    void (*draw_char)(int32_t);
    void (*fill_box)(int32_t, int32_t, int32_t, int32_t);
  } cases[] = {
      {19, 0, DrawChar<0>, FillBox<0>},  {257, 1, DrawChar<1>, FillBox<0>}, {273, 2, DrawChar<2>, FillBox<2>},
      {511, 2, DrawChar<2>, FillBox<2>}, {1234, 0, DrawChar<0>, FillBox<0>},
  };
  for (const Case& c : cases) {
    g_flightResolutionMode = c.mode;
    // Set to 0 in each pass, so that the 1 found afterwards was written by this set-up and not by
    // the one before.
    g_flightViewportMode = 0;
    feinput_setupgraphics(2);
    EXPECT_EQ(g_palettePackedMode, c.row) << c.mode;
    EXPECT_EQ(g_flightViewportMode, 1) << c.mode;
    EXPECT_EQ(g_flightGraphicsDetailPreset, 2) << c.mode;
    EXPECT_EQ(g_flightDrawCharFn, c.draw_char) << c.mode;
    EXPECT_EQ(g_flightFillRectClippedFn, c.fill_box) << c.mode;
    EXPECT_EQ(g_flightInitLineBufferFn, InitGraphics) << c.mode;
    EXPECT_EQ(g_flightComputePixelOffsetFn, CalcPosition) << c.mode;
  }
}

TEST_F(GraphicsBinding, AnExplicitRowIsTakenFromItsLowByteAndRowsPastTheTableBindNothing) {
  // 0x102 has the low byte 2, so it binds row 2 although the whole number lies far past the table.
  feinput_SetGraphicsPtrs(0x102);
  EXPECT_EQ(g_flightDrawCharFn, DrawChar<2>);
  feinput_SetGraphicsPtrs(1);
  EXPECT_EQ(g_flightDrawCharFn, DrawChar<1>);
  // Row 7 does not exist, so the call returns with row 1 still bound; it neither clears the
  // pointers nor picks a default.
  feinput_SetGraphicsPtrs(7);
  EXPECT_EQ(g_flightDrawCharFn, DrawChar<1>);
}

TEST_F(GraphicsBinding, ARunningDosDisplayInADosFlightBindsItsOwnSetButTheSetUpStillRecordsTheRow) {
  feinput_SetGraphicsPtrs(0);
  ASSERT_EQ(g_flightDrawCharFn, DrawChar<0>);

  // Outside a DOS flight the running DOS display is not asked.
  g_flightResolutionMode = 257;
  feinput_setupgraphics(1);
  EXPECT_EQ(g_dosBinds, 0);
  EXPECT_EQ(g_flightDrawCharFn, DrawChar<1>);

  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  g_flightResolutionMode = 273;
  g_flightViewportMode = 0;
  // Mode 273 would bind DrawChar<2>, and the next call DrawChar<0>. Both go to the engine instead,
  // so the count reaches 2 and the pointer keeps DrawChar<1>, while the set-up still records row
  // 2.
  feinput_setupgraphics(3);
  feinput_SetGraphicsPtrs(0);
  EXPECT_EQ(g_dosBinds, 2);
  EXPECT_EQ(g_flightDrawCharFn, DrawChar<1>);
  EXPECT_EQ(g_palettePackedMode, 2);
  EXPECT_EQ(g_flightViewportMode, 1);
  EXPECT_EQ(g_flightGraphicsDetailPreset, 3);

  // A DOS flight whose display is not running binds the 1998 row: its
  // display not up, or up but the front end's window procedure showing.
  g_dosDisplayUp = 0;
  feinput_SetGraphicsPtrs(0);
  EXPECT_EQ(g_flightDrawCharFn, DrawChar<0>);
  g_dosDisplayUp = 1;
  // The engine's display is up again, but this flag alone is enough to bring back the 1998 row;
  // the count of 2 at the end shows that the engine was not asked to bind.
  g_frontendDisplayWndProcMode = 1;
  feinput_SetGraphicsPtrs(1);
  EXPECT_EQ(g_flightDrawCharFn, DrawChar<1>);
  EXPECT_EQ(g_dosBinds, 2);
}

namespace {

struct Controls {
  int16_t stick_x, stick_y, mouse_x, mouse_y, mouse_on;
  uint16_t keys, mouse_buttons;
};

// Writes one set of raw inputs and runs a single scaling step on it. Every input is written each
// time, so nothing carries over from the case before.
void Scale(const Controls& c) {
  g_flightJoystickX = c.stick_x;
  g_flightJoystickY = c.stick_y;
  g_flightMouseDeltaX = c.mouse_x;
  g_flightMouseDeltaY = c.mouse_y;
  g_flightMouseInputEnabled = c.mouse_on;
  g_keyMods = c.keys;
  g_mouseButtons = c.mouse_buttons;
  feinput_checkinput();
}

}  // namespace

// Yaw is stick x 120 or mouse x 128, pitch is stick x 50 or mouse x 64, cut to 16 bits. In the
// second case the mouse gives yaw 3 x 128 = 384, and its zero pitch leaves that axis to the stick,
// 40 x 50 = 2000. Its button 0x1 joins the key modifiers 0x4 to make 0x5.
TEST(ControlScaling, StickAndMouseScaleIn16BitsAndTheStickTakesOverAnAxisTheMouseLeavesAtZero) {
  struct Case {
    Controls in;
    int16_t yaw, pitch;
    uint16_t mods;
  } cases[] = {
      {{100, -100, 0, 0, 0, 0x4, 0x1}, 12000, -5000, 0x4},  // mouse flight off: mouse buttons not merged
      {{0, 40, 3, 0, 1, 0x4, 0x1}, 384, 2000, 0x5},
      {{7, 0, 512, 0, 1, 0, 0}, 840, 0, 0},          // 512 x 128 wraps to 0: the stick's yaw
      {{0, 0, -2, -3, 1, 0, 0}, -256, -192, 0},
      {{300, 0, 0, 0, 0, 0, 0}, (int16_t)36000, 0, 0},  // the stick product wraps too
  };
  for (const Case& c : cases) {
    g_actionKey = 0x31;
    Scale(c.in);
    EXPECT_EQ(g_scaledInputYaw, c.yaw) << c.in.stick_x << " " << c.in.mouse_x;
    EXPECT_EQ(g_scaledInputPitch, c.pitch) << c.in.stick_y << " " << c.in.mouse_y;
    EXPECT_EQ(g_flightKeyMods, c.mods);
    EXPECT_EQ(g_currentActionKey, 0x31);
  }
}

// The limits are inclusive: yaw up to 64 and pitch up to 24 either way become 0, and one step more
// passes unchanged. Negating -32768 in 16 bits gives -32768 again, so a size test in 16 bits takes
// it for small.
TEST(ControlScaling, TheSmallDeadZoneClearsSmallInputsAndTheMostNegativeWord) {
  struct Case {
    int16_t yaw, pitch, out_yaw, out_pitch;
  } cases[] = {
      {64, -24, 0, 0}, {65, 25, 65, 25}, {-64, 24, 0, 0}, {-65, -25, -65, -25}, {-32768, -32768, 0, 0},
  };
  for (const Case& c : cases) {
    g_scaledInputYaw = c.yaw;
    g_scaledInputPitch = c.pitch;
    feinput_degitterinput();
    EXPECT_EQ(g_scaledInputYaw, c.out_yaw) << c.yaw;
    EXPECT_EQ(g_scaledInputPitch, c.out_pitch) << c.pitch;
  }
}

TEST(ControlScaling, SettingUpTheControlsClearsTheStateAndNotesNoJoystick) {
  // Each value starts out different from what the set-up must leave, so a field it failed to write
  // would show.
  g_flightMouseInputEnabled = 1;
  g_mouseButtons = 3;
  g_keyMods = 5;
  g_joystickAvailable = 1;
  g_joystickPollingSuppressed = 1;
  g_throttleSmoothed = 1000;
  g_controlMask = 0xFF;
  feinput_setupinputdevices();
  EXPECT_EQ(g_flightMouseInputEnabled, 0);
  EXPECT_EQ(g_mouseButtons, 0);
  EXPECT_EQ(g_keyMods, 0);
  EXPECT_EQ(g_joystickPollingSuppressed, 0);
  EXPECT_EQ(g_throttleSmoothed, -1);
  EXPECT_EQ(g_controlMask, 0u);
  // The framework's input layer is not running here, so it found none.
  EXPECT_EQ(g_joystickDetectResultWord, 0);
  EXPECT_EQ(g_joystickAvailable, 0);
}

// The frame's buttons reach both of the 1998 code's masks: the key
// modifiers and the control mask.
TEST(ControlScaling, RawInputWritesTheFramesButtonsIntoBothMasks) {
  // The snapshot service is a plain function pointer and cannot capture the local frames, so it
  // reaches them through this static pointer.
  static vantis_test::SnapshotScript* script = nullptr;
  vantis_test::SnapshotScript frames;
  script = &frames;
  KsInputServices services = vantis_test::QuietInputServices();
  services.snapshot = [] { return script->get(); };
  services.player_control = [] { return 1; };
  KsInput_SetServices(&services);
  KsInput_Init();
  KsKeyboardMapping mapping = {};
  mapping.bindings[0] = {26, 0, KsInputActions_FromName("fire_weapon")};  // W
  mapping.count = 1;
  KsKeyboardMapping_Install(&mapping);
  // A first frame with no key down comes before the press, so the key changes from up to down
  // between two frames.
  KsInput_BeginFrame(frames.get(), 0, 16667);
  frames.Next().Press(26);
  KsInput_BeginFrame(frames.get(), 0, 16667);
  ASSERT_EQ(KsInput_Route(), KS_INPUT_ROUTE_GAMEPLAY);
  // The old bits 0xF0 must be gone afterwards: the mask is replaced by the frame's buttons and not
  // merged with them.
  g_controlMask = 0xF0;
  feinput_getrawinput();
  EXPECT_EQ(g_keyMods, 1);
  EXPECT_EQ(g_controlMask, 1u);
  frames.Next().Release(26);
  KsInput_BeginFrame(frames.get(), 0, 16667);
  feinput_getrawinput();
  EXPECT_EQ(g_controlMask, 0u);
  // The input layer shuts down while its services are still in place. The services and the script
  // pointer refer to locals, so both are cleared before the test returns.
  KsInput_Shutdown();
  KsKeyboardMapping_Install(nullptr);
  KsInput_SetServices(nullptr);
  script = nullptr;
  g_keyMods = 0;
}
