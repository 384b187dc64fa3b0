#version 450
// Fills the first `count` words of a storage buffer with one bit pattern.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(set = 1, binding = 0, std430) buffer Target {
  uint words[];
} target;
layout(set = 2, binding = 0, std140) uniform Fill {
  uvec4 value;  // bit pattern, word count, 0, 0
} u;

void main() {
  uint index = gl_GlobalInvocationID.x;
  if (index >= u.value.y) return;
  target.words[index] = u.value.x;
}
