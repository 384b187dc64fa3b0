#version 450
// One triangle over the viewport at infinite depth (0 under reverse Z); each
// pixel's view direction turned into the sky cube's frame.
layout(location = 0) out vec3 v_direction;

layout(set = 1, binding = 0, std140) uniform Sky {
  vec4 rows[3];  // S * R^T, row by row
  vec4 projection;  // tan x, tan y, offset x, offset y
} u;

void main() {
  vec2 clip = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2)) * 2.0 - 1.0;
  vec3 view = vec3((clip.x - u.projection.z) * u.projection.x, (u.projection.w - clip.y) * u.projection.y, 1.0);
  v_direction = vec3(dot(u.rows[0].xyz, view), dot(u.rows[1].xyz, view), dot(u.rows[2].xyz, view));
  gl_Position = vec4(clip, 0.0, 1.0);
}
