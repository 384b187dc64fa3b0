// The canvas module's copies to video: a whole rectangle, a block to another
// position, or only the frame's dirty rectangles, from the drawing canvas to
// the active video target; and the optional screen diff copy that mirrors
// what was last copied to video, so that a dialog can put back the picture
// under itself. The diff copy is only made when it is switched on before the
// canvas is created, which nothing in this program does: every diff copy
// then does nothing and callers take their other path.
#pragma once
#include <cstdint>

#include "varnel/xbitmap.h"
#include "varnel/xrect.h"

void xcanvas_Enable_Screen_Diff(void);
void xcanvas_Disable_Screen_Diff(void);
void xcanvas_Invalid_Screen_Diff(void);
int16_t xcanvas_Valid_Screen_Diff(void);
int16_t xcanvas_Is_Screen_Diff(void);
int16_t xcanvas_Is_Screen_Diff_Used(void);
int16_t xcanvas_Is_Screen_Diff_Valid(void);
// The diff bitmap, or null when there is none.
VarnelBitmap* xcanvas_Get_Diff_Bitmap(void);

void xcanvas_Copy_Screen_Portion_To_Diff(int16_t x, int16_t y, int16_t width, int16_t height);
void xcanvas_Copy_Diff_Portion_To_Screen(int16_t x, int16_t y, int16_t width, int16_t height);
void xcanvas_Copy_Screen_To_Diff(void);
void xcanvas_Copy_Diff_To_Screen(void);

void xcanvas_Copy_Screen_To_Video(const VarnelRect* rect);
void xcanvas_Copy_Screen_Portion_To_Video(int16_t video_x, int16_t video_y, int16_t canvas_x, int16_t canvas_y,
                                          int16_t width, int16_t height);
void xcanvas_Copy_Dirty_Screen_To_Video(const VarnelRect* rect);
// Pushes the fade-to-video task over the logical screen; 0 when the task stack is full.
int16_t xcanvas_Push_Fade_Screen_To_Video_Task(int16_t refresh);
