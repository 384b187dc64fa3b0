// Form rows: a label on the left, a control on the right. The value widgets
// (toggle, integer and float sliders, arrow selector, segmented selector)
// change the caller's value in place and return 1 in the frame it changed;
// the two meters only show a value.
#pragma once
#include <cstdint>

#include "ostrel/ui/ui_context.h"

int OstrelUi_Toggle(OstrelUiContext* ctx, const char* label, int32_t* value);
int OstrelUi_SliderInt(OstrelUiContext* ctx, const char* label, int32_t* value, int32_t minimum, int32_t maximum,
                       int32_t step, const char* format);
int OstrelUi_SliderFloat(OstrelUiContext* ctx, const char* label, float* value, float minimum, float maximum,
                         float step, const char* format);
int OstrelUi_Selector(OstrelUiContext* ctx, const char* label, int32_t* selected, const char* const* options,
                      int32_t count);
int OstrelUi_SelectorEnabled(OstrelUiContext* ctx, const char* label, int32_t* selected, const char* const* options,
                             int32_t count, int enabled);
int OstrelUi_SegmentedSelector(OstrelUiContext* ctx, const char* label, int32_t* selected,
                               const char* const* options, int32_t count);
void OstrelUi_ControllerAxisMeter(OstrelUiContext* ctx, const char* label, float position, float dead_zone);
void OstrelUi_PercentageMeter(OstrelUiContext* ctx, const char* label, float fraction);

// Draws the label and returns the control's rectangle.
OstrelUiRect ui_form_row_split(OstrelUiContext* ctx, const char* label, const OstrelUiRect* row,
                               const OstrelUiClipRect* clip);
float ui_slider_core(OstrelUiContext* ctx, OstrelUiId id, const char* label, const OstrelUiRect* row,
                     const OstrelUiClipRect* clip, float value, float step, const char* value_text);
