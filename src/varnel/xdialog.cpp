/*
 * Runs modal dialogs as tasks on the task stack, one VarnelDialogTask for each open dialog.
 * Pushing a dialog links its input tree into the current view, saves the view's frames and the
 * background, and DialogStep then cycles through input, drawing, waiting for the frame and
 * presenting until an exit code is set. A dialog opens another by scheduling it in the single
 * pending slot; the running task pushes it and later hands its exit code to the handler. The exit
 * code, the pending slot and the background count are shared by all dialogs, so nested dialogs
 * must end in reverse order of opening.
 */
#include "varnel/xdialog.h"

#include "varnel/host.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xdirty.h"
#include "varnel/xerror.h"
#include "varnel/xinpcall.h"
#include "varnel/xio.h"
#include "varnel/xpal.h"
#include "varnel/xtimer.h"
#include "varnel/xvesa.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

// Nonzero asks the running dialog to close. The value outlives that dialog so that its opener can
// read it, and the opener must reset it or it would close too.
static int16_t dlg_exit_gbl;
// Number of open dialogs that rely on the saved background; only the first one takes the copy.
static int16_t dlg_back_gbl;
// Whether the screen diff was in use before the first dialog disabled it, and so whether to enable
// it again after the last.
static int16_t dlg_enable_gbl;
static VarnelInput* s_sub_dlg_pending;
static VarnelDialogHandler s_sub_handler_pending;
static void* s_sub_ctx_pending;
static VarnelDialogCleanup s_sub_cleanup_pending;

static void ClearPending(void) {
  s_sub_dlg_pending = nullptr;
  s_sub_handler_pending = nullptr;
  s_sub_ctx_pending = nullptr;
  s_sub_cleanup_pending = nullptr;
}

void xdialog_Create_Dialog_Module(void) {}
void xdialog_Destroy_Dialog_Module(void) { xdialog_Cancel_Pending_Sub_Dialog(); }

void xdialog_Cancel_Pending_Sub_Dialog(void) {
  VarnelInput* root = s_sub_dlg_pending;
  VarnelDialogCleanup cleanup = s_sub_cleanup_pending;
  // The slot is emptied before the callback runs, so the cleanup cannot be called twice for one
  // root, and a dialog it schedules is not wiped.
  ClearPending();
  if (root && cleanup) cleanup(root);
}

int16_t xdialog_Is_Sub_Dialog_Pending(void) { return s_sub_dlg_pending != nullptr; }

// Takes ownership of the root even on refusal: if another dialog is pending, the new root is
// cleaned up at once and 0 returned, so the caller must not use it afterwards.
int16_t xdialog_Schedule_Owned_Sub_Dialog(VarnelInput* root, VarnelDialogCleanup cleanup, VarnelDialogHandler handler,
                                          void* context) {
  if (s_sub_dlg_pending) {
    if (cleanup && root) cleanup(root);
    return 0;
  }
  s_sub_dlg_pending = root;
  s_sub_cleanup_pending = cleanup;
  s_sub_handler_pending = handler;
  s_sub_ctx_pending = context;
  return 1;
}

// Replaces a pending dialog instead of refusing. No cleanup is stored, so the root stays with the
// caller and must live until its dialog has ended.
void xdialog_Schedule_Sub_Dialog(VarnelInput* root, VarnelDialogHandler handler, void* context) {
  xdialog_Cancel_Pending_Sub_Dialog();
  s_sub_dlg_pending = root;
  s_sub_handler_pending = handler;
  s_sub_ctx_pending = context;
}

void xdialog_Clear_Dialog_Exit(void) { dlg_exit_gbl = 0; }
void xdialog_Set_Dialog_Exit(int16_t code) { dlg_exit_gbl = code; }
int16_t xdialog_Get_Dialog_Exit(void) { return dlg_exit_gbl; }
int16_t xdialog_Is_Dialog_Exit(void) { return dlg_exit_gbl != 0; }
int16_t xdialog_Is_Dialog_Running(void) { return xerror_Is_Varnel_Running() && dlg_exit_gbl == 0; }
int16_t xdialog_Get_Background_Count(void) { return dlg_back_gbl; }

int16_t xdialog_Is_Active_Dialog(void) {
  VarnelView* view = xview_Get_Current_View();
  return view && view->dialogs;
}

// Gives the address of the list head, so that adding and removing treat the head and a `next`
// field alike.
static VarnelInput** DialogHead(VarnelView* view) {
  return view ? reinterpret_cast<VarnelInput**>(&view->dialogs) : nullptr;
}

void xdialog_Add_Dialog_To_System(VarnelView* view, VarnelInput* root) {
  VarnelInput** link = DialogHead(view);
  if (!link || !root) return;
  while (*link) link = &(*link)->next;
  // The root becomes the tail, so it must not be in a list already: resetting `next` would cut off
  // whatever follows it.
  root->next = nullptr;
  root->id = 0;
  *link = root;
}

void xdialog_Remove_Dialog_From_System(VarnelView* view, VarnelInput* root) {
  for (VarnelInput** link = DialogHead(view); link && *link; link = &(*link)->next) {
    if (*link == root) {
      *link = root->next;
      root->next = nullptr;
      return;
    }
  }
}

void xdialog_Draw_System_Dialogs(void) {
  VarnelView* view = xview_Get_Current_View();
  if (!view) return;
  xinpcall_Draw_Inputs(static_cast<VarnelInput*>(view->dialogs), nullptr, nullptr, view->refresh_dialogs);
  view->refresh_dialogs = 0;
}

void xdialog_Refresh_Active_Dialog(void) {
  if (VarnelView* view = xview_Get_Current_View()) view->refresh_dialogs = 1;
}

// The view keeps the function in its own slot type; it is called back as
// the dialog update function it was stored as.
void xdialog_Set_Dialog_Update_Function(VarnelDialogUpdateFunction function) {
  if (VarnelView* view = xview_Get_Current_View())
    view->dialog_update_function = reinterpret_cast<void (*)(void)>(function);
}

VarnelDialogUpdateFunction xdialog_Get_Dialog_Update_Function(void) {
  VarnelView* view = xview_Get_Current_View();
  return view ? reinterpret_cast<VarnelDialogUpdateFunction>(view->dialog_update_function) : nullptr;
}

void xdialog_Clear_Dialog_Update_Function(void) { xdialog_Set_Dialog_Update_Function(nullptr); }

void xdialog_Update_Dialog_End_View(void) {
  if (VarnelDialogUpdateFunction f = xdialog_Get_Dialog_Update_Function()) f(0);
}

void xdialog_Save_Dialog_Background(void) {
  VarnelView* view = xview_Get_Current_View();
  if (xcanvas_Is_Screen_Diff()) {
    // Later dialogs only raise the count. The copy must show the view without dialogs, because
    // closing any of them restores it and draws the remaining ones on top.
    if (dlg_back_gbl == 0) {
      dlg_enable_gbl = xcanvas_Is_Screen_Diff_Used();
      if (dlg_enable_gbl) xcanvas_Disable_Screen_Diff();
      xcanvas_Copy_Screen_To_Diff();
    }
    ++dlg_back_gbl;
  } else {
    xcanvas_Invalid_Screen_Diff();
    // With no copy to restore from, the next input phase draws the whole view again.
    if (view) view->refresh = 1;
  }
}

// The whole view drawn again over a cleared canvas: films, actors, inputs, dialogs.
static void RedrawWholeView(VarnelView* view) {
  // Drawn from back to front: the erased area, the view, its system inputs, then the dialogs, so
  // that dialogs end up on top.
  VarnelRect clip = view->clip_frame;
  xcanvas_Erase_Canvas_Rect(&clip);
  xviewadd_Redraw_View();
  view->refresh_inputs = 1;
  xinpcall_Draw_Inputs(static_cast<VarnelInput*>(view->system_inputs), nullptr, nullptr, 1);
  view->refresh_inputs = 0;
  view->refresh_dialogs = 1;
  xdialog_Draw_System_Dialogs();
  xcanvas_Max_Drawing_Canvas_Clip();
}

static bool PushPendingFrom(VarnelDialogTask* task);

// Each pass through the loop runs one phase. A phase that pushes another task first sets the phase
// to resume in, then returns VARNEL_TASK_AGAIN.
static VarnelTaskStepResult DialogStep(void* state) {
  VarnelDialogTask* t = static_cast<VarnelDialogTask*>(state);
  VarnelView* view = xview_Get_Current_View();
  for (;;) {
    switch (t->phase) {
      case VARNEL_DIALOG_INPUT: {
        if (!view || !xerror_Is_Varnel_Running() || dlg_exit_gbl) {
          t->phase = VARNEL_DIALOG_CLOSING;
          continue;
        }
        xio_Poll_Input();
        // Polling, updating and user handling can each schedule a sub-dialog, so the slot is
        // tested after each of them and the rest of this frame is dropped once one is pushed.
        if (PushPendingFrom(t)) return VARNEL_TASK_AGAIN;
        if (!view->paused) {
          xinpcall_Update_Inputs(t->root);
          if (PushPendingFrom(t)) return VARNEL_TASK_AGAIN;
          xinpcall_User_Inputs(t->root, (int32_t)t->frame_counter);
          if (PushPendingFrom(t)) return VARNEL_TASK_AGAIN;
        }
        if (view->refresh) {
          RedrawWholeView(view);
          view->refresh = 0;
        } else {
          xinpcall_Draw_Inputs(t->root, nullptr, nullptr, view->refresh_dialogs);
          view->refresh_dialogs = 0;
        }
        xcanvas_Max_Drawing_Canvas_Clip();
        t->phase = VARNEL_DIALOG_PRESENT;
        continue;
      }
      case VARNEL_DIALOG_PRESENT:
        if (!xerror_Is_Varnel_Running() || dlg_exit_gbl) {
          t->phase = VARNEL_DIALOG_CLOSING;
          continue;
        }
        // Input and drawing are already done for this frame; waiting here keeps the phase, so they
        // are not repeated before the frame is due.
        if (xtimer_Frame_Budget_Pending()) return VARNEL_TASK_WAIT;
        xtimer_Commit_Frame();
        t->phase = VARNEL_DIALOG_AFTER_FADE;
        xcanvas_Push_Fade_Screen_To_Video_Task(1);
        return VARNEL_TASK_AGAIN;
      case VARNEL_DIALOG_AFTER_FADE:
        // A paused view still gets presented, but its update function is not called and the frame
        // counter stands still.
        if (view && !view->paused) {
          if (VarnelDialogUpdateFunction f = xdialog_Get_Dialog_Update_Function()) f(t->frame_counter);
          ++t->frame_counter;
        }
        varnel_port_Present_Platform_Video();
        varnel_host_frontend_audio_pump();
        t->phase = 3;
        return VARNEL_TASK_PRESENTED;
      // Phase 3 lasts from the presented frame to the next step, which lets DialogNextWakeDelayUs
      // ask for the delay up to the next frame.
      case 3:
      case 4:
        t->phase = VARNEL_DIALOG_INPUT;
        continue;
      case VARNEL_DIALOG_SUB_ENDED: {
        int16_t code = dlg_exit_gbl;
        // Cleared before the handler runs, so a code the handler sets survives and closes this
        // dialog as well.
        dlg_exit_gbl = 0;
        if (t->handler) t->handler(code, t->context, nullptr, nullptr);
        t->handler = nullptr;
        t->context = nullptr;
        t->phase = VARNEL_DIALOG_INPUT;
        continue;
      }
      case VARNEL_DIALOG_CLOSING: {
        xio_Poll_Input();
        xinpcall_Clear_Active_Input();
        if (view) {
          xdialog_Remove_Dialog_From_System(view, t->root);
          // Tells DialogEnd that the view has been restored here, so it does not lower the
          // background count a second time.
          t->linked = 0;
          view->input_frame = t->saved_input_frame;
          // clip_frame is changed only for the redraw below; the saved frame is put back when that
          // is done.
          if (t->diff) {
            xcanvas_Get_Drawing_Canvas_Bounds(&view->clip_frame);
          } else {
            xrect_Enclose_Rect(&view->clip_frame, &t->saved_clip_frame);
            xdirty_Max_Dirty_List();
          }
          if (t->diff) {
            if (dlg_back_gbl > 0) --dlg_back_gbl;
            xcanvas_Copy_Diff_To_Screen();
            // The restored copy holds no dialogs, so the ones still open are drawn again. With two
            // open, the count goes from 2 to 1 and the outer one is redrawn; when that closes too,
            // the screen diff is enabled again if it was in use before.
            if (view->dialogs) {
              view->refresh_dialogs = 1;
              xdialog_Draw_System_Dialogs();
            } else if (dlg_enable_gbl) {
              xcanvas_Enable_Screen_Diff();
            }
          } else {
            RedrawWholeView(view);
          }
          xdirty_Max_Dirty_List();
          view->clip_frame = t->saved_clip_frame;
        }
        xcanvas_Invalid_Screen_Diff();
        // Balances the show request made at the push. Clearing the flag keeps DialogEnd from
        // hiding the cursor twice.
        if (t->cursor_shown) {
          t->cursor_shown = 0;
          xcursor_Hide_Cursor();
        }
        t->phase = VARNEL_DIALOG_DONE;
        xcanvas_Push_Fade_Screen_To_Video_Task(1);
        return VARNEL_TASK_AGAIN;
      }
      default:
        return VARNEL_TASK_DONE;
    }
  }
}

static void DialogEnd(void* state) {
  VarnelDialogTask* t = static_cast<VarnelDialogTask*>(state);
  if (t->cursor_shown) {
    t->cursor_shown = 0;
    xcursor_Hide_Cursor();
  }
  if (!t->cleanup) return;
  if (t->linked) {
    // Removed before it could close itself (the task stack was cleared).
    VarnelView* view = xview_Get_Current_View();
    xinpcall_Clear_Active_Input();
    xdialog_Remove_Dialog_From_System(view, t->root);
    t->linked = 0;
    if (view) {
      view->input_frame = t->saved_input_frame;
      view->clip_frame = t->saved_clip_frame;
    }
    if (t->diff) {
      if (dlg_back_gbl > 0) --dlg_back_gbl;
      // Only the bookkeeping is undone here, without drawing. The diff comes back only when no
      // other dialog still counts on the background.
      if (dlg_back_gbl == 0 && dlg_enable_gbl) xcanvas_Enable_Screen_Diff();
    }
    xcanvas_Invalid_Screen_Diff();
  }
  // Comes last, after the root has left the view's list, because the callback may free the tree.
  t->cleanup(t->root);
}

// Fast input is polled only while the dialog waits for its frame to become due.
static void DialogServiceWait(void* state) {
  if (static_cast<VarnelDialogTask*>(state)->phase == VARNEL_DIALOG_PRESENT) xio_Poll_Fast_Input();
}

static int64_t DialogNextWakeDelayUs(void* state) {
  uint32_t phase = static_cast<VarnelDialogTask*>(state)->phase;
  return phase == VARNEL_DIALOG_PRESENT || phase == 3 ? xtimer_Next_Frame_Delay_Us() : 0;
}

static const VarnelTaskOps dialog_task_vt = {&DialogStep, &DialogEnd, &DialogServiceWait, &DialogNextWakeDelayUs};

// Returns null without changing the view when there is no root, no view or no task. The fields not
// set here, such as cleanup, handler and frame_counter, must start out zero.
VarnelDialogTask* xdialog_Push_Dialog_View_Task(VarnelInput* root) {
  VarnelView* view = xview_Get_Current_View();
  if (!root || !view) return nullptr;
  VarnelDialogTask* t = static_cast<VarnelDialogTask*>(varnel_task_push(&dialog_task_vt));
  if (!t) return nullptr;
  t->root = root;
  t->phase = VARNEL_DIALOG_INPUT;
  t->linked = 1;
  // Kept in the task so that closing takes the same path as opening: only a dialog that raised the
  // background count lowers it.
  t->diff = (uint8_t)xcanvas_Is_Screen_Diff();
  xio_Flush_Input();
  t->cursor_visible_at_push = xcursor_Is_Cursor_Visible();
  // The cursor is shown only if it was hidden, and cursor_shown records that a matching hide is
  // owed.
  if (!t->cursor_visible_at_push) {
    xcursor_Show_Cursor();
    t->cursor_shown = 1;
  }
  xpal_Cycles_To_Start();
  // A code left from an earlier dialog would close this one in its first step.
  dlg_exit_gbl = 0;
  xdialog_Add_Dialog_To_System(view, root);
  // Each task keeps the frames its opener was using, so closing nested dialogs from the innermost
  // outwards restores them step by step.
  t->saved_clip_frame = view->clip_frame;
  t->saved_input_frame = view->input_frame;
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  view->input_frame = bounds;
  VarnelRect frame, clip;
  xinpcall_Get_Input_Parent_Frame(nullptr, nullptr, &frame, &clip);
  xinpcall_Clip_Input_To_Frame(root, &frame, &clip);
  view->clip_frame = clip;
  xdialog_Save_Dialog_Background();
  view->refresh_dialogs = 1;
  return t;
}

// Owns the root from the call on: if the push fails, the cleanup runs here, otherwise DialogEnd
// runs it when the task goes.
VarnelDialogTask* xdialog_Push_Owned_Dialog_Task(VarnelInput* root, VarnelDialogCleanup cleanup) {
  VarnelDialogTask* t = xdialog_Push_Dialog_View_Task(root);
  if (!t) {
    if (cleanup && root) cleanup(root);
    return nullptr;
  }
  t->cleanup = cleanup;
  return t;
}

int16_t xdialog_Try_Push_Pending_Sub_Dialog(VarnelDialogHandler* handler, void** context) {
  if (!s_sub_dlg_pending) return 0;
  VarnelInput* root = s_sub_dlg_pending;
  VarnelDialogCleanup cleanup = s_sub_cleanup_pending;
  if (handler) *handler = s_sub_handler_pending;
  if (context) *context = s_sub_ctx_pending;
  // Emptied before the push, so the same dialog cannot be pushed twice.
  ClearPending();
  // A failed push still counts as handled and returns 1; the handler then runs with code 0, as if
  // the dialog had ended without a result.
  if (!xdialog_Push_Owned_Dialog_Task(root, cleanup)) dlg_exit_gbl = 0;
  return 1;
}

// Pushes a sub-dialog scheduled from inside this dialog; its handler runs in
// this task once the sub-dialog has ended.
static bool PushPendingFrom(VarnelDialogTask* t) {
  if (!s_sub_dlg_pending) return false;
  VarnelDialogHandler handler = nullptr;
  void* context = nullptr;
  xdialog_Try_Push_Pending_Sub_Dialog(&handler, &context);
  t->handler = handler;
  t->context = context;
  t->phase = VARNEL_DIALOG_SUB_ENDED;
  return true;
}

// For callers that pushed the pending dialog themselves: passes on the exit code in the same way
// as the VARNEL_DIALOG_SUB_ENDED phase, resetting it first so that the handler can set a new one.
void xdialog_Invoke_Sub_Handler(VarnelDialogHandler handler, void* context) {
  int16_t code = dlg_exit_gbl;
  dlg_exit_gbl = 0;
  if (handler) handler(code, context, nullptr, nullptr);
}
