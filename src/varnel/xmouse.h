// The mouse driver layer over the host's mouse slots, in the shape of the
// DOS mouse driver calls the framework was written against.
#pragma once
#include <cstdint>

int16_t xmouse_MS_Initialize_Mouse(void);  // 1: a mouse is always present
void xmouse_MS_Show_Mouse(void);
void xmouse_MS_Hide_Mouse(void);
void xmouse_MS_Get_Mouse_Pos(uint16_t* buttons, int16_t* x, int16_t* y);
void xmouse_MS_Mouse_Movement(int16_t* dx, int16_t* dy);
void xmouse_MS_Set_Mouse_Pos(int16_t x, int16_t y);
int16_t xmouse_MS_Reset_Mouse(void);              // 1
int16_t xmouse_MS_Get_Number_Of_Buttons(void);    // 2
void xmouse_MS_Set_Mouse_X_Limits(int16_t low, int16_t high);  // nothing
void xmouse_MS_Set_Mouse_Y_Limits(int16_t low, int16_t high);  // nothing
void xmouse_MS_Set_Mouse_Sensitivity(int16_t x, int16_t y, int16_t threshold);  // nothing
