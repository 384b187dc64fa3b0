// Fuzzes the 1998 sound images: the RIFF WAVE chunk search and the Creative
// Voice conversion over the same bytes. Whatever is found lies inside the
// input; a converted voice never holds more samples than the input after
// its header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "game98/sound/directsound_wave_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  const uint32_t length = (uint32_t)size;
  const uint8_t* end = data + size;

  const uint8_t* fmt = nullptr;
  const uint8_t* samples = nullptr;
  uint32_t data_size = 0, fmt_size = 0;
  if (DirectSound_FindFormatAndDataChunks(data, length, &fmt, &samples, &data_size, &fmt_size)) {
    FUZZ_CHECK(fmt >= data + 20 && fmt_size >= 14 && fmt + fmt_size <= end);
    FUZZ_CHECK(samples >= data + 20 && samples + data_size <= end);
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < fmt_size; ++i) sum = sum + fmt[i];
    for (uint32_t i = 0; i < data_size; ++i) sum = sum + samples[i];
  } else {
    FUZZ_CHECK(!fmt && !samples && data_size == 0 && fmt_size == 0);
  }

  const WAVEFORMATEX* header = nullptr;
  const uint8_t* voice = nullptr;
  uint32_t count = 0;
  uint8_t* converted = DirectSound_AllocAndConvertVoc(&header, &voice, &count, data, length);
  if (converted) {
    FUZZ_CHECK(length >= 32 && count <= length - 32);
    FUZZ_CHECK((const uint8_t*)header == converted && voice == converted + 18);
    FUZZ_CHECK(header->nChannels == 1 && header->nBlockAlign == 1);
    FUZZ_CHECK(count == 0 || std::memcmp(voice, data + 32, count) == 0);  // the first block's samples, as stored
    free(converted);
  } else {
    FUZZ_CHECK(!header && !voice && count == 0);
  }
  return 0;
}
