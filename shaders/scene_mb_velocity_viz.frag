#version 450
// The velocity view: motion to the right as red, downward as green (both
// signed around mid grey), scaled by the block's first value.
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_color;
layout(set = 2, binding = 0) uniform sampler2D u_velocity;
layout(set = 3, binding = 0, std140) uniform View { vec4 params; } u;

void main() {
  vec2 v = texture(u_velocity, v_uv).rg * u.params.x;
  o_color = vec4(clamp(0.5 + v, 0.0, 1.0), 0.5, 1.0);
}
