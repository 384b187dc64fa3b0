#version 450
// Hyperspace streak vertices, camera-relative, through the scene's jittered
// view-projection.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_colour;
layout(location = 0) out vec4 v_colour;
layout(set = 1, binding = 0, std140) uniform Streaks { layout(row_major) mat4 view_proj; } u;

void main() {
  gl_Position = u.view_proj * vec4(a_position, 1.0);
  v_colour = a_colour;
}
