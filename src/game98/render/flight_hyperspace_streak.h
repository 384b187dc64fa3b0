// The hyperspace streak: during the jump each mission object record stands
// for a star, drawn as a long lit quad at its position, turned toward the
// camera and stretched to the streak's length. Main thread only.
#pragma once
#include <cstdint>

// The length of the streaks, set by the hyperspace sequence.
extern uint32_t g_hyperspaceStreakLength;

// Draws the streak of mission object `index` (0 to 63) through object slot
// 0, which is put back afterwards, and reports it to the capture.
void FlightHyperspace_DrawTransitionEffectObject(int32_t index);
