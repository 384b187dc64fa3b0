/*
 * Plays small VOC sounds through the digital tracks and compares the wave frames that come out,
 * sample by sample, with the bytes that went in. A wave frame holds 512 samples for each side, and
 * 128 is silence. Sounds panned hard left at full volume come out unchanged, so StartLeft and Left
 * let a test state its result as plain bytes. A track keeps its position between frames, so a
 * parameter set between two frame calls acts from the next frame on, and the order of those calls
 * is part of each expectation.
 */
#include "sonary/digital/tracks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sonary/digital/digital_fixture.h"
#include "sonary/digital/mixer.h"
#include "sonary/digital/wave_renderer.h"
#include "support/voc_writer.h"

namespace vantis_test {
namespace {

// Log checks below spell this number out as "sound 7", so a change here must be made there too.
constexpr SonarySoundId kSound = 7;

class Tracks : public DigitalTest {
 protected:
  // Starts `bytes` as kSound, hard left at full volume so the left bytes are the samples.
  void StartLeft(const std::vector<uint8_t>& bytes, int32_t flags = 0) {
    // A fatal assertion in a helper leaves only the helper: after a failed start the test itself
    // still runs on, with nothing playing.
    ASSERT_EQ(StartVoc(kSound, bytes, 64, flags), 0);
    ASSERT_EQ(sonary_set_param(instance, kSound, SONARY_PARAM_PAN, 0), 0);
  }
  // The left bytes of the next `frames` wave frames, one after another.
  std::vector<int> Left(int frames) {
    std::vector<int> out;
    for (int f = 0; f < frames; ++f) {
      WaveFrameBytes frame = NextFrame();
      // A pan that leaks to the right side fails here, in whichever test is reading frames.
      for (int r : frame.right) EXPECT_EQ(r, 128);
      out.insert(out.end(), frame.left.begin(), frame.left.end());
    }
    return out;
  }
};

// Without a fill the parts repeat until `length` is reached, as a looping sound does; with one
// they are laid down once and padded, as a sound that ends. Two parts of 300 at length 1024 give
// 600 samples and 424 of fill, or without a fill 600 and the first 424 again. Parts that are all
// empty must come with a fill, or the loop never ends.
std::vector<int> Cat(std::initializer_list<std::vector<uint8_t>> parts, size_t length, int fill = -1) {
  std::vector<int> out;
  while (out.size() < length) {
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    if (fill >= 0) break;
  }
  // Without a fill this only cuts, since the loop has already reached `length`; the -1 is never
  // written.
  out.resize(length, fill);
  return out;
}

TEST_F(Tracks, TimeConstantChoosesOneOrTwoOutputFramesPerByte) {
  struct Case {
    uint8_t time_constant;
    int frames_per_byte;
    int rate;
  } cases[] = {{VOC_RATE_22K, 1, 22222}, {VOC_RATE_11K, 2, 11111}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time_constant);
    CreateDigital();
    // 600 bytes outlast the 512-sample frame at either rate, so the end of the sound plays no part
    // in the comparison.
    std::vector<uint8_t> ramp = VocRamp(10, 600);
    StartLeft(VocWriter().Data(c.time_constant, ramp).Terminator().Bytes());
    EXPECT_EQ(sonary_get_param(instance, kSound, SONARY_PARAM_RATE), c.rate);
    std::vector<int> left = Left(1);
    // At two frames per byte, samples 0 and 1 are both ramp[0], and sample 511 is ramp[255].
    for (int i = 0; i < SN_WAVE_FRAME_SAMPLES; ++i) ASSERT_EQ(left[i], ramp[i / c.frames_per_byte]) << i;
    Destroy();
  }
}

// Two frames are 1024 samples against 600 in the sound, so the end is passed once: flags 0 give
// silence, 1 starts again at `a`, and 3 repeats `a` alone without ever reaching `b`.
TEST_F(Tracks, LoopFlagsRepeatTheSoundOrItsFirstBlockOrEndIt) {
  std::vector<uint8_t> a = VocRamp(1, 300), b = VocRamp(100, 300);
  std::vector<uint8_t> voc = VocWriter().Data(VOC_RATE_22K, a).Data(VOC_RATE_22K, b).Terminator().Bytes();
  struct Case {
    int32_t flags;
    std::vector<int> expected;
    bool playing;
  } cases[] = {
      {0, Cat({a, b}, 1024, 128), false},
      {1, Cat({a, b}, 1024), true},
      {3, Cat({a}, 1024), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    CreateDigital();
    StartLeft(voc, c.flags);
    EXPECT_EQ(Left(2), c.expected);
    EXPECT_EQ(Playing(kSound), c.playing);
    Destroy();
  }
}

// The count is 1, yet `b` is expected without end and `c` is never heard. A repeat that kept to
// its count would reach `c` well inside the first frame.
TEST_F(Tracks, RepeatSectionRepeatsForEverWhateverItsCount) {
  std::vector<uint8_t> a = VocRamp(1, 100), b = VocRamp(60, 150), c = VocRamp(200, 50);
  CreateDigital();
  StartLeft(VocWriter()
                .Data(VOC_RATE_22K, a)
                .RepeatStart(1)
                .Data(VOC_RATE_22K, b)
                .RepeatEnd()
                .Data(VOC_RATE_22K, c)
                .Terminator()
                .Bytes());
  std::vector<int> expected(a.begin(), a.end());
  while (expected.size() < 3 * 512) expected.insert(expected.end(), b.begin(), b.end());
  // Ten copies of `b` bring the list to 100 + 1500 = 1600 samples, which is cut to the 1536 of
  // three frames.
  expected.resize(3 * 512);
  EXPECT_EQ(Left(3), expected);
  EXPECT_TRUE(Playing(kSound));
}

// Global because the marker function is a plain function that is handed no pointer to the test; it
// outlives a test, so it is cleared before use.
std::vector<int64_t> g_markers;
void RecordMarker(int64_t marker, const int64_t*) { g_markers.push_back(marker); }

// One pass is 20 samples, so the looping sound passes its markers some 25 times in one frame. Each
// is expected in g_markers once: a trigger is used up when it fires. No block carries marker 6, so
// its trigger is still there at the end.
TEST_F(Tracks, MarkerBlocksFireTheSoundsTriggers) {
  CreateDigital();
  g_markers.clear();
  SonaryCommand command = {};
  command.kind = SONARY_COMMAND_MARKER_FN;
  command.marker_fn = RecordMarker;
  ASSERT_EQ(sonary_set_trigger(instance, kSound, 5, &command), 0);
  ASSERT_EQ(sonary_set_trigger(instance, kSound, 128, &command), 0);
  ASSERT_EQ(sonary_set_trigger(instance, kSound, 6, &command), 0);
  std::vector<uint8_t> a = VocRamp(1, 10), b = VocRamp(50, 10);
  StartLeft(VocWriter().Data(VOC_RATE_22K, a).Marker(5).Marker(-1).Data(VOC_RATE_22K, b).Terminator().Bytes(), 1);
  EXPECT_EQ(Left(1), Cat({a, b}, 512));
  EXPECT_EQ(g_markers, (std::vector<int64_t>{5, -1}));
  EXPECT_EQ(sonary_check_trigger(instance, kSound, 6, -1), 1);
  EXPECT_EQ(sonary_get_param(instance, kSound, SONARY_PARAM_LAST_MARKER), 0);
}

// The command runs while the tracks are being mixed, 10 samples into the frame, so it changes the
// track table under the mixer. The first half removes one track and the second shuts down
// everything.
TEST_F(Tracks, AMarkersCommandMayStopItsSoundOrTheWholeSystem) {
  std::vector<uint8_t> a = VocRamp(1, 10);
  std::vector<uint8_t> voc = VocWriter().Data(VOC_RATE_22K, a).Marker(1).Data(VOC_RATE_22K, a).Terminator().Bytes();
  CreateDigital(2);
  SonaryCommand stop = SonaryCommand_Opcode(SONARY_OP_STOP_SOUND);
  stop.args[0] = kSound;
  ASSERT_EQ(sonary_set_trigger(instance, kSound, 1, &stop), 0);
  StartLeft(voc);
  // A second sound with 2000 samples shows that the stop hits only its own track and that mixing
  // goes on past it.
  ASSERT_EQ(StartVoc(8, VocWriter().Data(VOC_RATE_22K, VocRamp(0, 2000)).Terminator().Bytes()), 0);
  NextFrame();
  EXPECT_FALSE(Playing(kSound));
  EXPECT_TRUE(Playing(8));
  NextFrame();

  ASSERT_EQ(StartVoc(kSound, voc), 0);
  SonaryCommand terminate = SonaryCommand_Opcode(SONARY_OP_TERMINATE);
  ASSERT_EQ(sonary_set_trigger(instance, kSound, 1, &terminate), 0);
  // Tick is used here, not NextFrame, because after the shutdown there is no frame to collect.
  Tick(1);
  EXPECT_EQ(instance->initialised, 0);
  EXPECT_EQ(SnWaveRenderer_AcquireProduceFrame(), nullptr);
  // The instance stays until it is destroyed, but a start can never play
  // now: every kind of start is refused, not answered with success.
  std::vector<uint8_t> other = VocWriter().Data(VOC_RATE_22K, VocRamp(0, 100)).Terminator().Bytes();
  EXPECT_EQ(StartVoc(9, other), -1);
  EXPECT_EQ(sonary_start_sound(instance, 9, 64), -1);
  // With a buffer registered, the stream start below has what it names and is refused because of
  // the shutdown.
  SonaryBufferAdd(1, 8196, 1024, 2048);
  EXPECT_EQ(sonary_stream_start(instance, 9, 64, 1), -1);
  // The opcode takes the sound and then the priority, the same pair that sonary_start_sound gets
  // above.
  const int64_t args[10] = {9, 64};
  EXPECT_EQ(SnCommands_ExecOpcode(instance, SONARY_OP_START_SOUND, args), -1);
  EXPECT_FALSE(Playing(9));
}

// No frame is made in this test, so the short sounds cannot run out and only pre-emption can free
// a track. A newcomer takes the track of lowest priority if its own is at least equal: 10 replaces
// sound 2, while 5 is below everything playing and gets -6.
TEST_F(Tracks, AFullTableIsPreemptedByPriority) {
  CreateDigital(4);
  std::vector<uint8_t> voc = VocWriter().Data(VOC_RATE_22K, VocRamp(0, 100)).Terminator().Bytes();
  const int32_t priorities[] = {20, 10, 40, 10};
  for (int i = 0; i < 4; ++i) ASSERT_EQ(StartVoc(1 + i, voc, priorities[i]), 0);
  // The earliest started of the two at priority 10 goes first.
  EXPECT_EQ(StartVoc(5, voc, 10), 0);
  EXPECT_TRUE(Logged("ERR: no spare tracks, will try to preempt..."));
  for (const auto& [level, text] : logs) {
    if (text.find("no spare tracks") != std::string::npos) {
      EXPECT_EQ(level, SONARY_LOG_TRACE) << "an expected pre-emption is no error";
    }
  }
  EXPECT_FALSE(Playing(2));
  EXPECT_TRUE(Playing(4));
  EXPECT_TRUE(Playing(5));
  EXPECT_EQ(StartVoc(6, voc, 5), -6);
  EXPECT_FALSE(Playing(6));
  // Sound 2 has left the list, so 3 follows 1; 0 marks the end.
  EXPECT_EQ(sonary_next_sound(instance, 1), 3u);
  EXPECT_EQ(sonary_next_sound(instance, 5), 0u);
}

// Counts from 1 to 16 are used as given, and 0 and 17 fall back to 4. Filling exactly that many
// tracks without a pre-emption message, then having a weaker start refused, pins the number from
// both sides.
TEST_F(Tracks, TheMixCountSetsTheTracksInUse) {
  std::vector<uint8_t> voc = VocWriter().Data(VOC_RATE_22K, VocRamp(0, 100)).Terminator().Bytes();
  struct Case {
    int32_t mix_count, tracks;
  } cases[] = {{1, 1}, {3, 3}, {16, 16}, {0, 4}, {17, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mix_count);
    // Cleared before CreateDigital, since the message checked below is logged during creation.
    logs.clear();
    CreateDigital(c.mix_count);
    EXPECT_EQ(Logged("TR: waveMixCount out of range, defaulting to 4..."), c.tracks != c.mix_count);
    for (int i = 0; i < c.tracks; ++i) ASSERT_EQ(StartVoc(100 + i, voc, 50), 0);
    EXPECT_FALSE(Logged("ERR: no spare tracks"));
    EXPECT_EQ(StartVoc(200, voc, 10), -6);
    Destroy();
  }
}

// Half speed uses 256 bytes for 512 samples, each held twice. Going back to the own rate must not
// move the position, so the next frame begins at ramp[256].
TEST_F(Tracks, PlaybackRateResamplesAndZeroRestoresTheOwnRate) {
  CreateDigital();
  std::vector<uint8_t> ramp = VocRamp(0, 4000);
  StartLeft(VocWriter().Data(VOC_RATE_22K, ramp).Terminator().Bytes());
  ASSERT_EQ(sonary_set_param(instance, kSound, SONARY_PARAM_RATE, 11025), 0);
  EXPECT_EQ(sonary_get_param(instance, kSound, SONARY_PARAM_RATE), 11025);
  std::vector<int> left = Left(1);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(left[i], ramp[i / 2]) << i;
  ASSERT_EQ(sonary_set_param(instance, kSound, SONARY_PARAM_RATE, 0), 0);
  EXPECT_EQ(sonary_get_param(instance, kSound, SONARY_PARAM_RATE), 22222);
  left = Left(1);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(left[i], ramp[256 + i]) << i;
  EXPECT_EQ(sonary_set_param(instance, kSound, SONARY_PARAM_RATE, -1), -5);
  EXPECT_EQ(sonary_set_param(instance, kSound, SONARY_PARAM_RATE, 2000000000), -5);
}

// Double speed takes 15 samples from each 30-byte block: sample 14 is a[28], sample 15 is b[0],
// and silence starts at 30. The marker between the blocks has no trigger and must not cost a
// sample.
TEST_F(Tracks, ResamplingCrossesBlocksAndEndsWithTheSound) {
  CreateDigital();
  std::vector<uint8_t> a = VocRamp(1, 30), b = VocRamp(90, 30);
  StartLeft(VocWriter().Data(VOC_RATE_22K, a).Marker(3).Data(VOC_RATE_22K, b).Terminator().Bytes());
  ASSERT_EQ(sonary_set_param(instance, kSound, SONARY_PARAM_RATE, 44100), 0);
  std::vector<int> left = Left(1);
  // Every other byte of both blocks, then silence once the terminator is reached.
  for (int i = 0; i < 512; ++i) {
    int expected = i < 15 ? a[2 * i] : i < 30 ? b[2 * (i - 15)] : 128;
    ASSERT_EQ(left[i], expected) << i;
  }
  EXPECT_FALSE(Playing(kSound));
}

// Every block is checked against the size the host reports: data that runs
// past it ends the sound with the illegal-chunk message after what played.
TEST_F(Tracks, BadOrOverlongBlocksEndTheSound) {
  std::vector<uint8_t> a = VocRamp(1, 40);
  // Each sound has 40 good samples before the fault, so the start succeeds and the trouble is met
  // during mixing. Continuation, silence and text blocks are valid VOC, but these tracks do not
  // accept them. A repeat with no data inside would never yield a sample, so it has to end the
  // sound as well.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // In the last case 26 is the file header and 46 a whole block: 4 bytes of block header, 2 of
    // format and 40 samples. The other 20 reach into the second block, whose first samples are
    // there but must not be played.
    int64_t reported_size;  // 0: the real size
  } cases[] = {
      {"data longer than the sound", VocWriter().Data(VOC_RATE_22K, a).Block(1, 5000, {0xD3, 0, 1, 2, 3}).Bytes(), 0},
      {"marker cut short", VocWriter().Data(VOC_RATE_22K, a).Block(4, 2, {5}).Bytes(), 0},
      {"header cut short", VocWriter().Data(VOC_RATE_22K, a).Raw({'C', 'r', 'e', 'a'}).Bytes(), 0},
      {"no terminator", VocWriter().Data(VOC_RATE_22K, a).Bytes(), 0},
      {"continuation block", VocWriter().Data(VOC_RATE_22K, a).Block(2, 3, {1, 2, 3}).Terminator().Bytes(), 0},
      {"silence block", VocWriter().Data(VOC_RATE_22K, a).Block(3, 3, {1, 2, 3}).Terminator().Bytes(), 0},
      {"text block", VocWriter().Data(VOC_RATE_22K, a).Block(5, 2, {'x', 0}).Terminator().Bytes(), 0},
      {"not a header", VocWriter().Data(VOC_RATE_22K, a).Raw(std::vector<uint8_t>(30, 'Z')).Bytes(), 0},
      {"repeat without data", VocWriter().Data(VOC_RATE_22K, a).RepeatStart().Marker(2).RepeatEnd().Bytes(), 0},
      {"host size ends inside a block", VocWriter().Data(VOC_RATE_22K, a).Data(VOC_RATE_22K, a).Terminator().Bytes(),
       26 + 46 + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    CreateDigital();
    // The steps of a start are written out here because the reported size has to be set after the
    // sound is added and before it starts.
    SonarySoundAdd(kSound, c.bytes);
    if (c.reported_size) SonarySoundSetReportedSize(kSound, c.reported_size);
    ASSERT_EQ(sonary_start_wave(instance, kSound, 64, 0), 0);
    ASSERT_EQ(sonary_set_param(instance, kSound, SONARY_PARAM_PAN, 0), 0);
    EXPECT_EQ(Left(1), Cat({a}, 512, 128));
    EXPECT_FALSE(Playing(kSound));
    EXPECT_TRUE(Logged("ERR: Illegal chunk in sound 7..."));
    Destroy();
  }
}

// A data block of 2 bytes or less holds no samples: at the sound's end it
// ends the sound quietly, even when it is too short for its rate byte.
TEST_F(Tracks, AnEmptyDataBlockAtTheEndEndsTheSoundQuietly) {
  std::vector<uint8_t> a = VocRamp(1, 40);
  // The declared length matches the payload each time, so these blocks are short but not cut off,
  // unlike the overlong ones in the test above.
  const std::vector<uint8_t> payloads[] = {{}, {0xD3}, {0xD3, 0}};
  for (const std::vector<uint8_t>& payload : payloads) {
    SCOPED_TRACE(payload.size());
    logs.clear();
    CreateDigital();
    StartLeft(VocWriter().Data(VOC_RATE_22K, a).Block(1, (uint32_t)payload.size(), payload).Bytes());
    EXPECT_EQ(Left(1), Cat({a}, 512, 128));
    EXPECT_FALSE(Playing(kSound));
    EXPECT_FALSE(Logged("ERR: Illegal chunk in sound 7..."));
    Destroy();
  }
}

// One system serves all the cases and the final good start, so a refused start must leave no track
// behind.
TEST_F(Tracks, AStartNeedsAPlayableFirstBlock) {
  CreateDigital();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"terminator only", VocWriter().Terminator().Bytes()},
      {"data of two bytes", VocWriter().Block(1, 2, {0xD3, 0}).Terminator().Bytes()},
      {"data past the end", VocWriter().Block(1, 100, {0xD3, 0, 1}).Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StartVoc(kSound, c.bytes), -1);
    EXPECT_FALSE(Playing(kSound));
  }
  // An embedded file header is passed over.
  std::vector<uint8_t> a = VocRamp(3, 20);
  StartLeft(VocWriter().Header().Data(VOC_RATE_22K, a).Terminator().Bytes());
  EXPECT_EQ(Left(1), Cat({a}, 512, 128));
}

TEST_F(Tracks, ParametersKeepTheirRanges) {
  CreateDigital(2);
  std::vector<uint8_t> voc = VocWriter().Data(VOC_RATE_22K, VocRamp(0, 100)).Terminator().Bytes();
  ASSERT_EQ(StartVoc(kSound, voc, 200), 0);
  ASSERT_EQ(StartVoc(kSound, voc, 3), 0);
  // The rows run in order on one sound, and a refused value must leave the last good one to be
  // read. Transpose adds up: 7 and 7 make 14, which reads back as 2 after an octave of 12 is taken
  // off, while 0 resets it.
  struct Case {
    int32_t id, value, result, read;
  } cases[] = {
      {SONARY_PARAM_GROUP, 15, 0, 15},        {SONARY_PARAM_GROUP, 16, -5, 15},
      {SONARY_PARAM_VOLUME, 0, 0, 0},         {SONARY_PARAM_VOLUME, 128, -5, 0},
      {SONARY_PARAM_PRIORITY, 127, 0, 127},   {SONARY_PARAM_PRIORITY, -1, -5, 127},
      {SONARY_PARAM_PAN, 127, 0, 127},        {SONARY_PARAM_PAN, 128, -5, 127},
      {SONARY_PARAM_DETUNE, -9216, 0, -9216}, {SONARY_PARAM_DETUNE, 9217, -5, -9216},
      {SONARY_PARAM_TRANSPOSE, 7, 0, 7},      {SONARY_PARAM_TRANSPOSE, 7, 0, 2},
      {SONARY_PARAM_TRANSPOSE, 13, -5, 2},    {SONARY_PARAM_TRANSPOSE, 0, 0, 0},
      {SONARY_PARAM_USER, -42, 0, -42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.value);
    EXPECT_EQ(sonary_set_param(instance, kSound, c.id, c.value), c.result);
    EXPECT_EQ(sonary_get_param(instance, kSound, c.id), c.read);
  }
  // The most recently started track answers; priority was clamped to 3.
  EXPECT_EQ(sonary_get_param(instance, kSound, SONARY_PARAM_INSTANCES), 2);
  EXPECT_EQ(sonary_get_param(instance, kSound, SONARY_PARAM_STREAMED), 0);
  EXPECT_EQ(sonary_get_param(instance, kSound, SONARY_PARAM_TYPE), 2);
  EXPECT_EQ(sonary_get_param(instance, kSound, SONARY_PARAM_TRACK), -5);
  EXPECT_EQ(sonary_set_param(instance, kSound, SONARY_PARAM_TRACK, 1), -5);
  EXPECT_TRUE(Logged("ERR: TrSetParam() couldn't set param 2816..."));
  EXPECT_EQ(sonary_get_hook(instance, kSound), -2);
  // One stop must end both tracks of the sound; a track left over would still answer the two calls
  // below.
  EXPECT_EQ(sonary_stop_sound(instance, kSound), 0);
  EXPECT_EQ(sonary_get_param(instance, kSound, SONARY_PARAM_VOLUME), -1);
  EXPECT_EQ(sonary_stop_sound(instance, kSound), -1);
}

TEST_F(Tracks, VolumePanAndGroupVolumeScaleTheSamples) {
  CreateDigital();
  std::vector<uint8_t> ramp = VocRamp(0, 2000);
  StartLeft(VocWriter().Data(VOC_RATE_22K, ramp).Terminator().Bytes());
  // The result is the volume the group had before, here the full 127.
  ASSERT_EQ(sonary_set_group_volume(instance, 0, 63), 127);
  std::vector<int> left = Left(1);
  // Effective volume (127 + 1) x 63 / 128 = 63, level 8.
  for (int i = 0; i < 512; ++i) ASSERT_EQ(left[i], 128 + SnMixer_Curve(8, ramp[i])) << i;
  ASSERT_EQ(sonary_set_param(instance, kSound, SONARY_PARAM_PAN, 127), 0);
  WaveFrameBytes frame = NextFrame();
  for (int i = 0; i < 512; ++i) {
    ASSERT_EQ(frame.left[i], 128) << i;
    ASSERT_EQ(frame.right[i], 128 + SnMixer_Curve(8, ramp[512 + i])) << i;
  }
  // By now 1024 of the 2000 samples are used, so the silence comes from the volume and not from
  // the end of the sound.
  ASSERT_EQ(sonary_set_param(instance, kSound, SONARY_PARAM_VOLUME, 0), 0);
  frame = NextFrame();
  EXPECT_EQ(frame.right, std::vector<int>(512, 128));
}

// The state goes from 1 to 2 on the tick that makes no frame, then to 3 once silent frames are
// made. Those frames use no samples: after the resume the sound starts at ramp[0].
TEST_F(Tracks, PauseSkipsOneTickThenMakesSilentFrames) {
  CreateDigital();
  std::vector<uint8_t> ramp = VocRamp(0, 2000);
  StartLeft(VocWriter().Data(VOC_RATE_22K, ramp).Terminator().Bytes());
  ASSERT_EQ(sonary_pause(instance), 1);
  EXPECT_EQ(SnTracks_PausedState(), 1);
  Tick(1);
  EXPECT_EQ(SnWaveRenderer_FillCount(), 0);
  EXPECT_EQ(SnTracks_PausedState(), 2);
  EXPECT_EQ(Left(2), std::vector<int>(1024, 128));
  EXPECT_EQ(SnTracks_PausedState(), 3);
  sonary_resume(instance);
  std::vector<int> left = Left(1);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(left[i], ramp[i]) << i;
}

// The ring holds three frames, so two of the five ticks must do nothing at all. If they advanced
// the sound, the last check would find a later byte than ramp[1536].
TEST_F(Tracks, TheWaveTickWaitsForRoomInTheRing) {
  CreateDigital();
  std::vector<uint8_t> ramp = VocRamp(0, 4000);
  StartLeft(VocWriter().Data(VOC_RATE_22K, ramp).Terminator().Bytes());
  Tick(5);
  EXPECT_EQ(SnWaveRenderer_FillCount(), 3);
  // Each wave sample is held for two output frames of two floats, so three wave frames fill 3 x
  // 1024 output frames.
  std::vector<float> mix(2 * 3 * 1024);
  sonary_mix_f32(instance, mix.data(), 3 * 1024);
  EXPECT_EQ(SnWaveRenderer_FillCount(), 0);
  // The frames made are the first three; the ticks that found the ring full made none.
  for (int i = 0; i < 3 * 512; ++i) ASSERT_EQ((int)(mix[4 * i] * 128.0f) + 128, ramp[i]) << i;
  std::vector<int> left = Left(1);
  EXPECT_EQ(left[0], ramp[3 * 512]);
}

}  // namespace
}  // namespace vantis_test
