#include "varnel/xdlg.h"

#include <cstring>

#include "varnel/host.h"
#include "varnel/xbtnpush.h"
#include "varnel/xdialog.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xstyle.h"

// Choices one dialog holds (the Exit button comes on top).
enum : int32_t { kMaxChoices = 64 };

// A label list of one string.
static const char kExitLabel[] = "Exit\0";

static void DrawChoiceBase(VarnelInput*, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (refresh) xstyle_Style_Paint_Alert_Base(aligned, 0);
}

static void ChoiceSelected(VarnelInput* button, int32_t) {
  if (xinpattr_Get_Input_Selected(button)) xdialog_Set_Dialog_Exit((int16_t)(button->id + 1));
}

int16_t xdlg_Schedule_Choices(const char* strings, VarnelDialogHandler handler, void* context) {
  if (!strings || xdialog_Is_Sub_Dialog_Pending()) return 0;
  const int16_t h = xfont_Get_FontID_Height(0);
  int32_t n = 0;
  int16_t w = 0;
  for (const char* s = strings; *s; s += std::strlen(s) + 1, ++n) {
    int16_t width = xfont_Get_String_Width_0(0, s);
    if (width > w) w = width;
  }
  // A longer list is refused whole rather than cut short: a dialog missing
  // some of its choices would hand out codes the caller cannot tell from a
  // full one.
  if (n > kMaxChoices) {
    varnel_host_log(VARNEL_LOG_ERROR, "choice dialog refused: %d strings, at most %d\n", (int)n, (int)kMaxChoices);
    return 0;
  }
  VarnelRect rect;
  xrect_Set_Rect(&rect, 0, 0, (int16_t)(w + 64), (int16_t)(h + n * (h + 10) + 24));
  VarnelInput* root = xinput_Alloc_Dialog_Input(nullptr, &rect, 0, 0);
  if (!root) return 0;
  root->align_x = 1;
  root->align_y = 1;
  root->draw_function = &DrawChoiceBase;
  const char* s = strings;
  for (int16_t i = 1; i <= (int16_t)n + 1; ++i) {
    const int16_t row = (int16_t)((i - 1) * (h + 10));
    VarnelRect r;
    xrect_Set_Rect(&r, 8, (int16_t)(8 + row), (int16_t)(w + 56), (int16_t)(h + 16 + row));
    bool exit_button = i == n + 1;
    VarnelInput* button =
        xbtnpush_Alloc_Button(root, &r, 0, &ChoiceSelected, exit_button ? kExitLabel : s, exit_button ? 0 : i);
    if (!button) {
      xinput_Free_Inputs(root);
      return 0;
    }
    if (!exit_button) s += std::strlen(s) + 1;
  }
  return xdialog_Schedule_Owned_Sub_Dialog(root, &xinput_Free_Inputs, handler, context);
}
