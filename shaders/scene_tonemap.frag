#version 450
// Standard output: the tone-mapped image encoded with the EOTF exponent.
#include "scene_tonemap_common.glsl"

void main() {
  vec3 mapped = tonemap(scene_linear());
  vec3 encoded = pow(clamp(mapped, 0.0, 1.0), vec3(1.0 / u.p3.y)) * u.p1.w;
  o_color = vec4(encoded, 1.0) * u.color;
}
