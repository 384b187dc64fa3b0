#version 450
#extension GL_GOOGLE_include_directive : require
// Velocity stamp of a blended surface: where it is mostly opaque (alpha at
// least one half) its motion replaces what lies behind it. The pass keeps
// the normal target untouched (write mask 0) and writes no depth.
#include "scene_pbr_prepass_out.glsl"
#include "scene_pbr_prepass_alpha.glsl"

void main() {
  if (prepass_alpha().x < 0.5) discard;
  write_prepass();
}
