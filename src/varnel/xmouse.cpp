/*
 * Passes pointer calls on to the host and answers the driver's setup calls with fixed results;
 * limits and sensitivity are accepted and dropped here.
 */
#include "varnel/xmouse.h"

#include "varnel/host.h"

int16_t xmouse_MS_Initialize_Mouse(void) { return 1; }
void xmouse_MS_Show_Mouse(void) { varnel_host_mouse_show(1); }
void xmouse_MS_Hide_Mouse(void) { varnel_host_mouse_show(0); }

void xmouse_MS_Get_Mouse_Pos(uint16_t* buttons, int16_t* x, int16_t* y) {
  // Locals receive the host's answer, so any out pointer may be null and a value the host leaves
  // unset reads 0.
  uint16_t b = 0;
  int16_t px = 0, py = 0;
  varnel_host_mouse_position(&b, &px, &py);
  if (buttons) *buttons = b;
  if (x) *x = px;
  if (y) *y = py;
}

void xmouse_MS_Mouse_Movement(int16_t* dx, int16_t* dy) {
  int16_t mx = 0, my = 0;
  varnel_host_mouse_movement(&mx, &my);
  if (dx) *dx = mx;
  if (dy) *dy = my;
}

void xmouse_MS_Set_Mouse_Pos(int16_t x, int16_t y) { varnel_host_mouse_set_position(x, y); }
int16_t xmouse_MS_Reset_Mouse(void) { return 1; }
int16_t xmouse_MS_Get_Number_Of_Buttons(void) { return 2; }
void xmouse_MS_Set_Mouse_X_Limits(int16_t, int16_t) {}
void xmouse_MS_Set_Mouse_Y_Limits(int16_t, int16_t) {}
void xmouse_MS_Set_Mouse_Sensitivity(int16_t, int16_t, int16_t) {}
