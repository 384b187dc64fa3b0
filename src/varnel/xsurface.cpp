/*
 * Tracks which of two logical screens is in force, 320x200 or 640x480, and works out where video
 * output lands: a private VGA buffer when native presentation is on and the VGA flag is set,
 * otherwise the buffer held by xvesa. Creation needs a screen bitmap and a video buffer to exist
 * already, and the native presentation choice has to come before it. Drawing marks the target
 * dirty, a commit copies the VGA buffer aside, and the host reads that copy with the effective
 * palette. A set change or an invalidation withdraws the ready frame and raises both generation
 * counters.
 */
#include "varnel/xsurface.h"

#include <cstdlib>
#include <cstring>

#include "varnel/host.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xdirty.h"
#include "varnel/xio.h"
#include "varnel/xvesa.h"

static uint8_t effective_palette[256 * 3];
// ClearState leaves this counter alone and destruction raises it, so a reader comparing values
// across a module restart sees a change, not a repeat.
static uint64_t presented_generation;
static int presented_frame_ready;

static int16_t native_vga_presentation;
static int16_t surface_module_gbl;
static int16_t initial_set_gbl;
static int16_t current_set_gbl;
static uint8_t* vga_buffer_gbl;
static uint8_t* presented_copy_gbl;
static int16_t vga_dirty_gbl;
static uint32_t presentation_generation_gbl;

static void ClearState(void) {
  // Freeing null is harmless, so this also cleans up a creation in which one of the two
  // allocations failed.
  std::free(vga_buffer_gbl);
  std::free(presented_copy_gbl);
  vga_buffer_gbl = nullptr;
  presented_copy_gbl = nullptr;
  surface_module_gbl = 0;
  initial_set_gbl = current_set_gbl = 0;
  vga_dirty_gbl = 0;
  presented_frame_ready = 0;
  presentation_generation_gbl = 0;
}

static bool VgaActive(void) { return (xbitmap_Get_Video_Flags() & VARNEL_VIDEO_VGA_COMPATIBLE) != 0; }

int16_t xsurface_Create_Surface_Module(void) {
  if (surface_module_gbl) return 0;
  VarnelBitmap* screen = xcanvas_Get_Screen_Bitmap();
  if (!screen || !screen->pixels || !xvesa_Get_Video_Buffer()) return 0;
  ClearState();
  presentation_generation_gbl = 1;
  // The initial set comes from the screen bitmap's size and the current set from the video flags,
  // so the two may differ from the start. Destruction returns to the initial one.
  initial_set_gbl = screen->width == 640 && screen->height == 480 ? VARNEL_SURFACE_SVGA : VARNEL_SURFACE_VGA;
  current_set_gbl = VgaActive() ? VARNEL_SURFACE_VGA : VARNEL_SURFACE_SVGA;
  if (native_vga_presentation) {
    vga_buffer_gbl = static_cast<uint8_t*>(std::calloc(VARNEL_VGA_FRAME_SIZE, 1));
    presented_copy_gbl = static_cast<uint8_t*>(std::calloc(VARNEL_VGA_FRAME_SIZE, 1));
    if (!vga_buffer_gbl || !presented_copy_gbl) {
      ClearState();
      return 0;
    }
  }
  surface_module_gbl = 1;
  return 1;
}

void xsurface_Destroy_Surface_Module(void) {
  if (!surface_module_gbl) return;
  // Must run before ClearState, because a set change is refused once surface_module_gbl is 0.
  if (current_set_gbl != initial_set_gbl) xsurface_Select_Surface_Set(initial_set_gbl);
  ClearState();
  ++presented_generation;
  if (VgaActive()) xbitmap_Set_VGA_Compatibility_Mode(0, 640, 480);
}

int16_t xsurface_Is_Surface_Module(void) { return surface_module_gbl; }

int16_t xsurface_Has_Surface_Set(int16_t set) {
  return surface_module_gbl && (set == VARNEL_SURFACE_VGA || set == VARNEL_SURFACE_SVGA);
}

int16_t xsurface_Get_Surface_Set(void) { return VgaActive() ? VARNEL_SURFACE_VGA : VARNEL_SURFACE_SVGA; }

// The buffer exists only if native presentation was on at creation. Without it, the VGA set still
// draws into the xvesa buffer.
static bool VgaTarget(void) { return surface_module_gbl && VgaActive() && vga_buffer_gbl; }

int16_t xsurface_Select_Surface_Set(int16_t set) {
  if (!surface_module_gbl || (set != VARNEL_SURFACE_VGA && set != VARNEL_SURFACE_SVGA)) {
    varnel_host_log(VARNEL_LOG_ERROR, "invalid Varnel surface transition to %s\n",
                    set == VARNEL_SURFACE_SVGA ? "SVGA" : "VGA");
    return 0;
  }
  // Selecting the current set again succeeds without wiping the VGA buffer or withdrawing the
  // presented frame.
  if (set == current_set_gbl) return 1;
  if (set == VARNEL_SURFACE_VGA) xbitmap_Set_VGA_Compatibility_Mode(1, VARNEL_VGA_WIDTH, VARNEL_VGA_HEIGHT);
  else xbitmap_Set_VGA_Compatibility_Mode(0, 640, 480);
  current_set_gbl = set;
  if (set == VARNEL_SURFACE_VGA && vga_buffer_gbl) std::memset(vga_buffer_gbl, 0, VARNEL_VGA_FRAME_SIZE);
  // The video flags have changed by now, so the bounds read here and the dirty mark made at the
  // end both belong to the new set.
  VarnelRect bounds;
  xsurface_Get_Logical_Bounds(&bounds);
  xio_Set_Mouse_Limits(&bounds);
  xcanvas_Invalid_Screen_Diff();
  xdirty_Max_Dirty_List();
  xsurface_Invalidate_Presentation();
  return 1;
}

VarnelBitmap* xsurface_Get_Active_Render_Bitmap(void) { return xcanvas_Get_Screen_Bitmap(); }
VarnelBitmap* xsurface_Get_Active_Diff_Bitmap(void) { return xcanvas_Get_Diff_Bitmap(); }

int16_t xsurface_Get_Active_Video_Target(VarnelVideoTarget* out) {
  if (!out) return 0;
  std::memset(out, 0, sizeof *out);
  if (VgaTarget()) {
    out->pixels = vga_buffer_gbl;
    out->width = VARNEL_VGA_WIDTH;
    out->height = VARNEL_VGA_HEIGHT;
    out->pitch = VARNEL_VGA_WIDTH;
    out->dirty = vga_dirty_gbl;
  } else {
    out->pixels = xvesa_Get_Video_Buffer();
    out->width = xvesa_Get_Video_Width();
    out->height = xvesa_Get_Video_Height();
    out->pitch = xvesa_Get_Video_Pitch();
    out->dirty = xvesa_Is_Video_Dirty();
  }
  // Bounds are filled in even when there are no pixels, so a caller that needs just the size can
  // ignore the return value.
  xrect_Set_Rect(&out->bounds, 0, 0, out->width, out->height);
  out->generation = presentation_generation_gbl;
  return out->pixels != nullptr;
}

void xsurface_Get_Logical_Bounds(VarnelRect* out) {
  if (out) xrect_Set_Rect(out, 0, 0, xbitmap_Get_Logical_Width(), xbitmap_Get_Logical_Height());
}

void xsurface_Mark_Active_Video_Dirty(void) {
  if (VgaTarget()) vga_dirty_gbl = 1;
  else xvesa_Set_Video_Dirty(1);
}

int16_t xsurface_Take_Active_Video_Dirty(void) {
  int16_t dirty;
  // Reads and clears the flag of the current target; the other target's flag keeps its value.
  if (VgaTarget()) {
    dirty = vga_dirty_gbl;
    vga_dirty_gbl = 0;
  } else {
    dirty = xvesa_Is_Video_Dirty();
    xvesa_Set_Video_Dirty(0);
  }
  return dirty;
}

void xsurface_Invalidate_Presentation(void) {
  if (!surface_module_gbl) return;
  ++presentation_generation_gbl;
  ++presented_generation;
  presented_frame_ready = 0;
  xsurface_Mark_Active_Video_Dirty();
}

uint32_t xsurface_Get_Presentation_Generation(void) { return presentation_generation_gbl; }

int16_t xsurface_Uses_Native_Vga_Presentation(void) { return native_vga_presentation && VgaTarget(); }

void xsurface_Commit_Presentation(void) {
  if (!xsurface_Uses_Native_Vga_Presentation()) return;
  // The host reads this copy, so drawing into the VGA buffer can go on without altering the frame
  // already handed out. Creation guarantees that both buffers exist or neither does.
  std::memcpy(presented_copy_gbl, vga_buffer_gbl, VARNEL_VGA_FRAME_SIZE);
  ++presented_generation;
  presented_frame_ready = 1;
}

int16_t xsurface_Get_Presented_Frame(VarnelPresentedFrame* out) {
  if (!out) return 0;
  std::memset(out, 0, sizeof *out);
  if (!xsurface_Uses_Native_Vga_Presentation() || !presented_frame_ready) return 0;
  out->pixels = presented_copy_gbl;
  out->palette = effective_palette;
  out->width = VARNEL_VGA_WIDTH;
  out->height = VARNEL_VGA_HEIGHT;
  out->pitch = VARNEL_VGA_WIDTH;
  out->pixel_format = 4;
  out->palette_format = 3;
  out->presented_generation = presented_generation;
  return 1;
}

const uint8_t* xsurface_Get_Effective_Palette(void) { return effective_palette; }

void xsurface_Reset_Effective_Palette(void) {
  ++presented_generation;
  std::memset(effective_palette, 0, sizeof effective_palette);
  presented_frame_ready = 0;
}

void xsurface_Set_Effective_Palette(const uint8_t* colours, int first, int count) {
  if (count < 1 || first > 255 || !colours) return;
  // Entries before 0 are cut from the front: first -2 with count 5 skips two colours (6 bytes) and
  // writes three from entry 0. At the other end, first 250 with count 10 is cut to 6.
  if (first < 0) {
    int skip = -first;
    if (skip >= count) return;
    colours += 3 * skip;
    count -= skip;
    first = 0;
  }
  if (count > 256 - first) count = 256 - first;
  uint8_t* target = effective_palette + 3 * first;
  // Resending identical colours does not raise the generation, so the host sees no false change.
  if (std::memcmp(target, colours, 3 * (size_t)count) == 0) return;
  // The source may overlap the palette, for instance when it points into the array returned by
  // xsurface_Get_Effective_Palette.
  std::memmove(target, colours, 3 * (size_t)count);
  if (presented_frame_ready) ++presented_generation;
}

uint64_t xsurface_Presented_Generation(void) { return presented_generation; }

void xsurface_Set_Presented_Frame_Ready(int ready) { presented_frame_ready = ready; }

int16_t varnel_port_Set_Native_Vga_Presentation(int16_t on) {
  // Creation allocates the two VGA buffers according to this setting, so it cannot change while
  // the module exists.
  if (surface_module_gbl) return 0;
  native_vga_presentation = on != 0;
  return 1;
}
