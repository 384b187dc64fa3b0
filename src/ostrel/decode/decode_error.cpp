/*
 * Fills an error record by clearing it and formatting into its fixed buffer, and does nothing when
 * given no record.
 */
#include "ostrel/decode/decode_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void OstrelDecodeError_Set(OstrelDecodeError* error, uint32_t code, const char* format, ...) {
  if (!error) return;
  std::memset(error, 0, sizeof *error);
  error->code = code;
  va_list args;
  va_start(args, format);
  std::vsnprintf(error->message, sizeof error->message, format, args);
  va_end(args);
}
