// The drawing canvas: the one current target of all framework drawing (an
// 8-bit buffer whose width is its pitch, a height and a raster clip), by
// default the 640x480 screen bitmap. Drawing can be redirected to another
// bitmap, a caller's buffer or the scratch buffer through a four-entry stack
// or explicit binding records; clipped copies between the canvas and plain
// buffers keep backdrops.
#pragma once
#include <cstdint>

#include "varnel/xbitmap.h"
#include "varnel/xrect.h"

enum : int32_t {
  VARNEL_SCREEN_WIDTH = 640,
  VARNEL_SCREEN_HEIGHT = 480,
  VARNEL_SCRATCH_SIZE = 28160,
  VARNEL_CANVAS_STACK = 4,
};

// One saved drawing target.
struct VarnelCanvasBinding {
  VarnelBitmap* canvas_bm;
  VarnelBitmap drawing;
  VarnelRect bounds;
  VarnelRect stored_clip;
  VarnelRect raster_clip;
};

// Module. Create returns 1, or 0 when memory runs out (nothing is kept).
int16_t xcanvas_Create_Canvas_Module(void);
void xcanvas_Destroy_Canvas_Module(void);
int16_t xcanvas_Is_Canvas_Module(void);
// Raster clip = 0, 0, 640, 480 cut to the bound canvas.
void xcanvas_InitClippingScratch(void);
void xcanvas_FreeClippingScratch(void);

// Binding.
void xcanvas_Set_Drawing_Canvas_Bitmap(VarnelBitmap* bitmap);
void xcanvas_Set_Drawing_Canvas(void);
int16_t xcanvas_Activate_Screen_Bitmap(VarnelBitmap* old_bitmap, VarnelBitmap* new_bitmap);
VarnelBitmap* xcanvas_Get_Current_Canvas_Bitmap(void);
VarnelBitmap* xcanvas_Get_Screen_Bitmap(void);
uint8_t* xcanvas_Get_Draw_Buffer(void);
int16_t xcanvas_Get_Draw_Width(void);
int16_t xcanvas_Get_Draw_Height(void);
void xcanvas_Set_Draw_Buffer(uint8_t* pixels);
uint8_t* xcanvas_Get_Screen_Buffer(void);
void xcanvas_Get_Screen_Bounds(VarnelRect* out);
uint8_t* xcanvas_Ask_Buffer(int32_t* size);

// Stack (at most four entries; pushes beyond and empty pops return 0).
int16_t xcanvas_Push_Bitmap_Canvas(VarnelBitmap* bitmap);
int16_t xcanvas_Push_Buffer_Canvas(int16_t width, int16_t height);
int16_t xcanvas_Pop_Bitmap_Canvas(void);
int16_t xcanvas_Pop_Buffer_Canvas(void);
int16_t xcanvas_Get_Canvas_Stack_Depth(void);
void xcanvas_Save_Binding(VarnelCanvasBinding* record);
void xcanvas_Restore_Binding(const VarnelCanvasBinding* record);

// Caller buffers (the stack is not used; the caller keeps what Push reports).
void xcanvas_Push_Canvas(uint8_t** old_pixels, uint8_t* pixels, VarnelRect* old_clip, int16_t* old_width,
                         int16_t* old_height, int16_t width, int16_t height, int16_t clear);
void xcanvas_Pop_Canvas(uint8_t* pixels, const VarnelRect* clip, int16_t width, int16_t height);

// Clip.
void xcanvas_Get_Drawing_Canvas_Bounds(VarnelRect* out);
void xcanvas_Get_Drawing_Canvas_Clip(VarnelRect* out);
// Not clipped to the canvas: callers clip first.
void xcanvas_Set_Drawing_Canvas_Clip(const VarnelRect* rect);
void xcanvas_Get_Raster_Clip(VarnelRect* out);
void xcanvas_Max_Drawing_Canvas_Clip(void);
int16_t xcanvas_Clip_Rect_To_Raster(VarnelRect* rect);
int16_t xcanvas_Clip_Rect_To_Canvas(VarnelRect* rect);

// Erasing and copying (colour 0 erases).
void xcanvas_Erase_Canvas(void);
void xcanvas_Erase_Canvas_Rect(VarnelRect* rect);
int16_t stub_Copy_From_Clipped_Buffer(const uint8_t* buffer, const VarnelRect* rect, int16_t x, int16_t y,
                                      int16_t pitch);
int16_t stub_Copy_To_Clipped_Buffer(uint8_t* buffer, const VarnelRect* rect, int16_t x, int16_t y, int16_t pitch);
int16_t xcanvas_Scroll_Clipped_Buffer(uint8_t* buffer, const VarnelRect* rect, int16_t dx, int16_t dy, int16_t pitch,
                                      int16_t height);
int16_t xcanvas_Copy_Bitmap_To_Canvas(const VarnelBitmap* bitmap, int16_t x, int16_t y);
int16_t xcanvas_Copy_Bitmap_Clip_To_Canvas(const VarnelBitmap* bitmap, int16_t x, int16_t y);
int16_t xcanvas_Copy_Bitmap_Portion_To_Canvas(const VarnelBitmap* bitmap, const VarnelRect* rect, int16_t x,
                                              int16_t y);
int16_t xcanvas_Copy_Canvas_Portion_To_Bitmap(VarnelBitmap* bitmap, const VarnelRect* rect, int16_t x, int16_t y);

// 1 while drawing goes to the screen's own canvas.
int16_t xcanvas_Is_Screen_Drawing_Target(void);
