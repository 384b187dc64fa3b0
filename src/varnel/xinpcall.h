// The passes over input lists: events (mouse and keys delivered to update
// functions, with a capture so that a pressed input keeps receiving events
// until its button is released), user calls and drawing.
#pragma once
#include <cstdint>

#include "varnel/xinput.h"

// Capture states.
enum : int16_t {
  VARNEL_CAPTURE_IDLE = 0,
  VARNEL_CAPTURE_LEFT = 1,
  VARNEL_CAPTURE_RIGHT = 2,
  VARNEL_CAPTURE_LEFT_IGNORED = 3,
  VARNEL_CAPTURE_RIGHT_IGNORED = 4,
};

void xinpcall_Update_Inputs(VarnelInput* list);
void xinpcall_User_Inputs(VarnelInput* list, int32_t time);
void xinpcall_Draw_Inputs(VarnelInput* list, const VarnelRect* parent_rect, const VarnelRect* parent_clip,
                          int16_t refresh);
void xinpcall_Draw_Input_Layer(VarnelInput* list, const VarnelRect* parent_rect, const VarnelRect* parent_clip,
                               int16_t refresh);
void xinpcall_Clear_Active_Input(void);
int16_t xinpcall_Get_Active_State(void);
VarnelInput* xinpcall_Get_Active_Input(void);
void xinpcall_Get_Input_Parent_Frame(const VarnelRect* parent_rect, const VarnelRect* parent_clip, VarnelRect* rect,
                                     VarnelRect* clip);
// In: the parent's rect and clip; out: the input's aligned and clipped rects.
int16_t xinpcall_Clip_Input_To_Frame(const VarnelInput* input, VarnelRect* rect, VarnelRect* clip);
