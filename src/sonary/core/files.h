// Access to sound data through the host table copied into the instance.
#pragma once
#include <cstdint>

#include "sonary/core/types.h"

struct SonaryInstance;
struct SonaryBufferInfo;

// Null (with a message) for an invalid id or a missing host slot.
const uint8_t* SnFiles_GetSoundPtr(SonaryInstance* instance, SonarySoundId sound);
// The sound's size in bytes as the host reports it; 0 when unknown.
int64_t SnFiles_GetSoundSize(SonaryInstance* instance, SonarySoundId sound);
int64_t SnFiles_SeekSound(SonaryInstance* instance, SonarySoundId sound, int64_t offset, int32_t origin);
int64_t SnFiles_ReadSound(SonaryInstance* instance, SonarySoundId sound, void* destination, int64_t count);
const SonaryBufferInfo* SnFiles_GetBufInfo(SonaryInstance* instance, int64_t buffer_id);

// The n-th (from 0) chunk tagged `tag` inside the container at `data`, of
// which `size` bytes exist; the address of the chunk's tag, or null. The
// walk stops at the first chunk that runs past the container, and a
// container whose own length runs past `size` has no chunks.
const uint8_t* SnFiles_GotoChunk(const uint8_t* data, int64_t size, const char* tag, int32_t n);
