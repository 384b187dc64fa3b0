#version 450
// TileMax: one workgroup a tile; its 64 threads walk the tile's pixels and
// keep the longest velocity, then reduce to one value for the tile.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D u_velocity;
layout(set = 1, binding = 0, rg16f) uniform writeonly image2D u_tiles;
layout(set = 2, binding = 0, std140) uniform Tiles {
  ivec4 size;  // output width, output height, tile size, 0
} u;

shared vec2 longest[64];

void main() {
  ivec2 tile = ivec2(gl_WorkGroupID.xy);
  ivec2 velocity_size = textureSize(u_velocity, 0);
  int t = max(u.size.z, 1);
  vec2 best = vec2(0.0);
  for (int y = int(gl_LocalInvocationID.y); y < t; y += 8) {
    for (int x = int(gl_LocalInvocationID.x); x < t; x += 8) {
      ivec2 pixel = tile * t + ivec2(x, y);
      if (pixel.x >= u.size.x || pixel.y >= u.size.y) continue;
      ivec2 texel = min(pixel * velocity_size / u.size.xy, velocity_size - 1);
      vec2 v = texelFetch(u_velocity, texel, 0).rg;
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
