#version 450
// HDR output: linear light, the curve's white stretched to the display's
// headroom (a multiple of SDR white), scaled by the pass's output scale.
#include "scene_tonemap_common.glsl"

void main() {
  float headroom = max(u.p1.z, 1.0);
  vec3 mapped = tonemap(scene_linear() / headroom) * headroom;
  o_color = vec4(mapped * u.p1.w, 1.0) * u.color;
}
