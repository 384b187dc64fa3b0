// Wave buffers of the 1998 front end: RIFF WAVE and Creative Voice images
// loaded into DirectSound buffers, the small buffer operations the front end
// and its audio streams use, and the table from the game's volume levels
// (0..127) to DirectSound attenuations.
#pragma once
#include <cstdint>

#include "game98/sound/directsound_wave_image.h"
#include "port/legacy/win_compat.h"

// The media device's DirectSound device; the loaders that take no device
// create their buffers on it. Null while no media device is open.
extern LPDIRECTSOUND g_directSound;

// Attenuation in hundredths of a decibel for each volume level: 0 gives
// -10,000, level v gives 1,000 x log2((v + 1) / 128) truncated toward zero.
extern const int32_t g_soundVolumeAttenuationByLevel[128];

// Locks `bytes` at offset 0, copies `data` into both parts and unlocks: 1,
// or 0 for a null buffer or data, 0 bytes or a failed lock.
int DirectSound_CopyWaveDataToBuffer(LPDIRECTSOUNDBUFFER buffer, const void* data, uint32_t bytes);

// Read a WAVE file through the framework's files and create a secondary
// buffer holding its data (flags 0xC2 when `flag` is nonzero, else 0xEA):
// the buffer or null.
LPDIRECTSOUNDBUFFER DirectSound_LoadWaveBuffer(LPDIRECTSOUND device, const char* path, int flag);
// The same on g_directSound; also stores the buffer (or null) in `out`.
LPDIRECTSOUNDBUFFER DirectSound_LoadFileBuffer(LPDIRECTSOUNDBUFFER* out, const char* path, int flag);
// Reads the file and finds its chunks, keeping the image: `fmt` and `data`
// point into an allocation owned by the caller (free `*image_out` with
// free()). 1 or 0 (then nothing is kept).
int DirectSound_LoadFileAndFindAudioData(const char* path, uint8_t** image_out, const uint8_t** fmt,
                                         const uint8_t** data, uint32_t* data_size);
// Reads the file's data chunk into an existing buffer after restoring it: 1 or 0.
int DirectSound_ReloadWaveBuffer(LPDIRECTSOUNDBUFFER buffer, const char* path);

// A buffer from a Creative Voice image, with the flags of the WAVE loaders.
LPDIRECTSOUNDBUFFER DirectSound_LoadVocBuffer(LPDIRECTSOUND device, const void* ignored, int flag,
                                              const uint8_t* image, uint32_t length);

// An empty buffer of `bytes` on g_directSound (null format: 22,050 Hz mono
// 8-bit PCM). Answers the device's result; `out` is cleared on failure.
HRESULT DirectSound_CreateStreamBuffer(LPDIRECTSOUNDBUFFER* out, uint32_t bytes, const WAVEFORMATEX* format,
                                       int flag);
void DirectSound_ReleaseBuffer(LPDIRECTSOUNDBUFFER* buffer);
void DirectSound_PlayBufferAtOffset(LPDIRECTSOUNDBUFFER buffer, uint32_t offset, int loop, int32_t volume);
void DirectSound_StopBuffer(LPDIRECTSOUNDBUFFER buffer);
int DirectSound_LockBufferRegion(LPDIRECTSOUNDBUFFER buffer, uint32_t offset, uint32_t bytes, void** part1,
                                 DWORD* length1, void** part2, DWORD* length2);
void DirectSound_UnlockBufferRegion(LPDIRECTSOUNDBUFFER buffer, void* part1, DWORD length1, void* part2,
                                    DWORD length2);
uint32_t DirectSound_GetPlayCursor(LPDIRECTSOUNDBUFFER buffer);

// The stream header's buffer of the front-end audio streams
// (KsFrontendAudio_CreateBufferFromStreamHeader) under its wave-buffer name.
int32_t DirectSound_CreateBufferFromStreamHeader(LPDIRECTSOUNDBUFFER* out, uint32_t capacity, uint32_t* data_offset,
                                                 int16_t stream);

// The volume clamped to 0..127 and looked up in the attenuation table.
int32_t Sound_MapVolumeToAttenuation(int32_t volume);
