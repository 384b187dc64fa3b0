// Views: the stage of the running screen. Up to four view frames (each with
// a z-range, a scroll position and speed, erase and copy bits), the clip
// frame that bounds them, the view clock and the per-frame update function.
// Frame indexes outside 0..3 are ignored (with a log line).
#pragma once
#include <cstdint>

#include "varnel/xrect.h"

typedef void (*VarnelViewUpdateFunction)(int32_t view_time);

enum : int16_t { VARNEL_VIEW_FRAMES = 4, VARNEL_VIEW_ERASE = 0x1, VARNEL_VIEW_COPY = 0x2 };

struct VarnelView {
  void* system_inputs;  // head of the input-widget list
  void* dialogs;        // head of the dialog list
  VarnelRect frames[4];
  int16_t z_low[4];
  int16_t z_high[4];
  int16_t scroll_x[4];
  int16_t scroll_y[4];
  int16_t scroll_speed_x[4];
  int16_t scroll_speed_y[4];
  int16_t scroll_hold[4];
  int16_t frame_flags[4];
  VarnelRect input_frame;
  VarnelRect clip_frame;
  int32_t view_time;
  int16_t refresh;
  int16_t refresh_films;
  int16_t refresh_actors;
  int16_t refresh_inputs;
  int16_t refresh_dialogs;
  int16_t global_erase;
  int16_t paused;
  int16_t pause_countdown;
  VarnelViewUpdateFunction update_function;
  void (*dialog_update_function)(void);
};

void xview_Create_View_Module(void);
void xview_Destroy_View_Module(void);
void xview_Init_View(VarnelView* view);
VarnelView* xview_Alloc_View(void);
void xview_Free_View(VarnelView* view);
void xview_Free_All_From_View(VarnelView* view);
void xview_Set_Current_View(VarnelView* view);
VarnelView* xview_Get_Current_View(void);

// Frames of the current view.
void xview_Set_View_Frame(int16_t index, const VarnelRect* rect);
void xview_Get_View_Frame(int16_t index, VarnelRect* out);
int16_t xview_Get_View_Clip_Frame(int16_t index, VarnelRect* out);
void xview_Set_Full_View_Clip_Frame(const VarnelRect* rect);
void xview_Get_Full_View_Clip_Frame(VarnelRect* out);
void xview_Restore_Full_View_Clip_Frame(void);
void xview_Set_View_ZPlane(int16_t index, int16_t low, int16_t high);
void xview_Get_View_ZPlane(int16_t index, int16_t* low, int16_t* high);
void xview_Set_View_Pos(int16_t index, int16_t x, int16_t y);
void xview_Get_View_Pos(int16_t index, int16_t* x, int16_t* y);
void xview_Set_View_Speed(int16_t index, int16_t dx, int16_t dy);
void xview_Get_View_Speed(int16_t index, int16_t* dx, int16_t* dy);
void xview_Origin_To_View(int16_t index, int16_t* x, int16_t* y);
void xview_View_To_Origin(int16_t index, int16_t* x, int16_t* y);
void xview_Move_View(void);

void xview_Set_View_Update_Function(VarnelViewUpdateFunction function);
VarnelViewUpdateFunction xview_Get_View_Update_Function(void);
void xview_Clear_View_Update_Function(void);
void xview_Refresh_View(void);

int16_t xview_Is_View_Erase(int16_t index);
void xview_Enable_View_Erase(int16_t index);
void xview_Disable_View_Erase(int16_t index);
void xview_Enable_Global_View_Erase(void);
void xview_Disable_Global_View_Erase(void);
void xview_Enable_All_View_Erase(void);
void xview_Disable_All_View_Erase(void);
int16_t xview_Is_View_Copy(int16_t index);
void xview_Enable_View_Copy(int16_t index);
void xview_Disable_View_Copy(int16_t index);

// 0 without a current view.
int32_t xview_Get_View_Time(void);
void xview_ResetLegacySceneState(void);

// The current view when `index` names one of its four frames, else null
// (an index outside 0..3 is logged).
VarnelView* xview_Frame_View(int16_t index);
