// Fuzzes the OPT model build, the whole road from OPT bytes to a flight
// model in memory (parse, glTF conversion, native semantics, RGBA8 atlas
// cooking and the mesh builder). A build either fails with a code and
// leaves the model all zero, or gives a model that keeps its promises:
// every index inside the merged vertices, the three alpha ranges covering
// the indices, collision triangles inside their component's vertices,
// engine glows grouped by component, and four atlases that the engine's
// KTX2 reader opens. Freeing leaves nothing behind.
//
// The first byte picks the smoothing angle (0 to 180 in steps of 60 by bits
// 0-1, capped) and the emissive switch (bit 2); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "ostrel/draw2d/ktx2.h"
#include "ostrel/model/opt_model_build.h"

// The conversion's one warning and the KTX2 reader's refusals go nowhere here.
void Ostrel_LogWarn(const char*, const char*, ...) {}
void Ostrel_LogError(const char*, const char*, ...) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const float angles[4] = {0.0f, 60.0f, 120.0f, 180.0f};
  const OstrelOptBuildOptions options{angles[data[0] & 3], 2.0f, (uint8_t)((data[0] >> 2) & 1), nullptr, 0};
  OstrelFlightModel model;
  std::memset(&model, 0x5A, sizeof model);
  OstrelDecodeError error{};
  const int ok = Ostrel_OptModelBuildMemory(data + 1, size - 1, "fuzz", &options, &model, &error);
  static const OstrelFlightModel zero{};
  if (!ok) {
    FUZZ_CHECK(error.code >= 1 && error.code <= 4);
    FUZZ_CHECK(std::memcmp(&model, &zero, sizeof model) == 0);
    return 0;
  }
  FUZZ_CHECK(error.code == 0);
  FUZZ_CHECK(model.opaqueCount + model.maskCount + model.blendCount == model.indexCount);
  FUZZ_CHECK(model.maskFirst == model.opaqueCount && model.blendFirst == model.maskFirst + model.maskCount);
  for (uint32_t i = 0; i < model.indexCount; ++i) FUZZ_CHECK(model.indices[i] < model.vertexCount);
  FUZZ_CHECK(model.componentCount >= 1 && model.components);
  uint32_t glows = 0;
  for (uint32_t c = 0; c < model.componentCount; ++c) {
    const OstrelFlightComponent& component = model.components[c];
    FUZZ_CHECK(component.vertexCount > 0 && component.triangleCount > 0);
    for (uint32_t t = 0; t < component.triangleCount; ++t)
      for (int k = 0; k < 3; ++k) FUZZ_CHECK(component.triangles[t].vertex[k] < component.vertexCount);
    FUZZ_CHECK(component.firstEngineGlow == glows);
    for (uint32_t g = 0; g < component.engineGlowCount; ++g)
      FUZZ_CHECK(model.engineGlows[glows + g].component == c);
    glows += component.engineGlowCount;
  }
  FUZZ_CHECK(glows == model.engineGlowCount);
  FUZZ_CHECK(model.bridgeComponent < (int32_t)model.componentCount);
  for (const OstrelFlightAtlas& atlas : model.atlases) {
    OstrelKtx2* image = ktx2_open_mem(atlas.data, atlas.size, "atlas");
    FUZZ_CHECK(image && !ktx2_is_block_compressed(image));
    ktx2_close(image);
  }
  Ostrel_FlightModelFree(&model);
  FUZZ_CHECK(std::memcmp(&model, &zero, sizeof model) == 0);
  return 0;
}
