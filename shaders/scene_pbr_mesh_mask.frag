#version 450
#extension GL_GOOGLE_include_directive : require
#define ALPHA_MASK
#include "scene_pbr_shading.glsl"
