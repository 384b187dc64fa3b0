#version 450
// NeighborMax: the longest tile velocity among a tile and its eight neighbours.
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec2 o_velocity;
layout(set = 2, binding = 0) uniform sampler2D u_tiles;
layout(set = 3, binding = 0, std140) uniform Neighbor {
  vec2 texel;  // 1 / tiles across, 1 / tiles down
  vec2 output_size;
  vec4 zeros;
} u;

void main() {
  vec2 best = vec2(0.0);
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) {
      vec2 v = texture(u_tiles, v_uv + vec2(x, y) * u.texel).rg;
      if (dot(v, v) > dot(best, best)) best = v;
    }
  o_velocity = best;
}
