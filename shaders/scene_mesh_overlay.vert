#version 450
// Overlay vertices follow the component their value names in the table.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in float a_component;
layout(location = 0) out vec2 v_uv;

layout(set = 0, binding = 0, std430) readonly buffer MeshTables { float tables[]; };
layout(set = 1, binding = 0, std140) uniform Overlay {
  layout(row_major) mat4 view_proj;
  layout(row_major) mat4 world;
  vec4 params;
  uvec4 table;
} u;

void main() {
  uint base = u.table.x * 808u + min(uint(max(a_component, 0.0) + 0.5), 49u) * 12u;
  vec4 p = vec4(a_position, 1.0);
  vec3 local = vec3(dot(vec4(tables[base], tables[base + 1u], tables[base + 2u], tables[base + 3u]), p),
                    dot(vec4(tables[base + 4u], tables[base + 5u], tables[base + 6u], tables[base + 7u]), p),
                    dot(vec4(tables[base + 8u], tables[base + 9u], tables[base + 10u], tables[base + 11u]), p));
  gl_Position = u.view_proj * (u.world * vec4(local, 1.0));
  v_uv = a_uv;
}
