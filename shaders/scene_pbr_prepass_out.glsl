// The prepass's colour targets: the world normal's x and y (location 0),
// the screen velocity in texture units per frame (location 1, when the
// pass has the velocity target) and the depth for the upscaler (location 2,
// when it has that target). Targets a pass lacks drop their value.
layout(location = 0) in vec3 v_normal;
layout(location = 3) in vec4 v_clip;
layout(location = 4) in vec4 v_previous_clip;
layout(location = 0) out vec2 o_normal;
layout(location = 1) out vec2 o_velocity;
layout(location = 2) out float o_depth;

void write_prepass() {
  o_normal = normalize(v_normal).xy;
  vec2 now = v_clip.xy / v_clip.w, before = v_previous_clip.xy / v_previous_clip.w;
  o_velocity = (now - before) * vec2(0.5, -0.5);
  o_depth = gl_FragCoord.z;
}
