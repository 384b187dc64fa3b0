#version 450
// One screen-aligned square per star: the star's direction placed at
// infinity (depth 0 under reverse Z), each corner pushed out by the half star
// size in render pixels. A star is never narrower than one render pixel: a
// temporal upscaling mode renders below the output size, where a star's
// square (one game pixel of the output) would fall between pixel centres
// and vanish; widened to a render pixel it always covers one centre. Its
// light is spread over the wider square (the intensity falls by the ratio
// of the two areas), so that the upscaler, which rebuilds the render pixel
// at the output size and sharpens it, shows a star as large and as bright
// as at the output size, not a larger and brighter one.
struct Star {
  vec4 position;  // direction from the eye, 0
  vec4 colour;    // linear, 1
};
layout(set = 0, binding = 0, std430) readonly buffer Stars { Star stars[]; };
layout(set = 1, binding = 0, std140) uniform Sky {
  layout(row_major) mat4 view_proj;
  vec2 pixel;      // 2 / render width, 2 / render height
  vec2 half_size;  // half star size in render pixels
  float intensity;
} u;
layout(location = 0) out vec3 v_colour;

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0),
                                 vec2(1.0, 1.0), vec2(-1.0, 1.0));

void main() {
  Star star = stars[gl_InstanceIndex];
  vec4 clip = u.view_proj * vec4(star.position.xyz, 0.0);
  vec2 drawn = max(u.half_size, vec2(0.5));
  clip.xy += kCorners[gl_VertexIndex] * drawn * u.pixel * clip.w;
  clip.z = 0.0;
  gl_Position = clip;
  v_colour = star.colour.rgb * u.intensity * (u.half_size.x / drawn.x) * (u.half_size.y / drawn.y);
}
