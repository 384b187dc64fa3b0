#version 450
// Pass 6 (fp32 profiles): accumulation, writing the history and the output.
#define PRECISION highp
#define WRITE_OUTPUT
#include "fsr3_accumulate.glsl"
