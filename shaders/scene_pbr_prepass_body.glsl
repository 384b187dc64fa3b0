// Depth and normal prepass of the mesh instances; the alpha-masked variant
// also hands the texture coordinate and material on for the alpha test.
#include "scene_pbr_instance.glsl"

layout(location = 0) out vec3 v_normal;
#ifdef ALPHA_MASK
layout(location = 1) out vec2 v_uv;
layout(location = 2) flat out uvec3 v_material;  // material, variant offset, material count
#endif

void main() {
  uint table = u.table_index;
  vec4 world = u.world * vec4(component_point(table, a_component, a_position, 1.0), 1.0);
  v_normal = mat3(u.world) * component_point(table, a_component, a_normal, 0.0);
#ifdef ALPHA_MASK
  v_uv = a_uv;
  v_material = uvec3(uint(max(a_material, 0.0) + 0.5), u.variant_offset, u.material_count);
#endif
  gl_Position = u.view_proj_jittered * world;
}
