// One axis of the depth-aware blur of the visibility texture: taps along
// `step`, each weighted by its distance and by how close its view depth is
// to the centre's, so that occlusion does not bleed across silhouettes.
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec2 o_visibility;

layout(set = 2, binding = 0) uniform sampler2D u_source;
layout(set = 2, binding = 1) uniform sampler2D u_depth;
layout(set = 3, binding = 0, std140) uniform Blur {
  vec2 step;
  float near_plane;
  float zero;
  vec2 scale;  // 2 tan(half-angle) / visibility size: view units per texel at depth 1
  vec2 zeros;
} u;

float view_z(vec2 uv) { return u.near_plane / max(texture(u_depth, uv).r, 1e-9); }

void main() {
  float z = view_z(v_uv);
  // A texel's width in view units at this depth sets the depth tolerance.
  float tolerance = max(z * max(u.scale.x, u.scale.y) * 2.0, z * 0.02);
  vec2 sum = vec2(0.0);
  float weights = 0.0;
  for (int i = -BLUR_TAPS; i <= BLUR_TAPS; ++i) {
    vec2 uv = v_uv + u.step * float(i);
    float w = exp(-float(i * i) / float(BLUR_TAPS * BLUR_TAPS)) * exp(-abs(view_z(uv) - z) / tolerance);
    sum += texture(u_source, uv).rg * w;
    weights += w;
  }
  o_visibility = sum / max(weights, 1e-6);
}
