// FM synthesis cost: all 18 channels of the chip keyed with a typical
// instrument (a modulated sine pair with vibrato on the carrier, in OPL3 mode,
// spread over both sides), one second at 48,000 Hz per iteration. The
// "realtime" counter is seconds of audio made per second of wall time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sonary/synth/opl3.h"

// All 18 channels keyed, at 48,000 Hz; null when the chip stays silent.
static std::unique_ptr<SnOpl3Chip> KeyedChip() {
  auto chip = std::make_unique<SnOpl3Chip>();
  SnOpl3_Reset(chip.get(), 48000);
  SnOpl3_WriteRegister(chip.get(), 0x105, 1);
  SnOpl3_WriteRegister(chip.get(), 0x01, 0x20);
  for (uint32_t c = 0; c < SN_OPL3_CHANNELS; ++c) {
    uint32_t i = c % 9;
    uint16_t bank = (uint16_t)((c / 9) * 0x100);
    uint16_t mod = (uint16_t)(bank + (i / 3) * 8 + i % 3), car = (uint16_t)(mod + 3);
    const uint8_t values[2][5] = {{0x21, 0x1A, 0xF2, 0x53, 0x00}, {0x61, 0x00, 0xF3, 0x24, 0x00}};
    for (int o = 0; o < 2; ++o) {
      uint16_t base = o ? car : mod;
      SnOpl3_WriteRegister(chip.get(), (uint16_t)(0x20 + base), values[o][0]);
      SnOpl3_WriteRegister(chip.get(), (uint16_t)(0x40 + base), values[o][1]);
      SnOpl3_WriteRegister(chip.get(), (uint16_t)(0x60 + base), values[o][2]);
      SnOpl3_WriteRegister(chip.get(), (uint16_t)(0x80 + base), values[o][3]);
      SnOpl3_WriteRegister(chip.get(), (uint16_t)(0xE0 + base), values[o][4]);
    }
    uint16_t ch = (uint16_t)(bank + i);
    SnOpl3_WriteRegister(chip.get(), (uint16_t)(0xC0 + ch), (uint8_t)((c & 1 ? 0x10 : 0x20) | 0x0C));
    uint32_t fnumber = 0x158 + 17 * c;
    SnOpl3_WriteRegister(chip.get(), (uint16_t)(0xA0 + ch), (uint8_t)(fnumber & 0xFF));
    SnOpl3_WriteRegister(chip.get(), (uint16_t)(0xB0 + ch), (uint8_t)(0x20 | ((3 + c % 3) << 2) | (fnumber >> 8)));
  }
  std::vector<int16_t> output(2 * 4800);
  SnOpl3_GenerateStream(chip.get(), output.data(), 4800);
  int peak = 0;
  for (int16_t v : output) peak = std::max(peak, std::abs((int)v));
  if (peak < 1000) return nullptr;
  return chip;
}

static void Opl3EighteenChannels(benchmark::State& state) {
  auto chip = KeyedChip();
  if (!chip) {
    state.SkipWithError("the keyed channels are silent");
    return;
  }
  std::vector<int16_t> output(2 * 48000);
  for (auto _ : state) {
    SnOpl3_GenerateStream(chip.get(), output.data(), 48000);
    benchmark::DoNotOptimize(output.data());
  }
  state.counters["realtime"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Opl3EighteenChannels)->Unit(benchmark::kMillisecond);

// The same one frame per call, as a back end that writes between frames does.
static void Opl3EighteenChannelsFrameByFrame(benchmark::State& state) {
  auto chip = KeyedChip();
  if (!chip) {
    state.SkipWithError("the keyed channels are silent");
    return;
  }
  std::vector<int16_t> output(2 * 48000);
  for (auto _ : state) {
    for (size_t i = 0; i < 48000; ++i) SnOpl3_GenerateResampled(chip.get(), &output[2 * i]);
    benchmark::DoNotOptimize(output.data());
  }
  state.counters["realtime"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Opl3EighteenChannelsFrameByFrame)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
