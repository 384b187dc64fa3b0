#version 450
// Overlay billboards with previous corners in the prepass: their motion
// from the last frame's corners. Without the camera flag only the
// billboard's own motion counts (both positions through this frame's camera).
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_parameter;
layout(location = 4) in vec3 a_previous;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_color;
layout(location = 2) out vec4 v_clip;
layout(location = 3) out vec4 v_previous_clip;

layout(set = 1, binding = 0, std140) uniform Velocity {
  layout(row_major) mat4 view_proj_jittered;
  layout(row_major) mat4 view_proj;
  layout(row_major) mat4 previous_view_proj;
  vec4 params;  // camera motion counts, 0, 0, 0
} u;

void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_clip = u.view_proj * vec4(a_position, 1.0);
  v_previous_clip = (u.params.x > 0.5 ? u.previous_view_proj : u.view_proj) * vec4(a_previous, 1.0);
  gl_Position = u.view_proj_jittered * vec4(a_position, 1.0);
}
