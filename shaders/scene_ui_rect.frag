#version 450
// Rounded rectangle: a signed distance to the rounded outline gives the
// coverage (its ramp as wide as the edge softness); inside, a border band,
// then a bevel band (first colour along the top and left edges, second along
// the bottom and right ones), then the fill graded from top to bottom. Colours
// are premultiplied, so coverage scales all four channels.
//
// Each bevel pixel takes the colour of the edge nearest to it, so an edge's
// colour holds along its whole length. The two corners where a first-colour
// edge meets a second-colour one (lower-left, upper-right) go wholly to the
// darker of the two: the dark edge runs to its ends and the light one stops
// short of it. (Splitting along the rectangle's diagonal instead, as this once
// did, drew a stroke of one edge's colour into the far end of the other; on a
// wide button a light stroke along the left part of its bottom edge.)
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
    vec4 fill = colour;
    vec2 edge_dist = half_size - abs(p);  // to the nearer vertical edge, to the nearer horizontal one
    vec4 vertical = p.x < 0.0 ? v_bevel_a : v_bevel_b;
    vec4 horizontal = p.y < 0.0 ? v_bevel_a : v_bevel_b;
    colour = edge_dist.x < edge_dist.y ? vertical : horizontal;
    // A corner square as large as the band or the rounding, whichever is larger.
    float corner = max(border + bevel, radius);
    if ((p.x < 0.0) != (p.y < 0.0) && edge_dist.x < corner && edge_dist.y < corner) {
      // Darkness as each colour would look laid over the fill here.
      vec3 luma = vec3(0.2126, 0.7152, 0.0722);
      float v_luma = dot(vertical.rgb + fill.rgb * (1.0 - vertical.a), luma);
      float h_luma = dot(horizontal.rgb + fill.rgb * (1.0 - horizontal.a), luma);
      colour = v_luma <= h_luma ? vertical : horizontal;
    }
  }
  if (border > 0.0 && inside < border) colour = v_border;
  o_colour = colour * coverage;
}
