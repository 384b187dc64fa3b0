// Input attributes: the flag bits, frame, order, alignment and functions of
// an input.
#pragma once
#include <cstdint>

#include "varnel/xinput.h"

// Events and user calls need the visible and active bits together, while drawing needs only the
// visible bit. An input that fails the test also keeps its children out of that pass.
void xinpattr_Show_Input(VarnelInput* input);
void xinpattr_Hide_Input(VarnelInput* input);
int16_t xinpattr_Is_Input_Visible(const VarnelInput* input);
void xinpattr_Activate_Input(VarnelInput* input);
void xinpattr_Deactivate_Input(VarnelInput* input);
int16_t xinpattr_Is_Input_Active(const VarnelInput* input);
void xinpattr_Start_Input(VarnelInput* input);
void xinpattr_Stop_Input(VarnelInput* input);
// With this bit set, xinput_Free_Input_Data frees data and data_handle. Without it the two fields
// are just zeroed, so the owner must keep its own reference to free them.
void xinpattr_Discard_Input_Data(VarnelInput* input);
void xinpattr_Non_Discard_Input_Data(VarnelInput* input);
int16_t xinpattr_Is_Discard_Input_Data(const VarnelInput* input);
// A lasting request: while this bit is set, the draw function is told to refresh on each draw
// pass.
void xinpattr_Refreshable_Input(VarnelInput* input);
void xinpattr_Non_Refreshable_Input(VarnelInput* input);
int16_t xinpattr_Is_Input_Refreshable(const VarnelInput* input);
// A one-shot request: the draw pass clears this bit after visiting the input, even if the input
// was hidden.
void xinpattr_Refresh_Input(VarnelInput* input);
void xinpattr_Non_Refresh_Input(VarnelInput* input);
int16_t xinpattr_Is_Input_Refresh(const VarnelInput* input);
void xinpattr_Selected_Input(VarnelInput* input);
void xinpattr_Non_Selected_Input(VarnelInput* input);
int16_t xinpattr_Is_Input_Selected(const VarnelInput* input);
// 1 and clears the bit when it was set.
int16_t xinpattr_Get_Input_Selected(VarnelInput* input);
void xinpattr_Set_Input_Flag1(VarnelInput* input);
void xinpattr_Clear_Input_Flag1(VarnelInput* input);
int16_t xinpattr_Is_Input_Flag1(const VarnelInput* input);
void xinpattr_Set_Input_Flag2(VarnelInput* input);
void xinpattr_Clear_Input_Flag2(VarnelInput* input);
int16_t xinpattr_Is_Input_Flag2(const VarnelInput* input);

void xinpattr_Set_Input_Frame(VarnelInput* input, const VarnelRect* rect);
void xinpattr_Get_Input_Frame(const VarnelInput* input, VarnelRect* out);
// Order is settled on insertion, so a linked input has to be removed and added again to take the
// place of its new z.
void xinpattr_Set_Input_ZInput(VarnelInput* input, int16_t z);  // does not re-sort
int16_t xinpattr_Get_Input_ZInput(const VarnelInput* input);
// xinpcall_Clip_Input_To_Frame narrows both values to 16 bits, so they must fit an int16_t.
void xinpattr_Set_Input_Allign(VarnelInput* input, int32_t x, int32_t y);
void xinpattr_Get_Input_Allign(const VarnelInput* input, int32_t* x, int32_t* y);
void xinpattr_Set_Input_Draw_Function(VarnelInput* input, VarnelInputDrawFunction function);
VarnelInputDrawFunction xinpattr_Get_Input_Draw_Function(const VarnelInput* input);
void xinpattr_Set_Input_Update_Function(VarnelInput* input, VarnelInputUpdateFunction function);
VarnelInputUpdateFunction xinpattr_Get_Input_Update_Function(const VarnelInput* input);
void xinpattr_Set_Input_User_Function(VarnelInput* input, VarnelInputUserFunction function);
VarnelInputUserFunction xinpattr_Get_Input_User_Function(const VarnelInput* input);
// Moves the frame so that its top-left is (x, y).
void xinpattr_Move_Input(VarnelInput* input, int16_t x, int16_t y);
