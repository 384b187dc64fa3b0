/*
 * Mixes clip voices and streams into stereo 16-bit output, which either the SDL device callback or
 * Ostrel_AudioRender pulls in chunks. Everything lives in one global state guarded by a mutex, and
 * an atomic flag tells callers whether the mixer is running. Clips and voices are reached through
 * handles that carry a slot index and a generation, so a handle to a released slot finds nothing.
 * Calls that need to know what has been heard lock the device stream before the mutex. A finished
 * voice keeps its slot until its last frame has left the device.
 */
#include "ostrel/audio/audio_mixer.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ostrel/platform/log.h"

OstrelAudioState g_audio;

static const char* const kAudioCategory = "ostrel.audio";

// ---------------------------------------------------------------------------
// Locking and handles

int Ostrel_AudioIsRunning(void) {
  // Pairs with the release store in SetRunning: a thread that sees 1 also sees the mutex and the
  // rest of the setup written before it.
  return std::atomic_ref<int32_t>(g_audio.initialised).load(std::memory_order_acquire);
}

static void SetRunning(int32_t running) {
  std::atomic_ref<int32_t>(g_audio.initialised).store(running, std::memory_order_release);
}

int Ostrel_AudioLockMixer(void) {
  if (!Ostrel_AudioIsRunning()) return 0;
  SDL_LockMutex(g_audio.mutex);
  // Checked again because a shutdown may have cleared the flag while this thread waited. On 1 the
  // caller holds the mutex and must unlock it; on 0 nothing is held.
  if (!Ostrel_AudioIsRunning()) {
    SDL_UnlockMutex(g_audio.mutex);
    return 0;
  }
  return 1;
}

void Ostrel_AudioUnlockMixer(void) { SDL_UnlockMutex(g_audio.mutex); }

// The device stream's lock, then the mixer mutex.
static int LockDevice(void) {
  if (!Ostrel_AudioIsRunning()) return 0;
  SDL_AudioStream* stream = g_audio.device_stream;
  // SDL runs the callback with this lock held, and the callback then takes the mutex, so the
  // reverse order could deadlock. Holding it also keeps callers out of the moment when a chunk is
  // already queued but not yet counted in mixed_frames. Without a device the mutex alone is taken.
  if (stream && !SDL_LockAudioStream(stream)) return 0;
  if (!Ostrel_AudioLockMixer()) {
    if (stream) SDL_UnlockAudioStream(stream);
    return 0;
  }
  return 1;
}

static void UnlockDevice(void) {
  SDL_AudioStream* stream = g_audio.device_stream;
  SDL_UnlockMutex(g_audio.mutex);
  if (stream) SDL_UnlockAudioStream(stream);
}

static OstrelAudioClipSlot* FindClip(OstrelAudioClip clip) {
  // The low 16 bits are the slot and the rest is the generation: 0x00030005 is slot 5, generation
  // 3. Generation 0 is refused, so 0 works as the null handle. The mutex must be held here and
  // while the returned slot is used.
  uint32_t index = clip & 0xFFFFu;
  uint16_t generation = (uint16_t)(clip >> 16);
  if (generation == 0 || index >= OSTREL_AUDIO_MAX_CLIPS) return nullptr;
  OstrelAudioClipSlot* slot = &g_audio.clips[index];
  if (!slot->active || slot->generation != generation) return nullptr;
  return slot;
}

static OstrelAudioVoiceSlot* FindVoice(OstrelAudioVoice voice) {
  // Built like a clip handle, but with a wider generation above the 16 index bits.
  uint64_t index = voice & 0xFFFFu;
  uint64_t generation = voice >> 16;
  if (generation == 0 || index >= OSTREL_AUDIO_MAX_VOICES) return nullptr;
  OstrelAudioVoiceSlot* slot = &g_audio.voices[index];
  if (!slot->active || slot->generation != generation) return nullptr;
  return slot;
}

// Frames already heard: mixed frames less what still waits in the device.
static uint64_t AudiblePosition(void) {
  // Example: 10000 frames mixed, a latency of 1024 and 4096 queued bytes (1024 frames) give 7952.
  // Right after the start the sum behind may exceed what was mixed, and the result is then 0.
  uint64_t behind = g_audio.device_latency;
  if (g_audio.device_stream) {
    int queued = SDL_GetAudioStreamQueued(g_audio.device_stream);
    if (queued > 0) behind += (uint64_t)queued / 4;
  }
  return g_audio.mixed_frames > behind ? g_audio.mixed_frames - behind : 0;
}

// Returns the samples for the caller to free once the mutex is released.
static int16_t* ReleaseClipSlot(OstrelAudioClipSlot* clip) {
  int16_t* samples = clip->samples;
  // The generation outlives the clearing and moves on, so handles to the old clip stop matching.
  uint16_t generation = clip->generation;
  std::memset(clip, 0, sizeof *clip);
  clip->generation = Ostrel_AudioNextGeneration16(generation);
  return samples;
}

static void ReleaseVoice(OstrelAudioVoiceSlot* voice) {
  OstrelAudioClipSlot* clip = FindClip(voice->clip);
  if (clip && clip->voice_count > 0) {
    --clip->voice_count;
    // The last voice of a clip carries out a destruction that Ostrel_AudioClipDestroy had to put
    // off.
    if (clip->destroy_pending && clip->voice_count == 0) std::free(ReleaseClipSlot(clip));
  }
  uint64_t generation = voice->generation;
  std::memset(voice, 0, sizeof *voice);
  voice->generation = Ostrel_AudioNextVoiceGeneration(generation);
}

// A finished voice whose last frame has been heard is released here.
static int ReleaseIfHeard(OstrelAudioVoiceSlot* voice, uint64_t audible) {
  // end_mark is the output frame just after the voice's last one. With a mark of 5000 and 4800
  // frames heard, the voice stays for another 200.
  if (!voice->finished || audible < voice->end_mark) return 0;
  ReleaseVoice(voice);
  return 1;
}

// ---------------------------------------------------------------------------
// Lifecycle

static int StartMixer(int with_device) {
  // Starting twice succeeds and changes nothing, whichever of the two modes came first.
  if (Ostrel_AudioIsRunning()) return 1;
  // Wipes slots and generations alike, so this has to happen before any setting or handle is made.
  std::memset(&g_audio, 0, sizeof g_audio);
  g_audio.master_gain = 1.0f;
  g_audio.distance_factor = 1.0f;
  g_audio.rolloff_factor = 1.0f;
  g_audio.doppler_factor = 1.0f;

  g_audio.mutex = SDL_CreateMutex();
  if (!g_audio.mutex) {
    Ostrel_LogError(kAudioCategory, "SDL_CreateMutex failed: %s", SDL_GetError());
    return 0;
  }
  g_audio.condition = SDL_CreateCondition();
  if (!g_audio.condition) {
    Ostrel_LogError(kAudioCategory, "SDL_CreateCondition failed: %s", SDL_GetError());
    SDL_DestroyMutex(g_audio.mutex);
    g_audio.mutex = nullptr;
    return 0;
  }
  if (!with_device) {
    SetRunning(1);
    return 1;
  }

  SDL_AudioSpec spec = {};
  spec.format = SDL_AUDIO_S16LE;
  spec.channels = OSTREL_AUDIO_CHANNELS;
  spec.freq = OSTREL_AUDIO_RATE;
  // SDL opens the device paused, so the callback does not run until the resume below.
  g_audio.device_stream =
      SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, Ostrel_AudioCallback, nullptr);
  if (!g_audio.device_stream) {
    Ostrel_LogError(kAudioCategory, "SDL_OpenAudioDeviceStream failed: %s", SDL_GetError());
    SDL_DestroyCondition(g_audio.condition);
    SDL_DestroyMutex(g_audio.mutex);
    g_audio.condition = nullptr;
    g_audio.mutex = nullptr;
    return 0;
  }
  g_audio.device = SDL_GetAudioStreamDevice(g_audio.device_stream);
  SDL_AudioSpec device_spec = {};
  int buffer_frames = 0;
  if (SDL_GetAudioDeviceFormat(g_audio.device, &device_spec, &buffer_frames) && device_spec.freq > 0 &&
      buffer_frames > 0) {
    // Converts the device's buffer to frames at the mixer's rate, rounded up. A 512-frame buffer
    // on a device at half that rate counts as 1024. If the query fails the latency stays 0.
    uint64_t scaled = (uint64_t)buffer_frames * OSTREL_AUDIO_RATE;
    g_audio.device_latency = (uint32_t)((scaled + (uint64_t)device_spec.freq - 1) / (uint64_t)device_spec.freq);
  }
  // Set before the resume, because the callback delivers nothing while the flag is 0.
  SetRunning(1);
  if (!SDL_ResumeAudioStreamDevice(g_audio.device_stream))
    Ostrel_LogError(kAudioCategory, "SDL_ResumeAudioStreamDevice failed: %s", SDL_GetError());
  Ostrel_LogInfo(kAudioCategory, "audio device opened: %d Hz, %d ch, S16 buffer=%d frames", (int)OSTREL_AUDIO_RATE,
                 (int)OSTREL_AUDIO_CHANNELS, (int)g_audio.device_latency);
  return 1;
}

int Ostrel_AudioInit(void) { return StartMixer(1); }
int Ostrel_AudioInitWithoutDevice(void) { return StartMixer(0); }

void Ostrel_AudioShutdown(void) {
  if (!Ostrel_AudioIsRunning()) return;
  // The device goes first, so the callback has stopped before the state goes.
  if (g_audio.device_stream) {
    // Destroying the stream also closes the device that was opened with it.
    SDL_DestroyAudioStream(g_audio.device_stream);
    g_audio.device_stream = nullptr;
  }

  static int16_t* clip_samples[OSTREL_AUDIO_MAX_CLIPS];
  uint8_t* rings[OSTREL_AUDIO_MAX_STREAMS];
  SDL_LockMutex(g_audio.mutex);
  // Cleared under the mutex, so a thread that gets the lock afterwards sees the stop and backs
  // out.
  SetRunning(0);
  for (uint32_t i = 0; i < OSTREL_AUDIO_MAX_CLIPS; ++i) {
    // The pointers are gathered under the lock and freed after it. Nulling them in the slots
    // leaves this function as their one owner.
    clip_samples[i] = g_audio.clips[i].samples;
    g_audio.clips[i].samples = nullptr;
    g_audio.clips[i].active = 0;
  }
  for (uint32_t i = 0; i < OSTREL_AUDIO_MAX_STREAMS; ++i) {
    rings[i] = g_audio.streams[i].ring;
    g_audio.streams[i].ring = nullptr;
    g_audio.streams[i].active = 0;
    g_audio.streams[i].playing = 0;
  }
  SDL_UnlockMutex(g_audio.mutex);
  for (int16_t* samples : clip_samples) std::free(samples);
  for (uint8_t* ring : rings) std::free(ring);

  // Writers asleep on the condition wake, see the mixer stopped and leave;
  // the mutex and the condition may go only once the last has left.
  SDL_LockMutex(g_audio.mutex);
  // The wait below uses a 10 ms timeout, so the waiter count is read again even if no signal comes
  // from a leaving writer.
  SDL_BroadcastCondition(g_audio.condition);
  while (g_audio.stream_waiters > 0) SDL_WaitConditionTimeout(g_audio.condition, g_audio.mutex, 10);
  SDL_UnlockMutex(g_audio.mutex);
  SDL_DestroyCondition(g_audio.condition);
  SDL_DestroyMutex(g_audio.mutex);
  g_audio.condition = nullptr;
  g_audio.mutex = nullptr;
}

void Ostrel_AudioSetPaused(int paused) {
  if (!Ostrel_AudioIsRunning()) return;
  if (paused) {
    if (g_audio.paused) return;
    // The device stops first, so no callback mixes while the stream clocks are being frozen.
    if (g_audio.device_stream && !SDL_PauseAudioStreamDevice(g_audio.device_stream)) {
      Ostrel_LogError(kAudioCategory, "SDL_PauseAudioStreamDevice failed: %s", SDL_GetError());
      return;
    }
    if (!Ostrel_AudioLockMixer()) return;
    uint64_t now = SDL_GetTicksNS();
    // Brings the clock of each playing stream up to this moment, so the time before the pause is
    // counted.
    for (OstrelAudioStreamSlot& stream : g_audio.streams)
      if (stream.active && stream.playing) Ostrel_AudioStreamUpdateClock(&stream, now);
    g_audio.paused = 1;
    g_audio.paused_at_ns = now;
    Ostrel_AudioUnlockMixer();
    return;
  }
  if (!g_audio.paused) return;
  if (!Ostrel_AudioLockMixer()) return;
  uint64_t now = SDL_GetTicksNS();
  // The length of the pause is added to the clock stamps, so it does not count as playing time.
  // Paused at 5 s and resumed at 8 s, a stamp moves on by 3 s.
  uint64_t paused_for = now > g_audio.paused_at_ns ? now - g_audio.paused_at_ns : 0;
  for (OstrelAudioStreamSlot& stream : g_audio.streams)
    if (stream.active && stream.playing && stream.clock_stamp_ns != 0) stream.clock_stamp_ns += paused_for;
  g_audio.paused = 0;
  g_audio.paused_at_ns = 0;
  Ostrel_AudioUnlockMixer();
  // The device resumes after the clocks are shifted, so the first new chunk already sees corrected
  // stamps.
  if (g_audio.device_stream && !SDL_ResumeAudioStreamDevice(g_audio.device_stream)) {
    Ostrel_LogError(kAudioCategory, "SDL_ResumeAudioStreamDevice failed: %s", SDL_GetError());
    if (!Ostrel_AudioLockMixer()) return;
    // The device is still stopped, so the pause state is restored with a new start time. A later
    // resume then adds just the time since this point.
    g_audio.paused = 1;
    g_audio.paused_at_ns = SDL_GetTicksNS();
    Ostrel_AudioUnlockMixer();
  }
}

void Ostrel_AudioSetMasterGain(float gain) {
  if (!Ostrel_AudioLockMixer()) return;
  // Gains above 1 are allowed; Saturate clips whatever gets too loud.
  g_audio.master_gain = gain < 0.0f ? 0.0f : gain;
  Ostrel_AudioUnlockMixer();
}

// ---------------------------------------------------------------------------
// Clips

static int ClipArgumentsValid(uint64_t frames, int32_t rate, int32_t channels, int32_t format, size_t* bytes) {
  if (frames == 0 || (channels != 1 && channels != 2) || rate <= 0) return 0;
  if (format != OSTREL_AUDIO_FORMAT_U8 && format != OSTREL_AUDIO_FORMAT_S16) return 0;
  // Clips are stored as 16-bit samples whatever the source format, so an 8-bit clip takes twice
  // its source size.
  size_t frame_bytes = (size_t)channels * sizeof(int16_t);
  // Dividing the limit keeps the product below from overflowing.
  if (frames > SIZE_MAX / frame_bytes) return 0;
  *bytes = (size_t)frames * frame_bytes;
  return 1;
}

// Maps 0 to -32768, 128 to silence and 255 to 32512.
static inline int16_t SampleFromUnsigned8(uint8_t b) { return (int16_t)(((int)b - 128) * 256); }

static OstrelAudioClip StoreClip(int16_t* samples, uint64_t frames, int32_t rate, int32_t channels, int32_t format,
                                 int32_t is_mutable) {
  // Takes ownership of the samples: they end up in a slot or are freed, also when the mixer has
  // stopped or the slots are full.
  if (!Ostrel_AudioLockMixer()) {
    std::free(samples);
    return 0;
  }
  for (uint32_t index = 0; index < OSTREL_AUDIO_MAX_CLIPS; ++index) {
    OstrelAudioClipSlot* slot = &g_audio.clips[index];
    if (slot->active) continue;
    // A freshly wiped slot has generation 0, which lookups refuse.
    if (slot->generation == 0) slot->generation = 1;
    slot->samples = samples;
    slot->frames = frames;
    slot->rate = rate;
    slot->channels = channels;
    slot->voice_count = 0;
    slot->destroy_pending = 0;
    slot->is_mutable = is_mutable;
    slot->source_format = format;
    slot->active = 1;
    // Slot 2 in generation 1 gives 0x00010002.
    OstrelAudioClip handle = ((OstrelAudioClip)slot->generation << 16) | index;
    Ostrel_AudioUnlockMixer();
    return handle;
  }
  Ostrel_AudioUnlockMixer();
  std::free(samples);
  return 0;
}

OstrelAudioClip Ostrel_AudioClipCreate(const void* data, uint64_t frames, int32_t rate, int32_t channels,
                                       int32_t format) {
  size_t bytes = 0;
  if (!data || !Ostrel_AudioIsRunning() || !ClipArgumentsValid(frames, rate, channels, format, &bytes)) return 0;
  // Allocating and converting happen before the lock is taken, so a large clip does not hold up
  // the mixing.
  int16_t* samples = static_cast<int16_t*>(std::malloc(bytes));
  if (!samples) return 0;
  if (format == OSTREL_AUDIO_FORMAT_S16) {
    std::memcpy(samples, data, bytes);
  } else {
    const uint8_t* source = static_cast<const uint8_t*>(data);
    uint64_t count = frames * (uint64_t)channels;
    for (uint64_t i = 0; i < count; ++i) samples[i] = SampleFromUnsigned8(source[i]);
  }
  return StoreClip(samples, frames, rate, channels, format, 0);
}

OstrelAudioClip Ostrel_AudioClipCreateMutable(uint64_t frames, int32_t rate, int32_t channels, int32_t format) {
  size_t bytes = 0;
  if (!Ostrel_AudioIsRunning() || !ClipArgumentsValid(frames, rate, channels, format, &bytes)) return 0;
  // Zeroed 16-bit samples are silence, so a mutable clip can be played before anything is written.
  int16_t* samples = static_cast<int16_t*>(std::calloc(1, bytes));
  if (!samples) return 0;
  return StoreClip(samples, frames, rate, channels, format, 1);
}

int Ostrel_AudioClipWrite(OstrelAudioClip clip, const OstrelAudioClipRegion* regions, uint32_t count) {
  if (!regions && count > 0) return 0;
  if (!Ostrel_AudioLockMixer()) return 0;
  OstrelAudioClipSlot* slot = FindClip(clip);
  if (!slot || !slot->is_mutable || slot->destroy_pending) {
    Ostrel_AudioUnlockMixer();
    return 0;
  }
  // Offsets and sizes count bytes of the source format: one per sample for 8-bit data and two for
  // 16-bit.
  uint64_t size = slot->frames * (uint64_t)slot->channels;
  if (slot->source_format == OSTREL_AUDIO_FORMAT_S16) size *= 2;
  for (uint32_t i = 0; i < count; ++i) {
    const OstrelAudioClipRegion& region = regions[i];
    // Comparing with what is left after the offset avoids an overflowing sum. For a clip of 1000
    // bytes, offset 900 with size 200 is refused because 100 are left. A null region passes if it
    // is empty.
    int valid = region.data ? region.offset <= size && region.size <= size - region.offset
                            : region.size == 0 && region.offset <= size;
    if (!valid) {
      Ostrel_AudioUnlockMixer();
      return 0;
    }
  }
  // Writing starts after all regions have passed, so a refused call changes nothing. The mixer
  // reads samples under the same mutex and can't see a half-written set.
  for (uint32_t i = 0; i < count; ++i) {
    const OstrelAudioClipRegion& region = regions[i];
    if (!region.data || region.size == 0) continue;
    if (slot->source_format == OSTREL_AUDIO_FORMAT_S16) {
      std::memcpy(reinterpret_cast<uint8_t*>(slot->samples) + region.offset, region.data, region.size);
    } else {
      const uint8_t* source = static_cast<const uint8_t*>(region.data);
      // One source byte is one stored sample, so the byte offset serves directly as a sample
      // index.
      for (uint64_t b = 0; b < region.size; ++b) slot->samples[region.offset + b] = SampleFromUnsigned8(source[b]);
    }
  }
  Ostrel_AudioUnlockMixer();
  return 1;
}

void Ostrel_AudioClipDestroy(OstrelAudioClip clip) {
  if (!Ostrel_AudioLockMixer()) return;
  int16_t* samples = nullptr;
  OstrelAudioClipSlot* slot = FindClip(clip);
  if (slot) {
    // Voices still refer to the samples, so the clip is just marked. No new voice can start on it,
    // and ReleaseVoice frees it with the last one.
    if (slot->voice_count == 0)
      samples = ReleaseClipSlot(slot);
    else
      slot->destroy_pending = 1;
  }
  Ostrel_AudioUnlockMixer();
  // Freed outside the lock; null when the clip was unknown or is still in use.
  std::free(samples);
}

// ---------------------------------------------------------------------------
// Voices

// An infinite rate would leave no position to read from.
static bool UsablePitch(float pitch) { return pitch > 0.0f && std::isfinite(pitch); }

static OstrelAudioVoice StartVoice(OstrelAudioClip clip, float gain, float pan, float pitch, int looping, int is_3d,
                                   const float* position, float min_distance, float max_distance,
                                   uint64_t start_frame) {
  if (!LockDevice()) return 0;
  OstrelAudioClipSlot* clip_slot = FindClip(clip);
  // The start frame must lie inside the clip, which also rules out empty clips.
  if (!clip_slot || clip_slot->destroy_pending || clip_slot->frames == 0 || start_frame >= clip_slot->frames) {
    UnlockDevice();
    return 0;
  }
  uint64_t audible = AudiblePosition();
  for (uint32_t index = 0; index < OSTREL_AUDIO_MAX_VOICES; ++index) {
    OstrelAudioVoiceSlot* voice = &g_audio.voices[index];
    // A slot still marked active can be reused once its voice has been heard to the end. Releasing
    // it can't free the clip found above, since a clip awaiting destruction was refused.
    if (voice->active && !ReleaseIfHeard(voice, audible)) continue;
    if (voice->generation == 0) voice->generation = 1;
    voice->active = 1;
    voice->clip = clip;
    voice->read_position = (double)start_frame;
    voice->advanced = 0.0;
    // The play cursor is worked out from base_frame plus the distance advanced, while
    // read_position runs ahead with the mixing.
    voice->base_frame = start_frame;
    voice->end_mark = g_audio.mixed_frames;
    voice->finished = 0;
    voice->gain = gain;
    // A 3D voice gets its balance from its position instead.
    voice->pan = is_3d ? 0.0f : pan;
    // A bad pitch falls back to normal speed here, whereas the later setter ignores it.
    voice->pitch = UsablePitch(pitch) ? pitch : 1.0f;
    voice->looping = looping ? 1 : 0;
    voice->is_3d = is_3d;
    for (int axis = 0; axis < 3; ++axis) {
      voice->position[axis] = position ? position[axis] : 0.0f;
      voice->velocity[axis] = 0.0f;
    }
    voice->min_distance = min_distance;
    voice->max_distance = max_distance;
    // This count keeps the samples alive until ReleaseVoice takes it back.
    ++clip_slot->voice_count;
    OstrelAudioVoice handle = (voice->generation << 16) | index;
    UnlockDevice();
    return handle;
  }
  UnlockDevice();
  // All slots are busy. Running voices are not cut off to make room.
  return 0;
}

OstrelAudioVoice Ostrel_AudioVoicePlay(OstrelAudioClip clip, float gain, float pan, float pitch, int looping) {
  return StartVoice(clip, gain, pan, pitch, looping, 0, nullptr, 0.0f, 0.0f, 0);
}

OstrelAudioVoice Ostrel_AudioVoicePlayFrom(OstrelAudioClip clip, float gain, float pan, float pitch, int looping,
                                           uint64_t start_frame) {
  return StartVoice(clip, gain, pan, pitch, looping, 0, nullptr, 0.0f, 0.0f, start_frame);
}

OstrelAudioVoice Ostrel_AudioVoicePlay3D(OstrelAudioClip clip, float gain, float pitch, int looping,
                                         const float* position, float min_distance, float max_distance) {
  return StartVoice(clip, gain, 0.0f, pitch, looping, 1, position, min_distance, max_distance, 0);
}

OstrelAudioVoice Ostrel_AudioVoicePlay3DFrom(OstrelAudioClip clip, float gain, float pitch, int looping,
                                             const float* position, float min_distance, float max_distance,
                                             uint64_t start_frame) {
  return StartVoice(clip, gain, 0.0f, pitch, looping, 1, position, min_distance, max_distance, start_frame);
}

int Ostrel_AudioVoiceGetCursors(OstrelAudioVoice voice, uint64_t* play_frame, uint64_t* write_frame) {
  if (play_frame) *play_frame = 0;
  if (write_frame) *write_frame = 0;
  if (!LockDevice()) return 0;
  OstrelAudioVoiceSlot* slot = FindVoice(voice);
  uint64_t audible = AudiblePosition();
  // Asking about a voice that has been heard to its end also releases it, and the handle is dead
  // from then on.
  if (!slot || ReleaseIfHeard(slot, audible)) {
    UnlockDevice();
    return 0;
  }
  OstrelAudioClipSlot* clip = FindClip(slot->clip);
  if (!clip || clip->frames == 0) {
    UnlockDevice();
    return 0;
  }
  float left = 0.0f, right = 0.0f;
  double step = 0.0;
  Ostrel_AudioComputeVoiceMix(slot, clip->rate, &left, &right, &step);
  double frames = (double)clip->frames;
  // Frames mixed for this voice that are still on their way to the speaker. Each stands for one
  // step in the clip: with 4800 advanced, a lag of 1000 and a step of 0.5, 4300 have been heard.
  // The current step is used for the whole lag, so the result is approximate just after a pitch
  // change.
  uint64_t lag = slot->end_mark > audible ? slot->end_mark - audible : 0;
  double heard = slot->advanced - (double)lag * step;
  if (heard < 0.0) heard = 0.0;
  double cursor = (double)slot->base_frame + heard;
  // A loop wraps: base 900 plus 300 heard in a clip of 1000 frames gives 200. A voice that does
  // not loop stops at the last frame.
  if (slot->looping)
    cursor = std::fmod(cursor, frames);
  else if (cursor >= frames)
    cursor = frames - 1.0;
  if (play_frame) *play_frame = (uint64_t)cursor;
  if (write_frame) *write_frame = (uint64_t)std::fmod(slot->read_position, frames);
  UnlockDevice();
  return 1;
}

int Ostrel_AudioVoiceSetPosition(OstrelAudioVoice voice, uint64_t frame) {
  if (!LockDevice()) return 0;
  OstrelAudioVoiceSlot* slot = FindVoice(voice);
  OstrelAudioClipSlot* clip = slot ? FindClip(slot->clip) : nullptr;
  if (!clip || frame >= clip->frames) {
    UnlockDevice();
    return 0;
  }
  slot->read_position = (double)frame;
  // The advance restarts from the new base. Until newly mixed frames are heard the lag exceeds the
  // advance, and the play cursor rests on this frame.
  slot->base_frame = frame;
  slot->advanced = 0.0;
  slot->end_mark = g_audio.mixed_frames;
  // Brings back a voice that had ended but was not yet released.
  slot->finished = 0;
  UnlockDevice();
  return 1;
}

int Ostrel_AudioVoiceSetLooping(OstrelAudioVoice voice, int looping) {
  if (!LockDevice()) return 0;
  OstrelAudioVoiceSlot* slot = FindVoice(voice);
  if (!slot) {
    UnlockDevice();
    return 0;
  }
  slot->looping = looping ? 1 : 0;
  // A voice that ended but still has its slot goes on; the mixer wraps its position back into the
  // clip.
  if (looping) slot->finished = 0;
  UnlockDevice();
  return 1;
}

// Runs `change` on the voice under the mixer mutex.
template <typename Change>
static void ChangeVoice(OstrelAudioVoice voice, Change change) {
  // The mutex is enough here, since these changes don't depend on what has been heard. An unknown
  // handle is silently ignored.
  if (!Ostrel_AudioLockMixer()) return;
  OstrelAudioVoiceSlot* slot = FindVoice(voice);
  if (slot) change(slot);
  Ostrel_AudioUnlockMixer();
}

void Ostrel_AudioVoiceSetGain(OstrelAudioVoice voice, float gain) {
  ChangeVoice(voice, [gain](OstrelAudioVoiceSlot* slot) { slot->gain = gain; });
}

void Ostrel_AudioVoiceSetPan(OstrelAudioVoice voice, float pan) {
  ChangeVoice(voice, [pan](OstrelAudioVoiceSlot* slot) { slot->pan = pan; });
}

void Ostrel_AudioVoiceSetPitch(OstrelAudioVoice voice, float pitch) {
  if (!UsablePitch(pitch)) return;
  ChangeVoice(voice, [pitch](OstrelAudioVoiceSlot* slot) { slot->pitch = pitch; });
}

void Ostrel_AudioVoiceSet3DPosition(OstrelAudioVoice voice, const float* position) {
  if (!position) return;
  ChangeVoice(voice,
              [position](OstrelAudioVoiceSlot* slot) { std::memcpy(slot->position, position, sizeof slot->position); });
}

void Ostrel_AudioVoiceSet3DVelocity(OstrelAudioVoice voice, const float* velocity) {
  if (!velocity) return;
  ChangeVoice(voice,
              [velocity](OstrelAudioVoiceSlot* slot) { std::memcpy(slot->velocity, velocity, sizeof slot->velocity); });
}

uint64_t Ostrel_AudioVoiceStopAndGetPosition(OstrelAudioVoice voice) {
  if (!LockDevice()) return 0;
  uint64_t position = 0;
  OstrelAudioVoiceSlot* slot = FindVoice(voice);
  if (slot) {
    OstrelAudioClipSlot* clip = FindClip(slot->clip);
    // Reports where mixing had got to, which lies ahead of what was heard. The wrap keeps it
    // inside the clip, so it can serve as a start frame for resuming. A finished voice gives 0.
    if (clip && clip->frames > 0 && !slot->finished)
      position = (uint64_t)std::fmod(slot->read_position, (double)clip->frames);
    ReleaseVoice(slot);
  }
  UnlockDevice();
  return position;
}

void Ostrel_AudioVoiceStop(OstrelAudioVoice voice) {
  if (!LockDevice()) return;
  OstrelAudioVoiceSlot* slot = FindVoice(voice);
  if (slot) ReleaseVoice(slot);
  UnlockDevice();
}

int Ostrel_AudioVoiceIsPlaying(OstrelAudioVoice voice) {
  if (!LockDevice()) return 0;
  OstrelAudioVoiceSlot* slot = FindVoice(voice);
  // A voice counts as playing until its last frame has been heard, not just mixed. The check
  // releases it once that has happened.
  int playing = slot && !ReleaseIfHeard(slot, AudiblePosition());
  UnlockDevice();
  return playing;
}

// ---------------------------------------------------------------------------
// 3D settings and the voice mix

void Ostrel_AudioSetListener(const OstrelAudioListener* listener) {
  if (!listener || !Ostrel_AudioLockMixer()) return;
  g_audio.listener = *listener;
  // Before this is set, 3D voices play centred, without distance or Doppler effects.
  g_audio.listener_set = 1;
  Ostrel_AudioUnlockMixer();
}

void Ostrel_AudioSetDistanceModel(float distance_factor, float rolloff_factor, float doppler_factor) {
  if (!Ostrel_AudioLockMixer()) return;
  // Out-of-range values fall back to neutral ones. A rolloff of 0 is accepted and turns distance
  // fading off, and a Doppler factor of 0 turns pitch shifting off.
  g_audio.distance_factor = distance_factor <= 0.0f ? 1.0f : distance_factor;
  g_audio.rolloff_factor = rolloff_factor < 0.0f ? 1.0f : rolloff_factor;
  g_audio.doppler_factor = doppler_factor < 0.0f ? 0.0f : doppler_factor;
  Ostrel_AudioUnlockMixer();
}

static float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

static void NormaliseIfLong(float* v) {
  float length = std::sqrt(Dot(v, v));
  // A vector of almost no length is left as it is rather than divided by nearly zero.
  if (length > 1e-6f)
    for (int axis = 0; axis < 3; ++axis) v[axis] /= length;
}

// The step is how many clip frames pass per output frame: a clip at half the mixer's rate with
// pitch 2 gives 1.0. The listener and distance settings come from the global state, so the mutex
// has to be held.
void Ostrel_AudioComputeVoiceMix(const OstrelAudioVoiceSlot* voice, int32_t clip_rate, float* left, float* right,
                                 double* step) {
  *step = (double)voice->pitch * (double)clip_rate / (double)OSTREL_AUDIO_RATE;
  float gain = voice->gain;
  if (!voice->is_3d) {
    // Panning turns down just the far side. With gain 1 and pan -0.25, left stays at 1 and right
    // drops to 0.75.
    float pan = voice->pan;
    if (pan < -1.0f) {
      *left = gain;
      *right = 0.0f;
    } else if (pan <= 0.0f) {
      *left = gain;
      *right = gain * (pan + 1.0f);
    } else if (pan <= 1.0f) {
      *left = gain * (1.0f - pan);
      *right = gain;
    } else {
      *left = 0.0f;
      *right = gain;
    }
    return;
  }
  if (!g_audio.listener_set) {
    *left = *right = gain * 0.70710677f;
    return;
  }
  const OstrelAudioListener& listener = g_audio.listener;
  float d[3];
  for (int axis = 0; axis < 3; ++axis) d[axis] = voice->position[axis] - listener.position[axis];
  float distance = std::sqrt(Dot(d, d));
  // At almost no distance the direction stays near zero, which puts the sound in the centre.
  float dir[3] = {d[0], d[1], d[2]};
  if (distance > 1e-6f)
    for (int axis = 0; axis < 3; ++axis) dir[axis] = d[axis] / distance;

  float scaled = distance * g_audio.distance_factor;
  float min_distance = voice->min_distance > 0.0f ? voice->min_distance : 1.0f;
  // Beyond the maximum distance the sound stops fading but does not fall silent.
  float clamped = voice->max_distance > 0.0f ? std::fmin(scaled, voice->max_distance) : scaled;
  float attenuation = 1.0f;
  // Full volume up to the minimum distance, then inverse fading. With a minimum of 10, rolloff 1
  // and a distance of 40, the result is 10 / (30 + 10) = 0.25.
  if (clamped > min_distance)
    attenuation = min_distance / ((clamped - min_distance) * g_audio.rolloff_factor + min_distance);

  float forward[3] = {listener.forward[0], listener.forward[1], listener.forward[2]};
  float up[3] = {listener.up[0], listener.up[1], listener.up[2]};
  NormaliseIfLong(forward);
  NormaliseIfLong(up);
  // The cross product of forward and up points to the listener's right: forward (0,0,-1) and up
  // (0,1,0) give (1,0,0).
  float side[3] = {forward[1] * up[2] - forward[2] * up[1], forward[2] * up[0] - forward[0] * up[2],
                   forward[0] * up[1] - forward[1] * up[0]};
  NormaliseIfLong(side);
  // Runs from -1 at the far left to 1 at the far right. Rounding can push it slightly beyond,
  // hence the two outer cases.
  float x = Dot(side, dir);
  float pan_left, pan_right;
  if (x < -1.0f) {
    pan_left = 1.0f;
    pan_right = 0.0f;
  } else if (x > 1.0f) {
    pan_left = -4.371139e-8f;
    pan_right = 1.0f;
  } else {
    // Spreads the range over a quarter circle, so the squares of both gains add up to 1 and the
    // loudness holds across the field. At x = 0 the angle is 45 degrees and both sides get about
    // 0.707.
    float angle = (x + 1.0f) * 0.25f * 3.1415927f;
    pan_left = std::cos(angle);
    pan_right = std::sin(angle);
  }
  *left = pan_left * attenuation * gain;
  *right = pan_right * attenuation * gain;

  float doppler = g_audio.doppler_factor;
  if (doppler > 0.0f) {
    float to_listener[3] = {-dir[0], -dir[1], -dir[2]};
    float scale = g_audio.distance_factor * doppler;
    // Motion towards the listener lowers this value and raises the pitch. A source closing in at
    // 34.3 with scale 1 gives 343 / 308.7, about 1.11. The shift is skipped when either speed is 1
    // or less, which keeps the ratio clear of zero and negative values.
    float source_speed = 343.0f - Dot(voice->velocity, to_listener) * scale;
    if (source_speed > 1.0f) {
      float listener_speed = 343.0f - Dot(listener.velocity, to_listener) * scale;
      if (listener_speed > 1.0f) {
        float ratio = listener_speed / source_speed;
        // Limits the shift to one octave down or up.
        if (ratio < 0.5f) ratio = 0.5f;
        if (ratio > 2.0f) ratio = 2.0f;
        *step *= ratio;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Mixing

static void MixVoice(OstrelAudioVoiceSlot* voice, uint32_t frames, uint64_t audible, float* accumulator) {
  // A finished voice adds no sound but holds its slot until its tail has been heard.
  if (voice->finished) {
    ReleaseIfHeard(voice, audible);
    return;
  }
  OstrelAudioClipSlot* clip = FindClip(voice->clip);
  if (!clip || clip->frames == 0) {
    ReleaseVoice(voice);
    return;
  }
  float left_gain = 0.0f, right_gain = 0.0f;
  double step = 0.0;
  Ostrel_AudioComputeVoiceMix(voice, clip->rate, &left_gain, &right_gain, &step);
  const int16_t* samples = clip->samples;
  uint64_t clip_frames = clip->frames;
  double frames_d = (double)clip_frames;
  double position = voice->read_position;
  double advanced = voice->advanced;
  uint32_t rendered = 0;
  for (; rendered < frames; ++rendered) {
    // Tested before each read, so the sample index stays inside the clip even when one step jumps
    // far past the end.
    if (position >= frames_d) {
      if (!voice->looping) break;
      position = std::fmod(position, frames_d);
    }
    uint64_t i = (uint64_t)position;
    float f = (float)(position - (double)i);
    uint64_t next = i + 1;
    // The last frame of a loop blends into frame 0; otherwise it blends with itself, so nothing is
    // read past the end.
    if (next >= clip_frames) next = voice->looping ? 0 : clip_frames - 1;
    float* out = accumulator + 2 * rendered;
    if (clip->channels == 1) {
      float a = samples[i], b = samples[next];
      // Linear interpolation: at position 10.25 between samples 100 and 200 the result is 125.
      float s = a + (b - a) * f;
      out[0] += s * left_gain;
      out[1] += s * right_gain;
    } else {
      float al = samples[2 * i], bl = samples[2 * next];
      float ar = samples[2 * i + 1], br = samples[2 * next + 1];
      out[0] += (al + (bl - al) * f) * left_gain;
      out[1] += (ar + (br - ar) * f) * right_gain;
    }
    position += step;
    // Unlike the position, this total does not wrap, which the cursor calculation relies on.
    advanced += step;
  }
  voice->read_position = position;
  voice->advanced = advanced;
  // mixed_frames does not include this chunk yet. With 9600 mixed and 100 frames rendered before
  // the end, the mark is 9700.
  voice->end_mark = g_audio.mixed_frames + rendered;
  voice->finished = !voice->looping && position >= frames_d;
}

static inline int16_t Saturate(float value) {
  // Only NaN differs from itself. It and out-of-range values are dealt with first, because casting
  // them to an integer is undefined.
  if (value != value) return 0;
  if (value >= 32767.0f) return 32767;
  if (value <= -32768.0f) return -32768;
  return (int16_t)value;
}

// Mixes `frames` (at most one chunk) frames into `output`.
static void MixChunk(uint32_t frames, int16_t* output) {
  // This shared buffer is still read after the mutex is released, so only one thread may be mixing
  // at a time.
  float* accumulator = g_audio.accumulator;
  SDL_LockMutex(g_audio.mutex);
  std::memset(accumulator, 0, sizeof(float) * 2 * frames);
  uint64_t audible = AudiblePosition();
  for (OstrelAudioVoiceSlot& voice : g_audio.voices)
    if (voice.active) MixVoice(&voice, frames, audible, accumulator);
  Ostrel_AudioStreamMixChunk(accumulator, frames, SDL_GetTicksNS());
  float gain = g_audio.master_gain;
  SDL_UnlockMutex(g_audio.mutex);
  // The master gain applies to the sum, and clipping comes last, so loud voices can cancel each
  // other out before anything is cut.
  for (uint32_t i = 0; i < 2 * frames; ++i) output[i] = Saturate(accumulator[i] * gain);
}

static void CountMixed(uint32_t frames) {
  SDL_LockMutex(g_audio.mutex);
  // Counted after the chunk has been handed over. Counting first would make its frames look heard
  // before they are even queued.
  g_audio.mixed_frames += frames;
  SDL_UnlockMutex(g_audio.mutex);
}

void SDLCALL Ostrel_AudioCallback(void*, SDL_AudioStream* stream, int additional_amount, int) {
  // A stereo 16-bit frame takes four bytes. For a smaller request, or a stopped mixer, nothing is
  // put into the stream.
  if (additional_amount < 4 || !Ostrel_AudioIsRunning()) return;
  uint32_t frames = (uint32_t)additional_amount / 4;
  // Larger requests are split to fit the fixed buffers. With a chunk size of 512, 1200 frames
  // would go out as 512, 512 and 176.
  while (frames > 0) {
    uint32_t chunk = frames < OSTREL_AUDIO_CHUNK_FRAMES ? frames : OSTREL_AUDIO_CHUNK_FRAMES;
    MixChunk(chunk, g_audio.output);
    SDL_PutAudioStreamData(stream, g_audio.output, (int)(chunk * 4));
    CountMixed(chunk);
    frames -= chunk;
  }
}

int Ostrel_AudioRender(int16_t* output, uint64_t frames) {
  // The output must have room for two samples per frame.
  if (!output || !Ostrel_AudioLockMixer()) return 0;
  int paused = g_audio.paused;
  Ostrel_AudioUnlockMixer();
  if (paused) {  // like a paused device: silence, and nothing advances
    std::memset(output, 0, (size_t)frames * 2 * sizeof(int16_t));
    return 1;
  }
  while (frames > 0) {
    uint32_t chunk = frames < OSTREL_AUDIO_CHUNK_FRAMES ? (uint32_t)frames : OSTREL_AUDIO_CHUNK_FRAMES;
    MixChunk(chunk, output);
    // With no device nothing waits in a queue, so these frames count as heard at once and finished
    // voices can be released in the next chunk.
    CountMixed(chunk);
    output += 2 * chunk;
    frames -= chunk;
  }
  return 1;
}
