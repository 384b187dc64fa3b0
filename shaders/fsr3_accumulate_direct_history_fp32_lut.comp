#version 450
// Pass 6 in direct-history form (fp32 profiles): the history is the output.
#define PRECISION highp
#include "fsr3_accumulate.glsl"
