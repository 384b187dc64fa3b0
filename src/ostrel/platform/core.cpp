/*
 * Defines the shared library state and small helpers around it: bounded string writing, the quit
 * and fatal error flags, and the capped frame time.
 */
#include "ostrel/platform/core.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ostrel/platform/log.h"

OstrelState g_ostrel;

void Ostrel_CopyString(char* destination, size_t capacity, const char* source) {
  if (!destination || capacity == 0) return;
  if (!source) source = "";
  size_t length = std::strlen(source);
  // Leaves room for the terminator: a capacity of 4 turns "hello" into "hel".
  if (length > capacity - 1) length = capacity - 1;
  std::memcpy(destination, source, length);
  destination[length] = '\0';
}

void Ostrel_FormatString(char* destination, size_t capacity, const char* format, ...) {
  if (!destination || capacity == 0) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(destination, capacity, format, args);
  va_end(args);
}

void Ostrel_RequestQuit(void) { g_ostrel.quit_requested = 1; }
int Ostrel_QuitRequested(void) { return g_ostrel.quit_requested; }
int Ostrel_FatalErrorRequested(void) { return g_ostrel.fatal_error_requested; }

uint64_t Ostrel_FrameDelta(uint64_t previous_start, uint64_t now) {
  // Unsigned, so a now earlier than previous_start wraps to a huge value, which is then capped
  // like a long stall.
  uint64_t delta = now - previous_start;
  return delta > OSTREL_MAX_FRAME_DELTA_US ? (uint64_t)OSTREL_MAX_FRAME_DELTA_US : delta;
}
