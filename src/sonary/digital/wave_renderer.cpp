#include "sonary/digital/wave_renderer.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "sonary/core/debug.h"
#include "sonary/core/instance.h"
#include "sonary/core/midi.h"

namespace {

constexpr int32_t kHalfTaps = 63;
constexpr int32_t kChunkFrames = 512;

struct SnWaveRendererState {
  // Shared with the output thread: the frames' bytes are published by the
  // release increment of the fill count and handed back by the decrement.
  // The active flag and the filter request are written on the main thread
  // and read on the output thread, so they are atomics as well.
  std::atomic<int32_t> fill{0};
  std::atomic<int32_t> active{0};
  std::atomic<int32_t> filter_requested{0};
  uint8_t ring[SN_WAVE_RING_FRAMES][SN_WAVE_FRAME_BYTES];

  // Main thread.
  int32_t produce_index;
  int32_t produce_acquired;
  int16_t mix[SN_WAVE_FRAME_BYTES];
  SnWaveFrame frame;
  int32_t wave_rate;
  int32_t ratio;

  // Filter coefficients: written at start, before the output runs.
  float centre;
  int32_t tap_count;
  int32_t tap_index[kHalfTaps];
  float tap_value[kHalfTaps];

  // Output thread.
  int32_t consume_index;
  int32_t consume_offset;
  int32_t repeats;
  float held[2];
  int32_t filter_applied;
  // The filter's last 127 inputs, each kept twice (at its index and 127
  // past it), so that the taps read one unbroken run of the array.
  float history[2 * SN_WAVE_FILTER_TAPS][2];
  int32_t history_index;
  // How many of the latest inputs were silence in both channels, at most 127:
  // at 127 the whole history is zero.
  int32_t silent_inputs;
  float chunk[2 * kChunkFrames];
};

SnWaveRendererState g_wave;

// A 127-tap linear-phase low-pass at half the wave rate: a Blackman window
// over a sinc, normalised to unit gain at 0 Hz.
void DesignFilter(int32_t ratio) {
  double c = 0.5 / ratio;
  double centre = 2.0 * c;
  double taps[kHalfTaps];
  double sum = 0.0;
  for (int32_t i = 1; i <= kHalfTaps; ++i) {
    double n = i - 64, m = i - 1;
    double window = 0.42 - 0.5 * std::cos(2.0 * M_PI * m / 126.0) + 0.08 * std::cos(4.0 * M_PI * m / 126.0);
    taps[i - 1] = window * std::sin(2.0 * M_PI * c * n) / (M_PI * n);
    sum += taps[i - 1];
  }
  double gain = centre + 2.0 * sum;
  g_wave.centre = (float)(centre / gain);
  g_wave.tap_count = 0;
  for (int32_t j = 0; j < kHalfTaps; ++j) {
    double tap = taps[j] / gain;
    if (std::fabs(tap) <= 1e-10) continue;
    g_wave.tap_index[g_wave.tap_count] = j;
    g_wave.tap_value[g_wave.tap_count] = (float)tap;
    ++g_wave.tap_count;
  }
}

void ResetRing() {
  memset(g_wave.ring, 0x80, sizeof g_wave.ring);
  g_wave.produce_index = 0;
  g_wave.produce_acquired = 0;
  g_wave.consume_index = 0;
  g_wave.consume_offset = 0;
  g_wave.repeats = 0;
  g_wave.held[0] = g_wave.held[1] = 0.0f;
  g_wave.fill.store(0, std::memory_order_release);
}

void ClearHistory() {
  memset(g_wave.history, 0, sizeof g_wave.history);
  g_wave.history_index = 0;
  g_wave.silent_inputs = SN_WAVE_FILTER_TAPS;
}

// The next held sample from the ring, or silence when the ring ran dry at a frame's start.
void TakeSample() {
  if (g_wave.consume_offset == 0 && g_wave.fill.load(std::memory_order_acquire) < 1) {
    g_wave.held[0] = g_wave.held[1] = 0.0f;
  } else {
    const uint8_t* frame = g_wave.ring[g_wave.consume_index];
    g_wave.held[0] = (frame[g_wave.consume_offset] - 128) / 128.0f;
    g_wave.held[1] = (frame[g_wave.consume_offset + 1] - 128) / 128.0f;
    g_wave.consume_offset += 2;
    if (g_wave.consume_offset > SN_WAVE_FRAME_BYTES - 1) {
      g_wave.consume_offset = 0;
      g_wave.consume_index = (g_wave.consume_index + 1) % SN_WAVE_RING_FRAMES;
      g_wave.fill.fetch_sub(1, std::memory_order_release);
    }
  }
  g_wave.repeats = g_wave.ratio;
}

// The filter's output for the held sample. Over a silent history a silent
// sample gives exactly +0 in both channels (every product is a signed zero and
// the sum starts from +0), which is what `out` holds then: the taps are
// skipped, as they are for most of an idle screen's output, where the ring
// runs dry or holds silent frames.
void Filter(float* out) {
  const int32_t index = g_wave.history_index;
  const bool silent = g_wave.held[0] == 0.0f && g_wave.held[1] == 0.0f;
  g_wave.history_index = (index + 1) % SN_WAVE_FILTER_TAPS;
  if (silent && g_wave.silent_inputs >= SN_WAVE_FILTER_TAPS) return;
  g_wave.silent_inputs = silent ? g_wave.silent_inputs + 1 : 0;
  for (int32_t ch = 0; ch < 2; ++ch) {
    g_wave.history[index][ch] = g_wave.held[ch];
    g_wave.history[index + SN_WAVE_FILTER_TAPS][ch] = g_wave.held[ch];
  }
  // newest[-d]: the input d samples back (0..126).
  const float(*newest)[2] = g_wave.history + index + SN_WAVE_FILTER_TAPS;
  for (int32_t ch = 0; ch < 2; ++ch) {
    float sum = g_wave.centre * newest[-kHalfTaps][ch];
    for (int32_t t = 0; t < g_wave.tap_count; ++t) {
      int32_t j = g_wave.tap_index[t];
      sum += g_wave.tap_value[t] * (newest[-j][ch] + newest[j - 126][ch]);
    }
    out[ch] = sum;
  }
}

void MixChunk(SonaryInstance* instance, float* buffer, int32_t frames) {
  SnMidi_RenderFloat(instance, buffer, frames);
  SnWaveRenderer_PullSamples(instance, buffer, frames);
}

}  // namespace

int32_t SnWaveRenderer_Init(SonaryInstance* instance) {
  g_wave.active.store(0, std::memory_order_release);
  ResetRing();
  ClearHistory();
  g_wave.filter_applied = 0;
  const SonarySettings& settings = instance->settings;
  int32_t wave_rate = settings.wave_rate_select ? 22050 : 11025;
  int32_t ratio = 1;
  bool filter = false;
  if (settings.output_rate < 1) {
    ratio = wave_rate == 22050 ? 2 : 4;
    filter = true;
  } else {
    int32_t output = settings.output_rate;
    ratio = output / wave_rate;
    if (ratio < 1) ratio = 1;
    if (ratio * wave_rate != output)
      SnDebug_LogWarn(
          instance,
          "WR: outputSampleRate %d not an integer multiple of wave rate %d -- rounding upsample ratio to %d "
          "(expect mild pitch drift)",
          output, wave_rate, ratio);
    filter = ratio > 1;
  }
  g_wave.wave_rate = wave_rate;
  g_wave.ratio = ratio;
  bool requested = false;
  if (filter) {
    DesignFilter(ratio);
    requested = settings.sb16_filter == 1;
  }
  g_wave.filter_requested.store(requested ? 1 : 0, std::memory_order_release);
  g_wave.frame = SnWaveFrame{nullptr, SN_WAVE_FRAME_BYTES, SN_WAVE_FRAME_SAMPLES, 2, 1, g_wave.mix};
  g_wave.active.store(1, std::memory_order_release);
  SnDebug_LogMsg(instance, "wave-renderer module%s...", requested ? " (SB16 filter)" : "");
  return 0;
}

// The output thread may still be pulling samples (a terminate command stops
// the system while it renders): only the producer stops here. The ring and
// the consumer's state are reset by the next start, before any output runs.
void SnWaveRenderer_Deinit(void) {
  g_wave.active.store(0, std::memory_order_release);
  g_wave.produce_acquired = 0;
}

int32_t SnWaveRenderer_WaveRate(void) { return g_wave.wave_rate; }
int32_t SnWaveRenderer_UpsampleRatio(void) { return g_wave.ratio; }

SnWaveFrame* SnWaveRenderer_AcquireProduceFrame(void) {
  if (!g_wave.active.load(std::memory_order_acquire) || g_wave.fill.load(std::memory_order_acquire) > 2) return nullptr;
  g_wave.produce_acquired = 1;
  g_wave.frame.data = g_wave.ring[g_wave.produce_index];
  g_wave.frame.mix = g_wave.mix;
  return &g_wave.frame;
}

void SnWaveRenderer_CommitProduceFrame(void) {
  if (!g_wave.active.load(std::memory_order_acquire) || !g_wave.produce_acquired) return;
  g_wave.produce_acquired = 0;
  g_wave.produce_index = (g_wave.produce_index + 1) % SN_WAVE_RING_FRAMES;
  g_wave.fill.fetch_add(1, std::memory_order_release);
}

int32_t SnWaveRenderer_FillCount(void) { return g_wave.fill.load(std::memory_order_acquire); }

void SnWaveRenderer_PullSamples(SonaryInstance*, float* buffer, int32_t frames) {
  if (!buffer || frames < 1 || !g_wave.active.load(std::memory_order_acquire)) return;
  int32_t requested = g_wave.filter_requested.load(std::memory_order_acquire);
  for (int32_t i = 0; i < frames; ++i) {
    if (requested != g_wave.filter_applied) {
      g_wave.filter_applied = requested;
      ClearHistory();
    }
    if (g_wave.repeats <= 0) TakeSample();
    --g_wave.repeats;
    float out[2] = {g_wave.held[0], g_wave.held[1]};
    if (g_wave.filter_applied) Filter(out);
    buffer[2 * i] += out[0];
    buffer[2 * i + 1] += out[1];
  }
}

int32_t SnWaveRenderer_FilterTaps(float* centre, int32_t* index, float* value, int32_t capacity) {
  if (centre) *centre = g_wave.centre;
  for (int32_t t = 0; t < g_wave.tap_count && t < capacity; ++t) {
    if (index) index[t] = g_wave.tap_index[t];
    if (value) value[t] = g_wave.tap_value[t];
  }
  return g_wave.tap_count;
}

int32_t SnWaveRenderer_FilterRequested(void) { return g_wave.filter_requested.load(std::memory_order_acquire); }

void sonary_mix_s16(SonaryInstance* instance, int16_t* buffer, int32_t frames) {
  if (!buffer || frames < 1) return;
  if (!instance) {
    memset(buffer, 0, sizeof(int16_t) * 2 * (size_t)frames);
    return;
  }
  for (int32_t done = 0; done < frames;) {
    int32_t n = frames - done < kChunkFrames ? frames - done : kChunkFrames;
    MixChunk(instance, g_wave.chunk, n);
    for (int32_t i = 0; i < 2 * n; ++i) {
      float x = g_wave.chunk[i];
      buffer[2 * done + i] = x > 1.0f ? 32767 : x < -1.0f ? -32767 : (int16_t)(x * 32767.0f);
    }
    done += n;
  }
}

void sonary_mix_f32(SonaryInstance* instance, float* buffer, int32_t frames) {
  if (!buffer || frames < 1) return;
  if (!instance) {
    memset(buffer, 0, sizeof(float) * 2 * (size_t)frames);
    return;
  }
  for (int32_t done = 0; done < frames;) {
    int32_t n = frames - done < kChunkFrames ? frames - done : kChunkFrames;
    MixChunk(instance, buffer + 2 * done, n);
    done += n;
  }
}

int32_t sonary_set_wave_output_filter(SonaryInstance* instance, int32_t on) {
  if (!instance || on < 0 || on > 1) return -1;
  g_wave.filter_requested.store(on == 1 && g_wave.ratio > 1 ? 1 : 0, std::memory_order_release);
  return 0;
}
