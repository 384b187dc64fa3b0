/*
 * Sets up the logical screen and video buffer for a software or a platform backend, and moves
 * pixels between bitmaps and the current video target. A mode set changes the logical screen
 * first, then the video size, then the mouse limits. A copy opens the target with
 * xvesa_Begin_Video_Access, clips with FitCopy, runs one of two raw byte loops, marks the target
 * dirty if video was written, and closes the access. The target comes from the surface module, so
 * with native VGA presentation the same copies land in its 320x200 buffer and take no host lock.
 */
#include "varnel/xvesa.h"

#include <cstdlib>
#include <cstring>

#include "varnel/host.h"
#include "varnel/xio.h"

enum : int16_t { VIDEO_WIDTH = 640, VIDEO_HEIGHT = 480 };

static int16_t vesa_module_gbl;
static int16_t vesa_port_backend_gbl;
static int16_t vesa_port_initial_backend_gbl;
// A separate flag is needed because the software backend is 0, which could not be told from no
// choice at all.
static int16_t vesa_port_initial_backend_set_gbl;
// Either the software buffer below or memory handed in through xvesa_Set_Video_Buffer. Only the
// software buffer is owned and freed here.
static uint8_t* vesa_buff_gbl;
static int16_t vesa_w_gbl = 320, vesa_h_gbl = 200, vesa_bpsl_gbl = 320;
static VarnelRect vesa_rect;
static int16_t vesa_dirty_gbl;
static uint8_t* vesa_port_software_buffer_gbl;
static uint32_t vesa_linear_buffer_size_gbl;

int16_t varnel_port_Set_Initial_Video_Backend(int16_t backend) {
  // The initial choice is read when the module is created, so it is refused once the module
  // exists.
  if (vesa_module_gbl || (backend != VARNEL_BACKEND_SOFTWARE && backend != VARNEL_BACKEND_PLATFORM)) return 0;
  if (backend == VARNEL_BACKEND_PLATFORM && !varnel_host_has_platform_video()) return 0;
  vesa_port_initial_backend_gbl = backend;
  vesa_port_initial_backend_set_gbl = 1;
  return 1;
}

// Steps common to both backends: the logical screen for the mode.
static void SetLogicalScreen(uint16_t mode) {
  bool vga = mode == VARNEL_MODE_VGA;
  // With a surface module the change must go through it, so that its current set stays in step
  // with the video flags. Before that module exists, only the flags and logical size are set.
  if (xsurface_Is_Surface_Module()) xsurface_Select_Surface_Set(vga ? VARNEL_SURFACE_VGA : VARNEL_SURFACE_SVGA);
  else if (vga) xbitmap_Set_VGA_Compatibility_Mode(1, 320, 200);
  else xbitmap_Set_VGA_Compatibility_Mode(0, 640, 480);
}

static void SetMouseLimits(void) {
  VarnelRect bounds;
  xsurface_Get_Logical_Bounds(&bounds);
  xio_Set_Mouse_Limits(&bounds);
}

static int16_t SetPlatformMode(uint16_t mode) {
  SetLogicalScreen(mode);
  // The host gets the VESA mode even when a VGA mode was asked for; the difference lies in the
  // logical screen alone. Unlike the software path, this one sets neither buffer nor pitch.
  varnel_host_video_set_mode(VARNEL_MODE_VESA);
  vesa_w_gbl = VIDEO_WIDTH;
  vesa_h_gbl = VIDEO_HEIGHT;
  xrect_Set_Rect(&vesa_rect, 0, 0, VIDEO_WIDTH, VIDEO_HEIGHT);
  SetMouseLimits();
  return 1;
}

static int16_t SetSoftwareMode(uint16_t mode) {
  SetLogicalScreen(mode);
  // The buffer is allocated once, zeroed, and reused by later mode sets, which therefore keep its
  // pixels and address.
  if (!vesa_port_software_buffer_gbl) {
    vesa_port_software_buffer_gbl = static_cast<uint8_t*>(std::calloc((size_t)VIDEO_WIDTH * VIDEO_HEIGHT, 1));
    if (!vesa_port_software_buffer_gbl) return 0;
  }
  vesa_buff_gbl = vesa_port_software_buffer_gbl;
  vesa_bpsl_gbl = VIDEO_WIDTH;
  vesa_w_gbl = VIDEO_WIDTH;
  vesa_h_gbl = VIDEO_HEIGHT;
  xrect_Set_Rect(&vesa_rect, 0, 0, VIDEO_WIDTH, VIDEO_HEIGHT);
  SetMouseLimits();
  // Comes after the buffer and size are in place, so whoever reacts to the new generation finds
  // the new target. It does nothing while there is no surface module.
  xsurface_Invalidate_Presentation();
  return 1;
}

uint16_t xvesa_Set_VESA_Mode_Internal(uint16_t mode) {
  // Returning the mode number signals failure. The platform path has no failing step, so only the
  // software allocation can lead to it.
  if (vesa_port_backend_gbl == VARNEL_BACKEND_PLATFORM) return SetPlatformMode(mode) ? 0 : mode;
  return SetSoftwareMode(mode) ? 0 : mode;
}

uint16_t xvesa_Enter_VESA_Mode(uint16_t mode) { return xvesa_Set_VESA_Mode_Internal(mode); }

int16_t xvesa_Create_Vesa_Module(uint16_t mode) {
  // An explicit initial choice wins; otherwise the platform backend is taken whenever the host
  // offers one.
  if (vesa_port_initial_backend_set_gbl) vesa_port_backend_gbl = vesa_port_initial_backend_gbl;
  else vesa_port_backend_gbl = varnel_host_has_platform_video() ? VARNEL_BACKEND_PLATFORM : VARNEL_BACKEND_SOFTWARE;
  vesa_module_gbl = 1;
  return xvesa_Set_VESA_Mode_Internal(mode) == 0;
}

void xvesa_Destroy_VESA_Module(void) {
  std::free(vesa_port_software_buffer_gbl);
  vesa_port_software_buffer_gbl = nullptr;
  vesa_port_backend_gbl = VARNEL_BACKEND_SOFTWARE;
  vesa_port_initial_backend_gbl = 0;
  // The initial choice is forgotten too, so it must be made again before the next creation if it
  // is still wanted.
  vesa_port_initial_backend_set_gbl = 0;
  // This may point into the buffer just freed, so it has to be dropped with it.
  vesa_buff_gbl = nullptr;
  vesa_w_gbl = 320;
  vesa_h_gbl = 200;
  vesa_bpsl_gbl = 320;
  xrect_Clear_Rect(&vesa_rect);
  vesa_dirty_gbl = 0;
  vesa_module_gbl = 0;
}

int16_t xvesa_Is_Vesa_Module(void) { return vesa_module_gbl; }

int16_t varnel_port_Select_Video_Backend(int16_t backend, uint16_t mode) {
  if (backend == VARNEL_BACKEND_PLATFORM) {
    if (!varnel_host_has_platform_video()) return 0;
  } else if (backend != VARNEL_BACKEND_SOFTWARE) {
    return 0;
  }
  int16_t previous = vesa_port_backend_gbl;
  // The backend is switched first because the mode set branches on it; on failure the previous
  // backend is put back.
  vesa_port_backend_gbl = backend;
  if (xvesa_Set_VESA_Mode_Internal(mode) != 0) {
    vesa_port_backend_gbl = previous;
    return 0;
  }
  return 1;
}

int16_t varnel_port_Uses_Platform_Video(void) { return vesa_port_backend_gbl == VARNEL_BACKEND_PLATFORM; }

int16_t varnel_port_Present_Platform_Video(void) {
  if (vesa_port_backend_gbl != VARNEL_BACKEND_PLATFORM) return 0;
  varnel_host_video_copy_to_present_surface();
  // Committing before the present call means a host that fetches the presented frame while
  // presenting gets this one. Without native VGA presentation the commit does nothing.
  xsurface_Commit_Presentation();
  varnel_host_video_present();
  return 1;
}

uint8_t* xvesa_Get_Video_Buffer(void) { return vesa_buff_gbl; }
void xvesa_Set_Video_Buffer(uint8_t* pixels) { vesa_buff_gbl = pixels; }
void xvesa_Set_Platform_Pitch(int16_t pitch) { vesa_bpsl_gbl = pitch; }
int16_t xvesa_Get_Video_Width(void) { return vesa_w_gbl; }
int16_t xvesa_Get_Video_Height(void) { return vesa_h_gbl; }
int16_t xvesa_Get_Video_Pitch(void) { return vesa_bpsl_gbl; }
void xvesa_Get_Video_Rect(VarnelRect* out) {
  if (out) *out = vesa_rect;
}
int16_t xvesa_Is_Video_Dirty(void) { return vesa_dirty_gbl; }
void xvesa_Set_Video_Dirty(int16_t dirty) { vesa_dirty_gbl = dirty; }
uint32_t xvesa_Get_Linear_Buffer_Size(void) { return vesa_linear_buffer_size_gbl; }
void xvesa_Set_Linear_Buffer_Size(uint32_t size) { vesa_linear_buffer_size_gbl = size; }
const void* xvesa_Get_Vesa_Mode_Struct(void) { return nullptr; }

int16_t xvesa_Begin_Video_Access(VarnelVideoTarget* target) {
  if (!target) return 0;
  // The result says whether a host lock is held, not whether the target is usable: software and
  // native VGA targets return 0 with the target filled. Callers test target.pixels for success and
  // pass the result to xvesa_End_Video_Access.
  if (vesa_port_backend_gbl == VARNEL_BACKEND_PLATFORM && !xsurface_Uses_Native_Vga_Presentation()) {
    // The lock must precede the target query, because the host binds buffer and pitch while
    // locking.
    varnel_host_video_lock();
    if (xsurface_Get_Active_Video_Target(target)) return 1;
    // Released here because the caller is told 0 and will not unlock.
    varnel_host_video_unlock();
    return 0;
  }
  xsurface_Get_Active_Video_Target(target);
  return 0;
}

void xvesa_End_Video_Access(int16_t locked) {
  if (locked) varnel_host_video_unlock();
}

void xvesa_Erase_Video(uint8_t colour) {
  VarnelVideoTarget target;
  int16_t locked = xvesa_Begin_Video_Access(&target);
  if (target.pixels) {
    // Filled row by row because the pitch may exceed the width; bytes between the end of a row and
    // the next are left alone.
    for (int16_t y = 0; y < target.height; ++y)
      std::memset(target.pixels + (ptrdiff_t)y * target.pitch, colour, (size_t)target.width);
    xsurface_Mark_Active_Video_Dirty();
  }
  xvesa_End_Video_Access(locked);
}

void xvesa_Copy_Bitmap_Video_Data(int16_t rows, int16_t width, int32_t destination_pitch, int32_t source_pitch,
                                  uint8_t* destination, const uint8_t* source, int16_t transparent) {
  // No clipping is done here: pointers, sizes and pitches must already describe memory inside both
  // images.
  if (!destination || !source || rows < 1 || width < 1) return;
  for (int16_t r = 0; r < rows; ++r) {
    uint8_t* d = destination + (ptrdiff_t)r * destination_pitch;
    const uint8_t* s = source + (ptrdiff_t)r * source_pitch;
    if (!transparent) {
      std::memcpy(d, s, (size_t)width);
      continue;
    }
    // Byte 0 is the transparent colour: source 5 0 7 over destination 1 2 3 gives 5 2 7.
    for (int16_t c = 0; c < width; ++c)
      if (s[c]) d[c] = s[c];
  }
}

int16_t xvesa_Copy_Diff_Bitmap_Data(int16_t rows, int16_t width, int32_t destination_pitch, int32_t source_pitch,
                                    uint8_t* destination, const uint8_t* source, uint8_t* old) {
  if (!destination || !source || !old || rows < 1 || width < 1) return 0;
  int16_t changed = 0;
  for (int16_t r = 0; r < rows; ++r) {
    uint8_t* d = destination + (ptrdiff_t)r * destination_pitch;
    const uint8_t* s = source + (ptrdiff_t)r * source_pitch;
    // The old copy is walked with the source pitch, so it must have the same row layout as the new
    // image.
    uint8_t* o = old + (ptrdiff_t)r * source_pitch;
    for (int16_t c = 0; c < width; ++c) {
      if (s[c] != o[c]) {
        // Video and old copy are updated together, so the next comparison starts from what was
        // last sent. With source 5 7 7 and old 5 6 7, only the middle byte is written and the
        // result is 1.
        d[c] = o[c] = s[c];
        changed = 1;
      }
    }
  }
  return changed;
}

static VarnelRect BitmapBounds(const VarnelBitmap* bitmap) {
  VarnelRect r;
  xrect_Set_Rect(&r, 0, 0, bitmap->width, bitmap->height);
  return r;
}

// Cuts a source rect (in bitmap coordinates) landing at (x, y) of the target
// so that both stay inside `source_limit` and the target bounds; 0 when empty.
static int16_t FitCopy(VarnelRect* rect, int16_t* x, int16_t* y, const VarnelRect& source_limit,
                       const VarnelRect& target_bounds) {
  VarnelRect src = *rect;
  // The distance from source to target is fixed before clipping, so a cut on either side moves the
  // other by the same amount.
  int16_t dx = (int16_t)(*x - src.left), dy = (int16_t)(*y - src.top);
  if (!xrect_Clip_Rect(&src, &source_limit)) return 0;
  VarnelRect dst = src;
  xrect_Offset_Rect(&dst, dx, dy);
  if (!xrect_Clip_Rect(&dst, &target_bounds)) return 0;
  // Carries the target's cut back to the source. A rect 0 to 100 wide landing at x 300 on a 320
  // wide target becomes 300 to 320 there, so the source shrinks to 0 to 20. The caller's rect and
  // position are written only when something is left.
  src = dst;
  xrect_Offset_Rect(&src, (int16_t)-dx, (int16_t)-dy);
  *rect = src;
  *x = dst.left;
  *y = dst.top;
  return 1;
}

void xvesa_Copy_Bitmap_Video(VarnelBitmap* bitmap, const VarnelRect* rect, int16_t x, int16_t y, int16_t direction) {
  if (!bitmap || !rect || !bitmap->pixels) return;
  VarnelVideoTarget target;
  int16_t locked = xvesa_Begin_Video_Access(&target);
  VarnelRect src = *rect;
  // Clips to the whole bitmap, not to its clip rect; the portion functions apply the clip rect
  // before calling here.
  if (target.pixels && FitCopy(&src, &x, &y, BitmapBounds(bitmap), target.bounds)) {
    // Bitmap rows lie width bytes apart, so with a width of 320 the pixel at left 5, top 2 is at 2
    // * 320 + 5 = 645.
    uint8_t* pixels = xbitmap_Lock_Bitmap(bitmap) + (ptrdiff_t)src.top * bitmap->width + src.left;
    uint8_t* video = target.pixels + (ptrdiff_t)y * target.pitch + x;
    int16_t rows = (int16_t)(src.bottom - src.top), width = (int16_t)(src.right - src.left);
    if (direction) {
      xvesa_Copy_Bitmap_Video_Data(rows, width, target.pitch, bitmap->width, video, pixels, bitmap->transparent);
      xsurface_Mark_Active_Video_Dirty();
    } else {
      // Reading back swaps the two sides and their pitches. Transparency is off so that zero
      // pixels are copied as well, and video is not marked dirty because it did not change.
      xvesa_Copy_Bitmap_Video_Data(rows, width, bitmap->width, target.pitch, pixels, video, 0);
    }
  }
  xvesa_End_Video_Access(locked);
}

// The target's bounds without keeping it locked.
static VarnelRect TargetBounds(void) {
  VarnelVideoTarget target;
  // The return value is ignored because bounds are set even when no buffer is bound, which can be
  // the case on the platform backend outside a lock.
  xsurface_Get_Active_Video_Target(&target);
  return target.bounds;
}

int16_t xvesa_Copy_Bitmap_Portion_To_Video(VarnelBitmap* bitmap, const VarnelRect* rect, int16_t x, int16_t y) {
  if (!bitmap || !rect || !bitmap->pixels) return 0;
  VarnelRect src = *rect;
  // Fitting to the bitmap's clip rect may move x and y, so the adjusted values are passed on. A
  // return of 0 means nothing was left to copy.
  if (!FitCopy(&src, &x, &y, bitmap->clip, TargetBounds())) return 0;
  xvesa_Copy_Bitmap_Video(bitmap, &src, x, y, 1);
  return 1;
}

int16_t xvesa_Copy_Video_Portion_To_Bitmap(VarnelBitmap* bitmap, const VarnelRect* rect, int16_t x, int16_t y) {
  if (!bitmap || !rect || !bitmap->pixels) return 0;
  VarnelRect src = *rect;
  // Here the position is where video is read from and the rect is where the pixels land in the
  // bitmap, so the clip rect limits what gets overwritten.
  if (!FitCopy(&src, &x, &y, bitmap->clip, TargetBounds())) return 0;
  xvesa_Copy_Bitmap_Video(bitmap, &src, x, y, 0);
  return 1;
}

int16_t xvesa_Copy_Bitmap_Clip_To_Video(VarnelBitmap* bitmap, int16_t x, int16_t y) {
  if (!bitmap) return 0;
  VarnelRect clip = bitmap->clip;
  return xvesa_Copy_Bitmap_Portion_To_Video(bitmap, &clip, (int16_t)(x - clip.left), (int16_t)(y - clip.top));
}

int16_t xvesa_Copy_Diff_Bitmap_Video(const VarnelBitmap* new_bitmap, VarnelBitmap* old_bitmap, const VarnelRect* rect,
                                     int16_t x, int16_t y) {
  if (!new_bitmap || !old_bitmap || !rect || !new_bitmap->pixels || !old_bitmap->pixels) return 0;
  // Equal sizes are required because one offset and one pitch serve both bitmaps below.
  if (new_bitmap->width != old_bitmap->width || new_bitmap->height != old_bitmap->height) return 0;
  VarnelVideoTarget target;
  int16_t locked = xvesa_Begin_Video_Access(&target);
  int16_t changed = 0;
  VarnelRect src = *rect;
  if (target.pixels && FitCopy(&src, &x, &y, BitmapBounds(new_bitmap), target.bounds)) {
    ptrdiff_t at = (ptrdiff_t)src.top * new_bitmap->width + src.left;
    changed = xvesa_Copy_Diff_Bitmap_Data((int16_t)(src.bottom - src.top), (int16_t)(src.right - src.left),
                                          target.pitch, new_bitmap->width,
                                          target.pixels + (ptrdiff_t)y * target.pitch + x,
                                          new_bitmap->pixels + new_bitmap->offset + at,
                                          old_bitmap->pixels + old_bitmap->offset + at);
    // An unchanged area leaves the dirty flag alone, so a copy without differences does not call
    // for a new present.
    if (changed) xsurface_Mark_Active_Video_Dirty();
  }
  xvesa_End_Video_Access(locked);
  return changed;
}

int16_t xvesa_Copy_Diff_Bitmap_Portion_To_Video(const VarnelBitmap* new_bitmap, VarnelBitmap* old_bitmap,
                                                const VarnelRect* rect, int16_t x, int16_t y) {
  if (!new_bitmap || !rect) return 0;
  VarnelRect src = *rect;
  if (!FitCopy(&src, &x, &y, new_bitmap->clip, TargetBounds())) return 0;
  // The old bitmap is not checked above; a null one is caught by this call, which then returns 0.
  return xvesa_Copy_Diff_Bitmap_Video(new_bitmap, old_bitmap, &src, x, y);
}
