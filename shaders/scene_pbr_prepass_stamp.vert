#version 450
#extension GL_GOOGLE_include_directive : require
// The velocity stamp of blended surfaces that take part in the prepass.
#define ALPHA_MASK
#include "scene_pbr_prepass_body.glsl"
