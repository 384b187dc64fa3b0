/*
 * Checks clips, voices and the mixing arithmetic by rendering frames on demand and comparing exact
 * 16-bit samples. A typical test makes a clip, plays it as a voice, calls RenderFrames and looks
 * at the interleaved stereo result. Mixer time moves only with those renders, so finishing,
 * cursors and the release of slots follow from the number of frames asked for. Tests also read the
 * shared g_audio state directly, and write its device latency and generation counters to reach
 * situations that would otherwise need a real device or a very long run.
 */
#include "ostrel/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/audio_fixture.h"

using vantis_test::MakeClip;
using vantis_test::MakeConstantClip;
using vantis_test::RenderFrames;

namespace {

class Mixer : public vantis_test::OfflineMixer {};

// Output is interleaved stereo, so frame n occupies samples 2n (left) and 2n + 1 (right).
int16_t Left(const std::vector<int16_t>& out, size_t frame) { return out[2 * frame]; }
int16_t Right(const std::vector<int16_t>& out, size_t frame) { return out[2 * frame + 1]; }

}  // namespace

// Uses plain TEST without the fixture, so no mixer has been set up. 0x10000 is the handle a first
// clip or voice would get, which shows that even a well-formed handle is refused.
TEST(MixerStopped, EveryCallDoesNothing) {
  int16_t samples[4] = {1, 2, 3, 4};
  EXPECT_EQ(Ostrel_AudioClipCreate(samples, 4, 48000, 1, 1), 0u);
  EXPECT_EQ(Ostrel_AudioClipCreateMutable(4, 48000, 1, 1), 0u);
  EXPECT_EQ(Ostrel_AudioVoicePlay(0x10000u, 1, 0, 1, 0), 0u);
  EXPECT_EQ(Ostrel_AudioVoiceIsPlaying(0x10000u), 0);
  EXPECT_EQ(Ostrel_AudioRender(samples, 1), 0);
  Ostrel_AudioSetPaused(1);
  Ostrel_AudioShutdown();
}

TEST_F(Mixer, ClipArgumentsAreChecked) {
  int16_t samples[4] = {0, 0, 0, 0};
  // Each row breaks one rule: null data, no frames, zero rate, zero or three channels, an unknown
  // format above or below the range, and a frame count whose size in bytes overflows 64 bits.
  struct Case {
    const void* data;
    uint64_t frames;
    int32_t rate, channels, format;
  } cases[] = {
      {nullptr, 4, 48000, 1, 1},  {samples, 0, 48000, 1, 1},
      {samples, 4, 0, 1, 1},      {samples, 4, 48000, 0, 1},
      {samples, 2, 48000, 3, 1},  {samples, 4, 48000, 1, 2},
      {samples, 4, 48000, 1, -1}, {samples, UINT64_MAX / 2, 48000, 2, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ostrel_AudioClipCreate(c.data, c.frames, c.rate, c.channels, c.format), 0u) << c.frames << " " << c.rate;
    // The mutable variant takes no data pointer, so the null-data row would be valid for it and is
    // left out.
    if (c.data) {
      EXPECT_EQ(Ostrel_AudioClipCreateMutable(c.frames, c.rate, c.channels, c.format), 0u);
    }
  }
  OstrelAudioClip clip = Ostrel_AudioClipCreate(samples, 4, 48000, 1, 1);
  // Refused calls use up neither a slot nor a generation, so the first success still gets the very
  // first handle.
  EXPECT_EQ(clip, 0x10000u);  // slot 0, generation 1
}

TEST_F(Mixer, EightBitClipsBecomeSigned16) {
  const uint8_t bytes[3] = {0, 128, 255};
  OstrelAudioClip clip = Ostrel_AudioClipCreate(bytes, 3, 48000, 1, OSTREL_AUDIO_FORMAT_U8);
  ASSERT_NE(Ostrel_AudioVoicePlay(clip, 1, 0, 1, 0), 0u);
  std::vector<int16_t> out = RenderFrames(4);
  // A byte b becomes (b - 128) * 256: 0 gives -32768, 128 gives 0 and 255 gives 127 * 256 = 32512.
  // The fourth frame lies past the end of the clip and is silent.
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.end()),
            (std::vector<int16_t>{-32768, -32768, 0, 0, 32512, 32512, 0, 0}));
}

TEST_F(Mixer, TwoDimensionalPanIsALinearBalance) {
  // Pan is clamped to -1..1, and only the side away from it is turned down, by 1 - |pan|: at -0.5
  // the left stays at 10000 and the right falls to 5000. At the centre both sides keep full gain.
  struct Case {
    float gain, pan;
    int16_t left, right;
  } cases[] = {
      {1, -2, 10000, 0},      {1, -1, 10000, 0}, {1, -0.5f, 10000, 5000}, {1, 0, 10000, 10000},
      {1, 0.5f, 5000, 10000}, {1, 1, 0, 10000},  {1, 3, 0, 10000},        {0.25f, 0, 2500, 2500},
  };
  OstrelAudioClip clip = MakeConstantClip(10000, 64);
  for (const Case& c : cases) {
    OstrelAudioVoice voice = Ostrel_AudioVoicePlay(clip, c.gain, c.pan, 1, 0);
    std::vector<int16_t> out = RenderFrames(2);
    EXPECT_EQ(Left(out, 1), c.left) << "pan " << c.pan;
    EXPECT_EQ(Right(out, 1), c.right) << "pan " << c.pan;
    // Without the stop this voice would still be sounding and would add to the next case's output.
    Ostrel_AudioVoiceStop(voice);
  }
  // Stereo clips scale each channel by its side's gain.
  OstrelAudioClip stereo = MakeClip({1000, -2000, 1000, -2000}, 2);
  ASSERT_NE(Ostrel_AudioVoicePlay(stereo, 1, 0.5f, 1, 0), 0u);
  std::vector<int16_t> out = RenderFrames(1);
  EXPECT_EQ(Left(out, 0), 500);
  EXPECT_EQ(Right(out, 0), -2000);
}

TEST_F(Mixer, VoicesSumAndMasterGainSaturatesAndTruncates) {
  OstrelAudioClip loud = MakeClip({30000, -30000, 3, -3});
  OstrelAudioVoice a = Ostrel_AudioVoicePlay(loud, 1, 0, 1, 0);
  ASSERT_NE(a, 0u);
  Ostrel_AudioSetMasterGain(2);
  std::vector<int16_t> out = RenderFrames(2);
  // 30000 * 2 = 60000 is past the 16-bit range and is held at its limit instead of wrapping to a
  // negative value.
  EXPECT_EQ(Left(out, 0), 32767);
  EXPECT_EQ(Right(out, 1), -32768);
  Ostrel_AudioSetMasterGain(0.5f);
  out = RenderFrames(2);  // 1.5 and -1.5 truncate towards zero
  EXPECT_EQ(Left(out, 0), 1);
  EXPECT_EQ(Left(out, 1), -1);
  // A negative master gain is stored as 0, so it silences the output and cannot invert it.
  Ostrel_AudioSetMasterGain(-1);
  EXPECT_EQ(g_audio.master_gain, 0.0f);
  Ostrel_AudioSetMasterGain(1);
  // The loud clip's four frames are used up by now, so only the new voices count in the sums
  // below.
  OstrelAudioClip c1 = MakeConstantClip(20000, 8), c2 = MakeConstantClip(20000, 8);
  Ostrel_AudioVoicePlay(c1, 1, 0, 1, 0);
  Ostrel_AudioVoicePlay(c2, 0.5f, 0, 1, 0);
  // 20000 * 1 + 20000 * 0.5 = 30000. One more voice at full gain makes 50000, which saturates.
  out = RenderFrames(1);
  EXPECT_EQ(Left(out, 0), 30000);
  Ostrel_AudioVoicePlay(c1, 1, 0, 1, 0);
  out = RenderFrames(1);
  EXPECT_EQ(Left(out, 0), 32767);
}

TEST_F(Mixer, OtherRatesAreInterpolatedAndLoopsWrap) {
  // A 24 kHz clip steps half a frame per output frame.
  OstrelAudioClip ramp = MakeClip({0, 1000, 2000, 3000}, 1, 24000);
  OstrelAudioVoice voice = Ostrel_AudioVoicePlay(ramp, 1, 0, 1, 0);
  std::vector<int16_t> out = RenderFrames(10);
  std::vector<int16_t> left;
  for (size_t i = 0; i < 10; ++i) left.push_back(Left(out, i));
  // The last frame of a non-looping clip interpolates towards itself.
  EXPECT_EQ(left, (std::vector<int16_t>{0, 500, 1000, 1500, 2000, 2500, 3000, 3000, 0, 0}));
  EXPECT_EQ(Ostrel_AudioVoiceIsPlaying(voice), 0);

  // A looping one interpolates towards its first frame and wraps.
  OstrelAudioClip loop = MakeClip({100, 200, 300, 400});
  Ostrel_AudioVoicePlay(loop, 1, 0, 0.5f, 1);
  out = RenderFrames(10);
  left.clear();
  for (size_t i = 0; i < 10; ++i) left.push_back(Left(out, i));
  // Position 3.5 lies between the last frame and the first, (400 + 100) / 2 = 250, and the next
  // step lands on frame 0 again.
  EXPECT_EQ(left, (std::vector<int16_t>{100, 150, 200, 250, 300, 350, 400, 250, 100, 150}));
}

TEST_F(Mixer, AFinishedVoicePlaysUntilItsLastFrameIsHeard) {
  // Pretends that the device holds 1000 mixed frames it has not played yet, so the end of a voice
  // is heard 1000 frames after it was mixed.
  g_audio.device_latency = 1000;
  OstrelAudioClip second = MakeConstantClip(1000, 48000);
  OstrelAudioVoice voice = Ostrel_AudioVoicePlay(second, 1, 0, 2, 0);
  // At pitch 2 the 48000-frame clip lasts 24000 output frames, so this render ends exactly on its
  // last one.
  std::vector<int16_t> out = RenderFrames(24000);
  EXPECT_EQ(Left(out, 23999), 1000);
  out = RenderFrames(1);
  EXPECT_EQ(Left(out, 0), 0);
  // The mark is the mixer's frame count at which the voice ended. The voice counts as playing
  // until mixed_frames reaches end_mark plus the latency, 24000 + 1000 = 25000.
  EXPECT_EQ(g_audio.voices[0].end_mark, 24000u);
  EXPECT_EQ(Ostrel_AudioVoiceIsPlaying(voice), 1);  // 999 frames still in the device
  // Brings the total to 24001 + 998 = 24999, one frame short of the limit; the single frame after
  // it crosses over.
  RenderFrames(998);
  EXPECT_EQ(Ostrel_AudioVoiceIsPlaying(voice), 1);
  RenderFrames(1);
  EXPECT_EQ(Ostrel_AudioVoiceIsPlaying(voice), 0);
  EXPECT_EQ(g_audio.voices[0].active, 0);
  // Releasing the voice also drops its hold on the clip, which a pending destroy depends on.
  EXPECT_EQ(g_audio.clips[second & 0xFFFF].voice_count, 0u);
}

TEST_F(Mixer, PitchMustBePositive) {
  OstrelAudioClip clip = MakeConstantClip(1, 100);
  // An unusable pitch at the start of a voice is replaced by 1, whereas a later change to an
  // unusable pitch is ignored and the old value stays.
  OstrelAudioVoice voice = Ostrel_AudioVoicePlay(clip, 1, 0, -3, 0);
  EXPECT_EQ(g_audio.voices[0].pitch, 1.0f);
  Ostrel_AudioVoiceSetPitch(voice, 1.5f);
  Ostrel_AudioVoiceSetPitch(voice, 0);
  Ostrel_AudioVoiceSetPitch(voice, -1);
  // Every comparison with NaN is false, so a check has to be written so that NaN fails it; once
  // accepted, it would spoil the read position for good.
  Ostrel_AudioVoiceSetPitch(voice, NAN);
  Ostrel_AudioVoiceSetPitch(voice, INFINITY);
  EXPECT_EQ(g_audio.voices[0].pitch, 1.5f);
  // Looping with an infinite step is the hard case, since no finite number of wraps would bring
  // the read position back into the clip. The render below has to return.
  OstrelAudioVoice endless = Ostrel_AudioVoicePlay(clip, 1, 0, INFINITY, 1);
  EXPECT_EQ(g_audio.voices[endless & 0xFFFF].pitch, 1.0f);
  RenderFrames(4);
}

TEST_F(Mixer, NinetySixVoicesAtMostAndHeardVoicesAreReused) {
  OstrelAudioClip clip = MakeConstantClip(1, 1);
  OstrelAudioClip long_clip = MakeConstantClip(1, 100000);
  std::vector<OstrelAudioVoice> voices;
  voices.push_back(Ostrel_AudioVoicePlay(clip, 1, 0, 1, 0));
  // These 95 voices loop and cannot finish, so slot 0 is the only one that can come free.
  for (int i = 1; i < 96; ++i) voices.push_back(Ostrel_AudioVoicePlay(long_clip, 1, 0, 1, 1));
  for (OstrelAudioVoice v : voices) ASSERT_NE(v, 0u);
  // With all 96 slots sounding, a new voice is refused and none of the running ones is cut off.
  EXPECT_EQ(Ostrel_AudioVoicePlay(long_clip, 1, 0, 1, 0), 0u);
  RenderFrames(2);  // the one-frame voice has finished and been heard
  OstrelAudioVoice reused = Ostrel_AudioVoicePlay(long_clip, 1, 0, 1, 0);
  EXPECT_EQ(reused & 0xFFFF, 0u);
  // The slot number is the low 16 bits and the generation sits above them. Reuse raised the
  // generation from 1 to 2, which is how the old handle in voices[0] is told apart from the new
  // one.
  EXPECT_EQ(reused >> 16, 2u);
  EXPECT_EQ(Ostrel_AudioVoiceIsPlaying(voices[0]), 0);
  EXPECT_EQ(Ostrel_AudioVoicePlay(long_clip, 1, 0, 1, 0), 0u);
}

TEST_F(Mixer, StaleClipHandlesNeverReachTheNewClip) {
  OstrelAudioClip old_clip = MakeConstantClip(100, 16);
  Ostrel_AudioClipDestroy(old_clip);
  OstrelAudioClip new_clip = Ostrel_AudioClipCreateMutable(16, 48000, 1, OSTREL_AUDIO_FORMAT_S16);
  // The test proves something only if the new clip took over the same slot, leaving the generation
  // as the sole difference between the handles.
  ASSERT_EQ(new_clip & 0xFFFF, old_clip & 0xFFFF);
  ASSERT_NE(new_clip, old_clip);
  int16_t value = 7;
  // Offset and size are in bytes, so 2 covers one 16-bit sample.
  OstrelAudioClipRegion region = {0, &value, 2};
  EXPECT_EQ(Ostrel_AudioClipWrite(old_clip, &region, 1), 0);
  EXPECT_EQ(Ostrel_AudioVoicePlay(old_clip, 1, 0, 1, 0), 0u);
  // A second destroy through the old handle must not free the new clip; the write and the playback
  // below show that it is still there.
  Ostrel_AudioClipDestroy(old_clip);
  EXPECT_EQ(Ostrel_AudioClipWrite(new_clip, &region, 1), 1);
  EXPECT_NE(Ostrel_AudioVoicePlay(new_clip, 1, 0, 1, 0), 0u);
  EXPECT_EQ(Left(RenderFrames(1), 0), 7);
  // Handles naming no slot at all.
  EXPECT_EQ(Ostrel_AudioVoicePlay(0, 1, 0, 1, 0), 0u);
  EXPECT_EQ(Ostrel_AudioVoicePlay(0x10000u | 4000u, 1, 0, 1, 0), 0u);
}

TEST_F(Mixer, GenerationsWrapToOne) {
  OstrelAudioClip clip = MakeConstantClip(1, 4);
  // Jumps straight to the last 16-bit generation instead of reusing the slot 65534 times. The
  // matching handle for slot 0 is 65535 << 16 = 0xFFFF0000.
  g_audio.clips[0].generation = 65535;
  OstrelAudioClip last = 0xFFFF0000u;
  Ostrel_AudioClipDestroy(clip);  // stale now: nothing happens
  EXPECT_EQ(g_audio.clips[0].active, 1);
  Ostrel_AudioClipDestroy(last);
  // The counter skips 0, because generation 0 in slot 0 would make the handle 0, the value that
  // reports failure.
  EXPECT_EQ(g_audio.clips[0].generation, 1);
  OstrelAudioClip again = MakeConstantClip(1, 4);
  EXPECT_EQ(again, 0x10000u);
  EXPECT_EQ(Ostrel_AudioVoicePlay(last, 1, 0, 1, 0), 0u);

  OstrelAudioVoice voice = Ostrel_AudioVoicePlay(again, 1, 0, 1, 1);
  // Voice handles are 64 bits wide, with 48 bits of generation above the 16 of the slot, so their
  // counter wraps much later than a clip's.
  g_audio.voices[0].generation = 0xFFFFFFFFFFFFull;
  OstrelAudioVoice last_voice = 0xFFFFFFFFFFFF0000ull;
  EXPECT_EQ(Ostrel_AudioVoiceIsPlaying(voice), 0);
  EXPECT_EQ(Ostrel_AudioVoiceIsPlaying(last_voice), 1);
  Ostrel_AudioVoiceStop(last_voice);
  EXPECT_EQ(g_audio.voices[0].generation, 1u);
  // After the wrap the slot gives out its first handle value again, so a handle kept across a full
  // cycle would match once more.
  EXPECT_EQ(Ostrel_AudioVoicePlay(again, 1, 0, 1, 1), 0x10000u);
  EXPECT_EQ(Ostrel_AudioVoiceIsPlaying(last_voice), 0);
}

TEST_F(Mixer, StaleVoiceHandlesAreIgnored) {
  OstrelAudioClip clip = MakeConstantClip(1000, 64);
  OstrelAudioVoice old_voice = Ostrel_AudioVoicePlay(clip, 1, 0, 1, 1);
  Ostrel_AudioVoiceStop(old_voice);
  OstrelAudioVoice voice = Ostrel_AudioVoicePlay(clip, 1, 0, 1, 1);
  ASSERT_EQ(voice & 0xFFFF, old_voice & 0xFFFF);
  float position[3] = {1, 2, 3};
  // Non-zero start values show that the failed cursor query still writes both outputs, as 0.
  uint64_t play = 9, write = 9;
  Ostrel_AudioVoiceSetGain(old_voice, 0);
  Ostrel_AudioVoiceSetPan(old_voice, 1);
  Ostrel_AudioVoiceSetPitch(old_voice, 2);
  Ostrel_AudioVoiceSet3DPosition(old_voice, position);
  Ostrel_AudioVoiceSet3DVelocity(old_voice, position);
  EXPECT_EQ(Ostrel_AudioVoiceSetLooping(old_voice, 0), 0);
  EXPECT_EQ(Ostrel_AudioVoiceSetPosition(old_voice, 3), 0);
  EXPECT_EQ(Ostrel_AudioVoiceGetCursors(old_voice, &play, &write), 0);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);
  EXPECT_EQ(Ostrel_AudioVoiceStopAndGetPosition(old_voice), 0u);
  Ostrel_AudioVoiceStop(old_voice);
  EXPECT_EQ(Ostrel_AudioVoiceIsPlaying(voice), 1);
  // Had a stale call got through, the output would show it: gain 0 would silence both sides and
  // pan 1 would silence the left.
  std::vector<int16_t> out = RenderFrames(1);
  EXPECT_EQ(Left(out, 0), 1000);
  EXPECT_EQ(Right(out, 0), 1000);
}

TEST_F(Mixer, DestroyingAPlayingClipWaitsForItsLastVoice) {
  OstrelAudioClip clip = MakeConstantClip(1234, 1000);
  OstrelAudioVoice voice = Ostrel_AudioVoicePlay(clip, 1, 0, 1, 0);
  Ostrel_AudioClipDestroy(clip);
  // The clip stays in its slot while a voice reads its samples; the destroy only marks it, and
  // from then on new voices are refused.
  EXPECT_EQ(g_audio.clips[0].destroy_pending, 1);
  EXPECT_EQ(Ostrel_AudioVoicePlay(clip, 1, 0, 1, 0), 0u);
  EXPECT_EQ(Left(RenderFrames(1), 0), 1234);  // the voice keeps playing
  // Stopping the last voice completes the destroy: the samples are freed, the slot opens up and
  // the generation rises, so the old clip handle goes stale.
  Ostrel_AudioVoiceStop(voice);
  EXPECT_EQ(g_audio.clips[0].active, 0);
  EXPECT_EQ(g_audio.clips[0].samples, nullptr);
  EXPECT_EQ(g_audio.clips[0].generation, 2);
  EXPECT_EQ(Left(RenderFrames(1), 0), 0);
}

TEST_F(Mixer, MutableClipWritesAllRegionsOrNone) {
  OstrelAudioClip clip = Ostrel_AudioClipCreateMutable(4, 48000, 1, OSTREL_AUDIO_FORMAT_U8);
  const uint8_t high[2] = {255, 0};
  OstrelAudioClipRegion regions[2] = {{0, high, 2}, {3, high, 2}};  // the second runs past byte 4
  EXPECT_EQ(Ostrel_AudioClipWrite(clip, regions, 2), 0);
  // The first region was valid by itself, yet nothing of it was stored: the whole list is checked
  // before the first byte is copied.
  EXPECT_EQ(g_audio.clips[0].samples[0], 0);
  // An empty region may sit exactly at the end of the clip and needs no data; one byte further, at
  // offset 5 below, it is refused even though it is empty.
  regions[1] = {4, nullptr, 0};
  EXPECT_EQ(Ostrel_AudioClipWrite(clip, regions, 2), 1);
  EXPECT_EQ(g_audio.clips[0].samples[0], 32512);
  EXPECT_EQ(g_audio.clips[0].samples[1], -32768);
  EXPECT_EQ(g_audio.clips[0].samples[2], 0);
  regions[1] = {0, nullptr, 1};  // no data but a count
  EXPECT_EQ(Ostrel_AudioClipWrite(clip, regions + 1, 1), 0);
  regions[1] = {5, nullptr, 0};
  EXPECT_EQ(Ostrel_AudioClipWrite(clip, regions + 1, 1), 0);
  EXPECT_EQ(Ostrel_AudioClipWrite(clip, nullptr, 1), 0);
  // An empty list succeeds and its null pointer is not held against it; with a count of 1 the same
  // pointer fails.
  EXPECT_EQ(Ostrel_AudioClipWrite(clip, nullptr, 0), 1);

  OstrelAudioClip wide = Ostrel_AudioClipCreateMutable(2, 48000, 2, OSTREL_AUDIO_FORMAT_S16);
  const int16_t values[2] = {-5, 6};
  // Two stereo frames of 16 bits take 8 bytes. Offset 4 is the start of frame 1, so the values
  // land in samples 2 and 3.
  OstrelAudioClipRegion region = {4, values, 4};
  EXPECT_EQ(Ostrel_AudioClipWrite(wide, &region, 1), 1);
  EXPECT_EQ(g_audio.clips[1].samples[2], -5);
  EXPECT_EQ(g_audio.clips[1].samples[3], 6);
  // Four bytes from offset 5 would end at 9, past the clip's 8, and would also start in the middle
  // of a sample.
  region.offset = 5;
  EXPECT_EQ(Ostrel_AudioClipWrite(wide, &region, 1), 0);

  // The region fits this clip, so the refusal comes from its having been created with fixed
  // contents.
  OstrelAudioClip fixed = MakeConstantClip(0, 4);
  region.offset = 0;
  EXPECT_EQ(Ostrel_AudioClipWrite(fixed, &region, 1), 0);
  Ostrel_AudioVoicePlay(wide, 1, 0, 1, 1);
  // The looping voice keeps the clip's memory alive, but a clip waiting to be destroyed takes no
  // more writes.
  Ostrel_AudioClipDestroy(wide);
  EXPECT_EQ(Ostrel_AudioClipWrite(wide, &region, 1), 0);
}

TEST_F(Mixer, CursorsTrailByWhatTheDeviceHasNotPlayed) {
  OstrelAudioClip clip = MakeConstantClip(1, 4000);
  OstrelAudioVoice voice = Ostrel_AudioVoicePlayFrom(clip, 1, 0, 1, 0, 500);
  // A start position has to lie inside the clip; 4000 is already one past the last of its 4000
  // frames.
  EXPECT_EQ(Ostrel_AudioVoicePlayFrom(clip, 1, 0, 1, 0, 4000), 0u);
  RenderFrames(1000);
  uint64_t play = 0, write = 0;
  ASSERT_EQ(Ostrel_AudioVoiceGetCursors(voice, &play, &write), 1);
  EXPECT_EQ(play, 1500u);
  EXPECT_EQ(write, 1500u);
  // The write cursor is where mixing has got to, 500 + 1000 = 1500. The play cursor trails it by
  // the latency, 1500 - 300 = 1200.
  g_audio.device_latency = 300;
  ASSERT_EQ(Ostrel_AudioVoiceGetCursors(voice, &play, &write), 1);
  EXPECT_EQ(play, 1200u);
  EXPECT_EQ(write, 1500u);

  // A jump starts the count of heard frames afresh, so the play cursor is held at the new position
  // and does not fall 300 frames behind it.
  ASSERT_EQ(Ostrel_AudioVoiceSetPosition(voice, 3990), 1);
  EXPECT_EQ(Ostrel_AudioVoiceSetPosition(voice, 4000), 0);
  ASSERT_EQ(Ostrel_AudioVoiceGetCursors(voice, &play, &write), 1);
  EXPECT_EQ(play, 3990u);  // nothing of the new position is heard yet
  RenderFrames(20);        // runs past the end after 10 frames
  EXPECT_EQ(g_audio.voices[0].finished, 1);
  // Of the 20 frames rendered since the jump, 20 - 15 = 5 have been heard, hence 3990 + 5 = 3995.
  // The write cursor of a finished voice reads 0.
  g_audio.device_latency = 15;  // 5 of the 10 frames heard
  ASSERT_EQ(Ostrel_AudioVoiceGetCursors(voice, &play, &write), 1);
  EXPECT_EQ(play, 3995u);
  EXPECT_EQ(write, 0u);
  // Looping again revives it; a looping voice's cursors wrap.
  EXPECT_EQ(Ostrel_AudioVoiceSetLooping(voice, 1), 1);
  EXPECT_EQ(g_audio.voices[0].finished, 0);
  Ostrel_AudioVoiceSetPosition(voice, 3990);
  // Mixing wraps from 4000 to 0 and stops at 10. Going back 15 frames from there gives -5, which
  // wraps to 3995.
  RenderFrames(20);
  ASSERT_EQ(Ostrel_AudioVoiceGetCursors(voice, &play, &write), 1);
  EXPECT_EQ(play, 3995u);
  EXPECT_EQ(write, 10u);
  g_audio.device_latency = 0;
  ASSERT_EQ(Ostrel_AudioVoiceGetCursors(voice, &play, &write), 1);
  EXPECT_EQ(play, 10u);
  EXPECT_EQ(Ostrel_AudioVoiceStopAndGetPosition(voice), 10u);
  EXPECT_EQ(Ostrel_AudioVoiceIsPlaying(voice), 0);
  EXPECT_EQ(g_audio.clips[0].voice_count, 0u);
}

TEST_F(Mixer, ThreeDimensionalGainsAndDoppler) {
  // The slot is built by hand and never enters the mixer; the computation takes the voice from its
  // argument, and the listener and distance model from g_audio.
  OstrelAudioVoiceSlot voice{};
  voice.is_3d = 1;
  voice.gain = 1;
  voice.pitch = 1;
  voice.min_distance = 1;
  voice.position[2] = -10;
  float left = 0, right = 0;
  double step = 0;
  Ostrel_AudioComputeVoiceMix(&voice, 48000, &left, &right, &step);
  EXPECT_EQ(left, 0.70710677f);  // no listener yet: centred, unattenuated
  EXPECT_EQ(right, 0.70710677f);

  // Forward and up are deliberately not of unit length; the expected gains hold only if the mixer
  // normalises them.
  OstrelAudioListener listener = {{0, 0, 0}, {0, 0, -2}, {0, 3, 0}, {0, 0, 0}};
  Ostrel_AudioSetListener(&listener);
  struct Case {
    // Gain falls as min / (min + rolloff * (distance - min)). In the last row that is 2 / (2 + 0.5
    // * 8) = 2/6. The distance factor scales the distance but not the minimum, so a factor of 2
    // turns 10 into 20 and gives 1/20. Left and right are the cosine and sine of the pan angle,
    // 0.7071 each when centred.
    float x, y, z, min_distance, max_distance, distance_factor, rolloff;
    float left, right;
  } cases[] = {
      {0, 0, -10, 1, 0, 1, 1, 0.70710677f * 0.1f, 0.70710677f * 0.1f},  // ahead at 10: a tenth
      {0, 0, -10, 0, 0, 1, 1, 0.70710677f * 0.1f, 0.70710677f * 0.1f},  // minimum 0 means 1
      {0, 0, 0.5f, 1, 0, 1, 1, 0.70710677f, 0.70710677f},               // inside the minimum
      {10, 0, 0, 1, 0, 1, 1, -4.371139e-8f * 0.1f, 0.1f},               // hard right
      {-5, 0, 0, 1, 0, 1, 1, 0.2f, std::sin(0.0f) * 0.2f},              // hard left
      {0, 0, -10, 1, 5, 1, 1, 0.70710677f * 0.2f, 0.70710677f * 0.2f},  // clamped at the maximum
      {0, 0, -10, 1, 0, 2, 1, 0.70710677f / 20.0f, 0.70710677f / 20.0f},
      {0, 0, -10, 1, 0, 1, 0, 0.70710677f, 0.70710677f},  // no rolloff
      {0, 0, -10, 2, 0, 1, 0.5f, 0.70710677f * (2.0f / 6.0f), 0.70710677f * (2.0f / 6.0f)},
  };
  for (const Case& c : cases) {
    voice.position[0] = c.x;
    voice.position[1] = c.y;
    voice.position[2] = c.z;
    voice.min_distance = c.min_distance;
    voice.max_distance = c.max_distance;
    Ostrel_AudioSetDistanceModel(c.distance_factor, c.rolloff, 0);
    Ostrel_AudioComputeVoiceMix(&voice, 48000, &left, &right, &step);
    EXPECT_NEAR(left, c.left, 1e-6) << c.x << " " << c.z;
    EXPECT_NEAR(right, c.right, 1e-6) << c.x << " " << c.z;
    EXPECT_EQ(step, 1.0);
  }

  // Doppler: a source closing at a tenth of the speed of sound raises the pitch.
  voice.position[0] = 0;
  voice.position[2] = -10;
  voice.max_distance = 0;
  voice.min_distance = 1;
  // The source stands at z = -10 and moves towards the listener at the origin. The ratio is 343 /
  // (343 - 34.3), about 1.11, and multiplies the clip's own step of 22050 / 48000.
  voice.velocity[2] = 34.3f;
  Ostrel_AudioSetDistanceModel(1, 1, 1);
  Ostrel_AudioComputeVoiceMix(&voice, 22050, &left, &right, &step);
  EXPECT_NEAR(step, 22050.0 / 48000.0 * 343.0 / (343.0 - 34.3), 1e-5);
  // Unclamped, the ratio would be 343 / 43, almost 8. For the receding source below it would be
  // 343 / 743, about 0.46.
  voice.velocity[2] = 300;  // clamped at twice
  Ostrel_AudioComputeVoiceMix(&voice, 48000, &left, &right, &step);
  EXPECT_DOUBLE_EQ(step, 2.0);
  voice.velocity[2] = -400;  // receding fast: clamped at half
  Ostrel_AudioComputeVoiceMix(&voice, 48000, &left, &right, &step);
  EXPECT_DOUBLE_EQ(step, 0.5);
  // Here the divisor 343 - 343 is zero, so the shift is dropped instead of being clamped to 2.
  voice.velocity[2] = 343;  // the source's speed leaves no room: no shift
  Ostrel_AudioComputeVoiceMix(&voice, 48000, &left, &right, &step);
  EXPECT_DOUBLE_EQ(step, 1.0);
  // Factor checks of the distance model.
  Ostrel_AudioSetDistanceModel(0, -1, -1);
  EXPECT_EQ(g_audio.distance_factor, 1.0f);
  EXPECT_EQ(g_audio.rolloff_factor, 1.0f);
  EXPECT_EQ(g_audio.doppler_factor, 0.0f);
  voice.velocity[2] = 300;
  Ostrel_AudioComputeVoiceMix(&voice, 48000, &left, &right, &step);
  EXPECT_DOUBLE_EQ(step, 1.0);
}

TEST_F(Mixer, ThreeDimensionalVoicesRender) {
  OstrelAudioListener listener = {{0, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0}};
  Ostrel_AudioSetListener(&listener);
  // A null listener is ignored, so the one just set stays in force.
  Ostrel_AudioSetListener(nullptr);
  OstrelAudioClip clip = MakeConstantClip(10000, 64);
  float ahead[3] = {0, 0, -10};
  OstrelAudioVoice voice = Ostrel_AudioVoicePlay3D(clip, 1, 1, 1, ahead, 1, 0);
  std::vector<int16_t> out = RenderFrames(1);
  EXPECT_EQ(Left(out, 0), 707);  // 10,000 x 0.7071 x 0.1, truncated
  EXPECT_EQ(Right(out, 0), 707);
  // Two units to the right, the gain is 1/2 and all of it goes to that side: 10000 * 0.5 = 5000.
  // The null position after it changes nothing.
  float right_side[3] = {2, 0, 0};
  Ostrel_AudioVoiceSet3DPosition(voice, right_side);
  Ostrel_AudioVoiceSet3DPosition(voice, nullptr);
  out = RenderFrames(1);
  EXPECT_EQ(Left(out, 0), 0);
  EXPECT_EQ(Right(out, 0), 5000);
  Ostrel_AudioVoiceStop(voice);
  // Without a position the voice sits on the listener.
  Ostrel_AudioVoicePlay3DFrom(clip, 0.5f, 1, 0, nullptr, 1, 0, 10);
  out = RenderFrames(1);
  // 10000 * 0.5 * 0.7071 = 3535.5, truncated. No distance loss applies at the listener's own
  // position.
  EXPECT_EQ(Left(out, 0), 3535);
  EXPECT_EQ(g_audio.voices[0].read_position, 11.0);
}

TEST_F(Mixer, PausingSilencesTheOutputAndLosesNothing) {
  OstrelAudioClip ramp = MakeClip({10, 20, 30, 40, 50, 60});
  OstrelAudioVoice voice = Ostrel_AudioVoicePlay(ramp, 1, 0, 1, 0);
  std::vector<int16_t> out = RenderFrames(2);
  EXPECT_EQ(Left(out, 1), 20);
  Ostrel_AudioSetPaused(1);
  // Pausing does not nest: after two pauses the single resume below is enough.
  Ostrel_AudioSetPaused(1);
  EXPECT_EQ(g_audio.paused, 1);
  out = RenderFrames(3);
  EXPECT_EQ(out, std::vector<int16_t>(6, 0));
  // Silent frames handed out during the pause are not counted as mixed, so voice ends and cursors
  // measured by this counter do not drift.
  EXPECT_EQ(g_audio.mixed_frames, 2u);
  EXPECT_EQ(Ostrel_AudioVoiceIsPlaying(voice), 1);
  Ostrel_AudioSetPaused(0);
  EXPECT_EQ(g_audio.paused, 0);
  out = RenderFrames(5);
  // Playback goes on with the third sample, exactly where the pause cut in.
  EXPECT_EQ(out, (std::vector<int16_t>{30, 30, 40, 40, 50, 50, 60, 60, 0, 0}));
}
