#version 450
layout(location = 0) in vec3 v_direction;
layout(location = 0) out vec4 o_color;
layout(set = 2, binding = 0) uniform samplerCube u_sky;
layout(set = 3, binding = 0, std140) uniform Exposure { vec4 exposure; } u;

void main() { o_color = vec4(texture(u_sky, v_direction).rgb * u.exposure.x, 1.0); }
