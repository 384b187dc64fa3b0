// The audio output thread "ks-sonary": renders the music system's mix in
// blocks of 256 stereo frames into a queued stream of the platform mixer.
// Start and stop run on the main thread; the render callback runs on the
// output thread only. One output per process.
#pragma once
#include <cstdint>

#include "ostrel/audio/audio_stream.h"

// Fills `frames` interleaved stereo signed 16-bit frames.
typedef void (*KsAudioRenderFn)(void* user, int16_t* buffer, int32_t frames);

enum : int32_t {
  KS_AUDIO_OUTPUT_BLOCK_FRAMES = 256,
  KS_AUDIO_OUTPUT_CAPACITY_FRAMES = 2048,
  KS_AUDIO_OUTPUT_PREFILL_BLOCKS = 8,
};

// 1 when the output runs, else 0 (bad arguments, an output already running,
// or a stream that could not be opened, prefilled or served by a thread).
int32_t KsAudioOutput_Start(int32_t rate, int32_t channels, KsAudioRenderFn render, void* user);
// Ends the output; safe when none runs.
void KsAudioOutput_Stop(void);
// The thread's function; returns 0.
int KsAudioOutput_Worker(void* state);
// The running output's stream, 0 when none.
OstrelAudioStream KsAudioOutput_Stream(void);
