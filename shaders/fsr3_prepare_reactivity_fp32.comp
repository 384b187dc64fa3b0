#version 450
// Pass 4 under the FP32 profiles.
#include "fsr3_prepare_reactivity.glsl"
