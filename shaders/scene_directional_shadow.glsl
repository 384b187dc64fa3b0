// The sun's shadow at a world point: the 640-byte shadow block (fragment
// uniform slot SHADOW_BINDING) and its map with the compare sampler
// (u_shadow_compare). A zero block (shadows off) reads as fully lit.
layout(set = 3, binding = SHADOW_BINDING, std140) uniform ShadowBlock {
  layout(row_major) mat4 matrices[4];
  vec4 atlas[4];       // scale xy, offset zw: cascade UV to atlas UV
  vec4 clamp_rect[4];  // atlas UV clamp: min xy, max zw
  vec4 splits[4];      // near, far, blend start, texel / depth range
  vec4 texels[4];      // texel width, height, and both over the depth range
  vec4 control;        // valid, cascade count, filter quality, cascade tint
  vec4 camera;         // position
  vec4 forward;        // camera forward axis, filter radius
  vec4 bias;           // normal bias, depth bias (texels), 0, far end
  vec4 fade;           // fade start, far end, 1 / atlas size, 0
  vec4 pcss;           // on, tan(angular radius), max and min filter radius
  vec4 temporal;       // active, frame index
  vec4 direction;      // toward the light
} shadow;

float shadow_cascade(int i, vec3 world, vec3 n) {
  float texel = max(shadow.texels[i].x, shadow.texels[i].y);
  vec3 p = world + n * shadow.bias.x * texel;
  vec4 l = shadow.matrices[i] * vec4(p, 1.0);
  vec2 uv = shadow.atlas[i].zw + vec2(l.x * 0.5 + 0.5, 0.5 - l.y * 0.5) * shadow.atlas[i].xy;
  // Lit when nothing stored lies nearer the light (greater depth) than the
  // point raised by the depth bias.
  float ref = l.z + shadow.bias.y * max(shadow.texels[i].z, shadow.texels[i].w) + 1e-4;
  int quality = int(shadow.control.z + 0.5);
  if (quality == 0) return texture(u_shadow_compare, vec3(clamp(uv, shadow.clamp_rect[i].xy, shadow.clamp_rect[i].zw), ref));
  int k = min(quality, 2);
  float step = shadow.forward.w * shadow.fade.z / float(k);
  float sum = 0.0, count = 0.0;
  for (int y = -k; y <= k; ++y)
    for (int x = -k; x <= k; ++x) {
      vec2 t = clamp(uv + vec2(x, y) * step, shadow.clamp_rect[i].xy, shadow.clamp_rect[i].zw);
      sum += texture(u_shadow_compare, vec3(t, ref));
      count += 1.0;
    }
  return sum / count;
}

float sun_shadow(vec3 world, vec3 n) {
  if (shadow.control.x < 0.5) return 1.0;
  float d = dot(world - shadow.camera.xyz, shadow.forward.xyz);
  if (d > shadow.bias.w) return 1.0;
  int count = int(shadow.control.y + 0.5);
  int i = 0;
  while (i < count - 1 && d > shadow.splits[i].y) ++i;
  float visible = shadow_cascade(i, world, n);
  // Blend into the next cascade over the transition band.
  if (i < count - 1 && d > shadow.splits[i].z) {
    float t = (d - shadow.splits[i].z) / max(shadow.splits[i].y - shadow.splits[i].z, 1e-4);
    visible = mix(visible, shadow_cascade(i + 1, world, n), clamp(t, 0.0, 1.0));
  }
  float fade = clamp((d - shadow.fade.x) / max(shadow.fade.y - shadow.fade.x, 1e-4), 0.0, 1.0);
  return mix(visible, 1.0, fade);
}
