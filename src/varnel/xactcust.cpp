/*
 * Draws actors as plain rectangles filled with their colour, writing straight into the draw
 * buffer. Allocation sets up the callbacks and position, attaches the caller's handle and adds the
 * actor to the system; update then only moves it. The actor's width and height decide what is
 * filled.
 */
#include "varnel/xactcust.h"

#include <cstring>

#include "varnel/xcanvas.h"
#include "varnel/xdelta.h"
#include "varnel/xdirty.h"

static int16_t custom_actor_module_gbl;

// Works on an existing actor and neither names it nor adds it to the system; a null rect keeps the
// frame it has.
void xactcust_Init_Custom_Actor(VarnelActor* actor, const VarnelRect* rect, int16_t x, int16_t y, int16_t z) {
  if (!actor) return;
  actor->update_function = xactcust_Update_Custom_Actor;
  actor->draw_function = xactcust_Draw_Custom_Actor;
  if (rect) actor->frame = *rect;
  xactor_Set_Actor_Pos(actor, x, y, 0, 0);
  actor->z_plane = z;
}

VarnelActor* xactcust_Alloc_Custom_Actor(VarnelHandle handle, const VarnelRect* rect, int16_t x, int16_t y, int16_t z) {
  VarnelActor* actor = xactor_Alloc_Actor(0);
  if (!actor) return nullptr;
  xactcust_Init_Custom_Actor(actor, rect, x, y, z);
  xactor_Set_Actor_Name(actor, VARNEL_ACTOR_CUST, "CUSTOM");
  actor->data = handle;
  xactor_Set_Actor_Render_Capture_Hidden(actor, 1);
  xactor_Add_Actor_To_System(actor);
  return actor;
}

void xactcust_Update_Custom_Actor(VarnelActor* actor) {
  xactor_Move_Actor(actor);
  xactor_Move_Actor_Frame(actor);
}

void xactcust_Draw_Custom_Actor(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t x, int16_t y,
                                int16_t refresh) {
  if (!refresh || !actor) return;
  VarnelRect rect, clip;
  xrect_Set_Rect(&rect, x, y, (int16_t)(x + actor->width), (int16_t)(y + actor->height));
  VarnelRect painted = rect;
  xdelta_Drawing_Clip(&clip);
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  // The fill bypasses any clipped drawing call, so it must be cut to the clip here. An actor at x
  // -5 with width 20 spans -5 to 15; a clip starting at 0 leaves 15 bytes per row.
  if (canvas && xrect_Clip_Rect(&painted, &clip)) {
    int32_t pitch = xcanvas_Get_Draw_Width();
    for (int32_t row = painted.top; row < painted.bottom; ++row)
      std::memset(canvas + (ptrdiff_t)row * pitch + painted.left, (uint8_t)actor->color,
                  (size_t)(painted.right - painted.left));
  }
  // Reports the whole rectangle, not the clipped part, and does so even when nothing was filled.
  if (xactor_Is_Actor_Dirty(actor)) xdirty_Dirty_Rect(&rect);
}

void xactcust_Create_Custom_Actor_Module(void) {
  // Looks for the entry rather than trusting the flag (see the ANIM kind).
  custom_actor_module_gbl = xactor_Ensure_Actor_Type(VARNEL_ACTOR_CUST, nullptr, nullptr);
}

void xactcust_Destroy_Custom_Actor_Module(void) {
  // Does nothing unless create has registered the kind, and the cleared flag makes a repeated call
  // harmless.
  if (!custom_actor_module_gbl) return;
  xactor_Destroy_Actor_Type(VARNEL_ACTOR_CUST);
  custom_actor_module_gbl = 0;
}
