// The floating-point precision switches that the Direct3D call sequences put
// around their calls. This platform has one precision for float arithmetic:
// both do nothing.
#pragma once

void Math_SetFpuSinglePrecisionMode(void);
void Math_SetFpuExtendedPrecisionMode(void);
