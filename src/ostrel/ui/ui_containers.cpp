/*
 * Containers that open and close around other widgets: tab bars, scroll regions with their
 * scrollbars, and modal windows. They take rows from the layout stack and keep what must outlast a
 * frame in the context's state cache, keyed by hashed label. A scroll region measures its content
 * when it ends, and the next frame's begin uses that height to limit the offset and reserve the
 * scrollbar's lane. Modals count their depth in the context, and the saved focus is indexed by
 * that depth. An end call belongs only after a begin that returned 1.
 */
#include "ostrel/ui/ui_containers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ostrel/draw2d/text.h"
#include "ostrel/platform/log.h"
#include "ostrel/ui/ui_draw.h"
#include "ostrel/ui/ui_input.h"
#include "ostrel/ui/ui_layout.h"

static const char kCategory[] = "ostrel.scene";
static const uint32_t kScrollDragSalt = 0x5c6011bau;

// Has to run before the frame's tab bar, because the bar consumes both counts. Only the key
// presses are subtracted: with next_tab at 2 and one press of E, one switch from another source
// remains.
void OstrelUi_IgnoreTabKeys(OstrelUiContext* ctx) {
  if (!ctx || !ctx->in_frame) return;
  OstrelUiNavInput& nav = ctx->nav;
  nav.next_tab = std::max(nav.next_tab - ui_key_pressed(ctx, OSTREL_UI_KEY_E), 0);
  nav.previous_tab = std::max(nav.previous_tab - ui_key_pressed(ctx, OSTREL_UI_KEY_Q), 0);
}

int OstrelUi_BeginTabBar(OstrelUiContext* ctx, const char* label, const char* const* tabs, int32_t count,
                         int32_t* selected) {
  if (!ctx || !ctx->in_frame || !tabs || !selected || count <= 0) return 0;
  const OstrelUiTheme& t = ctx->theme;
  OstrelUiRect row;
  if (!ui_layout_row(ctx, t.row_height * ctx->scale, &row)) return 0;
  OstrelUiId id = ui_make_id(ctx, label);
  const OstrelUiClipRect* clip = ui_layout_clip(ctx);
  int32_t entry = *selected < 0 ? 0 : *selected >= count ? count - 1 : *selected;
  int32_t s = entry;
  int activated = ui_widget_behavior(ctx, id, &row, 1);
  // A bar under an open modal takes no page switches: the modal's input must
  // not turn the page behind it.
  if (ui_layer_active(ctx)) {
    // Opposite switches cancel out. Wrapping the difference first keeps the sum small: with 4
    // tabs, tab 0 and one step back, -1 wraps to 3 and the last tab is selected.
    if (ctx->nav.next_tab != ctx->nav.previous_tab)
      s = ui_wrap_index(s + ui_wrap_index(ctx->nav.next_tab - ctx->nav.previous_tab, count), count);
    // Clearing the counts keeps a second tab bar in the same frame from turning as well.
    ctx->nav.next_tab = ctx->nav.previous_tab = 0;
  }
  int32_t adjust = ui_consume_adjust(ctx, id);
  // Adjusting stops at the first and last tab, whereas the tab switches above wrap around.
  s = s + adjust < 0 ? 0 : s + adjust >= count ? count - 1 : s + adjust;
  float tab_width = row.width / (float)count;
  if (activated) {
    // With the pointer on the bar, the cell under it is chosen: 250 pixels into tabs 100 wide
    // gives index 2. Activation without hovering steps to the next tab and wraps at the end.
    if (ctx->hovered == id) {
      int32_t i = tab_width > 0.0f ? ui_trunc_i32((ctx->pointer_x - row.x) / tab_width) : 0;
      s = i < 0 ? 0 : i >= count ? count - 1 : i;
    } else {
      s = ui_wrap_index(s + 1, count);
    }
  }
  int focused = ui_is_focused(ctx, id);
  if (focused) ui_draw_row_focus_bg(ctx, &row, clip);
  float size = t.text_px * ctx->scale;
  for (int32_t i = 0; i < count; ++i) {
    OstrelUiRect tab = {ui_snap(row.x + (float)i * tab_width), row.y, ui_snap(tab_width), row.height};
    int hovered = ctx->hovered == id && ui_mouse_in(ctx, &tab, clip);
    // Tabs keep a 3-pixel underline at every scale; the segmented selector's scales.
    ui_draw_choice_cell(ctx, &tab, i == s, hovered, 3.0f, size, tabs[i], clip);
  }
  if (focused) ui_draw_row_focus_ring(ctx, &row, clip);
  // The comparison is with the clamped entry value, so correcting an out-of-range *selected makes
  // no sound.
  if (s != entry) ui_play_sound(ctx, OSTREL_UI_SOUND_MOVE);
  *selected = s;
  return 1;
}

void OstrelUi_EndTabBar(OstrelUiContext* ctx) { OstrelUi_Spacer(ctx, 4.0f); }

int OstrelUi_BeginScroll(OstrelUiContext* ctx, const char* label, float height) {
  if (!ctx || !ctx->in_frame || !(height > 0.0f)) return 0;
  const OstrelUiTheme& t = ctx->theme;
  const OstrelUiClipRect* outer = ui_layout_clip(ctx);
  OstrelUiClipRect enclosing = outer ? *outer : OstrelUiClipRect{0, 0, 0, 0};
  OstrelUiRect view;
  if (!ui_layout_row(ctx, height * ctx->scale, &view)) return 0;
  OstrelUiId id = ui_make_id(ctx, label);
  OstrelUiStateEntry* state = ui_state(ctx, id);
  // The state's first float is the scroll offset and its second the content height measured by the
  // last OstrelUi_EndScroll. Both are 0 for a new entry, so a region starts at the top.
  float offset = state ? state->floats[0] : 0.0f, content = state ? state->floats[1] : 0.0f;
  if (ui_layer_active(ctx) && ui_mouse_in(ctx, &view, outer))
    offset -= (float)ctx->snapshot->wheel_y * 60.0f * ctx->scale;
  // Content of 500 in a view of 300 allows offsets from 0 to 200. Content that fits allows only 0,
  // which also pulls the offset back when the content shrinks.
  offset = std::fmin(std::fmax(offset, 0.0f), std::fmax(content - view.height, 0.0f));
  if (!std::isfinite(offset)) offset = 0.0f;
  if (state) state->floats[0] = offset;
  // Past the cap the region still opens and scrolls; it is merely absent from the scrolls list.
  if (ctx->scroll_count >= OSTREL_UI_SCROLL_ENTRIES) {
    Ostrel_LogWarn(kCategory, "ui scroll cap (%d) hit", (int)OSTREL_UI_SCROLL_ENTRIES);
  } else {
    ctx->scrolls[ctx->scroll_count++] = OstrelUiScrollEntry{id, view.y, view.height, content};
  }
  OstrelUiClipRect own = ui_clip_of(&view);
  OstrelUiLayoutFrame frame;
  std::memset(&frame, 0, sizeof frame);
  frame.kind = OSTREL_UI_FRAME_SCROLL;
  frame.content_x = view.x;
  // The scrollbar's lane is kept only while the content overflows (as it
  // did in the last frame): content that fits takes the full width, so its
  // right edge lines up with the rows outside the scroll area.
  int overflows = content > view.height + 0.5f;
  frame.content_width = view.width - (overflows ? (t.scrollbar_px + 6.0f) * ctx->scale : 0.0f);
  frame.view_width = view.width;
  // Starting the cursor above the view by the offset shifts every row up; the clip cuts off what
  // leaves the view.
  frame.cursor_y = view.y - offset;
  // Intersecting with the enclosing clip keeps a nested region from drawing outside its parent.
  frame.clip = ui_clip_intersect(&own, &enclosing);
  frame.id = id;
  frame.view_top = view.y;
  frame.view_height = view.height;
  frame.scroll_offset = offset;
  ui_layout_push(ctx, &frame);
  return 1;
}

int ui_scrollbar_drag(OstrelUiContext* ctx, OstrelUiId drag_id, const OstrelUiRect* track, float thumb_height,
                      float max_offset, const OstrelUiClipRect* clip, float* offset) {
  if (ui_layer_active(ctx) && ui_left_pressed(ctx) && ui_mouse_in(ctx, track, clip)) ctx->active = drag_id;
  if (ctx->active != drag_id) return 0;
  // The release frame returns 0 and leaves *offset alone, so the position of the last dragged
  // frame stands.
  if (ui_left_released(ctx)) {
    ctx->active = 0;
    return 0;
  }
  float travel = track->height - thumb_height;
  if (!(travel > 0.0f)) return 0;
  // The thumb's centre follows the pointer. With a track of 300, a thumb of 100 and a max_offset
  // of 400, a pointer 150 below the track's top gives (150 - 50) / 200 * 400 = 200, half way.
  float v = (ctx->pointer_y - track->y - thumb_height / 2.0f) / travel * max_offset;
  *offset = std::fmin(std::fmax(v, 0.0f), max_offset);
  return 1;
}

void OstrelUi_EndScroll(OstrelUiContext* ctx) {
  OstrelUiLayoutFrame* frame = ctx && ctx->in_frame ? ui_layout_top(ctx) : nullptr;
  if (!frame || frame->kind != OSTREL_UI_FRAME_SCROLL) {
    Ostrel_LogWarn(kCategory, "unbalanced OstrelUi_EndScroll");
    return;
  }
  const OstrelUiTheme& t = ctx->theme;
  OstrelUi_EndColumns(ctx);
  // The frame is copied because it is still read after the pop.
  OstrelUiLayoutFrame f = *frame;
  // Adding the offset undoes the shift made at the start, so the height does not depend on the
  // scroll position. With a view top of 100, an offset of 50, a cursor of 458 and a spacing of 8,
  // the content is 400 high.
  float content = std::fmax(f.cursor_y + f.scroll_offset - f.view_top - t.item_spacing * ctx->scale, 0.0f);
  ui_layout_pop(ctx);
  OstrelUiStateEntry* state = ui_state(ctx, f.id);
  if (state) state->floats[1] = content;
  for (int32_t i = 0; i < ctx->scroll_count; ++i)
    if (ctx->scrolls[i].id == f.id) ctx->scrolls[i].content_height = content;
  // Past this line the content is taller than the view, so max_offset is above zero and can be
  // divided by.
  if (f.view_height >= content || !state) return;

  // After the pop this is the enclosing clip, which the scrollbar is drawn with.
  const OstrelUiClipRect* clip = ui_layout_clip(ctx);
  float bar = std::fmax(t.scrollbar_px * ctx->scale, 2.0f);
  float right = f.content_x + f.view_width;  // the row's right edge
  OstrelUiRect track = {right - bar, f.view_top, bar, f.view_height};
  // The thumb shows the visible share: a view of 300 over 900 gives 100. The minimum keeps it
  // large enough to grab in long content.
  float thumb = std::fmax(f.view_height * f.view_height / content, 24.0f * ctx->scale);
  float max_offset = content - f.view_height;
  float offset = state->floats[0];
  // The salt gives the drag an identifier apart from the region's own. The rows are already laid
  // out, so they follow the new offset in the next frame, while the thumb moves now.
  if (ui_scrollbar_drag(ctx, f.id ^ kScrollDragSalt, &track, thumb, max_offset, clip, &offset))
    state->floats[0] = offset;
  float thumb_top = f.view_top + offset / max_offset * (f.view_height - thumb);
  ui_draw_fill(ctx, &track, &t.scrollbar, clip);
  OstrelUiRect thumb_rect = {ui_snap(track.x), ui_snap(thumb_top), ui_snap(bar), ui_snap(thumb)};
  ui_draw_rounded(ctx, &thumb_rect, bar / 2.0f, 0.0f, nullptr, &t.scrollbar_thumb, 1.0f, clip);
}

int OstrelUi_BeginModal(OstrelUiContext* ctx, const char* title, int32_t* open, const OstrelUiWindowDesc* desc) {
  if (!ctx || !ctx->in_frame || !open) return 0;
  OstrelUiId id = ui_make_id(ctx, title);
  OstrelUiStateEntry* state = ui_state(ctx, id);
  // Back is left alone while a text field is edited or a capture runs. When taken, it clears *open
  // before the test below, so the modal is already gone in this frame.
  if (*open && ctx->nav.back > 0 && !ctx->text_edit.id && !ui_capture_running(ctx)) {
    --ctx->nav.back;
    ctx->back_consumed = 1;
    *open = 0;
    ui_play_sound(ctx, OSTREL_UI_SOUND_BACK);
  }
  if (*open) {
    // The depth counts from 1 and indexes modal_saved_focus, so with 4 scopes the deepest modal is
    // 3.
    if (ctx->modal_depth >= OSTREL_UI_MODAL_SCOPES - 1) {
      Ostrel_LogWarn(kCategory, "ui modal scope cap (%d) hit", (int)OSTREL_UI_MODAL_SCOPES);
      return 0;
    }
    ++ctx->modal_depth;
    // The open marker is the second value: the modal's window keeps its
    // measured content height in the first under the same identifier.
    if (state && state->values[1] == 0) {
      state->values[1] = 1;
      // Runs only in the frame the modal opens; repeating it would replace the saved focus with
      // one from inside the modal.
      ctx->modal_saved_focus[ctx->modal_depth] = ctx->focused;
      ctx->focused = 0;
    }
    ctx->modal_id = id;
    OstrelUiRect all = {0, 0, (float)ctx->target_width, (float)ctx->target_height};
    ui_draw_fill(ctx, &all, &ctx->theme.scrim, nullptr);
    return ui_begin_window_common(ctx, title, desc, id);
  }
  if (state && state->values[1]) {
    state->values[1] = 0;
    // The depth was not raised on this path, so the slot filled at opening is one above it. The
    // test keeps that index within the array.
    if (ctx->modal_depth <= 2) ctx->focused = ctx->modal_saved_focus[ctx->modal_depth + 1];
  }
  return 0;
}

void OstrelUi_EndModal(OstrelUiContext* ctx) {
  if (!ctx || !ctx->in_frame || ctx->modal_depth <= 0) {
    Ostrel_LogWarn(kCategory, "unbalanced OstrelUi_EndModal");
    return;
  }
  ui_end_window_common(ctx);
  --ctx->modal_depth;
}
