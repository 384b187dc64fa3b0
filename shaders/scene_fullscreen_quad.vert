#version 450
// Four vertices drawn as a triangle strip cover the viewport; texture
// coordinates run 0 .. 1 across it, (0, 0) at the top left.
layout(location = 0) out vec2 v_uv;

void main() {
  vec2 uv = vec2(float(gl_VertexIndex & 1), float((gl_VertexIndex >> 1) & 1));
  v_uv = uv;
  gl_Position = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
}
