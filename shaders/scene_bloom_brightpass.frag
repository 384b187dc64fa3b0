#version 450
// Bloom bright pass: the part of the source above a threshold, with a soft
// knee, averaged over four taps into the half-size level.
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_color;
layout(set = 2, binding = 0) uniform sampler2D u_source;
layout(set = 3, binding = 0, std140) uniform Bright { vec4 p; } u;  // threshold, knee, 1 / width, 1 / height

vec3 bright(vec3 c) {
  float peak = max(c.r, max(c.g, c.b));
  float threshold = u.p.x, knee = max(u.p.y, 1e-4);
  float soft = clamp(peak - threshold + knee, 0.0, 2.0 * knee);
  soft = soft * soft / (4.0 * knee);
  float weight = max(soft, peak - threshold) / max(peak, 1e-4);
  return c * weight;
}

void main() {
  vec2 o = 0.5 * u.p.zw;
  vec3 sum = bright(texture(u_source, v_uv + vec2(-o.x, -o.y)).rgb) + bright(texture(u_source, v_uv + vec2(o.x, -o.y)).rgb) +
             bright(texture(u_source, v_uv + vec2(-o.x, o.y)).rgb) + bright(texture(u_source, v_uv + vec2(o.x, o.y)).rgb);
  o_color = vec4(0.25 * sum, 1.0);
}
