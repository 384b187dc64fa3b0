#version 450
// The shadow atlas over the output: stored depth as grey (near the light
// bright), the whole atlas or one cascade's tile.
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_color;
layout(set = 2, binding = 0) uniform sampler2D u_atlas;
layout(set = 3, binding = 0, std140) uniform Debug { vec4 p; } u;  // output width, height, cascades, cascade (-1 all)

void main() {
  vec2 uv = v_uv;
  int cascade = int(u.p.w);
  if (cascade >= 0 && u.p.z > 1.5) uv = (vec2(float(cascade & 1), float(cascade >> 1)) + uv) * 0.5;
  float depth = texture(u_atlas, uv).r;
  o_color = vec4(vec3(depth), 1.0);
}
