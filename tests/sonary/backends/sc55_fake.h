// A fake SC-55 synthesizer kit for the tests of everything that drives the
// kit interface: folders of ROM sets by path with the answers the kit gives
// for them, and emulators that record their calls and MIDI and emit a known
// signal. Bind kFakeKit with SnSc55Synth_Bind after pointing g_kit at a FakeKit.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sonary/backends/sc55_synth.h"

namespace vantis_test::sc55 {

// A folder of ROM files as the fake kit sees it.
struct FakeFolder {
  int32_t first_result = SN_SC55_ROMSET_NOT_FOUND;  // the kit's own request
  int32_t first_kind = SN_SC55_KIND_MK2;
  std::set<std::string> resolving;  // set names whose files are here
  std::set<std::string> complete;   // of those, the complete ones
  bool load_fails = false;
  bool unreadable = false;
};

struct FakeSet {
  std::string name;  // resolved name, or "mk2" from the first request
  int32_t kind = SN_SC55_KIND_MK2;
  bool loaded = false;
  const FakeFolder* folder = nullptr;
};

// The emulator: one frame every `steps_per_frame` steps (or `burst` frames
// per step), a sine of `frequency` Hz on the left and a constant on the right.
struct FakeEmulator {
  int64_t steps = 0;
  int64_t frames = 0;
  SnSc55SampleFn callback = nullptr;
  void* context = nullptr;
  std::vector<std::string> calls;
  std::vector<std::vector<uint8_t>> midi;
};

struct FakeKit {
  std::map<std::string, FakeFolder> folders;
  std::vector<std::string> resolved_names;  // every name asked, in order
  bool refuse_set = false;
  int sets = 0, sets_freed = 0;
  // Emulator behaviour.
  bool refuse_emulator = false, init_fails = false, load_fails = false;
  int32_t output_rate = 32000;
  int steps_per_frame = 3;
  int burst = 0;
  double frequency = 1000.0;
  int32_t right = 1 << 27;  // 0.25 after scaling
  int emulators = 0, emulators_freed = 0;
  FakeEmulator* last = nullptr;
  std::vector<std::vector<uint8_t>> destroyed_midi;  // what the last destroyed emulator heard
};

inline FakeKit* g_kit = nullptr;

inline void Emit(FakeEmulator* e) {
  if (!e->callback) {
    ++e->frames;
    return;
  }
  double t = (double)e->frames / g_kit->output_rate;
  int32_t left = (int32_t)std::lround(std::sin(2 * M_PI * g_kit->frequency * t) * (double)(1 << 28));
  ++e->frames;
  e->callback(e->context, left, g_kit->right);
}

inline const SnSc55SynthOps kFakeKit = {
    [](void) -> void* {
      if (g_kit->refuse_set) return nullptr;
      ++g_kit->sets;
      return new FakeSet();
    },
    [](void* set) {
      ++g_kit->sets_freed;
      delete static_cast<FakeSet*>(set);
    },
    [](void* set, const char* directory, const char* name, char* detail, size_t size) -> int32_t {
      auto it = g_kit->folders.find(directory);
      if (it == g_kit->folders.end()) return SN_SC55_ROMSET_NOT_FOUND;
      if (it->second.unreadable) {
        std::snprintf(detail, size, "read failed");
        return SN_SC55_ROMSET_READ_ERROR;
      }
      FakeSet* s = static_cast<FakeSet*>(set);
      s->folder = &it->second;
      if (it->second.first_result == SN_SC55_ROMSET_OK) {
        s->name = name;
        s->kind = it->second.first_kind;
        s->loaded = true;
      }
      return it->second.first_result;
    },
    [](void* set, const char* directory, const char* name) -> int32_t {
      g_kit->resolved_names.push_back(name);
      FakeSet* s = static_cast<FakeSet*>(set);
      auto it = g_kit->folders.find(directory);
      if (it == g_kit->folders.end() || !it->second.resolving.count(name)) return 0;
      s->name = name;
      s->kind = std::strncmp(name, "mk2", 3) == 0 ? SN_SC55_KIND_MK2 : SN_SC55_KIND_MK1;
      s->folder = &it->second;
      return 1;
    },
    [](const void* set) -> int32_t {
      const FakeSet* s = static_cast<const FakeSet*>(set);
      return s->folder && s->folder->complete.count(s->name) ? 1 : 0;
    },
    [](void* set, char*, size_t) -> int32_t {
      FakeSet* s = static_cast<FakeSet*>(set);
      if (s->folder->load_fails) return SN_SC55_ROMSET_LOAD_FAILED;
      s->loaded = true;
      return SN_SC55_ROMSET_OK;
    },
    [](const void* set) -> int32_t { return static_cast<const FakeSet*>(set)->kind; },
    [](int32_t code) -> const char* { return code == 1 ? "Directory unreadable" : "Kit error"; },
    [](void) -> void* {
      if (g_kit->refuse_emulator) return nullptr;
      ++g_kit->emulators;
      g_kit->last = new FakeEmulator();
      return g_kit->last;
    },
    [](void* e) {
      ++g_kit->emulators_freed;
      g_kit->destroyed_midi = static_cast<FakeEmulator*>(e)->midi;
      if (g_kit->last == e) g_kit->last = nullptr;
      delete static_cast<FakeEmulator*>(e);
    },
    [](void* e) -> int32_t {
      static_cast<FakeEmulator*>(e)->calls.push_back("init");
      return g_kit->init_fails ? -1 : 0;
    },
    [](void* e, const void* set) -> int32_t {
      const FakeSet* s = static_cast<const FakeSet*>(set);
      static_cast<FakeEmulator*>(e)->calls.push_back("load " + s->name + (s->loaded ? "" : " (not loaded)"));
      return g_kit->load_fails ? -1 : 0;
    },
    [](void* e) { static_cast<FakeEmulator*>(e)->calls.push_back("reset"); },
    [](void* e) { static_cast<FakeEmulator*>(e)->calls.push_back("pcm option"); },
    [](void* e, int32_t type) {
      static_cast<FakeEmulator*>(e)->calls.push_back("system reset " + std::to_string(type));
    },
    [](void* emulator, uint32_t steps) {
      FakeEmulator* e = static_cast<FakeEmulator*>(emulator);
      if (!e->callback) {
        // Start-up: no one listens yet.
        e->calls.push_back("step " + std::to_string(steps));
        e->steps += steps;
        return;
      }
      for (uint32_t i = 0; i < steps; ++i) {
        ++e->steps;
        if (g_kit->burst > 0) {
          for (int n = 0; n < g_kit->burst; ++n) Emit(e);
        } else if (e->steps % g_kit->steps_per_frame == 0) {
          Emit(e);
        }
      }
    },
    [](void* emulator, SnSc55SampleFn callback, void* context) {
      FakeEmulator* e = static_cast<FakeEmulator*>(emulator);
      e->calls.push_back("callback");
      e->callback = callback;
      e->context = context;
    },
    [](void* e) -> int32_t {
      static_cast<FakeEmulator*>(e)->calls.push_back("rate");
      return g_kit->output_rate;
    },
    [](void* e, const uint8_t* bytes, size_t count) {
      static_cast<FakeEmulator*>(e)->midi.emplace_back(bytes, bytes + count);
    },
};

}  // namespace vantis_test::sc55
