#version 450
// Pass 4 under the FP16 profiles: the mask needs full precision depth, so
// both profiles run the same code.
#include "fsr3_prepare_reactivity.glsl"
