/*
 * Satisfies calls to both precision switches with empty bodies.
 */
#include "game98/maths/math_fpu.h"

void Math_SetFpuSinglePrecisionMode(void) {}
void Math_SetFpuExtendedPrecisionMode(void) {}
