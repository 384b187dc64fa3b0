#version 450
// Pass 7 (fp16 profiles): accumulation ahead of the sharpening pass, which
// reads the history and writes the output.
#define PRECISION mediump
#include "fsr3_accumulate.glsl"
