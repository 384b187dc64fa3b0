// Mixing cost: 32 voices rendered for one second of output per iteration.
// The "realtime" counter is seconds of audio mixed per second of wall time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ostrel/audio/audio_mixer.h"

static void MixThirtyTwoVoices(benchmark::State& state) {
  if (!Ostrel_AudioInitWithoutDevice()) {
    state.SkipWithError("the mixer did not start");
    return;
  }
  // A mono 22,050 Hz clip and a stereo 48,000 Hz clip, half a second each.
  std::vector<int16_t> mono(11025), stereo(2 * 24000);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = (int16_t)(8000 * std::sin(0.05 * (double)i));
  for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = (int16_t)(6000 * std::sin(0.031 * (double)i));
  OstrelAudioClip clips[2] = {
      Ostrel_AudioClipCreate(mono.data(), 11025, 22050, 1, OSTREL_AUDIO_FORMAT_S16),
      Ostrel_AudioClipCreate(stereo.data(), 24000, 48000, 2, OSTREL_AUDIO_FORMAT_S16),
  };
  OstrelAudioListener listener = {{0, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0}};
  Ostrel_AudioSetListener(&listener);
  for (int i = 0; i < 32; ++i) {
    OstrelAudioClip clip = clips[i % 2];
    float pitch = 0.75f + 0.02f * (float)i;
    if (i % 4 == 3) {
      float position[3] = {(float)(i - 16), 0.0f, -5.0f};
      Ostrel_AudioVoicePlay3D(clip, 0.1f, pitch, 1, position, 1.0f, 100.0f);
    } else {
      Ostrel_AudioVoicePlay(clip, 0.1f, (float)(i % 5) * 0.5f - 1.0f, pitch, 1);
    }
  }
  std::vector<int16_t> output(2 * OSTREL_AUDIO_RATE);
  for (auto _ : state) {
    Ostrel_AudioRender(output.data(), OSTREL_AUDIO_RATE);
    benchmark::DoNotOptimize(output.data());
  }
  state.counters["realtime"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  Ostrel_AudioShutdown();
}
BENCHMARK(MixThirtyTwoVoices)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
