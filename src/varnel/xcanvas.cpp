#include "varnel/xcanvas.h"

static VarnelRect canvas_bounds = {0, 0, 480, 640};
static VarnelRect stored_clip = {0, 0, 480, 640};
static VarnelRect raster_clip = {0, 0, 480, 640};

void xcanvas_Get_Drawing_Canvas_Bounds(VarnelRect* out) {
  if (out) *out = canvas_bounds;
}

void xcanvas_Get_Drawing_Canvas_Clip(VarnelRect* out) {
  if (out) *out = stored_clip;
}

void xcanvas_Set_Drawing_Canvas_Clip(const VarnelRect* rect) {
  if (rect) raster_clip = *rect;
}

void xcanvas_Get_Raster_Clip(VarnelRect* out) {
  if (out) *out = raster_clip;
}

void xcanvas_Max_Drawing_Canvas_Clip(void) { xrect_Set_Rect(&raster_clip, 0, 0, 640, 480); }
