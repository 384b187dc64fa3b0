// The sound images the 1998 front end loads, read in memory: the chunk
// search of RIFF WAVE files and the conversion of a Creative Voice file's
// first sound block into a PCM format and its samples. Every chunk is
// bounded by the bytes given.
#pragma once
#include <cstdint>

#include "port/legacy/win_compat.h"

// Finds the "fmt " and "data" chunks of a RIFF WAVE image of `length` bytes.
// Every out may be null when not wanted; those given start cleared. 1 as
// soon as every wanted chunk was found, else 0 with every out cleared.
// `fmt_size` (may be null)
// receives the fmt chunk's size.
int DirectSound_FindFormatAndDataChunks(const uint8_t* image, uint32_t length, const uint8_t** fmt,
                                        const uint8_t** data, uint32_t* data_size, uint32_t* fmt_size = nullptr);

// Creative Voice: the first block (sound data) becomes an 18-byte PCM
// format followed by the samples. `output` needs room for length + 18
// bytes. The outs receive the format, the samples and their count. 1 or 0.
int DirectSound_ConvertVocType1(uint8_t* output, const WAVEFORMATEX** header, const uint8_t** samples,
                                uint32_t* bytes, const uint8_t* image, uint32_t length);
// The same into a new allocation of length + 18 bytes, returned (free() it),
// or null.
uint8_t* DirectSound_AllocAndConvertVoc(const WAVEFORMATEX** header, const uint8_t** samples, uint32_t* bytes,
                                        const uint8_t* image, uint32_t length);
