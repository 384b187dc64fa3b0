// Motion for one output pixel from the upscaler's dilated depth and motion
// (both at render size, the motion a texture-space offset toward last
// frame). Between render texels the nearest of the four around the pixel
// gives its motion, so that an object's edge moves with the object rather
// than with what lies behind it. The result is the motion blur's own
// convention: this frame's place less last frame's, in texture units.
// Needs u_depth and u_motion declared by the includer.
vec2 UpscalerVelocity(vec2 uv, vec2 inv_render, bool same_size) {
  ivec2 size = max(ivec2(round(1.0 / inv_render)), ivec2(1));
  if (same_size) {
    ivec2 texel = clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
    return -texelFetch(u_motion, texel, 0).rg;
  }
  ivec2 base = ivec2(floor(uv * vec2(size) - 0.5));
  float nearest = -1.0;
  ivec2 at = clamp(base, ivec2(0), size - 1);
  for (int y = 0; y <= 1; ++y)
    for (int x = 0; x <= 1; ++x) {
      ivec2 q = clamp(base + ivec2(x, y), ivec2(0), size - 1);
      float d = texelFetch(u_depth, q, 0).r;
      if (d > nearest) nearest = d, at = q;  // reverse Z: larger is nearer
    }
  return -texelFetch(u_motion, at, 0).rg;
}
