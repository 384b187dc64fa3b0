/*
 * Turns a model block into comparable text and checks its addresses, reading the model in place.
 * DescribeModel walks the roots depth first through Describe, which adds one indented line per
 * node with a hash over as many bytes as PayloadBytes gives for its kind. PointersInside walks the
 * same tree through NodeInside and stops at the first address outside the block. NodeAt follows
 * child indices to a single node.
 */
#include "model_probe.h"

#include <cstdio>
#include <cstring>

namespace vantis_test {

namespace {

// Each byte is xored in before the multiplication, which wraps modulo 2^64, so the order of the
// bytes counts. Size 0 returns the starting value without reading data.
uint64_t Hash(const void* data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ ((const uint8_t*)data)[i]) * 1099511628211ull;
  return h;
}

// A negative dataCount counts as 0. Two faces of 100 bytes in a face list give 4 + 2 * 100 = 204.
size_t PayloadBytes(const OptModelNode* node, size_t faceBytes) {
  size_t count = node->dataCount > 0 ? (size_t)node->dataCount : 0;
  switch (node->kind) {
    case 1: case 15: case 16: case 17: return 4 + count * faceBytes;
    case 2: case 23: return 48;
    case 3: case 11: return count * 12;
    case 4: case 6: case 19: return 12;
    case 5: return 36;
    case 7: return std::strlen((const char*)node->payload) + 1;
    case 9: return count * 56;
    case 13: return count * 8;
    case 20: return sizeof(OptModelTexture) + (size_t)OptModelTexture_PixelBytes((const OptModelTexture*)node->payload);
    case 21: return count * 4;
    case 22: return 16;
    case 25: return 72;
    // Nodes of other kinds hash no bytes, so a payload there shows only as the starting value,
    // against 0 for a null one.
    default: return 0;
  }
}

void Describe(const OptModelNode* node, int depth, size_t faceBytes, std::string* out) {
  char line[256];
  if (!node) {
    std::snprintf(line, sizeof line, "%*snull\n", depth * 2, "");
    *out += line;
    return;
  }
  uint64_t payload = 0;
  if (node->payload) {
    // A texture's palette pointer is an address: its bytes count instead.
    if (node->kind == 20) {
      OptModelTexture t = *(const OptModelTexture*)node->payload;
      const uint8_t* palette = (const uint8_t*)t.palette;
      t.palette = nullptr;
      // The pixels lie behind the structure in the model's block, so they are read from the node's
      // payload and not from the local copy.
      payload = Hash(&t, sizeof t) ^ Hash(OptModelTexture_Pixels((const OptModelTexture*)node->payload),
                                          (size_t)OptModelTexture_PixelBytes(&t));
      // Its 16-bit colours, 4,096 bytes on from the pointer both in a loaded
      // block and in a 16-bit runtime model.
      if (palette) payload ^= Hash(palette + 4096, 8192) * 3;
    } else {
      payload = Hash(node->payload, PayloadBytes(node, faceBytes));
    }
  }
  std::snprintf(line, sizeof line, "%*s%s kind %d children %d data %d payload %016llx\n", depth * 2, "",
                node->name ? node->name : "-", node->kind, node->childCount, node->dataCount,
                (unsigned long long)payload);
  *out += line;
  if (!node->children) return;
  for (int i = 0; i < node->childCount; ++i) Describe(node->children[i], depth + 1, faceBytes, out);
}

// Null passes, and only the address itself is tested, not the extent of what it points to: with
// size 100, offset 99 passes and offset 100 does not.
bool Inside(const void* p, const OptModelHandle* model, size_t size) {
  return !p || ((const uint8_t*)p >= (const uint8_t*)model && (const uint8_t*)p < (const uint8_t*)model + size);
}

bool NodeInside(const OptModelNode* node, const OptModelHandle* model, size_t size, int depth) {
  if (!node) return true;
  // The node's own address is tested before its fields are read. The depth limit ends the walk if
  // children form a cycle.
  if (depth > 300 || !Inside(node, model, size) || !Inside(node->name, model, size) ||
      !Inside(node->payload, model, size) || !Inside(node->children, model, size))
    return false;
  if (node->kind == 20 && node->payload) {
    const OptModelTexture* t = (const OptModelTexture*)node->payload;
    // A runtime palette reference may sit 4,096 bytes before its colours.
    if (t->palette && !Inside(t->palette, model, size) && !Inside((const uint8_t*)t->palette + 4096, model, size))
      return false;
  }
  if (!node->children) return true;
  for (int i = 0; i < node->childCount; ++i)
    if (!NodeInside(node->children[i], model, size, depth + 1)) return false;
  return true;
}

}  // namespace

std::string DescribeModel(const OptModelHandle* model, size_t face_bytes) {
  std::string out = "header " + std::to_string(model->headerWord) + " roots " + std::to_string(model->rootCount) + "\n";
  for (int i = 0; model->roots && i < model->rootCount; ++i) Describe(model->roots[i], 1, face_bytes, &out);
  return out;
}

bool PointersInside(const OptModelHandle* model, size_t size) {
  // self must hold the address the block has now, so an image moved without relocation fails here.
  if (model->self != model || !Inside(model->roots, model, size)) return false;
  for (int i = 0; model->roots && i < model->rootCount; ++i)
    if (!NodeInside(model->roots[i], model, size, 0)) return false;
  return true;
}

// An empty path gives the root itself; {3, 0} gives the first child of its fourth child. Indices
// must not be negative, as only the upper bound is tested.
const OptModelNode* NodeAt(const OptModelHandle* model, int root, std::initializer_list<int> path) {
  if (!model->roots || root >= model->rootCount) return nullptr;
  const OptModelNode* node = model->roots[root];
  for (int index : path) {
    if (!node || !node->children || index >= node->childCount) return nullptr;
    node = node->children[index];
  }
  return node;
}

}  // namespace vantis_test
