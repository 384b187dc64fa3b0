#version 450
// The texture combined with the vertex colour by the Direct3D texture blend
// number, then the alpha test: with it on, fully transparent texels (colour
// keyed ones) are not drawn.
layout(location = 0) in vec4 v_colour;
layout(location = 1) in vec2 v_uv;
layout(location = 0) out vec4 o_colour;

layout(set = 2, binding = 0) uniform sampler2D u_texture;

layout(set = 3, binding = 0) uniform Blend {
  vec4 control;  // x: texture blend, y: alpha test on
} u;

void main() {
  vec4 t = texture(u_texture, v_uv);
  vec4 c = v_colour;
  int blend = int(u.control.x + 0.5);
  vec4 result;
  if (blend == 1 || blend == 5 || blend == 7) {
    result = t;  // decal, decal mask, copy
  } else if (blend == 3) {
    result = vec4(mix(c.rgb, t.rgb, t.a), c.a);  // decal alpha
  } else if (blend == 8) {
    result = vec4(min(t.rgb + c.rgb, vec3(1.0)), t.a * c.a);  // add
  } else {
    result = t * c;  // modulate, modulate alpha, modulate mask
  }
  if (u.control.y > 0.5 && result.a < 0.5 / 255.0) discard;
  o_colour = result;
}
