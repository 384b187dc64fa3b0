/*
 * Runs one list per call: it takes a row from the layout, applies this frame's input, brings the
 * selected item into view and then draws the rows around the visible range. The selection belongs
 * to the caller, while the scroll offset is kept between frames in the state entry of the list's
 * id. Keyboard and controller moves go through list_move_count, which skips disabled items and
 * reports how many steps it managed. The scrollbar is handled last, after the rows have been drawn
 * with the current offset.
 */
#include "ostrel/ui/ui_list_box.h"

#include <cmath>
#include <cstdlib>

#include "ostrel/draw2d/text.h"
#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_draw.h"
#include "ostrel/ui/ui_input.h"
#include "ostrel/ui/ui_layout.h"

// Mixed into the list's id to give the scrollbar thumb an id of its own, so ctx->active can tell a
// thumb drag from a press on the list.
static const uint32_t kListDragSalt = 0x9e3779b9u;

static int Enabled(const OstrelUiListItem* items, uint64_t count, uint64_t i) {
  // An index past the end counts as not enabled, so OSTREL_UI_LIST_NONE and outdated selections
  // need no separate test.
  return i < count && !(items[i].flags & OSTREL_UI_LIST_DISABLED);
}

// Stops at the first step that finds no enabled item and returns the index reached so far. With
// five items of which item 1 is disabled, 2 steps from 0 end at 3, and 3 steps from 3 end at 4
// with only one done. The count is added to *moved, so the caller must set it to 0 first.
uint64_t list_move_count(const OstrelUiListItem* items, uint64_t count, uint64_t index, int32_t steps,
                         int32_t* moved) {
  int32_t done = 0;
  int32_t n = std::abs(steps);
  for (int32_t k = 0; k < n; ++k) {
    uint64_t found = OSTREL_UI_LIST_NONE;
    if (steps > 0) {
      for (uint64_t i = index < count ? index + 1 : 0; i < count; ++i)
        if (Enabled(items, count, i)) {
          found = i;
          break;
        }
    } else {
      // The test happens before the decrement, so the unsigned index can reach item 0 without
      // wrapping. Starting at count makes the last item the first candidate.
      for (uint64_t i = index < count ? index : count; i-- > 0;)
        if (Enabled(items, count, i)) {
          found = i;
          break;
        }
    }
    if (found == OSTREL_UI_LIST_NONE) break;
    index = found;
    ++done;
  }
  if (moved) *moved += done;
  return index;
}

static uint64_t FirstEnabled(const OstrelUiListItem* items, uint64_t count) {
  // OSTREL_UI_LIST_NONE lies outside the list, so one step down scans from item 0; it also comes
  // back unchanged when no item is enabled.
  return list_move_count(items, count, OSTREL_UI_LIST_NONE, 1, nullptr);
}

static uint64_t LastEnabled(const OstrelUiListItem* items, uint64_t count) {
  return list_move_count(items, count, OSTREL_UI_LIST_NONE, -1, nullptr);
}

int32_t OstrelUi_ListBox(OstrelUiContext* ctx, const char* label, const OstrelUiListItem* items, uint64_t count,
                         uint64_t* selection, float height) {
  if (!ctx || !ctx->in_frame || !selection || !(height > 0.0f) || (count > 0 && !items)) return 0;
  const OstrelUiTheme& t = ctx->theme;
  float s = ctx->scale;
  OstrelUiRect row;
  if (!ui_layout_row(ctx, height * s, &row)) return 0;
  OstrelUiId id = ui_make_id(ctx, label);
  const OstrelUiClipRect* clip = ui_layout_clip(ctx);
  OstrelUiStateEntry* state = ui_state(ctx, id);
  // At least one pixel, since the row height is a divisor below.
  float e = std::fmax(t.row_height * s, 1.0f);
  float sb = std::fmax(t.scrollbar_px * s, 8.0f);
  // Ten rows of 20 in a box of 120 give a largest offset of 80; a list that fits gives 0.
  float max_offset = std::fmax((float)count * e - row.height, 0.0f);
  // The rows leave the scrollbar's lane only when there is a scrollbar; a
  // list that fits highlights its selection across the whole box.
  float tw = max_offset > 0.0f ? std::fmax(row.width - sb - 4.0f * s, 0.0f) : row.width;
  float offset = std::fmin(std::fmax(state ? state->floats[0] : 0.0f, 0.0f), max_offset);
  if (!std::isfinite(offset)) offset = 0.0f;
  uint64_t entry = *selection;
  // A selection that is out of range or disabled is dropped here, and the comparison with entry
  // further down then reports it as changed.
  uint64_t sel = Enabled(items, count, entry) ? entry : OSTREL_UI_LIST_NONE;
  OstrelUiId drag_id = id ^ kListDragSalt;
  int32_t result = 0;
  int activated = 0;

  if (!ui_layer_active(ctx)) {
    ui_widget_behavior(ctx, id, &row, 1);
    // A modal that opens during a thumb drag ends the drag.
    if (ctx->active == drag_id) ctx->active = 0;
  } else {
    int capture = ui_capture_running(ctx);
    // Noted before the behaviour call but applied after all moves, so an activation in the same
    // frame as an arrow key acts on the item moved to.
    int pending = ui_is_focused(ctx, id) && !capture && ctx->nav.activate > 0;
    ui_widget_behavior(ctx, id, &row, 1);
    if (ui_is_focused(ctx, id) && !capture) {
      int32_t d = ctx->nav.down - ctx->nav.up;
      if (d != 0) {
        int32_t moved = 0;
        if (count > 0) sel = list_move_count(items, count, sel, d, &moved);
        ctx->nav.up = ctx->nav.down = 0;
        // Steps the list could not use go back to the navigation: 3 steps down with one enabled
        // item below leave 2 in nav.down. An empty list returns them all.
        int32_t left = std::abs(d) - moved;
        if (d < 0)
          ctx->nav.up = left;
        else
          ctx->nav.down = left;
      }
      // Whole rows only, so a box of 110 with rows of 20 pages by 5, and by at least 1 when the
      // box is lower than a row.
      int32_t page = ui_trunc_i32(std::fmax(std::floor(row.height / e), 1.0f));
      if (count > 0 && ui_key_pressed(ctx, OSTREL_UI_KEY_PAGE_UP)) sel = list_move_count(items, count, sel, -page, nullptr);
      if (count > 0 && ui_key_pressed(ctx, OSTREL_UI_KEY_PAGE_DOWN))
        sel = list_move_count(items, count, sel, page, nullptr);
      if (ui_key_pressed(ctx, OSTREL_UI_KEY_HOME))
        sel = FirstEnabled(items, count);
      else if (ui_key_pressed(ctx, OSTREL_UI_KEY_END))
        sel = LastEnabled(items, count);
    }
    if (ui_mouse_in(ctx, &row, clip))
      offset = std::fmin(std::fmax(offset - (float)ctx->snapshot->wheel_y * 3.0f * e, 0.0f), max_offset);
    OstrelUiRect text_area = {row.x, row.y, tw, row.height};
    if (ui_left_pressed(ctx) && ui_mouse_in(ctx, &text_area, clip)) {
      // The range is checked while the index is still a double, so a negative or too large value
      // is never converted. A pointer 50 below the top with offset 30 and rows of 20 hits item 4.
      double index = std::floor((ctx->pointer_y - row.y + offset) / e);
      if (index >= 0.0 && index < (double)count && Enabled(items, count, (uint64_t)index)) {
        sel = (uint64_t)index;
        if (ctx->snapshot->buttons_double_clicked & 1u) activated = 1;
      }
    }
    if (pending && sel != OSTREL_UI_LIST_NONE) activated = 1;
  }
  if (activated) result |= OSTREL_UI_LIST_ACTIVATED;
  if (sel != entry) {
    result |= OSTREL_UI_LIST_CHANGED;
    ui_play_sound(ctx, OSTREL_UI_SOUND_MOVE);
  }
  if (activated) ui_play_sound(ctx, OSTREL_UI_SOUND_ACTIVATE);
  *selection = sel;

  if (sel != OSTREL_UI_LIST_NONE) {
    // Scrolls by the least amount that shows the whole row: item 9 with rows of 20 in a box of 100
    // moves offset 0 to 100.
    float top = (float)sel * e;
    offset = std::fmin(offset, top);
    if (top + e > offset + row.height) offset = top + e - row.height;
    offset = std::fmin(std::fmax(offset, 0.0f), max_offset);
  }
  if (state) state->floats[0] = offset;

  // Look.
  int focused = ui_is_focused(ctx, id);
  ui_draw_surface(ctx, &row, &t.widget_bg, &t.widget_bg_low, t.widget_gradient, &t.widget_border, t.widget_border_px,
                  0, clip);
  OstrelUiClipRect own = ui_clip_of(&row);
  OstrelUiClipRect inner = ui_clip_intersect(&own, clip);
  float size = t.text_px * s;
  const OstrelFontAtlas* font = ui_font_regular(ctx);
  // Held to the item count before converting, so a huge row cannot overflow the index.
  double visible = std::fmin(std::ceil((double)row.height / e), (double)count);
  uint64_t first = (uint64_t)std::fmin(std::floor((double)offset / e), (double)count);
  // The end is inclusive because an offset inside a row shows parts of two: a box of 100 with rows
  // of 20 at offset 10 touches rows 0 to 5.
  uint64_t last = first + (uint64_t)visible;
  for (uint64_t i = first; i <= last && i < count; ++i) {
    OstrelUiRect item = {row.x, row.y + (float)i * e - offset, tw, e};
    if (i == sel) {
      ui_draw_fill(ctx, &item, &t.widget_bg_hot, &inner);
      if (focused) ui_draw_fill(ctx, &item, &t.row_highlight, &inner);
    }
    const OstrelUiColor* color = (items[i].flags & OSTREL_UI_LIST_DISABLED) ? &t.text_dim : &t.text;
    const char* prefix = (items[i].flags & OSTREL_UI_LIST_MARKED) ? "> " : "  ";
    float top = ui_text_top(&item, size), x = row.x + 8.0f * s;
    ui_draw_text(ctx, font, x, top, OSTREL_TEXT_ALIGN_LEFT, size, color, prefix, 2, &inner);
    if (items[i].text)
      ui_draw_text(ctx, font, x + ui_text_width(ctx, font, size, prefix, 2), top, OSTREL_TEXT_ALIGN_LEFT, size, color,
                   items[i].text, -1, &inner);
    if (items[i].detail && items[i].detail[0])
      ui_draw_text(ctx, font, row.x + tw - 8.0f * s, top, OSTREL_TEXT_ALIGN_RIGHT, size, &t.text_dim, items[i].detail,
                   -1, &inner);
  }
  if (max_offset > 0.0f) {
    OstrelUiRect track = {row.x + row.width - sb, row.y, sb, row.height};
    // The thumb takes the same share of the track as the box does of the content, 50 for a box of
    // 100 over 200, but is never lower than one row.
    float th = std::fmax(row.height * row.height / ((float)count * e), e);
    float dragged = offset;
    if (ui_layer_active(ctx) && ui_scrollbar_drag(ctx, drag_id, &track, th, max_offset, &inner, &dragged) && state)
      state->floats[0] = dragged;  // shown from the next frame on
    ui_draw_fill(ctx, &track, &t.scrollbar, &inner);
    // The offset is scaled to the track left over beside the thumb, so the largest offset puts the
    // thumb exactly at the bottom.
    OstrelUiRect thumb = {track.x, row.y + offset / max_offset * (row.height - th), sb, th};
    ui_draw_fill(ctx, &thumb, &t.scrollbar_thumb, &inner);
  }
  if (focused) ui_draw_focus_outline(ctx, &row, clip);
  return result;
}
