// The compositor's sampling of its layer, shared by its two fragment
// shaders: with the filter flag set, sharp bilinear (whole texels stay
// crisp, only their seams are blended).
vec4 sample_layer(sampler2D source, vec2 uv, float filter_flag) {
  if (filter_flag > 0.5) {
    vec2 size = vec2(textureSize(source, 0));
    vec2 p = uv * size;
    vec2 seam = floor(p + 0.5);
    vec2 width = max(fwidth(p), vec2(1e-5));
    p = seam + clamp((p - seam) / width, -0.5, 0.5);
    uv = p / size;
  }
  return texture(source, uv);
}
