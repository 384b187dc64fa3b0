/*
 * Paints widget backgrounds, bevels and labels from fixed colour numbers or from the remap table,
 * and draws icons from one shared actor. The paint and text routines keep no state. The icon
 * routines need the actor set beforehand and draw nothing without it. Drawing through an animated
 * actor changes its state, which the centred routine puts back.
 */
#include "varnel/xstyle.h"

#include "varnel/xactanim.h"
#include "varnel/xactor.h"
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
  // The bevel goes one pixel inside the frame, on a copy, so the caller's rectangle is unchanged.
  VarnelRect inside = *rect;
  xrect_Inset_Rect(&inside, 1, 1);
  xpaint_Paint_Clipped_DBevel(&inside, 42, 38, 22, 26, pressed ? 30 : 32, pressed);
}

void xstyle_Style_Paint_Border(const VarnelRect* rect, int16_t pressed) {
  xpaint_Paint_Clipped_Bevel(rect, 38, 26, 32, pressed);
}

// The pressed argument is fixed at 1, so a text field is painted in the bevel's pressed form.
void xstyle_Style_Paint_TextField(const VarnelRect* rect) { xpaint_Paint_Clipped_Bevel(rect, 38, 26, 16, 1); }

void xstyle_Style_Paint_Lit_Button(const VarnelRect* rect, int16_t pressed) {
  // The colours are looked up at each call, unlike the fixed numbers used by the other paint
  // routines.
  xpaint_Paint_Clipped_DBevel(rect, xremap_Get_Remap(5), xremap_Get_Remap(4), xremap_Get_Remap(1),
                              xremap_Get_Remap(2), xremap_Get_Remap(36), pressed);
}

void xstyle_Style_Button_Text(const char* text, const VarnelRect* rect, int16_t pressed) {
  if (!text || !rect) return;
  VarnelRect area = *rect;
  // Taking 2 off the right and bottom moves the centre by 1: a width of 100 centres at 50, a width
  // of 98 at 49. Pressed text therefore shifts one pixel up and left.
  if (pressed) {
    area.right = (int16_t)(area.right - 2);
    area.bottom = (int16_t)(area.bottom - 2);
  }
  xfont_Print_Centered_Text(text, &area, 0, pressed ? PRESSED_TEXT_COLOUR : BUTTON_TEXT_COLOUR);
}

void xstyle_Style_Small_Button_Text(const char* text, const VarnelRect* rect, int16_t pressed) {
  if (!text || !rect) return;
  // Pressing changes only the colour here; the text doesn't move.
  xfont_Print_Centered_Text(text, rect, 1, pressed ? PRESSED_TEXT_COLOUR : BUTTON_TEXT_COLOUR);
}

void xstyle_Style_Trim_Base(VarnelRect* rect) { xrect_Inset_Rect(rect, 2, 2); }
void xstyle_Style_Trim_Button(VarnelRect* rect) { xrect_Inset_Rect(rect, 2, 2); }
void xstyle_Style_Trim_Border(VarnelRect* rect) { xrect_Inset_Rect(rect, 1, 1); }
void xstyle_Style_Trim_TextField(VarnelRect* rect) { xrect_Inset_Rect(rect, 1, 1); }
uint8_t xstyle_Get_Style_Base_Color(void) { return xremap_Get_Remap(3); }
uint8_t xstyle_Get_Style_Up_Color(void) { return xremap_Get_Remap(2); }
uint8_t xstyle_Get_Style_Down_Color(void) { return VARNEL_STYLE_DOWN_COLOUR; }

// Borrowed, not owned: nothing here frees it, so clear it before the actor goes away.
static VarnelActor* style_actor_gbl;

void xstyle_Style_Set_Icon_Actor(VarnelActor* actor) { style_actor_gbl = actor; }
void xstyle_Style_Clear_Icon_Actor(void) { style_actor_gbl = nullptr; }

void xstyle_Style_Draw_Centered_Actor(VarnelActor* actor, const VarnelRect* rect, const VarnelRect* clip,
                                      int16_t state) {
  if (!actor || !rect || !actor->draw_function) return;
  const bool anim = actor->type == VARNEL_ACTOR_ANIM;
  // Other actor types are refused before any state is touched.
  if (!anim && actor->type != VARNEL_ACTOR_DELT) return;
  const int16_t saved_state = actor->state, saved_fraction = actor->state_fraction;
  // Set before the offset and size are read, so that they are taken with the requested frame in
  // place.
  if (anim) xactanim_Set_Anim_Actor_State(actor, state, 0);
  int16_t ox = 0, oy = 0;
  xactor_Get_Actor_Offset(actor, &ox, &oy);
  // With left 10, right 50, width 20 and ox 3, x is 10 + 10 - 3 = 17. An image wider than the
  // rectangle gives a negative half and overhangs both sides.
  const int16_t x = (int16_t)(rect->left + ((rect->right - rect->left - actor->width) >> 1) - ox);
  const int16_t y = (int16_t)(rect->top + ((rect->bottom - rect->top - actor->height) >> 1) - oy);
  // An out-of-range frame is not drawn, but the saved state is still restored below. A DELT actor
  // ignores the state.
  if (!anim || (state >= 0 && state < actor->frame_count)) actor->draw_function(actor, rect, clip, x, y, 1);
  if (anim) xactanim_Set_Anim_Actor_State(actor, saved_state, saved_fraction);
}

void xstyle_Style_Draw_Centered_Icon(int16_t icon, const VarnelRect* rect, const VarnelRect* clip, int16_t base) {
  // Icon 3 with base 1 gives frame 7, so base picks the member of each pair. A null icon actor is
  // caught by the called routine.
  xstyle_Style_Draw_Centered_Actor(style_actor_gbl, rect, clip, (int16_t)(base + 2 * icon));
}

void xstyle_Style_Draw_Icon(int16_t icon, const VarnelRect* rect, const VarnelRect* clip, int16_t x, int16_t y,
                            int16_t base) {
  VarnelActor* actor = style_actor_gbl;
  // Unlike the centred routine, this one refuses DELT actors.
  if (!actor || actor->type != VARNEL_ACTOR_ANIM || !actor->draw_function) return;
  const int16_t state = (int16_t)(base + 2 * icon);
  // The state changes even when the frame is out of range and nothing is drawn.
  xactanim_Set_Anim_Actor_State(actor, state, 0);
  if (state >= 0 && state < actor->frame_count) actor->draw_function(actor, rect, clip, x, y, 1);
}
