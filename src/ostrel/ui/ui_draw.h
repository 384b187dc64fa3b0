// The UI toolkit's draw primitives: rounded surfaces (gradient, border,
// bevel), fills, focus outlines and rings, the window shadow and text, all
// recorded into the context's draw list. Geometry is snapped to whole pixels
// and every colour is premultiplied by its alpha times the open fade, so a
// window fades in as a whole. A null clip means unclipped.
#pragma once
#include <cstdint>

#include "ostrel/ui/ui_context.h"

struct OstrelUiPma {
  float rgba[4];
};

OstrelUiPma ui_pma(const OstrelUiContext* ctx, const OstrelUiColor* color);
void ui_draw_surface(OstrelUiContext* ctx, const OstrelUiRect* rect, const OstrelUiColor* fill,
                     const OstrelUiColor* low, int gradient, const OstrelUiColor* border, float border_width,
                     int bevel, const OstrelUiClipRect* clip);
void ui_draw_fill(OstrelUiContext* ctx, const OstrelUiRect* rect, const OstrelUiColor* color,
                  const OstrelUiClipRect* clip);
void ui_draw_focus_outline(OstrelUiContext* ctx, const OstrelUiRect* rect, const OstrelUiClipRect* clip);
void ui_draw_row_focus_bg(OstrelUiContext* ctx, const OstrelUiRect* rect, const OstrelUiClipRect* clip);
void ui_draw_row_focus_ring(OstrelUiContext* ctx, const OstrelUiRect* rect, const OstrelUiClipRect* clip);
void ui_draw_shadow(OstrelUiContext* ctx, const OstrelUiRect* rect, const OstrelUiClipRect* clip);
// One choice of a tab bar or segmented selector: a hot surface (bevelled when
// selected) for the selected or hovered choice, a plain one otherwise; the
// selected choice gets an accent underline `underline` pixels high and its
// label in text, the others in text_dim; the label is centred at `size`.
void ui_draw_choice_cell(OstrelUiContext* ctx, const OstrelUiRect* cell, int selected, int hovered, float underline,
                         float size, const char* label, const OstrelUiClipRect* clip);
// A flat rounded rectangle as given (not snapped): a fill, or none for a null
// colour, and a border of `border` pixels, or none for a null colour.
void ui_draw_rounded(OstrelUiContext* ctx, const OstrelUiRect* rect, float radius, float border,
                     const OstrelUiColor* border_color, const OstrelUiColor* fill, float softness,
                     const OstrelUiClipRect* clip);
// Alignment 0 left, 1 centre, 2 right (x is that edge or the centre); y is the
// top of the line; length -1: up to the terminating zero.
void ui_draw_text(OstrelUiContext* ctx, const OstrelFontAtlas* atlas, float x, float y, int32_t alignment,
                  float size, const OstrelUiColor* color, const char* text, int32_t length,
                  const OstrelUiClipRect* clip);
float ui_text_width(const OstrelUiContext* ctx, const OstrelFontAtlas* atlas, float size, const char* text,
                    int32_t length);
// Text vertically centred in a row: the top y for a line of `size` pixels.
float ui_text_top(const OstrelUiRect* row, float size);
// The intersection of two clips (a null or zero-sized one is no limit); when
// they do not meet, a clip of negative size that hides everything drawn with it.
int ui_clip_hides_all(const OstrelUiClipRect* clip);
OstrelUiClipRect ui_clip_intersect(const OstrelUiClipRect* a, const OstrelUiClipRect* b);
OstrelUiClipRect ui_clip_of(const OstrelUiRect* rect);
