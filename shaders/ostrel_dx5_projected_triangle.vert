#version 450
// Pre-transformed triangles of the 1998 edition's Direct3D path: positions
// come in render-target pixels with a depth and the reciprocal of w, and are
// mapped into clip space through the viewport rectangle.
layout(location = 0) in vec4 a_position;  // x, y in pixels, z 0 .. 1, 1 / w
layout(location = 1) in vec4 a_colour;
layout(location = 2) in vec2 a_uv;

layout(location = 0) out vec4 v_colour;
layout(location = 1) out vec2 v_uv;

layout(set = 1, binding = 0) uniform Viewport {
  vec4 rect;  // x, y, width, height in pixels
  vec4 control;
} u;

void main() {
  // The game puts pixel centres on whole coordinates; the GPU puts them half
  // a pixel further on.
  vec2 size = max(u.rect.zw, vec2(1.0));
  vec2 pixel = a_position.xy + 0.5 - u.rect.xy;
  vec2 ndc = vec2(pixel.x / size.x * 2.0 - 1.0, 1.0 - pixel.y / size.y * 2.0);
  // Scaling by w makes the texture coordinates and colours interpolate with
  // perspective, as they did on the original hardware.
  float w = a_position.w > 0.0 ? 1.0 / a_position.w : 1.0;
  gl_Position = vec4(ndc * w, clamp(a_position.z, 0.0, 1.0) * w, w);
  v_colour = a_colour;
  v_uv = a_uv;
}
