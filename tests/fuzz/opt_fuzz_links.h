// What the OPT fuzz target reads of its stand-in services.
#pragma once
#include <cstddef>
#include <cstdint>

extern int g_fuzzFatalRequests;
size_t FuzzHandleSize(uint16_t handle);
int FuzzLiveHandles(void);
// The bytes the one-file storage serves to every open.
void FuzzServeFile(const uint8_t* data, size_t size);
// Registers a quiet renderer through the runtime's own registration (the
// flight renderer is not linked into the target).
void FuzzBindRenderer(void);
