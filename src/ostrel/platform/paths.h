// Paths relative to the executable's folder, and numbers in the C locale
// whatever the process locale is.
#pragma once
#include <cstddef>

// Base path of the executable followed by the relative path; 1 on success,
// 0 with SDL's error set.
int Ostrel_ApplicationPath(const char* relative, char* buffer, size_t capacity);

// Parses exactly `length` bytes as a C-locale floating-point number; 1 on success.
int Ostrel_ParseAsciiDouble(const char* text, size_t length, double* out_value);

// "%.*g" in the C locale; 1 on success.
int Ostrel_FormatAsciiDouble(char* buffer, size_t capacity, double value, int precision);
