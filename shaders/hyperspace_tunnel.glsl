// The hyperspace tunnel as a function of a view-space direction (x right,
// y down, z forward): a cylinder of streaming noise around the view axis,
// with a bright cap far ahead.
struct TunnelBlock {
  vec4 size;        // render width, height, 0, 0
  vec4 projection;  // tan x, tan y, offset x, offset y
  vec4 motion;      // time, travel speed, rotation speed, noise scale
  vec4 light;       // brightness, highlight strength, 0, 0
  vec4 shape;       // focal length, twist, cap radius, cap falloff
  vec4 axis_x;      // world axes in view coordinates
  vec4 axis_z;
  vec4 axis_y;
  vec4 dark;
  vec4 body;
  vec4 highlight;
  vec4 cap;
};

float tunnel_hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float tunnel_noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  float a = tunnel_hash(i), b = tunnel_hash(i + vec2(1.0, 0.0));
  float c = tunnel_hash(i + vec2(0.0, 1.0)), d = tunnel_hash(i + vec2(1.0, 1.0));
  return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

vec3 tunnel_colour(TunnelBlock t, vec3 direction) {
  vec3 d = normalize(direction);
  float radial = length(d.xy);
  float depth = t.shape.x * max(d.z, 0.0) / max(radial, 1e-4);
  float angle = atan(d.y, d.x) / 6.2831853;
  float time = t.motion.x;
  vec2 p = vec2(angle * 8.0 + time * t.motion.z + depth * t.shape.y, depth * 0.5 - time * t.motion.y);
  float n = tunnel_noise(p * t.motion.w) * 0.65 + tunnel_noise(p * t.motion.w * 2.7) * 0.35;
  vec3 colour = mix(t.dark.rgb, t.body.rgb, n);
  colour += t.highlight.rgb * t.light.y * pow(n, 6.0);
  // The far cap where the tunnel closes ahead.
  float cap = exp(-max(radial / max(d.z, 1e-4) - t.shape.z, 0.0) * t.shape.w);
  colour = mix(colour, t.cap.rgb, clamp(cap * step(0.0, d.z), 0.0, 1.0));
  return colour * t.light.x;
}
