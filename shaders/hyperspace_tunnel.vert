#version 450
// One triangle that covers the viewport, made from the vertex index; the
// clip position goes on to the fragment shader.
layout(location = 0) out vec2 v_clip;

void main() {
  vec2 clip = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2)) * 2.0 - 1.0;
  v_clip = clip;
  gl_Position = vec4(clip, 0.0, 1.0);
}
