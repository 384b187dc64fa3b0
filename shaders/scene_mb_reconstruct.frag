#version 450
// Motion-blur reconstruction: the colour gathered along the motion at this
// pixel (the tile path follows the neighbourhood's longest motion and keeps
// only samples whose own motion reaches this pixel; the simple path follows
// the pixel's own). Velocities are in texture units per frame, scaled by the
// shutter and limited to the block's radius in pixels; the noise texture
// shifts the samples per pixel. With the direct flag the velocity texture
// is the temporal upscaler's retained motion (render size, pointing toward
// last frame), read with its sign turned; tiles made from it are already
// in this frame's direction.
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_color;
layout(set = 2, binding = 0) uniform sampler2D u_color;
layout(set = 2, binding = 1) uniform sampler2D u_velocity;
layout(set = 2, binding = 2) uniform sampler2D u_neighbor;
layout(set = 2, binding = 3) uniform sampler2D u_noise;
layout(set = 3, binding = 0, std140) uniform Reconstruct {
  float shutter_scale;
  float tile_radius;
  float max_radius;
  uint simple;
  vec2 output_size;
  vec2 zeros;
  ivec2 velocity_size;
  uint direct;
  uint direct_simple;
} u;

const int kSamples = 12;

vec2 to_pixels(vec2 v) {
  vec2 p = v * u.shutter_scale * u.output_size;
  float length_p = length(p);
  return length_p > u.max_radius ? p * (u.max_radius / length_p) : p;
}

vec2 velocity_at(vec2 uv) {
  vec2 v = texture(u_velocity, uv).rg;
  return u.direct != 0u ? -v : v;
}

void main() {
  vec4 centre = texture(u_color, v_uv);
  vec2 own = to_pixels(velocity_at(v_uv));
  vec2 along = u.simple != 0u ? own : to_pixels(texture(u_neighbor, v_uv).rg);
  if (dot(along, along) < 0.25) {
    o_color = centre;
    return;
  }
  float jitter = texelFetch(u_noise, ivec2(gl_FragCoord.xy) & 3, 0).x * 0.5;
  vec4 sum = centre;
  float weights = 1.0;
  // The count is the pixel's own (none where the motion is too short to
  // blur, which returned above): a software rasteriser runs a block of
  // pixels in lockstep, through both sides of every branch, so a loop of a
  // fixed count would be unrolled and run for the still pixels too, while
  // a loop of the pixel's own count ends once no pixel of the block is in
  // it. Open sky under a straight flight is still.
  int samples = dot(along, along) < 0.25 ? 0 : kSamples;
  for (int i = 0; i < samples; ++i) {
    float t = (float(i) + 0.5 + jitter) / float(kSamples) - 0.5;
    vec2 uv = v_uv + along * t / u.output_size;
    float w = 1.0;
    if (u.simple == 0u) {
      // A sample counts when its own motion spans the distance to this pixel.
      float reach = length(to_pixels(velocity_at(uv)));
      w = clamp(reach / max(abs(t) * length(along), 1.0), 0.0, 1.0);
    }
    sum += texture(u_color, uv) * w;
    weights += w;
  }
  o_color = sum / weights;
}
