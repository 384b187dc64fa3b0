#version 450
// Billboard vertices in world space; sky billboards (params.x 1) sit at
// infinite depth behind everything.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_parameter;
layout(location = 4) in vec3 a_previous;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_color;
layout(location = 2) out float v_parameter;

layout(set = 1, binding = 0, std140) uniform Billboards {
  layout(row_major) mat4 view_proj;
  vec4 params;
} u;

void main() {
  vec4 clip = u.view_proj * vec4(a_position, 1.0);
  if (u.params.x > 0.5) clip.z = 0.0;
  gl_Position = clip;
  v_uv = a_uv;
  v_color = a_color;
  v_parameter = a_parameter;
}
