#include "varnel/xcursor.h"

static int16_t s_cursor_shape;

void xcursor_Set_Cursor(int16_t shape) { s_cursor_shape = shape; }
int16_t xcursor_Get_Cursor(void) { return s_cursor_shape; }
