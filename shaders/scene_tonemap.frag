#version 450
// Standard output: the tone-mapped image encoded with the EOTF exponent, as
// a window that stores encoded values shows it. With the caller's flag the
// target holds linear light instead (a float target the compositor encodes
// with the sRGB curve when it puts it on the window): the encoded value is
// handed over decoded by that curve, so the window shows the same value on
// either path.
#include "scene_tonemap_common.glsl"

vec3 srgb_to_linear(vec3 c) {
  bvec3 low = lessThanEqual(c, vec3(0.04045));
  return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, low);
}

void main() {
  vec3 mapped = clamp(tonemap(scene_linear()), 0.0, 1.0);
  vec3 encoded = pow(mapped, vec3(1.0 / u.p3.y));
  if (u.p3.w > 0.5) encoded = srgb_to_linear(encoded);
  o_color = vec4(encoded * u.p1.w, 1.0) * u.color;
}
