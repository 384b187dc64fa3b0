// Fuzzes the glTF cook's image road over PNG bytes of any content: the check
// before the decoder, and the decode of what it lets through, which must be
// the size the header states.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_check.h"
#include "ostrel/model/gltf_cook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  const char* reason = nullptr;
  if (!decode_png_rgba(data, size, &pixels, &width, &height, &reason)) {
    FUZZ_CHECK(pixels == nullptr && reason != nullptr);
    return 0;
  }
  FUZZ_CHECK(pixels != nullptr && width > 0 && height > 0);
  FUZZ_CHECK((uint64_t)width * (uint64_t)height <= OSTREL_COOK_IMAGE_MAX_PIXELS);
  // Every pixel is readable (the address sanitizer checks each read).
  volatile uint32_t sum = 0;
  for (size_t i = 0; i < (size_t)width * (size_t)height * 4; ++i) sum = sum + pixels[i];
  std::free(pixels);
  return 0;
}
