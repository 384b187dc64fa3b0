#version 450
// 2D draw lists: rounded rectangles, one per instance. The fragment stage
// shades from the position inside the rectangle.
struct RoundedInstance {
  vec4 rect;    // x, y, width, height in target pixels
  vec4 params;  // corner radius, border width, bevel width, edge softness
  vec4 fill_top;
  vec4 fill_bottom;
  vec4 border;
  vec4 bevel_a;
  vec4 bevel_b;
};

layout(std430, set = 0, binding = 0) readonly buffer Instances {
  RoundedInstance items[];
} instances;

layout(set = 1, binding = 0) uniform Batch {
  vec2 scale;
  float rgb_scale;
  int first_instance;
} u;

layout(location = 0) out vec2 v_local;
layout(location = 1) flat out vec4 v_size_params;  // width, height, radius, softness
layout(location = 2) flat out vec2 v_edges;        // border width, bevel width
layout(location = 3) flat out vec4 v_fill_top;
layout(location = 4) flat out vec4 v_fill_bottom;
layout(location = 5) flat out vec4 v_border;
layout(location = 6) flat out vec4 v_bevel_a;
layout(location = 7) flat out vec4 v_bevel_b;

vec4 scaled(vec4 c) { return vec4(c.rgb * u.rgb_scale, c.a); }

void main() {
  RoundedInstance item = instances.items[u.first_instance + gl_InstanceIndex];
  vec2 corner = vec2(float(gl_VertexIndex & 1), float(gl_VertexIndex >> 1));
  vec2 p = item.rect.xy + corner * item.rect.zw;
  gl_Position = vec4(p.x * u.scale.x - 1.0, 1.0 - p.y * u.scale.y, 0.0, 1.0);
  v_local = corner * item.rect.zw;
  v_size_params = vec4(item.rect.zw, item.params.x, item.params.w);
  v_edges = item.params.yz;
  v_fill_top = scaled(item.fill_top);
  v_fill_bottom = scaled(item.fill_bottom);
  v_border = scaled(item.border);
  v_bevel_a = scaled(item.bevel_a);
  v_bevel_b = scaled(item.bevel_b);
}
