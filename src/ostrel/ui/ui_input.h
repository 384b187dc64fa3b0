// Input, focus and navigation of the UI toolkit: the snapshot becomes counts
// of navigation steps at frame start (with the toolkit's own hold-to-repeat
// for controller directions), every interactive widget passes through one
// behaviour function, and at frame end the remaining steps move the focus
// over this frame's widgets, restricted to the topmost modal, and the focused
// widget is scrolled into view.
//
// | action              | keyboard              | controller                  |
// | move focus / adjust | arrow keys            | d-pad or left stick (repeat) |
// | activate            | Return, Enter, Space  | south button                 |
// | back / close        | Escape                | east button                  |
// | next / previous tab | E / Q                 | right / left shoulder        |
#pragma once
#include <cstdint>

#include "ostrel/ui/ui_context.h"

enum : int32_t {
  OSTREL_UI_KEY_A = 4,
  OSTREL_UI_KEY_C = 6,
  OSTREL_UI_KEY_E = 8,
  OSTREL_UI_KEY_Q = 20,
  OSTREL_UI_KEY_V = 25,
  OSTREL_UI_KEY_X = 27,
  OSTREL_UI_KEY_RETURN = 40,
  OSTREL_UI_KEY_ESCAPE = 41,
  OSTREL_UI_KEY_BACKSPACE = 42,
  OSTREL_UI_KEY_SPACE = 44,
  OSTREL_UI_KEY_HOME = 74,
  OSTREL_UI_KEY_PAGE_UP = 75,
  OSTREL_UI_KEY_DELETE = 76,
  OSTREL_UI_KEY_END = 77,
  OSTREL_UI_KEY_PAGE_DOWN = 78,
  OSTREL_UI_KEY_RIGHT = 79,
  OSTREL_UI_KEY_LEFT = 80,
  OSTREL_UI_KEY_DOWN = 81,
  OSTREL_UI_KEY_UP = 82,
  OSTREL_UI_KEY_KP_ENTER = 88,
  OSTREL_UI_KEY_LCTRL = 224,
  OSTREL_UI_KEY_LSHIFT = 225,
  OSTREL_UI_KEY_RCTRL = 228,
  OSTREL_UI_KEY_RSHIFT = 229,
};

enum : int32_t {
  OSTREL_UI_PAD_SOUTH = 0,
  OSTREL_UI_PAD_EAST = 1,
  OSTREL_UI_PAD_LEFT_SHOULDER = 9,
  OSTREL_UI_PAD_RIGHT_SHOULDER = 10,
  OSTREL_UI_PAD_DPAD_UP = 11,  // then down, left, right
};

void ui_collect_input(OstrelUiContext* ctx);
int ui_mouse_in(const OstrelUiContext* ctx, const OstrelUiRect* rect, const OstrelUiClipRect* clip);
int ui_is_focused(const OstrelUiContext* ctx, OstrelUiId id);
int32_t ui_consume_adjust(OstrelUiContext* ctx, OstrelUiId id);
int ui_widget_behavior(OstrelUiContext* ctx, OstrelUiId id, const OstrelUiRect* rect, int focusable);
void ui_resolve_navigation(OstrelUiContext* ctx);

// The widgets declared now react: no modal opened in the previous frame lies above them.
int ui_layer_active(const OstrelUiContext* ctx);
// A binding capture is stored or was running at frame start.
int ui_capture_running(const OstrelUiContext* ctx);
// Key state of this frame's snapshot (0 for keys out of range).
int ui_key_down(const OstrelUiContext* ctx, int32_t key);
int ui_key_pressed(const OstrelUiContext* ctx, int32_t key);
int32_t ui_key_press_count(const OstrelUiContext* ctx, int32_t key);
int ui_left_pressed(const OstrelUiContext* ctx);
int ui_left_released(const OstrelUiContext* ctx);
