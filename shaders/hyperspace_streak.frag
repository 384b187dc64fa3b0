#version 450
// Streaks add their colour; the target's alpha is left to the blend.
layout(location = 0) in vec4 v_colour;
layout(location = 0) out vec4 o_colour;

void main() { o_colour = v_colour; }
