// Mesh shading: the material's base colour from its atlas rectangle, lit by
// the frame's ambient and sun light (fragment uniform slot 0, the caller's
// frame blob), the sun shadowed by its cascades (scene_directional_shadow.glsl), the point lights (the pixel's cluster, or all of them when the
// frame is not clustered) and the instance's local lights (lit per vertex),
// plus emission. With ALPHA_MASK defined, texels below the material's alpha
// cutoff are discarded.
layout(location = 0) in vec3 v_world;
layout(location = 1) in vec3 v_normal;
layout(location = 2) in vec2 v_uv;
layout(location = 3) flat in uint v_material;
layout(location = 4) flat in uvec4 v_instance;
layout(location = 5) in float v_emissive;
layout(location = 6) in vec3 v_local_light;
layout(location = 7) flat in uint v_receives_shadow;
layout(location = 0) out vec4 o_color;

layout(set = 2, binding = 0) uniform sampler2D u_base_color;
layout(set = 2, binding = 1) uniform sampler2D u_normal_map;
layout(set = 2, binding = 2) uniform sampler2D u_metallic_rough;
layout(set = 2, binding = 3) uniform sampler2D u_emissive;
layout(set = 2, binding = 4) uniform sampler2D u_visibility;
layout(set = 2, binding = 5) uniform sampler2DShadow u_shadow_compare;
layout(set = 2, binding = 6) uniform sampler2D u_shadow_raw;
layout(set = 2, binding = 7) uniform samplerCube u_environment;

#define MATERIAL_BINDING 8
#include "scene_pbr_material.glsl"
struct PointLight {
  vec4 position_range;
  vec4 color;
};
layout(set = 2, binding = 10, std430) readonly buffer PointLights { PointLight lights[]; };
layout(set = 2, binding = 11, std430) readonly buffer ClusterHeaders { uvec2 headers[]; };
layout(set = 2, binding = 12, std430) readonly buffer ClusterIndices { uint indices[]; };

layout(set = 3, binding = 0, std140) uniform FrameLight {
  vec4 ambient;
  vec4 sun_direction;  // towards the sun
  vec4 sun_color;
} frame;
#define SHADOW_BINDING 1
#include "scene_directional_shadow.glsl"
layout(set = 3, binding = 2, std140) uniform Clusters {
  vec3 camera_position;
  float near_plane;
  vec3 view_z;
  float slice_scale;
  vec2 tangents;
  vec2 offsets;
  ivec4 viewport;
  uvec2 tiles;
  uint slices;
  uint light_count;
  float min_distance;
  float contribution_cap;
  uint tile_size;
  uint flags;
  uvec4 global_lights;
} clusters;

vec3 point_light(uint index, vec3 n) {
  PointLight l = lights[index];
  vec3 to_light = l.position_range.xyz - v_world;
  float d = length(to_light);
  float range = max(l.position_range.w, 1e-4);
  float fall = clamp(1.0 - d / range, 0.0, 1.0);
  float lambert = max(dot(n, to_light / max(d, 1e-4)), 0.0);
  return l.color.rgb * lambert * fall * fall;
}

void main() {
  uint count = v_instance.y;
  Material m = materials[resolve_material(v_material, v_instance.x, count)];
  vec2 uv = m.rects[0].xy + v_uv * m.rects[0].zw;
  vec4 base = (count > 0u ? m.base_color : vec4(1.0)) * texture(u_base_color, uv);
#ifdef ALPHA_MASK
  if (count > 0u && base.a < m.metal_rough_cutoff.z) discard;
#endif
  vec3 n = normalize(v_normal);

  vec3 light = frame.ambient.rgb + v_local_light;
  float sun_visible = v_receives_shadow != 0u ? sun_shadow(v_world, n) : 1.0;
  light += frame.sun_color.rgb * max(dot(n, normalize(frame.sun_direction.xyz + vec3(0.0, 0.0, 1e-6))), 0.0) *
           sun_visible;
  if ((clusters.flags & 1u) != 0u) {
    uint globals = (clusters.flags >> 8) & 0xFFu;
    for (uint i = 0u; i < globals && i < 4u; ++i) light += point_light(clusters.global_lights[i], n);
    vec2 pixel = gl_FragCoord.xy - vec2(clusters.viewport.xy);
    uvec2 tile = min(uvec2(max(pixel, vec2(0.0))) / clusters.tile_size, clusters.tiles - 1u);
    float z = max(dot(v_world - clusters.camera_position, clusters.view_z), clusters.near_plane);
    uint slice = min(uint(max(log2(z / clusters.near_plane) * clusters.slice_scale, 0.0)), clusters.slices - 1u);
    uint cluster = (slice * clusters.tiles.y + tile.y) * clusters.tiles.x + tile.x;
    uint listed = min(headers[cluster].x, 32u);
    for (uint i = 0u; i < listed; ++i) light += point_light(indices[cluster * 32u + i], n);
  } else {
    for (uint i = 0u; i < clusters.light_count; ++i) light += point_light(i, n);
  }
  vec3 emissive = m.emissive.rgb * m.emissive.w * texture(u_emissive, m.rects[3].xy + v_uv * m.rects[3].zw).rgb;
  o_color = vec4(base.rgb * light + (count > 0u ? emissive : vec3(0.0)) + base.rgb * v_emissive, base.a);
}
