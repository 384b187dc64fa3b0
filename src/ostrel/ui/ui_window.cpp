/*
 * Draws windows and the simple rows inside them, in immediate mode: each call lays out, draws and,
 * for buttons, handles input at once. Beginning a window pushes a layout frame, the row functions
 * take their rectangles from it through ui_layout_row, and ending the window pops it. Since the
 * body is drawn before its content is known, an automatic height uses the content height that the
 * end call stored under the window's id. Theme sizes are design pixels and are multiplied by
 * ctx->scale before use.
 */
#include "ostrel/ui/ui_window.h"

#include <cmath>
#include <cstring>

#include "ostrel/draw2d/text.h"
#include "ostrel/platform/log.h"
#include "ostrel/ui/ui_draw.h"
#include "ostrel/ui/ui_input.h"
#include "ostrel/ui/ui_layout.h"

static const char kCategory[] = "ostrel.scene";
static const int32_t kHelpLines = 16;
// Used when the caller passes no description: centred, with a title bar, 720 design pixels wide
// and of automatic height.
static const OstrelUiWindowDesc k_default_desc = {0, 0, 0, 0, 1, 0};

// Draws the window and opens its layout frame; ui_end_window_common must close it. The result is
// always 1, as the checks of the context are left to OstrelUi_BeginWindow.
int ui_begin_window_common(OstrelUiContext* ctx, const char* title, const OstrelUiWindowDesc* desc, OstrelUiId id) {
  if (!desc) desc = &k_default_desc;
  const OstrelUiTheme& t = ctx->theme;
  float s = ctx->scale;
  float pad = t.window_pad * s;
  float title_height = (desc->flags & OSTREL_UI_WINDOW_NO_TITLE) ? 0.0f : t.title_height * s;
  float width = ui_snap((desc->width > 0.0f ? desc->width : 720.0f) * s);
  float height;
  if (desc->height > 0.0f) {
    height = desc->height * s;
  } else {
    // The stored content height is in target pixels, so it is not scaled again. At scale 1 with
    // the default theme, content of 40 gives 2 * 18 + 46 + 40 = 122. Without a state entry the
    // content counts as 0.
    OstrelUiStateEntry* state = ui_state(ctx, id);
    height = 2.0f * pad + title_height + (state ? state->floats[0] : 0.0f);
  }
  height = ui_snap(height);
  float x, y;
  // Both terms are target pixels: a 720 wide window on a 1920 wide target starts at x = 600. A
  // description's own x and y are design pixels and need the scale.
  if (desc->centred) {
    x = ui_snap(((float)ctx->target_width - width) / 2.0f);
    y = ui_snap(((float)ctx->target_height - height) / 2.0f);
  } else {
    x = ui_snap(desc->x * s);
    y = ui_snap(desc->y * s);
  }
  ctx->window_begun = 1;

  OstrelUiRect body = {x, y, width, height};
  ui_draw_shadow(ctx, &body, nullptr);
  ui_draw_surface(ctx, &body, &t.surface, nullptr, 0, &t.surface_border, t.window_border_px, 0, nullptr);
  if (!(desc->flags & OSTREL_UI_WINDOW_NO_TITLE)) {
    OstrelUiRect bar = {x, y, width, title_height};
    ui_draw_surface(ctx, &bar, &t.title_bar, &t.title_bar_low, t.title_gradient, nullptr, 0.0f, 1, nullptr);
    float size = t.title_px * s;
    ui_draw_text(ctx, ui_font_title(ctx), x + width / 2.0f, ui_text_top(&bar, size), OSTREL_TEXT_ALIGN_CENTER, size,
                 &t.title_text, ui_label_text(title), ui_label_text_len(title), nullptr);
  }

  OstrelUiLayoutFrame frame;
  // Zeroing leaves column_count at 0, which makes HelpWidth use content_width until columns are
  // opened.
  std::memset(&frame, 0, sizeof frame);
  frame.kind = OSTREL_UI_FRAME_WINDOW;
  frame.content_x = x + pad;
  frame.content_width = width - 2.0f * pad;
  frame.cursor_y = frame.content_top = y + title_height + pad;
  frame.limit_y = y + height - pad;
  // Only a fixed height sets the limit. With an automatic one, limit_y rests on the content height
  // measured earlier, which may be less than this frame's rows need.
  frame.has_limit = desc->height > 0.0f;
  frame.id = id;
  ui_layout_push(ctx, &frame);
  ++ctx->open_windows;
  return 1;
}

void ui_end_window_common(OstrelUiContext* ctx) {
  OstrelUiLayoutFrame* frame = ui_layout_top(ctx);
  // Refuses to pop when the top frame belongs to some other container, so an unmatched end call
  // leaves the layout stack alone.
  if (!frame || frame->kind != OSTREL_UI_FRAME_WINDOW || ctx->open_windows <= 0) {
    Ostrel_LogWarn(kCategory, "unbalanced OstrelUi_EndWindow");
    return;
  }
  // Columns are ended before cursor_y is read, so that the measurement below is taken with them
  // closed.
  OstrelUi_EndColumns(ctx);
  // Takes one item spacing off the distance covered: a cursor 50 below the top with spacing 10
  // stores 40. In an empty window the difference is -10, which fmax raises to 0.
  float content = std::fmax(frame->cursor_y - frame->content_top - ctx->theme.item_spacing * ctx->scale, 0.0f);
  OstrelUiStateEntry* state = ui_state(ctx, frame->id);
  if (state) state->floats[0] = content;
  ui_layout_pop(ctx);
  --ctx->open_windows;
}

int OstrelUi_BeginWindow(OstrelUiContext* ctx, const char* title, const OstrelUiWindowDesc* desc) {
  if (!ctx || !ctx->in_frame) return 0;
  return ui_begin_window_common(ctx, title, desc, ui_make_id(ctx, title));
}

void OstrelUi_EndWindow(OstrelUiContext* ctx) {
  if (ctx && ctx->in_frame) ui_end_window_common(ctx);
}

// Draws one line in a row at least as high as the text. A width of -1 tells the caller that no row
// was given and nothing was drawn; OstrelUi_Header then leaves out its line as well.
static void TextRow(OstrelUiContext* ctx, const char* text, const OstrelFontAtlas* font, const OstrelUiColor* color,
                    OstrelUiRect* row) {
  const OstrelUiTheme& t = ctx->theme;
  float size = t.text_px * ctx->scale;
  if (!ui_layout_row(ctx, std::fmax(size, t.row_height * ctx->scale), row)) {
    row->width = -1.0f;
    return;
  }
  ui_draw_text(ctx, font, row->x, ui_text_top(row, size), OSTREL_TEXT_ALIGN_LEFT, size, color, ui_label_text(text),
               ui_label_text_len(text), ui_layout_clip(ctx));
}

void OstrelUi_Label(OstrelUiContext* ctx, const char* text) {
  if (!ctx || !ctx->in_frame) return;
  OstrelUiRect row;
  TextRow(ctx, text, ui_font_regular(ctx), &ctx->theme.text, &row);
}

void OstrelUi_Header(OstrelUiContext* ctx, const char* text) {
  if (!ctx || !ctx->in_frame) return;
  OstrelUiRect row;
  TextRow(ctx, text, ui_font_title(ctx), &ctx->theme.accent, &row);
  if (row.width < 0.0f) return;
  OstrelUiRect line = {row.x, row.y + row.height - 1.0f, row.width, 1.0f};
  ui_draw_fill(ctx, &line, &ctx->theme.separator, ui_layout_clip(ctx));
}

// The width help text wraps at: the current column's, else the content width.
static float HelpWidth(const OstrelUiContext* ctx) {
  const OstrelUiLayoutFrame* frame = ui_layout_top(ctx);
  if (!frame) return 0.0f;
  return frame->column_count > 0 ? frame->column_width[frame->column] : frame->content_width;
}

// Wraps the text for both drawing and measuring, so the two agree on the line count. Returns 0 to
// 16 lines, or -1 without a usable font or line height; `lines` must have room for kHelpLines
// entries.
static int32_t WrapHelp(const OstrelUiContext* ctx, const char* text, float wrap_width, OstrelTextLine* lines,
                        float* line_height) {
  const OstrelFontAtlas* font = ui_font_regular(ctx);
  if (!font || font->line_height == 0) return -1;
  OstrelTextStyle style;
  std::memset(&style, 0, sizeof style);
  style.atlas = font;
  // Scales the font's own line height to the wanted size: help_px 20 at scale 1.5 with a font line
  // height of 40 gives 0.75.
  style.scale = ctx->theme.help_px * ctx->scale / (float)font->line_height;
  style.extra_advance = style.scale * ui_font_tracking_atlas(ctx, font);
  *line_height = OstrelText_LineHeight(&style);
  if (!(*line_height > 0.0f)) return -1;
  // Lines past the sixteenth are dropped. The wrap gets room for far more, so
  // that a long help text does not log the wrap's own cap every frame.
  OstrelTextLine all[256];
  int32_t n = OstrelText_Wrap(&style, ui_label_text(text), -1, wrap_width, all, 256);
  if (n > kHelpLines) n = kHelpLines;
  std::memcpy(lines, all, (size_t)n * sizeof *lines);
  return n;
}

void ui_help_colored(OstrelUiContext* ctx, const char* text, const OstrelUiColor* color) {
  OstrelTextLine lines[kHelpLines];
  float line_height = 0.0f;
  // Checked first because HelpWidth would return 0 without a frame, and the caller would get no
  // hint of the misplaced call.
  if (!ui_layout_top(ctx)) {
    Ostrel_LogWarn(kCategory, "ui widget declared outside a window");
    return;
  }
  int32_t n = WrapHelp(ctx, text, HelpWidth(ctx), lines, &line_height);
  if (n < 0) return;
  OstrelUiRect row;
  // All lines share one row: three lines of 24 pixels reserve 72, and the third is drawn 48 below
  // the top.
  if (!ui_layout_row(ctx, (float)n * line_height, &row)) return;
  // The line starts are offsets into what ui_label_text returns, the same string WrapHelp wrapped,
  // and not into `text`.
  const char* s = ui_label_text(text);
  float size = ctx->theme.help_px * ctx->scale;
  for (int32_t i = 0; i < n; ++i)
    ui_draw_text(ctx, ui_font_regular(ctx), row.x, row.y + (float)i * line_height, OSTREL_TEXT_ALIGN_LEFT, size,
                 color, s + lines[i].start, lines[i].length, ui_layout_clip(ctx));
}

void OstrelUi_Help(OstrelUiContext* ctx, const char* text) {
  if (ctx && ctx->in_frame) ui_help_colored(ctx, text, &ctx->theme.text_dim);
}

void OstrelUi_Error(OstrelUiContext* ctx, const char* text) {
  if (ctx && ctx->in_frame) ui_help_colored(ctx, text, &ctx->theme.error_text);
}

// Reserves no row. A given width is scaled to target pixels, while HelpWidth is in them already;
// the result is divided back, so three lines of 30 at scale 1.5 give 60. The scale check guards
// that division.
float OstrelUi_MeasureHelpHeight(OstrelUiContext* ctx, const char* text, float width) {
  if (!ctx || !ctx->in_frame || !(ctx->scale > 0.0f)) return 0.0f;
  OstrelTextLine lines[kHelpLines];
  float line_height = 0.0f;
  int32_t n = WrapHelp(ctx, text, width > 0.0f ? width * ctx->scale : HelpWidth(ctx), lines, &line_height);
  if (n < 0) return 0.0f;
  return (float)n * line_height / ctx->scale;
}

void OstrelUi_Separator(OstrelUiContext* ctx) {
  if (!ctx || !ctx->in_frame) return;
  OstrelUiRect row;
  if (!ui_layout_row(ctx, 9.0f * ctx->scale, &row)) return;
  // The line never gets thinner than one target pixel, even at scales below 1.
  OstrelUiRect line = {row.x, row.y + row.height / 2.0f, row.width, std::fmax(ctx->scale, 1.0f)};
  ui_draw_fill(ctx, &line, &ctx->theme.separator, ui_layout_clip(ctx));
}

void OstrelUi_Spacer(OstrelUiContext* ctx, float height) {
  // The negated test turns away NaN along with zero and negative heights.
  if (!ctx || !ctx->in_frame || !(height > 0.0f)) return;
  OstrelUiRect row;
  ui_layout_row(ctx, height * ctx->scale, &row);
}

// Draws a button in a rectangle chosen by the caller and returns 1 in the frame it is activated. A
// disabled button skips ui_widget_behavior, so it always returns 0, but it is still recorded as a
// widget.
int ui_button_at(OstrelUiContext* ctx, OstrelUiId id, const char* label, const OstrelUiRect* rect, int enabled,
                 const OstrelUiClipRect* clip) {
  const OstrelUiTheme& t = ctx->theme;
  int result = 0;
  const OstrelUiColor* text_color = &t.text;
  if (enabled) {
    if (ui_widget_behavior(ctx, id, rect, 1)) {
      ui_play_sound(ctx, OSTREL_UI_SOUND_ACTIVATE);
      result = 1;
    }
    // Read after ui_widget_behavior, so that the look follows the state it leaves behind. The
    // pressed look needs the button both active and hovered; moving the pointer off while holding
    // it brings back the normal or focused look.
    int focused = ui_is_focused(ctx, id), hovered = ctx->hovered == id;
    if (ctx->active == id && hovered)
      ui_draw_surface(ctx, rect, &t.widget_bg_low, &t.widget_bg_low, 0, &t.widget_border, t.widget_border_px, 0,
                      clip);
    else
      ui_draw_surface(ctx, rect, focused || hovered ? &t.widget_bg_hot : &t.widget_bg, &t.widget_bg_low,
                      t.widget_gradient, &t.widget_border, t.widget_border_px, 1, clip);
    if (focused) ui_draw_focus_outline(ctx, rect, clip);
  } else {
    ui_record_widget(ctx, id, rect, 0);
    ui_draw_surface(ctx, rect, &t.widget_bg_low, &t.widget_bg_low, 0, &t.widget_border, t.widget_border_px, 1, clip);
    text_color = &t.text_dim;
  }
  float size = t.text_px * ctx->scale;
  ui_draw_text(ctx, ui_font_regular(ctx), rect->x + rect->width / 2.0f, ui_text_top(rect, size),
               OSTREL_TEXT_ALIGN_CENTER, size, text_color, ui_label_text(label), ui_label_text_len(label), clip);
  return result;
}

int OstrelUi_ButtonEnabled(OstrelUiContext* ctx, const char* label, int enabled) {
  if (!ctx || !ctx->in_frame) return 0;
  OstrelUiRect row;
  // Without a row the button is neither drawn nor given input, and it counts as not pressed.
  if (!ui_layout_row(ctx, ctx->theme.row_height * ctx->scale, &row)) return 0;
  return ui_button_at(ctx, ui_make_id(ctx, label), label, &row, enabled, ui_layout_clip(ctx));
}

int OstrelUi_Button(OstrelUiContext* ctx, const char* label) { return OstrelUi_ButtonEnabled(ctx, label, 1); }
