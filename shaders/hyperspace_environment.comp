#version 450
#extension GL_GOOGLE_include_directive : require
#include "hyperspace_tunnel.glsl"
// The tunnel seen from the eye in every direction, as a strip of the six
// 32 x 32 faces of a cube (in the cube's layer order), one thread per texel;
// the roughness blurs it towards its mean.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 1, binding = 0, rgba16f) uniform writeonly image2D u_atlas;
layout(set = 2, binding = 0, std140) uniform Tunnel { TunnelBlock t; } u;
layout(set = 2, binding = 1, std140) uniform Environment { vec4 roughness; } e;

vec3 cube_direction(int face, vec2 uv) {
  vec2 c = uv * 2.0 - 1.0;
  if (face == 0) return vec3(1.0, -c.y, -c.x);
  if (face == 1) return vec3(-1.0, -c.y, c.x);
  if (face == 2) return vec3(c.x, 1.0, c.y);
  if (face == 3) return vec3(c.x, -1.0, -c.y);
  if (face == 4) return vec3(c.x, -c.y, 1.0);
  return vec3(-c.x, -c.y, -1.0);
}

void main() {
  ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
  if (texel.x >= 192 || texel.y >= 32) return;
  int face = texel.x / 32;
  vec2 uv = (vec2(texel.x - face * 32, texel.y) + 0.5) / 32.0;
  vec3 world = cube_direction(face, uv);
  vec3 view = world.x * u.t.axis_x.xyz + world.y * u.t.axis_y.xyz + world.z * u.t.axis_z.xyz;
  vec3 colour = tunnel_colour(u.t, view);
  vec3 mean = (u.t.dark.rgb + u.t.body.rgb) * 0.5 * u.t.light.x;
  imageStore(u_atlas, texel, vec4(mix(colour, mean, clamp(e.roughness.x, 0.0, 1.0)), 1.0));
}
