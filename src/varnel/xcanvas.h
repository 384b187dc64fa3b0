// The drawing canvas. So far only its geometry: the canvas bounds, the
// stored clip and the raster clip, all 0, 0, 640, 480 for the screen bitmap
// (the pixel buffers, bindings and copies are not here yet).
#pragma once
#include "varnel/xrect.h"

void xcanvas_Get_Drawing_Canvas_Bounds(VarnelRect* out);
void xcanvas_Get_Drawing_Canvas_Clip(VarnelRect* out);
// Not clipped to the canvas: callers clip first.
void xcanvas_Set_Drawing_Canvas_Clip(const VarnelRect* rect);
void xcanvas_Get_Raster_Clip(VarnelRect* out);
void xcanvas_Max_Drawing_Canvas_Clip(void);
