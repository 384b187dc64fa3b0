// Windows, the toolkit's root containers (shadow, body, title bar, then the
// layout frame all rows go into), and the simple rows declared in them:
// labels, headers, wrapped help and error text, separators, spacers and
// buttons. A window without a fixed height takes the content height it
// measured in the previous frame.
#pragma once
#include <cstdint>

#include "ostrel/ui/ui_context.h"

enum : int32_t { OSTREL_UI_WINDOW_NO_TITLE = 1 };

struct OstrelUiWindowDesc {
  float width;   // design pixels; 0 or less: 720
  float height;  // design pixels; 0 or less: automatic
  float x, y;    // design pixels, when not centred
  int32_t centred;
  int32_t flags;  // OSTREL_UI_WINDOW_*
};

int OstrelUi_BeginWindow(OstrelUiContext* ctx, const char* title, const OstrelUiWindowDesc* desc);
void OstrelUi_EndWindow(OstrelUiContext* ctx);
void OstrelUi_Label(OstrelUiContext* ctx, const char* text);
void OstrelUi_Header(OstrelUiContext* ctx, const char* text);
void OstrelUi_Help(OstrelUiContext* ctx, const char* text);
void OstrelUi_Error(OstrelUiContext* ctx, const char* text);
// Height OstrelUi_Help would take, in design pixels; width 0 or less: the
// current column or content width.
float OstrelUi_MeasureHelpHeight(OstrelUiContext* ctx, const char* text, float width);
void OstrelUi_Separator(OstrelUiContext* ctx);
void OstrelUi_Spacer(OstrelUiContext* ctx, float height);
int OstrelUi_Button(OstrelUiContext* ctx, const char* label);
int OstrelUi_ButtonEnabled(OstrelUiContext* ctx, const char* label, int enabled);

int ui_begin_window_common(OstrelUiContext* ctx, const char* title, const OstrelUiWindowDesc* desc, OstrelUiId id);
void ui_end_window_common(OstrelUiContext* ctx);
void ui_help_colored(OstrelUiContext* ctx, const char* text, const OstrelUiColor* color);
int ui_button_at(OstrelUiContext* ctx, OstrelUiId id, const char* label, const OstrelUiRect* rect, int enabled,
                 const OstrelUiClipRect* clip);
