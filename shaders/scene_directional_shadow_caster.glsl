// Shadow casters: each vertex through its component's transform, the
// caster's world matrix and the cascade's light matrix (vertex uniform slot
// 0, 144 bytes). The mask class hands texture coordinate and primitive on
// for the alpha test.
layout(location = 0) in vec3 a_position;
#ifdef ALPHA_MASK
layout(location = 1) in vec2 a_uv;
layout(location = 2) in float a_component_value;
layout(location = 3) in uint a_primitive;
layout(location = 0) out vec2 v_uv;
layout(location = 1) flat out uvec3 v_material;  // primitive, variant offset, material count
#else
layout(location = 1) in float a_component_value;
layout(location = 2) in uint a_primitive;
#endif

#include "scene_component_tables.glsl"
layout(set = 1, binding = 0, std140) uniform Caster {
  layout(row_major) mat4 light;
  layout(row_major) mat4 world;
  uvec4 tables;  // table index, variant offset, words per variant, material count
} u;

void main() {
  vec3 local = component_point(u.tables.x, component_of(a_component_value), a_position, 1.0);
#ifdef ALPHA_MASK
  v_uv = a_uv;
  v_material = uvec3(a_primitive, u.tables.y, u.tables.w);
#endif
  gl_Position = u.light * (u.world * vec4(local, 1.0));
}
