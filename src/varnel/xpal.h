// Palettes. So far: the 70 Hz retrace pacing of palette uploads, which the
// task stack consults to end a host frame after an upload.
#pragma once
#include <cstdint>

// Microseconds until the pending retrace wait ends; -1 when none is pending.
int64_t xpal_Next_VGA_Delay_Us(void);
// Advances the retrace pacing after a palette upload.
void xpal_Advance_Retrace(void);
void xpal_Reset_Retrace(void);
