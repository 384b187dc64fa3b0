// Binding capture rows: activated, a row waits up to five seconds for the
// next key combination (keyboard) or controller control or axis and returns
// it. At most one capture runs in a context; while it runs it swallows the
// navigation, activation and back input so the pressed input only serves
// the capture. Escape cancels and can never be captured.
#pragma once
#include <cstdint>

#include "ostrel/ui/ui_context.h"

enum : int32_t {
  OSTREL_UI_CAPTURE_NONE = 0,
  OSTREL_UI_CAPTURE_STARTED = 1,
  OSTREL_UI_CAPTURE_DONE = 2,  // the binding was written
  OSTREL_UI_CAPTURE_CANCELLED = 3,
};

enum : int32_t {
  OSTREL_UI_BIND_BUTTON = 1,
  OSTREL_UI_BIND_AXIS_POSITIVE = 2,
  OSTREL_UI_BIND_AXIS_NEGATIVE = 3,
  OSTREL_UI_BIND_HAT = 4,
};

struct OstrelUiKeyBinding {
  uint16_t scancode;
  uint16_t modifiers;  // 1 Shift, 2 Ctrl, 4 Alt, 8 GUI
};

struct OstrelUiControllerRequest {
  int32_t device_id;  // joystick instance id; 0: none
  int32_t mode;       // 0 axis, otherwise a control
};

struct OstrelUiControllerBinding {
  uint32_t device_id;
  int32_t device_kind;  // 1 raw joystick, 2 gamepad
  int32_t source;       // control mode: OSTREL_UI_BIND_*; axis mode: the axis index
  uint8_t index;        // button, axis or hat (control mode)
  uint8_t hat_direction;  // 1 up, 2 right, 4 down, 8 left; 0 otherwise
  float threshold;        // 0.5 (control mode)
};

// `shown` describes the current binding ("-" when null).
int32_t OstrelUi_KeyboardCapture(OstrelUiContext* ctx, const char* label, const char* shown,
                                 OstrelUiKeyBinding* binding);
void OstrelUi_CancelKeyboardCapture(OstrelUiContext* ctx);
int OstrelUi_KeyboardCaptureActive(const OstrelUiContext* ctx);
int32_t OstrelUi_ControllerCapture(OstrelUiContext* ctx, const char* label, const char* shown,
                                   const OstrelUiControllerRequest* request, OstrelUiControllerBinding* binding);
void OstrelUi_CancelControllerCapture(OstrelUiContext* ctx);
