// The frame's component tables (vertex storage slot 0) and a point or
// direction through a component's transform in one of them.
struct ComponentTable {
  vec4 rows[150];  // 50 transforms, three rows each, translation in w
  float visibility[50];
  float reserved[106];
  float factors[50];
  float tail[2];
};
layout(set = 0, binding = 0, std430) readonly buffer MeshTables { ComponentTable tables[]; };

// The component index a vertex carries as a float value.
uint component_of(float value) { return uint(max(value, 0.0) + 0.5); }

// A point or direction through a component's transform in a table. A
// component the table hides (visibility below one half: a part its craft
// does not show, such as the parts a new craft starts without, or one blown
// off) collapses to the model's origin, so its triangles have no area and
// draw nothing in any pass; the table keeps its transform for the effects
// that follow the part.
vec3 component_point(uint table, uint component, vec3 p, float w) {
  if (tables[table].visibility[min(component, 49u)] < 0.5) return vec3(0.0);
  uint row = min(component, 49u) * 3u;
  vec4 p4 = vec4(p, w);
  return vec3(dot(tables[table].rows[row], p4), dot(tables[table].rows[row + 1u], p4),
              dot(tables[table].rows[row + 2u], p4));
}

