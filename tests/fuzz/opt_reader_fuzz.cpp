// Fuzzes the engine's OPT model reader and the conversion behind it: every
// model the reader returns keeps its promises (counts and arrays agree,
// texture sides positive, face-group textures inside the table), and its
// conversion, with and without corner smoothing and emissive images, is a
// glTF document whose every index is in range.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "ostrel/model/opt_gltf.h"

// The conversion's one warning goes nowhere here.
void Ostrel_LogWarn(const char*, const char*, ...) {}

namespace {

// Runs before the conversions, so a broken promise of the reader is reported here and not as a
// fault further on.
void CheckModel(const OstrelOptModel& model) {
  FUZZ_CHECK(model.meshCount >= 0 && (model.meshCount == 0 || model.meshes));
  FUZZ_CHECK(model.textureCount >= 0 && (model.textureCount == 0 || model.textures));
  for (int32_t t = 0; t < model.textureCount; ++t) {
    const OstrelOptTexture& texture = model.textures[t];
    // The terminator must lie inside the array, or reading the name as a string would run past it.
    FUZZ_CHECK(std::memchr(texture.name, 0, sizeof texture.name));
    // Both sides are zero or both positive; 0 by 8 fails.
    FUZZ_CHECK((texture.width == 0 && texture.height == 0) || (texture.width > 0 && texture.height > 0));
    FUZZ_CHECK(texture.mipCount >= 1);
    FUZZ_CHECK((texture.pixels != nullptr) == (texture.pixelByteCount > 0));
    FUZZ_CHECK((texture.alpha != nullptr) == (texture.alphaCount > 0));
    // Each pass overwrites the value, so after the loop it holds the end of the last level. At one
    // byte per pixel, a last level of 2 by 2 at offset 80 ends at 84. The sum is 64-bit so that
    // large sides cannot overflow it.
    int64_t end = 0;
    for (int32_t level = 0; level < texture.mipCount; ++level) {
      int32_t w = 0, h = 0;
      end = opt_texture_mip_offset(&texture, level, &w, &h) + (int64_t)w * h;
    }
    // A texture with a single level is exempt from this bound.
    FUZZ_CHECK(texture.mipCount == 1 || end <= texture.pixelByteCount);
  }
  for (int32_t m = 0; m < model.meshCount; ++m) {
    const OstrelOptMesh& mesh = model.meshes[m];
    FUZZ_CHECK(mesh.vertexCount == 0 || mesh.vertices);
    FUZZ_CHECK(mesh.lodCount == 0 || mesh.lods);
    for (int32_t l = 0; l < mesh.lodCount; ++l) {
      const OstrelOptLod& lod = mesh.lods[l];
      FUZZ_CHECK(lod.faceGroupCount >= 0 && lod.faceGroupCount <= lod.faceGroupCapacity);
      for (int32_t g = 0; g < lod.faceGroupCount; ++g) {
        const OstrelOptFaceGroup& group = lod.faceGroups[g];
        FUZZ_CHECK(group.faceCount >= 1 && group.faces);
        FUZZ_CHECK(group.alternativeCount >= 1 && group.alternativeCount <= OSTREL_OPT_MAX_STATE_TEXTURES);
        // A group with one alternative must have no array; from two upwards the array is required.
        FUZZ_CHECK((group.alternatives != nullptr) == (group.alternativeCount > 1));
        FUZZ_CHECK(group.texture >= -1 && group.texture < model.textureCount);
        for (int32_t a = 0; a < group.alternativeCount; ++a) {
          const int32_t texture = opt_face_group_texture(&group, a);
          // The lookup must give -1 or an index into the table for each alternative: with 4
          // textures, -1 to 3.
          FUZZ_CHECK(texture >= -1 && texture < model.textureCount);
        }
      }
    }
  }
}

void CheckConversion(const OstrelOptModel& model, float angle, uint8_t emissive) {
  const OptGltfOptions options{angle, 1, emissive, nullptr, 0};
  OptGltf* handle = nullptr;
  char message[OSTREL_GLTF_MESSAGE_BYTES];
  // A refused conversion is a valid outcome, provided it leaves a message and no handle, so this
  // path has nothing to free.
  if (!OptGltf_BuildMemory(&model, "fuzz", &options, &handle, message)) {
    FUZZ_CHECK(handle == nullptr && message[0] != 0);
    return;
  }
  const OstrelGltfDocument* document = OptGltf_Data(handle);
  FUZZ_CHECK(OstrelGltf_Validate(document, message));
  // There is one material more than there are textures: 3 textures give 4.
  FUZZ_CHECK(document->materials.size() == (size_t)model.textureCount + 1);
  for (size_t i = 0; i < document->images.size(); ++i) {
    OstrelGltfImageView view{};
    // An image without a view is accepted; a view that is given must have pixels and positive
    // sides.
    if (OptGltf_ImageView(handle, (int)i, &view)) FUZZ_CHECK(view.pixels && view.width > 0 && view.height > 0);
  }
  OptGltf_Free(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char message[OSTREL_OPT_MESSAGE_BYTES];
  OstrelOptModel* model = opt_load_memory(data, size, message);
  if (!model) {
    // The message must be terminated inside its buffer as well as not empty.
    FUZZ_CHECK(message[0] != 0 && std::memchr(message, 0, sizeof message));
    return 0;
  }
  CheckModel(*model);
  CheckConversion(*model, -1.0f, 0);
  // The same model is converted a second time with other options, so it is freed only after both
  // runs.
  CheckConversion(*model, 45.0f, 1);
  opt_free(model);
  return 0;
}
