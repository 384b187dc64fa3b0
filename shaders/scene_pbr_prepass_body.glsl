// Depth, normal and velocity prepass of the mesh instances; the alpha-masked
// and stamp variants also hand the texture coordinate and material on for
// the alpha test.
#include "scene_pbr_instance.glsl"

layout(location = 0) out vec3 v_normal;
#ifdef ALPHA_MASK
layout(location = 1) out vec2 v_uv;
layout(location = 2) flat out uvec3 v_material;  // primitive, variant offset, material count
#endif
// This frame's and the last frame's unjittered clip positions. Outside
// velocity-writing use the block's previous fields repeat the current ones,
// so the two agree and the velocity is zero. Without the motion flag only
// the object's own motion counts: both go through this frame's camera.
layout(location = 3) out vec4 v_clip;
layout(location = 4) out vec4 v_previous_clip;

void main() {
  uint a_component = component_of(a_component_value);
  uint table = u.table_index;
  vec4 world = u.world * vec4(component_point(table, a_component, a_position, 1.0), 1.0);
  vec4 previous_world =
      u.previous_world * vec4(component_point(u.previous_table_index, a_component, a_position, 1.0), 1.0);
  v_normal = mat3(u.world) * component_point(table, a_component, a_normal, 0.0);
#ifdef ALPHA_MASK
  v_uv = a_uv;
  v_material = uvec3(a_primitive, u.variant_offset, u.material_count);
#endif
  v_clip = u.view_proj * world;
  v_previous_clip = (u.motion != 0u ? u.previous_view_proj : u.view_proj) * previous_world;
  gl_Position = u.view_proj_jittered * world;
}
