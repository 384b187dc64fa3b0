#version 450
// Pass 6 (fp16 profiles): accumulation, writing the history and the output.
#define PRECISION mediump
#define WRITE_OUTPUT
#include "fsr3_accumulate.glsl"
