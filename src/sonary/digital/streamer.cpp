/*
 * Keeps two ring buffers filled from sound data and hands out contiguous blocks of them.
 * SnStreamer_AllocSound ties a sound to a host buffer, SnStreamer_ProcessStreams decides which
 * stream to load and Fetch moves the load index, while readers move the read index through the get
 * and peek calls. Both indexes wrap at ring_size, and load_offset separately tracks the position
 * in the sound itself.
 */
#include "sonary/digital/streamer.h"

#include <cstring>

#include "sonary/core/debug.h"
#include "sonary/core/files.h"
#include "sonary/core/instance.h"
#include "sonary/digital/dispatch.h"

namespace {

struct SnStreamerState {
  SnStream streams[SN_STREAM_COUNT];
  // The stream that last received data, used to choose whom to serve first; null after a short
  // read, or when that stream is cleared or given a new source.
  SnStream* last_loaded;
};

SnStreamerState g_streamer;

// Adding the ring once corrects the negative remainder C++ gives: -3 in a ring of 10 becomes 7.
int32_t Wrap(int64_t value, int32_t ring) { return (int32_t)(((value % ring) + ring) % ring); }

bool Busy(const SnStream& stream) { return stream.sound != 0; }

bool Needs(const SnStream& stream) { return SnStreamer_Available(&stream) < stream.low_water; }

// Makes n bytes from ring position `at` contiguous by copying the wrapped
// head past the ring's end (the spare bytes).
const uint8_t* Contiguous(SnStream* stream, int32_t at, int32_t n) {
  // With a ring of 100, 10 bytes from position 95 run over by 5, so bytes 0..4 are copied to
  // 100..104. n must not exceed largest_read, the size of the spare area; SnStreamer_PeekAt checks
  // this.
  int32_t over = at + n - stream->ring_size;
  if (over > 0) memcpy(stream->buffer + stream->ring_size, stream->buffer, (size_t)over);
  return stream->buffer + at;
}

void Fetch(SonaryInstance* instance, SnStream* stream) {
  // One byte of the ring stays unused so that equal indexes mean empty, not full. An empty ring
  // gives -1 here, which the next line turns into ring_size - 1.
  int32_t room = Wrap(stream->read_index - stream->load_index, stream->ring_size) - 1;
  if (room < 0) room = stream->ring_size - 1;
  int64_t left = stream->size - stream->load_offset;
  // Set on the first call that finds nothing left, not on the one that loads the last byte.
  if (left <= 0) stream->end = 1;
  int64_t amount = stream->fetch_size;
  if (room < amount) amount = room;
  if (left < amount) amount = left;
  while (amount > 0 && stream->sound) {
    if (SnFiles_SeekSound(instance, stream->sound, stream->load_offset, 0) != stream->load_offset) {
      SnDebug_LogError(instance, "ERR: invalid seek...");
      stream->end = 1;
      return;
    }
    // A load that crosses the ring's end is split: with a ring of 100, load index 90 and 30 bytes
    // to load, the rounds read 10 and then 20.
    int64_t wanted = stream->ring_size - stream->load_index;
    if (amount < wanted) wanted = amount;
    int64_t got = SnFiles_ReadSound(instance, stream->sound, stream->buffer + stream->load_index, wanted);
    if (got < 0) got = 0;
    if (got > wanted) got = wanted;
    stream->load_offset += got;
    stream->load_index = Wrap(stream->load_index + got, stream->ring_size);
    g_streamer.last_loaded = stream;
    amount -= got;
    // The byte at the loop offset (the block after the current one) must be loaded.
    if (stream->loop_flag && stream->load_offset > stream->loop_offset) {
      // Cleared before the callback, so a flag set again during the call is kept.
      stream->loop_flag = 0;
      SnDispatch_VOCLoopCallback(instance, stream->sound);
    }
    // end stays 0, so a later call tries again from the load offset reached.
    if (got < wanted) {
      SnDebug_LogError(instance, "ERR: unable to load correct amount (req=%lu,act=%lu)...", (unsigned long)wanted,
                       (unsigned long)got);
      g_streamer.last_loaded = nullptr;
      return;
    }
  }
}

}  // namespace

void SnStreamer_Init(void) { g_streamer = SnStreamerState{}; }

SnStream* SnStreamer_AllocSound(SonaryInstance* instance, SonarySoundId sound, int64_t buffer_id,
                                int32_t largest_read) {
  const SonaryBufferInfo* info = SnFiles_GetBufInfo(instance, buffer_id);
  if (!info || !info->buffer) {
    SnDebug_LogError(instance, "ERR: streamer couldn't get buffer info...");
    return nullptr;
  }
  // The spare area must be under a quarter of the buffer: a largest read of 2,048 is refused for
  // 8,192 bytes and accepted from 8,196 on.
  if (largest_read < 1 || (uint32_t)largest_read >= info->size / 4) {
    SnDebug_LogError(instance, "ERR: maxRead too big...");
    return nullptr;
  }
  for (const SnStream& stream : g_streamer.streams) {
    // Two streams on one buffer would overwrite each other's bytes.
    if (Busy(stream) && stream.buffer_id == buffer_id) {
      SnDebug_LogError(instance, "ERR: stream bufID %lu already in use...", (unsigned long)buffer_id);
      return nullptr;
    }
  }
  SnStream* stream = !Busy(g_streamer.streams[0])   ? &g_streamer.streams[0]
                     : !Busy(g_streamer.streams[1]) ? &g_streamer.streams[1]
                                                    : nullptr;
  if (!stream) {
    SnDebug_LogError(instance, "ERR: no spare stream...");
    return nullptr;
  }
  *stream = SnStream{};
  stream->sound = sound;
  stream->size = SnFiles_SeekSound(instance, sound, 0, 2);
  stream->buffer_id = buffer_id;
  stream->buffer = info->buffer;
  stream->ring_size = (int32_t)info->size - largest_read;
  stream->fetch_size = (int32_t)info->load_bytes;
  stream->low_water = (int32_t)info->low_water;
  stream->largest_read = largest_read;
  return stream;
}

void SnStreamer_ClearSoundInStream(SnStream* stream) {
  if (!stream) return;
  stream->sound = 0;
  if (g_streamer.last_loaded == stream) g_streamer.last_loaded = nullptr;
}

// Leaves the ring and both indexes alone, so bytes already loaded are still read first and the new
// sound's bytes follow them.
void SnStreamer_SetSoundToStreamFromOffset(SonaryInstance* instance, SnStream* stream, SonarySoundId sound,
                                           int64_t offset) {
  stream->sound = sound;
  stream->load_offset = offset;
  stream->end = 0;
  stream->size = SnFiles_SeekSound(instance, sound, 0, 2);
  if (g_streamer.last_loaded == stream) g_streamer.last_loaded = nullptr;
}

int32_t SnStreamer_Available(const SnStream* stream) {
  return Wrap(stream->load_index - stream->read_index, stream->ring_size);
}

// The returned bytes hold only until a later load refills the room freed here.
const uint8_t* SnStreamer_GetStreamBuffer(SnStream* stream, int32_t n) {
  const uint8_t* bytes = SnStreamer_PeekAt(stream, 0, n);
  if (bytes) stream->read_index = Wrap(stream->read_index + n, stream->ring_size);
  return bytes;
}

const uint8_t* SnStreamer_PeekAt(SnStream* stream, int32_t skip, int32_t n) {
  if (!stream || n < 0 || skip < 0 || n > stream->largest_read || SnStreamer_Available(stream) < skip + n)
    return nullptr;
  return Contiguous(stream, Wrap(stream->read_index + skip, stream->ring_size), n);
}

int32_t SnStreamer_SetReadIndex(SnStream* stream, int32_t n) {
  if (n < 0 || SnStreamer_Available(stream) < n) return -1;
  stream->read_index = Wrap(stream->read_index + n, stream->ring_size);
  return 0;
}

// Keeps the first n unread bytes and drops those after them. load_offset does not move, so the
// next load continues in the sound from where it was.
int32_t SnStreamer_SetLoadIndex(SnStream* stream, int32_t n) {
  if (n < 0 || SnStreamer_Available(stream) < n) return -1;
  stream->load_index = Wrap(stream->read_index + n, stream->ring_size);
  return 0;
}

void SnStreamer_SetLoopFlag(SnStream* stream, int64_t offset) {
  stream->loop_flag = 1;
  stream->loop_offset = offset;
}

void SnStreamer_RemoveLoopFlag(SnStream* stream) { stream->loop_flag = 0; }

void SnStreamer_QueryStream(const SnStream* stream, int32_t* ring_size, int32_t* low_water, int32_t* available) {
  if (ring_size) *ring_size = stream->ring_size;
  // A finished stream reports 0, so its shrinking remainder does not look like a shortage.
  if (low_water) *low_water = stream->end ? 0 : stream->low_water;
  if (available) *available = SnStreamer_Available(stream);
}

// A stream below its low-water mark goes ahead of one that is not. When both are short, both are
// loaded, the last loaded first; when neither is, only one is topped up, preferably the last
// loaded. Streams at their end are skipped.
int32_t SnStreamer_ProcessStreams(SonaryInstance* instance) {
  SnStream* a = &g_streamer.streams[0];
  SnStream* b = &g_streamer.streams[1];
  bool a_on = Busy(*a) && !a->end, b_on = Busy(*b) && !b->end;
  if (a_on && b_on) {
    bool a_needs = Needs(*a), b_needs = Needs(*b);
    if (a_needs && b_needs) {
      SnStream* first = g_streamer.last_loaded == b ? b : a;
      Fetch(instance, first);
      Fetch(instance, first == a ? b : a);
    } else if (a_needs) {
      Fetch(instance, a);
    } else if (!b_needs && g_streamer.last_loaded == a) {
      Fetch(instance, a);
    } else {
      Fetch(instance, b);
    }
  } else if (a_on) {
    Fetch(instance, a);
  } else if (b_on) {
    Fetch(instance, b);
  }
  return 0;
}

SnStream* SnStreamer_Stream(int32_t index) {
  return index >= 0 && index < SN_STREAM_COUNT ? &g_streamer.streams[index] : nullptr;
}
