// Layout of the UI toolkit: rows stacked inside the innermost window or
// scroll region, optionally split into up to eight columns, and the record
// of every interactive widget (rectangle, modal layer, column, scroll
// region) that frame-end navigation works on.
#pragma once
#include <cstdint>

#include "ostrel/ui/ui_context.h"

// Splits the current frame into `count` columns. A negative weight is a fixed
// width of -w design pixels, a positive one a relative share (0 counts as 1);
// null weights: equal shares.
void OstrelUi_BeginColumns(OstrelUiContext* ctx, int32_t count, const float* weights);
void OstrelUi_NextColumn(OstrelUiContext* ctx);
void OstrelUi_EndColumns(OstrelUiContext* ctx);
// Design pixels left below the cursor in a window of fixed height (else 0).
float OstrelUi_AvailableHeight(const OstrelUiContext* ctx);

int ui_layout_row(OstrelUiContext* ctx, float height, OstrelUiRect* out);
OstrelUiLayoutFrame* ui_layout_top(OstrelUiContext* ctx);
const OstrelUiLayoutFrame* ui_layout_top(const OstrelUiContext* ctx);
void ui_layout_push(OstrelUiContext* ctx, const OstrelUiLayoutFrame* frame);
void ui_layout_pop(OstrelUiContext* ctx);
void ui_record_widget(OstrelUiContext* ctx, OstrelUiId id, const OstrelUiRect* rect, int focusable);
// The innermost frame's clip, or null when it has none.
const OstrelUiClipRect* ui_layout_clip(const OstrelUiContext* ctx);
