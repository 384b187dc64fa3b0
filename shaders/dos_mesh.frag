#version 450
// DOS colour codes: codes up to the material count are shade ramps of the
// colour table (column 0 the brightest), picked by the light on the face or,
// for smooth faces under Gouraud shading, on the interpolated normal; other
// codes and unshaded components are palette indices. Painted markings cover
// the face where the fragment lies inside their outline (or on their line)
// until the face is farther than their depth limit.
struct Mark {
  uint first_point;
  uint point_count;
  uint colour;
  uint width;
  float depth_limit;
  float anchor_x, anchor_y, anchor_z;
};
layout(set = 2, binding = 0) uniform sampler2D u_palette;
layout(set = 2, binding = 1) uniform sampler2D u_colours;
layout(set = 2, binding = 2, std430) readonly buffer Marks { Mark marks[]; };
layout(set = 2, binding = 3, std430) readonly buffer MarkPoints { vec4 points[]; };
layout(set = 3, binding = 0, std140) uniform Fragment {
  vec4 rows[3];  // rows 0, 1 and 3 of view-projection x draw matrix
  vec4 marking;  // markings on, marking set, material count, 1993 source
  vec4 screen;   // layout scale x, y, viewport width, height
  vec4 extra;    // target, gate colour offset, marking colour offset, 0
} u;

layout(location = 0) in vec3 v_model;
layout(location = 1) flat in vec3 v_face_normal;
layout(location = 2) in vec3 v_normal;
layout(location = 3) in vec2 v_uv;
layout(location = 4) flat in vec4 v_colour;
layout(location = 5) flat in vec4 v_light;
layout(location = 6) flat in float v_facing;
layout(location = 0) out vec4 o_colour;

vec3 Palette(int index) { return texelFetch(u_palette, ivec2(clamp(index, 0, 255), 0), 0).rgb; }

// The DOS engine's shading, which the classic picture shows: the light on
// the face, d = normal . light, picks level floor(16 d) (0 for a face turned
// away or edge-on) and the ramp's column 15 - level. The light is taken as
// the engine holds it, its Q15 direction, which is not of unit length (the
// flights' is 0.95 long): made unit length it would move the faces near a
// level's edge a column brighter than the classic ones. The DOS engine
// lights a face by its stored normal whichever side the eye sees (a
// double-sided face shows one shade on both sides), and the screen winding
// of a triangle says nothing of that side here: the model's turn into the
// view may mirror it, and the files wind their faces either way. Turning
// the light round for triangles wound clockwise on screen lit the craft
// from the side opposite the sun.
int Shade(int code, vec3 normal) {
  int materials = int(u.marking.z + 0.5);
  if (code < 1 || code > materials) return code;
  float d = dot(normal, v_light.xyz);
  int level = d > 0.0 ? min(int(d * 16.0), 15) : 0;
  return int(texelFetch(u_colours, ivec2(15 - level, code - 1), 0).r * 255.0 + 0.5);
}

vec2 Screen(vec3 p) {
  vec4 q = vec4(p, 1.0);
  float w = max(dot(u.rows[2], q), 1e-3);
  return vec2(dot(u.rows[0], q), dot(u.rows[1], q)) / w * 0.5 * u.screen.zw;
}

bool Inside(Mark m) {
  if (m.width != 0u) {
    vec2 p = Screen(v_model);
    vec2 a = Screen(points[m.first_point].xyz), b = Screen(points[m.first_point + 1u].xyz);
    vec2 ab = b - a;
    float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-6), 0.0, 1.0);
    return length(p - (a + t * ab)) <= 0.5 * float(m.width) * u.screen.x + 0.5;
  }
  bool inside = false;
  uint n = m.point_count;
  for (uint i = 0u, j = n - 1u; i < n; j = i++) {
    vec2 pi = points[m.first_point + i].xy, pj = points[m.first_point + j].xy;
    if ((pi.y > v_uv.y) != (pj.y > v_uv.y) && v_uv.x < (pj.x - pi.x) * (v_uv.y - pi.y) / (pj.y - pi.y) + pi.x)
      inside = !inside;
  }
  return inside;
}

void main() {
  uint flags = uint(v_colour.y + 0.5);
  // A one-sided face the DOS engine's face test turns away is not drawn
  // (the depth buffer alone kept the faces nearest the eye, which are the
  // ones the DOS engine leaves out: the far side of a shape showed, lit on
  // the side away from the light, and a part inside another never showed
  // where the DOS picture paints it).
  if ((flags & 10u) == 0u && v_facing < 0.0) discard;
  int code = int(v_colour.x + 0.5);
  bool smooth_ = (flags & 4u) != 0u && v_light.w > 0.5;
  // A face's own normal is taken as the model stores it, as the DOS engine
  // takes it; an interpolated vertex normal is made unit length again.
  vec3 normal = smooth_ ? v_normal : v_face_normal;
  if (length(normal) < 1e-6) normal = vec3(0.0, 0.0, 1.0);
  else if (smooth_) normal = normalize(normal);
  if (u.extra.y != 0.0) code += int(u.extra.y);
  int index = (flags & 1u) != 0u ? code : Shade(code, normal);
  uint count = uint(v_colour.w + 0.5);
  if (u.marking.x > 0.5 && count > 0u && (flags & 8u) == 0u) {
    uint first = uint(v_colour.z + 0.5);
    for (uint k = 0u; k < count; ++k) {
      Mark m = marks[first + k];
      vec4 anchor = vec4(m.anchor_x, m.anchor_y, m.anchor_z, 1.0);
      if (dot(u.rows[2], anchor) > m.depth_limit) break;
      if (!Inside(m)) continue;
      int mark = int(m.colour);
      if (mark >= 1 && mark <= int(u.marking.z + 0.5)) mark += int(u.extra.z);
      index = Shade(mark, normal);
    }
  }
  vec3 colour = Palette(index);
  if (u.extra.x > 0.5) colour = min(colour * 1.25 + vec3(0.05), vec3(1.0));
  o_colour = vec4(colour, 1.0);
}
