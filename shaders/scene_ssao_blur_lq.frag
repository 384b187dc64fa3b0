#version 450
#extension GL_GOOGLE_include_directive : require
#define BLUR_TAPS 2
#include "scene_ssao_blur_body.glsl"
