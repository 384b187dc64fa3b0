#version 450
// A billboard's velocity where it is mostly opaque (alpha at least one
// half); the normal and upscaler-depth targets are masked off.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_color;
layout(location = 2) in vec4 v_clip;
layout(location = 3) in vec4 v_previous_clip;
layout(location = 0) out vec2 o_normal;
layout(location = 1) out vec2 o_velocity;
layout(location = 2) out float o_depth;

layout(set = 2, binding = 0) uniform sampler2D u_texture;

void main() {
  if (texture(u_texture, v_uv).a * v_color.a < 0.5) discard;
  vec2 now = v_clip.xy / v_clip.w, before = v_previous_clip.xy / v_previous_clip.w;
  o_normal = vec2(0.0);
  o_velocity = (now - before) * vec2(0.5, -0.5);
  o_depth = gl_FragCoord.z;
}
