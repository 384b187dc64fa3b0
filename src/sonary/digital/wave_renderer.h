// The wave renderer: the ring of three 512-frame wave frames between the
// digital mixer (main thread, producer) and the output thread (consumer), the
// upsampling of the ring's samples to the output rate with the optional
// Sound Blaster 16 style low-pass filter, and the music system's output mix
// calls that add them to the MIDI back end's samples.
#pragma once
#include <cstdint>

struct SonaryInstance;

enum : int32_t {
  SN_WAVE_FRAME_SAMPLES = 512,  // stereo sample frames per wave frame
  SN_WAVE_FRAME_BYTES = 1024,
  SN_WAVE_RING_FRAMES = 3,
  SN_WAVE_FILTER_TAPS = 127,
};

struct SnWaveFrame {
  uint8_t* data;  // interleaved unsigned 8-bit stereo pairs, 0x80 silence
  int32_t bytes;
  int32_t samples;
  int32_t channels;
  int32_t stereo;  // 1: left then right
  int16_t* mix;    // the mixer's 1,024 sums for this frame
};

// Start (from the tracks' start) and stop of the renderer.
int32_t SnWaveRenderer_Init(SonaryInstance* instance);
void SnWaveRenderer_Deinit(void);
int32_t SnWaveRenderer_WaveRate(void);
int32_t SnWaveRenderer_UpsampleRatio(void);

// Producer (main thread): the next free ring frame, null when inactive or
// when all three frames wait for the output thread; then its commit.
SnWaveFrame* SnWaveRenderer_AcquireProduceFrame(void);
void SnWaveRenderer_CommitProduceFrame(void);
int32_t SnWaveRenderer_FillCount(void);

// Consumer (output thread): adds `frames` stereo float frames of the digital side.
void SnWaveRenderer_PullSamples(SonaryInstance* instance, float* buffer, int32_t frames);

// The filter's coefficients as designed for the current ratio: the centre
// and the kept taps (index 0..62 and value); the count of taps kept.
int32_t SnWaveRenderer_FilterTaps(float* centre, int32_t* index, float* value, int32_t capacity);
int32_t SnWaveRenderer_FilterRequested(void);

// Public calls: the whole output mix as signed 16-bit or float stereo frames
// (output thread), and the filter switch (main thread).
void sonary_mix_s16(SonaryInstance* instance, int16_t* buffer, int32_t frames);
void sonary_mix_f32(SonaryInstance* instance, float* buffer, int32_t frames);
int32_t sonary_set_wave_output_filter(SonaryInstance* instance, int32_t on);
