// Modal dialogs. So far: the sub-dialog that was scheduled but not yet
// pushed, which clearing the task stack cancels.
#pragma once

typedef void (*VarnelDialogCleanup)(void* root);

void xdialog_Schedule_Sub_Dialog(void* root, VarnelDialogCleanup cleanup);
// Clears the pending record and calls its cleanup with its root when both were set.
void xdialog_Cancel_Pending_Sub_Dialog(void);
