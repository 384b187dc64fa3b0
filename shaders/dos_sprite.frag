#version 450
// DOS sprites: a page texel holds a DOS colour code in red (code / 255) and
// its coverage in alpha. The code goes through the slot's remap to a palette
// index and the DOS palette gives the colour. Lookups stay inside the
// frame's rectangle, so the atlas's padding never shows; uncovered texels
// are discarded, in the unblended world pass and the blended sky pass alike.
layout(set = 2, binding = 0) uniform sampler2D u_page;
layout(set = 2, binding = 1) uniform sampler2D u_palette;
layout(set = 3, binding = 0, std140) uniform Sprite {
  vec4 remap[4];  // palette index of colour codes 0-15
  vec4 rect;      // the frame on its page in texels, inclusive
  vec4 sky;       // x: 1 for a sky sprite
} u;

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_colour;

void main() {
  vec2 size = vec2(textureSize(u_page, 0));
  ivec2 texel = ivec2(clamp(floor(v_uv * size), u.rect.xy, u.rect.zw));
  vec4 t = texelFetch(u_page, texel, 0);
  if (t.a < 0.5) discard;
  int code = clamp(int(t.r * 255.0 + 0.5), 0, 15);
  int index = clamp(int(u.remap[code >> 2][code & 3] + 0.5), 0, 255);
  o_colour = vec4(texelFetch(u_palette, ivec2(index, 0), 0).rgb, 1.0);
}
