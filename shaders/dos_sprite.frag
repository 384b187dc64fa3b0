#version 450
// DOS sprites: a page texel holds a DOS colour code in red (code / 255) and
// its coverage in alpha. The code goes through the slot's remap to a palette
// index and the DOS palette gives the colour. Uncovered texels are
// discarded, in the unblended world pass and the blended sky pass alike.
//
// The DOS engine paints a sprite in whole pixels of its 320 x 200 frame,
// each from the image point under the pixel's centre. So does this shader:
// every output pixel takes the page coordinates at the centre of the DOS
// pixel it lies in (the quad's coordinates carried there along their
// screen-space slopes) and is left out when that point is off the frame.
// The quad reaches a DOS pixel past the frame on every side, so that a DOS
// pixel whose centre lies on the frame is painted whole. Lookups stay inside
// the frame's rectangle, so the atlas's padding never shows.
layout(set = 2, binding = 0) uniform sampler2D u_page;
layout(set = 2, binding = 1) uniform sampler2D u_palette;
layout(set = 3, binding = 0, std140) uniform Sprite {
  vec4 remap[4];  // palette index of colour codes 0-15
  vec4 rect;      // the frame on its page in texels, inclusive
  vec4 sky;       // x: 1 for a sky sprite
  vec4 grid;      // output pixels per DOS pixel (x, y), the DOS frame's top-left corner (z, w)
} u;

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_colour;

void main() {
  vec2 size = vec2(textureSize(u_page, 0));
  vec2 cell = floor((gl_FragCoord.xy - u.grid.zw) / u.grid.xy);
  vec2 centre = (cell + 0.5) * u.grid.xy + u.grid.zw - gl_FragCoord.xy;
  vec2 uv = v_uv + dFdx(v_uv) * centre.x + dFdy(v_uv) * centre.y;
  vec2 at = floor(uv * size);
  if (any(lessThan(at, u.rect.xy)) || any(greaterThan(at, u.rect.zw))) discard;
  vec4 t = texelFetch(u_page, ivec2(at), 0);
  if (t.a < 0.5) discard;
  int code = clamp(int(t.r * 255.0 + 0.5), 0, 15);
  int index = clamp(int(u.remap[code >> 2][code & 3] + 0.5), 0, 255);
  o_colour = vec4(texelFetch(u_palette, ivec2(index, 0), 0).rgb, 1.0);
}
