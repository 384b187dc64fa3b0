/*
 * Keeps the program's one drawing target in file-level state, and binds, clips, erases and copies
 * through it. Binding copies a bitmap's record into drawing_bitmap and mirrors its pixels and size
 * in the draw_ variables; the two must agree, because some routines read one and some the other.
 * Of the two clips, the stored clip is set by binding and bounds erasing, while the raster clip
 * can be changed by callers and bounds block copies. A push saves the whole binding and a pop
 * restores it, so they must pair in reverse order.
 */
#include "varnel/xcanvas.h"

#include <cstdlib>
#include <cstring>

static VarnelBitmap screen_bm_gbl;
static uint8_t* buff_gbl;
static int32_t buff_size_gbl;
// Describes the scratch memory as a bitmap. There is one record and one block of memory, so nested
// scratch canvases share their pixels.
static VarnelBitmap buff_bm_gbl;
// The bitmap that xcanvas_Set_Drawing_Canvas goes back to. Calling
// xcanvas_Set_Drawing_Canvas_Bitmap alone leaves it unchanged.
static VarnelBitmap* canvas_bm_gbl;
// A private copy of the bound bitmap's record. Its pixel pointer already includes the bitmap's
// offset, so binding sets the offset here to 0.
static VarnelBitmap drawing_bitmap;
static VarnelBitmap* draw_bm_gbl;
static uint8_t* draw_buff_gbl;
static int16_t draw_w_gbl;
static int16_t draw_h_gbl;
// Without a canvas the geometry is the screen's, so that views made before
// the canvas still get the screen as their frame.
static VarnelRect canvas_bounds = {0, 0, VARNEL_SCREEN_HEIGHT, VARNEL_SCREEN_WIDTH};
static VarnelRect stored_clip = {0, 0, VARNEL_SCREEN_HEIGHT, VARNEL_SCREEN_WIDTH};
static int16_t clip_left_gbl, clip_top_gbl, clip_right_gbl = VARNEL_SCREEN_WIDTH, clip_bottom_gbl = VARNEL_SCREEN_HEIGHT;
static VarnelCanvasBinding canvas_stack[VARNEL_CANVAS_STACK];
static int16_t canvas_stack_size_gbl;
static int16_t canvas_module_gbl;

// The four edges and drawing_bitmap.clip must hold the same rectangle: ClipBlock reads the edges,
// while the xbitmap copies are handed the record.
static void SetRasterClip(const VarnelRect& rect) {
  clip_left_gbl = rect.left;
  clip_top_gbl = rect.top;
  clip_right_gbl = rect.right;
  clip_bottom_gbl = rect.bottom;
  drawing_bitmap.clip = rect;
}

static VarnelRect RasterClip() {
  VarnelRect rect;
  xrect_Set_Rect(&rect, clip_left_gbl, clip_top_gbl, clip_right_gbl, clip_bottom_gbl);
  return rect;
}

int16_t xcanvas_Create_Canvas_Module(void) {
  // A repeated create starts afresh: the old screen and scratch memory are released first, so
  // pointers to their pixels taken earlier are no longer valid.
  xcanvas_Destroy_Canvas_Module();
  if (!xbitmap_Alloc_Bitmap(&screen_bm_gbl, VARNEL_SCREEN_WIDTH, VARNEL_SCREEN_HEIGHT)) return 0;
  xbitmap_Erase_Bitmap(&screen_bm_gbl);
  buff_gbl = static_cast<uint8_t*>(std::calloc(VARNEL_SCRATCH_SIZE, 1));
  if (!buff_gbl) {
    xbitmap_Free_Bitmap(&screen_bm_gbl);
    return 0;
  }
  buff_size_gbl = VARNEL_SCRATCH_SIZE;
  xbitmap_Init_Bitmap(&buff_bm_gbl);
  buff_bm_gbl.pixels = buff_gbl;
  canvas_bm_gbl = &screen_bm_gbl;
  xcanvas_Set_Drawing_Canvas_Bitmap(&screen_bm_gbl);
  canvas_stack_size_gbl = 0;
  canvas_module_gbl = 1;
  return 1;
}

void xcanvas_Destroy_Canvas_Module(void) {
  if (!canvas_module_gbl) return;
  std::free(buff_gbl);
  buff_gbl = nullptr;
  buff_size_gbl = 0;
  xbitmap_Init_Bitmap(&buff_bm_gbl);
  xbitmap_Free_Bitmap(&screen_bm_gbl);
  xbitmap_Init_Bitmap(&drawing_bitmap);
  canvas_bm_gbl = nullptr;
  draw_bm_gbl = nullptr;
  draw_buff_gbl = nullptr;
  draw_w_gbl = draw_h_gbl = 0;
  // The geometry falls back to the full screen. SetRasterClip also writes drawing_bitmap.clip, so
  // it has to come after that record is reset.
  xcanvas_Get_Screen_Bounds(&canvas_bounds);
  stored_clip = canvas_bounds;
  SetRasterClip(canvas_bounds);
  canvas_stack_size_gbl = 0;
  canvas_module_gbl = 0;
}

int16_t xcanvas_Is_Canvas_Module(void) { return canvas_module_gbl; }

void xcanvas_InitClippingScratch(void) { xcanvas_Max_Drawing_Canvas_Clip(); }

void xcanvas_FreeClippingScratch(void) {}

// Copies the record but not the pixels: a later change to the caller's width or clip is not seen
// until the next binding, and the pixel memory must outlive its use here. A bitmap without pixels
// leaves a null draw buffer, which the fill and block copies test for.
void xcanvas_Set_Drawing_Canvas_Bitmap(VarnelBitmap* bitmap) {
  if (!bitmap) return;
  draw_buff_gbl = bitmap->pixels ? bitmap->pixels + bitmap->offset : nullptr;
  draw_w_gbl = bitmap->width;
  draw_h_gbl = bitmap->height;
  drawing_bitmap = *bitmap;
  drawing_bitmap.pixels = draw_buff_gbl;
  drawing_bitmap.offset = 0;
  draw_bm_gbl = &drawing_bitmap;
  xrect_Set_Rect(&canvas_bounds, 0, 0, draw_w_gbl, draw_h_gbl);
  stored_clip = bitmap->clip;
  SetRasterClip(bitmap->clip);
}

void xcanvas_Set_Drawing_Canvas(void) {
  if (canvas_bm_gbl) xcanvas_Set_Drawing_Canvas_Bitmap(canvas_bm_gbl);
}

// Allowed only with an empty stack, because saved bindings hold pointers to the earlier bitmap and
// a pop would bring it back. screen_bm_gbl itself is not replaced.
int16_t xcanvas_Activate_Screen_Bitmap(VarnelBitmap* old_bitmap, VarnelBitmap* new_bitmap) {
  if (!old_bitmap || !new_bitmap || canvas_stack_size_gbl != 0 || old_bitmap != canvas_bm_gbl) return 0;
  canvas_bm_gbl = new_bitmap;
  xcanvas_Set_Drawing_Canvas_Bitmap(new_bitmap);
  return 1;
}

VarnelBitmap* xcanvas_Get_Current_Canvas_Bitmap(void) { return draw_bm_gbl; }
VarnelBitmap* xcanvas_Get_Screen_Bitmap(void) { return canvas_module_gbl ? &screen_bm_gbl : nullptr; }
uint8_t* xcanvas_Get_Draw_Buffer(void) { return draw_buff_gbl; }
int16_t xcanvas_Get_Draw_Width(void) { return draw_w_gbl; }
int16_t xcanvas_Get_Draw_Height(void) { return draw_h_gbl; }

// Swaps the pixels under an unchanged size and clip, so the new buffer must hold at least the
// current width times height bytes.
void xcanvas_Set_Draw_Buffer(uint8_t* pixels) {
  draw_buff_gbl = pixels;
  drawing_bitmap.pixels = pixels;
  drawing_bitmap.offset = 0;
}

uint8_t* xcanvas_Get_Screen_Buffer(void) { return screen_bm_gbl.pixels; }

void xcanvas_Get_Screen_Bounds(VarnelRect* out) {
  if (out) xrect_Set_Rect(out, 0, 0, VARNEL_SCREEN_WIDTH, VARNEL_SCREEN_HEIGHT);
}

// Lends the scratch memory, which the module still owns and which xcanvas_Push_Buffer_Canvas also
// draws in. Without the module the result is null and the size 0.
uint8_t* xcanvas_Ask_Buffer(int32_t* size) {
  if (size) *size = buff_size_gbl;
  return buff_gbl;
}

// Saves pointers and geometry only. The pixels are not copied, so anything drawn into the same
// memory before the restore remains.
void xcanvas_Save_Binding(VarnelCanvasBinding* record) {
  if (!record) return;
  record->canvas_bm = canvas_bm_gbl;
  record->drawing = drawing_bitmap;
  record->bounds = canvas_bounds;
  record->stored_clip = stored_clip;
  record->raster_clip = RasterClip();
}

void xcanvas_Restore_Binding(const VarnelCanvasBinding* record) {
  if (!record) return;
  drawing_bitmap = record->drawing;
  draw_bm_gbl = &drawing_bitmap;
  draw_buff_gbl = drawing_bitmap.pixels;
  draw_w_gbl = drawing_bitmap.width;
  draw_h_gbl = drawing_bitmap.height;
  canvas_bounds = record->bounds;
  stored_clip = record->stored_clip;
  // A binding saved from a caller buffer pointed at the module's own record.
  canvas_bm_gbl = record->canvas_bm;
  SetRasterClip(record->raster_clip);
}

// The binding is saved before anything changes, so the pop returns to the earlier target and
// clips. The bitmap record must stay alive until then, because canvas_bm_gbl keeps its address.
int16_t xcanvas_Push_Bitmap_Canvas(VarnelBitmap* bitmap) {
  if (!bitmap || canvas_stack_size_gbl >= VARNEL_CANVAS_STACK) return 0;
  xcanvas_Save_Binding(&canvas_stack[canvas_stack_size_gbl++]);
  canvas_bm_gbl = bitmap;
  xcanvas_Set_Drawing_Canvas_Bitmap(bitmap);
  return 1;
}

int16_t xcanvas_Push_Buffer_Canvas(int16_t width, int16_t height) {
  // The area must fit the scratch memory: 176 x 160 is exactly 28160 and passes, 177 x 160 is
  // 28320 and is refused. The stack is checked here as well, before buff_bm_gbl is changed,
  // because a scratch canvas already bound may still refer to that record.
  if (!buff_gbl || width <= 0 || height <= 0 || (int32_t)width * height > buff_size_gbl ||
      canvas_stack_size_gbl >= VARNEL_CANVAS_STACK)
    return 0;
  buff_bm_gbl.pixels = buff_gbl;
  buff_bm_gbl.offset = 0;
  buff_bm_gbl.width = width;
  buff_bm_gbl.height = height;
  xbitmap_Max_Bitmap_Clipping(&buff_bm_gbl);
  return xcanvas_Push_Bitmap_Canvas(&buff_bm_gbl);
}

int16_t xcanvas_Pop_Bitmap_Canvas(void) {
  if (canvas_stack_size_gbl <= 0) return 0;
  xcanvas_Restore_Binding(&canvas_stack[--canvas_stack_size_gbl]);
  return 1;
}

int16_t xcanvas_Pop_Buffer_Canvas(void) { return xcanvas_Pop_Bitmap_Canvas(); }

int16_t xcanvas_Get_Canvas_Stack_Depth(void) { return canvas_stack_size_gbl; }

static void BindCallerBuffer(uint8_t* pixels, int16_t width, int16_t height) {
  xbitmap_Init_Bitmap(&drawing_bitmap);
  drawing_bitmap.pixels = pixels;
  drawing_bitmap.width = width;
  drawing_bitmap.height = height;
  // Pointing at the private record makes xcanvas_Set_Drawing_Canvas bind the same caller buffer
  // again.
  canvas_bm_gbl = &drawing_bitmap;
  draw_bm_gbl = &drawing_bitmap;
  draw_buff_gbl = pixels;
  draw_w_gbl = width;
  draw_h_gbl = height;
  xrect_Set_Rect(&canvas_bounds, 0, 0, width, height);
  stored_clip = canvas_bounds;
  SetRasterClip(canvas_bounds);
}

void xcanvas_Push_Canvas(uint8_t** old_pixels, uint8_t* pixels, VarnelRect* old_clip, int16_t* old_width,
                         int16_t* old_height, int16_t width, int16_t height, int16_t clear) {
  // The old state has to be read before BindCallerBuffer overwrites it. The pointer reported
  // already includes the old bitmap's offset.
  if (old_pixels) *old_pixels = draw_buff_gbl;
  if (old_clip) *old_clip = RasterClip();
  if (old_width) *old_width = (int16_t)(stored_clip.right - stored_clip.left);
  if (old_height) *old_height = (int16_t)(stored_clip.bottom - stored_clip.top);
  BindCallerBuffer(pixels, width, height);
  if (clear && pixels && width > 0 && height > 0) std::memset(pixels, 0, (size_t)width * (size_t)height);
}

void xcanvas_Pop_Canvas(uint8_t* pixels, const VarnelRect* clip, int16_t width, int16_t height) {
  BindCallerBuffer(pixels, width, height);
  // BindCallerBuffer has opened both clips to the full size. Only the raster clip is narrowed
  // again, so erasing still covers the whole canvas.
  if (clip) SetRasterClip(*clip);
}

void xcanvas_Get_Drawing_Canvas_Bounds(VarnelRect* out) {
  if (out) *out = canvas_bounds;
}

// Reports the clip set by binding. A rectangle given to xcanvas_Set_Drawing_Canvas_Clip is read
// back with xcanvas_Get_Raster_Clip instead.
void xcanvas_Get_Drawing_Canvas_Clip(VarnelRect* out) {
  if (out) *out = stored_clip;
}

void xcanvas_Set_Drawing_Canvas_Clip(const VarnelRect* rect) {
  if (rect) SetRasterClip(*rect);
}

void xcanvas_Get_Raster_Clip(VarnelRect* out) {
  if (out) *out = RasterClip();
}

void xcanvas_Max_Drawing_Canvas_Clip(void) {
  // The whole logical screen, but never more than the bound canvas: a
  // smaller canvas must not be drawn past its own edges.
  VarnelRect rect;
  xrect_Set_Rect(&rect, 0, 0, VARNEL_SCREEN_WIDTH, VARNEL_SCREEN_HEIGHT);
  // A 200 x 100 canvas gets the clip 0, 0, 200, 100, and an 800 x 600 canvas gets 0, 0, 640, 480.
  xrect_Clip_Rect(&rect, &canvas_bounds);
  SetRasterClip(rect);
}

int16_t xcanvas_Clip_Rect_To_Raster(VarnelRect* rect) {
  if (!rect) return 0;
  VarnelRect clip = RasterClip();
  return xrect_Clip_Rect(rect, &clip);
}

int16_t xcanvas_Clip_Rect_To_Canvas(VarnelRect* rect) {
  if (!rect) return 0;
  return xrect_Clip_Rect(rect, &canvas_bounds);
}

// Does no clipping of its own, so the rectangle must already lie inside the canvas, which is why
// callers go through EraseArea. With a width of 640, row 2 and left 5 start at byte 2 * 640 + 5 =
// 1285.
static void FillRect(const VarnelRect& rect, uint8_t colour) {
  if (!draw_buff_gbl || xrect_Empty_Rect(&rect)) return;
  for (int32_t y = rect.top; y < rect.bottom; ++y)
    std::memset(draw_buff_gbl + (ptrdiff_t)y * draw_w_gbl + rect.left, colour, (size_t)(rect.right - rect.left));
}

// The stored clip, cut to the canvas so that no erase leaves it.
static VarnelRect EraseArea() {
  VarnelRect area = stored_clip;
  xrect_Clip_Rect(&area, &canvas_bounds);
  return area;
}

void xcanvas_Erase_Canvas(void) {
  VarnelRect area = EraseArea();
  FillRect(area, 0);
}

// The rectangle is input and output: when it overlaps the erase area, it is left holding the part
// that was erased.
void xcanvas_Erase_Canvas_Rect(VarnelRect* rect) {
  if (!rect) return;
  VarnelRect area = EraseArea();
  if (xrect_Clip_Rect(rect, &area)) FillRect(*rect, 0);
}

// Clips a w x h block placed at (x, y) on the canvas to the raster clip;
// reports the visible block and how far into the block it starts.
static bool ClipBlock(int32_t& x, int32_t& y, int32_t& w, int32_t& h, int32_t& skip_x, int32_t& skip_y) {
  skip_x = skip_y = 0;
  // With a clip from 10 to 20, a block at x = 4 with w = 20 skips 6 columns, moves to x = 10 with
  // 14 left, and is then cut to 10. The left edge goes first because the right edge test uses the
  // moved x. A block wholly outside ends with a size of 0 or less and is reported as not visible.
  if (x < clip_left_gbl) {
    skip_x = clip_left_gbl - x;
    w -= skip_x;
    x = clip_left_gbl;
  }
  if (w > clip_right_gbl - x) w = clip_right_gbl - x;
  if (y < clip_top_gbl) {
    skip_y = clip_top_gbl - y;
    h -= skip_y;
    y = clip_top_gbl;
  }
  if (h > clip_bottom_gbl - y) h = clip_bottom_gbl - y;
  return w > 0 && h > 0;
}

int16_t stub_Copy_From_Clipped_Buffer(const uint8_t* buffer, const VarnelRect* rect, int16_t x, int16_t y,
                                      int16_t pitch) {
  if (!buffer || !rect || !draw_buff_gbl) return 0;
  int32_t cx = x, cy = y, w = rect->right - rect->left, h = rect->bottom - rect->top, sx, sy;
  if (!ClipBlock(cx, cy, w, h, sx, sy)) return 0;
  // The skipped rows and columns are added to the source start, so the visible part shows the same
  // pixels as it would without a clip.
  const uint8_t* source = buffer + (ptrdiff_t)(rect->top + sy) * pitch + rect->left + sx;
  Raster_BlitIndexed8Clipped(draw_buff_gbl, draw_w_gbl, draw_h_gbl, source, w, h, pitch, cx, cy, VARNEL_RASTER_PLAIN);
  return 1;
}

// Takes the same arguments as stub_Copy_From_Clipped_Buffer in the other direction, so what this
// call keeps, that one can put back. Buffer bytes that belong to clipped parts are left as they
// were.
int16_t stub_Copy_To_Clipped_Buffer(uint8_t* buffer, const VarnelRect* rect, int16_t x, int16_t y, int16_t pitch) {
  if (!buffer || !rect || !draw_buff_gbl) return 0;
  int32_t cx = x, cy = y, w = rect->right - rect->left, h = rect->bottom - rect->top, sx, sy;
  if (!ClipBlock(cx, cy, w, h, sx, sy)) return 0;
  // The raster clip may be wider than a small canvas; stay inside it.
  if (cx + w > draw_w_gbl) w = draw_w_gbl - cx;
  if (cy + h > draw_h_gbl) h = draw_h_gbl - cy;
  if (cx < 0 || cy < 0 || w < 1 || h < 1) return 0;
  uint8_t* to = buffer + (ptrdiff_t)(rect->top + sy) * pitch + rect->left + sx;
  const uint8_t* from = draw_buff_gbl + (ptrdiff_t)cy * draw_w_gbl + cx;
  xbitmap_Copy_Bitmap_Data(pitch, (int16_t)h, w, draw_w_gbl, to, from);
  return 1;
}

// Shifts a rectangle of a plain buffer within itself; the canvas is not involved. The strip
// uncovered by the move keeps its old pixels. The result is 0 when the shift leaves nothing to
// keep, such as dx = 10 in an area 10 wide.
int16_t xcanvas_Scroll_Clipped_Buffer(uint8_t* buffer, const VarnelRect* rect, int16_t dx, int16_t dy, int16_t pitch,
                                      int16_t height) {
  if (!buffer || !rect) return 0;
  VarnelRect area = *rect, limit;
  xrect_Set_Rect(&limit, 0, 0, pitch, height);
  if (!xrect_Clip_Rect(&area, &limit)) return 0;
  int32_t w = area.right - area.left, h = area.bottom - area.top;
  int32_t keep_w = w - (dx < 0 ? -dx : dx), keep_h = h - (dy < 0 ? -dy : dy);
  if (keep_w <= 0 || keep_h <= 0) return 0;
  if (dx == 0 && dy == 0) return 1;
  // In an area from 0 to 10, dx = 3 copies 7 columns from 0 to 3, and dx = -3 copies 7 columns
  // from 3 to 0.
  int32_t src_x = area.left + (dx < 0 ? -dx : 0), dst_x = area.left + (dx > 0 ? dx : 0);
  int32_t src_y = area.top + (dy < 0 ? -dy : 0), dst_y = area.top + (dy > 0 ? dy : 0);
  // Moving up runs from the top row and moving down from the bottom row, so each source row is
  // read before it is overwritten. When dy is 0, memmove handles the overlap inside the row.
  if (dy < 1) {
    for (int32_t r = 0; r < keep_h; ++r)
      std::memmove(buffer + (ptrdiff_t)(dst_y + r) * pitch + dst_x, buffer + (ptrdiff_t)(src_y + r) * pitch + src_x,
                   (size_t)keep_w);
  } else {
    for (int32_t r = keep_h - 1; r >= 0; --r)
      std::memmove(buffer + (ptrdiff_t)(dst_y + r) * pitch + dst_x, buffer + (ptrdiff_t)(src_y + r) * pitch + src_x,
                   (size_t)keep_w);
  }
  return 1;
}

int16_t xcanvas_Copy_Bitmap_To_Canvas(const VarnelBitmap* bitmap, int16_t x, int16_t y) {
  return xbitmap_Copy_Bitmap(&drawing_bitmap, bitmap, x, y);
}

int16_t xcanvas_Copy_Bitmap_Clip_To_Canvas(const VarnelBitmap* bitmap, int16_t x, int16_t y) {
  return xbitmap_Copy_Bitmap_Clip(&drawing_bitmap, bitmap, x, y);
}

int16_t xcanvas_Copy_Bitmap_Portion_To_Canvas(const VarnelBitmap* bitmap, const VarnelRect* rect, int16_t x,
                                              int16_t y) {
  return xbitmap_Copy_Bitmap_Portion(&drawing_bitmap, bitmap, rect, x, y);
}

int16_t xcanvas_Copy_Canvas_Portion_To_Bitmap(VarnelBitmap* bitmap, const VarnelRect* rect, int16_t x, int16_t y) {
  return xbitmap_Copy_Bitmap_Portion(bitmap, &drawing_bitmap, rect, x, y);
}

int16_t xcanvas_Is_Screen_Drawing_Target(void) {
  // Compares pixel addresses, so another bitmap record over the screen's pixels also counts. The
  // null test keeps two absent buffers from matching.
  return draw_buff_gbl != nullptr && draw_buff_gbl == screen_bm_gbl.pixels;
}
