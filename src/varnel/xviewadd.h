// View operations and the view task, the task that runs a screen: once per
// frame budget it polls the input, updates the view's films, actors and
// sounds, erases and draws the frame, waits for the budget, hands the frame
// to video with any running fade and presents, until the exit code or the
// error flag is set.
//
// Sub-dialogs that the screen schedules are pushed at the task's
// checkpoints; their completion handlers run when the dialog task has popped.
#pragma once
#include <cstdint>

#include "varnel/task.h"
#include "varnel/xdialog.h"
#include "varnel/xrect.h"

enum : int32_t {
  VARNEL_VIEW_PHASE_DRAW = 0,
  VARNEL_VIEW_PHASE_BUDGET = 1,
  VARNEL_VIEW_PHASE_PRESENTED = 2,
  VARNEL_VIEW_PHASE_SUB_DIALOG = 3,
};

// The view task's state block.
struct VarnelViewTaskState {
  int32_t phase;
  VarnelDialogHandler sub_handler;
  void* sub_context;
};

extern const VarnelTaskOps viewadd_task_vt;

// Pushes the view task (phase 0), resets the view clock, unpauses the view
// and flushes the input; 0 (nothing pushed) with a full task stack.
int16_t xviewadd_Push_Handle_View_Task(void);

// Places an object rect in view frame `index`: 0 when its z-plane lies
// outside the frame's range; else the placed rect (offset by the frame's
// top-left minus its scroll) and its clip to the frame, 1 when not empty.
int16_t xviewadd_Clip_Object_To_View(int16_t index, int16_t z_plane, const VarnelRect* object, VarnelRect* placed,
                                     VarnelRect* clipped);
void xviewadd_Update_View(int32_t view_time);
void xviewadd_User_View(int32_t view_time);
void xviewadd_Update_End_View(void);
// The erase stage: the whole clip frame with global erase, else the clipped
// rect of every frame whose erase bit is set.
void xviewadd_Clear_View(void);
void xviewadd_Draw_View(void);
void xviewadd_Redraw_View(void);
void xviewadd_Draw_View_Under_Dialog(void);
void xviewadd_Draw_View_Debug(void);

VarnelTaskStepResult viewadd_task_step(void* state);
void viewadd_task_end(void* state);
void viewadd_task_service_wait(void* state);
int64_t viewadd_task_next_wake_delay_us(void* state);
