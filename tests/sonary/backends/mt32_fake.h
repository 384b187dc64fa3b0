// A recording MT-32 synthesizer for the tests of everything that drives the
// MT-32 synthesizer interface: ROM files by path with the results the fake
// answers for them, and every message it takes. Bind kFakeOps with
// SnMt32Synth_Bind after pointing g_fake at a FakeMt32.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sonary/backends/mt32_synth.h"

namespace vantis_test::mt32 {

constexpr float kFakeMt32Sound = 0.5f;  // what the fake synthesizer renders

// A recording MT-32 synthesizer: every message it takes, with the number of
// frames rendered before it arrived.
struct SentMessage {
  int64_t frame;
  std::vector<uint8_t> bytes;
};

struct FakeMt32 {
  bool refuse_context = false;
  int created = 0, freed = 0, opened = 0, closed = 0;
  std::map<std::string, int32_t> roms;  // add_rom_file results by path
  int32_t open_result = 0;
  uint32_t queue_size = 0;
  double rate = 0;
  int64_t rendered = 0;
  int refuse_after = -1;  // messages taken before the next ones are refused
  std::vector<SentMessage> sent;
};

inline FakeMt32* g_fake = nullptr;

inline bool Take(std::vector<uint8_t> bytes) {
  if (g_fake->refuse_after >= 0 && (int)g_fake->sent.size() >= g_fake->refuse_after) return false;
  g_fake->sent.push_back({g_fake->rendered, std::move(bytes)});
  return true;
}

inline const SnMt32SynthOps kFakeOps = {
    [](void) -> void* {
      if (g_fake->refuse_context) return nullptr;
      ++g_fake->created;
      return g_fake;
    },
    [](void*) { ++g_fake->freed; },
    [](void*, const char* path) -> int32_t {
      auto it = g_fake->roms.find(path);
      return it == g_fake->roms.end() ? SN_MT32_ROM_FILE_NOT_FOUND : it->second;
    },
    [](void*, uint32_t events) { g_fake->queue_size = events; },
    [](void*, double rate) { g_fake->rate = rate; },
    [](void*) -> int32_t {
      ++g_fake->opened;
      return g_fake->open_result;
    },
    [](void*) { ++g_fake->closed; },
    [](void*, uint32_t message) -> int32_t {
      std::vector<uint8_t> bytes = {(uint8_t)message, (uint8_t)(message >> 8), (uint8_t)(message >> 16)};
      if ((bytes[0] & 0xF0) == 0xC0) bytes.pop_back();  // program change has one data byte
      return Take(bytes) ? 0 : 1;
    },
    [](void*, const uint8_t* bytes, uint32_t count) -> int32_t {
      return Take(std::vector<uint8_t>(bytes, bytes + count)) ? 0 : 1;
    },
    [](void*, float* out, uint32_t frames) {
      for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = kFakeMt32Sound;
      g_fake->rendered += frames;
    },
};

}  // namespace vantis_test::mt32
