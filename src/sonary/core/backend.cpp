/*
 * Implements both event rings with one set of templates, so MIDI and driver events follow the same
 * rules. The producer writes a slot and then publishes it through the write counter; the consumer
 * copies it out and then frees it through the read counter.
 */
#include "sonary/core/backend.h"

namespace {

template <typename Ring, typename Event>
int Push(Ring* ring, const Event* event) {
  if (!ring || !event) return 0;
  if (ring->overflow.load(std::memory_order_acquire)) return 0;
  uint32_t write = ring->write.load(std::memory_order_relaxed);  // only we store it
  uint32_t read = ring->read.load(std::memory_order_acquire);
  // Unsigned subtraction survives wrap-around: write 2 and read 4294967294 give 4 queued events.
  // Slots stay in sequence too, because 4096 divides 2^32.
  if (write - read >= SONARY_RING_SLOTS) {
    ring->overflow.store(1, std::memory_order_release);
    return 0;
  }
  ring->slots[write % SONARY_RING_SLOTS] = *event;
  ring->write.store(write + 1, std::memory_order_release);
  return 1;
}

template <typename Ring, typename Event>
int Pop(Ring* ring, Event* out) {
  if (!ring || !out) return 0;
  uint32_t read = ring->read.load(std::memory_order_relaxed);  // only we store it
  uint32_t write = ring->write.load(std::memory_order_acquire);
  if (read == write) return 0;
  *out = ring->slots[read % SONARY_RING_SLOTS];
  // Stored after the copy, since the producer may overwrite the slot as soon as it sees the new
  // count.
  ring->read.store(read + 1, std::memory_order_release);
  return 1;
}

template <typename Ring>
void Discard(Ring* ring) {
  if (!ring) return;
  // Read moves before the flag clears, so a producer that sees the flag down also sees the emptied
  // ring.
  ring->read.store(ring->write.load(std::memory_order_acquire), std::memory_order_release);
  ring->overflow.store(0, std::memory_order_release);
}

template <typename Ring>
void Reset(Ring* ring) {
  if (!ring) return;
  // Stores both counters, which breaks the one-writer rule, so no other thread may be using the
  // ring.
  ring->write.store(0, std::memory_order_relaxed);
  ring->read.store(0, std::memory_order_relaxed);
  ring->overflow.store(0, std::memory_order_release);
}

}  // namespace

int SnBackend_PushMidiEvent(SonaryMidiEventRing* ring, const SonaryMidiEvent* event) { return Push(ring, event); }
int SnBackend_PushDriverEvent(SonaryDriverEventRing* ring, const SonaryDriverEvent* event) { return Push(ring, event); }
int SnBackend_PopMidiEvent(SonaryMidiEventRing* ring, SonaryMidiEvent* out) { return Pop(ring, out); }
int SnBackend_PopDriverEvent(SonaryDriverEventRing* ring, SonaryDriverEvent* out) { return Pop(ring, out); }

int SnBackend_MidiOverflowed(const SonaryMidiEventRing* ring) {
  return ring && ring->overflow.load(std::memory_order_acquire) ? 1 : 0;
}
int SnBackend_DriverOverflowed(const SonaryDriverEventRing* ring) {
  return ring && ring->overflow.load(std::memory_order_acquire) ? 1 : 0;
}

void SnBackend_DiscardMidiEvents(SonaryMidiEventRing* ring) { Discard(ring); }
void SnBackend_DiscardDriverEvents(SonaryDriverEventRing* ring) { Discard(ring); }
void SnBackend_ResetMidiRing(SonaryMidiEventRing* ring) { Reset(ring); }
void SnBackend_ResetDriverRing(SonaryDriverEventRing* ring) { Reset(ring); }
