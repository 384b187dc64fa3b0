// Push buttons: inputs with a text label that arm when pressed, follow the
// pointer while held and become selected when released over themselves; the
// owner's user function then reads and clears the selected bit.
#pragma once
#include <cstdint>

#include "varnel/xinput.h"

// The tail of a push button's input record.
struct VarnelButton {
  const char* label;  // strings each ended by 0, the list ended by an empty string
  int16_t label_index;
  int16_t armed;
};

VarnelInput* xbtnpush_Alloc_Button(VarnelInput* parent, const VarnelRect* rect, int16_t z,
                                   VarnelInputUserFunction user_function, const char* label, int16_t id);
VarnelInput* xbtnpush_Alloc_Small_Button(VarnelInput* parent, const VarnelRect* rect, int16_t z,
                                         VarnelInputUserFunction user_function, const char* label, int16_t id);
void xbtnpush_Init_Button(VarnelInput* input, VarnelInputUserFunction user_function, const char* label, int16_t id);
VarnelButton* xbtnpush_Get_Button(VarnelInput* input);
void xbtnpush_Set_Button_Name(VarnelInput* button, const char* label);
void xbtnpush_Set_Button_LabelIndex(VarnelInput* button, int16_t index);
// The label string shown (the empty string past the end of the list).
const char* xbtnpush_Get_Button_Label(VarnelInput* button);
void xbtnpush_Create_Button_Module(void);
void xbtnpush_Destroy_Button_Module(void);

int16_t xbtnpush_iupdate_Button(VarnelInput* button, const VarnelRect* aligned, const VarnelRect* clip, uint16_t key,
                                int16_t left, int16_t right, int16_t x, int16_t y);
void xbtnpush_idraw_Button(VarnelInput* button, const VarnelRect* aligned, const VarnelRect* clipped,
                           int16_t refresh);
void xbtnpush_idraw_SmallButton(VarnelInput* button, const VarnelRect* aligned, const VarnelRect* clipped,
                                int16_t refresh);
