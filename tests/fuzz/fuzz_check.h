// Checks shared by the decoders' fuzz targets: a broken promise stops the
// run with a message, which libFuzzer records as a crash.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/decode/decode_error.h"

#define FUZZ_CHECK(condition)                                                         \
  do {                                                                                \
    if (!(condition)) {                                                               \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

// The record was filled with a code of the range and a terminated, non-empty message.
inline void FuzzCheckError(const OstrelDecodeError& error, uint32_t first, uint32_t last) {
  FUZZ_CHECK(error.code >= first && error.code <= last);
  FUZZ_CHECK(std::memchr(error.message, 0, sizeof error.message) != nullptr);
  FUZZ_CHECK(error.message[0] != 0);
}

template <typename T>
bool FuzzIsZeroed(const T& record) {
  static const T zero{};
  return std::memcmp(&record, &zero, sizeof record) == 0;
}
