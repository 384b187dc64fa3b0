#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Pass 0: dilates depth and motion (the motion of the nearest sample in the
// 3 x 3 neighbourhood, so that edges of moving objects move with them),
// keeps the farthest depth, and scatters every pixel's depth to where it
// was last frame into the reconstructed previous depth (nearest wins). The
// reactivity pass compares against that to find disoccluded pixels. The
// kit's pass also derives luma for its pyramid; ours has no pyramid.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D r_input_motion_vectors;
layout(set = 0, binding = 1) uniform texture2D r_input_depth;
layout(set = 0, binding = 2) uniform texture2D r_input_color_jittered;  // unused
layout(set = 1, binding = 0, rg16f) uniform writeonly image2D rw_dilated_motion_vectors;
layout(set = 1, binding = 1, r32f) uniform writeonly image2D rw_dilated_depth;
layout(set = 1, binding = 2, r32f) uniform writeonly image2D rw_farthest_depth;
layout(set = 1, binding = 3, r16f) uniform writeonly image2D rw_current_luma;  // unused
layout(set = 1, binding = 4, std430) buffer rw_reconstructed_previous_nearest_depth { uint depth[]; } rw_rpnd;
#include "fsr3_common.glsl"

void main() {
  ivec2 size = ivec2(RenderSize());
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= size.x || p.y >= size.y) return;
  float nearest = -1.0, farthest = 3.4e38, depth = 0.0;
  ivec2 nearest_at = p;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) {
      ivec2 q = clamp(p + ivec2(x, y), ivec2(0), size - 1);
      float d = texelFetch(r_input_depth, q, 0).r;
      if (x == 0 && y == 0) depth = d;  // this pixel's own, scattered below
      if (d > nearest) nearest = d, nearest_at = q;  // reverse Z: larger is nearer
      farthest = min(farthest, d);
    }
  vec2 motion = texelFetch(r_input_motion_vectors, nearest_at, 0).rg * cb.jitter_scale.zw;  // UV to last frame
  imageStore(rw_dilated_motion_vectors, p, vec4(motion, 0.0, 0.0));
  imageStore(rw_dilated_depth, p, vec4(nearest));
  imageStore(rw_farthest_depth, p, vec4(farthest));

  // Scatter this pixel's own depth over the 2 x 2 texels around its place
  // last frame; non-negative floats order like their bit patterns. A texel
  // already as near is left alone: the buffer only grows during the pass,
  // so the atomic would change nothing, and on the software driver a plain
  // read costs far less than an atomic (about a third of this pass in all).
  vec2 own = texelFetch(r_input_motion_vectors, p, 0).rg * cb.jitter_scale.zw;
  vec2 previous = (vec2(p) + 0.5) + own * RenderSize() - 0.5;
  ivec2 base = ivec2(floor(previous));
  uint bits = floatBitsToUint(max(depth, 0.0));
  for (int y = 0; y <= 1; ++y)
    for (int x = 0; x <= 1; ++x) {
      ivec2 q = base + ivec2(x, y);
      if (q.x < 0 || q.y < 0 || q.x >= size.x || q.y >= size.y) continue;
      const int i = q.y * size.x + q.x;
      if (rw_rpnd.depth[i] < bits) atomicMax(rw_rpnd.depth[i], bits);
    }
}
