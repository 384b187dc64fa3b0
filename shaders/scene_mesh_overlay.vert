#version 450
// Overlay vertices follow the component their value names in the table.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in float a_component;
layout(location = 0) out vec2 v_uv;

struct ComponentTable {
  vec4 rows[150];  // 50 transforms, three rows each, translation in w
  float visibility[50];
  float reserved[106];
  float factors[50];
  float tail[2];
};
layout(set = 0, binding = 0, std430) readonly buffer MeshTables { ComponentTable tables[]; };
layout(set = 1, binding = 0, std140) uniform Overlay {
  layout(row_major) mat4 view_proj;
  layout(row_major) mat4 world;
  vec4 params;
  uvec4 table;
} u;

void main() {
  uint row = min(uint(max(a_component, 0.0) + 0.5), 49u) * 3u;
  vec4 p = vec4(a_position, 1.0);
  vec3 local = vec3(dot(tables[u.table.x].rows[row], p), dot(tables[u.table.x].rows[row + 1u], p),
                    dot(tables[u.table.x].rows[row + 2u], p));
  gl_Position = u.view_proj * (u.world * vec4(local, 1.0));
  v_uv = a_uv;
}
