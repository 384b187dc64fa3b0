// The digital side of the music system as the core reaches it: binds the
// tracks, the mixer, the wave renderer and the streams into the core's wave
// link, and keeps the wave lock (a re-entrance count of the main thread:
// the wave tick is skipped while a wave call is under way).
#pragma once
#include <cstdint>

// Binds the digital side into the core (before an instance is created).
void SnDigital_Bind(void);
int32_t SnDigital_Lock(void);
// Lowers the count, not below 0.
int32_t SnDigital_Unlock(void);
int32_t SnDigital_LockCount(void);
