#version 450
#extension GL_GOOGLE_include_directive : require
// Alpha-masked casters: texels below the material's alpha cutoff cast no shadow.
layout(location = 0) in vec2 v_uv;
layout(location = 1) flat in uvec3 v_material;  // primitive, variant offset, material count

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
}
