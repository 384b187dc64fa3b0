#include "varnel/xdialog.h"

static void* s_pending_root;
static VarnelDialogCleanup s_pending_cleanup;

void xdialog_Schedule_Sub_Dialog(void* root, VarnelDialogCleanup cleanup) {
  s_pending_root = root;
  s_pending_cleanup = cleanup;
}

void xdialog_Cancel_Pending_Sub_Dialog(void) {
  void* root = s_pending_root;
  VarnelDialogCleanup cleanup = s_pending_cleanup;
  s_pending_root = nullptr;
  s_pending_cleanup = nullptr;
  if (root && cleanup) cleanup(root);
}
