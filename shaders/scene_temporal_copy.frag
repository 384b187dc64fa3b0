#version 450
// Copies one texture over the whole target (the upscaler's own history into
// the scene's output when a later pass must draw into the upscaled image).
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_color;
layout(set = 2, binding = 0) uniform sampler2D u_source;

void main() { o_color = textureLod(u_source, v_uv, 0.0); }
