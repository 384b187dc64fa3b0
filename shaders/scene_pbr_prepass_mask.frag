#version 450
#extension GL_GOOGLE_include_directive : require
// Alpha-masked prepass: texels below the material's alpha cutoff leave no
// depth, normal or velocity.
#include "scene_pbr_prepass_out.glsl"
#include "scene_pbr_prepass_alpha.glsl"

void main() {
  vec2 a = prepass_alpha();
  if (a.x < a.y) discard;
  write_prepass();
}
