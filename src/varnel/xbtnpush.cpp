/*
 * Implements push buttons as dialog inputs whose tail holds the button's own record.
 * Initialisation installs the update and draw functions next to the caller's user function. Mouse
 * events then drive the armed field in the update function, which requests a refresh, and the draw
 * functions pass that field to the style painters.
 */
#include "varnel/xbtnpush.h"

#include <cstring>

#include "varnel/xinpattr.h"
#include "varnel/xstyle.h"

static int16_t push_button_module_gbl;

void xbtnpush_Create_Button_Module(void) { push_button_module_gbl = 1; }
void xbtnpush_Destroy_Button_Module(void) { push_button_module_gbl = 0; }

VarnelButton* xbtnpush_Get_Button(VarnelInput* input) {
  return static_cast<VarnelButton*>(xinput_Input_Tail(input));
}

void xbtnpush_Init_Button(VarnelInput* input, VarnelInputUserFunction user_function, const char* label, int16_t id) {
  if (!input) return;
  input->update_function = &xbtnpush_iupdate_Button;
  input->draw_function = &xbtnpush_idraw_Button;
  input->user_function = user_function;
  input->id = id;
  input->mouse_mode = VARNEL_MOUSE_HOLD;
  VarnelButton* b = xbtnpush_Get_Button(input);
  // Only the pointer is kept, so the label text must outlive the button or be replaced first.
  b->label = label;
  b->label_index = 0;
  b->armed = 0;
}

VarnelInput* xbtnpush_Alloc_Button(VarnelInput* parent, const VarnelRect* rect, int16_t z,
                                   VarnelInputUserFunction user_function, const char* label, int16_t id) {
  VarnelInput* input = xinput_Alloc_Dialog_Input(parent, rect, z, sizeof(VarnelButton));
  xbtnpush_Init_Button(input, user_function, label, id);  // the id is set after linking
  return input;
}

VarnelInput* xbtnpush_Alloc_Small_Button(VarnelInput* parent, const VarnelRect* rect, int16_t z,
                                         VarnelInputUserFunction user_function, const char* label, int16_t id) {
  VarnelInput* input = xbtnpush_Alloc_Button(parent, rect, z, user_function, label, id);
  // Must follow the allocation, whose initialisation installs the normal draw function. Mouse
  // handling stays the same for both sizes.
  if (input) input->draw_function = &xbtnpush_idraw_SmallButton;
  return input;
}

void xbtnpush_Set_Button_Name(VarnelInput* button, const char* label) {
  if (!button) return;
  xbtnpush_Get_Button(button)->label = label;
  xinpattr_Refresh_Input(button);
}

void xbtnpush_Set_Button_LabelIndex(VarnelInput* button, int16_t index) {
  if (!button) return;
  xbtnpush_Get_Button(button)->label_index = index;
  xinpattr_Refresh_Input(button);
}

const char* xbtnpush_Get_Button_Label(VarnelInput* button) {
  VarnelButton* b = xbtnpush_Get_Button(button);
  if (!b || !b->label) return "";
  const char* s = b->label;
  // With the strings Off and On, index 1 steps 4 bytes to On; index 2 reaches the closing empty
  // string, where the walk stops however large the index is.
  for (int16_t i = 0; i < b->label_index && *s; ++i) s += std::strlen(s) + 1;
  return s;
}

int16_t xbtnpush_iupdate_Button(VarnelInput* button, const VarnelRect* aligned, const VarnelRect*, uint16_t key,
                                int16_t left, int16_t right, int16_t x, int16_t y) {
  // Key events are declined with 0; mouse events return 1.
  if (key) return 0;
  VarnelButton* b = xbtnpush_Get_Button(button);
  // The right button's state wins when both are non-zero.
  int16_t state = right ? right : left;
  if (state == VARNEL_BUTTON_PRESSED) {
    b->armed = 1;
  } else if (state == VARNEL_BUTTON_HELD) {
    // x and y count from the button's top-left corner; a button 80 wide accepts 0 to 79. Sliding
    // off disarms it and sliding back arms it again.
    b->armed = x >= 0 && y >= 0 && x < aligned->right - aligned->left && y < aligned->bottom - aligned->top;
  } else if (state == VARNEL_BUTTON_RELEASED && b->armed) {
    // The release position is not tested here; the last press or held event has already decided
    // armed.
    xinpattr_Selected_Input(button);
    b->armed = 0;
  }
  xinpattr_Refresh_Input(button);
  return 1;
}

static void DrawButton(VarnelInput* button, const VarnelRect* aligned, int16_t refresh, bool small) {
  if (!refresh) return;
  VarnelButton* b = xbtnpush_Get_Button(button);
  if (small) xstyle_Style_Paint_Border(aligned, b->armed);
  else xstyle_Style_Paint_Button(aligned, b->armed);
  const char* text = xbtnpush_Get_Button_Label(button);
  if (small) xstyle_Style_Small_Button_Text(text, aligned, b->armed);
  else xstyle_Style_Button_Text(text, aligned, b->armed);
}

void xbtnpush_idraw_Button(VarnelInput* button, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  DrawButton(button, aligned, refresh, false);
}

void xbtnpush_idraw_SmallButton(VarnelInput* button, const VarnelRect* aligned, const VarnelRect*,
                                int16_t refresh) {
  DrawButton(button, aligned, refresh, true);
}
