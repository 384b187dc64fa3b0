#version 450
// The motion blur's velocity at output size rebuilt from the temporal
// upscaler's dilated depth and motion, and TileMax over it in the same pass:
// one workgroup a tile; its 64 threads write the tile's pixels and keep the
// longest velocity, then reduce to one value for the tile.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D u_depth;
layout(set = 0, binding = 1) uniform sampler2D u_motion;
layout(set = 1, binding = 0, rg16f) uniform writeonly image2D u_velocity;
layout(set = 1, binding = 1, rg16f) uniform writeonly image2D u_tiles;
layout(set = 2, binding = 0, std140) uniform Tiles {
  float inv_render_x, inv_render_y;
  int output_width, output_height;
  int same_size;
  int tile_size;
  int zero0, zero1;
} u;
#include "scene_mb_temporal.glsl"

shared vec2 longest[64];

void main() {
  ivec2 tile = ivec2(gl_WorkGroupID.xy);
  ivec2 output_size = ivec2(u.output_width, u.output_height);
  vec2 inv_render = vec2(u.inv_render_x, u.inv_render_y);
  int t = max(u.tile_size, 1);
  vec2 best = vec2(0.0);
  for (int y = int(gl_LocalInvocationID.y); y < t; y += 8) {
    for (int x = int(gl_LocalInvocationID.x); x < t; x += 8) {
      ivec2 pixel = tile * t + ivec2(x, y);
      if (pixel.x >= output_size.x || pixel.y >= output_size.y) continue;
      vec2 v = UpscalerVelocity((vec2(pixel) + 0.5) / vec2(output_size), inv_render, u.same_size != 0);
      imageStore(u_velocity, pixel, vec4(v, 0.0, 0.0));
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
