/*
 * Mixes one wave frame at a time through the single shared state g_mixer. SnMixer_Init must come
 * first, since it builds the tables that the other steps index. For each frame, prepare stores the
 * two pointers and clears the sums, each track then adds its bytes through a curve row, and the
 * write step maps the sums to bytes, commits the frame and forgets the pointers. A null frame
 * pointer means nothing is prepared, and the add and write steps then do nothing.
 */
#include "sonary/digital/mixer.h"

#include <cmath>
#include <cstring>

#include "sonary/core/instance.h"
#include "sonary/digital/wave_renderer.h"

namespace {

constexpr int32_t kOutputSpan = 2048;  // 128 x the largest mix count

struct SnMixerState {
  int8_t curves[SN_MIXER_LEVELS][256];
  uint8_t pan[SN_MIXER_LEVELS][SN_MIXER_PAN_POSITIONS];
  int32_t mix_count;
  uint8_t output[2 * kOutputSpan];  // index sum + kOutputSpan
  SnWaveFrame* frame;
  int16_t* mix;
  bool tables_built;
};

SnMixerState g_mixer;

// Rows follow (s - 128) x level / 16, rounded towards zero and kept within
// -(8 x level - 1)..8 x level - 1 so that quiet rows stay symmetric; row 16
// is the sample itself.
void BuildCurvesAndPan() {
  for (int32_t level = 0; level < SN_MIXER_LEVELS; ++level) {
    for (int32_t s = 0; s < 256; ++s) {
      int32_t value = s - 128;
      if (level < 16) {
        value = (int32_t)((s - 128) * level / 16);
        // At level 4, sample 0 gives -128 x 4 / 16 = -32 and sample 255 gives 31, so the limit of
        // 31 pulls the low end in to -31.
        int32_t limit = level == 0 ? 0 : 8 * level - 1;
        value = value < -limit ? -limit : value > limit ? limit : value;
      }
      g_mixer.curves[level][s] = (int8_t)value;
    }
    // A quarter sine, so that loudness stays about even across the pan range: at level 16,
    // position 16 gives 16, position 0 gives 0 and the centre, 8, gives 11 for both sides.
    for (int32_t k = 0; k < SN_MIXER_PAN_POSITIONS; ++k)
      g_mixer.pan[level][k] = (uint8_t)std::floor(level * std::sin(M_PI * k / 32.0) + 0.5);
  }
  g_mixer.tables_built = true;
}

// Fills the table from the middle outwards, with out[x] and out[-x - 1] adding up to 255. Small
// sums pass nearly unchanged and larger ones are squeezed: with a = 4, sum 1 gives 129, sum 100
// gives 191 and sum 511 gives 255. With a = 1 the table is linear.
void BuildOutputTable(int32_t a) {
  memset(g_mixer.output, 0, kOutputSpan);
  memset(g_mixer.output + kOutputSpan, 255, kOutputSpan);
  uint8_t* out = g_mixer.output + kOutputSpan;
  out[0] = 128;
  out[-1] = 127;
  for (int64_t x = 1; x <= 128 * a - 1; ++x) {
    int64_t f = ((32512 * a * x) / (128 * a - 1 + (a - 1) * (x - 1)) + 128) >> 8;
    out[x] = (uint8_t)(128 + f);
    out[-x - 1] = (uint8_t)(127 - f);
  }
  g_mixer.mix_count = a;
}

// Volumes 1..7 give level 1, 8..15 give 2 and 120..127 give 16, so only volume 0 or below is
// silent.
int32_t Level(int32_t volume) {
  if (volume <= 0) return 0;
  int32_t level = (volume >> 3) + 1;
  return level > 16 ? 16 : level;
}

}  // namespace

int32_t SnMixer_Init(SonaryInstance* instance) {
  if (!g_mixer.tables_built) BuildCurvesAndPan();
  int32_t a = instance ? instance->settings.wave_mix_count : 4;
  BuildOutputTable(a < 1 || a > 16 ? 4 : a);
  SnMixer_Reset();
  return 0;
}

int32_t SnMixer_prepareDigitalOutput(SnWaveFrame* frame, int16_t* mix) {
  if (!frame || !mix) return -1;
  g_mixer.frame = frame;
  g_mixer.mix = mix;
  memset(mix, 0, sizeof(int16_t) * SN_WAVE_FRAME_BYTES);
  return 0;
}

void SnMixer_audioProcessFrame(const uint8_t* source, int32_t count, int32_t full_rate, int32_t offset, int32_t volume,
                               int32_t pan) {
  SnWaveFrame* frame = g_mixer.frame;
  if (!frame || !source || count <= 0 || offset < 0) return;
  int32_t level = Level(volume);
  int32_t repeat = full_rate == 1 ? 1 : 2;
  int32_t channels = frame->channels == 2 ? 2 : 1;
  int32_t end = frame->samples * channels;
  int32_t at = offset * channels;
  if (channels == 1) {
    const int8_t* curve = g_mixer.curves[level];
    for (int32_t i = 0; i < count; ++i)
      for (int32_t r = 0; r < repeat && at < end; ++r, ++at)
        g_mixer.mix[at] = (int16_t)(g_mixer.mix[at] + curve[source[i]]);
    return;
  }
  // The extra step above 64 lets 127 reach position 16 (15 + 1), while 64 alone lands on the
  // centre, 8. Without it the right side would stop at 15.
  int32_t k = pan <= 64 ? pan >> 3 : (pan >> 3) + 1;
  k = k < 0 ? 0 : k > 16 ? 16 : k;
  int32_t left_row = g_mixer.pan[level][16 - k];
  int32_t right_row = g_mixer.pan[level][k];
  if (frame->stereo != 1) {
    int32_t swap = left_row;
    left_row = right_row;
    right_row = swap;
  }
  const int8_t* left = g_mixer.curves[left_row];
  const int8_t* right = g_mixer.curves[right_row];
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t r = 0; r < repeat && at + 1 < end; ++r, at += 2) {
      g_mixer.mix[at] = (int16_t)(g_mixer.mix[at] + left[source[i]]);
      g_mixer.mix[at + 1] = (int16_t)(g_mixer.mix[at + 1] + right[source[i]]);
    }
  }
}

int32_t SnMixer_audioWriteToDriver(void) {
  SnWaveFrame* frame = g_mixer.frame;
  if (!frame) return -1;
  // Converts the whole buffer, so places no track reached hold sum 0 and become 128, the unsigned
  // midpoint.
  for (int32_t i = 0; i < SN_WAVE_FRAME_BYTES; ++i) frame->data[i] = SnMixer_Output(g_mixer.mix[i]);
  SnWaveRenderer_CommitProduceFrame();
  SnMixer_Reset();
  return 0;
}

void SnMixer_Reset(void) {
  g_mixer.frame = nullptr;
  g_mixer.mix = nullptr;
}

int32_t SnMixer_Curve(int32_t level, uint8_t sample) {
  if (!g_mixer.tables_built) BuildCurvesAndPan();
  return level < 0 || level > 16 ? 0 : g_mixer.curves[level][sample];
}

int32_t SnMixer_PanRow(int32_t level, int32_t position) {
  if (!g_mixer.tables_built) BuildCurvesAndPan();
  if (level < 0 || level > 16 || position < 0 || position > 16) return 0;
  return g_mixer.pan[level][position];
}

// A crossfading stream switch adds a second source to its track, so sums may
// pass the table's range: they are held at the table's ends.
uint8_t SnMixer_Output(int32_t sum) {
  // With four tracks the range is -512..511. The test precedes the lookup because a sum beyond
  // kOutputSpan would index outside the table.
  int32_t low = -128 * g_mixer.mix_count, high = 128 * g_mixer.mix_count - 1;
  if (sum < low) return 0;
  if (sum > high) return 255;
  return g_mixer.output[sum + kOutputSpan];
}
