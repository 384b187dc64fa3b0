// Device input as a DOS program reads it: one key code at a time (a
// character in the low byte, or an extended key's scan code in the high
// byte), a pointer that the framework moves by relative motion and clamps to
// a limit rectangle, and button bits (1 left, 2 right; joystick buttons 1 to
// 4 add 1, 2, 4 and 8). The fast polls, run by the tick clock between frames,
// gather presses so that a click shorter than a frame is not lost; the poll,
// once per view frame, takes the snapshot that screens and widgets read.
#pragma once
#include <cstdint>

#include "varnel/xrect.h"


enum : uint16_t {
  VARNEL_KEY_ENTER = 13,
  VARNEL_KEY_ESCAPE = 27,
  VARNEL_KEY_ALT_O = 0x1800,
  VARNEL_KEY_INSERT = 0x5200,
  VARNEL_KEY_DELETE = 0x5300,
};

// Modifier bits.
enum : uint16_t {
  VARNEL_MOD_RIGHT_SHIFT = 0x01,
  VARNEL_MOD_LEFT_SHIFT = 0x02,
  VARNEL_MOD_CTRL = 0x04,
  VARNEL_MOD_ALT = 0x08,
  VARNEL_MOD_SCROLL_LOCK = 0x10,
  VARNEL_MOD_NUM_LOCK = 0x20,
  VARNEL_MOD_CAPS_LOCK = 0x40,
  VARNEL_MOD_INSERT = 0x80,
};

// Returns the joystick count.
int16_t xio_Create_IO_Module(void);
void xio_Destroy_IO_Module(void);
// Every value back to its start-up state (a host that starts the framework again, tests).
void xio_Reset_Module(void);

void xio_Poll_Input(void);
// Returns the tick time.
uint32_t xio_Poll_Fast_Input(void);
void xio_Flush_Input(void);
// Returns 1 when no mouse is present.
int16_t xio_Calc_Mouse_Pos(int16_t* x, int16_t* y, uint16_t* buttons);

// Snapshot of the last poll.
uint16_t xio_Any_Button(void);
uint16_t xio_Left_Button(void);
uint16_t xio_Right_Button(void);
uint16_t xio_Any_Button_Release(void);
uint16_t xio_Left_Button_Release(void);
uint16_t xio_Right_Button_Release(void);
int16_t xio_Button_Changed(void);
int16_t xio_Mouse_X(void);
int16_t xio_Mouse_Y(void);
int16_t xio_Mouse_Moved(void);
int16_t xio_Input_Changed(void);

void xio_Set_Mouse_Position(int16_t x, int16_t y);
// The live pointer (moved by the fast polls).
void xio_Get_Live_Mouse_Position(int16_t* x, int16_t* y);
// The host's pointer is already there (a new scene, a reset): the snapshot
// and the live pointer take the position without moving the host's pointer.
void xio_Place_Mouse_Position(int16_t x, int16_t y);
void xio_Set_Mouse_Limits(const VarnelRect* rect);
void xio_Get_Mouse_Limits(VarnelRect* out);

uint16_t xio_Get_Key(void);
uint16_t xio_Get_Free_Key(void);
void xio_Clear_Key(void);
// 1 when the current key was taken.
int16_t xio_Is_Key_Taken(void);
uint16_t xio_Wait_For_Key(void);
uint16_t xio_Wait_Key(void);
int16_t xio_Test_Key(void);
void xio_Set_Key_Buttons(void);
void xio_Clear_Key_Buttons(void);
int16_t xio_Is_Key_Buttons(void);

uint16_t xio_Special_Keys(void);
int16_t xio_Is_Right_Shift_Key_Down(void);
int16_t xio_Is_Left_Shift_Key_Down(void);
int16_t xio_Is_Shift_Key_Down(void);
int16_t xio_Is_Ctrl_Key_Down(void);
int16_t xio_Is_Alt_Key_Down(void);
int16_t xio_Is_Scroll_Lock_Down(void);
int16_t xio_Is_Num_Lock_Down(void);
int16_t xio_Is_Caps_Lock_Down(void);
int16_t xio_Is_Insert_Key_Down(void);

int16_t xio_Is_Mouse_Input(void);
int16_t xio_Is_Joystick_Input(void);

int16_t xio_Blink(void);       // bit 6 of the tick time
int16_t xio_Fast_Blink(void);  // bit 4 of the tick time
void xio_Set_System_Speed(int16_t speed);
int16_t xio_Is_System_Fast_Enough(int16_t n);
int16_t xio_Is_System_Slower_Than(int16_t n);
