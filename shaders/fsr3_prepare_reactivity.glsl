#extension GL_EXT_samplerless_texture_functions : require
// Pass 4: the dilated reactive masks at render size: red is 1 where the
// pixel was hidden last frame (disocclusion) or its place last frame lies
// off screen, green carries the caller's reactive mask. A pixel is
// disoccluded when a clearly nearer surface moved into its place of last
// frame: the reconstructed previous depth there is nearer than the pixel's
// own (dilated) depth by more than a small relative margin. The kit's pass
// also tracks locks and shading change; ours has neither, so those slots
// are unused.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D r_reactive_mask;
layout(set = 0, binding = 1) uniform texture2D r_dilated_motion_vectors;
layout(set = 0, binding = 2) uniform texture2D r_dilated_depth;
layout(set = 0, binding = 3) uniform texture2D r_transparency_and_composition_mask;  // unused
layout(set = 0, binding = 4) uniform texture2D r_accumulation;                       // unused
layout(set = 0, binding = 5) uniform texture2D r_shading_change;                     // unused
layout(set = 0, binding = 6) uniform texture2D r_current_luma;                       // unused
layout(set = 0, binding = 7) uniform texture2D r_input_exposure;                     // unused
layout(set = 0, binding = 8, std430) readonly buffer r_reconstructed_previous_nearest_depth { uint depth[]; } r_rpnd;
layout(set = 1, binding = 0, rg8) uniform writeonly image2D rw_dilated_reactive_masks;
layout(set = 1, binding = 1) uniform writeonly image2D rw_new_locks;     // unused
layout(set = 1, binding = 2) uniform writeonly image2D rw_accumulation;  // unused
#include "fsr3_common.glsl"

float DepthAt(ivec2 q, ivec2 size) {
  return uintBitsToFloat(r_rpnd.depth[q.y * size.x + q.x]);
}

void main() {
  ivec2 size = ivec2(RenderSize());
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= size.x || p.y >= size.y) return;
  vec2 uv = (vec2(p) + 0.5) / RenderSize();
  vec2 motion = texelFetch(r_dilated_motion_vectors, p, 0).rg;
  vec2 previous_uv = uv + motion;
  float disoccluded = 0.0;
  if (any(lessThan(previous_uv, vec2(0.0))) || any(greaterThan(previous_uv, vec2(1.0)))) {
    disoccluded = 1.0;
  } else {
    // The nearest reconstructed depth of the 2 x 2 texels around the place.
    vec2 previous = previous_uv * RenderSize() - 0.5;
    ivec2 base = ivec2(floor(previous));
    float previous_depth = 0.0;
    for (int y = 0; y <= 1; ++y)
      for (int x = 0; x <= 1; ++x) previous_depth = max(previous_depth, DepthAt(clamp(base + ivec2(x, y), ivec2(0), size - 1), size));
    float depth = texelFetch(r_dilated_depth, p, 0).r;
    if (previous_depth > 0.0 && depth > 0.0) {
      float now = ViewDepth(depth), before = ViewDepth(previous_depth);
      if (before < now * 0.98 - 1e-4) disoccluded = 1.0;
    }
  }
  float reactive = texelFetch(r_reactive_mask, min(p, textureSize(r_reactive_mask, 0) - 1), 0).r;
  imageStore(rw_dilated_reactive_masks, p, vec4(disoccluded, reactive, 0.0, 0.0));
}
