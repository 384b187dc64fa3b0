#include "sonary/digital/audio_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ostrel/audio/audio_mixer.h"
#include "sonary/digital/digital_fixture.h"
#include "sonary/digital/sonary_host.h"
#include "support/audio_fixture.h"
#include "support/midi_sound_writer.h"
#include "support/ostrel_fixture.h"
#include "support/voc_writer.h"

namespace vantis_test {
namespace {

using Clock = std::chrono::steady_clock;

int OpenStreams() {
  int count = 0;
  for (const OstrelAudioStreamSlot& slot : g_audio.streams) count += slot.active ? 1 : 0;
  return count;
}

// Left n, right -n for the n-th frame rendered (kept small, so the mixer passes it unchanged).
int16_t RampValue(int64_t n) { return (int16_t)(n % 2000 - 1000); }

struct Ramp {
  int64_t next = 0;
  int calls = 0;
  int spoil_on_call = -1;  // this call writes one stray frame into the output's stream
  static void Render(void* user, int16_t* buffer, int32_t frames) {
    Ramp* ramp = static_cast<Ramp*>(user);
    if (ramp->calls++ == ramp->spoil_on_call) {
      int16_t stray[2] = {0, 0};
      Ostrel_AudioStreamWrite(KsAudioOutput_Stream(), stray, 1);
    }
    for (int32_t i = 0; i < frames; ++i, ++ramp->next) {
      buffer[2 * i] = RampValue(ramp->next);
      buffer[2 * i + 1] = (int16_t)-RampValue(ramp->next);
    }
  }
};

// Renders `frames` through the mixer once the stream holds them (so nothing underruns).
std::vector<int16_t> RenderQueued(uint64_t frames) {
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Ostrel_AudioStreamQueuedFrames(KsAudioOutput_Stream()) < frames && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  return RenderFrames(frames);
}

class AudioOutput : public OfflineMixer {
 protected:
  void TearDown() override {
    KsAudioOutput_Stop();
    OfflineMixer::TearDown();
  }
};

// The tests that run the output thread (also run under ThreadSanitizer).
class AudioOutputThreads : public AudioOutput {};

TEST_F(AudioOutputThreads, StartRefusesBadArgumentsAndASecondStart) {
  Ramp ramp;
  struct Case {
    int32_t rate, channels;
    KsAudioRenderFn render;
  } cases[] = {{44100, 1, Ramp::Render},
               {44100, 3, Ramp::Render},
               {0, 2, Ramp::Render},
               {-5, 2, Ramp::Render},
               {44100, 2, nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(KsAudioOutput_Start(c.rate, c.channels, c.render, &ramp), 0);
    EXPECT_EQ(OpenStreams(), 0);
    EXPECT_EQ(ramp.calls, 0);
  }
  KsAudioOutput_Stop();  // nothing runs: nothing happens

  ASSERT_EQ(KsAudioOutput_Start(48000, 2, Ramp::Render, &ramp), 1);
  OstrelAudioStream stream = KsAudioOutput_Stream();
  EXPECT_NE(stream, 0u);
  EXPECT_EQ(ramp.calls, 8);  // the prefill
  EXPECT_EQ(Ostrel_AudioStreamQueuedFrames(stream), 2048u);
  EXPECT_EQ(Ostrel_AudioStreamIsPlaying(stream), 1);
  Ramp other;
  EXPECT_EQ(KsAudioOutput_Start(48000, 2, Ramp::Render, &other), 0);
  EXPECT_EQ(KsAudioOutput_Stream(), stream);
  EXPECT_EQ(other.calls, 0);
  EXPECT_EQ(OpenStreams(), 1);

  KsAudioOutput_Stop();
  EXPECT_EQ(KsAudioOutput_Stream(), 0u);
  EXPECT_EQ(OpenStreams(), 0);
  KsAudioOutput_Stop();
  // A stopped output starts again.
  EXPECT_EQ(KsAudioOutput_Start(48000, 2, Ramp::Render, &other), 1);
}

TEST_F(AudioOutput, APartialPrefillOrNoStreamFailsTheStartAndLeavesNothingOpen) {
  LogCapture log;
  Ramp ramp;
  ramp.spoil_on_call = 0;
  EXPECT_EQ(KsAudioOutput_Start(48000, 2, Ramp::Render, &ramp), 0);
  EXPECT_TRUE(log.Contains("could not prefill queued PCM stream"));
  EXPECT_EQ(ramp.calls, 8);
  EXPECT_EQ(KsAudioOutput_Stream(), 0u);
  EXPECT_EQ(OpenStreams(), 0);

  std::vector<OstrelAudioStream> taken;
  for (uint32_t i = 0; i < OSTREL_AUDIO_MAX_STREAMS; ++i) taken.push_back(Ostrel_AudioStreamOpen(48000, 2, 1, 16, 1));
  EXPECT_EQ(KsAudioOutput_Start(48000, 2, Ramp::Render, &ramp), 0);
  EXPECT_TRUE(log.Contains("could not open queued PCM stream"));
  for (OstrelAudioStream stream : taken) Ostrel_AudioStreamClose(stream);
}

TEST_F(AudioOutputThreads, BlocksReachTheMixerInOrderNoneLostOrDoubled) {
  Ramp ramp;
  ASSERT_EQ(KsAudioOutput_Start(48000, 2, Ramp::Render, &ramp), 1);
  int64_t n = 0;
  for (int round = 0; round < 40; ++round) {
    uint64_t frames = 300 + 37 * (round % 5);
    std::vector<int16_t> out = RenderQueued(frames);
    for (uint64_t i = 0; i < frames; ++i, ++n) {
      ASSERT_EQ(out[2 * i], RampValue(n)) << n;
      ASSERT_EQ(out[2 * i + 1], -RampValue(n)) << n;
    }
  }
  KsAudioOutput_Stop();
  EXPECT_GE(ramp.next, n);
  EXPECT_EQ(ramp.next % 256, 0);
}

TEST_F(AudioOutputThreads, StopReturnsPromptlyWhileTheWorkerWaitsForRoom) {
  for (int paused : {0, 1}) {
    SCOPED_TRACE(paused);
    Ramp ramp;
    Ostrel_AudioSetPaused(paused);
    ASSERT_EQ(KsAudioOutput_Start(48000, 2, Ramp::Render, &ramp), 1);
    if (paused) {
      // A paused mixer plays silence and takes nothing from the stream.
      EXPECT_EQ(RenderFrames(512), std::vector<int16_t>(1024, 0));
      EXPECT_EQ(Ostrel_AudioStreamQueuedFrames(KsAudioOutput_Stream()), 2048u);
    }
    // The worker asleep waiting for room (on a loaded machine it may take a
    // while to get there; a fixed sleep raced it).
    auto waiting = [] {
      if (!Ostrel_AudioLockMixer()) return false;
      const bool asleep = g_audio.stream_waiters > 0;
      Ostrel_AudioUnlockMixer();
      return asleep;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!waiting() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(waiting()) << "the worker never waited for room";
    // The stop returns without anyone making room: judged by whether it
    // returned at all, not by how fast a loaded machine let it. Were it to
    // wait for room, the mixer makes some after a bound so the test ends.
    std::atomic<bool> stopped{false};
    std::thread stop([&stopped] {
      KsAudioOutput_Stop();
      stopped = true;
    });
    const auto bound = Clock::now() + std::chrono::seconds(30);
    while (!stopped && Clock::now() < bound) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool returned = stopped;
    if (!returned) Ostrel_AudioSetPaused(0);
    while (!stopped) {
      RenderFrames(256);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop.join();
    EXPECT_TRUE(returned) << "the stop waited for room";
    EXPECT_EQ(ramp.calls, 8);  // the stream was full all along
    EXPECT_EQ(OpenStreams(), 0);
    Ostrel_AudioSetPaused(0);
  }
}

// The music system on the output thread while the main thread advances it.
class MusicOutput : public DigitalTest {
 protected:
  void SetUp() override {
    DigitalTest::SetUp();
    ASSERT_EQ(Ostrel_AudioInitWithoutDevice(), 1);
  }
  void TearDown() override {
    KsAudioOutput_Stop();
    Ostrel_AudioShutdown();
    DigitalTest::TearDown();
  }
  // Renders through the music system and keeps a copy of every block.
  static void Render(void* user, int16_t* buffer, int32_t frames) {
    MusicOutput* self = static_cast<MusicOutput*>(user);
    KsSonaryHost_Render(self->instance, buffer, frames);
    self->rendered.insert(self->rendered.end(), buffer, buffer + 2 * frames);
  }
  std::vector<int16_t> rendered;  // output thread only, read after the stop
};

TEST_F(MusicOutput, TheMixReachesTheMixerWhileTheMainThreadPlays) {
  settings.output_rate = 48000;
  Create(1, RecordingOptions{.render_level = 0.125f});
  SonarySoundAdd(3, VocWriter().Data(VOC_RATE_22K, VocRamp(0, 60000)).Terminator().Bytes());
  ASSERT_EQ(sonary_start_sound(instance, 3, 64), 0);
  ASSERT_EQ(sonary_set_param(instance, 3, SONARY_PARAM_PAN, 0), 0);
  ASSERT_EQ(KsAudioOutput_Start(48000, 2, Render, this), 1);
  std::vector<int16_t> heard;
  for (int round = 0; round < 60; ++round) {
    Tick(1);
    std::vector<int16_t> out = RenderQueued(480);
    heard.insert(heard.end(), out.begin(), out.end());
  }
  KsAudioOutput_Stop();
  ASSERT_GE(rendered.size(), heard.size());
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), rendered.begin()));
  // The digital side was heard above the back end's constant level.
  int above = 0;
  for (size_t i = 0; i < heard.size(); i += 2) above += heard[i] != heard[i + 1];
  EXPECT_GT(above, 1000);
}

// A terminate command run by a trigger stops the system while the output
// thread renders through its back end: the back end stays open for the
// output until the instance is destroyed, which comes after the output stops.
TEST_F(MusicOutput, ATerminateCommandLeavesTheBackEndToTheOutputUntilDestroyed) {
  settings.output_rate = 48000;
  Create(1, RecordingOptions{.render_level = 0.125f});
  SonarySoundAdd(3, MidiContainer("MIDI", {MidiTrackWriter().Marker(30, 5).EndOfTrack(0x0FFFFFF).Bytes()}));
  SonarySoundAdd(4, VocWriter().Data(VOC_RATE_22K, VocRamp(0, 60000)).Terminator().Bytes());
  ASSERT_EQ(sonary_start_sound(instance, 3, 64), 0);
  ASSERT_EQ(sonary_start_sound(instance, 4, 64), 0);
  SonaryCommand terminate = SonaryCommand_Opcode(SONARY_OP_TERMINATE);
  ASSERT_EQ(sonary_set_trigger(instance, 3, 5, &terminate), 0);
  ASSERT_EQ(KsAudioOutput_Start(48000, 2, Render, this), 1);
  int rounds = 0;
  for (; instance->initialised && rounds < 400; ++rounds) {
    Tick(1);
    RenderQueued(480);
  }
  ASSERT_EQ(instance->initialised, 0) << "the marker never came";
  EXPECT_TRUE(Logged("Termination complete..."));
  EXPECT_EQ(journal.closes, 0);
  EXPECT_EQ(journal.releases, 0);
  // The output renders on through the open back end: once what was queued
  // before has been heard, its level alone, no wave.
  std::vector<int16_t> after;
  for (int round = 0; round < 8; ++round) after = RenderQueued(480);
  KsAudioOutput_Stop();
  int16_t level = (int16_t)(0.125f * 32767.0f);
  EXPECT_EQ(std::count(after.begin(), after.end(), level), (long)after.size());
  Destroy();
  EXPECT_EQ(journal.closes, 1);
  EXPECT_EQ(journal.releases, 1);
}

TEST(SonaryHost, LogLevelsMapOntoThePlatformsAndCategory) {
  LogCapture log;
  struct Case {
    int32_t level;
    int priority;  // SDL priority: the platform level plus one
  } cases[] = {{0, 1}, {1, 4}, {2, 5}, {3, 6}, {9, 6}, {-1, 6}};
  for (const Case& c : cases) {
    log.Clear();
    g_ksSonaryHost.log(nullptr, c.level, "hello");
    ASSERT_EQ(log.lines().size(), 1u) << c.level;
    EXPECT_EQ(log.lines()[0].priority, c.priority) << c.level;
    EXPECT_NE(log.lines()[0].text.find("ks.sonary: hello"), std::string::npos) << log.lines()[0].text;
  }
}

struct FakeSound {
  FakeSound* next;
  int32_t size;
};
FakeSound g_second = {nullptr, -3};
FakeSound g_first = {&g_second, 1234};

TEST(SonaryHost, SoundSizesComeFromTheCueTableOrTheLiveSoundList) {
  KsSonaryHostOps ops = {};
  ops.sound_address = [](SonarySoundId) -> const uint8_t* { return nullptr; };
  ops.cue_size = [](int32_t cue) -> int64_t { return 1000 + cue; };
  ops.game_sound_size = [](SonarySoundId) -> int64_t { return 0; };
  ops.first_sound = []() -> const void* { return &g_first; };
  ops.next_sound = [](const void* r) -> const void* { return static_cast<const FakeSound*>(r)->next; };
  ops.sound_data_size = [](const void* r) { return static_cast<const FakeSound*>(r)->size; };
  KsSonaryHost_Bind(&ops);
  FakeSound gone = {nullptr, 77};
  struct Case {
    SonarySoundId id;
    int64_t size;
  } cases[] = {
      {500, 1000},
      {624, 1124},
      {(SonarySoundId)(uintptr_t)&g_first, 1234},
      {(SonarySoundId)(uintptr_t)&g_second, -3},
      {(SonarySoundId)(uintptr_t)&gone, 0},
      {499, 0},
      {625, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(g_ksSonaryHost.sound_size(c.id), c.size) << c.id;
  EXPECT_EQ(g_ksSonaryHost.sound_address(500), nullptr);
  EXPECT_EQ(g_ksSonaryHost.seek, nullptr);
  EXPECT_EQ(g_ksSonaryHost.buffer_info, nullptr);
  KsSonaryHost_Bind(nullptr);
  EXPECT_EQ(g_ksSonaryHost.sound_size(500), 0);
}

}  // namespace
}  // namespace vantis_test
