#version 450
#extension GL_GOOGLE_include_directive : require
// The compositor for a layer whose values go into the target as they are
// sampled: no decoding, no tint, no encoding for the target. It gives what
// fullscreen.frag gives with those parameters, without the conversions
// that shader evaluates for every pixel whatever its parameters say (a
// software GPU runs both sides of a branch; on lavapipe the full shader
// took most of a Direct3D flight's time, its frame composed twice a frame).
#include "fullscreen_sample.glsl"

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_color;

layout(set = 2, binding = 0) uniform sampler2D u_source;

// The same parameters as fullscreen.frag; only the filter flag is read.
layout(set = 3, binding = 0) uniform Params {
  vec4 control;
  vec4 tint;
  vec4 offset;
} u;

void main() { o_color = sample_layer(u_source, v_uv, u.control.y); }
