#version 450
// DOS sprites: the quads arrive in clip space; only the page coordinates are
// passed on.
layout(location = 0) in vec4 a_clip;
layout(location = 1) in vec2 a_uv;
layout(location = 0) out vec2 v_uv;

void main() {
  v_uv = a_uv;
  gl_Position = a_clip;
}
