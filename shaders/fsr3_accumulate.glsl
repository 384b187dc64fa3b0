#extension GL_EXT_samplerless_texture_functions : require
// Passes 6 and 7: the accumulation into the history at display size.
// Each display pixel gathers the 3 x 3 render samples around it, weighted
// by the Lanczos kernel (from the LUT) of their distance in display pixels
// after removing this frame's jitter, so successive jittered frames fill in
// detail between the render pixels. Last frame's history is fetched where
// the dilated motion says the pixel was (a five-lobe windowed sinc),
// clipped to the variance box of the current neighbourhood so that stale
// colour cannot survive, and dropped on a reset, on disocclusion and off
// screen. The history keeps the accumulated sample weight in alpha; it is
// capped so that the history keeps following the scene, lower where the
// reprojection resamples it between texels and so softens it.
//
// The history is kept in the input's own scale: the scene renders with a
// pre-exposure of 1 and the pass does not rescale for a changing one.
//
// Defines: PRECISION (mediump under the FP16 profiles), WRITE_OUTPUT (the
// plain pass 6 also writes the output; the direct-history form and pass 7
// write only the history, which is then the output or the sharpening input).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D r_input_color_jittered;
layout(set = 0, binding = 1) uniform sampler2D r_lanczos_lut;
layout(set = 0, binding = 2) uniform texture2D r_input_exposure;  // unused
layout(set = 0, binding = 3) uniform texture2D r_dilated_reactive_masks;
layout(set = 0, binding = 4) uniform texture2D r_dilated_motion_vectors;
layout(set = 0, binding = 5) uniform texture2D r_internal_upscaled_color;
layout(set = 0, binding = 6) uniform texture2D r_farthest_depth_mip1;  // unused
layout(set = 0, binding = 7) uniform texture2D r_luma_instability;     // unused
layout(set = 1, binding = 0, rgba16f) uniform writeonly image2D rw_internal_upscaled_color;
#ifdef WRITE_OUTPUT
layout(set = 1, binding = 1) uniform writeonly image2D rw_upscaled_output;
layout(set = 1, binding = 2) uniform writeonly image2D rw_new_locks;  // unused
#else
layout(set = 1, binding = 1) uniform writeonly image2D rw_new_locks;  // unused
#endif
#include "fsr3_common.glsl"

const float kStaticCap = 16.0;  // weight kept for a still pixel
// ... and for one whose history is resampled halfway between texels: that
// history is softer than the samples that land near the pixel, so under a
// pan it weighs at most half of one; a higher cap let the softened history
// outweigh the jitter's new detail (at 2, a pan's gain over a bilinear
// upscale was up to 0.5 dB lower; at 3 with a Lanczos-3 history read, 0.8).
const float kMovingCap = 0.5;
const float kSpatialWeight = 0.05;
const float kBoxGamma = 1.25;

float Lanczos(float x) {
  if (x >= 2.0) return 0.0;
  return texture(r_lanczos_lut, vec2(x * 0.5 * (127.0 / 128.0) + 0.5 / 128.0, 0.5)).r;
}

PRECISION vec4 HistoryAt(ivec2 p) {
  ivec2 size = ivec2(DisplaySize());
  return texelFetch(r_internal_upscaled_color, clamp(p, ivec2(0), size - 1), 0);
}

// The history's colour at a position in display pixels: a sinc windowed
// over five lobes, read over 8 x 8 texels less the 20 in the corners (44
// reads), renormalised over the texels read. The history is resampled once
// a frame wherever the picture moves by part of a pixel, so the softening
// compounds frame after frame, and what it keeps of the finest detail
// decides how much a pan gains from the jitter. At a half-pixel move a
// detail 2.4 pixels across keeps 0.82 of its strength here, 0.56 under
// Lanczos-3 over 6 x 6 texels and 0.38 under Catmull-Rom; Lanczos-3 left a
// pan's background only 0.2 to 0.7 dB over a bilinear upscale at a quarter
// and at four pixels a frame, this 2.7 and 0.9 dB, in about the same
// time. The corners weigh little: all 10 x 10 texels of the window gained
// at most 0.25 dB more for 100 reads and about 40% more time for the pass.
// The eight weights of one axis for a position `t` past a texel: every
// sine comes from two angles by the angle-sum rule (sin(a - k pi) is
// +-sin(a); the window's steps of pi / 5 turn with constants).
void WindowedSincWeights(float t, out float w[8]) {
  const float kPi = 3.14159265;
  float s = sin(kPi * t), window_sin = sin(kPi * t / 5.0), window_cos = cos(kPi * t / 5.0);
  for (int i = 0; i < 8; ++i) {
    float d = float(i - 3) - t;
    float step = kPi * float(i - 3) / 5.0;
    float window = sin(step) * window_cos - cos(step) * window_sin;  // sin(pi d / 5)
    float main = (i % 2 == 0 ? s : -s);                               // sin(pi d)
    w[i] = abs(d) < 1e-4 ? 1.0 : 5.0 * main * window / (kPi * kPi * d * d);
  }
}

PRECISION vec3 SampleHistory(vec2 position) {
  vec2 f = position - 0.5;
  vec2 base = floor(f);
  vec2 t = f - base;
  float wx[8], wy[8];
  WindowedSincWeights(t.x, wx);
  WindowedSincWeights(t.y, wy);
  PRECISION vec3 sum = vec3(0.0);
  float total = 0.0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      vec2 from_centre = vec2(x, y) - 3.5;
      if (dot(from_centre, from_centre) > 12.96) continue;  // a corner
      float w = wx[x] * wy[y];
      sum += HistoryAt(ivec2(base) + ivec2(x - 3, y - 3)).rgb * w;
      total += w;
    }
  return max(sum / total, vec3(0.0));
}

// Brings `history` into the box channel by channel (a clamp, not a clip
// toward the box's centre). A clamp brings two histories no farther apart
// in any channel, and the blend with this frame's samples then brings them
// closer, so under a still, jittered picture every start converges on one
// resting level. The clip toward the centre scales all channels by the
// worst one's overshoot (a box thin in one channel drags the others), and a
// paused picture rested on another level depending on the jitter phase its
// history restarted at (a Tab, a settings change): a craft's lit edge read
// blue 32 after one start and 79 after another, for as long as it stayed.
// min/max rather than clamp(): rounding can put the box's low a hair above
// its high, where clamp() is undefined.
PRECISION vec3 ClipToBox(PRECISION vec3 history, PRECISION vec3 low, PRECISION vec3 high) {
  return min(max(history, low), high);
}

void main() {
  ivec2 o = ivec2(gl_GlobalInvocationID.xy);
  vec2 display = DisplaySize(), render = RenderSize();
  if (o.x >= int(display.x) || o.y >= int(display.y)) return;
  vec2 uv = (vec2(o) + 0.5) / display;
  vec2 q = uv * render;  // this pixel's place in render pixels, without jitter
  vec2 jitter = cb.jitter_scale.xy;
  ivec2 centre = ivec2(floor(q + jitter));  // the render sample nearest to q
  float to_display = display.x / render.x;

  PRECISION vec3 sum = vec3(0.0), m1 = vec3(0.0), m2 = vec3(0.0);
  PRECISION vec3 low = vec3(1e9), high = vec3(-1e9);
  float weight = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) {
      ivec2 t = centre + ivec2(x, y);
      ivec2 fetch = clamp(t, ivec2(0), ivec2(render) - 1);
      PRECISION vec3 c = Compress(texelFetch(r_input_color_jittered, fetch, 0).rgb);
      vec2 sample_at = vec2(t) + 0.5 - jitter;  // where this sample looked, without jitter
      float w = max(Lanczos(length(sample_at - q) * to_display), 0.0);
      sum += c * w, weight += w;
      m1 += c, m2 += c * c;
      low = min(low, c), high = max(high, c);
    }
  // A little of the filtered image keeps pixels with no near sample defined.
  PRECISION vec3 spatial =
      Compress(texture(r_input_color_jittered, (q + jitter) / render).rgb);
  PRECISION vec3 current = (sum + spatial * kSpatialWeight) / (weight + kSpatialWeight);
  float current_weight = weight + kSpatialWeight;

  PRECISION vec3 mean = m1 / 9.0;
  PRECISION vec3 sigma = sqrt(max(m2 / 9.0 - mean * mean, vec3(0.0)));
  PRECISION vec3 box_low = max(low, mean - kBoxGamma * sigma), box_high = min(high, mean + kBoxGamma * sigma);

  ivec2 render_texel = clamp(centre, ivec2(0), ivec2(render) - 1);
  vec2 motion = texelFetch(r_dilated_motion_vectors, render_texel, 0).rg;
  float disoccluded = texelFetch(r_dilated_reactive_masks, render_texel, 0).r;
  vec2 previous_uv = uv + motion;
  bool valid = cb.frame.y < 0.5 && disoccluded < 0.5 && all(greaterThanEqual(previous_uv, vec2(0.0))) &&
               all(lessThanEqual(previous_uv, vec2(1.0)));
  PRECISION vec3 result = current;
  float history_weight = 0.0;
  if (valid) {
    vec2 previous = previous_uv * display;
    // Resampling the history between its texels softens it; the more so
    // the nearer the place falls to halfway between texels. Whole-texel
    // moves cost nothing.
    vec2 f = fract(previous - 0.5);
    vec2 softening = 4.0 * f * (1.0 - f);
    float cap = mix(kStaticCap, kMovingCap, max(softening.x, softening.y));
    history_weight = min(HistoryAt(ivec2(floor(previous))).a, cap);
    PRECISION vec3 history = ClipToBox(Compress(SampleHistory(previous)), box_low, box_high);
    result = (history * history_weight + current * current_weight) / (history_weight + current_weight);
  }
  vec3 linear = Expand(result);
  imageStore(rw_internal_upscaled_color, o, vec4(linear, history_weight + current_weight));
#ifdef WRITE_OUTPUT
  imageStore(rw_upscaled_output, o, vec4(linear, 1.0));
#endif
}
