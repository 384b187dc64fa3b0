#version 450
// 2D draw lists: the texture times the premultiplied colour, plus the
// additive colour of four-corner quads.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_colour;
layout(location = 2) in vec4 v_add;
layout(location = 0) out vec4 o_colour;

layout(set = 2, binding = 0) uniform sampler2D u_texture;

void main() {
  o_colour = texture(u_texture, v_uv) * v_colour + v_add;
}
