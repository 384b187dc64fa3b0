#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Pass 8: contrast-adaptive sharpening of the accumulated history into the
// output. The cross of four neighbours gives a negative lobe, limited so
// that the sharpened pixel stays within the neighbourhood's range (no
// ringing) and scaled by the sharpness. One 64-thread group covers an
// 8 x 8 tile.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform texture2D r_input_exposure;  // unused
layout(set = 0, binding = 1) uniform texture2D r_rcas_input;
layout(set = 1, binding = 0) uniform writeonly image2D rw_upscaled_output;
layout(set = 2, binding = 0, std140) uniform cbRCAS {
  vec4 params;  // sharpness 0-1, 0, 0, 0
  uvec4 size;   // display width, height, 0, 0
} rcas;

vec3 At(ivec2 p) { return texelFetch(r_rcas_input, clamp(p, ivec2(0), ivec2(rcas.size.xy) - 1), 0).rgb; }

void main() {
  uint i = gl_LocalInvocationID.x;
  ivec2 p = ivec2(gl_WorkGroupID.xy) * 8 + ivec2(i % 8u, i / 8u);
  if (p.x >= int(rcas.size.x) || p.y >= int(rcas.size.y)) return;
  vec3 e = At(p), b = At(p + ivec2(0, -1)), d = At(p + ivec2(-1, 0)), f = At(p + ivec2(1, 0)), h = At(p + ivec2(0, 1));
  vec3 low = min(min(min(b, d), min(f, h)), e), high = max(max(max(b, d), max(f, h)), e);
  // The largest lobe that keeps the result within [low, high].
  vec3 limit_low = low / max(4.0 * high, vec3(1e-5));
  vec3 limit_high = (vec3(1.0) - high) / min(4.0 * low - 4.0, vec3(-1e-5));
  vec3 lobe3 = max(-limit_low, limit_high);
  float lobe = max(-0.1875, min(max(lobe3.r, max(lobe3.g, lobe3.b)), 0.0)) * clamp(rcas.params.x, 0.0, 1.0);
  vec3 sharpened = (lobe * (b + d + f + h) + e) / (4.0 * lobe + 1.0);
  imageStore(rw_upscaled_output, p, vec4(clamp(sharpened, low, high), 1.0));
}
