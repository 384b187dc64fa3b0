/*
 * Parses a SPIR-V file into tables keyed by id, then finds the variable with the wanted set and
 * binding and follows its pointer type to the block's structure. The whole module is read before
 * anything is resolved, since decorations come ahead of the types and variables they describe.
 * Sizes are worked out recursively from the types together with the offset and stride decorations.
 * Every failure returns a block whose found flag is still false.
 */
#include "support/spirv_reflection.h"

#include <cstdio>
#include <map>

namespace vantis_test {

namespace {

enum : uint32_t {
  kOpTypeInt = 21, kOpTypeFloat = 22, kOpTypeVector = 23, kOpTypeMatrix = 24, kOpTypeArray = 28,
  kOpTypeRuntimeArray = 29, kOpTypeStruct = 30, kOpTypePointer = 32, kOpConstant = 43, kOpVariable = 59,
  kOpDecorate = 71, kOpMemberDecorate = 72,
  kDecorationArrayStride = 6, kDecorationMatrixStride = 7, kDecorationBinding = 33, kDecorationDescriptorSet = 34,
  kDecorationOffset = 35,
};

// All keys are result ids. Offsets and matrix strides are keyed by structure id and then by member
// index, because SPIR-V attaches them to the member and not to its type.
struct Module {
  std::map<uint32_t, std::vector<uint32_t>> types;  // id -> the type instruction's words from the opcode on
  std::map<uint32_t, uint32_t> constants, array_strides, sets, bindings;
  std::map<uint32_t, std::map<uint32_t, uint32_t>> offsets, matrix_strides;
  std::map<uint32_t, uint32_t> variables;  // variable id -> pointer type id
};

// Bytes a type takes, or 0 for an unknown id or a type not handled here. The matrix stride comes
// from the caller, as only the enclosing structure's member carries it.
uint32_t TypeSize(const Module& m, uint32_t id, uint32_t matrix_stride) {
  auto it = m.types.find(id);
  if (it == m.types.end()) return 0;
  const std::vector<uint32_t>& t = it->second;
  switch (t[0] & 0xFFFF) {
    case kOpTypeInt:
    case kOpTypeFloat: return t[2] / 8;
    // Three 32-bit floats give 4 * 3 = 12 bytes, without padding.
    case kOpTypeVector: return TypeSize(m, t[2], 0) * t[3];
    case kOpTypeMatrix: return matrix_stride * t[3];
    case kOpTypeArray: {
      auto stride = m.array_strides.find(id);
      auto length = m.constants.find(t[3]);
      // The length is the id of a constant, not a number. The stride includes padding, so four
      // elements with a stride of 16 take 64 bytes.
      return stride != m.array_strides.end() && length != m.constants.end() ? stride->second * length->second : 0;
    }
    case kOpTypeStruct: {
      uint32_t size = 0;
      // Words 0 and 1 are the opcode and the structure's id; the member types follow, so word i
      // describes member i - 2.
      for (size_t i = 2; i < t.size(); ++i) {
        uint32_t member = (uint32_t)(i - 2);
        uint32_t offset = m.offsets.count(id) && m.offsets.at(id).count(member) ? m.offsets.at(id).at(member) : 0;
        uint32_t ms = m.matrix_strides.count(id) && m.matrix_strides.at(id).count(member)
                          ? m.matrix_strides.at(id).at(member)
                          : 0;
        uint32_t end = offset + TypeSize(m, t[i], ms);
        // The furthest end counts, so members need not be declared in offset order.
        if (end > size) size = end;
      }
      return size;
    }
    // A runtime array ends up here and adds nothing, so a storage block's size covers just the
    // part before its array.
    default: return 0;
  }
}

std::vector<SpirvMember> Members(const Module& m, uint32_t struct_id) {
  std::vector<SpirvMember> members;
  const std::vector<uint32_t>& t = m.types.at(struct_id);
  for (size_t i = 2; i < t.size(); ++i) {
    uint32_t index = (uint32_t)(i - 2);
    SpirvMember member = {};
    if (m.offsets.count(struct_id) && m.offsets.at(struct_id).count(index))
      member.offset = m.offsets.at(struct_id).at(index);
    uint32_t ms = m.matrix_strides.count(struct_id) && m.matrix_strides.at(struct_id).count(index)
                      ? m.matrix_strides.at(struct_id).at(index)
                      : 0;
    member.size = TypeSize(m, t[i], ms);
    if (m.array_strides.count(t[i])) member.stride = m.array_strides.at(t[i]);
    members.push_back(member);
  }
  return members;
}

}  // namespace

SpirvBlock ReadSpirvBlock(const std::string& path, uint32_t set, uint32_t binding) {
  SpirvBlock block;
  std::vector<uint32_t> words;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint32_t w;
    while (std::fread(&w, 4, 1, f) == 1) words.push_back(w);
    std::fclose(f);
  }
  // A file that did not open leaves no words and is turned away here too. The first five words are
  // the module header, so instructions start at index 5.
  if (words.size() < 5 || words[0] != 0x07230203u) return block;
  Module m;
  for (size_t i = 5; i < words.size();) {
    uint32_t op = words[i] & 0xFFFF, count = words[i] >> 16;
    // A count of zero would keep the loop on the same word for ever, and one that runs past the
    // end would read outside the vector.
    if (count == 0 || i + count > words.size()) return block;
    const uint32_t* w = &words[i];
    switch (op) {
      case kOpTypeInt: case kOpTypeFloat: case kOpTypeVector: case kOpTypeMatrix: case kOpTypeArray:
      case kOpTypeRuntimeArray: case kOpTypeStruct: case kOpTypePointer:
        // Kept with the opcode word, so the indices used later match the instruction's own word
        // positions.
        m.types[w[1]] = std::vector<uint32_t>(w, w + count);
        break;
      // Word 1 is the constant's type and word 2 its id; variables have the same order, unlike
      // types, whose id is word 1.
      case kOpConstant: m.constants[w[2]] = w[3]; break;
      case kOpVariable: m.variables[w[2]] = w[1]; break;
      case kOpDecorate:
        if (w[2] == kDecorationArrayStride) m.array_strides[w[1]] = w[3];
        if (w[2] == kDecorationDescriptorSet) m.sets[w[1]] = w[3];
        if (w[2] == kDecorationBinding) m.bindings[w[1]] = w[3];
        break;
      case kOpMemberDecorate:
        if (w[3] == kDecorationOffset) m.offsets[w[1]][w[2]] = w[4];
        if (w[3] == kDecorationMatrixStride) m.matrix_strides[w[1]][w[2]] = w[4];
        break;
      default: break;
    }
    i += count;
  }
  for (const auto& variable : m.variables) {
    uint32_t id = variable.first;
    // The counts are tested first so that a variable lacking either decoration is not taken for
    // set 0 or binding 0.
    if (!m.sets.count(id) || !m.bindings.count(id) || m.sets[id] != set || m.bindings[id] != binding) continue;
    const std::vector<uint32_t>& pointer = m.types[variable.second];
    uint32_t struct_id = pointer[3];
    // A variable that is not a plain structure, such as a sampled image or an array of blocks, is
    // reported as not found.
    if (!m.types.count(struct_id) || (m.types[struct_id][0] & 0xFFFF) != kOpTypeStruct) return block;
    block.found = true;
    block.members = Members(m, struct_id);
    block.size = TypeSize(m, struct_id, 0);
    const std::vector<uint32_t>& s = m.types[struct_id];
    // With no members this is the structure's own id, which is not a runtime array, so the element
    // fields stay empty.
    uint32_t last = s.back();
    if (m.types.count(last) && (m.types[last][0] & 0xFFFF) == kOpTypeRuntimeArray) {
      block.element_stride = m.array_strides.count(last) ? m.array_strides[last] : 0;
      uint32_t element = m.types[last][2];
      if (m.types.count(element) && (m.types[element][0] & 0xFFFF) == kOpTypeStruct)
        block.element_members = Members(m, element);
    }
    return block;
  }
  return block;
}

}  // namespace vantis_test
