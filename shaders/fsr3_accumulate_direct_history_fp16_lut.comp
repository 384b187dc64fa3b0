#version 450
// Pass 6 in direct-history form (fp16 profiles): the history is the output.
#define PRECISION mediump
#include "fsr3_accumulate.glsl"
