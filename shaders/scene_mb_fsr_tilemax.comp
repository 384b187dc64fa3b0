#version 450
#extension GL_EXT_samplerless_texture_functions : require
// TileMax straight from the temporal upscaler's retained motion (render
// size, a texture-space offset toward last frame): one workgroup an output
// tile; each output pixel reads the render texel under it, and the tile
// keeps the longest motion, turned into this frame's place less last
// frame's like every velocity the motion blur reads.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
// A read-only storage texture reaches the shader as a sampled image.
layout(set = 0, binding = 0) uniform texture2D u_motion;
layout(set = 1, binding = 0, rg16f) uniform writeonly image2D u_tiles;
layout(set = 2, binding = 0, std140) uniform Tiles {
  ivec4 sizes;  // render width, render height, output width, output height
  ivec4 tile;   // tile size, 0, 0, 0
} u;

shared vec2 longest[64];

void main() {
  ivec2 tile = ivec2(gl_WorkGroupID.xy);
  ivec2 render_size = max(u.sizes.xy, ivec2(1));
  ivec2 output_size = max(u.sizes.zw, ivec2(1));
  int t = max(u.tile.x, 1);
  vec2 best = vec2(0.0);
  for (int y = int(gl_LocalInvocationID.y); y < t; y += 8) {
    for (int x = int(gl_LocalInvocationID.x); x < t; x += 8) {
      ivec2 pixel = tile * t + ivec2(x, y);
      if (pixel.x >= output_size.x || pixel.y >= output_size.y) continue;
      ivec2 texel = min(pixel * render_size / output_size, render_size - 1);
      vec2 v = -texelFetch(u_motion, texel, 0).rg;
      if (dot(v, v) > dot(best, best)) best = v;
    }
  }
  uint index = gl_LocalInvocationIndex;
  longest[index] = best;
  barrier();
  for (uint stride = 32u; stride > 0u; stride >>= 1) {
    if (index < stride && dot(longest[index + stride], longest[index + stride]) > dot(longest[index], longest[index]))
      longest[index] = longest[index + stride];
    barrier();
  }
  if (index == 0u) imageStore(u_tiles, tile, vec4(longest[0], 0.0, 0.0));
}
