/*
 * Keeps a stack of layout frames in the context and cuts row rectangles from the top one, moving
 * its cursor down after each row. While columns are open, rows come from the current column, and
 * the frame remembers the lowest cursor reached so that closing the columns continues below the
 * tallest of them. The column state lives inside the frame itself, so a columns block has to be
 * opened, advanced and closed while the same frame is on top. Interactive widgets are also
 * recorded here together with their place in that stack.
 */
#include "ostrel/ui/ui_layout.h"

#include <cmath>

#include "ostrel/platform/log.h"

static const char kCategory[] = "ostrel.scene";

OstrelUiLayoutFrame* ui_layout_top(OstrelUiContext* ctx) {
  return ctx && ctx->layout_depth > 0 ? &ctx->layout[ctx->layout_depth - 1] : nullptr;
}

const OstrelUiLayoutFrame* ui_layout_top(const OstrelUiContext* ctx) {
  return ctx && ctx->layout_depth > 0 ? &ctx->layout[ctx->layout_depth - 1] : nullptr;
}

const OstrelUiClipRect* ui_layout_clip(const OstrelUiContext* ctx) {
  const OstrelUiLayoutFrame* frame = ui_layout_top(ctx);
  // A clip width of 0 is the mark for "no clip", so callers get null and draw unclipped.
  return frame && frame->clip.width != 0 ? &frame->clip : nullptr;
}

void ui_layout_push(OstrelUiContext* ctx, const OstrelUiLayoutFrame* frame) {
  if (ctx->layout_depth >= OSTREL_UI_LAYOUT_STACK) {
    Ostrel_LogWarn(kCategory, "ui layout stack cap (%d) hit", (int)OSTREL_UI_LAYOUT_STACK);
    return;
  }
  ctx->layout[ctx->layout_depth++] = *frame;
}

void ui_layout_pop(OstrelUiContext* ctx) {
  if (ctx->layout_depth > 0) --ctx->layout_depth;
}

int ui_layout_row(OstrelUiContext* ctx, float height, OstrelUiRect* out) {
  OstrelUiLayoutFrame* frame = ui_layout_top(ctx);
  if (!frame) {
    Ostrel_LogWarn(kCategory, "ui widget declared outside a window");
    return 0;
  }
  if (frame->column_count > 0) {
    *out = OstrelUiRect{frame->column_x[frame->column], frame->cursor_y, frame->column_width[frame->column], height};
  } else {
    *out = OstrelUiRect{frame->content_x, frame->cursor_y, frame->content_width, height};
  }
  // The height arrives in scaled pixels while the theme's spacing is in design pixels, hence the
  // factor on the spacing only. A row of 30 with spacing 4 at scale 2 moves the cursor by 38.
  frame->cursor_y += height + ctx->theme.item_spacing * ctx->scale;
  // NextColumn moves the cursor back up, so the lowest point has to be kept row by row for
  // EndColumns to find it.
  if (frame->column_count > 0) frame->columns_bottom_y = std::fmax(frame->columns_bottom_y, frame->cursor_y);
  return 1;
}

void ui_record_widget(OstrelUiContext* ctx, OstrelUiId id, const OstrelUiRect* rect, int focusable) {
  if (ctx->widget_count >= ctx->widget_capacity) {
    // The counter goes on rising, but the warning is logged only while it is still 0.
    if (ctx->widgets_dropped++ == 0)
      Ostrel_LogWarn(kCategory, "ui widget cap (%d) hit; dropping", (int)ctx->widget_capacity);
    return;
  }
  OstrelUiWidgetRecord& r = ctx->widgets[ctx->widget_count++];
  r.id = id;
  r.rect = *rect;
  r.focusable = focusable ? 1 : 0;
  r.modal_layer = (uint8_t)ctx->modal_depth;
  const OstrelUiLayoutFrame* frame = ui_layout_top(ctx);
  if (frame && frame->column_count > 0) {
    r.column = (int8_t)frame->column;
    r.column_group = frame->column_group;
  } else {
    // Column 0 is a real column, so -1 marks a widget outside any columns.
    r.column = -1;
    r.column_group = -1;
  }
  r.scroll_id = 0;
  // The search runs from the innermost frame outwards, so nested scroll regions yield the nearest
  // one; 0 stays when there is none.
  for (int32_t i = ctx->layout_depth - 1; i >= 0; --i)
    if (ctx->layout[i].kind == OSTREL_UI_FRAME_SCROLL) {
      r.scroll_id = ctx->layout[i].id;
      break;
    }
}

void OstrelUi_BeginColumns(OstrelUiContext* ctx, int32_t count, const float* weights) {
  if (!ctx || !ctx->in_frame || count < 1) return;
  OstrelUiLayoutFrame* frame = ui_layout_top(ctx);
  if (!frame) return;
  if (frame->column_count > 0) {
    Ostrel_LogWarn(kCategory, "ui columns do not nest");
    return;
  }
  if (count > OSTREL_UI_MAX_COLUMNS) {
    Ostrel_LogWarn(kCategory, "ui column cap (%d) hit; clamping", (int)OSTREL_UI_MAX_COLUMNS);
    count = OSTREL_UI_MAX_COLUMNS;
  }
  float gap = ctx->theme.column_spacing * ctx->scale;
  float fixed = 0.0f, relative = 0.0f;
  float w[OSTREL_UI_MAX_COLUMNS];
  for (int32_t i = 0; i < count; ++i) {
    w[i] = weights ? weights[i] : 1.0f;
    if (!std::isfinite(w[i]) || w[i] == 0.0f) w[i] = 1.0f;  // a NaN weight is taken as an equal share
    if (w[i] < 0.0f)
      fixed += -w[i] * ctx->scale;
    else
      relative += w[i];
  }
  // Fixed widths and gaps come off first, and the relative columns share the rest. Width 400, gap
  // 10 and weights -100, 1, 2 at scale 1 leave 280, giving widths of 100, 93.3 and 186.7.
  float available = std::fmax(frame->content_width - fixed - (float)(count - 1) * gap, 0.0f);
  float x = frame->content_x;
  for (int32_t i = 0; i < count; ++i) {
    float width = w[i] < 0.0f ? -w[i] * ctx->scale : relative > 0.0f ? w[i] / relative * available : 0.0f;
    // Each edge is rounded from the unrounded x, so rounding errors do not add up from column to
    // column.
    frame->column_x[i] = std::floor(x + 0.5f);
    frame->column_width[i] = std::floor(width + 0.5f);
    x += width + gap;
  }
  frame->column_count = count;
  frame->column = 0;
  frame->column_group = (int16_t)ctx->column_groups++;
  // The bottom starts at the cursor, so a block without rows adds no height.
  frame->columns_start_y = frame->columns_bottom_y = frame->cursor_y;
}

void OstrelUi_NextColumn(OstrelUiContext* ctx) {
  OstrelUiLayoutFrame* frame = ctx && ctx->in_frame ? ui_layout_top(ctx) : nullptr;
  if (!frame || frame->column_count == 0) return;
  if (frame->column >= frame->column_count - 1) {
    Ostrel_LogWarn(kCategory, "ui NextColumn past the last column");
    return;
  }
  ++frame->column;
  frame->cursor_y = frame->columns_start_y;
}

void OstrelUi_EndColumns(OstrelUiContext* ctx) {
  OstrelUiLayoutFrame* frame = ctx && ctx->in_frame ? ui_layout_top(ctx) : nullptr;
  if (!frame || frame->column_count == 0) return;
  frame->column_count = 0;
  frame->cursor_y = frame->columns_bottom_y;
}

float OstrelUi_AvailableHeight(const OstrelUiContext* ctx) {
  const OstrelUiLayoutFrame* frame = ctx && ctx->in_frame ? ui_layout_top(ctx) : nullptr;
  // The negated comparison also turns away a NaN scale, and 0 is never divided by.
  if (!frame || !frame->has_limit || !(ctx->scale > 0.0f)) return 0.0f;
  return std::fmax((frame->limit_y - frame->cursor_y) / ctx->scale, 0.0f);
}
