#version 450
#extension GL_GOOGLE_include_directive : require
// The compositor: samples one layer and produces the value to store in the
// target (linear light, or sRGB-encoded values for targets that store them).
// A layer whose values go into the target unchanged takes
// fullscreen_copy.frag instead.
#include "fullscreen_sample.glsl"

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_color;

layout(set = 2, binding = 0) uniform sampler2D u_source;

layout(set = 3, binding = 0) uniform Params {
  // x: source encoding (0 pass through, 1 decode sRGB, 2 already linear SDR)
  // y: filter flag (sharp bilinear), z: SDR scale, w: SDR content gamma (0 off)
  vec4 control;
  vec4 tint;
  // xyz: tint offset, w: 1 when the target stores encoded values
  vec4 offset;
} u;

vec3 to_linear(vec3 c) {
  bvec3 low = lessThanEqual(c, vec3(0.04045));
  return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, low);
}

vec3 to_srgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  bvec3 low = lessThanEqual(c, vec3(0.0031308));
  return mix(1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, c * 12.92, low);
}

void main() {
  vec4 c = sample_layer(u_source, v_uv, u.control.y);
  float encoding = u.control.x;
  bool sdr = encoding > 0.5;
  if (encoding > 0.5 && encoding < 1.5) c.rgb = to_linear(c.rgb);
  c = c * u.tint + vec4(u.offset.xyz, 0.0);
  if (sdr) {
    if (u.control.w > 0.0) c.rgb = pow(to_srgb(c.rgb), vec3(u.control.w));
    c.rgb *= u.control.z > 0.0 ? u.control.z : 1.0;
  }
  if (u.offset.w > 0.5) c.rgb = to_srgb(c.rgb);
  o_color = c;
}
