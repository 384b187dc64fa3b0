// The music system's one instance record, holding the state of all of its
// modules, with the creation settings and the host table it was made with.
#pragma once
#include <cstdint>

#include "sonary/core/fades.h"
#include "sonary/core/groups.h"
#include "sonary/core/kestra.h"
#include "sonary/core/midi.h"
#include "sonary/core/players.h"
#include "sonary/core/seq.h"
#include "sonary/core/slots.h"
#include "sonary/core/sustain.h"
#include "sonary/core/triggers.h"
#include "sonary/core/types.h"

struct SonarySettings {
  int32_t output_rate;       // below 1: 44,100
  int32_t wave_rate_select;  // nonzero 22,050 Hz digital sounds, 0 11,025 Hz
  int32_t wave_mix_count;    // 1..16, else 4
  int32_t timing_mode;       // 0: 8,000 us ticks and two players; else 3,433 us and eight
  int32_t sb16_filter;       // 1: the wave renderer's low-pass filter is on
};

struct SonaryBufferInfo {
  uint8_t* buffer;
  uint32_t size;
  uint32_t load_bytes;
  uint32_t low_water;
};

struct SonaryHost {
  const uint8_t* (*sound_address)(SonarySoundId sound);
  int64_t (*seek)(SonarySoundId sound, int64_t offset, int32_t origin);  // origin 0 start, 2 end
  int64_t (*read)(SonarySoundId sound, void* destination, int64_t count);
  const SonaryBufferInfo* (*buffer_info)(int64_t buffer_id);
  SonaryLogFn log;
  void* log_context;
  int64_t (*sound_size)(SonarySoundId sound);
  void* unused;
};

struct SonaryInstance {
  SnKestraLibrary library;
  SonarySettings settings;
  int32_t initialised;
  int32_t pause_count;
  int32_t ducking_factor;  // 0..128
  int32_t tick_accumulator;
  int32_t accumulator_60hz;
  int32_t accumulator_10hz;
  SonaryLogFn log;
  void* log_context;
  // Runs opcode 0..29 with argument words args[0..9]: the public calls'
  // opcode table, set at creation, through which triggers and deferred
  // commands replay those calls.
  int64_t (*run_opcode)(SonaryInstance* instance, int32_t opcode, const int64_t* args);
  // The sequencer's two calls up, set at creation: a track that ends (or
  // cannot be read) stops its player, and the game's formats' SysEx
  // commands, which move, stop and retune players.
  void (*stop_player)(SonaryInstance* instance, SnPlayer* player);
  void (*game_sysex)(SonaryInstance* instance, SnSequencer* record, const uint8_t* message, int32_t length);
  SnGroupState groups;
  SnFadeState fades;
  SnTriggerState triggers;
  SnMidiState midi;
  SnPlayerState players;
  SnSlotState slots;
  SnSustainState sustain;
  SnSeqState seq;
  SonaryHost host;
};
