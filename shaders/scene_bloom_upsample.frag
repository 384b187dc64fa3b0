#version 450
// Bloom up-sample: a 3 x 3 tent over the smaller level, added to the larger
// one by the pipeline's additive blending.
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_color;
layout(set = 2, binding = 0) uniform sampler2D u_source;
layout(set = 3, binding = 0, std140) uniform Up { vec4 p; } u;  // 1 / source width, 1 / source height, weight

vec3 tap(float x, float y) { return texture(u_source, v_uv + vec2(x, y) * u.p.xy).rgb; }

void main() {
  vec3 sum = tap(0, 0) * 4.0 + (tap(-1, 0) + tap(1, 0) + tap(0, -1) + tap(0, 1)) * 2.0 +
             tap(-1, -1) + tap(1, -1) + tap(-1, 1) + tap(1, 1);
  o_color = vec4(sum / 16.0 * u.p.z, 0.0);
}
