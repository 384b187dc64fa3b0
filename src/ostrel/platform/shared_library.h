// Optional libraries loaded on first use through SDL's shared-object calls,
// so a process that never needs one (the usage text, an installation check
// without CD tracks) does not pay for loading and relocating it and its
// dependencies at start.
#pragma once
#include <cstddef>

// One function a library must export, and where its address goes.
struct OstrelSharedSymbol {
  const char* name;
  void** slot;
};

// Loads `file` (kept loaded for the rest of the process) and resolves every
// symbol into its slot. Returns 1, or 0 with "<library> is not available: ..."
// in `error` when the file or a symbol is missing; then no slot is written.
// Not thread-safe: callers load once under their own once-flag.
int OstrelSharedLibrary_Load(const char* library, const char* file, const OstrelSharedSymbol* symbols, int count,
                             char* error, size_t error_size);
