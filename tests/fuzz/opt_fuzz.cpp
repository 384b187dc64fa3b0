// Fuzzes the OPT reader with everything behind it. A file read into an
// image keeps every pointer inside the image, and a copy of the image,
// rebased, has every pointer at the same offset. Loaded as a required model
// (converted when legacy, then built into a runtime model) it gives a block
// that holds the same promises, or the load fails through the fatal request.
// Nothing is left allocated either way.
//
// The first byte picks the display depth (bits 0-1, depth 1 to 4), the
// texture quality (bits 2-3) and mip-maps (bit 4); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "game98/opt/ks_opt.h"
#include "game98/opt/opt_model.h"
#include "game98/opt/opt_model_texture.h"
#include "opt_fuzz_links.h"
#include "port/present/display.h"
#include "port/services/legacy_services.h"

namespace {

// Every distinct node once, in the order a walk first meets it, each
// pointer written as its offset from the block; a null pointer as "-". A
// pointer outside the block fails the run (a 16-bit palette reference may
// lie 4,096 bytes before its colours).
struct Describer {
  const uint8_t* base;
  size_t size;
  std::unordered_map<const void*, int> seen;
  std::vector<const OptModelNode*> pending;
  std::string out;

  void Pointer(const void* p, ptrdiff_t slack = 0) {
    if (!p) {
      out += " -";
      return;
    }
    const uint8_t* at = (const uint8_t*)p;
    FUZZ_CHECK((at >= base && at < base + size) || (slack && at + slack >= base && at + slack < base + size));
    out += " " + std::to_string(at - base);
  }
  void Node(const OptModelNode* node) {
    if (!node || !seen.emplace(node, (int)seen.size()).second) return;
    Pointer(node);
    Pointer(node->name);
    Pointer(node->children);
    Pointer(node->payload);
    out += " " + std::to_string(node->kind) + " " + std::to_string(node->childCount) + " " +
           std::to_string(node->dataCount);
    if (node->kind == OPT_NODE_TEXTURE && node->payload) Pointer(((const OptModelTexture*)node->payload)->palette, 4096);
    out += "\n";
    if (!node->children) return;
    for (int32_t i = 0; i < node->childCount; ++i) {
      FUZZ_CHECK((const uint8_t*)(node->children + i + 1) <= base + size);
      Pointer(node->children[i]);
      pending.push_back(node->children[i]);
    }
  }
  std::string Model(const OptModelHandle* model) {
    FUZZ_CHECK(model->self == model);
    Pointer(model->roots);
    for (int32_t i = 0; model->roots && i < model->rootCount; ++i) pending.push_back(model->roots[i]);
    while (!pending.empty()) {
      const OptModelNode* node = pending.back();
      pending.pop_back();
      Node(node);
    }
    return out;
  }
};

std::string Describe(const void* block, size_t size) {
  Describer d{(const uint8_t*)block, size, {}, {}, {}};
  return d.Model((const OptModelHandle*)block);
}

// Copies a block elsewhere, rebases it and checks that every pointer moved
// with it.
void CheckMove(const void* block, size_t size) {
  std::string before = Describe(block, size);
  void* copy = std::aligned_alloc(16, (size + 15) & ~(size_t)15);
  FUZZ_CHECK(copy != nullptr);
  std::memcpy(copy, block, size);
  KsOpt_Relocate((OptModelHandle*)copy);
  FUZZ_CHECK(Describe(copy, size) == before);
  std::free(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  FuzzBindRenderer();
  g_flightBytesPerPixel = 1 + (data[0] & 3);
  g_modelTextureQuality = (data[0] >> 2) & 3;
  g_textureMipmapsEnabled = (data[0] >> 4) & 1;
  const uint8_t* file = data + 1;
  size_t length = size - 1;

  int version = 9;
  uint32_t imageSize = 9;
  uint16_t image = KsOpt_ReadMemory(file, length, "fuzz.opt", &version, &imageSize);
  if (image) {
    FUZZ_CHECK(version >= 0 && version <= 2);
    FUZZ_CHECK(imageSize == FuzzHandleSize(image));
    CheckMove(Memory_LockHandle(image), imageSize);
    Memory_FreeHandle(image);
  } else {
    FUZZ_CHECK(version == -1 && imageSize == 0);
  }
  FUZZ_CHECK(FuzzLiveHandles() == 0);

  FuzzServeFile(file, length);
  g_fuzzFatalRequests = 0;
  uint16_t runtime = OptModel_LoadHandle("fuzz.opt");
  if (runtime) {
    FUZZ_CHECK(image != 0);
    FUZZ_CHECK(g_fuzzFatalRequests == 0);
    CheckMove(Memory_LockHandle(runtime), FuzzHandleSize(runtime));
    Memory_FreeHandle(runtime);
  } else {
    FUZZ_CHECK(g_fuzzFatalRequests > 0);
  }
  OptModel_ReleaseSource();
  FUZZ_CHECK(FuzzLiveHandles() == 0);
  return 0;
}
