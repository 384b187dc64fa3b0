#version 450
// The motion blur's velocity at output size, rebuilt from the temporal
// upscaler's dilated depth and motion (see scene_mb_temporal.glsl).
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec2 o_velocity;
layout(set = 2, binding = 0) uniform sampler2D u_depth;
layout(set = 2, binding = 1) uniform sampler2D u_motion;
layout(set = 3, binding = 0, std140) uniform Temporal {
  vec2 inv_render;  // 1 / render width, 1 / render height
  float same_size;  // 1 when render and output sizes are equal
  float zero;
} u;
#include "scene_mb_temporal.glsl"

void main() { o_velocity = UpscalerVelocity(v_uv, u.inv_render, u.same_size != 0.0); }
