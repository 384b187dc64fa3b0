#version 450
// Pass 7 (fp32 profiles): accumulation ahead of the sharpening pass, which
// reads the history and writes the output.
#define PRECISION highp
#include "fsr3_accumulate.glsl"
