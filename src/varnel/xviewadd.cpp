/*
 * Runs a screen as a task whose state block holds the phase to do next. The draw phase updates,
 * erases and draws; the budget phase waits for the frame's time and pushes the fade task; the
 * presented phase shows the result and advances the view clock. A scheduled sub-dialog breaks in
 * at checkpoints between these stages, and its handler runs in a fourth phase that leads back to
 * drawing. The current view is fetched anew at each step, and a step that finds none ends the
 * task.
 */
#include "varnel/xviewadd.h"

#include "varnel/host.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xdirty.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xfilm.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpal.h"
#include "varnel/xsound.h"
#include "varnel/xtimer.h"
#include "varnel/xvesa.h"
#include "varnel/xview.h"

// The state lives in the fixed-size block that the task stack hands out, so a struct that outgrows
// it has to stop the build.
static_assert(sizeof(VarnelViewTaskState) <= VARNEL_TASK_STATE_SIZE);

const VarnelTaskOps viewadd_task_vt = {&viewadd_task_step, &viewadd_task_end, &viewadd_task_service_wait,
                                       &viewadd_task_next_wake_delay_us};

// The sub-dialog fields get no value here because PushPendingSubDialog fills them before phase 3
// is entered. Without a current view the task is still pushed, and its first step ends it.
int16_t xviewadd_Push_Handle_View_Task(void) {
  VarnelViewTaskState* state = static_cast<VarnelViewTaskState*>(varnel_task_push(&viewadd_task_vt));
  if (!state) return 0;
  state->phase = VARNEL_VIEW_PHASE_DRAW;
  if (VarnelView* view = xview_Get_Current_View()) {
    view->view_time = 0;
    view->paused = 0;
    view->pause_countdown = 0;
  }
  xio_Flush_Input();
  return 1;
}

int16_t xviewadd_Clip_Object_To_View(int16_t index, int16_t z_plane, const VarnelRect* object, VarnelRect* placed,
                                     VarnelRect* clipped) {
  VarnelView* v = xview_Frame_View(index);
  // The null test comes first, since `index` may be used on the arrays only once xview_Frame_View
  // has accepted it. Both ends of the z range belong to the frame.
  if (!v || !object || z_plane < v->z_low[index] || z_plane > v->z_high[index]) return 0;
  VarnelRect p = *object;
  // With a frame left of 10 and a scroll of 30 the offset is -20, so an object at 50 lands at 30.
  xrect_Offset_Rect(&p, (int16_t)(v->frames[index].left - v->scroll_x[index]),
                    (int16_t)(v->frames[index].top - v->scroll_y[index]));
  VarnelRect clip;
  xview_Get_View_Clip_Frame(index, &clip);
  VarnelRect c = p;
  int16_t result = xrect_Clip_Rect(&c, &clip);
  // Both rects are written even when the clip leaves nothing and the result is 0; after the early
  // return above they are untouched.
  if (placed) *placed = p;
  if (clipped) *clipped = c;
  return result;
}

// Same stages in the same order as the first half of DrawPhase, but without its sub-dialog
// checkpoint, so a change of order belongs in both places.
void xviewadd_Update_View(int32_t view_time) {
  xview_Move_View();
  xtimer_Often();
  xinput_Update_System_Inputs();
  xtimer_Often();
  xfilm_Update_Films(view_time);
  xtimer_Often();
  xactor_Update_Actors(view_time);
  xtimer_Often();
}

void xviewadd_User_View(int32_t view_time) {
  xinput_User_System_Inputs(view_time);
  xtimer_Often();
  xfilm_User_Films(view_time);
  xfilm_Check_Film_ZPlanes();
  xtimer_Often();
  xactor_User_Actors(view_time);
  xactor_Check_Actor_ZPlanes();
  xtimer_Often();
  xsound_User_Sounds(view_time);
  xsound_Free_User_Sounds(xsound_Ask_Sound_List());
  xtimer_Often();
}

void xviewadd_Update_End_View(void) {
  VarnelView* view = xview_Get_Current_View();
  if (view && view->update_function) view->update_function(view->view_time);
}

void xviewadd_Clear_View(void) {
  VarnelView* view = xview_Get_Current_View();
  if (!view) return;
  if (view->global_erase) {
    VarnelRect rect = view->clip_frame;
    xcanvas_Erase_Canvas_Rect(&rect);
    return;
  }
  // Erases frame by frame; a frame whose clip call returns 0 is skipped even with its erase bit
  // set.
  for (int16_t i = 0; i < VARNEL_VIEW_FRAMES; ++i) {
    VarnelRect rect;
    if ((view->frame_flags[i] & VARNEL_VIEW_ERASE) && xview_Get_View_Clip_Frame(i, &rect))
      xcanvas_Erase_Canvas_Rect(&rect);
  }
}

void xviewadd_Draw_View(void) {
  xfilm_Draw_System_Films();
  xtimer_Often();
  xactor_Draw_System_Actors();
  xtimer_Often();
  xinput_Draw_System_Inputs();
  xtimer_Often();
  xdialog_Draw_System_Dialogs();
  xtimer_Often();
}

void xviewadd_Redraw_View(void) {
  if (VarnelView* view = xview_Get_Current_View()) {
    view->refresh_films = view->refresh_actors = 1;
    view->refresh_inputs = view->refresh_dialogs = 1;
  }
  xviewadd_Draw_View();
}

// Leaves out the dialogs, both the refresh flag and the drawing, unlike xviewadd_Redraw_View.
void xviewadd_Draw_View_Under_Dialog(void) {
  if (VarnelView* view = xview_Get_Current_View())
    view->refresh_films = view->refresh_actors = view->refresh_inputs = 1;
  xfilm_Draw_System_Films();
  xtimer_Often();
  xactor_Draw_System_Actors();
  xtimer_Often();
  xinput_Draw_System_Inputs();
  xtimer_Often();
}

void xviewadd_Draw_View_Debug(void) { xcanvas_Max_Drawing_Canvas_Clip(); }

// A checkpoint: pushes a sub-dialog that was scheduled and keeps its handler
// for phase 3; the dialog task, now on top, runs next.
static bool PushPendingSubDialog(VarnelViewTaskState* state) {
  VarnelDialogHandler handler = nullptr;
  void* context = nullptr;
  if (!xdialog_Try_Push_Pending_Sub_Dialog(&handler, &context)) return false;
  // State changes only after a successful push, so callers may go on with their phase when the
  // result is false. The handler is stored because it runs in a later step.
  state->sub_handler = handler;
  state->sub_context = context;
  state->phase = VARNEL_VIEW_PHASE_SUB_DIALOG;
  return true;
}

// A checkpoint that fires abandons the rest of the pass. The phase after the handler is DRAW
// again, so the pass restarts from the input poll with the same view_time.
static VarnelTaskStepResult DrawPhase(VarnelViewTaskState* state, VarnelView* view) {
  xio_Poll_Input();
  if (PushPendingSubDialog(state)) return VARNEL_TASK_AGAIN;
  // A paused view skips the updates but is still erased, drawn and presented.
  if (!view->paused) {
    xview_Move_View();
    xtimer_Often();
    xinput_Update_System_Inputs();
    xtimer_Often();
    if (PushPendingSubDialog(state)) return VARNEL_TASK_AGAIN;
    xfilm_Update_Films(view->view_time);
    xtimer_Often();
    xactor_Update_Actors(view->view_time);
    xtimer_Often();
    xinput_User_System_Inputs(view->view_time);
    xtimer_Often();
    if (PushPendingSubDialog(state)) return VARNEL_TASK_AGAIN;
    xfilm_User_Films(view->view_time);
    xfilm_Check_Film_ZPlanes();
    xtimer_Often();
    xactor_User_Actors(view->view_time);
    xactor_Check_Actor_ZPlanes();
    xtimer_Often();
    xsound_User_Sounds(view->view_time);
    xsound_Free_User_Sounds(xsound_Ask_Sound_List());
    xtimer_Often();
  }
  if (PushPendingSubDialog(state)) return VARNEL_TASK_AGAIN;
  xviewadd_Clear_View();
  if (view->refresh) {
    xdirty_Max_Dirty_List();
    xviewadd_Redraw_View();
  } else {
    xviewadd_Draw_View();
  }
  // Cleared only once the frame is drawn: a pass cut short at a checkpoint keeps the request for
  // the next one.
  view->refresh = 0;
  xcanvas_Max_Drawing_Canvas_Clip();
  state->phase = VARNEL_VIEW_PHASE_BUDGET;
  return VARNEL_TASK_AGAIN;
}

static VarnelTaskStepResult BudgetPhase(VarnelViewTaskState* state) {
  // Waiting leaves the phase as it is, so the next step asks again and the frame is committed
  // once, when the budget is over.
  if (xtimer_Frame_Budget_Pending()) return VARNEL_TASK_WAIT;
  xtimer_Commit_Frame();
  state->phase = VARNEL_VIEW_PHASE_PRESENTED;
  // The fade task, pushed above, copies the frame's changes to video and
  // advances any fade; this task carries on once it has popped.
  xcanvas_Push_Fade_Screen_To_Video_Task(0);
  return VARNEL_TASK_AGAIN;
}

static VarnelTaskStepResult PresentedPhase(VarnelViewTaskState* state, VarnelView* view) {
  if (!view->paused) {
    xpal_Cycle_Screen();
    xviewadd_Update_End_View();
    // Counts after the update function has run, so that function sees the same time as the frame's
    // films and actors: 0 for the first frame, then 1.
    view->view_time++;
  }
  varnel_port_Present_Platform_Video();
  xfade_RestoreTimedTextBackground();
  varnel_host_frontend_audio_pump();
  // A successful push has already set the sub-dialog phase, which must not be overwritten with
  // DRAW.
  if (!PushPendingSubDialog(state)) state->phase = VARNEL_VIEW_PHASE_DRAW;
  return VARNEL_TASK_PRESENTED;
}

static VarnelTaskStepResult SubDialogPhase(VarnelViewTaskState* state) {
  VarnelDialogHandler handler = state->sub_handler;
  void* context = state->sub_context;
  // The fields are emptied and the phase set before the handler runs, and nothing here touches the
  // state after that call.
  state->sub_handler = nullptr;
  state->sub_context = nullptr;
  state->phase = VARNEL_VIEW_PHASE_DRAW;
  xdialog_Invoke_Sub_Handler(handler, context);
  return VARNEL_TASK_AGAIN;
}

VarnelTaskStepResult viewadd_task_step(void* raw) {
  VarnelViewTaskState* state = static_cast<VarnelViewTaskState*>(raw);
  VarnelView* view = xview_Get_Current_View();
  // Tested before every phase, so the task can end between drawing a frame and presenting it.
  if (!xerror_Is_Varnel_Running() || !view) return VARNEL_TASK_DONE;
  switch (state->phase) {
    case VARNEL_VIEW_PHASE_DRAW: return DrawPhase(state, view);
    case VARNEL_VIEW_PHASE_BUDGET: return BudgetPhase(state);
    case VARNEL_VIEW_PHASE_PRESENTED: return PresentedPhase(state, view);
    default: return SubDialogPhase(state);
  }
}

void viewadd_task_end(void*) {
  VarnelView* view = xview_Get_Current_View();
  if (!view) return;
  // The view's contents are freed first, then the same record is initialised for the next screen;
  // the view itself stays allocated.
  xview_Free_All_From_View(view);
  xview_Init_View(view);
  xpal_Stop_All_Cycles();
}

void viewadd_task_service_wait(void* raw) {
  // Budget is the one phase whose step returns a wait.
  if (static_cast<VarnelViewTaskState*>(raw)->phase == VARNEL_VIEW_PHASE_BUDGET) xio_Poll_Fast_Input();
}

int64_t viewadd_task_next_wake_delay_us(void* raw) {
  int32_t phase = static_cast<VarnelViewTaskState*>(raw)->phase;
  // The other two phases have work to do at once, so they ask for no delay.
  return phase == VARNEL_VIEW_PHASE_DRAW || phase == VARNEL_VIEW_PHASE_BUDGET ? xtimer_Next_Frame_Delay_Us() : 0;
}
