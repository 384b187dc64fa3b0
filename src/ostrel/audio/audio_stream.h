// PCM streams: ring buffers that producer threads fill and the mixer's
// device callback drains, resampling to the output rate.
#pragma once
#include <cstdint>

// Slot index in the low 16 bits, the slot's generation above; 0 is never valid.
typedef uint32_t OstrelAudioStream;

enum : uint32_t { OSTREL_AUDIO_MAX_STREAMS = 8 };

struct OstrelAudioStreamSlot {
  int32_t active;
  uint16_t generation;
  uint8_t* ring;
  uint64_t capacity;  // frames
  int32_t rate;
  int32_t channels;         // 1 or 2
  int32_t bits_per_sample;  // 8 (unsigned) or 16 (signed)
  int32_t bytes_per_frame;
  float gain;
  int32_t playing;
  uint64_t written_frames;  // since opening, the last flush or the last resize
  double read_position;     // frames; never above written_frames
  double consumed_frames;
  double audible_frames;    // never above consumed_frames
  uint64_t clock_stamp_ns;  // 0: the audible clock is not running
  uint64_t underruns;
};

// format 0: unsigned 8-bit, 1: signed 16-bit. The stream starts paused.
OstrelAudioStream Ostrel_AudioStreamOpen(int32_t rate, int32_t channels, int32_t format, uint64_t capacity_frames,
                                         float gain);
// Copies as many frames as fit; never blocks. Returns the frames taken.
uint64_t Ostrel_AudioStreamWrite(OstrelAudioStream stream, const void* data, uint64_t frames);
// Sleeps until the stream is empty or has that many free frames: 1. Returns 0
// at once when frames exceed the capacity or the stream is not playing, and
// when it is paused, closed or the mixer shuts down meanwhile.
int Ostrel_AudioStreamWaitWritable(OstrelAudioStream stream, uint64_t frames);
uint64_t Ostrel_AudioStreamWritableFrames(OstrelAudioStream stream);
uint64_t Ostrel_AudioStreamQueuedFrames(OstrelAudioStream stream);
uint64_t Ostrel_AudioStreamCapacityFrames(OstrelAudioStream stream);
// Grows the ring of a stream that has never played; 1 when large enough.
int Ostrel_AudioStreamEnsureCapacity(OstrelAudioStream stream, uint64_t frames);
void Ostrel_AudioStreamPlay(OstrelAudioStream stream);
void Ostrel_AudioStreamPause(OstrelAudioStream stream);
void Ostrel_AudioStreamFlush(OstrelAudioStream stream);
void Ostrel_AudioStreamSetGain(OstrelAudioStream stream, float gain);
int Ostrel_AudioStreamIsPlaying(OstrelAudioStream stream);
uint64_t Ostrel_AudioStreamConsumedFrames(OstrelAudioStream stream);
// Frames already heard: follows wall time at the stream's rate, never passing
// the consumed frames.
uint64_t Ostrel_AudioStreamAudibleFrames(OstrelAudioStream stream);
uint64_t Ostrel_AudioStreamUnderrunCount(OstrelAudioStream stream);
void Ostrel_AudioStreamClose(OstrelAudioStream stream);

// Mixer side; the caller holds the mixer mutex.
// Brings a stream's audible estimate up to now_ns.
void Ostrel_AudioStreamUpdateClock(OstrelAudioStreamSlot* slot, uint64_t now_ns);
// Adds every playing stream's next frames to an interleaved stereo accumulator.
void Ostrel_AudioStreamMixChunk(float* accumulator, uint32_t frames, uint64_t now_ns);
