// Fuzzes the glTF layer's memory road: GLB (and .gltf text) parsing with its
// refusal of external and data-URI buffers, the validation behind it, and on
// what it accepts every accessor read, every node's world transform and a
// GLB written back and read again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "ostrel/model/gltf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OstrelGltfDocument document;
  char message[OSTREL_GLTF_MESSAGE_BYTES];
  if (!OstrelGltf_ParseMemory(data, size, &document, message)) {
    FUZZ_CHECK(message[0] != 0 && std::memchr(message, 0, sizeof message));
    FUZZ_CHECK(document.buffers.empty() && document.nodes.empty());
    return 0;
  }
  for (const tinygltf::Buffer& buffer : document.buffers) FUZZ_CHECK(buffer.uri.empty());
  size_t reads = 0;
  for (size_t a = 0; a < document.accessors.size() && reads < 100000; ++a) {
    for (size_t i = 0; i < document.accessors[a].count && reads < 100000; ++i, ++reads) {
      float values[16];
      uint32_t index;
      const int ok = OstrelGltf_AccessorReadFloat(&document, (int)a, i, values, 16);
      FUZZ_CHECK(ok || document.accessors[a].bufferView == -1);
      OstrelGltf_AccessorReadIndex(&document, (int)a, i, &index);
    }
  }
  for (size_t n = 0; n < document.nodes.size(); ++n) {
    float world[16];
    FUZZ_CHECK(OstrelGltf_NodeWorldTransform(&document, (int)n, world));
  }
  std::vector<uint8_t> glb;
  if (OstrelGltf_WriteGlb(&document, &glb, message)) {
    OstrelGltfDocument again;
    OstrelGltf_ParseMemory(glb.data(), glb.size(), &again, message);
  }
  return 0;
}
