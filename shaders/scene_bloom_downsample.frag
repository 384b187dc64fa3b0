#version 450
// Bloom down-sample: a 13-tap box-and-corner filter over the larger level
// (its texel size in the block), which spreads each bright texel outward.
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_color;
layout(set = 2, binding = 0) uniform sampler2D u_source;
layout(set = 3, binding = 0, std140) uniform Down { vec4 p; } u;  // 1 / source width, 1 / source height

vec3 tap(float x, float y) { return texture(u_source, v_uv + vec2(x, y) * u.p.xy).rgb; }

void main() {
  vec3 centre = tap(-1, -1) + tap(1, -1) + tap(-1, 1) + tap(1, 1);
  vec3 a = tap(-2, -2), b = tap(0, -2), c = tap(2, -2);
  vec3 d = tap(-2, 0), e = tap(0, 0), f = tap(2, 0);
  vec3 g = tap(-2, 2), h = tap(0, 2), i = tap(2, 2);
  vec3 sum = centre * 0.125 + (a + c + g + i) * 0.03125 + (b + d + f + h) * 0.0625 + e * 0.125;
  o_color = vec4(sum, 1.0);
}
