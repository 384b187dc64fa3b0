/*
 * Exercises streams, which are rings of frames that a writer fills and the mixer empties. Writes
 * take what fits and report how much that was; a writer that needs more room can sleep until the
 * mixer has read enough, or until pausing, closing or shutdown sends it away. The mixer reads a
 * stream only while it is playing, and each RenderFrames call stands in for the device asking for
 * data. Several tests put the writer on its own thread while the test thread renders or ends the
 * wait.
 */
#include "ostrel/audio/audio_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ostrel/audio/audio_mixer.h"
#include "ostrel/platform/threads.h"
#include "support/audio_fixture.h"

using vantis_test::RenderFrames;

namespace {

class Streams : public vantis_test::OfflineMixer {};

OstrelAudioStream OpenMono16(uint64_t capacity, int32_t rate = 48000) {
  return Ostrel_AudioStreamOpen(rate, 1, OSTREL_AUDIO_FORMAT_S16, capacity, 1.0f);
}

// Waits up to five seconds for a condition polled every millisecond.
template <typename Condition>
bool Eventually(Condition condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A writer thread that waits for room for `frames` and records the result.
struct Waiter {
  OstrelAudioStream stream;
  uint64_t frames;
  // Both values are atomic because the test thread polls them while the worker runs. A result of
  // -1 is none of the wait's own answers, so it means that the wait has not returned yet.
  std::atomic<int> started{0};
  std::atomic<int> result{-1};
  static int Run(void* argument) {
    Waiter* waiter = static_cast<Waiter*>(argument);
    waiter->started.store(1);
    int result = Ostrel_AudioStreamWaitWritable(waiter->stream, waiter->frames);
    waiter->result.store(result);
    return result;
  }
};

}  // namespace

TEST_F(Streams, OpenChecksItsArgumentsAndTakesTheLowestSlot) {
  EXPECT_EQ(Ostrel_AudioStreamOpen(0, 1, 1, 16, 1), 0u);
  EXPECT_EQ(Ostrel_AudioStreamOpen(48000, 3, 1, 16, 1), 0u);
  EXPECT_EQ(Ostrel_AudioStreamOpen(48000, 1, 2, 16, 1), 0u);
  EXPECT_EQ(Ostrel_AudioStreamOpen(48000, 1, 1, 0, 1), 0u);
  // Each frame takes 4 bytes here, so the ring's size in bytes would overflow 64 bits.
  EXPECT_EQ(Ostrel_AudioStreamOpen(48000, 2, 1, UINT64_MAX / 2, 1), 0u);
  std::vector<OstrelAudioStream> streams;
  // Fills all eight stream slots. The negative gain is accepted and stored as 0.
  for (int i = 0; i < 8; ++i) streams.push_back(Ostrel_AudioStreamOpen(8000, 2, 0, 4, -2));
  EXPECT_EQ(streams[0], 0x10000u);
  EXPECT_EQ(streams[7], 0x10007u);
  EXPECT_EQ(g_audio.streams[0].gain, 0.0f);
  // The ring starts out filled with silence, which for unsigned bytes is 128; zeros would be the
  // lowest possible level.
  EXPECT_EQ(g_audio.streams[0].ring[0], 128);  // unsigned silence
  EXPECT_EQ(Ostrel_AudioStreamOpen(8000, 2, 0, 4, 1), 0u);
  Ostrel_AudioStreamClose(streams[3]);
  // Slot 3 is the only free one, and its generation has gone up to 2. Closing through the old
  // handle below must leave this new stream open.
  EXPECT_EQ(Ostrel_AudioStreamOpen(8000, 2, 0, 4, 1), 0x20003u);
  EXPECT_EQ(Ostrel_AudioStreamCapacityFrames(streams[3]), 0u);  // stale
  Ostrel_AudioStreamClose(streams[3]);
  EXPECT_EQ(Ostrel_AudioStreamCapacityFrames(0x20003u), 4u);

  // Moves the slot to its last generation, whose handle is 0xFFFF0003; closing it wraps to 1 and
  // skips 0.
  g_audio.streams[3].generation = 65535;
  Ostrel_AudioStreamClose(0xFFFF0003u);
  EXPECT_EQ(g_audio.streams[3].generation, 1);
}

TEST_F(Streams, AFullRingTakesNothingUntilTheMixerReads) {
  OstrelAudioStream stream = OpenMono16(48000);
  std::vector<int16_t> second(48000, 5);
  EXPECT_EQ(Ostrel_AudioStreamWrite(stream, second.data(), 48000), 48000u);
  EXPECT_EQ(Ostrel_AudioStreamWrite(stream, second.data(), 1), 0u);
  EXPECT_EQ(Ostrel_AudioStreamWritableFrames(stream), 0u);
  EXPECT_EQ(Ostrel_AudioStreamQueuedFrames(stream), 48000u);
  // A stream opens paused, so these frames are silence and free no room.
  RenderFrames(100);  // paused: nothing read
  EXPECT_EQ(Ostrel_AudioStreamWrite(stream, second.data(), 1), 0u);
  Ostrel_AudioStreamPlay(stream);
  EXPECT_EQ(Ostrel_AudioStreamIsPlaying(stream), 1);
  RenderFrames(100);
  // Writes can be partial: the 100 frames just read leave room for 100 of the 1000 offered, and
  // the rest stays with the caller.
  EXPECT_EQ(Ostrel_AudioStreamWrite(stream, second.data(), 1000), 100u);
  EXPECT_EQ(Ostrel_AudioStreamConsumedFrames(stream), 100u);
  EXPECT_EQ(Ostrel_AudioStreamWrite(stream, nullptr, 10), 0u);
  EXPECT_EQ(Ostrel_AudioStreamWrite(stream, second.data(), 0), 0u);
}

TEST_F(Streams, SamplesAreConvertedScaledAndWrapAroundTheRing) {
  // Unsigned 8-bit mono at half gain on both sides.
  OstrelAudioStream bytes = Ostrel_AudioStreamOpen(48000, 1, OSTREL_AUDIO_FORMAT_U8, 4, 0.5f);
  // (228 - 128) * 256 = 25600, halved by the gain to 12800; 28 gives the negative of that. The
  // ring holds only three frames, so the fourth output frame is silent.
  const uint8_t b[3] = {228, 28, 128};
  Ostrel_AudioStreamWrite(bytes, b, 3);
  Ostrel_AudioStreamPlay(bytes);
  std::vector<int16_t> out = RenderFrames(4);
  EXPECT_EQ(out, (std::vector<int16_t>{12800, 12800, -12800, -12800, 0, 0, 0, 0}));
  Ostrel_AudioStreamClose(bytes);

  // Signed 16-bit stereo in a ring of three frames, written across its end.
  OstrelAudioStream stereo = Ostrel_AudioStreamOpen(48000, 2, OSTREL_AUDIO_FORMAT_S16, 3, 1.0f);
  Ostrel_AudioStreamPlay(stereo);
  const int16_t first[4] = {1, -1, 2, -2};
  const int16_t second[6] = {3, -3, 4, -4, 5, -5};
  EXPECT_EQ(Ostrel_AudioStreamWrite(stereo, first, 2), 2u);
  out = RenderFrames(2);
  EXPECT_EQ(out, (std::vector<int16_t>{1, -1, 2, -2}));
  // The first write filled frames 0 and 1 of the ring. This one starts at frame 2 and continues at
  // 0 and 1, which works only because the mixer has read those.
  EXPECT_EQ(Ostrel_AudioStreamWrite(stereo, second, 3), 3u);
  // Gain applies when the mixer reads, so it also affects frames already queued: 3 becomes 6.
  Ostrel_AudioStreamSetGain(stereo, 2);
  out = RenderFrames(3);
  EXPECT_EQ(out, (std::vector<int16_t>{6, -6, 8, -8, 10, -10}));
}

TEST_F(Streams, SlowerStreamsAreResampled) {
  OstrelAudioStream stream = OpenMono16(64, 22050);
  std::vector<int16_t> ramp(64);
  for (int i = 0; i < 64; ++i) ramp[i] = (int16_t)(i * 320);
  Ostrel_AudioStreamWrite(stream, ramp.data(), 64);
  Ostrel_AudioStreamPlay(stream);
  std::vector<int16_t> out = RenderFrames(1);
  // One output frame advances the read position by 22050 / 48000 = 0.459375 stream frames.
  EXPECT_DOUBLE_EQ(g_audio.streams[0].read_position, 0.459375);
  out = RenderFrames(1);  // frame 0.459375 of a ramp of 320 a frame
  // Interpolated between 0 and 320 at 0.459375, which is exactly 147.
  EXPECT_EQ(out[0], 147);
  RenderFrames(98);
  EXPECT_NEAR(g_audio.streams[0].read_position, 45.9375, 1e-9);
  // After 100 output frames the position is 45.9375; only whole frames that have been passed count
  // as consumed.
  EXPECT_EQ(Ostrel_AudioStreamConsumedFrames(stream), 45u);
}

TEST_F(Streams, ADryStreamCountsOneUnderrunPerChunk) {
  OstrelAudioStream stream = OpenMono16(256);
  Ostrel_AudioStreamPlay(stream);
  // The mixer works in chunks of 1024 frames, and a chunk that runs dry counts once however many
  // frames it lacks.
  RenderFrames(3 * 1024);
  EXPECT_EQ(Ostrel_AudioStreamUnderrunCount(stream), 3u);
  const int16_t some[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  Ostrel_AudioStreamWrite(stream, some, 10);
  std::vector<int16_t> out = RenderFrames(100);
  // The ten frames fill output samples 0 to 19, so 18 is the left side of the last one and 20 the
  // first silent one. Running dry partway through adds a single underrun.
  EXPECT_EQ(out[18], 9);
  EXPECT_EQ(out[20], 0);  // ran dry after ten frames
  EXPECT_EQ(Ostrel_AudioStreamUnderrunCount(stream), 4u);
  EXPECT_EQ(Ostrel_AudioStreamConsumedFrames(stream), 10u);
  // A flush clears the counters but leaves the stream playing.
  Ostrel_AudioStreamFlush(stream);
  EXPECT_EQ(Ostrel_AudioStreamUnderrunCount(stream), 0u);
  EXPECT_EQ(Ostrel_AudioStreamConsumedFrames(stream), 0u);
  EXPECT_EQ(Ostrel_AudioStreamIsPlaying(stream), 1);
}

TEST_F(Streams, CapacityGrowsOnlyBeforeTheFirstRead) {
  OstrelAudioStream stream = OpenMono16(4);
  const int16_t values[4] = {10, 20, 30, 40};
  Ostrel_AudioStreamWrite(stream, values, 3);
  // Zero is refused, while a size the ring already has succeeds without any change.
  EXPECT_EQ(Ostrel_AudioStreamEnsureCapacity(stream, 0), 0);
  EXPECT_EQ(Ostrel_AudioStreamEnsureCapacity(stream, 4), 1);
  // Growing keeps the three queued frames, so the four written next bring the ring to 7 of 8 and
  // come out after them.
  EXPECT_EQ(Ostrel_AudioStreamEnsureCapacity(stream, 8), 1);
  EXPECT_EQ(Ostrel_AudioStreamCapacityFrames(stream), 8u);
  EXPECT_EQ(Ostrel_AudioStreamQueuedFrames(stream), 3u);
  EXPECT_EQ(Ostrel_AudioStreamWrite(stream, values, 4), 4u);
  Ostrel_AudioStreamPlay(stream);
  EXPECT_EQ(Ostrel_AudioStreamEnsureCapacity(stream, 16), 0);  // playing
  std::vector<int16_t> out = RenderFrames(7);
  const int16_t expected[7] = {10, 20, 30, 10, 20, 30, 40};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(out[2 * i], expected[i]) << i;
  Ostrel_AudioStreamPause(stream);
  // Even when paused, a stream that has been read keeps its ring; asking for the size it already
  // has still succeeds.
  EXPECT_EQ(Ostrel_AudioStreamEnsureCapacity(stream, 16), 0);  // has been read
  EXPECT_EQ(Ostrel_AudioStreamEnsureCapacity(stream, 8), 1);
}

TEST_F(Streams, WaitingForRoom) {
  OstrelAudioStream stream = OpenMono16(100);
  EXPECT_EQ(Ostrel_AudioStreamWaitWritable(stream, 0), 1);
  // 101 frames can never fit in a ring of 100, so waiting for them would not end.
  EXPECT_EQ(Ostrel_AudioStreamWaitWritable(stream, 101), 0);
  EXPECT_EQ(Ostrel_AudioStreamWaitWritable(stream, 100), 1);  // empty
  std::vector<int16_t> data(100, 1);
  Ostrel_AudioStreamWrite(stream, data.data(), 100);
  EXPECT_EQ(Ostrel_AudioStreamWaitWritable(stream, 1), 0);  // paused and full: no wait
  // A handle of a generation that slot 0 has not reached is answered at once, without a wait.
  EXPECT_EQ(Ostrel_AudioStreamWaitWritable(0x50000u, 1), 0);
}

TEST_F(Streams, AWaitingWriterLeavesWhenTheStreamIsPausedClosedOrShutDown) {
  enum Action { kPause, kClose, kShutdown };
  for (Action action : {kPause, kClose, kShutdown}) {  // the shutdown comes last
    OstrelAudioStream stream = OpenMono16(100);
    std::vector<int16_t> data(100, 1);
    Ostrel_AudioStreamWrite(stream, data.data(), 100);
    // The stream is playing, so the wait is allowed to sleep, but nothing renders here, so no room
    // appears. Only the action below can end the wait.
    Ostrel_AudioStreamPlay(stream);
    Waiter waiter;
    waiter.stream = stream;
    waiter.frames = 50;
    OstrelThread* thread = Ostrel_ThreadCreate("waiter", &Waiter::Run, &waiter);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(Eventually([&] { return waiter.started.load() == 1; }));
    // The started flag only shows that the thread is running. The waiter count, read under the
    // mixer lock, shows that it has entered the wait, so the action meets a sleeping writer.
    ASSERT_TRUE(Eventually([] {
      Ostrel_AudioLockMixer();
      uint32_t waiters = g_audio.stream_waiters;
      Ostrel_AudioUnlockMixer();
      return waiters == 1;
    }));
    EXPECT_EQ(waiter.result.load(), -1);  // asleep
    if (action == kPause) Ostrel_AudioStreamPause(stream);
    if (action == kClose) Ostrel_AudioStreamClose(stream);
    if (action == kShutdown) Ostrel_AudioShutdown();
    EXPECT_TRUE(Eventually([&] { return waiter.result.load() != -1; })) << action;
    // All three ways out make the wait return 0, and Run passes that on as the thread's result.
    // The join also has to come before waiter goes out of scope, since the thread uses it.
    EXPECT_EQ(Ostrel_ThreadJoin(thread), 0) << action;
    // After kClose the handle is already stale and this second close has no effect; after kPause
    // it frees the slot for the next round.
    if (action != kShutdown) Ostrel_AudioStreamClose(stream);
  }
}

TEST_F(Streams, AFasterProducerWaitsAndLosesNothing) {
  // Frame n carries the value n % 30,000 + 1, so gaps (zeros) are skipped and
  // every lost or doubled frame breaks the sequence.
  static constexpr uint64_t kTotal = 48000;
  // The ring takes two blocks of 100 frames, but a third does not fit until the mixer has read at
  // least 44.
  OstrelAudioStream stream = OpenMono16(256);
  // Started before the producer, because a wait on a full, paused stream gives up at once and the
  // thread would return -1.
  Ostrel_AudioStreamPlay(stream);
  struct Producer {
    OstrelAudioStream stream;
    std::atomic<uint64_t> waits{0};
    static int Run(void* argument) {
      Producer* producer = static_cast<Producer*>(argument);
      int16_t block[100];
      uint64_t next = 0;
      while (next < kTotal) {
        uint64_t count = kTotal - next < 100 ? kTotal - next : 100;
        // Values run from 1 to 30000, which fits 16 bits and leaves 0 free to mark silence.
        for (uint64_t i = 0; i < count; ++i) block[i] = (int16_t)((next + i) % 30000 + 1);
        // Looks at the room before waiting, only to count how often the producer found the ring
        // too full.
        if (Ostrel_AudioStreamWritableFrames(producer->stream) < count) producer->waits.fetch_add(1);
        if (!Ostrel_AudioStreamWaitWritable(producer->stream, count)) return -1;
        // No other thread writes to this stream, so the room the wait reported is still there and
        // a short write is an error.
        uint64_t written = Ostrel_AudioStreamWrite(producer->stream, block, count);
        if (written != count) return -2;
        next += count;
      }
      return 1;
    }
  } producer;
  producer.stream = stream;
  OstrelThread* thread = Ostrel_ThreadCreate("producer", &Producer::Run, &producer);
  ASSERT_NE(thread, nullptr);
  std::vector<int16_t> heard;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // This thread plays the device. The deadline ends the loop if frames stop arriving, and the size
  // check below then reports the loss.
  while (heard.size() < kTotal && std::chrono::steady_clock::now() < deadline) {
    std::vector<int16_t> out = RenderFrames(64);
    // A mono stream puts the same value on both sides, so the left samples are enough.
    for (size_t i = 0; i < out.size(); i += 2)
      if (out[i] != 0) heard.push_back(out[i]);
  }
  int result = Ostrel_ThreadJoin(thread);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(heard.size(), kTotal);
  for (uint64_t n = 0; n < kTotal; ++n) ASSERT_EQ(heard[n], (int16_t)(n % 30000 + 1)) << "frame " << n;
  EXPECT_GT(producer.waits.load(), 0u);  // the ring was full at times
  EXPECT_EQ(Ostrel_AudioStreamConsumedFrames(stream), kTotal);
}

TEST_F(Streams, AudibleFramesLagByTheLatencyAndNeverPassWhatWasRead) {
  g_audio.device_latency = 4800;  // 100 ms
  OstrelAudioStream stream = OpenMono16(48000);
  std::vector<int16_t> data(48000, 1);
  Ostrel_AudioStreamWrite(stream, data.data(), 48000);
  uint64_t before = SDL_GetTicksNS();
  Ostrel_AudioStreamPlay(stream);
  RenderFrames(2400);
  EXPECT_EQ(Ostrel_AudioStreamAudibleFrames(stream), 0u);
  uint64_t stamp = g_audio.streams[0].clock_stamp_ns;
  // The stamp is the time at which the first frame should be heard, at least the 100 ms latency
  // after the stream began to play.
  EXPECT_GE(stamp, before + 100000000ull);
  // Aims for 30 ms after that moment, when about 30 * 48 = 1440 frames should have been heard,
  // fewer than the 2400 read.
  uint64_t wake = stamp + 30000000ull, now = SDL_GetTicksNS();
  if (wake > now) SDL_DelayNS(wake - now);  // a loaded machine may already be past it
  uint64_t audible = Ostrel_AudioStreamAudibleFrames(stream);
  // Taken after the estimate, so the elapsed time can only be too long and the upper bound holds
  // on a slow machine; the extra frame allows for rounding.
  uint64_t elapsed = SDL_GetTicksNS() - stamp;
  EXPECT_GT(audible, 0u);
  EXPECT_LE(audible, elapsed * 48000 / 1000000000ull + 1);
  // By the clock alone at least 4800 more frames would have been heard, so the estimate has to be
  // held at the 2400 the mixer has read.
  SDL_DelayNS(100000000ull);  // far longer than the 2,400 frames read
  EXPECT_EQ(Ostrel_AudioStreamAudibleFrames(stream), 2400u);
  RenderFrames(2400);
  SDL_DelayNS(100000000ull);
  EXPECT_EQ(Ostrel_AudioStreamAudibleFrames(stream), 4800u);

  // Device paused: the clock stops; resuming shifts it by the pause.
  RenderFrames(4800);
  Ostrel_AudioSetPaused(1);
  uint64_t at_pause = Ostrel_AudioStreamAudibleFrames(stream);
  SDL_DelayNS(50000000ull);
  EXPECT_EQ(Ostrel_AudioStreamAudibleFrames(stream), at_pause);
  uint64_t stamp_paused = g_audio.streams[0].clock_stamp_ns;
  Ostrel_AudioSetPaused(0);
  // Moving the stamp by the length of the pause keeps the silent time from being counted as frames
  // heard.
  EXPECT_GE(g_audio.streams[0].clock_stamp_ns, stamp_paused + 50000000ull);

  // A flush stops the estimate until the stream is paused and played again.
  Ostrel_AudioStreamFlush(stream);
  Ostrel_AudioStreamWrite(stream, data.data(), 100);
  RenderFrames(100);
  SDL_DelayNS(20000000ull);
  EXPECT_EQ(Ostrel_AudioStreamAudibleFrames(stream), 0u);
}
