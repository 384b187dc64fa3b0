// Surfaces and the presented frame. The two front ends draw at two
// resolutions: surface set 1 (SVGA, 640x480) and set 0 (VGA, 320x200, while
// the VGA-compatibility bit of the video flags is on). This module knows
// which set is active and where the active video target lies (the video
// buffer, or a 320x200 VGA frame buffer with native VGA presentation), hands
// the host a finished 320x200 indexed frame with its palette once per
// presented frame, and keeps the effective palette: the colours last sent to
// the host.
#pragma once
#include <cstdint>

#include "varnel/xbitmap.h"
#include "varnel/xrect.h"

enum : int16_t { VARNEL_SURFACE_VGA = 0, VARNEL_SURFACE_SVGA = 1 };
enum : int32_t { VARNEL_VGA_WIDTH = 320, VARNEL_VGA_HEIGHT = 200, VARNEL_VGA_FRAME_SIZE = 64000 };

struct VarnelVideoTarget {
  uint8_t* pixels;
  int16_t width;
  int16_t height;
  int16_t pitch;
  VarnelRect bounds;  // 0, 0, width, height
  uint32_t generation;
  int16_t dirty;
};

struct VarnelPresentedFrame {
  const uint8_t* pixels;   // the presented copy of the VGA frame buffer
  const uint8_t* palette;  // the effective palette, 256 x (red, green, blue), 0 to 63
  int32_t width;           // 320
  int32_t height;          // 200
  int32_t pitch;           // 320
  int32_t pixel_format;    // 4
  int32_t palette_format;  // 3
  uint64_t presented_generation;
};

int16_t xsurface_Create_Surface_Module(void);
void xsurface_Destroy_Surface_Module(void);
int16_t xsurface_Is_Surface_Module(void);
int16_t xsurface_Has_Surface_Set(int16_t set);
int16_t xsurface_Get_Surface_Set(void);
int16_t xsurface_Select_Surface_Set(int16_t set);
VarnelBitmap* xsurface_Get_Active_Render_Bitmap(void);
VarnelBitmap* xsurface_Get_Active_Diff_Bitmap(void);
int16_t xsurface_Get_Active_Video_Target(VarnelVideoTarget* out);
void xsurface_Get_Logical_Bounds(VarnelRect* out);
void xsurface_Mark_Active_Video_Dirty(void);
int16_t xsurface_Take_Active_Video_Dirty(void);
void xsurface_Invalidate_Presentation(void);
uint32_t xsurface_Get_Presentation_Generation(void);
int16_t xsurface_Uses_Native_Vga_Presentation(void);
void xsurface_Commit_Presentation(void);
int16_t xsurface_Get_Presented_Frame(VarnelPresentedFrame* out);

const uint8_t* xsurface_Get_Effective_Palette(void);  // 256 x (red, green, blue), 0 to 63
void xsurface_Reset_Effective_Palette(void);
void xsurface_Set_Effective_Palette(const uint8_t* colours, int first, int count);
uint64_t xsurface_Presented_Generation(void);
// Marks whether a presented frame is ready (set by a presentation commit).
void xsurface_Set_Presented_Frame_Ready(int ready);

// Chosen by the host before the module is created; refused (0) afterwards.
int16_t varnel_port_Set_Native_Vga_Presentation(int16_t on);
