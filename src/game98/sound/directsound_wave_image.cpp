#include "game98/sound/directsound_wave_image.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t ReadU32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t ReadU16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

}  // namespace

namespace {

int FindChunks(const uint8_t* image, uint32_t length, const uint8_t** fmt, const uint8_t** data,
               uint32_t* data_size, uint32_t* fmt_size) {
  if (!image || length < 12) return 0;
  if (memcmp(image, "RIFF", 4) != 0 || memcmp(image + 8, "WAVE", 4) != 0) return 0;
  const uint32_t riff_size = ReadU32(image + 4);
  if (riff_size <= 4) return 0;
  // Chunks are bounded by the RIFF's own extent and by the bytes that are
  // really there, whichever ends first: a RIFF size that claims more than
  // the image never lets a chunk reach past its end. Offsets are 64-bit so a
  // size near 4 GiB cannot wrap the walk back onto earlier chunks.
  const uint64_t end = (uint64_t)riff_size + 8 < length ? (uint64_t)riff_size + 8 : length;
  bool want_fmt = fmt != nullptr || fmt_size != nullptr;
  bool want_data = data != nullptr || data_size != nullptr;
  uint64_t offset = 12;
  while (offset + 8 <= end) {
    const uint8_t* chunk = image + offset;
    const uint64_t size = ReadU32(chunk + 4);
    if (size > end - offset - 8) return 0;
    if (want_fmt && memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 14) return 0;
      if (fmt) *fmt = chunk + 8;
      if (fmt_size) *fmt_size = (uint32_t)size;
      want_fmt = false;
    } else if (want_data && memcmp(chunk, "data", 4) == 0) {
      if (data) *data = chunk + 8;
      if (data_size) *data_size = (uint32_t)size;
      want_data = false;
    }
    if (!want_fmt && !want_data) return 1;
    offset += 8 + size + (size & 1);
  }
  return 0;
}

}  // namespace

int DirectSound_FindFormatAndDataChunks(const uint8_t* image, uint32_t length, const uint8_t** fmt,
                                        const uint8_t** data, uint32_t* data_size, uint32_t* fmt_size) {
  if (fmt) *fmt = nullptr;
  if (data) *data = nullptr;
  if (data_size) *data_size = 0;
  if (fmt_size) *fmt_size = 0;
  if (FindChunks(image, length, fmt, data, data_size, fmt_size)) return 1;
  // A failed search leaves nothing half found.
  if (fmt) *fmt = nullptr;
  if (data) *data = nullptr;
  if (data_size) *data_size = 0;
  if (fmt_size) *fmt_size = 0;
  return 0;
}

int DirectSound_ConvertVocType1(uint8_t* output, const WAVEFORMATEX** header, const uint8_t** samples,
                                uint32_t* bytes, const uint8_t* image, uint32_t length) {
  if (header) *header = nullptr;
  if (samples) *samples = nullptr;
  if (bytes) *bytes = 0;
  if (!output || !image || length < 32) return 0;
  // Only the first four bytes of the signature are compared.
  if (memcmp(image, "Crea", 4) != 0 || image[19] != 0x1A) return 0;
  if (ReadU16(image + 20) != 26 || ReadU16(image + 22) != 0x010A || ReadU16(image + 24) != 0x1129) return 0;
  if (image[26] != 1) return 0;  // the first block must hold sound data
  const uint32_t block = (uint32_t)image[27] | (uint32_t)image[28] << 8 | (uint32_t)image[29] << 16;
  if (block <= 1) return 0;
  // The samples are bounded by the block and by the image, whichever ends first.
  const uint32_t count = block - 2 < length - 32 ? block - 2 : length - 32;
  const uint8_t time_constant = image[30];
  const uint8_t packing = image[31];
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 1000000u / (256u - time_constant);
  format.nAvgBytesPerSec = format.nSamplesPerSec;
  format.nBlockAlign = 1;
  format.wBitsPerSample = packing == 0 ? 8 : 0;
  format.cbSize = 0;
  memcpy(output, &format, sizeof format);
  memcpy(output + sizeof format, image + 32, count);
  if (header) *header = (const WAVEFORMATEX*)output;
  if (samples) *samples = output + sizeof format;
  if (bytes) *bytes = count;
  return 1;
}

uint8_t* DirectSound_AllocAndConvertVoc(const WAVEFORMATEX** header, const uint8_t** samples, uint32_t* bytes,
                                        const uint8_t* image, uint32_t length) {
  if (header) *header = nullptr;
  if (samples) *samples = nullptr;
  if (bytes) *bytes = 0;
  if (!image || length < 32) return nullptr;
  uint8_t* output = (uint8_t*)malloc((size_t)length + sizeof(WAVEFORMATEX));
  if (!output) return nullptr;
  if (!DirectSound_ConvertVocType1(output, header, samples, bytes, image, length)) {
    free(output);
    return nullptr;
  }
  return output;
}

