/*
 * Keeps ring buffers of PCM that callers fill and the mixer drains, resampling each stream to the
 * output rate and adding it to a stereo float accumulator. Frames are counted absolutely in
 * written_frames and read_position, and wrap to the ring by modulo when samples are touched. The
 * mixer mutex guards all slots, and each access through a handle looks the slot up again after
 * locking. Writers can sleep on the shared condition until mixing, pausing, flushing, growing or
 * closing changes what they wait for. Besides the frames consumed by mixing, a time-based clock
 * estimates how many have been heard.
 */
#include "ostrel/audio/audio_stream.h"

#include <cstdlib>
#include <cstring>

#include "ostrel/audio/audio_mixer.h"

// Splits the handle and accepts it when the slot is in use with the same generation: 0x00030005
// means slot 5, generation 3. The slot pointer stays meaningful just while the mutex is held,
// since a close clears the slot.
static OstrelAudioStreamSlot* FindStream(OstrelAudioStream stream) {
  uint32_t index = stream & 0xFFFFu;
  uint16_t generation = (uint16_t)(stream >> 16);
  if (generation == 0 || index >= OSTREL_AUDIO_MAX_STREAMS) return nullptr;
  OstrelAudioStreamSlot* slot = &g_audio.streams[index];
  if (!slot->active || slot->generation != generation) return nullptr;
  return slot;
}

// Takes the mixer mutex and finds the stream; on null the mutex is not held.
static OstrelAudioStreamSlot* LockStream(OstrelAudioStream stream) {
  if (!Ostrel_AudioLockMixer()) return nullptr;
  OstrelAudioStreamSlot* slot = FindStream(stream);
  if (!slot) Ostrel_AudioUnlockMixer();
  return slot;
}

// Broadcasts because writers of different streams share this one condition; each woken writer
// checks its own stream again.
static void WakeWriters(void) { SDL_BroadcastCondition(g_audio.condition); }

// Truncating the read position keeps a partly read frame counted as queued, so a write can't
// overwrite it while interpolation still needs it. With 12 frames written and a position of 10.4,
// 2 are queued.
static uint64_t Queued(const OstrelAudioStreamSlot* slot) {
  uint64_t read = (uint64_t)slot->read_position;
  return slot->written_frames > read ? slot->written_frames - read : 0;
}

static uint64_t Writable(const OstrelAudioStreamSlot* slot) { return slot->capacity - Queued(slot); }

// A ring of `frames` frames filled with silence; null when it cannot exist.
static uint8_t* SilentRing(uint64_t frames, int32_t channels, int32_t bits) {
  uint64_t frame_bytes = (uint64_t)channels * (uint64_t)(bits / 8);
  // Both checks come before the multiplication is used: the product must fit in 64 bits and then
  // in size_t, or the ring would be smaller than its stated capacity.
  if (frames == 0 || frames > UINT64_MAX / frame_bytes || frames * frame_bytes > SIZE_MAX) return nullptr;
  size_t bytes = (size_t)(frames * frame_bytes);
  uint8_t* ring = static_cast<uint8_t*>(std::malloc(bytes));
  // Unsigned 8-bit samples have their zero level at 128, signed 16-bit ones at 0.
  if (ring) std::memset(ring, bits == 8 ? 128 : 0, bytes);
  return ring;
}

OstrelAudioStream Ostrel_AudioStreamOpen(int32_t rate, int32_t channels, int32_t format, uint64_t capacity_frames,
                                         float gain) {
  if (rate <= 0 || (channels != 1 && channels != 2) || capacity_frames == 0) return 0;
  if (format != OSTREL_AUDIO_FORMAT_U8 && format != OSTREL_AUDIO_FORMAT_S16) return 0;
  if (!Ostrel_AudioIsRunning()) return 0;
  int32_t bits = format == OSTREL_AUDIO_FORMAT_U8 ? 8 : 16;
  uint8_t* ring = SilentRing(capacity_frames, channels, bits);
  if (!ring) return 0;
  // The ring was allocated without the mutex, so the mixer may have stopped since the check above;
  // the ring is then still ours to free.
  if (!Ostrel_AudioLockMixer()) {
    std::free(ring);
    return 0;
  }
  for (uint32_t index = 0; index < OSTREL_AUDIO_MAX_STREAMS; ++index) {
    OstrelAudioStreamSlot* slot = &g_audio.streams[index];
    if (slot->active) continue;
    // Generation 0 marks an invalid handle, so a slot that has not been used yet starts at 1. The
    // value is saved here because the memset below clears it.
    uint16_t generation = slot->generation ? slot->generation : 1;
    std::memset(slot, 0, sizeof *slot);
    slot->generation = generation;
    slot->active = 1;
    slot->ring = ring;
    slot->capacity = capacity_frames;
    slot->rate = rate;
    slot->channels = channels;
    slot->bits_per_sample = bits;
    slot->bytes_per_frame = channels * bits / 8;
    // Written this way round, the test turns NaN into 0 as well as negative gains.
    slot->gain = gain > 0.0f ? gain : 0.0f;
    OstrelAudioStream handle = ((OstrelAudioStream)generation << 16) | index;
    Ostrel_AudioUnlockMixer();
    return handle;
  }
  Ostrel_AudioUnlockMixer();
  std::free(ring);
  return 0;
}

uint64_t Ostrel_AudioStreamWrite(OstrelAudioStream stream, const void* data, uint64_t frames) {
  if (!data || frames == 0) return 0;
  OstrelAudioStreamSlot* slot = LockStream(stream);
  if (!slot) return 0;
  // Writes what fits and returns that count without blocking, so callers must handle a short
  // write.
  uint64_t count = Writable(slot);
  if (count > frames) count = frames;
  uint64_t frame_bytes = (uint64_t)slot->bytes_per_frame;
  uint64_t start = slot->written_frames % slot->capacity;
  // The copy splits where the ring ends. With capacity 8, 14 frames written and 4 to add, start is
  // 6: 2 frames go to the end and 2 to the front.
  uint64_t first = slot->capacity - start < count ? slot->capacity - start : count;
  const uint8_t* source = static_cast<const uint8_t*>(data);
  std::memcpy(slot->ring + start * frame_bytes, source, (size_t)(first * frame_bytes));
  if (count > first) std::memcpy(slot->ring, source + first * frame_bytes, (size_t)((count - first) * frame_bytes));
  slot->written_frames += count;
  Ostrel_AudioUnlockMixer();
  return count;
}

int Ostrel_AudioStreamWaitWritable(OstrelAudioStream stream, uint64_t frames) {
  if (frames == 0) return 1;
  OstrelAudioStreamSlot* slot = LockStream(stream);
  if (!slot) return 0;
  int result = 0;
  // A request larger than the whole ring could not be met however long the wait, so it returns 0
  // at once.
  if (frames <= slot->capacity) {
    for (;;) {
      if (!Ostrel_AudioIsRunning()) {
        WakeWriters();  // shutdown waits for the last writer to leave
        break;
      }
      // The mutex was released during the sleep, so the stream may have been closed and its slot
      // reused; the old pointer can't be relied on.
      slot = FindStream(stream);
      if (!slot) break;
      if (Queued(slot) == 0 || Writable(slot) >= frames) {
        result = 1;
        break;
      }
      // A stream that isn't playing drains nothing, so waiting for room could last forever.
      if (!slot->playing) break;
      // The wait releases the mutex while asleep and holds it again on return, so both changes to
      // the count are made under it. The count drops before the loop can broadcast on shutdown.
      ++g_audio.stream_waiters;
      SDL_WaitCondition(g_audio.condition, g_audio.mutex);
      --g_audio.stream_waiters;
    }
  }
  Ostrel_AudioUnlockMixer();
  return result;
}

// Reads one value of a stream under the mixer mutex; 0 for an invalid handle.
template <typename Read>
static uint64_t ReadStream(OstrelAudioStream stream, Read read) {
  OstrelAudioStreamSlot* slot = LockStream(stream);
  if (!slot) return 0;
  uint64_t value = read(slot);
  Ostrel_AudioUnlockMixer();
  return value;
}

uint64_t Ostrel_AudioStreamWritableFrames(OstrelAudioStream stream) {
  return ReadStream(stream, [](OstrelAudioStreamSlot* slot) { return Writable(slot); });
}

uint64_t Ostrel_AudioStreamQueuedFrames(OstrelAudioStream stream) {
  return ReadStream(stream, [](OstrelAudioStreamSlot* slot) { return Queued(slot); });
}

uint64_t Ostrel_AudioStreamCapacityFrames(OstrelAudioStream stream) {
  return ReadStream(stream, [](OstrelAudioStreamSlot* slot) { return slot->capacity; });
}

// Growing moves the queued frames to the front and restarts the numbering, so it is allowed just
// for a stopped stream from which nothing has been consumed since opening or the last flush.
static int CanGrow(const OstrelAudioStreamSlot* slot) {
  return !slot->playing && slot->read_position == 0.0 && slot->consumed_frames == 0.0;
}

int Ostrel_AudioStreamEnsureCapacity(OstrelAudioStream stream, uint64_t frames) {
  if (frames == 0) return 0;
  OstrelAudioStreamSlot* slot = LockStream(stream);
  if (!slot) return 0;
  if (slot->capacity >= frames) {
    Ostrel_AudioUnlockMixer();
    return 1;
  }
  if (!CanGrow(slot)) {
    Ostrel_AudioUnlockMixer();
    return 0;
  }
  int32_t channels = slot->channels;
  int32_t bits = slot->bits_per_sample;
  // Allocating and filling the new ring happens without the mutex, so other users of the mixer
  // aren't held up. The stream may be closed, played or grown meanwhile, which is why everything
  // is checked again below.
  Ostrel_AudioUnlockMixer();

  uint8_t* ring = SilentRing(frames, channels, bits);
  if (!ring) return 0;
  slot = LockStream(stream);
  if (!slot) {
    std::free(ring);
    return 0;
  }
  if (slot->capacity >= frames) {
    Ostrel_AudioUnlockMixer();
    std::free(ring);
    return 1;
  }
  if (!CanGrow(slot) || slot->channels != channels || slot->bits_per_sample != bits) {
    Ostrel_AudioUnlockMixer();
    std::free(ring);
    return 0;
  }
  uint64_t frame_bytes = (uint64_t)slot->bytes_per_frame;
  uint64_t queued = Queued(slot);
  uint64_t first_frame = (uint64_t)slot->read_position;
  // Copies in playing order using the old ring and capacity, so both must stay in place until the
  // loop ends. Frame n lands at index n, which matches the read position of 0 and written count
  // set afterwards.
  for (uint64_t n = 0; n < queued; ++n) {
    uint64_t from = (first_frame + n) % slot->capacity;
    std::memcpy(ring + n * frame_bytes, slot->ring + from * frame_bytes, (size_t)frame_bytes);
  }
  uint8_t* old_ring = slot->ring;
  slot->ring = ring;
  slot->read_position = 0.0;
  slot->written_frames = queued;
  slot->capacity = frames;
  WakeWriters();
  Ostrel_AudioUnlockMixer();
  std::free(old_ring);
  return 1;
}

// Advances audible_frames by elapsed time, but not beyond what mixing has consumed. At 22,050 Hz,
// 10 ms is 220.5 frames; if just 100 consumed frames are still unheard, it adds 100. The stamp
// moves on regardless, so time spent starved isn't made up later. The caller must hold the mixer
// mutex.
void Ostrel_AudioStreamUpdateClock(OstrelAudioStreamSlot* slot, uint64_t now_ns) {
  // A stamp of 0 means no clock has been started, and one in the future means the device latency
  // after a start hasn't passed yet.
  if (g_audio.paused || !slot->playing || slot->clock_stamp_ns == 0 || slot->clock_stamp_ns >= now_ns) return;
  double elapsed = (double)(now_ns - slot->clock_stamp_ns) * (double)slot->rate / 1e9;
  double room = slot->consumed_frames - slot->audible_frames;
  if (room < 0.0) room = 0.0;
  slot->audible_frames += elapsed < room ? elapsed : room;
  slot->clock_stamp_ns = now_ns;
}

void Ostrel_AudioStreamPlay(OstrelAudioStream stream) {
  OstrelAudioStreamSlot* slot = LockStream(stream);
  if (!slot) return;
  if (!slot->playing) {
    slot->playing = 1;
    uint64_t start = g_audio.paused ? g_audio.paused_at_ns : SDL_GetTicksNS();
    // Counting begins once the device latency has passed.
    slot->clock_stamp_ns = start + (uint64_t)g_audio.device_latency * 1000000000ull / OSTREL_AUDIO_RATE;
  }
  Ostrel_AudioUnlockMixer();
}

void Ostrel_AudioStreamPause(OstrelAudioStream stream) {
  OstrelAudioStreamSlot* slot = LockStream(stream);
  if (!slot) return;
  // Must run before playing is cleared, as the clock ignores a stopped stream and the time since
  // the last update would be lost.
  Ostrel_AudioStreamUpdateClock(slot, SDL_GetTicksNS());
  slot->playing = 0;
  WakeWriters();
  Ostrel_AudioUnlockMixer();
}

void Ostrel_AudioStreamFlush(OstrelAudioStream stream) {
  OstrelAudioStreamSlot* slot = LockStream(stream);
  if (!slot) return;
  // The ring's bytes stay, but with both positions at 0 nothing counts as queued and the next
  // write starts at the front. The playing flag and gain are kept.
  slot->written_frames = 0;
  slot->read_position = 0.0;
  slot->consumed_frames = 0.0;
  slot->audible_frames = 0.0;
  slot->clock_stamp_ns = 0;
  slot->underruns = 0;
  WakeWriters();
  Ostrel_AudioUnlockMixer();
}

void Ostrel_AudioStreamSetGain(OstrelAudioStream stream, float gain) {
  OstrelAudioStreamSlot* slot = LockStream(stream);
  if (!slot) return;
  slot->gain = gain > 0.0f ? gain : 0.0f;
  Ostrel_AudioUnlockMixer();
}

int Ostrel_AudioStreamIsPlaying(OstrelAudioStream stream) {
  return (int)ReadStream(stream, [](OstrelAudioStreamSlot* slot) { return (uint64_t)slot->playing; });
}

uint64_t Ostrel_AudioStreamConsumedFrames(OstrelAudioStream stream) {
  return ReadStream(stream, [](OstrelAudioStreamSlot* slot) {
    return slot->consumed_frames > 0.0 ? (uint64_t)slot->consumed_frames : 0;
  });
}

uint64_t Ostrel_AudioStreamAudibleFrames(OstrelAudioStream stream) {
  return ReadStream(stream, [](OstrelAudioStreamSlot* slot) {
    // Brings the clock up to now first, so this query changes the slot rather than just reading
    // it.
    Ostrel_AudioStreamUpdateClock(slot, SDL_GetTicksNS());
    return slot->audible_frames > 0.0 ? (uint64_t)slot->audible_frames : 0;
  });
}

uint64_t Ostrel_AudioStreamUnderrunCount(OstrelAudioStream stream) {
  return ReadStream(stream, [](OstrelAudioStreamSlot* slot) { return slot->underruns; });
}

void Ostrel_AudioStreamClose(OstrelAudioStream stream) {
  OstrelAudioStreamSlot* slot = LockStream(stream);
  if (!slot) return;
  uint8_t* ring = slot->ring;
  uint16_t generation = slot->generation;
  std::memset(slot, 0, sizeof *slot);
  // Moving to the next generation makes outstanding handles fail the lookup, including those of
  // writers woken below, whose waits then return 0. After 65535 it goes to 1, skipping the invalid
  // 0.
  slot->generation = Ostrel_AudioNextGeneration16(generation);
  WakeWriters();
  Ostrel_AudioUnlockMixer();
  std::free(ring);
}

// Returns a sample on the 16-bit scale for both formats: 8-bit 0 becomes -32768, 128 becomes 0 and
// 255 becomes 32512. The frame is an absolute count, reduced to a ring index here.
static inline float StreamSample(const OstrelAudioStreamSlot* slot, uint64_t frame, int32_t channel) {
  uint64_t sample = (frame % slot->capacity) * (uint64_t)slot->channels + (uint64_t)channel;
  if (slot->bits_per_sample == 8) return (float)(((int)slot->ring[sample] - 128) * 256);
  int16_t value;
  std::memcpy(&value, slot->ring + sample * 2, sizeof value);
  return (float)value;
}

// Resamples by linear interpolation, stepping rate/48000 source frames per output frame: 0.5 at
// 24,000 Hz. It adds to the accumulator, so other sources already mixed there are kept.
static void MixStream(OstrelAudioStreamSlot* slot, float* accumulator, uint32_t frames, uint64_t now_ns) {
  double start = slot->read_position;
  Ostrel_AudioStreamUpdateClock(slot, now_ns);
  double step = (double)slot->rate / (double)OSTREL_AUDIO_RATE;
  double written = (double)slot->written_frames;
  double position = start;
  float gain = slot->gain;
  int ran_dry = 0;
  for (uint32_t k = 0; k < frames; ++k) {
    if (position >= written) {
      // Consumption is booked here because running dry leaves the loop early; ran_dry stops it
      // being added again below. The underrun count rises at most once per chunk, and the rest of
      // the chunk gets nothing from this stream.
      slot->consumed_frames += position - start;
      ++slot->underruns;
      ran_dry = 1;
      break;
    }
    uint64_t i = (uint64_t)position;
    float f = (float)(position - (double)i);
    // The newest written frame has no successor yet, so it is interpolated with itself instead of
    // with stale ring contents.
    uint64_t next = i + 1 < slot->written_frames ? i + 1 : i;
    float* out = accumulator + 2 * k;
    if (slot->channels == 1) {
      float a = StreamSample(slot, i, 0), b = StreamSample(slot, next, 0);
      float s = (a + (b - a) * f) * gain;
      out[0] += s;
      out[1] += s;
    } else {
      float al = StreamSample(slot, i, 0), bl = StreamSample(slot, next, 0);
      float ar = StreamSample(slot, i, 1), br = StreamSample(slot, next, 1);
      out[0] += (al + (bl - al) * f) * gain;
      out[1] += (ar + (br - ar) * f) * gain;
    }
    position += step;
    // A step above 1 could jump past the data. At step 2, position 100 with 101 frames written
    // would become 102; stopping at 101 means the next frame written isn't skipped.
    if (position > written) position = written;
  }
  slot->read_position = position;
  if (!ran_dry) slot->consumed_frames += position - start;
  // Room appears just when a whole frame is passed: moving from 0.25 to 0.75 frees nothing, from
  // 0.75 to 1.25 frees one.
  if ((uint64_t)position > (uint64_t)start) WakeWriters();
}

// The accumulator must hold 2 * frames interleaved floats. Stopped streams are skipped and keep
// their position, so they resume where they left off.
void Ostrel_AudioStreamMixChunk(float* accumulator, uint32_t frames, uint64_t now_ns) {
  for (OstrelAudioStreamSlot& slot : g_audio.streams)
    if (slot.active && slot.playing) MixStream(&slot, accumulator, frames, now_ns);
}
