/*
 * Joins paths onto the executable's folder and converts doubles to and from text whatever the
 * process locale is. Parsing uses the platform's strtod variant that takes a locale handle, with
 * one "C" locale created on first use and kept; formatting uses std::to_chars, which ignores
 * locales. The public functions check their arguments first and report failure as 0.
 */
#include "ostrel/platform/paths.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(_WIN32)
#include <locale.h>
#else
#include <locale.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif
#endif

int Ostrel_ApplicationPath(const char* relative, char* buffer, size_t capacity) {
  if (!relative || !relative[0] || !buffer || capacity == 0) {
    SDL_SetError("invalid application-relative path");
    return 0;
  }
  // SDL's base path ends with a separator, so the two parts join without adding one.
  const char* base = SDL_GetBasePath();
  if (!base) return 0;
  size_t base_len = SDL_strlen(base);
  size_t rel_len = SDL_strlen(relative);
  // The extra 1 is for the terminator, which the second copy brings along.
  if (base_len + rel_len + 1 > capacity) {
    SDL_SetError("application-relative path is too long");
    return 0;
  }
  SDL_memcpy(buffer, base, base_len);
  SDL_memcpy(buffer + base_len, relative, rel_len + 1);
  return 1;
}

namespace {
#if defined(_WIN32)
using CLocale = _locale_t;
CLocale CLocaleHandle() {
  static _locale_t locale = _create_locale(LC_ALL, "C");
  return locale;
}
double StrtodC(const char* text, char** end, CLocale locale) { return _strtod_l(text, end, locale); }
#else
using CLocale = locale_t;
CLocale CLocaleHandle() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return locale;
}
double StrtodC(const char* text, char** end, CLocale locale) { return strtod_l(text, end, locale); }
#endif
}  // namespace

int Ostrel_ParseAsciiDouble(const char* text, size_t length, double* out_value) {
  // SIZE_MAX is refused because length + 1 would wrap to 0 in the allocation below.
  if (!text || !out_value || length == SIZE_MAX) return 0;
  CLocale locale = CLocaleHandle();
  if (!locale) return 0;
  char stack_buffer[128];
  std::unique_ptr<char[]> heap_buffer;
  char* copy = stack_buffer;
  // strtod needs a terminated string, so the bytes are copied; up to 127 fit on the stack with
  // their terminator.
  if (length >= sizeof stack_buffer) {
    heap_buffer.reset(new (std::nothrow) char[length + 1]);
    if (!heap_buffer) return 0;
    copy = heap_buffer.get();
  }
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  char* end = nullptr;
  errno = 0;
  double value = StrtodC(copy, &end, locale);
  // The whole input must be consumed: "1.5x" stops after 3 of 4 bytes and fails, as does a number
  // followed by a zero byte. ERANGE rejects values a double cannot hold.
  if (end == copy || (size_t)(end - copy) != length || errno == ERANGE) return 0;
  *out_value = value;
  return 1;
}

int Ostrel_FormatAsciiDouble(char* buffer, size_t capacity, double value, int precision) {
  if (!buffer || capacity == 0) return 0;
  // 17 significant digits are enough to read any finite double back unchanged.
  if (!std::isfinite(value) || precision < 1 || precision > 17) return 0;
  // to_chars in general form with a precision is "%.*g" in the C locale.
  std::to_chars_result result = std::to_chars(buffer, buffer + capacity - 1, value, std::chars_format::general, precision);
  if (result.ec != std::errc()) {
    buffer[0] = '\0';
    return 0;
  }
  *result.ptr = '\0';
  return 1;
}
