// The MIDI back-end interface: the table of twenty slots every synthesis back
// end fills (a null slot means "not supported"), and the two single-producer
// single-consumer event rings that carry events from the main thread to the
// output thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "sonary/core/types.h"

// The first member of every back end's own record.
struct SonaryMidiBackend {
  int (*open)(SonaryMidiBackend* self, int rate, SonaryLogFn log, void* log_context);
  int (*close)(SonaryMidiBackend* self);
  void (*release)(SonaryMidiBackend* self);
  void (*program_change)(SonaryMidiBackend* self, int channel, int program);
  void (*note_on)(SonaryMidiBackend* self, int channel, int note, int velocity);
  void (*note_off)(SonaryMidiBackend* self, int channel, int note);
  void (*control_change)(SonaryMidiBackend* self, int channel, int controller, int value);
  void (*pitch_bend)(SonaryMidiBackend* self, int channel, int value);    // 0..16,383
  void (*render_float)(SonaryMidiBackend* self, float* out, int frames);  // frames x 2 interleaved
  void (*instrument)(SonaryMidiBackend* self, int channel, const uint8_t* bytes, int count);
  void (*sysex)(SonaryMidiBackend* self, const uint8_t* bytes, int count);
  void (*roland_program)(SonaryMidiBackend* self, int part, int program);
  void (*roland_instrument)(SonaryMidiBackend* self, int part, const uint8_t* bytes, int count);
  void (*roland_select)(SonaryMidiBackend* self, int channel, int part);
  void (*roland_edit)(SonaryMidiBackend* self, int part, int channel, int offset, const uint8_t* bytes, int count);
  void (*roland_bend)(SonaryMidiBackend* self, int channel, int bend);
  void (*service)(SonaryMidiBackend* self);
  void (*bend)(SonaryMidiBackend* self, int channel, int bend);
  // Clears the table, then sets in entry k the bit of each masked channel on which note k sounds.
  void (*notes)(SonaryMidiBackend* self, uint32_t channel_mask, uint32_t* table128);
  int output;  // output channels offered; 0 means 15
};

enum : int32_t {
  SONARY_EVENT_PROGRAM = 0,
  SONARY_EVENT_NOTE_ON = 1,
  SONARY_EVENT_NOTE_OFF = 2,
  SONARY_EVENT_CONTROL = 3,
  SONARY_EVENT_PITCH_BEND = 4,
};

struct SonaryMidiEvent {
  uint16_t value;  // the pitch-bend value
  uint8_t kind;    // SONARY_EVENT_*; readers skip kinds above 4
  uint8_t channel;
  uint8_t data1;  // program, note or controller
  uint8_t data2;  // velocity or controller value
};

struct SonaryDriverEvent {
  uint16_t length;
  uint16_t value;
  uint8_t kind;
  uint8_t channel;
  uint8_t data1;
  uint8_t data2;
  uint8_t payload[256];
};

enum : uint32_t { SONARY_RING_SLOTS = 4096 };

// Counters only grow; slot = counter modulo the ring size; full when
// write - read reaches the size. Only the producer stores `write`, only the
// consumer stores `read`; both are atomics with release stores and acquire
// loads, so the slot contents a counter publishes are visible with it.
// `overflow` is set by the producer when the ring is full (events are then
// dropped until the consumer clears it).
// The read counter starts a cache line of its own, away from the write
// counter, so the two threads do not contend for one line.
struct SonaryMidiEventRing {
  std::atomic<uint32_t> write;
  alignas(64) std::atomic<uint32_t> read;
  std::atomic<int32_t> overflow;
  SonaryMidiEvent slots[SONARY_RING_SLOTS];
};

struct SonaryDriverEventRing {
  std::atomic<uint32_t> write;
  std::atomic<uint32_t> read;
  std::atomic<int32_t> overflow;
  SonaryDriverEvent slots[SONARY_RING_SLOTS];
};

// Producer side (main thread): 1 when queued, 0 when dropped because the
// ring is full or its overflow flag is still set.
int SnBackend_PushMidiEvent(SonaryMidiEventRing* ring, const SonaryMidiEvent* event);
int SnBackend_PushDriverEvent(SonaryDriverEventRing* ring, const SonaryDriverEvent* event);

// Consumer side (output thread): 1 and the oldest event, or 0 when empty.
int SnBackend_PopMidiEvent(SonaryMidiEventRing* ring, SonaryMidiEvent* out);
int SnBackend_PopDriverEvent(SonaryDriverEventRing* ring, SonaryDriverEvent* out);

// Consumer side: 1 when the producer reported an overflow.
int SnBackend_MidiOverflowed(const SonaryMidiEventRing* ring);
int SnBackend_DriverOverflowed(const SonaryDriverEventRing* ring);

// Consumer side: drops every queued event and clears the overflow flag (the
// recovery of the back ends that reset their synthesizer after an overflow).
void SnBackend_DiscardMidiEvents(SonaryMidiEventRing* ring);
void SnBackend_DiscardDriverEvents(SonaryDriverEventRing* ring);

// Both sides, for a ring nobody uses yet.
void SnBackend_ResetMidiRing(SonaryMidiEventRing* ring);
void SnBackend_ResetDriverRing(SonaryDriverEventRing* ring);
