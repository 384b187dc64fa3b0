#version 450
#extension GL_GOOGLE_include_directive : require
#define BLUR_TAPS 4
#include "scene_ssao_blur_body.glsl"
