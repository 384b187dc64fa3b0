#version 450
// Test shader: fills a storage texture with the colour of its uniform block.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 1, binding = 0, rgba8) uniform writeonly image2D u_target;
layout(set = 2, binding = 0) uniform Params {
  vec4 colour;
} u;

void main() {
  imageStore(u_target, ivec2(gl_GlobalInvocationID.xy), u.colour);
}
