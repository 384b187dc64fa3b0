// CUST actors: rectangles filled with the actor's colour unless the owner
// draws them itself; BLANK actors are CUST rectangles of type "RECT".
#pragma once
#include <cstdint>

#include "varnel/xactor.h"

VarnelActor* xactcust_Alloc_Custom_Actor(VarnelHandle handle, const VarnelRect* rect, int16_t x, int16_t y, int16_t z);
void xactcust_Init_Custom_Actor(VarnelActor* actor, const VarnelRect* rect, int16_t x, int16_t y, int16_t z);
void xactcust_Update_Custom_Actor(VarnelActor* actor);
void xactcust_Draw_Custom_Actor(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                                int16_t y, int16_t refresh);
void xactcust_Create_Custom_Actor_Module(void);
void xactcust_Destroy_Custom_Actor_Module(void);
