#version 450
// The camera's own motion for every pixel, as if it showed something
// infinitely far away (the sky): each pixel's view direction through this
// frame's camera and through last frame's view-projection. Meshes drawn
// after it replace it with their own motion.
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec2 o_normal;  // masked off
layout(location = 1) out vec2 o_velocity;

layout(set = 3, binding = 0, std140) uniform Fill {
  vec4 projection;      // tan half-angle x, y, offset y, offset x
  vec4 view_to_world[3];  // rows of R transposed: view directions to world
  layout(row_major) mat4 previous_view_proj;
} u;

void main() {
  vec2 ndc = vec2(v_uv.x * 2.0 - 1.0, 1.0 - v_uv.y * 2.0);
  vec3 view = vec3((ndc.x - u.projection.w) * u.projection.x, -(ndc.y - u.projection.z) * u.projection.y, 1.0);
  vec3 world = vec3(dot(u.view_to_world[0].xyz, view), dot(u.view_to_world[1].xyz, view),
                    dot(u.view_to_world[2].xyz, view));
  vec4 before = u.previous_view_proj * vec4(world, 0.0);
  vec2 previous = before.w > 1e-6 ? before.xy / before.w : ndc;
  o_normal = vec2(0.0);
  o_velocity = (ndc - previous) * vec2(0.5, -0.5);
}
