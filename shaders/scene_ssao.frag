#version 450
#extension GL_GOOGLE_include_directive : require
// Ambient occlusion and the sun's shadow at half resolution: red holds the
// ambient light left after occlusion by nearby geometry (1 open, 0 fully
// occluded), green the sun's visibility. Positions come from the reverse-Z
// depth (view z = near / depth), normals from the prepass (world x and y,
// z taken on the side facing the camera).
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec2 o_visibility;

layout(set = 2, binding = 0) uniform sampler2D u_depth;
layout(set = 2, binding = 1) uniform sampler2D u_normal;
layout(set = 2, binding = 2) uniform sampler2DShadow u_shadow_compare;
layout(set = 2, binding = 3) uniform sampler2D u_shadow_raw;

layout(set = 3, binding = 0, std140) uniform Ssao {
  vec2 tangents;  // tan of the half-angles
  float near_plane;
  float offset_y;
  float radius_view;
  float bias_view;
  float one;
  float low_quality;
  float offset_x;
  float min_screen_frac;
  float max_screen_frac;
  float sample_jitter;
  vec4 rotation[3];  // rows: world to view
} u;
#define SHADOW_BINDING 1
#include "scene_directional_shadow.glsl"

vec3 view_position(vec2 uv, float depth) {
  float z = u.near_plane / depth;
  vec2 ndc = vec2(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0);
  return vec3((ndc.x - u.offset_x) * u.tangents.x * z, -(ndc.y - u.offset_y) * u.tangents.y * z, z);
}

mat3 world_to_view() { return transpose(mat3(u.rotation[0].xyz, u.rotation[1].xyz, u.rotation[2].xyz)); }

void main() {
  float depth = texture(u_depth, v_uv).r;
  if (depth <= 0.0) {  // nothing drawn: open sky
    o_visibility = vec2(1.0);
    return;
  }
  mat3 r = world_to_view();
  vec3 p = view_position(v_uv, depth);
  vec2 nxy = texture(u_normal, v_uv).xy;
  float nz = sqrt(max(1.0 - dot(nxy, nxy), 0.0));
  vec3 n_front = r * vec3(nxy, nz), n_back = r * vec3(nxy, -nz);
  vec3 n = dot(n_front, -p) >= dot(n_back, -p) ? n_front : n_back;

  // Sampling radius as a fraction of the screen width, within the limits.
  float frac = u.radius_view / max(p.z * 2.0 * u.tangents.x, 1e-6);
  frac = max(frac, u.min_screen_frac);
  if (u.max_screen_frac > 0.0) frac = min(frac, u.max_screen_frac);
  vec2 reach = vec2(frac, frac * u.tangents.x / u.tangents.y);
  float radius = max(u.radius_view, 1e-4);

  int count = u.low_quality > 0.5 ? 6 : 12;
  float angle = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453) * 6.2831853 * u.sample_jitter;
  float occlusion = 0.0;
  for (int i = 0; i < count; ++i) {
    float t = (float(i) + 0.5) / float(count);
    float a = angle + float(i) * 2.3999632;
    vec2 uv = v_uv + vec2(cos(a), sin(a)) * sqrt(t) * reach;
    float sample_depth = texture(u_depth, uv).r;
    if (sample_depth <= 0.0) continue;
    vec3 d = view_position(uv, sample_depth) - p;
    float dd = dot(d, d);
    if (dd > 4.0 * radius * radius) continue;  // too far away to shade this point
    occlusion += radius * max(dot(d, n) - u.bias_view, 0.0) / (dd + 0.01 * radius * radius);
  }
  float ao = clamp(1.0 - 2.0 * u.one * occlusion / float(count), 0.0, 1.0);

  vec3 world_n = transpose(r) * n;
  vec3 world = shadow.camera.xyz + transpose(r) * p;
  o_visibility = vec2(ao, sun_shadow(world, world_n));
}
