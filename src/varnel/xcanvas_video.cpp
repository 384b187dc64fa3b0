/*
 * Copies blocks of the drawing canvas to the active video target and can mirror them in a second
 * bitmap, the diff. Each copy first cuts its rectangle to the canvas and then goes through
 * BlockToVideo, which begins video access, blits, marks the video dirty and ends the access. The
 * diff has three flags, exists, used and valid, and each counts only when the ones before it are
 * set. During a transition fade the dirty rectangles are bypassed and the whole requested area is
 * copied.
 */
#include "varnel/xcanvas_video.h"

#include <cstring>

#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xdirty.h"
#include "varnel/xfade.h"
#include "varnel/xsurface.h"
#include "varnel/xvesa.h"

// At a width of 640 the first 100 rows take 100 * 640 = 64000 bytes, so the second half follows
// the first without a gap.
enum : int32_t { DIFF_SPLIT_ROW = 100, DIFF_SECOND_HALF = 64000 };

static VarnelBitmap diff_bm_gbl;  // never allocated in this program
static int16_t diff_exists_gbl;
static int16_t diff_used_gbl;
static int16_t diff_valid_gbl;

void xcanvas_Enable_Screen_Diff(void) {
  // Enabling leaves the contents invalid until xcanvas_Valid_Screen_Diff is called, and it cannot
  // switch on a diff that does not exist.
  diff_valid_gbl = 0;
  diff_used_gbl = diff_exists_gbl;
}

void xcanvas_Disable_Screen_Diff(void) { diff_used_gbl = 0; }
void xcanvas_Invalid_Screen_Diff(void) { diff_valid_gbl = 0; }

int16_t xcanvas_Valid_Screen_Diff(void) {
  // Only a diff in use can become valid; otherwise this call clears the flag.
  diff_valid_gbl = diff_used_gbl;
  return diff_valid_gbl;
}

int16_t xcanvas_Is_Screen_Diff(void) { return diff_exists_gbl; }
int16_t xcanvas_Is_Screen_Diff_Used(void) { return diff_used_gbl && diff_exists_gbl; }
int16_t xcanvas_Is_Screen_Diff_Valid(void) { return diff_valid_gbl && diff_used_gbl && diff_exists_gbl; }
VarnelBitmap* xcanvas_Get_Diff_Bitmap(void) { return diff_exists_gbl && diff_bm_gbl.pixels ? &diff_bm_gbl : nullptr; }

// Rows below 100 live from offset 0 of the diff, the rest from 64,000, each
// half with the canvas width as pitch.
static uint8_t* DiffRow(int16_t row, int16_t pitch) {
  if (row < DIFF_SPLIT_ROW) return diff_bm_gbl.pixels + (ptrdiff_t)row * pitch;
  return diff_bm_gbl.pixels + DIFF_SECOND_HALF + (ptrdiff_t)(row - DIFF_SPLIT_ROW) * pitch;
}

static void DiffCopy(int16_t x, int16_t y, int16_t width, int16_t height, bool to_diff) {
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  if (!xcanvas_Get_Diff_Bitmap() || !canvas) return;
  VarnelRect rect, bounds;
  xrect_Set_Rect(&rect, x, y, (int16_t)(x + width), (int16_t)(y + height));
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  if (!xrect_Clip_Rect(&rect, &bounds)) return;
  int16_t pitch = (int16_t)(bounds.right - bounds.left);
  size_t diff_size = (size_t)diff_bm_gbl.width * (size_t)diff_bm_gbl.height;
  for (int16_t row = rect.top; row < rect.bottom; ++row) {
    uint8_t* d = DiffRow(row, pitch) + rect.left;
    // A row's place depends on the canvas width and not on the diff's own, so the end of each row
    // is tested against the diff's size. Copying stops at the first row that does not fit, and the
    // rows before it stay copied.
    if ((size_t)(d - diff_bm_gbl.pixels) + (size_t)(rect.right - rect.left) > diff_size) return;
    uint8_t* c = canvas + (ptrdiff_t)row * xcanvas_Get_Draw_Width() + rect.left;
    if (to_diff) std::memcpy(d, c, (size_t)(rect.right - rect.left));
    else std::memcpy(c, d, (size_t)(rect.right - rect.left));
  }
}

void xcanvas_Copy_Screen_Portion_To_Diff(int16_t x, int16_t y, int16_t width, int16_t height) {
  DiffCopy(x, y, width, height, true);
}

void xcanvas_Copy_Diff_Portion_To_Screen(int16_t x, int16_t y, int16_t width, int16_t height) {
  DiffCopy(x, y, width, height, false);
}

void xcanvas_Copy_Screen_To_Diff(void) {
  VarnelRect b;
  xcanvas_Get_Drawing_Canvas_Bounds(&b);
  DiffCopy(b.left, b.top, (int16_t)(b.right - b.left), (int16_t)(b.bottom - b.top), true);
}

void xcanvas_Copy_Diff_To_Screen(void) {
  VarnelRect b;
  xcanvas_Get_Drawing_Canvas_Bounds(&b);
  DiffCopy(b.left, b.top, (int16_t)(b.right - b.left), (int16_t)(b.bottom - b.top), false);
}

// One block of the canvas (already inside its bounds) to (x, y) of the target.
static void BlockToVideo(const VarnelRect& block, int16_t x, int16_t y, bool with_diff) {
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  if (!canvas) return;
  VarnelVideoTarget target;
  int16_t locked = xvesa_Begin_Video_Access(&target);
  // Without target pixels nothing is drawn or marked dirty, but the access is still ended below
  // with the value that began it.
  if (target.pixels) {
    int32_t mode = xsurface_Uses_Native_Vga_Presentation() ? VARNEL_RASTER_PLAIN
                                                            : (xbitmap_Get_Video_Flags() & VARNEL_VIDEO_VGA_COMPATIBLE);
    int16_t pitch = xcanvas_Get_Draw_Width();
    Raster_BlitIndexed8Clipped(target.pixels, target.pitch, target.height,
                               canvas + (ptrdiff_t)block.top * pitch + block.left, block.right - block.left,
                               block.bottom - block.top, pitch, x, y, mode);
    xsurface_Mark_Active_Video_Dirty();
  }
  xvesa_End_Video_Access(locked);
  if (with_diff && xcanvas_Is_Screen_Diff_Used())
    xcanvas_Copy_Screen_Portion_To_Diff(block.left, block.top, (int16_t)(block.right - block.left),
                                        (int16_t)(block.bottom - block.top));
}

static void RegionToVideo(const VarnelRect* rect, bool with_diff) {
  if (!rect) return;
  VarnelRect block = *rect, bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  if (!xrect_Clip_Rect(&block, &bounds)) return;
  BlockToVideo(block, block.left, block.top, with_diff);
}

void xcanvas_Copy_Screen_To_Video(const VarnelRect* rect) { RegionToVideo(rect, true); }

void xcanvas_Copy_Screen_Portion_To_Video(int16_t video_x, int16_t video_y, int16_t canvas_x, int16_t canvas_y,
                                          int16_t width, int16_t height) {
  VarnelRect block, bounds;
  xrect_Set_Rect(&block, canvas_x, canvas_y, (int16_t)(canvas_x + width), (int16_t)(canvas_y + height));
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  // The uncut rectangle is kept because a cut at the left or top must shift the video position
  // too. With canvas_x = -10, width = 50 and video_x = 100, the block starts at canvas column 0
  // and lands at 110, 40 wide.
  VarnelRect whole = block;
  if (!xrect_Clip_Rect(&block, &bounds)) return;
  BlockToVideo(block, (int16_t)(video_x + block.left - whole.left), (int16_t)(video_y + block.top - whole.top),
               false);
}

void xcanvas_Copy_Dirty_Screen_To_Video(const VarnelRect* rect) {
  if (!rect) return;
  // This path does not update the diff, so the diff is marked invalid first. The area is then
  // copied whole, whatever the dirty list holds.
  if (xfade_Trans_Fade_Active()) {
    xcanvas_Invalid_Screen_Diff();
    xdirty_Swap_Dirty_List(1);
    RegionToVideo(rect, false);
    return;
  }
  xdirty_Prepare_Dirty_List();
  VarnelRect dirty;
  while (xdirty_Next_Dirty_Rect(&dirty)) {
    // The dirty rectangle is cut to the requested area in place; one that lies outside it is
    // passed over.
    if (xrect_Clip_Rect(&dirty, rect)) RegionToVideo(&dirty, true);
  }
  // Marked valid only after the loop, once the copies above have updated the diff.
  if (xcanvas_Is_Screen_Diff_Used()) xcanvas_Valid_Screen_Diff();
}

int16_t xcanvas_Push_Fade_Screen_To_Video_Task(int16_t refresh) {
  VarnelRect bounds;
  xsurface_Get_Logical_Bounds(&bounds);
  // Visibility is read before xcursor_Cursor_To_Back, which can raise the hide count and so change
  // the answer. The fade task gets 1 for a cursor that was enabled and visible, otherwise 2.
  int16_t cursor_mode = 2;
  if (xcursor_Is_Cursor() && xcursor_Is_Cursor_Visible()) {
    xcursor_Cursor_To_Back();
    cursor_mode = 1;
  }
  return xfade_Push_Fade_To_Video_Screen_Task(&bounds, 0, cursor_mode, refresh);
}
