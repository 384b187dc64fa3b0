// Reads the layout of a compiled shader's buffer blocks from its SPIR-V:
// the member offsets and sizes of the block at a descriptor set and binding,
// and the array stride of a storage buffer's runtime array. Optimised shaders
// keep no member names, so members are given in declaration order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

struct SpirvMember {
  uint32_t offset;
  uint32_t size;    // bytes the member's type takes (arrays: length x stride)
  uint32_t stride;  // array stride of an array member, 0 otherwise
};

struct SpirvBlock {
  bool found = false;
  std::vector<SpirvMember> members;
  uint32_t size = 0;  // last member's offset plus its size
  // For a storage block whose last member is a runtime array of structures:
  // that structure's stride and members.
  uint32_t element_stride = 0;
  std::vector<SpirvMember> element_members;
};

// The block bound at a set and binding in a SPIR-V file; not found when the
// file does not read or no variable is bound there.
SpirvBlock ReadSpirvBlock(const std::string& path, uint32_t set, uint32_t binding);

}  // namespace vantis_test
