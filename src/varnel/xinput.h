// Input widgets: rectangular widgets of the current view (buttons, hot
// areas, lists, whole dialogs) in trees. The view's system input list holds
// the screen's top-level inputs, every input may hold children, and each
// modal dialog is an unlinked root whose children are its controls. Lists
// are kept in descending z order; a new input goes before existing inputs of
// equal z.
#pragma once
#include <cstdint>

#include "varnel/xmemhdl.h"
#include "varnel/xrect.h"

struct VarnelInput;

// Button states passed to update functions.
enum : int16_t { VARNEL_BUTTON_NONE = 0, VARNEL_BUTTON_PRESSED = 1, VARNEL_BUTTON_HELD = 2, VARNEL_BUTTON_RELEASED = 3 };

// What mouse events an update function receives.
enum : int32_t {
  VARNEL_MOUSE_NONE = 0,       // none (a press on it is still swallowed)
  VARNEL_MOUSE_PRESS = 1,      // the press only, no capture
  VARNEL_MOUSE_RELEASE = 2,    // the press, then (captured) the release
  VARNEL_MOUSE_HOLD = 3,       // the press, every held frame and the release
  VARNEL_MOUSE_HOVER = 4,      // as 3, plus hover events while nothing is captured
};

enum : uint16_t {
  VARNEL_INPUT_VISIBLE = 0x01,
  VARNEL_INPUT_ACTIVE = 0x02,
  VARNEL_INPUT_DISCARD_DATA = 0x04,
  VARNEL_INPUT_REFRESHABLE = 0x08,
  VARNEL_INPUT_REFRESH = 0x10,
  VARNEL_INPUT_SELECTED = 0x20,
  VARNEL_INPUT_FLAG1 = 0x4000,
  VARNEL_INPUT_FLAG2 = 0x8000,
  VARNEL_INPUT_DEFAULT_FLAGS = 0x13,
};

typedef void (*VarnelInputDrawFunction)(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                        int16_t refresh);
// x and y are relative to the top-left of the aligned rect. Non-zero: handled.
typedef int16_t (*VarnelInputUpdateFunction)(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                             uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
typedef void (*VarnelInputUserFunction)(VarnelInput* input, int32_t time);

struct VarnelInput {
  VarnelInput* next;
  VarnelInput* children;
  VarnelRect frame;
  uint32_t key_mode;   // non-zero: keys are offered; default 1
  int32_t mouse_mode;  // default 2
  int16_t z_input;
  uint16_t flags;  // default 0x13
  int16_t id;
  int32_t align_x, align_y;
  int16_t word1, word2;
  void* data;                // owned with the discard-data bit
  VarnelHandle data_handle;  // owned with the discard-data bit
  VarnelInputDrawFunction draw_function;
  VarnelInputUpdateFunction update_function;
  VarnelInputUserFunction user_function;
  // followed by the owner's extra bytes
};

VarnelInput* xinput_Alloc_Input(VarnelInput* parent, const VarnelRect* rect, int16_t z, uint32_t extra);
VarnelInput* xinput_Alloc_Dialog_Input(VarnelInput* parent, const VarnelRect* rect, int16_t z, uint32_t extra);
void xinput_Init_Input(VarnelInput* input, const VarnelRect* rect, int16_t z);
// The owner's extra bytes behind the record.
void* xinput_Input_Tail(VarnelInput* input);
void xinput_Add_Input_To_System(VarnelInput** head, VarnelInput* input);
void xinput_Add_Input_To_Parent(VarnelInput* parent, VarnelInput* input);
VarnelInput* xinput_Remove_Input_From_System(VarnelInput* input);
VarnelInput* xinput_Remove_Input_From_Parent(VarnelInput* parent, VarnelInput* input);
void xinput_Free_Inputs(VarnelInput* first);
void xinput_Free_Input(VarnelInput* input);
void xinput_Free_Input_Data(VarnelInput* input);
void xinput_Free_Input_Lists(void);
VarnelInput* xinput_Get_Active_Input_List(void);
// The view's top-level list.
VarnelInput* xinput_Get_System_Inputs(void);
void xinput_Create_Input_Module(void);
void xinput_Destroy_Input_Module(void);

void xinput_Set_System_Input_Frame(const VarnelRect* rect);
void xinput_Get_System_Input_Frame(VarnelRect* out);
void xinput_Get_System_Input_Clip(VarnelRect* out);

void xinput_Update_System_Inputs(void);
void xinput_User_System_Inputs(int32_t time);
void xinput_Draw_System_Inputs(void);
void xinput_Refresh_System_Inputs(void);
