// Modal dialogs: a root input with its controls as children, run by a dialog
// task above the view task. While it runs only the dialog receives events
// and user calls; the view underneath keeps its picture (saved in the screen
// diff copy, or redrawn). A screen schedules a sub-dialog with a completion
// handler; the view task or a running dialog pushes it at its next
// checkpoint; a button sets the dialog exit code to close it; the dialog's
// cleanup runs when its task ends and the handler then receives the exit code.
#pragma once
#include <cstdint>

#include "varnel/task.h"
#include "varnel/xinput.h"

// Called with the exit code and its context; the last two arguments carry nothing.
typedef void (*VarnelDialogHandler)(int16_t exit_code, void* context, void* unused1, void* unused2);
typedef void (*VarnelDialogCleanup)(VarnelInput* root);
typedef void (*VarnelDialogUpdateFunction)(uint32_t frame_counter);

enum : uint32_t {
  VARNEL_DIALOG_INPUT = 0,
  VARNEL_DIALOG_PRESENT = 1,
  VARNEL_DIALOG_AFTER_FADE = 2,
  VARNEL_DIALOG_SUB_ENDED = 5,
  VARNEL_DIALOG_CLOSING = 6,
  VARNEL_DIALOG_DONE = 7,
};

struct VarnelDialogTask {
  VarnelInput* root;
  uint32_t frame_counter;
  VarnelRect saved_clip_frame;
  VarnelRect saved_input_frame;
  VarnelDialogHandler handler;  // for a dialog opened from inside this one
  void* context;
  int16_t cursor_visible_at_push;
  uint32_t phase;
  VarnelDialogCleanup cleanup;
  uint8_t linked;
  uint8_t diff;
  uint8_t cursor_shown;
};
static_assert(sizeof(VarnelDialogTask) <= VARNEL_TASK_STATE_SIZE);

void xdialog_Create_Dialog_Module(void);
void xdialog_Destroy_Dialog_Module(void);

// 0 (and the cleanup runs at once) when a sub-dialog is already pending.
int16_t xdialog_Schedule_Owned_Sub_Dialog(VarnelInput* root, VarnelDialogCleanup cleanup, VarnelDialogHandler handler,
                                          void* context);
// Replaces any pending sub-dialog (running the replaced one's cleanup).
void xdialog_Schedule_Sub_Dialog(VarnelInput* root, VarnelDialogHandler handler, void* context);
int16_t xdialog_Try_Push_Pending_Sub_Dialog(VarnelDialogHandler* handler, void** context);
void xdialog_Invoke_Sub_Handler(VarnelDialogHandler handler, void* context);
void xdialog_Cancel_Pending_Sub_Dialog(void);
int16_t xdialog_Is_Sub_Dialog_Pending(void);
VarnelDialogTask* xdialog_Push_Dialog_View_Task(VarnelInput* root);
VarnelDialogTask* xdialog_Push_Owned_Dialog_Task(VarnelInput* root, VarnelDialogCleanup cleanup);

void xdialog_Clear_Dialog_Exit(void);
void xdialog_Set_Dialog_Exit(int16_t code);
int16_t xdialog_Get_Dialog_Exit(void);
int16_t xdialog_Is_Dialog_Exit(void);
int16_t xdialog_Is_Dialog_Running(void);
int16_t xdialog_Is_Active_Dialog(void);
// Open dialogs whose background is held in the screen diff copy.
int16_t xdialog_Get_Background_Count(void);

void xdialog_Draw_System_Dialogs(void);
void xdialog_Refresh_Active_Dialog(void);
void xdialog_Set_Dialog_Update_Function(VarnelDialogUpdateFunction function);
VarnelDialogUpdateFunction xdialog_Get_Dialog_Update_Function(void);
void xdialog_Clear_Dialog_Update_Function(void);
void xdialog_Update_Dialog_End_View(void);
void xdialog_Add_Dialog_To_System(struct VarnelView* view, VarnelInput* root);
void xdialog_Remove_Dialog_From_System(struct VarnelView* view, VarnelInput* root);
void xdialog_Save_Dialog_Background(void);
