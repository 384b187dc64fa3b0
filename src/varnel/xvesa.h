// Video modes and copies to video. Screens ask for the VGA mode 0x13
// (320x200) or the VESA mode 0x101 (640x480, 8-bit) and copy their canvases
// into video memory: either the software backend (a 640x480 byte buffer of
// the framework's own) or the platform backend (a host surface that the
// framework locks around each access; the host binds the buffer and pitch on
// every lock). The host's video mode is always 0x101; a 320x200 mode is the
// logical screen size 320x200 with the VGA surface set.
#pragma once
#include <cstdint>

#include "varnel/xbitmap.h"
#include "varnel/xrect.h"
#include "varnel/xsurface.h"

enum : uint16_t { VARNEL_MODE_VGA = 0x13, VARNEL_MODE_VESA = 0x101 };
enum : int16_t { VARNEL_BACKEND_SOFTWARE = 0, VARNEL_BACKEND_PLATFORM = 1 };

int16_t varnel_port_Set_Initial_Video_Backend(int16_t backend);
// 1 when the mode was set.
int16_t xvesa_Create_Vesa_Module(uint16_t mode);
void xvesa_Destroy_VESA_Module(void);
int16_t xvesa_Is_Vesa_Module(void);
int16_t varnel_port_Select_Video_Backend(int16_t backend, uint16_t mode);
int16_t varnel_port_Uses_Platform_Video(void);
int16_t varnel_port_Present_Platform_Video(void);
// 0 on success, the mode number when the software buffer could not be allocated.
uint16_t xvesa_Set_VESA_Mode_Internal(uint16_t mode);
uint16_t xvesa_Enter_VESA_Mode(uint16_t mode);

uint8_t* xvesa_Get_Video_Buffer(void);
void xvesa_Set_Video_Buffer(uint8_t* pixels);
void xvesa_Set_Platform_Pitch(int16_t pitch);
int16_t xvesa_Get_Video_Width(void);
int16_t xvesa_Get_Video_Height(void);
int16_t xvesa_Get_Video_Pitch(void);
void xvesa_Get_Video_Rect(VarnelRect* out);
int16_t xvesa_Is_Video_Dirty(void);
void xvesa_Set_Video_Dirty(int16_t dirty);
uint32_t xvesa_Get_Linear_Buffer_Size(void);
void xvesa_Set_Linear_Buffer_Size(uint32_t size);
const void* xvesa_Get_Vesa_Mode_Struct(void);  // null

// Fills the target; non-zero when the host surface was locked for it.
int16_t xvesa_Begin_Video_Access(VarnelVideoTarget* target);
void xvesa_End_Video_Access(int16_t locked);
void xvesa_Erase_Video(uint8_t colour);

// Direction non-zero: the bitmap's rect to the target at (x, y); 0: the
// target's pixels at (x, y) back into the rect. Both are kept inside the
// bitmap and the target.
void xvesa_Copy_Bitmap_Video(VarnelBitmap* bitmap, const VarnelRect* rect, int16_t x, int16_t y, int16_t direction);
int16_t xvesa_Copy_Bitmap_Portion_To_Video(VarnelBitmap* bitmap, const VarnelRect* rect, int16_t x, int16_t y);
int16_t xvesa_Copy_Video_Portion_To_Bitmap(VarnelBitmap* bitmap, const VarnelRect* rect, int16_t x, int16_t y);
int16_t xvesa_Copy_Bitmap_Clip_To_Video(VarnelBitmap* bitmap, int16_t x, int16_t y);
int16_t xvesa_Copy_Diff_Bitmap_Portion_To_Video(const VarnelBitmap* new_bitmap, VarnelBitmap* old_bitmap,
                                                const VarnelRect* rect, int16_t x, int16_t y);
// Returns 1 when any pixel changed.
int16_t xvesa_Copy_Diff_Bitmap_Video(const VarnelBitmap* new_bitmap, VarnelBitmap* old_bitmap, const VarnelRect* rect,
                                     int16_t x, int16_t y);
void xvesa_Copy_Bitmap_Video_Data(int16_t rows, int16_t width, int32_t destination_pitch, int32_t source_pitch,
                                  uint8_t* destination, const uint8_t* source, int16_t transparent);
// Writes only differing pixels, into the destination and the old copy; 1 when any changed.
int16_t xvesa_Copy_Diff_Bitmap_Data(int16_t rows, int16_t width, int32_t destination_pitch, int32_t source_pitch,
                                    uint8_t* destination, const uint8_t* source, uint8_t* old);
