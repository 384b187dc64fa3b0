#version 450
// DOS shapes: polygon corners are placed by the draw's matrix; line corners
// are the two end points of a segment pushed out sideways on screen by the
// DOS line width, which the DOS engine gives in pixels of its 320-pixel
// screen at a depth of 256 units.
struct DrawTable {
  vec4 rows[3];  // model to origin-relative matrix, rows 0 to 2
  vec4 light;    // light direction (xyz), Gouraud flag (w)
};
layout(set = 0, binding = 0, std430) readonly buffer Tables { DrawTable tables[]; };
layout(set = 1, binding = 0, std140) uniform View {
  layout(row_major) mat4 view_proj;
  vec2 inverse_viewport;  // 2 / width, 2 / height
  vec2 layout_scale;
  vec3 view_position;
  float zero;
} u_view;
layout(set = 1, binding = 1, std140) uniform Draw {
  uint table;
  float streak_a, streak_b;  // the streak's two y words
  float streak_colour;       // palette index, -1 when the draw is no streak
} u_draw;

layout(location = 0) in vec3 a_a;
layout(location = 1) in vec3 a_b;
layout(location = 2) in vec3 a_face_normal;
layout(location = 3) in vec3 a_normal;
layout(location = 4) in vec3 a_other_normal;
layout(location = 5) in vec2 a_uv;
layout(location = 6) in vec4 a_colour;  // colour code, flags, first mark, mark count
layout(location = 7) in vec2 a_line;    // width, corner

layout(location = 0) out vec3 v_model;
layout(location = 1) flat out vec3 v_face_normal;
layout(location = 2) out vec3 v_normal;
layout(location = 3) out vec2 v_uv;
layout(location = 4) flat out vec4 v_colour;
layout(location = 5) flat out vec4 v_light;
// The DOS engine's face test: a face is drawn where its normal, turned into
// the view, points away from the eye (normal . eye-to-corner >= 0), which is
// how the DOS models' normals are stored; the same for every corner of a
// flat face.
layout(location = 6) flat out float v_facing;

vec3 Place(DrawTable t, vec3 p) {
  vec4 q = vec4(p, 1.0);
  return vec3(dot(t.rows[0], q), dot(t.rows[1], q), dot(t.rows[2], q));
}

void main() {
  DrawTable t = tables[u_draw.table];
  uint flags = uint(a_colour.y + 0.5);
  v_face_normal = a_face_normal;
  v_normal = a_normal;
  v_uv = a_uv;
  v_colour = a_colour;
  // A streak takes its palette index unshaded.
  if (u_draw.streak_colour >= 0.0) v_colour.xy = vec2(u_draw.streak_colour, float(flags | 1u));
  v_light = t.light;
  v_facing = 1.0;
  if ((flags & 8u) == 0u) {
    v_model = a_a;
    vec3 placed = Place(t, a_a);
    vec3 normal = vec3(dot(t.rows[0].xyz, a_face_normal), dot(t.rows[1].xyz, a_face_normal),
                       dot(t.rows[2].xyz, a_face_normal));
    v_facing = dot(normal, placed - u_view.view_position);
    gl_Position = u_view.view_proj * vec4(placed, 1.0);
    return;
  }
  vec3 a = a_a, b = a_b;
  if (u_draw.streak_colour >= 0.0) a.y = u_draw.streak_a, b.y = u_draw.streak_b;
  int corner = int(a_line.y + 0.5);
  bool at_a = corner < 2;
  v_model = at_a ? a : b;
  vec4 ca = u_view.view_proj * vec4(Place(t, a), 1.0);
  vec4 cb = u_view.view_proj * vec4(Place(t, b), 1.0);
  vec4 clip = at_a ? ca : cb;
  vec2 pixels = 1.0 / max(u_view.inverse_viewport, vec2(1e-6));  // half the viewport
  vec2 sa = ca.xy / max(ca.w, 1e-3) * pixels, sb = cb.xy / max(cb.w, 1e-3) * pixels;
  vec2 along = sb - sa;
  vec2 side = length(along) > 1e-4 ? normalize(vec2(-along.y, along.x)) : vec2(1.0, 0.0);
  float depth = max(clip.w, 1.0);
  float width = (a_line.x * 256.0 / depth + 1.0) * u_view.layout_scale.x;
  float sign_ = (corner == 0 || corner == 2) ? -1.0 : 1.0;
  clip.xy += side * sign_ * 0.5 * width / pixels * clip.w;
  gl_Position = clip;
}
