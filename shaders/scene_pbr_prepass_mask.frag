#version 450
#extension GL_GOOGLE_include_directive : require
// Alpha-masked prepass: texels below the material's alpha cutoff leave no
// depth and no normal.
layout(location = 0) in vec3 v_normal;
layout(location = 1) in vec2 v_uv;
layout(location = 2) flat in uvec3 v_material;  // material, variant offset, material count
layout(location = 0) out vec2 o_normal;

layout(set = 2, binding = 0) uniform sampler2D u_base_color;
#define MATERIAL_BINDING 1
#include "scene_pbr_material.glsl"

void main() {
  uint count = v_material.z;
  if (count > 0u) {
    Material m = materials[resolve_material(v_material.x, v_material.y, count)];
    float alpha = m.base_color.a * texture(u_base_color, m.rects[0].xy + v_uv * m.rects[0].zw).a;
    if (alpha < m.metal_rough_cutoff.z) discard;
  }
  o_normal = normalize(v_normal).xy;
}
