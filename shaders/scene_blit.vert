#version 450
// 2D draw lists: one textured quad per instance, drawn as a 4-vertex strip.
// Positions come in target pixels and are mapped to clip space by the batch's
// 2 / width and 2 / height; colours are premultiplied.
struct SpriteInstance {
  vec4 destination;  // x, y, width, height in target pixels
  vec4 source;       // u0, v0, u1, v1
  vec4 colour;
  vec4 extra;        // carried for callers; not used here
  uvec4 values;      // three extra values and a zero; not used here
};

layout(std430, set = 0, binding = 0) readonly buffer Instances {
  SpriteInstance items[];
} instances;

layout(set = 1, binding = 0) uniform Batch {
  vec2 scale;        // 2 / width, 2 / height
  float rgb_scale;   // the pass's output scale
  int first_instance;
} u;

layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_colour;
layout(location = 2) out vec4 v_add;

void main() {
  SpriteInstance item = instances.items[u.first_instance + gl_InstanceIndex];
  vec2 corner = vec2(float(gl_VertexIndex & 1), float(gl_VertexIndex >> 1));
  vec2 p = item.destination.xy + corner * item.destination.zw;
  gl_Position = vec4(p.x * u.scale.x - 1.0, 1.0 - p.y * u.scale.y, 0.0, 1.0);
  v_uv = mix(item.source.xy, item.source.zw, corner);
  v_colour = vec4(item.colour.rgb * u.rgb_scale, item.colour.a);
  v_add = vec4(0.0);
}
