#version 450
#extension GL_GOOGLE_include_directive : require
// Mesh instances: each vertex moved by its component's transform from the
// instance's component table, then by the world and view-projection matrices.
#include "scene_pbr_instance.glsl"

layout(location = 0) out vec3 v_world;
layout(location = 1) out vec3 v_normal;
layout(location = 2) out vec2 v_uv;
layout(location = 3) flat out uint v_material;
layout(location = 4) flat out uvec4 v_instance;  // variant offset, material count, first light, light count
layout(location = 5) out float v_emissive;
layout(location = 6) out vec3 v_local_light;  // the instance's own lights, per vertex
layout(location = 7) flat out uint v_receives_shadow;
layout(location = 8) flat out uint v_screen_shadow;  // the sun's shadow comes from the visibility texture

// Local lights: the point-light entry layout (position and range, colour).
struct LocalLight {
  vec4 position_range;
  vec4 color;
};
layout(set = 0, binding = 1, std430) readonly buffer LocalLights { LocalLight local_lights[]; };

void main() {
  uint a_component = component_of(a_component_value);
  vec3 local = component_point(u.table_index, a_component, a_position, 1.0);
  vec3 local_normal = component_point(u.table_index, a_component, a_normal, 0.0);
  vec4 world = u.world * vec4(local, 1.0);
  v_world = world.xyz;
  v_normal = mat3(u.world) * local_normal;
  v_uv = a_uv;
  v_material = a_primitive;
  v_instance = uvec4(u.variant_offset, u.material_count, u.first_local_light, u.local_light_count);
  v_emissive = u.emissive_strength;
  v_receives_shadow = u.receives_shadow;
  v_screen_shadow = u.screen_shadow;
  vec3 n = normalize(v_normal);
  v_local_light = vec3(0.0);
  for (uint i = 0u; i < u.local_light_count; ++i) {
    LocalLight l = local_lights[u.first_local_light + i];
    vec3 to_light = l.position_range.xyz - world.xyz;
    float d = length(to_light);
    float fall = clamp(1.0 - d / max(l.position_range.w, 1e-4), 0.0, 1.0);
    v_local_light += l.color.rgb * max(dot(n, to_light / max(d, 1e-4)), 0.0) * fall * fall;
  }
  gl_Position = u.view_proj_jittered * world;
}
