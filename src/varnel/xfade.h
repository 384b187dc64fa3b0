// Fades, wipes and the fade task. Every picture of the front end reaches
// video through the fade task, pushed once per view frame: it copies the
// frame's changes to video and advances any running transition. A transition
// has two independent halves: a wipe, which decides which part of the new
// picture is copied to video at each step and where, and a palette fade,
// which blends the screen palette between the source palette, the
// destination palette and the fade colour. A synchronous fade locks the view:
// the fade task stays on the stack until the fade's lock end and steps each
// time it runs.
#pragma once
#include <cstdint>

#include "varnel/xrect.h"

// Timed texts: subtitles and captions shown over a span of view frames.
// The fade task draws the due texts once per view frame after saving the
// pixels underneath; the view task puts those pixels back after the frame
// was presented, so a text never becomes part of the picture. Colour 16
// marks a caption that fades in and out over a palette ramp and is centred
// on a 320-pixel screen; other colours are speech, which the player can
// switch off.
enum : int16_t { VARNEL_TIMED_TEXT_MAX = 6, VARNEL_TIMED_TEXT_CAPTION = 16 };

struct VarnelTimedText {
  const char* text;  // the caller's string, valid until the texts are cleared
  int16_t start;     // first view frame
  int16_t end;       // last view frame; nothing is drawn on it
  int16_t font;      // font ID
  int16_t x, y;
  int16_t colour;
};

// Ignored when six texts are held.
void xfade_AddTimedText(const char* text, int16_t start, int16_t end, int16_t font, int16_t x, int16_t y,
                        int16_t colour);
void xfade_ClearTimedText(void);
void xfade_SetSpeechTextEnabled(int16_t enabled);
int16_t xfade_Get_Timed_Text_Count(void);
// Draws the texts due at view time `now` (saving the background of the last
// one drawn) and encloses their rectangles in `text_rect` when given.
void xfade_Draw_Timed_Text(int32_t now, VarnelRect* text_rect);
void xfade_RestoreTimedTextBackground(void);
void xfade_Invalidate_Timed_Text_Background(void);

struct VarnelFade {
  uint8_t slot_type[4];
  int16_t slot_delay[4];
  int16_t slot_sync[4];
  int16_t slot_step[4];
  int16_t slot_length[4];
  uint8_t full_type;
  int16_t full_delay, full_sync, full_step, full_length;
  uint8_t palette_kind;  // 1 to 5; 0 none
  int16_t palette_delay, palette_sync, palette_step, palette_length;
  uint8_t colour[3];
};

void xfade_Create_Fade_Module(void);
void xfade_Destroy_Fade_Module(void);
VarnelFade* xfade_Get_Fade(void);
int16_t xfade_Calc_Fade_Length(int16_t type);
void xfade_Start_Fade(int16_t slot, int16_t type, int16_t palette_kind, int16_t destination_set, int16_t delay,
                      int16_t sync);
void xfade_Start_Full_Fade(int16_t type, int16_t palette_kind, int16_t destination_set, int16_t delay, int16_t sync);
void xfade_Start_Color_Fade(int16_t palette_kind, int16_t destination_set, int16_t length, int16_t delay,
                            int16_t sync);
void xfade_Set_Fade_Color(uint8_t red, uint8_t green, uint8_t blue);
int16_t xfade_Fade_Active(void);
int16_t xfade_Trans_Fade_Active(void);
int16_t xfade_Is_Fade_Step(int16_t type, int16_t sync, int16_t delay, int32_t current, int32_t start);
int16_t xfade_Is_Fade_Delay_Step(int16_t type, int16_t delay, int32_t current, int32_t start);
// The bookkeeping of one fade task's wipe steps (full fade and view slots):
// delays count down on the task's first frame, steps advance by the delay and
// sync rule, and a wipe whose step passes its length ends. The copies to
// video that go with each step belong to the fade task.
void xfade_Step_Wipe_Counters(int32_t current, int32_t start);
// One palette-fade step for a fade task at view time `current` pushed at `start`.
void xfade_Fade_To_Video_Palette(int32_t current, int32_t start);

VarnelFade* xfade_Alloc_Fade(void);
void xfade_Free_Fade(VarnelFade* fade);
// start = the view time; end = the last view time the next fade task covers.
void xfade_Calc_Fade_Lock_Time(int32_t* end, int32_t* start);
// cursor mode 1: bring the cursor to the front at the end; 2: restore it after a fade.
// 0 when the task stack is full.
int16_t xfade_Push_Fade_To_Video_Screen_Task(const VarnelRect* rect, int16_t plain_copy, int16_t cursor_mode,
                                             int16_t refresh);
// One wipe step of a rectangle; returns 1 when a frame was presented.
int16_t xfade_Fade_Copy_To_Video(const VarnelRect* rect, int16_t type, int16_t step, int16_t length,
                                 int16_t not_last);
// The wipe geometry: the canvas rectangle to copy and where it lands on
// video. Returns 1 for the types that copy nothing (23 to 25), else 0.
int16_t compute_wipe_rect(VarnelRect* out, const VarnelRect* rect, int16_t type, int16_t step, int16_t length,
                          int16_t not_last, int16_t* video_x, int16_t* video_y);
// Frames presented by fade steps so far.
uint32_t xfade_Get_Present_Serial(void);
