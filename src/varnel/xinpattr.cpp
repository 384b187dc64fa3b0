/*
 * Reads and changes single properties of an input: its flag bits, frame, z value, alignment and
 * three callbacks. A macro generates a set, clear and test function for a given flag, and these
 * share one flags word with the start, stop and selection functions. A null input is accepted
 * throughout: setters do nothing, value getters return 0 or null, and getters with output pointers
 * leave their targets alone. The callbacks are stored and handed back here, not called.
 */
#include "varnel/xinpattr.h"

// The test compares against the whole mask, so a value with several bits would count as set only
// when all of them are.
#define INPUT_FLAG_OPS(Set, Clear, Is, bit)                                         \
  void Set(VarnelInput* input) {                                                    \
    if (input) input->flags |= (bit);                                               \
  }                                                                                 \
  void Clear(VarnelInput* input) {                                                  \
    if (input) input->flags &= (uint16_t)~(bit);                                    \
  }                                                                                 \
  int16_t Is(const VarnelInput* input) { return input && (input->flags & (bit)) == (bit); }

// The order of names is setter, clearer, tester. Swapping the first two would still compile but
// reverse their effect.
INPUT_FLAG_OPS(xinpattr_Show_Input, xinpattr_Hide_Input, xinpattr_Is_Input_Visible, VARNEL_INPUT_VISIBLE)
INPUT_FLAG_OPS(xinpattr_Activate_Input, xinpattr_Deactivate_Input, xinpattr_Is_Input_Active, VARNEL_INPUT_ACTIVE)
INPUT_FLAG_OPS(xinpattr_Discard_Input_Data, xinpattr_Non_Discard_Input_Data, xinpattr_Is_Discard_Input_Data,
               VARNEL_INPUT_DISCARD_DATA)
INPUT_FLAG_OPS(xinpattr_Refreshable_Input, xinpattr_Non_Refreshable_Input, xinpattr_Is_Input_Refreshable,
               VARNEL_INPUT_REFRESHABLE)
INPUT_FLAG_OPS(xinpattr_Refresh_Input, xinpattr_Non_Refresh_Input, xinpattr_Is_Input_Refresh, VARNEL_INPUT_REFRESH)
INPUT_FLAG_OPS(xinpattr_Selected_Input, xinpattr_Non_Selected_Input, xinpattr_Is_Input_Selected,
               VARNEL_INPUT_SELECTED)
INPUT_FLAG_OPS(xinpattr_Set_Input_Flag1, xinpattr_Clear_Input_Flag1, xinpattr_Is_Input_Flag1, VARNEL_INPUT_FLAG1)
INPUT_FLAG_OPS(xinpattr_Set_Input_Flag2, xinpattr_Clear_Input_Flag2, xinpattr_Is_Input_Flag2, VARNEL_INPUT_FLAG2)

void xinpattr_Start_Input(VarnelInput* input) {
  // Both bits go on together and the other flags are kept; xinpattr_Stop_Input takes the same two
  // off.
  if (input) input->flags |= VARNEL_INPUT_VISIBLE | VARNEL_INPUT_ACTIVE;
}

void xinpattr_Stop_Input(VarnelInput* input) {
  if (input) input->flags &= (uint16_t)~(VARNEL_INPUT_VISIBLE | VARNEL_INPUT_ACTIVE);
}

// Reading also clears the flag, so a selection is reported once and then gives 0 until it is set
// again. xinpattr_Is_Input_Selected looks without clearing.
int16_t xinpattr_Get_Input_Selected(VarnelInput* input) {
  if (!input || !(input->flags & VARNEL_INPUT_SELECTED)) return 0;
  input->flags &= (uint16_t)~VARNEL_INPUT_SELECTED;
  return 1;
}

void xinpattr_Set_Input_Frame(VarnelInput* input, const VarnelRect* rect) {
  // The rectangle is copied, so the caller's own need not outlive the call.
  if (input && rect) input->frame = *rect;
}

void xinpattr_Get_Input_Frame(const VarnelInput* input, VarnelRect* out) {
  if (input && out) *out = input->frame;
}

void xinpattr_Set_Input_ZInput(VarnelInput* input, int16_t z) {
  if (input) input->z_input = z;
}

// A null input and a stored 0 look the same to the caller.
int16_t xinpattr_Get_Input_ZInput(const VarnelInput* input) { return input ? input->z_input : 0; }

void xinpattr_Set_Input_Allign(VarnelInput* input, int32_t x, int32_t y) {
  if (!input) return;
  input->align_x = x;
  input->align_y = y;
}

void xinpattr_Get_Input_Allign(const VarnelInput* input, int32_t* x, int32_t* y) {
  // The targets keep their old values here, so a caller that may pass a null input should set them
  // beforehand.
  if (!input) return;
  if (x) *x = input->align_x;
  if (y) *y = input->align_y;
}

void xinpattr_Set_Input_Draw_Function(VarnelInput* input, VarnelInputDrawFunction function) {
  if (input) input->draw_function = function;
}
VarnelInputDrawFunction xinpattr_Get_Input_Draw_Function(const VarnelInput* input) {
  // Null means either no input or no function stored, so test the result before calling it.
  return input ? input->draw_function : nullptr;
}
void xinpattr_Set_Input_Update_Function(VarnelInput* input, VarnelInputUpdateFunction function) {
  if (input) input->update_function = function;
}
VarnelInputUpdateFunction xinpattr_Get_Input_Update_Function(const VarnelInput* input) {
  return input ? input->update_function : nullptr;
}
void xinpattr_Set_Input_User_Function(VarnelInput* input, VarnelInputUserFunction function) {
  if (input) input->user_function = function;
}
VarnelInputUserFunction xinpattr_Get_Input_User_Function(const VarnelInput* input) {
  return input ? input->user_function : nullptr;
}

void xinpattr_Move_Input(VarnelInput* input, int16_t x, int16_t y) {
  // The offset routine takes distances, not a target: with left at 30 and x 50 it is given 20.
  // Both distances are worked out from the old frame before the call.
  if (input) xrect_Offset_Rect(&input->frame, (int16_t)(x - input->frame.left), (int16_t)(y - input->frame.top));
}
