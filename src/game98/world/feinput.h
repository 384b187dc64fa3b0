// The flight's graphics callbacks and control scaling. The flight's 2D
// output (cockpit text, panel sprites, boxes, palette changes) calls thirteen
// routines through pointers bound once per display mode from one of three
// rows (320x200 8-bit, 640x480 8-bit, 16-bit); in a DOS-engine flight the
// DOS display binds its own routines into the same pointers. The control
// step turns the sampled stick, mouse and keys into the flight's scaled yaw
// and pitch. Main thread only.
#pragma once
#include <cstdint>

struct FlightGraphicsCallbacks {
  void (*init_graphics)(void);
  void (*blank)(void);    // every palette entry black
  void (*unblank)(void);  // the palette again, at the current brightness
  void (*build_palette)(const uint8_t* triples, int32_t first, int32_t count);  // 6-bit components
  void (*save_palette)(uint8_t* triples);                                        // 256 triples
  void (*restore_palette)(const uint8_t* triples);
  int32_t (*calc_position)(int32_t x, int32_t y);  // x x bytes per pixel + y x pitch
  void (*draw_shape)(const void* shape, int32_t x, int32_t y, int32_t a, int32_t b);
  void (*draw_char)(int32_t character);
  void (*clear_window)(void);  // fills the text window
  void (*fill_box)(int32_t x, int32_t y, int32_t width, int32_t height);
  void (*save_box)(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height);
  void (*restore_box)(const void* buffer, int32_t x, int32_t y, int32_t width, int32_t height);
};

// The rows: 0 for mode 19, 1 for mode 257 (the larger glyphs), 2 for modes
// 273 and 511 (16-bit pixels). The flight renderer's routines fill them.
extern FlightGraphicsCallbacks g_flightRenderCallbackTables[3];

// The bound routines, called by the draw code.
extern void (*g_flightInitLineBufferFn)(void);
extern void (*g_flightRenderTransitionHook)(void);
extern void (*g_flightResetPaletteFn)(void);
extern void (*g_flightSetPaletteRangeFn)(const uint8_t* triples, int32_t first, int32_t count);
extern void (*g_flightGetPaletteFn)(uint8_t* triples);
extern void (*g_flightSetPaletteFn)(const uint8_t* triples);
extern int32_t (*g_flightComputePixelOffsetFn)(int32_t x, int32_t y);
extern void (*g_flightBlitSpriteFn)(const void* shape, int32_t x, int32_t y, int32_t a, int32_t b);
extern void (*g_flightDrawCharFn)(int32_t character);
extern void (*g_flightFillClipRectFn)(void);
extern void (*g_flightFillRectClippedFn)(int32_t x, int32_t y, int32_t width, int32_t height);
extern void (*g_flightSaveScreenRectFn)(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height);
extern void (*g_flightRestoreScreenRectFn)(const void* buffer, int32_t x, int32_t y, int32_t width, int32_t height);

extern uint8_t g_palettePackedMode;  // the row of the last set-up
extern int16_t g_flightViewportMode;
extern uint8_t g_flightGraphicsDetailPreset;

// The sampled controls and the results of the scaling.
extern int16_t g_flightJoystickX, g_flightJoystickY;
extern int16_t g_flightMouseDeltaX, g_flightMouseDeltaY;
extern int16_t g_flightMouseInputEnabled;
extern uint16_t g_mouseButtons;
extern uint16_t g_keyMods;
extern uint16_t g_actionKey;
extern int16_t g_scaledInputYaw, g_scaledInputPitch;
extern uint16_t g_flightKeyMods;
extern uint16_t g_currentActionKey;
extern int16_t g_joystickPollingSuppressed;
extern int16_t g_joystickAvailable;
extern int16_t g_joystickDetectResultWord;
extern int32_t g_throttleSmoothed;  // -1: none yet
extern uint32_t g_controlMask;

// Binds the row of the current display mode (or the DOS set) and records
// the detail preset.
void feinput_setupgraphics(uint8_t detail_preset);
// Binds row 0 to 2 (its low byte) or the DOS set.
void feinput_SetGraphicsPtrs(int32_t row);

void feinput_setupinputdevices(void);
void feinput_getrawinput(void);
void feinput_checkinput(void);
// Small dead zone: yaw within 64 and pitch within 24 become 0.
void feinput_degitterinput(void);
// Samples and scales, then the large dead zone (yaw 2,048, pitch 1,536).
void feinput_getinput(void);
