// The mixer behind SDL's (dummy) audio device, started by the library.
#include <gtest/gtest.h>

#include <vector>

#include "ostrel/audio/audio_mixer.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/threads.h"
#include "support/ostrel_fixture.h"

namespace {

class LiveAudio : public vantis_test::OstrelRunning {
 protected:
  void SetUp() override {
    // The capture has to exist before the base set-up runs, because the device is opened, and the
    // message logged, inside that call.
    vantis_test::LogCapture log;
    OstrelRunning::SetUp();
    opened_ = log.Contains("ostrel.audio: audio device opened: 48000 Hz, 2 ch, S16 buffer=");
  }
  bool opened_ = false;
};

// Reads the counter under the mixer lock, since the device's own thread advances it while the test
// runs.
uint64_t MixedFrames() {
  Ostrel_AudioLockMixer();
  uint64_t mixed = g_audio.mixed_frames;
  Ostrel_AudioUnlockMixer();
  return mixed;
}

template <typename Condition>
bool Within(uint32_t ms, Condition condition) {
  uint64_t deadline = SDL_GetTicks() + ms;
  while (!condition()) {
    if (SDL_GetTicks() > deadline) return false;
    SDL_Delay(1);
  }
  return true;
}

// Sends 40 silent blocks of 256 stereo frames and returns 1 only if all of them were taken; a
// refused wait or a short write ends it with 0.
struct Feeder {
  OstrelAudioStream stream;
  static int Run(void* argument) {
    Feeder* feeder = static_cast<Feeder*>(argument);
    int16_t block[2 * 256] = {};
    for (int i = 0; i < 40; ++i) {  // 10,240 frames
      // Waiting for room for the whole block first keeps the write below from coming up short, as
      // this thread is the stream's only writer.
      if (!Ostrel_AudioStreamWaitWritable(feeder->stream, 256)) return 0;
      if (Ostrel_AudioStreamWrite(feeder->stream, block, 256) != 256) return 0;
    }
    return 1;
  }
};

}  // namespace

TEST_F(LiveAudio, TheDeviceDrainsVoicesAndStreamsAndStopsWithTheLibrary) {
  ASSERT_EQ(Ostrel_AudioIsRunning(), 1);
  EXPECT_TRUE(opened_);
  ASSERT_NE(g_audio.device_stream, nullptr);

  // A 100 ms clip plays out and is released once heard.
  OstrelAudioClip clip = Ostrel_AudioClipCreate(std::vector<int16_t>(4800, 1000).data(), 4800, 48000, 1, 1);
  OstrelAudioVoice voice = Ostrel_AudioVoicePlay(clip, 1, 0, 1, 0);
  ASSERT_NE(voice, 0u);
  EXPECT_TRUE(Within(5000, [&] { return Ostrel_AudioVoiceIsPlaying(voice) == 0; }));

  // A stream fed by a worker thread through a ring smaller than what it sends.
  OstrelAudioStream stream = Ostrel_AudioStreamOpen(48000, 2, OSTREL_AUDIO_FORMAT_S16, 1024, 1);
  // Playing has to start before the feeder does: nothing drains a paused stream, and the ring
  // holds only 1024 / 256 = 4 of the 40 blocks.
  Ostrel_AudioStreamPlay(stream);
  Feeder feeder{stream};
  OstrelThread* thread = Ostrel_ThreadCreate("feeder", &Feeder::Run, &feeder);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(Ostrel_ThreadJoin(thread), 1);
  // The join only shows that the last block was queued; up to 1024 frames may still sit in the
  // ring, so consumption is polled.
  EXPECT_TRUE(Within(5000, [&] { return Ostrel_AudioStreamConsumedFrames(stream) == 10240; }));

  // Paused, the device asks for nothing.
  Ostrel_AudioSetPaused(1);
  // Gives a mix already under way time to finish before the baseline count is taken.
  SDL_Delay(50);
  uint64_t mixed = MixedFrames();
  SDL_Delay(100);
  EXPECT_EQ(MixedFrames(), mixed);
  Ostrel_AudioSetPaused(0);
  EXPECT_TRUE(Within(5000, [&] { return MixedFrames() > mixed; }));

  Ostrel_Shutdown();
  EXPECT_EQ(Ostrel_AudioIsRunning(), 0);
  EXPECT_EQ(Ostrel_AudioStreamIsPlaying(stream), 0);
  EXPECT_EQ(Ostrel_AudioVoicePlay(clip, 1, 0, 1, 0), 0u);
}

// A device that cannot open leaves the library running without sound.
class NoAudioDevice : public vantis_test::OstrelRunning {
 protected:
  void SetUp() override {
    // Both hints go in before the library starts, with override priority so that an environment
    // variable cannot choose another driver.
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DRIVER, "disk", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DISK_OUTPUT_FILE, "/nonexistent-folder/vantis/out.raw", SDL_HINT_OVERRIDE);
    vantis_test::LogCapture log;
    OstrelRunning::SetUp();
    warned_ = log.Contains("ostrel: audio subsystem unavailable; continuing without sound");
    failed_ = log.Contains("ostrel.audio: SDL_OpenAudioDeviceStream failed: ");
  }
  void TearDown() override {
    OstrelRunning::TearDown();
    // Hints are process-wide, so resetting them once the library is down keeps later tests from
    // getting the disk driver.
    SDL_ResetHint(SDL_HINT_AUDIO_DRIVER);
    SDL_ResetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE);
  }
  bool warned_ = false, failed_ = false;
};

TEST_F(NoAudioDevice, StartUpOnlyWarns) {
  EXPECT_TRUE(failed_);
  EXPECT_TRUE(warned_);
  EXPECT_EQ(g_ostrel.initialised, 1);
  EXPECT_EQ(Ostrel_AudioIsRunning(), 0);
  int16_t sample = 0;
  EXPECT_EQ(Ostrel_AudioClipCreate(&sample, 1, 48000, 1, 1), 0u);
  EXPECT_EQ(Ostrel_AudioStreamOpen(48000, 1, 1, 16, 1), 0u);
  Ostrel_AudioSetPaused(1);
  Ostrel_AudioSetPaused(0);
}
