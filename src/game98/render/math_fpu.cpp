/*
 * Both precision switches are empty, so calling them changes no state.
 */
#include "game98/render/math_fpu.h"

void Math_SetFpuSinglePrecisionMode(void) {}
void Math_SetFpuExtendedPrecisionMode(void) {}
