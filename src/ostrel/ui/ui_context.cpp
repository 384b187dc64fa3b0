/*
 * Owns the UI context: its creation, its frame, widget identifiers, the per-widget state cache and
 * small number helpers. OstrelUi_BeginFrame fixes the target size and scale, swaps the widget
 * records, resets the per-frame counters, reads the input and starts the draw list. Widgets then
 * run against that context until OstrelUi_EndFrame resolves navigation and reports what the UI
 * wants from the input. The frame counter ties the two to the cache, since it tells entries used
 * in this frame from older ones.
 */
#include "ostrel/ui/ui_context.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ostrel/gpu/compositor.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/window.h"
#include "ostrel/ui/ui_input.h"
#include "ostrel/ui/ui_layout.h"
#include "ostrel/ui/ui_submit.h"

static const char kCategory[] = "ostrel.scene";
static const uint32_t kFnvBasis = 2166136261u;
static const uint32_t kFnvPrime = 16777619u;

static uint32_t Fnv(uint32_t h, const char* bytes) {
  if (bytes)
    for (const unsigned char* p = (const unsigned char*)bytes; *p; ++p) h = (h ^ *p) * kFnvPrime;
  return h;
}

// The whole label is hashed (FNV-1a) on top of the innermost pushed identifier, so equal labels
// under different pushes differ. A hash of 0 becomes 1 because 0 means no widget.
OstrelUiId ui_make_id(const OstrelUiContext* ctx, const char* label) {
  uint32_t seed = ctx && ctx->id_depth > 0 ? ctx->id_stack[ctx->id_depth - 1] : kFnvBasis;
  uint32_t h = Fnv(seed, label);
  return h ? h : 1;
}

OstrelUiId ui_make_child_id(OstrelUiId id, const char* label) {
  uint32_t h = Fnv(id, label);
  return h ? h : 1;
}

const char* ui_label_text(const char* label) { return label ? label : ""; }

// Counts only the part before "##". "Save##a" and "Save##b" both show "Save", yet hash to
// different identifiers because ui_make_id reads the full label.
int32_t ui_label_text_len(const char* label) {
  if (!label) return 0;
  const char* hashes = std::strstr(label, "##");
  size_t n = hashes ? (size_t)(hashes - label) : std::strlen(label);
  return n > INT32_MAX ? INT32_MAX : (int32_t)n;
}

// Looks through up to 8 neighbouring slots, wrapping at the table's end. A match is stamped and
// returned; otherwise the first empty slot, or else the least recently used one, is taken over
// with zeroed values. Callers must handle null, which comes back when all the probed slots were
// used in this frame.
OstrelUiStateEntry* ui_state(OstrelUiContext* ctx, OstrelUiId id) {
  if (!ctx || id == 0) return nullptr;
  OstrelUiStateEntry* best = nullptr;
  for (int32_t i = 0; i < OSTREL_UI_STATE_PROBES; ++i) {
    OstrelUiStateEntry* slot = &ctx->state[(id + (uint32_t)i) % OSTREL_UI_STATE_SLOTS];
    if (slot->id == id) {
      slot->stamp = ctx->frame_counter;
      return slot;
    }
    // Eviction overwrites a slot rather than emptying it, so an entry for this identifier cannot
    // lie beyond an empty slot.
    if (slot->id == 0) {
      best = slot;
      break;
    }
    // Entries stamped in this frame are never evicted, since a widget may still hold a pointer to
    // one or ask for it again before the frame ends.
    if (slot->stamp != ctx->frame_counter && (!best || slot->stamp < best->stamp)) best = slot;
  }
  if (!best) return nullptr;
  best->id = id;
  best->values[0] = best->values[1] = 0;
  best->stamp = ctx->frame_counter;
  return best;
}

void ui_play_sound(OstrelUiContext* ctx, int32_t sound) {
  if (ctx && ctx->sound) ctx->sound(sound, ctx->sound_user);
}

const OstrelFontAtlas* ui_font_regular(const OstrelUiContext* ctx) { return ctx ? ctx->fonts.regular : nullptr; }

const OstrelFontAtlas* ui_font_title(const OstrelUiContext* ctx) {
  if (!ctx) return nullptr;
  return ctx->fonts.title ? ctx->fonts.title : ctx->fonts.regular;
}

// The atlas is recognised by its pointer. When titles fall back to the regular atlas they get the
// regular tracking.
float ui_font_tracking_atlas(const OstrelUiContext* ctx, const OstrelFontAtlas* atlas) {
  if (!ctx) return 0.0f;
  return atlas && atlas == ctx->fonts.title ? ctx->fonts.title_tracking : ctx->fonts.regular_tracking;
}

// Only a NaN differs from itself. The limits matter because converting a floating-point value
// outside the integer's range is undefined in C++.
static int32_t HoldI32(double v) {
  if (!(v == v)) return 0;
  if (v > 1073741824.0) return 1073741824;
  if (v < -1073741824.0) return -1073741824;
  return (int32_t)v;
}

int32_t ui_trunc_i32(float v) { return HoldI32((double)v); }
float ui_snap(float v) { return std::floor(v + 0.5f); }
// The remainder of a negative number is negative in C++, hence the second step: for -1 and 5, -1 +
// 5 = 4. A count of 0 would divide by zero, so callers check it first.
int32_t ui_wrap_index(int32_t v, int32_t count) { return ((v % count) + count) % count; }

OstrelUiContext* OstrelUi_Create(const OstrelUiOptions* options) {
  int32_t widgets = options && options->widget_capacity >= 1 ? options->widget_capacity : OSTREL_UI_DEFAULT_WIDGETS;
  int32_t records = options && options->draw_capacity >= 1 ? options->draw_capacity : OSTREL_UI_DEFAULT_DRAW_RECORDS;
  // Zeroed memory is a valid idle context: no fonts, no focus, no capture and an empty state
  // cache.
  OstrelUiContext* ctx = (OstrelUiContext*)std::calloc(1, sizeof *ctx);
  if (!ctx) return nullptr;
  ctx->widgets = (OstrelUiWidgetRecord*)std::calloc((size_t)widgets, sizeof *ctx->widgets);
  ctx->previous_widgets = (OstrelUiWidgetRecord*)std::calloc((size_t)widgets, sizeof *ctx->previous_widgets);
  // The list is created only if both arrays exist, so the single test below covers all three
  // allocations; freeing a null pointer is harmless.
  ctx->draw_list = ctx->widgets && ctx->previous_widgets ? OstrelDrawList_Create(records) : nullptr;
  if (!ctx->draw_list) {
    std::free(ctx->widgets);
    std::free(ctx->previous_widgets);
    std::free(ctx);
    return nullptr;
  }
  ctx->widget_capacity = widgets;
  if (options) {
    ctx->sound = options->sound;
    ctx->sound_user = options->sound_user;
  }
  ctx->theme = *OstrelUi_DefaultTheme();
  // Starting at 1 keeps the zeroed stamps from looking like entries of the current frame.
  ctx->frame_counter = 1;
  return ctx;
}

void OstrelUi_Destroy(OstrelUiContext* ctx) {
  if (!ctx) return;
  ui_submit_release_fallback_rt(ctx);
  OstrelDrawList_Destroy(ctx->draw_list);
  std::free(ctx->widgets);
  std::free(ctx->previous_widgets);
  std::free(ctx);
}

void OstrelUi_SetTheme(OstrelUiContext* ctx, const OstrelUiTheme* theme) {
  if (ctx && theme) ctx->theme = *theme;
}

const OstrelUiTheme* OstrelUi_GetTheme(const OstrelUiContext* ctx) { return ctx ? &ctx->theme : nullptr; }

// Copies the structure but not the atlases, which the caller still owns and must keep alive while
// the context uses them.
void OstrelUi_SetFonts(OstrelUiContext* ctx, const OstrelUiFonts* fonts) {
  if (ctx && fonts) ctx->fonts = *fonts;
}

void OstrelUi_PushId(OstrelUiContext* ctx, uint32_t value) {
  if (!ctx) return;
  if (ctx->id_depth >= OSTREL_UI_ID_STACK) {
    Ostrel_LogWarn(kCategory, "ui id stack cap (%d) hit", (int)OSTREL_UI_ID_STACK);
    return;
  }
  uint32_t h = ctx->id_depth > 0 ? ctx->id_stack[ctx->id_depth - 1] : kFnvBasis;
  // The value is mixed in byte by byte, lowest first, so the result does not depend on the
  // machine's byte order.
  for (int i = 0; i < 4; ++i) h = (h ^ ((value >> (8 * i)) & 0xffu)) * kFnvPrime;
  ctx->id_stack[ctx->id_depth++] = h;
}

void OstrelUi_PopId(OstrelUiContext* ctx) {
  if (ctx && ctx->id_depth > 0) --ctx->id_depth;
}

// An explicit size needs no window and puts the content rectangle at the origin. Otherwise the
// window's content rectangle sets the size, with 1920 by 1080 standing in when it cannot be read.
static void FrameSize(OstrelUiContext* ctx, const OstrelUiFrameDesc* desc) {
  if (desc->width > 0 && desc->height > 0) {
    ctx->target_width = desc->width;
    ctx->target_height = desc->height;
    ctx->content_rect[0] = ctx->content_rect[1] = 0;
    ctx->content_rect[2] = desc->width;
    ctx->content_rect[3] = desc->height;
    ctx->direct = 0;
    ctx->explicit_size = 1;
    return;
  }
  OstrelRect rect = {0, 0, 0, 0};
  if (!Ostrel_GetContentPixelRect(&rect)) rect = OstrelRect{0, 0, 1920, 1080};
  ctx->content_rect[0] = rect.x;
  ctx->content_rect[1] = rect.y;
  ctx->content_rect[2] = rect.width;
  ctx->content_rect[3] = rect.height;
  ctx->target_width = rect.width;
  ctx->target_height = rect.height;
  ctx->direct = Ostrel_CanRenderDirectToSwapchain(rect.width, rect.height);
  ctx->explicit_size = 0;
}

static void OpenFade(OstrelUiContext* ctx) {
  float fade_time = ctx->theme.open_fade_s;
  if (!(fade_time > 0.0f)) {
    ctx->open_fade = 1.0f;
    return;
  }
  // With a fade of 0.2 s and frames of 0.016 s the step is 0.08. The first frame is raised to 0.1
  // so that something shows at once, and the next reaches 0.18. A frame without a window makes the
  // next fade start over.
  float step = ctx->frame_time / fade_time;
  if (ctx->window_shown)
    ctx->open_fade = std::fmin(ctx->open_fade + step, 1.0f);
  else
    ctx->open_fade = std::fmin(std::fmax(step, 0.1f), 1.0f);
  if (!(ctx->open_fade >= 0.0f)) ctx->open_fade = 1.0f;  // a NaN frame time shows the UI at once
}

static void Pointer(OstrelUiContext* ctx) {
  const OstrelInputSnapshot* s = ctx->snapshot;
  float x = (float)s->pointer_x, y = (float)s->pointer_y;
  int32_t lw = 0, lh = 0;
  // The snapshot's position is converted from logical units to target pixels: 640 in a logical
  // width of 1280 becomes 960 in a target 1920 wide.
  if (Ostrel_GetLogicalSize(&lw, &lh) && lw > 0 && lh > 0) {
    x = x * (float)ctx->target_width / (float)lw;
    y = y * (float)ctx->target_height / (float)lh;
  }
  ctx->pointer_x = x;
  ctx->pointer_y = y;
  ctx->pointer_inside = s->pointer_inside ? 1 : 0;
  ctx->pointer_moved = std::fabs(x - ctx->previous_pointer_x) > 0.5f || std::fabs(y - ctx->previous_pointer_y) > 0.5f;
  // The reference position moves only with a detected movement, so slow drift adds up until it
  // passes half a pixel instead of going unnoticed.
  if (ctx->pointer_moved) {
    ctx->previous_pointer_x = x;
    ctx->previous_pointer_y = y;
  }
}

void OstrelUi_BeginFrame(OstrelUiContext* ctx, const OstrelUiFrameDesc* desc) {
  if (!ctx) return;
  if (!desc || !desc->snapshot || ctx->in_frame) {
    if (ctx->in_frame) Ostrel_LogWarn(kCategory, "OstrelUi_BeginFrame without EndFrame");
    return;
  }
  ctx->in_frame = 1;
  ctx->snapshot = desc->snapshot;
  ctx->frame_time = desc->frame_time > 0.0f ? desc->frame_time : 0.0f;
  FrameSize(ctx, desc);
  // Design pixels refer to a height of 1080, so a target 2160 high gives a scale of 2.
  float scale = (float)ctx->target_height / 1080.0f;
  ctx->scale = scale > 0.0f ? scale : 1.0f;

  // Swapping the two buffers keeps the last frame's records readable without copying, and the
  // older buffer is refilled from the start.
  OstrelUiWidgetRecord* swap = ctx->previous_widgets;
  ctx->previous_widgets = ctx->widgets;
  ctx->previous_widget_count = ctx->widget_count;
  ctx->widgets = swap;
  ctx->widget_count = ctx->widgets_dropped = 0;
  ctx->id_depth = 0;

  // Taken once at the start, so a capture that ends during the frame is still reported as active
  // by OstrelUi_EndFrame.
  ctx->keyboard_capture.busy = ctx->keyboard_capture.id != 0;
  ctx->controller_capture.busy = ctx->controller_capture.id != 0;

  ctx->layout_depth = 0;
  ctx->column_groups = 0;
  ctx->open_windows = 0;
  ctx->modal_id = 0;
  ctx->hovered = 0;
  ctx->modal_depth = 0;
  ctx->window_begun = 0;
  ctx->back_consumed = 0;
  ctx->scroll_count = 0;

  OpenFade(ctx);
  // Needs the target size that FrameSize has set.
  Pointer(ctx);
  ui_collect_input(ctx);

  OstrelRenderTarget* target = nullptr;
  // An intermediate target is needed only when the window's content cannot be drawn straight to
  // the swapchain; in the other modes the list begins with a null target.
  if (!ctx->direct && !ctx->explicit_size) target = ui_submit_ensure_fallback_rt(ctx);
  OstrelDrawList_Begin(ctx->draw_list, target, ctx->target_width, ctx->target_height, 0, nullptr);
}

OstrelUiFrameResult OstrelUi_EndFrame(OstrelUiContext* ctx) {
  OstrelUiFrameResult result;
  std::memset(&result, 0, sizeof result);
  if (!ctx || !ctx->in_frame) return result;
  if (ctx->layout_depth != 0 || ctx->open_windows != 0) {
    Ostrel_LogWarn(kCategory, "OstrelUi_EndFrame with unbalanced containers (%d/%d)", (int)ctx->layout_depth,
                   (int)ctx->open_windows);
    ctx->layout_depth = 0;
    ctx->open_windows = 0;
  }
  if (ctx->id_depth != 0) {
    Ostrel_LogWarn(kCategory, "OstrelUi_EndFrame with unbalanced PushId (%d)", (int)ctx->id_depth);
    ctx->id_depth = 0;
  }
  ui_resolve_navigation(ctx);
  result.capture_active = ctx->controller_capture.busy || ctx->keyboard_capture.busy;
  // Back goes to the caller only if a window was begun and no modal used it, so one press does not
  // close a modal and leave the page too.
  if (ctx->window_begun && ctx->nav.back > 0 && !ctx->back_consumed) {
    result.back_requested = 1;
    ui_play_sound(ctx, OSTREL_UI_SOUND_BACK);
  }
  // From here on the entries stamped in this frame count as old and may be evicted.
  ctx->frame_counter++;
  ctx->window_shown = ctx->window_begun;
  ctx->in_frame = 0;
  result.wants_pointer = result.wants_keyboard = result.wants_gamepad = ctx->window_begun;
  return result;
}
