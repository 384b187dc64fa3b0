// Fuzzes the KTX2 reader over a buffer of any content: what it accepts must
// keep every level and face inside the data it holds, large enough for the
// level's size in its format, and is then uploaded as the program uploads
// it (the image cache's KTX2 upload over the stand-in GPU layer of
// ktx2_fuzz_links.cpp): the texture must be one the GPU layer creates and
// every level and face a valid upload. The run's memory limit catches a
// size the file states but does not hold.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "ostrel/draw2d/image_cache.h"
#include "ostrel/draw2d/ktx2.h"

// The reader's log lines go nowhere here.
void Ostrel_LogError(const char*, const char*, ...) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t status = -1;
  OstrelKtx2* image = ktx2_open_mem_status(data, size, "fuzz", &status);
  if (!image) {
    FUZZ_CHECK(status == OSTREL_KTX2_FAILED || status == OSTREL_KTX2_OUT_OF_MEMORY);
    return 0;
  }
  FUZZ_CHECK(status == OSTREL_KTX2_OK);
  const uint32_t faces = ktx2_face_count(image);
  FUZZ_CHECK(faces == 1 || faces == 6);
  FUZZ_CHECK(ktx2_level_count(image) >= 1);
  FUZZ_CHECK(ktx2_level_count(image) <= Ostrel_TextureMaxMipCount(ktx2_width(image), ktx2_height(image)));
  uint32_t block_w = 0, block_h = 0, block_bytes = 0;
  const int compressed = ktx2_block_info(image, &block_w, &block_h, &block_bytes);
  for (uint32_t level = 0; level < ktx2_level_count(image); ++level) {
    OstrelKtx2Level whole = ktx2_level(image, level);
    FUZZ_CHECK(whole.data && whole.width >= 1 && whole.height >= 1);
    uint64_t units = compressed ? (uint64_t)((whole.width + 3) / 4) * (uint64_t)((whole.height + 3) / 4)
                                : (uint64_t)whole.width * (uint64_t)whole.height;
    uint64_t unit_bytes = compressed ? block_bytes : 4;
    for (uint32_t face = 0; face < faces; ++face) {
      OstrelKtx2Level f = ktx2_level_face(image, level, face);
      FUZZ_CHECK(f.data && f.size >= units * unit_bytes);
      // Every byte an upload would read is inside the image's data.
      uint8_t sum = 0;
      for (uint64_t i = 0; i < units * unit_bytes; ++i) sum = (uint8_t)(sum + f.data[i]);
      (void)sum;
    }
  }
  int command_buffer = 0;  // the stand-in GPU layer records nothing into it
  OstrelTexture* texture =
      Ostrel_ImageUploadKtx2(reinterpret_cast<OstrelCommandBuffer*>(&command_buffer), image, "fuzz");
  FUZZ_CHECK(texture);
  FUZZ_CHECK(texture->mip_count == (int32_t)ktx2_level_count(image));
  Ostrel_DestroyTexture(texture);
  ktx2_close(image);
  return 0;
}
