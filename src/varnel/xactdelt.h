// DELT actors (one DELT image) and the four ways image actors draw their
// DELT images onto the canvas: plain, mirrored inside the actor's bounds,
// scaled by its 1/256 scale factors, or in one colour. Each clips to the
// raster clip, takes an unclipped path when the image lies wholly inside,
// and can add what it drew to the dirty-rectangle list.
//
// Images given to these calls must have passed xdelta_Check_Image; the
// allocators check them and refuse images that fail.
#pragma once
#include <cstdint>

#include "varnel/xactor.h"
#include "varnel/xres.h"

// 1 when drawn; 0 for an empty handle or an image wholly outside the clip.
int16_t xactdelt_Draw_Clipped_Delta(VarnelHandle delt, int16_t x, int16_t y, int16_t dirty);
int16_t xactdelt_Draw_Flipped_Clipped_Delta(VarnelActor* actor, VarnelHandle delt, int16_t x, int16_t y,
                                            int16_t dirty);
int16_t xactdelt_Draw_Scaled_Clipped_Delta(VarnelActor* actor, VarnelHandle delt, int16_t x, int16_t y,
                                           int16_t dirty);
int16_t xactdelt_Draw_Color_Clipped_Delta(VarnelHandle delt, int16_t x, int16_t colour, int16_t y, int16_t dirty);
// Draws an image actor's image the way its fields ask for (scale first,
// then flip, then remap, else plain) and reports the draw to the render
// observer when the canvas allows it.
void xactdelt_Draw_Actor_Image(VarnelActor* actor, VarnelHandle delt, int16_t x, int16_t y);
// 1 when the handle holds a sound DELT image (a reason is logged otherwise).
int16_t xactdelt_Check_Delta_Handle(VarnelHandle delt, const char* what);

// DELT actors.
VarnelActor* xactdelt_Res_Delta_Actor(VarnelResFile* library, const char* name, const VarnelRect* rect, int16_t x,
                                      int16_t y, int16_t z);
VarnelActor* xactdelt_Alloc_Delta_Actor(VarnelHandle delt, const VarnelRect* rect, int16_t x, int16_t y, int16_t z);
// 0 (and no image) when the image fails the check.
int16_t xactdelt_Init_Delta_Actor(VarnelActor* actor, VarnelHandle delt, const VarnelRect* rect, int16_t x, int16_t y,
                                  int16_t z);
void xactdelt_Get_Delta_Actor_Frame(VarnelActor* actor, VarnelRect* out);
void xactdelt_Get_Delta_Actor_Offset(VarnelActor* actor, int16_t* x, int16_t* y);
void xactdelt_Update_Delta_Actor(VarnelActor* actor);
void xactdelt_Draw_Delta_Actor(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                               int16_t y, int16_t refresh);
void xactdelt_Create_Delta_Actor_Module(void);
void xactdelt_Destroy_Delta_Actor_Module(void);
