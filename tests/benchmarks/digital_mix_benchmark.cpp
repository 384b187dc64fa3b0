// The music system's output path: one second of 44,100 Hz output per
// iteration, rendered in the output thread's blocks of 256 frames, with the
// clock advanced in step and eight looping digital tracks mixed (no MIDI back
// end, so the back end's share is silence). The "realtime" counter is
// seconds of audio rendered per second of wall time.
#include <benchmark/benchmark.h>

#include <vector>

#include "sonary/core/clock.h"
#include "sonary/core/commands.h"
#include "sonary/core/instance.h"
#include "sonary/core/wave.h"
#include "sonary/digital/digital.h"
#include "sonary/digital/wave_renderer.h"
#include "support/voc_writer.h"

namespace {

std::vector<std::vector<uint8_t>> g_sounds;

const uint8_t* SoundAddress(SonarySoundId sound) {
  return sound >= 1 && sound <= g_sounds.size() ? g_sounds[sound - 1].data() : nullptr;
}

int64_t SoundSize(SonarySoundId sound) {
  return sound >= 1 && sound <= g_sounds.size() ? (int64_t)g_sounds[sound - 1].size() : 0;
}

}  // namespace

static void MixEightDigitalTracks(benchmark::State& state) {
  SnDigital_Bind();
  g_sounds.clear();
  for (int i = 0; i < 8; ++i) {
    std::vector<uint8_t> samples(30000);
    for (size_t j = 0; j < samples.size(); ++j) samples[j] = (uint8_t)(128 + ((j * (i + 3)) % 97) - 48);
    vantis_test::VocWriter voc;
    voc.Data(i % 2 ? vantis_test::VOC_RATE_11K : vantis_test::VOC_RATE_22K, samples).Terminator();
    g_sounds.push_back(voc.Bytes());
  }
  SonaryHost host = {};
  host.sound_address = SoundAddress;
  host.sound_size = SoundSize;
  SonarySettings settings = {44100, 1, 8, 1, 1};
  SonaryInstance* instance = sonary_create(&host, &settings, nullptr);
  if (!instance) {
    state.SkipWithError("the music system did not start");
    return;
  }
  for (SonarySoundId sound = 1; sound <= 8; ++sound) {
    sonary_start_wave(instance, sound, 64, 1);
    sonary_set_param(instance, sound, SONARY_PARAM_PAN, (int32_t)(sound * 15));
  }
  std::vector<int16_t> block(2 * 256);
  const int32_t block_us = 256 * 1000000 / 44100;
  for (auto _ : state) {
    for (int32_t done = 0; done < 44100; done += 256) {
      sonary_advance(instance, block_us);
      sonary_mix_s16(instance, block.data(), 256);
      benchmark::DoNotOptimize(block.data());
    }
  }
  state.counters["realtime"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  sonary_destroy(instance);
  SnWave_Bind(nullptr);
}
BENCHMARK(MixEightDigitalTracks)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
