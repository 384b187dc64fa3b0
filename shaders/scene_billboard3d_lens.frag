#version 450
// A lens effect shows while its point is not hidden behind scene depth.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_color;
layout(location = 2) flat in vec4 v_lens;
layout(location = 0) out vec4 o_color;
layout(set = 2, binding = 0) uniform sampler2D u_texture;
layout(set = 2, binding = 1) uniform sampler2D u_depth;
layout(set = 3, binding = 0, std140) uniform LensParams { vec4 params; } u;  // 2.0, render width, height

void main() {
  float visible = 0.0;
  if (v_lens.w > 0.0) {
    vec3 ndc = v_lens.xyz / v_lens.w;
    vec2 st = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    if (all(greaterThanEqual(st, vec2(0.0))) && all(lessThanEqual(st, vec2(1.0))))
      visible = texture(u_depth, st).r <= ndc.z ? 1.0 : 0.0;
  }
  o_color = texture(u_texture, v_uv) * v_color * visible;
}
