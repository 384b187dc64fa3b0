// Fuzzes the KTX2 reader over a buffer of any content: what it accepts must
// be a texture the GPU layer creates (no more levels than the size has) and
// keep every level and face inside the data it holds, large enough for the
// upload of the level's region in its format, every byte of which is read
// as the upload's staging copy would. The run's memory limit catches a size
// the file states but does not hold.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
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
  ktx2_close(image);
  return 0;
}
