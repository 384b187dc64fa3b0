/*
 * Binds the flight's drawing routines and turns sampled controls into scaled yaw and pitch. A
 * set-up picks a row of the callback table from the display mode and BindRow copies it into the
 * global pointers that the draw code calls, unless the DOS display binds its own. The control half
 * runs as a chain over shared globals: the raw sample is stored, feinput_checkinput scales it and
 * chooses between mouse and stick, and a dead zone then clears small results. Each step reads what
 * the one before it left, so the order matters.
 */
#include "game98/world/feinput.h"
#include "game98/world/dos_engine.h"
#include "game98/world/flight_display.h"
#include "port/edition/flight_types.h"
#include "port/input/flight_controls.h"
#include "varnel/xio.h"

// The rows start out null and BindRow copies them by value, so a row must be filled before it is
// bound, and a later change to it reaches the pointers only at the next binding.
FlightGraphicsCallbacks g_flightRenderCallbackTables[3] = {};

void (*g_flightInitLineBufferFn)(void) = nullptr;
void (*g_flightRenderTransitionHook)(void) = nullptr;
void (*g_flightResetPaletteFn)(void) = nullptr;
void (*g_flightSetPaletteRangeFn)(const uint8_t*, int32_t, int32_t) = nullptr;
void (*g_flightGetPaletteFn)(uint8_t*) = nullptr;
void (*g_flightSetPaletteFn)(const uint8_t*) = nullptr;
int32_t (*g_flightComputePixelOffsetFn)(int32_t, int32_t) = nullptr;
void (*g_flightBlitSpriteFn)(const void*, int32_t, int32_t, int32_t, int32_t) = nullptr;
void (*g_flightDrawCharFn)(int32_t) = nullptr;
void (*g_flightFillClipRectFn)(void) = nullptr;
void (*g_flightFillRectClippedFn)(int32_t, int32_t, int32_t, int32_t) = nullptr;
void (*g_flightSaveScreenRectFn)(void*, int32_t, int32_t, int32_t, int32_t) = nullptr;
void (*g_flightRestoreScreenRectFn)(const void*, int32_t, int32_t, int32_t, int32_t) = nullptr;

uint8_t g_palettePackedMode = 0;
int16_t g_flightViewportMode = 0;
uint8_t g_flightGraphicsDetailPreset = 3;

int16_t g_flightJoystickX = 0, g_flightJoystickY = 0;
int16_t g_flightMouseDeltaX = 0, g_flightMouseDeltaY = 0;
int16_t g_flightMouseInputEnabled = 0;
uint16_t g_mouseButtons = 0;
uint16_t g_keyMods = 0;
uint16_t g_actionKey = 0;
int16_t g_scaledInputYaw = 0, g_scaledInputPitch = 0;
uint16_t g_flightKeyMods = 0;
uint16_t g_currentActionKey = 0;
int16_t g_joystickPollingSuppressed = 0;
int16_t g_joystickAvailable = 0;
int16_t g_joystickDetectResultWord = 0;
int32_t g_throttleSmoothed = -1;
uint32_t g_controlMask = 0;

namespace {

void BindRow(uint8_t row) {
  // While the DOS engine's display shows a DOS flight, it binds its own
  // drawing routines; without this a DOS flight's set-up bound the 1998
  // routines over the ones the DOS display had just bound.
  if (KsFlightTypes_Dos() && KS_DOS(display_up)() && g_frontendDisplayWndProcMode == 0) {
    // The return leaves the pointers as the DOS engine set them; going on would overwrite them
    // from the row.
    KS_DOS(bind_graphics)();
    return;
  }
  // Only rows 0 to 2 exist; any other row binds nothing.
  if (row > 2) return;
  const FlightGraphicsCallbacks& r = g_flightRenderCallbackTables[row];
  g_flightInitLineBufferFn = r.init_graphics;
  g_flightRenderTransitionHook = r.blank;
  g_flightResetPaletteFn = r.unblank;
  g_flightSetPaletteRangeFn = r.build_palette;
  g_flightGetPaletteFn = r.save_palette;
  g_flightSetPaletteFn = r.restore_palette;
  g_flightComputePixelOffsetFn = r.calc_position;
  g_flightBlitSpriteFn = r.draw_shape;
  g_flightDrawCharFn = r.draw_char;
  g_flightFillClipRectFn = r.clear_window;
  g_flightFillRectClippedFn = r.fill_box;
  g_flightSaveScreenRectFn = r.save_box;
  g_flightRestoreScreenRectFn = r.restore_box;
}

// A magnitude taken in 16 bits: -32,768 stays negative, so it is within
// every dead zone.
bool Within(int16_t value, int16_t limit) { return (int16_t)(value < 0 ? -value : value) <= limit; }

// Works in place on the scaled values, each axis by itself. The limits are inclusive and larger
// values pass unchanged: with a yaw limit of 64, 64 becomes 0 and 65 stays 65.
void ApplyDeadZone(int16_t yaw_limit, int16_t pitch_limit) {
  if (Within(g_scaledInputYaw, yaw_limit)) g_scaledInputYaw = 0;
  if (Within(g_scaledInputPitch, pitch_limit)) g_scaledInputPitch = 0;
}

}  // namespace

void feinput_setupgraphics(uint8_t detail_preset) {
  // Row 0 also serves as the fallback for a mode that none of the tests below names.
  uint8_t row = 0;
  if (g_flightResolutionMode == KS_FLIGHT_MODE_640x480x16 || g_flightResolutionMode == KS_FLIGHT_MODE_DIRECT3D)
    row = 2;
  else if (g_flightResolutionMode == KS_FLIGHT_MODE_640x480)
    row = 1;
  // Recorded before the binding, so it holds the mode's row even when the DOS display binds its
  // own routines.
  g_palettePackedMode = row;
  g_flightViewportMode = 1;
  BindRow(row);
  g_flightGraphicsDetailPreset = detail_preset;
}

// The cast keeps the low byte: 256 binds row 0, while -1 becomes 255 and binds nothing. Unlike
// feinput_setupgraphics, this leaves g_palettePackedMode as it was.
void feinput_SetGraphicsPtrs(int32_t row) { BindRow((uint8_t)row); }

void feinput_setupinputdevices(void) {
  g_joystickPollingSuppressed = 0;
  g_flightMouseInputEnabled = 0;
  g_mouseButtons = 0;
  g_keyMods = 0;
  g_joystickAvailable = 0;
  g_joystickDetectResultWord = xio_Is_Joystick_Input();
  KsFlightControls_Reset();
  g_flightMouseInputEnabled = 0;
  g_throttleSmoothed = -1;
  g_controlMask = 0;
  // Any nonzero detection result becomes a plain 1 here; the raw result stays in
  // g_joystickDetectResultWord.
  if (g_joystickDetectResultWord) g_joystickAvailable = 1;
}

void feinput_getrawinput(void) {
  // Zeroed first, so a field that the read does not fill arrives as 0.
  KsLocalControls controls = {};
  g_actionKey = KsFlightControls_ReadLocal(&controls);
  g_flightJoystickX = (int16_t)controls.joystick_x;
  g_flightJoystickY = (int16_t)controls.joystick_y;
  g_keyMods = (uint16_t)controls.buttons;
  // The mask takes the buttons without the cut to 16 bits that g_keyMods gets above.
  g_controlMask = controls.buttons;
  g_mouseButtons = (uint16_t)controls.mouse_buttons;
  g_flightMouseInputEnabled = (int16_t)controls.mouse_input_enabled;
  g_flightMouseDeltaX = (int16_t)controls.mouse_dx;
  g_flightMouseDeltaY = (int16_t)controls.mouse_dy;
}

void feinput_checkinput(void) {
  g_currentActionKey = g_actionKey;
  // The products are cut to 16 bits. A stick x of 273 gives 32,760, the largest yaw that fits; 274
  // gives 32,880, which wraps to -32,656.
  const int16_t stick_yaw = (int16_t)(g_flightJoystickX * 120), stick_pitch = (int16_t)(g_flightJoystickY * 50);
  if (!g_flightMouseInputEnabled) {
    g_scaledInputYaw = stick_yaw;
    g_scaledInputPitch = stick_pitch;
    g_flightKeyMods = g_keyMods;
    return;
  }
  // The stick takes over an axis that the mouse leaves at zero (also when
  // the mouse's product wraps to zero in 16 bits).
  g_scaledInputYaw = (int16_t)(g_flightMouseDeltaX * 128);
  g_scaledInputPitch = (int16_t)(g_flightMouseDeltaY * 64);
  // Mouse buttons join the stick's and keys' bits only on this path; with mouse input off they are
  // ignored.
  g_flightKeyMods = (uint16_t)(g_keyMods | g_mouseButtons);
  if (g_scaledInputYaw == 0) g_scaledInputYaw = stick_yaw;
  if (g_scaledInputPitch == 0) g_scaledInputPitch = stick_pitch;
}

// One stick step scales to yaw 120 and pitch 50, both above these limits, so it survives here
// although the larger zone of feinput_getinput removes it.
void feinput_degitterinput(void) { ApplyDeadZone(64, 24); }

void feinput_getinput(void) {
  feinput_getrawinput();
  feinput_checkinput();
  // Runs after the choice between mouse and stick. For yaw, a stick x of 17 (2,040) or a mouse
  // move of 16 (2,048) becomes 0, while 18 (2,160) and 17 (2,176) pass.
  ApplyDeadZone(2048, 1536);
}
