// Interface colour remap: the widget style names its colours by 37 fixed
// interface colours (black and six six-step ramps) rather than by palette
// index; the remap matches each to the nearest entry of the current screen
// palette.
#pragma once
#include <cstdint>

enum : int16_t { VARNEL_REMAP_COLOURS = 37 };

void xremap_Create_Remap_Module(void);
void xremap_Destroy_Remap_Module(void);
// Recomputes the table from the screen palette.
void xremap_Remap_Interface(void);
// The palette index matched to interface colour `index` (0 to 36; 0 outside).
uint8_t xremap_Get_Remap(int16_t index);
// Back to the start-up table (all 0).
void xremap_Reset_Module(void);
