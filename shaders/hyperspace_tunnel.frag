#version 450
#extension GL_GOOGLE_include_directive : require
#include "hyperspace_tunnel.glsl"
// The tunnel behind everything, premultiplied and opaque.
layout(location = 0) in vec2 v_clip;
layout(location = 0) out vec4 o_colour;
layout(set = 3, binding = 0, std140) uniform Tunnel { TunnelBlock t; } u;

void main() {
  vec3 view = vec3((v_clip.x - u.t.projection.z) * u.t.projection.x, (v_clip.y - u.t.projection.w) * u.t.projection.y,
                   1.0);
  o_colour = vec4(tunnel_colour(u.t, view), 1.0);
}
