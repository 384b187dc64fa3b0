#version 450
#extension GL_GOOGLE_include_directive : require
// The prepass: depth from the rasteriser, normal, velocity and upscaler depth.
#include "scene_pbr_prepass_out.glsl"

void main() { write_prepass(); }
