// ANIM actors: a sequence of DELT frames selected by the actor's state.
//
// ANIM resource (little-endian): frame count n (signed 16-bit, at least 1),
// then per frame a 32-bit size s and s bytes of DELT image (s 0: an empty
// frame). In memory `array` holds one handle per frame (0 when empty).
#pragma once
#include <cstdint>

#include "varnel/xactor.h"
#include "varnel/xres.h"

// Null when the resource is missing, damaged (counts or sizes past its data,
// a frame image that fails the DELT check) or memory runs out.
VarnelActor* xactanim_Res_Anim_Actor(VarnelResFile* library, const char* name, const VarnelRect* rect, int16_t x,
                                     int16_t y, int16_t z);
// On a caller's frame array (not owned); null when a frame image fails the check.
VarnelActor* xactanim_Alloc_Anim_Actor(VarnelHandle array, const VarnelRect* rect, int16_t x, int16_t y, int16_t z);
// 0 (and no frames) when a frame image fails the check.
int16_t xactanim_Init_Anim_Actor(VarnelActor* actor, VarnelHandle array, const VarnelRect* rect, int16_t x, int16_t y,
                                 int16_t z);
void xactanim_Get_Anim_Actor_Frame(VarnelActor* actor, VarnelRect* out);
int16_t xactanim_Set_Anim_Actor_State(VarnelActor* actor, int16_t state, int16_t fraction);
void xactanim_Get_Anim_Actor_Bounds(VarnelActor* actor, VarnelRect* out);
void xactanim_Get_Anim_Actor_Offset(VarnelActor* actor, int16_t* x, int16_t* y);
void xactanim_Update_Anim_Actor(VarnelActor* actor);
void xactanim_Draw_Anim_Actor(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                              int16_t y, int16_t refresh);
void xactanim_Create_Anim_Actor_Module(void);
void xactanim_Destroy_Anim_Actor_Module(void);
