// Sound streams: a digital sound too large to sit in memory is loaded
// piecewise into a buffer the host lends (a ring followed by spare bytes as
// large as the largest read, so that a read across the ring's end can be
// made contiguous), through the host's seek and read slots, whenever the
// game asks for streams to be processed. Two streams exist.
#pragma once
#include <cstdint>

#include "sonary/core/types.h"

struct SonaryInstance;

enum : int32_t { SN_STREAM_COUNT = 2 };

struct SnStream {
  SonarySoundId sound;  // 0 when free
  int64_t load_offset;  // position in the sound of the next byte to load
  int64_t size;         // the sound's size
  int64_t buffer_id;
  uint8_t* buffer;
  int32_t ring_size;     // buffer size minus the largest read
  int32_t fetch_size;    // bytes to load per service call
  int32_t low_water;     // below this many available bytes the stream wants data
  int32_t largest_read;  // largest block a reader takes at once
  int32_t load_index, read_index;
  int32_t end;        // nothing more to load
  int32_t loop_flag;  // run the repeat callback once the load offset reaches loop_offset
  int64_t loop_offset;
};

// A loaded stream that reaches its loop offset hands its sound to the VOC
// reader's repeat handling (SnDispatch_VOCLoopCallback).
void SnStreamer_Init(void);
// A stream for the sound over the host buffer, or null (with its message).
SnStream* SnStreamer_AllocSound(SonaryInstance* instance, SonarySoundId sound, int64_t buffer_id, int32_t largest_read);
void SnStreamer_ClearSoundInStream(SnStream* stream);
void SnStreamer_SetSoundToStreamFromOffset(SonaryInstance* instance, SnStream* stream, SonarySoundId sound,
                                           int64_t offset);
int32_t SnStreamer_Available(const SnStream* stream);
// The next n bytes, contiguous, consumed; null when fewer are available or n is above the largest read.
const uint8_t* SnStreamer_GetStreamBuffer(SnStream* stream, int32_t n);
// The n bytes after the first `skip` available ones, contiguous, not consumed.
const uint8_t* SnStreamer_PeekAt(SnStream* stream, int32_t skip, int32_t n);
int32_t SnStreamer_SetReadIndex(SnStream* stream, int32_t n);
int32_t SnStreamer_SetLoadIndex(SnStream* stream, int32_t n);
void SnStreamer_SetLoopFlag(SnStream* stream, int64_t offset);
void SnStreamer_RemoveLoopFlag(SnStream* stream);
void SnStreamer_QueryStream(const SnStream* stream, int32_t* ring_size, int32_t* low_water, int32_t* available);
// Loads the streams that need data; 0.
int32_t SnStreamer_ProcessStreams(SonaryInstance* instance);
SnStream* SnStreamer_Stream(int32_t index);
