#version 450
// Fills the first `count` words of a storage buffer with one bit pattern.
// Each 64-thread group fills 1,024 words, 16 a thread (the group's threads
// side by side in each row of 64): the software driver's cost of a compute
// dispatch grows with its group count, and at one word a thread the
// upscaler's clear of its 1.2 MB depth buffer (4,800 groups) cost about
// 8 ms of CPU a frame for 300,000 stores.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(set = 1, binding = 0, std430) buffer Target {
  uint words[];
} target;
layout(set = 2, binding = 0, std140) uniform Fill {
  uvec4 value;  // bit pattern, word count, 0, 0
} u;

const uint kWordsPerThread = 16u;

void main() {
  uint first = gl_WorkGroupID.x * 64u * kWordsPerThread + gl_LocalInvocationID.x;
  for (uint i = 0u; i < kWordsPerThread; ++i) {
    uint index = first + i * 64u;
    if (index >= u.value.y) return;
    target.words[index] = u.value.x;
  }
}
