// Stand-ins for what the DOS engine's catalogue, display and cockpit modules
// call outside themselves, for their fuzz targets: files served from memory
// (by name, case as given), and the simulation's globals and the port's,
// presentation's and capture's calls answered by nothing.
#pragma once
#include <cstddef>
#include <cstdint>

// Serves `name` (as the storage call gives it) with these bytes; null data
// removes it.
void DosFuzz_SetFile(const char* name, const uint8_t* data, size_t size);
void DosFuzz_ClearFiles(void);
