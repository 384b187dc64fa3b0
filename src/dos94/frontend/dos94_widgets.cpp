/*
 * Makes push buttons and paints them from their armed state, so a pressed button shows in its
 * border as well as in its text or icon.
 */
#include "dos94/frontend/dos94_widgets.h"

#include "varnel/xbtnpush.h"
#include "varnel/xinpattr.h"
#include "varnel/xstyle.h"

VarnelInput* Dos94Widgets_Button(VarnelInput* parent, int16_t left, int16_t top, int16_t right, int16_t bottom,
                                 int32_t align_x, int32_t align_y, const char* label, int16_t id,
                                 VarnelInputUserFunction user, VarnelInputDrawFunction draw) {
  VarnelRect r;
  xrect_Set_Rect(&r, left, top, right, bottom);
  VarnelInput* button = xbtnpush_Alloc_Button(parent, &r, 0, user, label, id);
  // A failed allocation must stop here, before the alignment and draw function are set on it.
  if (!button) return nullptr;
  xinpattr_Set_Input_Allign(button, align_x, align_y);
  // Replaces the draw function after allocation, so the caller's painter is the one in effect.
  button->draw_function = draw;
  return button;
}

void Dos94Widgets_DrawTextButton(VarnelInput* button, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  // Without a refresh request nothing is painted, and what is on the screen stays.
  if (!button || !aligned || !refresh) return;
  const int16_t pressed = xbtnpush_Get_Button(button)->armed;
  xstyle_Style_Paint_Border(aligned, pressed);
  xstyle_Style_Button_Text(xbtnpush_Get_Button_Label(button), aligned, pressed);
}

void Dos94Widgets_DrawArrowButton(VarnelInput* button, const VarnelRect* aligned, const VarnelRect* clipped,
                                  int16_t refresh) {
  if (!button || !aligned || !refresh) return;
  const int16_t pressed = xbtnpush_Get_Button(button)->armed;
  xstyle_Style_Paint_Border(aligned, pressed);
  // The low bit of the id picks the icon, so a pair of arrow buttons needs an even id and an odd
  // one.
  xstyle_Style_Draw_Centered_Icon((button->id & 1) ? 3 : 1, aligned, clipped, pressed);
}
