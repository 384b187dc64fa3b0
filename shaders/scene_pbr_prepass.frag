#version 450
// The prepass writes the world normal's x and y; depth comes from the rasteriser.
layout(location = 0) in vec3 v_normal;
layout(location = 0) out vec2 o_normal;

void main() { o_normal = normalize(v_normal).xy; }
