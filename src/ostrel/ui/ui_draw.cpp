/*
 * Turns theme colours and widget rectangles into records of the context's draw list: surfaces,
 * fills, outlines, shadows and text. Colours pass through the opening fade on their way, so the
 * whole UI appears together. Clip rectangles follow one convention throughout: null or a zero size
 * means no clipping, and a negative size means that everything is hidden. Record order is painting
 * order, so a caller draws backgrounds before the content and focus rings after it.
 */
#include "ostrel/ui/ui_draw.h"

#include <cmath>
#include <cstring>

#include "ostrel/draw2d/text.h"

// The fade scales alpha first, and the colour is then multiplied by the result: (1, 0.5, 0) with
// alpha 0.8 at a fade of 0.5 becomes (0.4, 0.2, 0) with alpha 0.4.
OstrelUiPma ui_pma(const OstrelUiContext* ctx, const OstrelUiColor* color) {
  float a = color->a * ctx->open_fade;
  return OstrelUiPma{{color->r * a, color->g * a, color->b * a, a}};
}

// Line widths become whole pixels and at least 1, so a 1-pixel border at a scale of 0.4 does not
// vanish.
static float Width(float w, float scale) { return std::fmax(std::floor(w * scale + 0.5f), 1.0f); }

// The size is rounded apart from the position, so a width of 10.4 is 10 pixels wherever the
// rectangle lies.
static void SnapRect(const OstrelUiRect* in, float out[4]) {
  out[0] = ui_snap(in->x);
  out[1] = ui_snap(in->y);
  out[2] = ui_snap(in->width);
  out[3] = ui_snap(in->height);
}

// Zero must not count as hidden, because a zero clip stands for no clipping.
int ui_clip_hides_all(const OstrelUiClipRect* clip) { return clip && (clip->width < 0 || clip->height < 0); }

static void CopyClip(int32_t out[4], const OstrelUiClipRect* clip) {
  if (clip) {
    out[0] = clip->x;
    out[1] = clip->y;
    out[2] = clip->width;
    out[3] = clip->height;
  } else {
    out[0] = out[1] = out[2] = out[3] = 0;
  }
}

static void Copy4(float out[4], const OstrelUiPma& c) { std::memcpy(out, c.rgba, sizeof c.rgba); }

// The low colour matters only with a gradient; without one both ends of the fill take the top
// colour. Border and bevel widths are design pixels and are scaled here, unlike those of
// ui_draw_rounded.
void ui_draw_surface(OstrelUiContext* ctx, const OstrelUiRect* rect, const OstrelUiColor* fill,
                     const OstrelUiColor* low, int gradient, const OstrelUiColor* border, float border_width,
                     int bevel, const OstrelUiClipRect* clip) {
  if (ui_clip_hides_all(clip)) return;
  const OstrelUiTheme& t = ctx->theme;
  OstrelDrawRoundedRect r;
  // Zeroing the record leaves a border or bevel that is not set below at zero width.
  std::memset(&r, 0, sizeof r);
  SnapRect(rect, r.rect);
  r.radius = t.corner_radius * ctx->scale;
  r.softness = 1.0f;
  OstrelUiPma top = ui_pma(ctx, fill);
  Copy4(r.fill_top, top);
  Copy4(r.fill_bottom, gradient && low ? ui_pma(ctx, low) : top);
  if (border && border_width > 0.0f) {
    r.border_width = Width(border_width, ctx->scale);
    Copy4(r.border_color, ui_pma(ctx, border));
  }
  if (bevel && t.bevel_px > 0.0f) {
    r.bevel_width = Width(t.bevel_px, ctx->scale);
    Copy4(r.bevel_color_a, ui_pma(ctx, &t.bevel_hi));
    Copy4(r.bevel_color_b, ui_pma(ctx, &t.bevel_lo));
  }
  CopyClip(r.clip, clip);
  OstrelDrawList_AddRRect(ctx->draw_list, &r);
}

void ui_draw_fill(OstrelUiContext* ctx, const OstrelUiRect* rect, const OstrelUiColor* color,
                  const OstrelUiClipRect* clip) {
  if (ctx->explicit_size || ui_clip_hides_all(clip)) return;
  float r[4];
  SnapRect(rect, r);
  int32_t c[4];
  CopyClip(c, clip);
  OstrelUiPma p = ui_pma(ctx, color);
  OstrelDrawList_AddFill(ctx->draw_list, r[0], r[1], r[2], r[3], p.rgba, OSTREL_DRAW_BLEND_PREMULTIPLIED,
                         clip ? c : nullptr);
}

// Takes the rectangle, radius, border and softness in target pixels and neither scales nor snaps
// them; that is up to the caller. A null border colour drops the border whatever its width, and a
// null fill leaves the inside transparent.
void ui_draw_rounded(OstrelUiContext* ctx, const OstrelUiRect* rect, float radius, float border,
                     const OstrelUiColor* border_color, const OstrelUiColor* fill, float softness,
                     const OstrelUiClipRect* clip) {
  if (ui_clip_hides_all(clip)) return;
  OstrelDrawRoundedRect r;
  std::memset(&r, 0, sizeof r);
  r.rect[0] = rect->x;
  r.rect[1] = rect->y;
  r.rect[2] = rect->width;
  r.rect[3] = rect->height;
  r.radius = radius;
  r.softness = softness;
  if (border_color) {
    r.border_width = border;
    Copy4(r.border_color, ui_pma(ctx, border_color));
  }
  if (fill) {
    Copy4(r.fill_top, ui_pma(ctx, fill));
    Copy4(r.fill_bottom, ui_pma(ctx, fill));
  }
  CopyClip(r.clip, clip);
  OstrelDrawList_AddRRect(ctx->draw_list, &r);
}

// The same on a snapped rectangle.
static void RoundedRing(OstrelUiContext* ctx, const float rect[4], float radius, float border,
                        const OstrelUiColor* border_color, const OstrelUiColor* fill, float softness,
                        const OstrelUiClipRect* clip) {
  OstrelUiRect r = {rect[0], rect[1], rect[2], rect[3]};
  ui_draw_rounded(ctx, &r, radius, border, border_color, fill, softness, clip);
}

void ui_draw_focus_outline(OstrelUiContext* ctx, const OstrelUiRect* rect, const OstrelUiClipRect* clip) {
  const OstrelUiTheme& t = ctx->theme;
  float th = Width(t.focus_px, ctx->scale);
  float r[4];
  SnapRect(rect, r);
  // The ring lies outside the widget. At a thickness of 2, a 100 by 30 rectangle at (10, 10)
  // becomes 104 by 34 at (8, 8). The radius grows by the same amount so that the corners stay
  // parallel to the widget's.
  r[0] -= th;
  r[1] -= th;
  r[2] += 2 * th;
  r[3] += 2 * th;
  RoundedRing(ctx, r, t.corner_radius * ctx->scale + th, th, &t.focus_outline, nullptr, 1.0f, clip);
}

void ui_draw_row_focus_bg(OstrelUiContext* ctx, const OstrelUiRect* rect, const OstrelUiClipRect* clip) {
  float r[4];
  SnapRect(rect, r);
  RoundedRing(ctx, r, ctx->theme.corner_radius * ctx->scale, 0.0f, nullptr, &ctx->theme.row_highlight, 1.0f, clip);
}

// Unlike ui_draw_focus_outline, the ring keeps to the row's own rectangle and does not reach into
// neighbouring rows.
void ui_draw_row_focus_ring(OstrelUiContext* ctx, const OstrelUiRect* rect, const OstrelUiClipRect* clip) {
  const OstrelUiTheme& t = ctx->theme;
  float r[4];
  SnapRect(rect, r);
  RoundedRing(ctx, r, t.corner_radius * ctx->scale, Width(t.focus_px, ctx->scale), &t.focus_outline, nullptr, 1.0f,
              clip);
}

// A selected cell gets the hot colour, flat and with a bevel; a hovered one gets the hot colour
// with the theme's gradient and no bevel. The underline is in target pixels, so the caller decides
// whether it scales.
void ui_draw_choice_cell(OstrelUiContext* ctx, const OstrelUiRect* cell, int selected, int hovered, float underline,
                         float size, const char* label, const OstrelUiClipRect* clip) {
  const OstrelUiTheme& t = ctx->theme;
  if (selected || hovered)
    ui_draw_surface(ctx, cell, &t.widget_bg_hot, &t.widget_bg_low, !selected && t.widget_gradient, &t.widget_border,
                    t.widget_border_px, selected, clip);
  else
    ui_draw_surface(ctx, cell, &t.widget_bg, &t.widget_bg_low, t.widget_gradient, &t.widget_border,
                    t.widget_border_px, 0, clip);
  if (selected) {
    OstrelUiRect bar = {cell->x, cell->y + cell->height - underline, cell->width, underline};
    ui_draw_fill(ctx, &bar, &t.accent, clip);
  }
  // The length stops before any "##", so the part of a label that only tells identifiers apart is
  // not drawn.
  ui_draw_text(ctx, ui_font_regular(ctx), cell->x + cell->width / 2.0f, ui_text_top(cell, size),
               OSTREL_TEXT_ALIGN_CENTER, size, selected ? &t.text : &t.text_dim, ui_label_text(label),
               ui_label_text_len(label), clip);
}

void ui_draw_shadow(OstrelUiContext* ctx, const OstrelUiRect* rect, const OstrelUiClipRect* clip) {
  const OstrelUiTheme& t = ctx->theme;
  float b = t.shadow_soft_px * ctx->scale;
  if (!(b > 0.0f)) return;
  float r[4];
  SnapRect(rect, r);
  // The shadow sits lower than its rectangle by a quarter of its softness, and its corners are
  // rounder by as much: a softness of 16 gives 4 pixels for both.
  r[1] += 0.25f * b;
  RoundedRing(ctx, r, t.corner_radius * ctx->scale + 0.25f * b, 0.0f, nullptr, &t.window_shadow, b, clip);
}

// Returns 0 without a usable atlas, which also avoids dividing by a zero line height; callers then
// draw or measure nothing.
static int Style(const OstrelUiContext* ctx, const OstrelFontAtlas* atlas, float size, const OstrelUiColor* color,
                 OstrelTextStyle* style) {
  if (!atlas || atlas->line_height == 0) return 0;
  std::memset(style, 0, sizeof *style);
  style->atlas = atlas;
  // A size of 24 with an atlas line height of 48 gives a scale of 0.5. The tracking below is in
  // atlas pixels and is scaled by the same factor.
  style->scale = size / (float)atlas->line_height;
  style->color[0] = color->r;
  style->color[1] = color->g;
  style->color[2] = color->b;
  // Only alpha takes the fade here; the colour is passed on without being multiplied by alpha,
  // unlike in ui_pma.
  style->color[3] = color->a * ctx->open_fade;
  style->extra_advance = style->scale * ui_font_tracking_atlas(ctx, atlas);
  style->sampler = OSTREL_DRAW_SAMPLER_LINEAR;
  return 1;
}

void ui_draw_text(OstrelUiContext* ctx, const OstrelFontAtlas* atlas, float x, float y, int32_t alignment,
                  float size, const OstrelUiColor* color, const char* text, int32_t length,
                  const OstrelUiClipRect* clip) {
  OstrelTextStyle style;
  if (!text || ui_clip_hides_all(clip) || !Style(ctx, atlas, size, color, &style)) return;
  int32_t c[4];
  CopyClip(c, clip);
  OstrelText_Draw(ctx->draw_list, &style, x, y, alignment, text, length, clip ? c : nullptr);
}

// Measures with the style ui_draw_text builds, tracking included, so the result matches the drawn
// text. The colour passed is only a filler.
float ui_text_width(const OstrelUiContext* ctx, const OstrelFontAtlas* atlas, float size, const char* text,
                    int32_t length) {
  OstrelTextStyle style;
  if (!text || !Style(ctx, atlas, size, &ctx->theme.text, &style)) return 0.0f;
  return OstrelText_MeasureWidth(&style, text, length);
}

// Centres the text's height in the row: a row at 100 that is 40 high puts text of size 24 at 108.
float ui_text_top(const OstrelUiRect* row, float size) { return row->y + (row->height - size) / 2.0f; }

OstrelUiClipRect ui_clip_of(const OstrelUiRect* rect) {
  return OstrelUiClipRect{ui_trunc_i32(rect->x), ui_trunc_i32(rect->y), ui_trunc_i32(rect->width),
                          ui_trunc_i32(rect->height)};
}

// An operand that hides everything wins, and one without an area sets no limit, so the other is
// returned. Otherwise the overlap is taken: (0, 0, 100, 100) with (50, 50, 100, 100) gives (50,
// 50, 50, 50).
OstrelUiClipRect ui_clip_intersect(const OstrelUiClipRect* a, const OstrelUiClipRect* b) {
  if (ui_clip_hides_all(a) || ui_clip_hides_all(b)) return OstrelUiClipRect{0, 0, -1, -1};
  bool has_a = a && a->width > 0 && a->height > 0, has_b = b && b->width > 0 && b->height > 0;
  if (!has_a && !has_b) return OstrelUiClipRect{0, 0, 0, 0};
  if (!has_a) return *b;
  if (!has_b) return *a;
  int32_t x0 = a->x > b->x ? a->x : b->x, y0 = a->y > b->y ? a->y : b->y;
  int32_t x1 = a->x + a->width < b->x + b->width ? a->x + a->width : b->x + b->width;
  int32_t y1 = a->y + a->height < b->y + b->height ? a->y + a->height : b->y + b->height;
  // Rectangles that do not overlap must yield a negative size; a zero size would read as no
  // clipping and show everything.
  if (x1 <= x0 || y1 <= y0) return OstrelUiClipRect{0, 0, -1, -1};
  return OstrelUiClipRect{x0, y0, x1 - x0, y1 - y0};
}
