// Mouse cursor. So far: the cursor shape choice (0 normal, 1 busy) that long
// operations switch around their work.
#pragma once
#include <cstdint>

void xcursor_Set_Cursor(int16_t shape);
int16_t xcursor_Get_Cursor(void);
