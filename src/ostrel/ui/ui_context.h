// The immediate-mode UI toolkit's one context and its frame. Each frame the
// caller begins a UI frame with the input snapshot, declares windows and
// widgets in painting order (each lays itself out, draws into the context's
// 2D draw list and returns what the user did to it), ends the frame and
// submits the list (ui_submit). Widgets are identified by hashed labels; what
// must survive between frames sits in a small state cache keyed by them.
// Sizes given to the toolkit are design pixels of a 1,080-pixel-high target.
#pragma once
#include <cstdint>

#include "ostrel/draw2d/draw_list.h"
#include "ostrel/draw2d/font_atlas.h"
#include "ostrel/platform/input.h"
#include "ostrel/ui/ui_theme.h"

typedef uint32_t OstrelUiId;

enum : int32_t {
  OSTREL_UI_SOUND_MOVE = 0,
  OSTREL_UI_SOUND_ACTIVATE = 1,
  OSTREL_UI_SOUND_CHANGE = 2,
  OSTREL_UI_SOUND_BACK = 3,
};

enum : int32_t {
  OSTREL_UI_ID_STACK = 8,
  OSTREL_UI_LAYOUT_STACK = 8,
  OSTREL_UI_MAX_COLUMNS = 8,
  OSTREL_UI_MODAL_SCOPES = 4,
  OSTREL_UI_SCROLL_ENTRIES = 4,
  OSTREL_UI_STATE_SLOTS = 256,
  OSTREL_UI_STATE_PROBES = 8,
  OSTREL_UI_DEFAULT_WIDGETS = 256,
  OSTREL_UI_DEFAULT_DRAW_RECORDS = 8192,
};

typedef void (*OstrelUiSoundFn)(int32_t sound, void* user);

struct OstrelUiOptions {
  int32_t widget_capacity;  // below 1: 256
  int32_t draw_capacity;    // below 1: 8,192
  OstrelUiSoundFn sound;
  void* sound_user;
};

struct OstrelUiFonts {
  const OstrelFontAtlas* regular;
  const OstrelFontAtlas* title;  // null: the regular atlas serves titles
  float regular_tracking;        // extra advance per glyph in atlas pixels
  float title_tracking;
};

struct OstrelUiFrameDesc {
  const OstrelInputSnapshot* snapshot;  // required
  float frame_time;                     // seconds
  int32_t width, height;                // both positive: explicit-size mode
};

struct OstrelUiFrameResult {
  int32_t wants_pointer, wants_keyboard, wants_gamepad;
  int32_t capture_active;
  int32_t back_requested;
};

struct OstrelUiRect {
  float x, y, width, height;
};

struct OstrelUiClipRect {
  int32_t x, y, width, height;
};

struct OstrelUiStateEntry {
  uint32_t id;  // 0: empty
  union {
    uint32_t values[2];
    float floats[2];  // the same bits, for widgets that keep pixel values
  };
  uint32_t stamp;
};

struct OstrelUiNavInput {
  int32_t up, down, left, right;
  int32_t activate;
  int32_t activate_held;
  int32_t back;
  int32_t next_tab, previous_tab;
  float repeat_timers[4];  // up, down, left, right
  int32_t held[4];
  int32_t stick_x, stick_y;  // -1, 0, +1
};

enum : int32_t {
  OSTREL_UI_FRAME_WINDOW = 0,
  OSTREL_UI_FRAME_SCROLL = 1,
};

struct OstrelUiLayoutFrame {
  int32_t kind;
  float content_x, content_width;
  float cursor_y;
  float limit_y;
  int32_t has_limit;
  OstrelUiClipRect clip;  // zero: none
  int32_t column_count, column;
  int16_t column_group;
  float column_x[OSTREL_UI_MAX_COLUMNS], column_width[OSTREL_UI_MAX_COLUMNS];
  float columns_start_y, columns_bottom_y;
  OstrelUiId id;
  float content_top;                            // window
  float view_top, view_height, scroll_offset;  // scroll region
  float view_width;                            // scroll region, scrollbar included
};

struct OstrelUiWidgetRecord {
  OstrelUiId id;
  OstrelUiRect rect;
  uint8_t focusable;
  uint8_t modal_layer;
  int8_t column;         // -1: not in columns
  int16_t column_group;  // -1: not in columns
  uint32_t scroll_id;    // nearest enclosing scroll region, 0: none
};

struct OstrelUiScrollEntry {
  OstrelUiId id;
  float view_top, view_height, content_height;
};

// The binding-capture rows keep their state here (ui_capture); the toolkit's
// frame only reads which row captures and drops a capture whose row was not
// declared. Cancelling clears everything before `busy`.
struct OstrelUiCaptureState {
  OstrelUiId id;  // 0: none
  // Keyboard
  uint64_t start_frame;  // the snapshot's frame counter when the capture began
  float elapsed;         // seconds
  uint16_t candidate;    // a lone modifier key being held
  int32_t armed;         // every key has been up since the capture began
  int32_t invalid;       // the held modifiers no longer form a lone modifier
  // Controller
  uint32_t device_id;
  int32_t device_kind;  // 1 raw joystick, 2 gamepad
  int32_t mode;         // 0 move an axis, otherwise press a control
  int16_t baseline[16];
  uint8_t hat_centred[4];
  int32_t busy;
};

struct OstrelUiTextEdit {
  OstrelUiId id;  // 0: no field edits
  uint64_t caret, anchor;
  float scroll;
};

struct OstrelUiContext {
  int32_t widget_capacity;
  OstrelUiSoundFn sound;
  void* sound_user;
  OstrelUiTheme theme;
  OstrelUiFonts fonts;
  OstrelDrawList* draw_list;
  uint32_t frame_counter;
  int32_t in_frame;
  float frame_time, scale;
  int32_t target_width, target_height;
  const OstrelInputSnapshot* snapshot;
  float open_fade;
  float pointer_x, pointer_y;
  int32_t pointer_inside, pointer_moved;
  float previous_pointer_x, previous_pointer_y;
  OstrelUiWidgetRecord* widgets;
  int32_t widget_count, widgets_dropped;
  OstrelUiWidgetRecord* previous_widgets;
  int32_t previous_widget_count;
  OstrelUiId id_stack[OSTREL_UI_ID_STACK];
  int32_t id_depth;
  OstrelUiLayoutFrame layout[OSTREL_UI_LAYOUT_STACK];
  int32_t layout_depth;
  uint16_t column_groups;
  int32_t open_windows;
  OstrelUiId focused, focused_at_start, active, hovered;
  int32_t modal_depth, top_modal_layer;
  OstrelUiId modal_saved_focus[OSTREL_UI_MODAL_SCOPES];
  OstrelUiId modal_id;
  OstrelUiNavInput nav;
  int32_t window_begun, window_shown, back_consumed;
  OstrelUiCaptureState keyboard_capture;
  OstrelUiCaptureState controller_capture;
  OstrelUiTextEdit text_edit;
  OstrelUiScrollEntry scrolls[OSTREL_UI_SCROLL_ENTRIES];
  int32_t scroll_count;
  OstrelUiStateEntry state[OSTREL_UI_STATE_SLOTS];
  int32_t direct, explicit_size;
  int32_t content_rect[4];
  OstrelRenderTarget* fallback_target;
  int32_t fallback_width, fallback_height;
};

OstrelUiContext* OstrelUi_Create(const OstrelUiOptions* options);
void OstrelUi_Destroy(OstrelUiContext* ctx);
void OstrelUi_SetTheme(OstrelUiContext* ctx, const OstrelUiTheme* theme);
const OstrelUiTheme* OstrelUi_GetTheme(const OstrelUiContext* ctx);
void OstrelUi_SetFonts(OstrelUiContext* ctx, const OstrelUiFonts* fonts);
void OstrelUi_BeginFrame(OstrelUiContext* ctx, const OstrelUiFrameDesc* desc);
OstrelUiFrameResult OstrelUi_EndFrame(OstrelUiContext* ctx);
void OstrelUi_PushId(OstrelUiContext* ctx, uint32_t value);
void OstrelUi_PopId(OstrelUiContext* ctx);

// Shared by the toolkit's modules.
OstrelUiId ui_make_id(const OstrelUiContext* ctx, const char* label);
OstrelUiId ui_make_child_id(OstrelUiId id, const char* label);
const char* ui_label_text(const char* label);
int32_t ui_label_text_len(const char* label);
OstrelUiStateEntry* ui_state(OstrelUiContext* ctx, OstrelUiId id);  // null: no history this frame
void ui_play_sound(OstrelUiContext* ctx, int32_t sound);
const OstrelFontAtlas* ui_font_regular(const OstrelUiContext* ctx);
const OstrelFontAtlas* ui_font_title(const OstrelUiContext* ctx);
float ui_font_tracking_atlas(const OstrelUiContext* ctx, const OstrelFontAtlas* atlas);
// A pixel coordinate truncated to an integer: NaN as 0, far values held
// inside +-2^30 so clip arithmetic cannot overflow.
int32_t ui_trunc_i32(float v);
// A coordinate snapped to a whole pixel: floor(v + 0.5).
float ui_snap(float v);
// v modulo a positive count, into 0..count - 1 for negative values too.
int32_t ui_wrap_index(int32_t v, int32_t count);
