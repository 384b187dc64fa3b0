// 8-bit bitmaps: indexed pixel buffers with a size, a clip rectangle and a
// transparency flag, the copies between them, and the indexed blitter that
// moves canvas pixels to video. This module also keeps the logical screen
// size (640x480, or 320x200 in VGA-compatibility mode) and the video flags.
#pragma once
#include <cstddef>
#include <cstdint>

#include "varnel/xrect.h"

// The pitch of a bitmap is its width.
struct VarnelBitmap {
  uint8_t* pixels;  // null when unallocated
  int32_t offset;   // added to pixels whenever the bitmap is locked
  VarnelRect clip;  // what copies may read or write
  int16_t width;
  int16_t height;
  uint8_t flags;
  uint8_t transparent;  // 1: copies out of this bitmap skip colour 0
};

enum : uint16_t { VARNEL_VIDEO_VGA_COMPATIBLE = 0x0002 };

// Raster modes of the blitter (bits 1 to 3 of its mode argument).
enum : int16_t { VARNEL_RASTER_PLAIN = 0, VARNEL_RASTER_DOUBLE = 2 };

// Allocation: 1 on success (contents undefined, offset 0, full clip); on
// failure every field is cleared and the result is 0.
int16_t xbitmap_Alloc_System_Bitmap(VarnelBitmap* bitmap, int16_t width, int16_t height);
int16_t xbitmap_Alloc_Bitmap(VarnelBitmap* bitmap, int16_t width, int16_t height);
int16_t xbitmap_Alloc_Trans_System_Bitmap(VarnelBitmap* bitmap, int16_t width, int16_t height);
int16_t xbitmap_Alloc_Trans_Bitmap(VarnelBitmap* bitmap, int16_t width, int16_t height);
int16_t xbitmap_Alloc_Extra_System_Bitmap(VarnelBitmap* bitmap, int16_t width, int16_t height, int32_t extra);
int16_t xbitmap_Alloc_Extra_Bitmap(VarnelBitmap* bitmap, int16_t width, int16_t height, int32_t extra);
int16_t xbitmap_Alloc_Extra_Trans_System_Bitmap(VarnelBitmap* bitmap, int16_t width, int16_t height, int32_t extra);
int16_t xbitmap_Alloc_Extra_Trans_Bitmap(VarnelBitmap* bitmap, int16_t width, int16_t height, int32_t extra);
void xbitmap_Init_Bitmap(VarnelBitmap* bitmap);
void xbitmap_Free_Bitmap(VarnelBitmap* bitmap);

uint8_t* xbitmap_Lock_Bitmap(VarnelBitmap* bitmap);
uint8_t* xbitmap_Lock_Bitmap_Line(VarnelBitmap* bitmap, int16_t row);
void xbitmap_Unlock_Bitmap(void);

void xbitmap_Set_Bitmap_Clipping(VarnelBitmap* bitmap, const VarnelRect* rect);
void xbitmap_Max_Bitmap_Clipping(VarnelBitmap* bitmap);
void xbitmap_Get_Bitmap_Clipping(const VarnelBitmap* bitmap, VarnelRect* out);
int16_t xbitmap_Clip_Rect_To_Bitmap(const VarnelBitmap* bitmap, VarnelRect* rect);
void xbitmap_Set_Bitmap_Offset(VarnelBitmap* bitmap, int32_t offset);
int32_t xbitmap_Get_Bitmap_Offset(const VarnelBitmap* bitmap);
void xbitmap_Erase_Bitmap(VarnelBitmap* bitmap);

// Copies, destination first; 1 when something was copied.
int16_t xbitmap_Copy_Bitmap(VarnelBitmap* destination, const VarnelBitmap* source, int16_t x, int16_t y);
int16_t xbitmap_Copy_Bitmap_Portion(VarnelBitmap* destination, const VarnelBitmap* source, const VarnelRect* rect,
                                    int16_t x, int16_t y);
int16_t xbitmap_Copy_Bitmap_Offset_Clip(VarnelBitmap* destination, const VarnelBitmap* source, int16_t x, int16_t y);
int16_t xbitmap_Copy_Bitmap_Clip(VarnelBitmap* destination, const VarnelBitmap* source, int16_t x, int16_t y);
// The unclipped core: rows of the destination rect's size from the source
// rect's top-left. Rects outside either bitmap are cut to it.
void xbitmap_Copy_Bitmap_Rect(VarnelBitmap* destination, const VarnelBitmap* source, const VarnelRect* destination_rect,
                              const VarnelRect* source_rect);
void xbitmap_Copy_Bitmap_Data(int32_t destination_pitch, int16_t rows, int32_t length, int32_t source_pitch,
                              uint8_t* destination, const uint8_t* source);
void xbitmap_Copy_Trans_Bitmap_Data(int32_t destination_pitch, int16_t rows, int32_t length, int32_t source_pitch,
                                    uint8_t* destination, const uint8_t* source);

// Copies a width x height block of source pixels to (x, y) of the
// destination, clipped to the logical screen and to the destination's own
// size (its pitch and height). Mode 2 doubles every pixel and centres the
// doubled rows vertically.
void Raster_BlitIndexed8Clipped(uint8_t* destination, int32_t destination_pitch, int32_t destination_height,
                                const uint8_t* source, int32_t width, int32_t height, int32_t source_pitch, int32_t x,
                                int32_t y, int32_t mode);

// The logical screen and the VGA-compatibility bit.
void xbitmap_Set_VGA_Compatibility_Mode(int16_t on, int16_t width, int16_t height);
int16_t xbitmap_Get_Logical_Width(void);
int16_t xbitmap_Get_Logical_Height(void);
uint16_t xbitmap_Get_Video_Flags(void);
// Back to 640x480 without the VGA bit (and without telling the host).
void xbitmap_Reset_Logical_Screen(void);
