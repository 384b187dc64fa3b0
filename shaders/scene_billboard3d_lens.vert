#version 450
// Lens billboards at output resolution; the lens point's clip position goes
// to the fragment stage for the occlusion test.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_parameter;
layout(location = 4) in vec3 a_previous;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_color;
layout(location = 2) flat out vec4 v_lens;

layout(set = 1, binding = 0, std140) uniform Lens {
  layout(row_major) mat4 view_proj;
  vec4 lens_point;
} u;

void main() {
  gl_Position = u.view_proj * vec4(a_position, 1.0);
  v_uv = a_uv;
  v_color = a_color;
  v_lens = u.view_proj * u.lens_point;
}
