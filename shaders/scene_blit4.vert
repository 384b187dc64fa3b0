#version 450
// 2D draw lists: one quad of four free corners (lines and projected lines).
// Corners arrive in normalised device coordinates with their clip-space w and
// depth / w; scaling by w makes texture coordinates interpolate with
// perspective and leaves depth / w as the stored depth.
layout(set = 1, binding = 0) uniform Quad {
  vec4 corners[4];  // x, y (device coordinates), u, v; triangle-strip order
  vec4 w;
  vec4 depth;
  vec4 colour_a;    // multiplies the texture
  vec4 colour_b;    // added on top
} q;

layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_colour;
layout(location = 2) out vec4 v_add;

void main() {
  int i = gl_VertexIndex;
  vec4 corner = q.corners[i];
  float w = q.w[i];
  gl_Position = vec4(corner.xy * w, q.depth[i] * w, w);
  v_uv = corner.zw;
  v_colour = q.colour_a;
  v_add = q.colour_b;
}
