#version 450
// Fills one mip of a storage texture with the uniform colour. The image has
// no format qualifier so that one pipeline fills the float and unorm formats
// of every upscaler texture; it is write-only for that reason.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 1, binding = 0) uniform writeonly image2D u_target;
layout(set = 2, binding = 0, std140) uniform Fill {
  vec4 color;
  uvec4 size;  // width, height, 0, 0
} u;

void main() {
  uvec2 pixel = gl_GlobalInvocationID.xy;
  if (pixel.x >= u.size.x || pixel.y >= u.size.y) return;
  imageStore(u_target, ivec2(pixel), u.color);
}
