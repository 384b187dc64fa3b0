#include "varnel/xstyle.h"

#include "varnel/xfont.h"
#include "varnel/xpaint.h"
#include "varnel/xremap.h"

enum : uint8_t { BUTTON_TEXT_COLOUR = 26, PRESSED_TEXT_COLOUR = 38 };

void xstyle_Style_Paint_Base(const VarnelRect* rect, int16_t pressed) {
  xpaint_Paint_Clipped_DBevel(rect, 42, 38, 22, 26, 32, pressed);
}

void xstyle_Style_Paint_Alert_Base(const VarnelRect* rect, int16_t pressed) {
  xpaint_Paint_Clipped_DBevel(rect, 51, 50, 48, 49, 51, pressed);
}

void xstyle_Style_Paint_Button(const VarnelRect* rect, int16_t pressed) {
  if (!rect) return;
  xpaint_Frame_Clipped_Rect(rect, 16);
  VarnelRect inside = *rect;
  xrect_Inset_Rect(&inside, 1, 1);
  xpaint_Paint_Clipped_DBevel(&inside, 42, 38, 22, 26, pressed ? 30 : 32, pressed);
}

void xstyle_Style_Paint_Border(const VarnelRect* rect, int16_t pressed) {
  xpaint_Paint_Clipped_Bevel(rect, 38, 26, 32, pressed);
}

void xstyle_Style_Paint_TextField(const VarnelRect* rect) { xpaint_Paint_Clipped_Bevel(rect, 38, 26, 16, 1); }

void xstyle_Style_Paint_Lit_Button(const VarnelRect* rect, int16_t pressed) {
  xpaint_Paint_Clipped_DBevel(rect, xremap_Get_Remap(5), xremap_Get_Remap(4), xremap_Get_Remap(1),
                              xremap_Get_Remap(2), xremap_Get_Remap(36), pressed);
}

void xstyle_Style_Button_Text(const char* text, const VarnelRect* rect, int16_t pressed) {
  if (!text || !rect) return;
  VarnelRect area = *rect;
  if (pressed) {
    area.right = (int16_t)(area.right - 2);
    area.bottom = (int16_t)(area.bottom - 2);
  }
  xfont_Print_Centered_Text(text, &area, 0, pressed ? PRESSED_TEXT_COLOUR : BUTTON_TEXT_COLOUR);
}

void xstyle_Style_Small_Button_Text(const char* text, const VarnelRect* rect, int16_t pressed) {
  if (!text || !rect) return;
  xfont_Print_Centered_Text(text, rect, 1, pressed ? PRESSED_TEXT_COLOUR : BUTTON_TEXT_COLOUR);
}

void xstyle_Style_Trim_Base(VarnelRect* rect) { xrect_Inset_Rect(rect, 2, 2); }
void xstyle_Style_Trim_Button(VarnelRect* rect) { xrect_Inset_Rect(rect, 2, 2); }
void xstyle_Style_Trim_Border(VarnelRect* rect) { xrect_Inset_Rect(rect, 1, 1); }
void xstyle_Style_Trim_TextField(VarnelRect* rect) { xrect_Inset_Rect(rect, 1, 1); }
uint8_t xstyle_Get_Style_Base_Color(void) { return xremap_Get_Remap(3); }
uint8_t xstyle_Get_Style_Up_Color(void) { return xremap_Get_Remap(2); }
uint8_t xstyle_Get_Style_Down_Color(void) { return VARNEL_STYLE_DOWN_COLOUR; }
