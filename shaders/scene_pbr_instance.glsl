// Shared by the mesh vertex shaders: the 56-byte vertex, the component
// tables (vertex storage slot 0) and the 368-byte instance block (vertex
// uniform slot 0).
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_tangent;
layout(location = 3) in vec2 a_uv;
// The vertex's component travels as a float value at byte 48, its
// primitive (the row of the mesh's primitive material table) as a u32 at
// byte 52: the model conversion's vertex, uploaded unchanged.
layout(location = 4) in float a_component_value;
layout(location = 5) in uint a_primitive;

#include "scene_component_tables.glsl"
// Every mesh vertex shader places a vertex identically, so that a shading
// pass can test the prepass depth for equality.
invariant gl_Position;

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
