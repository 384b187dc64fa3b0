#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Pass 9: the debug view over the output: the accumulated image, with the
// disoccluded pixels tinted red, the motion in green (one display pixel
// per frame is full green) and the accumulated history weight in blue.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D r_internal_upscaled_color;
layout(set = 0, binding = 1) uniform texture2D r_dilated_reactive_masks;
layout(set = 0, binding = 2) uniform texture2D r_dilated_motion_vectors;
layout(set = 0, binding = 3) uniform texture2D r_dilated_depth;  // unused
layout(set = 1, binding = 0) uniform writeonly image2D rw_upscaled_output;
#include "fsr3_common.glsl"

void main() {
  ivec2 o = ivec2(gl_GlobalInvocationID.xy);
  vec2 display = DisplaySize(), render = RenderSize();
  if (o.x >= int(display.x) || o.y >= int(display.y)) return;
  vec4 history = texelFetch(r_internal_upscaled_color, o, 0);
  ivec2 t = clamp(ivec2((vec2(o) + 0.5) / display * render), ivec2(0), ivec2(render) - 1);
  float disoccluded = texelFetch(r_dilated_reactive_masks, t, 0).r;
  float moved = length(texelFetch(r_dilated_motion_vectors, t, 0).rg * display);
  vec3 shown = history.rgb / (1.0 + max(history.r, max(history.g, history.b))) * 0.5;
  shown += vec3(disoccluded, clamp(moved, 0.0, 1.0), clamp(history.a / 16.0, 0.0, 1.0)) * 0.5;
  imageStore(rw_upscaled_output, o, vec4(shown, 1.0));
}
