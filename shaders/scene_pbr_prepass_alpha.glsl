// The alpha test of the masked and stamp prepasses: the base colour's alpha
// from its atlas rectangle against a threshold.
layout(location = 1) in vec2 v_uv;
layout(location = 2) flat in uvec3 v_material;  // primitive, variant offset, material count

layout(set = 2, binding = 0) uniform sampler2D u_base_color;
#define MATERIAL_BINDING 1
#include "scene_pbr_material.glsl"

// The texel's alpha and the material's cutoff (alpha 1, cutoff 0 without materials).
vec2 prepass_alpha() {
  uint count = v_material.z;
  if (count == 0u) return vec2(1.0, 0.0);
  Material m = materials[resolve_material(v_material.x, v_material.y, count)];
  float alpha = m.base_color.a * texture(u_base_color, m.rects[0].xy + v_uv * m.rects[0].zw).a;
  return vec2(alpha, m.metal_rough_cutoff.z);
}
