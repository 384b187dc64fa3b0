// Mesh shading: the material's base colour from its atlas rectangle, lit by
// the frame's ambient and sun light (fragment uniform slot 0, the caller's
// frame blob), the sun shadowed by its cascades (scene_directional_shadow.glsl)
// or by the screen visibility texture, the point lights (the pixel's cluster,
// or all of them when the frame is not clustered) and the instance's local
// lights (lit per vertex), plus emission. The sun and the point lights add a
// GGX specular lobe from the material's metalness and roughness; a frame
// with an environment map (cluster flags bit 2) adds its reflection. With
// ALPHA_MASK defined, texels below the material's alpha cutoff are discarded.
layout(location = 0) in vec3 v_world;
layout(location = 1) in vec3 v_normal;
layout(location = 2) in vec2 v_uv;
layout(location = 3) flat in uint v_material;
layout(location = 4) flat in uvec4 v_instance;
layout(location = 5) in float v_emissive;
layout(location = 6) in vec3 v_local_light;
layout(location = 7) flat in uint v_receives_shadow;
layout(location = 8) flat in uint v_screen_shadow;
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

// The surface as the lights see it.
struct Surface {
  vec3 n, v;
  vec3 diffuse;  // albedo of the diffuse part
  vec3 f0;       // reflectance at normal incidence
  float alpha;   // GGX width: roughness squared
};

const float kPi = 3.14159265;

// Light arriving from direction `l` with radiance `radiance`, diffuse and
// specular: Lambert plus GGX with Schlick's Fresnel and the Smith-Schlick
// visibility term. A rougher surface spreads the same energy over a wider
// lobe, so its highlight is wider and dimmer.
vec3 shade(Surface s, vec3 l, vec3 radiance) {
  float nl = max(dot(s.n, l), 0.0);
  if (nl <= 0.0) return vec3(0.0);
  vec3 h = normalize(l + s.v);
  float nv = max(dot(s.n, s.v), 1e-4), nh = max(dot(s.n, h), 0.0), vh = max(dot(s.v, h), 0.0);
  float a2 = s.alpha * s.alpha;
  float q = nh * nh * (a2 - 1.0) + 1.0;
  float d = a2 / (kPi * q * q);
  float k = s.alpha * 0.5;
  float vis = 1.0 / ((nl * (1.0 - k) + k) * (nv * (1.0 - k) + k));
  vec3 f = s.f0 + (1.0 - s.f0) * pow(1.0 - vh, 5.0);
  return radiance * (s.diffuse * nl + d * vis * f * nl * 0.25);
}

// Image-based specular: the environment seen in the mirror direction, read
// from a blurrier mip the rougher the surface, weighted by Fresnel at the
// view angle (rough surfaces reflect less at grazing angles) and dimmed by
// roughness, since the unfiltered map only stands for the sharp part of the
// lobe. Metals reflect their base colour through f0; dielectrics about 4 %.
vec3 environment_specular(Surface s, float roughness, float occlusion) {
  vec3 r = reflect(-s.v, s.n);
  float lod = roughness * float(max(textureQueryLevels(u_environment) - 1, 0));
  vec3 env = textureLod(u_environment, r, lod).rgb;
  float nv = max(dot(s.n, s.v), 0.0);
  vec3 f = s.f0 + (max(vec3(1.0 - roughness), s.f0) - s.f0) * pow(1.0 - nv, 5.0);
  return env * f * (1.0 - roughness) * occlusion;
}

vec3 point_light(uint index, Surface s) {
  PointLight l = lights[index];
  vec3 to_light = l.position_range.xyz - v_world;
  float d = length(to_light);
  float range = max(l.position_range.w, 1e-4);
  float fall = clamp(1.0 - d / range, 0.0, 1.0);
  return shade(s, to_light / max(d, 1e-4), l.color.rgb * fall * fall);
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
  float metallic = m.metal_rough_cutoff.x, roughness = m.metal_rough_cutoff.y;
  if (count > 0u && (m.flags.x & 2u) != 0u) {
    vec4 mr = texture(u_metallic_rough, m.rects[2].xy + v_uv * m.rects[2].zw);
    roughness *= mr.g;
    metallic *= mr.b;
  }
  if (count == 0u) {
    metallic = 0.0;
    roughness = 1.0;
  }
  roughness = clamp(roughness, 0.045, 1.0);
  metallic = clamp(metallic, 0.0, 1.0);
  Surface s;
  s.n = n;
  s.v = normalize(clusters.camera_position - v_world + vec3(0.0, 0.0, 1e-6));
  s.diffuse = base.rgb * (1.0 - metallic);
  s.f0 = mix(vec3(0.04), base.rgb, metallic);
  s.alpha = roughness * roughness;

  // The screen visibility texture (half resolution): ambient occlusion in
  // red, the sun's visibility in green; white when the frame has none.
  vec2 visibility = texture(u_visibility, gl_FragCoord.xy / (2.0 * vec2(textureSize(u_visibility, 0)))).rg;
  vec3 color = base.rgb * (frame.ambient.rgb * visibility.r + v_local_light);
  float sun_visible = v_screen_shadow != 0u ? visibility.g : (v_receives_shadow != 0u ? sun_shadow(v_world, n) : 1.0);
  color += shade(s, normalize(frame.sun_direction.xyz + vec3(0.0, 0.0, 1e-6)), frame.sun_color.rgb * sun_visible);
  if ((clusters.flags & 4u) != 0u) color += environment_specular(s, roughness, visibility.r);
  if ((clusters.flags & 1u) != 0u) {
    uint globals = (clusters.flags >> 8) & 0xFFu;
    for (uint i = 0u; i < globals && i < 4u; ++i) color += point_light(clusters.global_lights[i], s);
    vec2 pixel = gl_FragCoord.xy - vec2(clusters.viewport.xy);
    uvec2 tile = min(uvec2(max(pixel, vec2(0.0))) / clusters.tile_size, clusters.tiles - 1u);
    float z = max(dot(v_world - clusters.camera_position, clusters.view_z), clusters.near_plane);
    uint slice = min(uint(max(log2(z / clusters.near_plane) * clusters.slice_scale, 0.0)), clusters.slices - 1u);
    uint cluster = (slice * clusters.tiles.y + tile.y) * clusters.tiles.x + tile.x;
    uint listed = min(headers[cluster].x, 32u);
    for (uint i = 0u; i < listed; ++i) color += point_light(indices[cluster * 32u + i], s);
  } else {
    for (uint i = 0u; i < clusters.light_count; ++i) color += point_light(i, s);
  }
  vec3 emissive = m.emissive.rgb * m.emissive.w * texture(u_emissive, m.rects[3].xy + v_uv * m.rects[3].zw).rgb;
  o_color = vec4(color + (count > 0u ? emissive : vec3(0.0)) + base.rgb * v_emissive, base.a);
}
