// Surfaces and the presented frame. So far: the effective palette, the 256
// colours last sent to the host, and the generation that tells the host's
// presentation when the presented colours changed.
#pragma once
#include <cstdint>

const uint8_t* xsurface_Get_Effective_Palette(void);  // 256 x (red, green, blue), 0 to 63
void xsurface_Reset_Effective_Palette(void);
void xsurface_Set_Effective_Palette(const uint8_t* colours, int first, int count);
uint64_t xsurface_Presented_Generation(void);
// Marks whether a presented frame is ready (set by a presentation commit).
void xsurface_Set_Presented_Frame_Ready(int ready);
