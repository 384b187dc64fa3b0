// Fuzzes the recording reader: checkpoints and films, with header or
// headerless, read whole or for a check only. An accepted recording's
// pieces lie inside the bytes it was read from, and a widened film keeps
// each record's first eight bytes and clears the rest; a refused one leaves
// an empty image and a message.
//
// Input: one byte choosing the kind, the read, the expected edition and the
// mission's classic flag, then the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "port/record/recording_image.h"

namespace {

uint64_t Size(KsEditionId edition, int32_t layout) {
  if (edition == KS_EDITION_98) return layout == KS_REPLAY_LAYOUT_NATIVE ? 32 : 24;
  return edition == KS_EDITION_94 && layout == KS_REPLAY_LAYOUT_NATIVE ? 16 : 0;
}
int Check(const uint8_t* state, uint64_t length, KsEditionId edition, int32_t layout, int32_t) {
  FUZZ_CHECK(length == Size(edition, layout));
  return state[length - 1] != 0xEE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 16) return 0;
  const uint8_t choice = data[0];
  const uint32_t kind = (choice & 1) ? KS_REPLAY_KIND_FILM : KS_REPLAY_KIND_CHECKPOINT;
  const int full = (choice >> 1) & 1;
  const KsEditionId edition = (KsEditionId)((choice >> 2) % 3);
  KsReplayStateRules rules = {Size, Check, (choice >> 4) & 1};
  const uint64_t length = size - 1;
  const uint64_t present = full ? length : (length < KsReplayImage_CheckLimit(&rules) ? length : KsReplayImage_CheckLimit(&rules));
  if (length == 0) return 0;  // the file layer refuses an empty file before the reader sees it
  uint8_t* copy = (uint8_t*)std::malloc(present);
  std::memcpy(copy, data + 1, present);

  KsReplayFileImage image;
  char message[128];
  message[0] = 0;
  if (!KsReplayImage_Parse(copy, length, present, kind, edition, &rules, full, &image, message, sizeof message)) {
    FUZZ_CHECK(image.data == nullptr && message[0] != 0);
    return 0;
  }
  const uint8_t* file = data + 1;
  FUZZ_CHECK(image.edition == edition);
  FUZZ_CHECK(image.state_length == Size(edition, image.layout));
  FUZZ_CHECK(image.state >= image.data && image.state + image.state_length <= image.data + image.data_length);
  FUZZ_CHECK((kind == KS_REPLAY_KIND_FILM) == (image.record_count > 0));
  if (full) {
    FUZZ_CHECK(image.records != nullptr);
    const uint64_t end = (uint64_t)(image.records - image.data) + (uint64_t)image.record_count * KS_REPLAY_RECORD_BYTES;
    if (kind == KS_REPLAY_KIND_FILM) FUZZ_CHECK(end == image.data_length);
    const uint64_t start = (uint64_t)(image.records - image.data);
    if (image.record_size == KS_REPLAY_LEGACY_RECORD_BYTES) {
      // Headerless: 6 bytes of count and seed came before the state.
      for (uint32_t i = 0; i < image.record_count; ++i) {
        const uint8_t* widened = image.records + (uint64_t)i * KS_REPLAY_RECORD_BYTES;
        FUZZ_CHECK(std::memcmp(widened, file + start + (uint64_t)i * 8, 8) == 0);
        for (int b = 8; b < 13; ++b) FUZZ_CHECK(widened[b] == 0);
      }
    } else {
      FUZZ_CHECK(std::memcmp(image.records, file + start, (size_t)image.record_count * KS_REPLAY_RECORD_BYTES) == 0);
    }
  } else {
    FUZZ_CHECK(image.records == nullptr);
  }
  KsReplayImage_Free(&image);
  return 0;
}
