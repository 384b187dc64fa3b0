#version 450
// Rounded rectangle: a signed distance to the rounded outline gives the
// coverage (its ramp as wide as the edge softness); inside, a border band,
// then a bevel band (first colour on the upper-left half, second on the
// lower-right), then the fill graded from top to bottom. Colours are
// premultiplied, so coverage scales all four channels.
layout(location = 0) in vec2 v_local;
layout(location = 1) flat in vec4 v_size_params;
layout(location = 2) flat in vec2 v_edges;
layout(location = 3) flat in vec4 v_fill_top;
layout(location = 4) flat in vec4 v_fill_bottom;
layout(location = 5) flat in vec4 v_border;
layout(location = 6) flat in vec4 v_bevel_a;
layout(location = 7) flat in vec4 v_bevel_b;
layout(location = 0) out vec4 o_colour;

void main() {
  vec2 size = v_size_params.xy;
  vec2 half_size = size * 0.5;
  vec2 p = v_local - half_size;
  float radius = min(v_size_params.z, min(half_size.x, half_size.y));
  vec2 q = abs(p) - (half_size - vec2(radius));
  float dist = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - radius;  // below 0 inside
  float softness = max(v_size_params.w, 1.0);
  float coverage = clamp(0.5 - dist / softness, 0.0, 1.0);
  float inside = -dist;
  float border = v_edges.x, bevel = v_edges.y;
  vec4 colour = mix(v_fill_top, v_fill_bottom, clamp(v_local.y / max(size.y, 1.0), 0.0, 1.0));
  if (bevel > 0.0 && inside < border + bevel) {
    bool upper_left = p.x / max(half_size.x, 1.0) + p.y / max(half_size.y, 1.0) < 0.0;
    colour = upper_left ? v_bevel_a : v_bevel_b;
  }
  if (border > 0.0 && inside < border) colour = v_border;
  o_colour = colour * coverage;
}
