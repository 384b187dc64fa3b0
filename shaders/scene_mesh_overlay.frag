#version 450
// The overlay's texture tinted by its first fragment parameter.
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_color;
layout(set = 2, binding = 0) uniform sampler2D u_texture;
layout(set = 3, binding = 0, std140) uniform Params { vec4 p[3]; } u;

void main() { o_color = texture(u_texture, v_uv) * u.p[0]; }
