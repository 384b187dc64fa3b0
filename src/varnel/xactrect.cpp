/*
 * Turns a custom actor into a named blank rectangle of colour 0, sets its capture-hidden flag and
 * only then links it into the actor list.
 */
#include "varnel/xactrect.h"

#include "varnel/xactcust.h"

VarnelActor* xactrect_Alloc_Blank_Actor(VarnelHandle, const VarnelRect* rect, int16_t x, int16_t y, int16_t z) {
  VarnelActor* actor = xactor_Alloc_Actor(0);
  if (!actor) return nullptr;
  xactcust_Init_Custom_Actor(actor, rect, x, y, z);
  xactor_Set_Actor_Name(actor, VARNEL_ACTOR_RECT, "BLANK");
  actor->color = 0;
  xactor_Set_Actor_Render_Capture_Hidden(actor, 1);
  xactor_Add_Actor_To_System(actor);
  return actor;
}
