#include "sonary/digital/dispatch.h"

#include <cstring>

#include "sonary/core/debug.h"
#include "sonary/core/files.h"
#include "sonary/core/instance.h"
#include "sonary/core/triggers.h"
#include "sonary/digital/mixer.h"
#include "sonary/digital/streamer.h"
#include "sonary/digital/tracks.h"
#include "sonary/digital/wave_renderer.h"

namespace {

enum : uint8_t {
  kBlockEnd = 0,
  kBlockData = 1,
  kBlockMarker = 4,
  kBlockRepeatStart = 6,
  kBlockRepeatEnd = 7,
  kBlockHeader = 8,  // and above: the first byte of an embedded file header
};

constexpr int32_t kHeaderSize = 26;
constexpr int32_t kDataHeader = 6;      // type, 24-bit length, time constant, pack
constexpr int32_t kFadeTop = 0x7F0000;  // crossfade level 127 in 16.16

// The sound's bytes and the size the host reports for them.
struct SnSoundBytes {
  const uint8_t* data;
  int64_t size;
};

SnSoundBytes SoundBytes(SonaryInstance* instance, SonarySoundId sound) {
  SnSoundBytes bytes = {SnFiles_GetSoundPtr(instance, sound), 0};
  if (bytes.data) bytes.size = SnFiles_GetSoundSize(instance, sound);
  return bytes;
}

int32_t Illegal(SonaryInstance* instance, SonarySoundId sound) {
  SnDebug_LogError(instance, "ERR: Illegal chunk in sound %llu...", (unsigned long long)sound);
  return SN_DISPATCH_END;
}

bool IsFileHeader(const uint8_t* at, int64_t left) {
  static const uint8_t kVersion[4] = {0x1A, 0x00, 0x0A, 0x01};
  return left >= kHeaderSize && memcmp(at, "Crea", 4) == 0 && memcmp(at + 20, kVersion, 4) == 0;
}

// The reader's view of the sound at the dispatch offset: memory or a stream.
struct SnReader {
  SonaryInstance* instance;
  SnTrack* track;
  SnDispatch* d;
  SnSoundBytes memory;
};

int64_t Size(const SnReader& reader) { return reader.d->stream ? reader.d->stream->size : reader.memory.size; }

// The next n bytes: 0, SN_DISPATCH_WAIT while a stream has not loaded them,
// or the end (with its message) when they lie beyond the sound's size.
int32_t Peek(const SnReader& reader, int32_t n, const uint8_t** out) {
  SnDispatch* d = reader.d;
  if (d->offset < 0 || d->offset + n > Size(reader)) return Illegal(reader.instance, reader.track->sound);
  if (d->stream) {
    *out = SnStreamer_PeekAt(d->stream, 0, n);
    return *out ? 0 : SN_DISPATCH_WAIT;
  }
  *out = reader.memory.data + d->offset;
  return 0;
}

void Consume(const SnReader& reader, int32_t n) {
  if (reader.d->stream) SnStreamer_SetReadIndex(reader.d->stream, n);
  reader.d->offset += n;
}

void EndTrack(SonaryInstance* instance, SnTrack* track, int32_t result) {
  if (result == SN_DISPATCH_END) SnTracks_Clear(instance, track);
}

}  // namespace

void SnDispatch_Reset(SnTrack* track) {
  SnDispatch* d = track->dispatch;
  SnTrack* owner = d->track;
  *d = SnDispatch{};
  d->track = owner;
}

int32_t SnDispatch_SeekToNextChunk(SonaryInstance* instance, SnTrack* track) {
  SnDispatch* d = track->dispatch;
  SonarySoundId sound = track->sound;
  uint32_t generation = track->generation;
  SnReader reader = {instance, track, d, {nullptr, 0}};
  if (!d->stream) {
    reader.memory = SoundBytes(instance, sound);
    if (!reader.memory.data) {
      SnDebug_LogError(instance, "ERR: null sound addr in SeekToNextChunk...");
      return SN_DISPATCH_END;
    }
  }
  bool looped = false;
  int32_t repeats = 0;
  for (;;) {
    int64_t at = d->offset;
    const uint8_t* block = nullptr;
    int32_t result = Peek(reader, 1, &block);
    if (result != 0) return result;
    uint8_t type = block[0];
    if (type == kBlockEnd) {
      if (!(track->loop_flags & SN_LOOP_WHOLE) || looped || d->loop_start == 0 || d->stream) return SN_DISPATCH_END;
      looped = true;
      d->offset = d->loop_start;
      continue;
    }
    if (type >= kBlockHeader) {
      result = Peek(reader, kHeaderSize, &block);
      if (result != 0) return result;
      if (!IsFileHeader(block, kHeaderSize)) return Illegal(instance, sound);
      Consume(reader, kHeaderSize);
      continue;
    }
    if ((result = Peek(reader, 4, &block)) != 0) return result;
    int64_t length = block[1] | block[2] << 8 | block[3] << 16;
    switch (type) {
      case kBlockData: {
        if (length > Size(reader) - at - 4) return Illegal(instance, sound);
        if ((track->loop_flags & SN_LOOP_FIRST_BLOCK) && d->loop_start != 0 && at != d->loop_start) {
          d->offset = d->loop_start;
          continue;
        }
        // A block of 2 bytes or less holds no samples and ends the sound.
        // Its rate and packing bytes are not read: at the sound's end a
        // block of 0 or 1 bytes does not even have them, and reading them
        // called a sound that ends that way illegal.
        if (length <= 2) return SN_DISPATCH_END;
        if ((result = Peek(reader, kDataHeader, &block)) != 0) return result;
        if ((track->loop_flags & SN_LOOP_WHOLE) && d->loop_start == 0) d->loop_start = at;
        int32_t time_constant = block[4];
        d->own_rate = 1000000 / (256 - time_constant);
        d->full_rate = time_constant > 196 ? 1 : 0;
        d->remaining = length - 2;
        Consume(reader, kDataHeader);
        // A streamed block inside a repeat section asks to hear when the
        // loading reaches its end, where the repeat end may follow.
        if (d->stream && d->repeat_point != 0) {
          SnStreamer_SetLoopFlag(d->stream, d->offset + d->remaining);
          // Loading may already have passed that point (the stream then
          // reloads from the repeat point at its next processing).
          if (d->stream->load_offset > d->offset + d->remaining) {
            SnStreamer_RemoveLoopFlag(d->stream);
            SnDispatch_VOCLoopCallback(instance, sound);
          }
        }
        return 0;
      }
      case kBlockMarker: {
        if ((result = Peek(reader, 6, &block)) != 0) return result;
        int32_t marker = (int16_t)(block[4] | block[5] << 8);
        Consume(reader, 6);
        SnTriggers_ProcessMarker(instance, sound, marker);
        // The trigger's command may have stopped this sound or the whole system.
        if (!instance->initialised || track->generation != generation) return SN_DISPATCH_GONE;
        continue;
      }
      case kBlockRepeatStart:
        if ((result = Peek(reader, 6, &block)) != 0) return result;
        d->repeat_point = at;
        Consume(reader, 6);
        continue;
      case kBlockRepeatEnd:
        // A repeat end without a repeat start before it is passed over, and a
        // section without any sound data would repeat without end inside this
        // search, so the sound ends instead.
        if (d->repeat_point == 0) {
          Consume(reader, 4);
          continue;
        }
        if (++repeats > 1) return Illegal(instance, sound);
        // A stream was reloaded from the repeat point right after this type byte.
        if (d->stream) Consume(reader, 1);
        d->offset = d->repeat_point;
        continue;
      default:
        return Illegal(instance, sound);
    }
  }
}

void SnDispatch_PlaySoundFrame(SonaryInstance* instance, SnTrack* track) {
  SnDispatch* d = track->dispatch;
  SonarySoundId sound = track->sound;
  const int32_t frame = SN_WAVE_FRAME_SAMPLES;
  int32_t result = 0;
  SnSoundBytes bytes = SoundBytes(instance, sound);
  auto next_block = [&]() {
    result = SnDispatch_SeekToNextChunk(instance, track);
    if (result != 0 || d->stream) return result == 0;
    bytes = SoundBytes(instance, sound);
    return bytes.data && d->offset + d->remaining <= bytes.size;
  };

  if (track->playback_rate != 0 && d->step != 0 && !d->stream) {
    uint8_t samples[SN_WAVE_FRAME_SAMPLES];
    int32_t count = 0;
    while (count < frame) {
      if (d->remaining <= 0 && !next_block()) break;
      if (!bytes.data) {
        SnDebug_LogError(instance, "ERR: dispatch got NULL file addr...");
        break;
      }
      samples[count++] = bytes.data[d->offset];
      d->phase += d->step;
      uint32_t advance = d->phase >> 16;
      d->phase &= 0xFFFF;
      while (advance > 0) {
        if (d->remaining <= 0 && !next_block()) break;
        int64_t take = d->remaining < advance ? d->remaining : advance;
        d->offset += take;
        d->remaining -= take;
        advance -= (uint32_t)take;
      }
      if (result != 0) break;
    }
    if (result == SN_DISPATCH_GONE) return;
    if (count > 0) SnMixer_audioProcessFrame(samples, count, 1, 0, track->effective_volume, track->pan);
    EndTrack(instance, track, result);
    return;
  }

  // A stream switch in progress first mixes the old sound's saved tail,
  // fading out, and fades the new sound in under it.
  int32_t volume = track->effective_volume;
  bool fading = d->fade_saved != nullptr;
  int32_t tail = 0;
  if (fading) {
    int32_t wanted = d->full_rate ? frame : frame / 2;
    tail = (int32_t)(d->fade_left < wanted ? d->fade_left : wanted);
    if (tail > 0) {
      SnMixer_audioProcessFrame(d->fade_saved, tail, d->full_rate, 0,
                                ((d->fade_level >> 16) + 1) * track->effective_volume / 128, track->pan);
    }
    int64_t level = (int64_t)d->fade_level + (int64_t)tail * d->fade_slope;
    d->fade_level = (int32_t)(level < 0 ? 0 : level > kFadeTop ? kFadeTop : level);
    d->fade_left -= tail;
    d->fade_saved += tail;
    volume = (128 - (d->fade_level >> 16)) * track->effective_volume / 128;
    while (d->fade_skip > 0) {
      if (d->remaining <= 0 && !next_block()) break;
      int64_t n = d->fade_skip < d->remaining ? d->fade_skip : d->remaining;
      if (n > SN_TRACK_LARGEST_READ) n = SN_TRACK_LARGEST_READ;
      if (d->stream && !SnStreamer_GetStreamBuffer(d->stream, (int32_t)n)) break;
      d->offset += n;
      d->remaining -= n;
      d->fade_skip -= n;
    }
  }

  int32_t produced = 0;
  while (result == 0 && produced < frame) {
    if (d->remaining <= 0 && !next_block()) break;
    int32_t wanted = d->full_rate ? frame - produced : (frame - produced) / 2;
    if (wanted <= 0) break;
    int32_t count = d->remaining < wanted ? (int32_t)d->remaining : wanted;
    const uint8_t* source = nullptr;
    if (d->stream) {
      source = SnStreamer_GetStreamBuffer(d->stream, count);
      if (!source) {
        SnDebug_LogMsg(instance, "ERR: no streamed audio...");
        break;
      }
    } else if (bytes.data) {
      source = bytes.data + d->offset;
    } else {
      SnDebug_LogError(instance, "ERR: dispatch got NULL file addr...");
      break;
    }
    SnMixer_audioProcessFrame(source, count, d->full_rate, produced, volume, track->pan);
    produced += d->full_rate ? count : 2 * count;
    d->offset += count;
    d->remaining -= count;
  }
  if (fading && result != SN_DISPATCH_GONE) {
    // A new sound without data yet skips what the old one played meanwhile, to keep time with it.
    if (produced == 0) d->fade_skip += tail;
    if (d->fade_slope == 0) d->fade_slope = -(kFadeTop / (int32_t)(d->fade_left > 2 ? d->fade_left : 2));
    if (d->fade_left <= 0) d->fade_saved = nullptr;
  }
  EndTrack(instance, track, result);
}

void SnDispatch_Release(SonaryInstance*, SnTrack* track) {
  SnDispatch* d = track->dispatch;
  SnStreamer_ClearSoundInStream(d->stream);
  d->stream = nullptr;
  d->stream_buffer_id = 0;
}

void SnDispatch_VOCLoopCallback(SonaryInstance* instance, SonarySoundId sound) {
  SnTrack* track = nullptr;
  for (SnTrack* t = SnTracks_Head(); t && !track; t = t->next)
    if (t->sound == sound && t->dispatch->stream) track = t;
  if (!track) {
    SnDebug_LogError(instance, "ERR: bogus callback in dispatch.c...");
    return;
  }
  SnDispatch* d = track->dispatch;
  const uint8_t* next = SnStreamer_PeekAt(d->stream, (int32_t)d->remaining, 1);
  if (!next) {
    SnDebug_LogError(instance, "ERR: view err in loop callback...");
    return;
  }
  if (*next != kBlockRepeatEnd) return;
  SnStreamer_SetLoadIndex(d->stream, (int32_t)d->remaining + 1);
  SnStreamer_SetSoundToStreamFromOffset(instance, d->stream, sound, d->repeat_point);
}

int32_t SnDispatch_SwitchStream(SonaryInstance* instance, SonarySoundId sound, SonarySoundId next, void* save_buffer,
                                int32_t save_length, int32_t keep_offset) {
  SnTrack* track = nullptr;
  for (SnTrack* t = SnTracks_Head(); t && !track; t = t->next)
    if (t->sound == sound && t->dispatch->stream) track = t;
  if (!track || !SnSound_IsValid(next)) return -1;
  SnDispatch* d = track->dispatch;
  SnStream* stream = d->stream;
  int64_t offset = d->offset, remaining = d->remaining;
  track->sound = next;
  d->fade_saved = static_cast<const uint8_t*>(save_buffer);
  d->fade_left = 0;
  d->fade_skip = 0;
  d->fade_level = kFadeTop;
  d->fade_slope = 0;

  // Save as much of the old sound's loaded samples as the buffer takes,
  // following its blocks from where the track stands.
  uint8_t* save = static_cast<uint8_t*>(save_buffer);
  int64_t block_left = remaining;
  while (save && d->fade_left < save_length) {
    if (block_left == 0) {
      const uint8_t* header = SnStreamer_PeekAt(stream, 0, kDataHeader);
      if (!header) break;
      int64_t length = header[1] | header[2] << 8 | header[3] << 16;
      if (header[0] == kBlockData && length > 2) {
        block_left = length - 2;
      } else if (header[0] != kBlockMarker && header[0] != kBlockRepeatStart) {
        break;
      }
      SnStreamer_SetReadIndex(stream, kDataHeader);
      continue;
    }
    int64_t n = save_length - d->fade_left;
    if (block_left < n) n = block_left;
    if (n > SN_TRACK_LARGEST_READ) n = SN_TRACK_LARGEST_READ;
    if (SnStreamer_Available(stream) < n) n = SnStreamer_Available(stream);
    const uint8_t* bytes = n > 0 ? SnStreamer_GetStreamBuffer(stream, (int32_t)n) : nullptr;
    if (!bytes) break;
    memcpy(save + d->fade_left, bytes, (size_t)n);
    d->fade_left += n;
    block_left -= n;
  }
  if (d->fade_left == 0) d->fade_saved = nullptr;

  SnStreamer_SetReadIndex(stream, SnStreamer_Available(stream));
  if (keep_offset) {
    SnStreamer_SetSoundToStreamFromOffset(instance, stream, next, offset);
    d->offset = offset;
    d->remaining = remaining;
    if (d->repeat_point) SnStreamer_SetLoopFlag(stream, offset + remaining);
  } else {
    SnStreamer_SetSoundToStreamFromOffset(instance, stream, next, 0);
    SnStreamer_RemoveLoopFlag(stream);
    d->offset = d->remaining = 0;
    d->repeat_point = 0;
  }
  return 0;
}
