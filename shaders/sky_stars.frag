#version 450
// A star square adds its light: alpha 0 under the premultiplied blend, so
// that overlapping stars sum and a dark star hides nothing behind it.
layout(location = 0) in vec3 v_colour;
layout(location = 0) out vec4 o_colour;

void main() { o_colour = vec4(v_colour, 0.0); }
