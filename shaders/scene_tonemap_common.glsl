// Shared by the standard and HDR tone-map passes: the block, the bloom read
// and the two operators. Both operators are monotonic in every channel.
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_color;

layout(set = 2, binding = 0) uniform sampler2D u_scene;
layout(set = 2, binding = 1) uniform sampler2D u_bloom;

layout(set = 3, binding = 0, std140) uniform Present {
  vec4 p0;     // bloom strength, 2 / output width, 2 / output height, caller's scale
  vec4 p1;     // 1, operator (0 ACES Fitted, 1 AgX), HDR headroom, pass output RGB scale
  vec4 color;  // multiplier
  vec4 p3;     // bloom kernel (0 one tap, 1 four taps), EOTF exponent, ACES pre-exposure, linear output flag
  vec4 p4;     // AgX look (0 base, 1 punchy), punchy power, punchy saturation, 0
} u;

vec3 bloom_read() {
  if (u.p0.x <= 0.0) return vec3(0.0);
  if (u.p3.x < 0.5) return texture(u_bloom, v_uv).rgb;
  // Four taps half an output pixel apart (the pixel in texture units is half
  // of the 2 / size values).
  vec2 h = 0.25 * u.p0.yz;
  vec3 sum = texture(u_bloom, v_uv + vec2(-h.x, -h.y)).rgb + texture(u_bloom, v_uv + vec2(h.x, -h.y)).rgb +
             texture(u_bloom, v_uv + vec2(-h.x, h.y)).rgb + texture(u_bloom, v_uv + vec2(h.x, h.y)).rgb;
  return 0.25 * sum;
}

// The scene is as large as the pass it is drawn into, so each pixel reads
// its own texel: a fetch gives the bytes a filtered read at the texel's
// centre gives, without the software rasteriser's general filtering path
// for float images. The fetch is the only read: a choice between the two,
// even one the same for every pixel, would cost both there (it runs both
// sides of every branch).
vec3 scene_linear() {
  ivec2 texel = ivec2(v_uv * vec2(textureSize(u_scene, 0)));
  vec3 c = max(texelFetch(u_scene, texel, 0).rgb, vec3(0.0)) * u.p0.w;
  return c + bloom_read() * u.p0.x;
}

// ACES Fitted: the usual input and output matrices around the RRT and ODT
// rational fit, after the pre-exposure.
vec3 aces_fitted(vec3 c) {
  const mat3 input_m = mat3(0.59719, 0.07600, 0.02840, 0.35458, 0.90834, 0.13383, 0.04823, 0.01566, 0.83777);
  const mat3 output_m = mat3(1.60475, -0.10208, -0.00327, -0.53108, 1.10813, -0.07276, -0.07367, -0.00605, 1.07602);
  vec3 v = input_m * (c * u.p3.z);
  vec3 a = v * (v + 0.0245786) - 0.000090537;
  vec3 b = v * (0.983729 * v + 0.4329510) + 0.238081;
  return clamp(output_m * (a / b), 0.0, 1.0);
}

// AgX (parametric): log2 encoding of the exposure range per channel, then
// the AgX contrast curve (its usual sixth-order fit) from the encoded value to
// the display value; the punchy look raises the result to a power and scales
// its saturation.
//
// The curve used to be a logistic of steepness 10 centred on the middle of
// the encoded range. That centre is linear 0.054, some 1.7 stops below
// middle grey, so middle grey came out at 190 of 255 and everything from a
// quarter upward crowded into 203..250: a craft lit by the sun read nearly
// white and its lit and shaded faces barely differed. The fitted curve puts
// middle grey (0.18) at about half the display range, as the classic flight
// shows a sunlit texel at its own level, and keeps a shaded face well below
// a lit one.
vec3 agx_contrast(vec3 x) {
  vec3 x2 = x * x, x4 = x2 * x2;
  return 15.5 * x4 * x2 - 40.14 * x4 * x + 31.96 * x4 - 6.868 * x2 * x + 0.4298 * x2 + 0.1191 * x - 0.00232;
}

vec3 agx(vec3 c) {
  const float min_ev = -12.47393, max_ev = 4.026069;
  vec3 x = clamp((log2(max(c, vec3(1e-10))) - min_ev) / (max_ev - min_ev), 0.0, 1.0);
  vec3 s = agx_contrast(x);
  // Back to linear light.
  vec3 v = pow(clamp(s, 0.0, 1.0), vec3(2.2));
  if (u.p4.x > 0.5) {
    v = pow(v, vec3(u.p4.y));
    float luma = dot(v, vec3(0.2126, 0.7152, 0.0722));
    v = clamp(luma + (v - luma) * u.p4.z, 0.0, 1.0);
  }
  return v;
}

vec3 tonemap(vec3 c) { return u.p1.y < 0.5 ? aces_fitted(c) : agx(c); }
