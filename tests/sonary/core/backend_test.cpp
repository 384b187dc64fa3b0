#include "sonary/core/backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

SonaryMidiEvent Numbered(uint32_t n) {
  SonaryMidiEvent event = {};
  event.value = (uint16_t)(n & 0xFFFF);
  event.kind = SONARY_EVENT_NOTE_ON;
  event.channel = (uint8_t)((n >> 16) & 0xFF);
  event.data1 = (uint8_t)((n * 7u) & 0x7F);  // a check on the other fields
  event.data2 = (uint8_t)((n >> 24) & 0x7F);
  return event;
}

bool Decode(const SonaryMidiEvent& event, uint32_t* n) {
  *n = (uint32_t)event.value | (uint32_t)event.channel << 16 | (uint32_t)event.data2 << 24;
  return event.kind == SONARY_EVENT_NOTE_ON && event.data1 == ((*n * 7u) & 0x7F);
}

}  // namespace

TEST(SonaryRing, FullRingSetsOverflowAndDropsUntilTheConsumerDiscards) {
  auto ring = std::make_unique<SonaryMidiEventRing>();
  SnBackend_ResetMidiRing(ring.get());
  for (uint32_t n = 0; n < SONARY_RING_SLOTS; ++n) {
    SonaryMidiEvent event = Numbered(n);
    ASSERT_EQ(SnBackend_PushMidiEvent(ring.get(), &event), 1) << n;
  }
  EXPECT_EQ(SnBackend_MidiOverflowed(ring.get()), 0);
  SonaryMidiEvent extra = Numbered(99999);
  EXPECT_EQ(SnBackend_PushMidiEvent(ring.get(), &extra), 0);
  EXPECT_EQ(SnBackend_MidiOverflowed(ring.get()), 1);

  // Room alone does not resume the producer while the flag is set.
  SonaryMidiEvent out;
  uint32_t n = 0;
  ASSERT_EQ(SnBackend_PopMidiEvent(ring.get(), &out), 1);
  EXPECT_TRUE(Decode(out, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(SnBackend_PushMidiEvent(ring.get(), &extra), 0);

  SnBackend_DiscardMidiEvents(ring.get());
  EXPECT_EQ(SnBackend_MidiOverflowed(ring.get()), 0);
  EXPECT_EQ(SnBackend_PopMidiEvent(ring.get(), &out), 0);
  ASSERT_EQ(SnBackend_PushMidiEvent(ring.get(), &extra), 1);
  ASSERT_EQ(SnBackend_PopMidiEvent(ring.get(), &out), 1);
  EXPECT_TRUE(Decode(out, &n));
  EXPECT_EQ(n, 99999u);
}

TEST(SonaryRing, DriverEventsKeepTheirPayloadAcrossTheCounterWrap) {
  auto ring = std::make_unique<SonaryDriverEventRing>();
  SnBackend_ResetDriverRing(ring.get());
  // Start near the top of the 32-bit counters: slot = counter modulo the size.
  ring->write.store(0xFFFFFFF0u);
  ring->read.store(0xFFFFFFF0u);
  for (uint32_t n = 0; n < 40; ++n) {
    SonaryDriverEvent event = {};
    event.length = (uint16_t)(n + 1);
    event.kind = 5;
    for (int i = 0; i < 256; ++i) event.payload[i] = (uint8_t)(n + i);
    ASSERT_EQ(SnBackend_PushDriverEvent(ring.get(), &event), 1);
    SonaryDriverEvent out;
    ASSERT_EQ(SnBackend_PopDriverEvent(ring.get(), &out), 1);
    EXPECT_EQ(out.length, n + 1);
    EXPECT_EQ(out.payload[255], (uint8_t)(n + 255));
  }
  EXPECT_EQ(ring->write.load(), 0xFFFFFFF0u + 40u);
  SonaryDriverEvent out;
  EXPECT_EQ(SnBackend_PopDriverEvent(ring.get(), &out), 0);
}

// The main thread produces while the output thread consumes; every event
// that arrives arrives whole and in order, and every event is either
// delivered or counted as dropped by an overflow the consumer recovered from.
TEST(SonaryRingThreads, ProducerAndConsumerShareTheRingWithoutLossOrReordering) {
  auto ring = std::make_unique<SonaryMidiEventRing>();
  SnBackend_ResetMidiRing(ring.get());
  constexpr uint32_t kEvents = 300000;
  std::atomic<int> producer_done{0};
  uint32_t dropped = 0;

  std::thread producer([&] {
    for (uint32_t n = 0; n < kEvents; ++n) {
      SonaryMidiEvent event = Numbered(n);
      if (SnBackend_PushMidiEvent(ring.get(), &event)) continue;
      ++dropped;
      // Bursts of drops while the consumer has not recovered yet.
      if ((n & 63) == 0) std::this_thread::yield();
    }
    producer_done.store(1, std::memory_order_release);
  });

  uint32_t received = 0;
  int64_t last = -1;
  int recoveries = 0;
  bool intact = true;
  for (;;) {
    SonaryMidiEvent event;
    if (SnBackend_PopMidiEvent(ring.get(), &event)) {
      uint32_t n = 0;
      intact = intact && Decode(event, &n) && (int64_t)n > last;
      last = n;
      ++received;
      continue;
    }
    if (SnBackend_MidiOverflowed(ring.get())) {
      SnBackend_DiscardMidiEvents(ring.get());
      ++recoveries;
      continue;
    }
    if (producer_done.load(std::memory_order_acquire)) {
      // One last look: the producer may have queued more before finishing.
      while (SnBackend_PopMidiEvent(ring.get(), &event)) {
        uint32_t n = 0;
        intact = intact && Decode(event, &n) && (int64_t)n > last;
        last = n;
        ++received;
      }
      break;
    }
  }
  producer.join();
  EXPECT_TRUE(intact);
  EXPECT_LE(received + dropped, kEvents);  // discarded events are neither
  EXPECT_GT(received, 0u);
  // Without a recovery nothing was discarded: every event arrived or was
  // refused. (The producer may overflow and finish while the consumer makes
  // its last pass, which drains the ring without a recovery.)
  if (recoveries == 0) {
    EXPECT_EQ(received + dropped, kEvents);
  }
}
