#version 450
// A star square: its colour, opaque.
layout(location = 0) in vec3 v_colour;
layout(location = 0) out vec4 o_colour;

void main() { o_colour = vec4(v_colour, 1.0); }
