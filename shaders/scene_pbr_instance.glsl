// Shared by the mesh vertex shaders: the 56-byte vertex, the component
// tables (vertex storage slot 0) and the 368-byte instance block (vertex
// uniform slot 0).
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_tangent;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in float a_material;
layout(location = 5) in uint a_component;


struct ComponentTable {
  vec4 rows[150];  // 50 transforms, three rows each, translation in w
  float visibility[50];
  float reserved[106];
  float factors[50];
  float tail[2];
};
layout(set = 0, binding = 0, std430) readonly buffer MeshTables { ComponentTable tables[]; };
layout(set = 1, binding = 0, std140) uniform Instance {
  layout(row_major) mat4 view_proj_jittered;
  layout(row_major) mat4 view_proj;
  layout(row_major) mat4 world;
  uint variant_offset;
  uint variant_stride;
  uint material_count;
  uint motion;
  float emissive_strength;
  uint receives_shadow;
  uint screen_shadow;
  uint table_index;
  uint previous_table_index;
  uint first_local_light;
  uint local_light_count;
  uint zero;
  layout(row_major) mat4 previous_view_proj;
  layout(row_major) mat4 previous_world;
} u;

// A point or direction through a component's transform in a table.
vec3 component_point(uint table, uint component, vec3 p, float w) {
  uint row = min(component, 49u) * 3u;
  vec4 p4 = vec4(p, w);
  return vec3(dot(tables[table].rows[row], p4), dot(tables[table].rows[row + 1u], p4),
              dot(tables[table].rows[row + 2u], p4));
}

