/*
 * Tests sounds that are streamed through a ring buffer instead of being read whole. A test adds
 * the sound and a buffer to the host, starts the stream, then alternates a load call with a clock
 * tick and compares the frame's left bytes with the source samples. The load must come before the
 * tick, since a track with nothing loaded plays silence. One test drives the ring directly,
 * without a track, to check its read and load positions.
 */
#include "sonary/digital/streamer.h"

#include <gtest/gtest.h>

#include <vector>

#include "sonary/digital/digital_fixture.h"
#include "sonary/digital/wave_renderer.h"
#include "support/voc_writer.h"

namespace vantis_test {
namespace {

class Streams : public DigitalTest {
 protected:
  // Loads, then plays one wave tick; the frame's left bytes.
  std::vector<int> ProcessAndPlay() {
    EXPECT_EQ(sonary_stream_process(instance), 0);
    return NextFrame().left;
  }
};

// The i / 256 term shifts the pattern by one every 256 bytes, so data copied from a whole number
// of pages away does not match: byte 0 is 0 and byte 256 is 1.
std::vector<uint8_t> Pattern(size_t count) {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = (uint8_t)(i * 7 + i / 256);
  return out;
}

TEST_F(Streams, TheLargestReadMustStayBelowAQuarterOfTheBuffer) {
  CreateDigital(4);
  SonarySoundAdd(5, VocWriter().Data(VOC_RATE_22K, VocRamp(0, 100)).Terminator().Bytes());
  // The two buffers differ by 4 bytes around the limit for a largest read of 2048: a quarter of
  // 8192 is exactly 2048 and is refused, while a quarter of 8196 is 2049 and passes.
  SonaryBufferAdd(1, 8192, 1024, 2048);
  SonaryBufferAdd(2, 8196, 1024, 2048);
  EXPECT_EQ(sonary_stream_start(instance, 5, 64, 1), -1);
  EXPECT_TRUE(Logged("ERR: maxRead too big..."));
  EXPECT_FALSE(Playing(5));
  ASSERT_EQ(sonary_stream_start(instance, 5, 64, 2), 0);
  int32_t ring = 0, low = 0, available = -1;
  // Passing 0 asks for the first stream and passing a sound asks for the one after it, with 0
  // marking the end. The ring is the buffer less the largest read, 8196 - 2048 = 6148.
  EXPECT_EQ(sonary_stream_next(instance, 0, &ring, &low, &available), 5u);
  EXPECT_EQ(ring, 6148);
  EXPECT_EQ(low, 2048);
  EXPECT_EQ(available, 0);
  EXPECT_EQ(sonary_stream_next(instance, 5, &ring, &low, &available), 0u);
  EXPECT_EQ(sonary_get_param(instance, 5, SONARY_PARAM_STREAMED), 1);
  EXPECT_EQ(sonary_set_param(instance, 5, SONARY_PARAM_RATE, 11025), -5);
  EXPECT_EQ(sonary_stream_start(instance, 6, 64, 9), -1);
  EXPECT_TRUE(Logged("ERR: streamer couldn't get buffer info..."));
}

TEST_F(Streams, TwoStreamsExistAndABufferServesOne) {
  CreateDigital(4);
  std::vector<uint8_t> voc = VocWriter().Data(VOC_RATE_22K, VocRamp(0, 100)).Terminator().Bytes();
  for (SonarySoundId id : {5, 6, 7}) SonarySoundAdd(id, voc);
  for (int64_t id : {1, 2, 3}) SonaryBufferAdd(id, 8196, 1024, 2048);
  ASSERT_EQ(sonary_stream_start(instance, 5, 64, 1), 0);
  EXPECT_EQ(sonary_stream_start(instance, 6, 64, 1), -1);
  EXPECT_TRUE(Logged("ERR: stream bufID 1 already in use..."));
  ASSERT_EQ(sonary_stream_start(instance, 6, 64, 2), 0);
  EXPECT_EQ(sonary_stream_start(instance, 7, 64, 3), -1);
  EXPECT_TRUE(Logged("ERR: no spare stream..."));
  EXPECT_FALSE(Playing(7));
  // A stopped track gives its stream back.
  ASSERT_EQ(sonary_stop_sound(instance, 5), 0);
  // Sound 7 failed above for want of a stream, not because of buffer 3, so the same call succeeds
  // once sound 5 has stopped.
  EXPECT_EQ(sonary_stream_start(instance, 7, 64, 3), 0);
}

TEST_F(Streams, AReadAcrossTheRingsEndComesBackContiguous) {
  CreateDigital(4);
  std::vector<uint8_t> bytes = Pattern(20000);
  SonarySoundAdd(5, bytes);
  SonaryBufferAdd(1, 8196, 4000, 100000);
  SnStream* stream = SnStreamer_AllocSound(instance, 5, 1, 2048);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(SnStreamer_ProcessStreams(instance), 0);
  EXPECT_EQ(SnStreamer_Available(stream), 4000);
  // Consumes the whole first load, so the next 4000 bytes are written from ring position 4000, run
  // over the end at 6148 and finish at 1852.
  ASSERT_EQ(SnStreamer_SetReadIndex(stream, 4000), 0);
  ASSERT_EQ(SnStreamer_ProcessStreams(instance), 0);
  ASSERT_EQ(SnStreamer_SetReadIndex(stream, 1848), 0);  // 300 bytes before the ring's end
  // The index is relative to the read position and may not pass the loaded data: 4000 - 1848
  // leaves 2152 bytes, so 2153 is refused.
  EXPECT_EQ(SnStreamer_SetReadIndex(stream, 2153), -1);
  const uint8_t* peek = SnStreamer_PeekAt(stream, 100, 1000);
  ASSERT_NE(peek, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(peek, peek + 1000), std::vector<uint8_t>(bytes.begin() + 5948, bytes.begin() + 6948));
  // The peek left the read position alone, so this read starts at source byte 5848. It takes 300
  // bytes from the ring's end and 700 from its start, leaving 2152 - 1000 = 1152.
  const uint8_t* read = SnStreamer_GetStreamBuffer(stream, 1000);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(read, read + 1000), std::vector<uint8_t>(bytes.begin() + 5848, bytes.begin() + 6848));
  EXPECT_EQ(SnStreamer_Available(stream), 1152);
  EXPECT_EQ(SnStreamer_GetStreamBuffer(stream, 2049), nullptr);
  EXPECT_EQ(SnStreamer_GetStreamBuffer(stream, 1153), nullptr);
  // The load index also counts from the read position, so setting it to 10 leaves 10 bytes
  // available.
  ASSERT_EQ(SnStreamer_SetLoadIndex(stream, 10), 0);
  EXPECT_EQ(SnStreamer_Available(stream), 10);
  SnStreamer_ClearSoundInStream(stream);
}

TEST_F(Streams, AStreamedTrackWaitsForDataThenPlays) {
  CreateDigital(1);
  // Samples that are never 128, so silence tells where the reader waited.
  std::vector<uint8_t> a = VocRamp(1, 700), b = VocRamp(150, 100);
  // The filter below drops each 128 as silence, so a real sample of that value would go missing
  // from `played`.
  for (uint8_t& v : a) v = v == 128 ? 127 : v;
  SonarySoundAdd(5, VocWriter().Data(VOC_RATE_22K, a).Marker(2).Data(VOC_RATE_22K, b).Terminator().Bytes());
  SonaryBufferAdd(1, 8196, 300, 1500);
  ASSERT_EQ(sonary_stream_start(instance, 5, 64, 1), 0);
  // Pan 0 puts the full level on the left side, which lets the left bytes be compared directly
  // with the source samples.
  ASSERT_EQ(sonary_set_param(instance, 5, SONARY_PARAM_PAN, 0), 0);
  EXPECT_EQ(NextFrame().left, std::vector<int>(512, 128));  // nothing loaded yet
  std::vector<int> heard;
  for (int f = 0; f < 6; ++f) {
    std::vector<int> left = ProcessAndPlay();
    heard.insert(heard.end(), left.begin(), left.end());
  }
  // The stream loads 300 bytes per call: the reader takes what is there, in order, and waits for the rest.
  EXPECT_TRUE(Logged("ERR: no streamed audio..."));
  std::vector<int> played;
  for (int v : heard)
    if (v != 128) played.push_back(v);
  std::vector<int> expected(a.begin(), a.end());
  expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(played, expected);
  EXPECT_FALSE(Playing(5));
}

TEST_F(Streams, ARepeatSectionReloadsFromItsStart) {
  CreateDigital(1);
  std::vector<uint8_t> a = VocRamp(1, 100), b = VocRamp(60, 3000), c = VocRamp(200, 50);
  SonarySoundAdd(5, VocWriter()
                        .Data(VOC_RATE_22K, a)
                        .RepeatStart(2)
                        .Data(VOC_RATE_22K, b)
                        .RepeatEnd()
                        .Data(VOC_RATE_22K, c)
                        .Terminator()
                        .Bytes());
  SonaryBufferAdd(1, 8196, 1000, 4000);
  ASSERT_EQ(sonary_stream_start(instance, 5, 64, 1), 0);
  ASSERT_EQ(sonary_set_param(instance, 5, SONARY_PARAM_PAN, 0), 0);
  // One load ahead of the loop gives the reader a reserve. After that each frame takes 512 samples
  // while a load can bring 1000.
  ASSERT_EQ(sonary_stream_process(instance), 0);
  std::vector<int> heard;
  for (int f = 0; f < 16; ++f) {
    std::vector<int> left = ProcessAndPlay();
    heard.insert(heard.end(), left.begin(), left.end());
  }
  // Sixteen frames hold 8192 samples: 100 from a, two full passes of b and 2092 samples of a
  // third, so the jump back is heard twice. The samples of c follow the repeat's end and must not
  // appear.
  std::vector<int> expected(a.begin(), a.end());
  while (expected.size() < heard.size()) expected.insert(expected.end(), b.begin(), b.end());
  expected.resize(heard.size());
  EXPECT_EQ(heard, expected);
  EXPECT_TRUE(Playing(5));
}

TEST_F(Streams, ASwitchCrossfadesFromTheSavedTailIntoTheNewSound) {
  std::vector<uint8_t> old_samples(20000, 170), new_samples(20000);
  // The new samples stay between 64 and 127, below the old constant 170, so a frame's mean falls
  // as the new sound gains weight.
  for (size_t j = 0; j < new_samples.size(); ++j) new_samples[j] = (uint8_t)(64 + j % 64);
  struct Case {
    int32_t keep_offset;
    size_t new_start;  // where the new sound's samples continue after the switch
  } cases[] = {{1, 1024}, {0, 0}};
  // Both cases play two frames before the switch, which is where the 1024 samples of the first
  // case come from.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep_offset);
    CreateDigital(1);
    SonarySoundAdd(5, VocWriter().Data(VOC_RATE_22K, old_samples).Terminator().Bytes());
    SonarySoundAdd(6, VocWriter().Data(VOC_RATE_22K, new_samples).Terminator().Bytes());
    SonaryBufferAdd(1, 8196, 6000, 8000);
    ASSERT_EQ(sonary_stream_start(instance, 5, 64, 1), 0);
    ASSERT_EQ(sonary_set_param(instance, 5, SONARY_PARAM_PAN, 0), 0);
    for (int f = 0; f < 2; ++f) EXPECT_EQ(ProcessAndPlay(), std::vector<int>(512, 170));

    std::vector<uint8_t> saved(4000, 0);
    // Sound 9 has no stream, so the switch fails, and sound 5 must still be streaming for the next
    // call to succeed.
    EXPECT_EQ(sonary_stream_switch(instance, 9, 6, saved.data(), 2000, c.keep_offset), -1);
    ASSERT_EQ(sonary_stream_switch(instance, 5, 6, saved.data(), 2000, c.keep_offset), 0);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 2000), std::vector<uint8_t>(2000, 170));
    EXPECT_FALSE(Playing(5));
    EXPECT_TRUE(Playing(6));

    std::vector<std::vector<int>> frames;
    for (int f = 0; f < 6; ++f) frames.push_back(ProcessAndPlay());
    // The first frame is the old tail alone; the new sound then rises under it.
    EXPECT_EQ(frames[0], std::vector<int>(512, 170));
    // The saved tail of 2000 samples covers three whole frames and 464 samples of the fourth, so
    // frames 1 to 3 still mix both sounds and frames 4 and 5 hold the new one alone.
    double previous = 170.0;
    for (int f = 1; f < 4; ++f) {
      double sum = 0;
      for (int v : frames[f]) sum += v;
      EXPECT_LT(sum / 512, previous) << f;
      previous = sum / 512;
    }
    // Once the tail is spent the new sound plays alone, in step with where the old one was.
    for (int f = 4; f < 6; ++f) {
      // f counts frames since the switch, including those played under the tail, so frame 4 is
      // compared from sample 1024 + 2048 = 3072 in the first case and from 2048 in the second.
      for (int i = 0; i < 512; ++i) ASSERT_EQ(frames[f][i], new_samples[c.new_start + 512 * f + i]) << f << " " << i;
    }
    Destroy();
  }
}

}  // namespace
}  // namespace vantis_test
