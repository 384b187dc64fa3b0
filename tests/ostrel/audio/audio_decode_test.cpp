/*
 * Checks the audio decoder from opening a track to reading, seeking and closing it, with tracks
 * made on the spot in a temporary folder. The fixture puts a virtual file system over that folder,
 * and the decoder opens its files through it, whether they are plain files or lie inside a disc
 * image. Samples come out as interleaved 16-bit stereo, counted in frames of two. Failures and
 * FFmpeg's own messages are looked for in the captured log. The last test calls the file callbacks
 * given to FFmpeg directly.
 */
#include "ostrel/audio/audio_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/audio_files.h"
#include "support/disc_image.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

// FFmpeg's end-of-file code, FFERRTAG('E','O','F',' ').
const int kAvErrorEof = -(int)('E' | ('O' << 8) | ('F' << 16) | (' ' << 24));

// TearDown destroys the file system before the members are destructed, so the temporary folder
// outlives everything opened in it.
class AudioDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", dir_.path().c_str(), nullptr, dir_.path().c_str(), nullptr};
    vfs_ = OstrelVfs_Create(&desc);
    ASSERT_NE(vfs_, nullptr);
  }
  void TearDown() override { OstrelVfs_Destroy(vfs_); }
  // Counts frames, not samples: the buffer holds two values for each of 4096 frames. Reading
  // starts at the current position, so frames taken earlier are not in the total.
  size_t ReadEverything(OstrelAudioDecoder* decoder) {
    std::vector<int16_t> buffer(2 * 4096);
    size_t total = 0, got;
    while ((got = Ostrel_AudioDecoderRead(decoder, buffer.data(), 4096)) > 0) total += got;
    return total;
  }
  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
};

TEST_F(AudioDecodeTest, MonoSourcesComeOutAsStereoAtTheirOwnRate) {
  OggTrackSpec spec;
  spec.signal = "ramp";
  spec.channels = 1;
  spec.seconds = 3;
  ASSERT_TRUE(MakeOggTrack(dir_.Path("MUSIC/Track02.ogg"), spec));
  OstrelAudioDecoder* decoder = Ostrel_AudioDecoderOpen(vfs_, 0, "MUSIC/Track02.ogg");
  ASSERT_NE(decoder, nullptr);
  OstrelAudioDecoderInfo info;
  Ostrel_AudioDecoderGetInfo(decoder, &info);
  EXPECT_EQ(info.sample_rate, 22050);
  EXPECT_EQ(info.channels, 2);
  // Duration is in microseconds, so the tolerance of 1e4 is a hundredth of a second.
  EXPECT_NEAR((double)info.duration_us, 3e6, 1e4);
  int16_t frames[2 * 100];
  ASSERT_EQ(Ostrel_AudioDecoderRead(decoder, frames, 100), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_NEAR(frames[2 * i], RampSample(i), 64);
    // Both channels must be identical, since the single source channel is copied to left and
    // right.
    EXPECT_EQ(frames[2 * i + 1], frames[2 * i]);
  }
  // Three seconds at 22,050 frames each make 66,150; the 100 frames read above are added back.
  EXPECT_EQ(ReadEverything(decoder) + 100, 66150u);
  // Reading at the end twice shows that the end is a lasting state and not a one-time answer.
  EXPECT_EQ(Ostrel_AudioDecoderRead(decoder, frames, 100), 0u);
  EXPECT_EQ(Ostrel_AudioDecoderRead(decoder, frames, 100), 0u);

  // Seeking lands exactly on the asked time, even between seek points.
  ASSERT_EQ(Ostrel_AudioDecoderSeekUs(decoder, 1500000), 1);
  // 1.5 seconds is frame 33,075. Index 6 is the left sample of the fourth frame, 33,078, so the
  // next read starts at 33,079.
  ASSERT_EQ(Ostrel_AudioDecoderRead(decoder, frames, 4), 4u);
  EXPECT_NEAR(frames[0], RampSample(33075), 64);
  EXPECT_NEAR(frames[6], RampSample(33078), 64);
  // Four seconds is past the end of a three-second track, and a negative time is before its start;
  // both are refused.
  EXPECT_EQ(Ostrel_AudioDecoderSeekUs(decoder, 4000000), 0);
  EXPECT_EQ(Ostrel_AudioDecoderSeekUs(decoder, -1), 0);
  ASSERT_EQ(Ostrel_AudioDecoderRead(decoder, frames, 1), 1u);
  EXPECT_NEAR(frames[0], RampSample(33079), 64);  // position unchanged by the refused seek
  Ostrel_AudioDecoderClose(decoder);
}

// Leaves a stretch of the stack holding words of 2: read as a channel
// layout, that is a custom layout whose map pointer is garbage, which a
// library call that frees its destination before writing would try to free.
__attribute__((noinline)) void LeaveLayoutLikeGarbageOnTheStack() {
  // 32,768 words cover 128 KiB of stack, deep enough to lie under the frames of the calls that
  // follow. The function must not be inlined, or the array would belong to the caller's frame and
  // later calls would not reuse its memory.
  uint32_t words[32768];
  for (uint32_t i = 0; i < 32768; ++i) words[i] = 2;
  asm volatile("" : : "r"(words) : "memory");  // keeps the stores
}

TEST_F(AudioDecodeTest, OpensWhateverTheStackHeldBefore) {
  OggTrackSpec spec;
  spec.channels = 1;
  ASSERT_TRUE(MakeOggTrack(dir_.Path("MUSIC/Track02.ogg"), spec));
  ASSERT_TRUE(MakeOggTrack(dir_.Path("MUSIC/Track03.ogg")));
  for (const char* name : {"MUSIC/Track02.ogg", "MUSIC/Track03.ogg"}) {
    // This has to come directly before the open and be repeated for each track, because any call
    // in between overwrites part of the pattern.
    LeaveLayoutLikeGarbageOnTheStack();
    OstrelAudioDecoder* decoder = Ostrel_AudioDecoderOpen(vfs_, 0, name);
    ASSERT_NE(decoder, nullptr) << name;
    int16_t frames[2 * 16];
    EXPECT_EQ(Ostrel_AudioDecoderRead(decoder, frames, 16), 16u) << name;
    Ostrel_AudioDecoderClose(decoder);
  }
}

TEST_F(AudioDecodeTest, DecodesFromADiscImage) {
  // The name is upper case on the disc and mixed case in the open below, so the lookup inside the
  // image must ignore case.
  ASSERT_TRUE(MakeOggTrack(dir_.Path("disc/MUSIC/TRACK07.OGG")));
  ASSERT_TRUE(BuildIsoImage(dir_.Path("disc"), dir_.Path("disc.iso"), false));
  ASSERT_EQ(OstrelVfs_SetDiscRoot(vfs_, 0, dir_.Path("disc.iso").c_str()), 1);
  OstrelVfs_SetRootOptions(vfs_, 0, 1);
  OstrelAudioDecoder* decoder = Ostrel_AudioDecoderOpen(vfs_, 0, "MUSIC/Track07.ogg");
  ASSERT_NE(decoder, nullptr);
  OstrelAudioDecoderInfo info;
  Ostrel_AudioDecoderGetInfo(decoder, &info);
  EXPECT_EQ(info.sample_rate, 22050);
  size_t total = ReadEverything(decoder);
  // A default track lasts about one second, hence 22,050 frames with a small allowance.
  EXPECT_NEAR((double)total, 22050.0, 50.0);
  Ostrel_AudioDecoderClose(decoder);
}

TEST_F(AudioDecodeTest, FilesWithoutAudioFailToOpen) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("noise.ogg"), std::string(5000, 'x')));
  LogCapture log;
  EXPECT_EQ(Ostrel_AudioDecoderOpen(vfs_, 0, "noise.ogg"), nullptr);
  EXPECT_TRUE(log.Contains("ostrel.audio_decode: noise.ogg: open failed: "));
  EXPECT_EQ(Ostrel_AudioDecoderOpen(vfs_, 0, "missing.ogg"), nullptr);

  // An Ogg file holding only a video stream: no audio decoder for it.
  ASSERT_EQ(std::system(("ffmpeg -hide_banner -v error -nostdin -f lavfi -i color=size=16x16:duration=0.2 "
                         "-c:v libtheora -y '" + dir_.Path("video.ogg") + "' >/dev/null 2>&1").c_str()), 0);
  // Clearing the log keeps the messages of the two failed opens above from satisfying the next
  // check.
  log.Clear();
  OstrelVfsFile* file = nullptr;
  ASSERT_EQ(OstrelVfs_Open(vfs_, 0, "video.ogg", OSTREL_VFS_READ, &file), 1);
  EXPECT_EQ(Ostrel_AudioDecoderOpenFile(file, ""), nullptr);  // closes the file itself
  EXPECT_TRUE(log.Contains("ostrel.audio_decode: <audio>: open failed: Decoder not found"));

  OstrelAudioDecoderInfo info;
  // A null decoder is a valid argument for both calls: the info is filled with an unknown duration
  // of -1 and no channels, and closing does nothing.
  Ostrel_AudioDecoderGetInfo(nullptr, &info);
  EXPECT_EQ(info.duration_us, -1);
  EXPECT_EQ(info.channels, 0);
  Ostrel_AudioDecoderClose(nullptr);
}

// FFmpeg's own messages come through our log, named by the FFmpeg part
// that wrote them, and not straight to standard error (a decoder's notes
// on every start of a track crowded the console).
TEST_F(AudioDecodeTest, FfmpegsMessagesComeThroughTheLog) {
  ASSERT_TRUE(MakeOggTrack(dir_.Path("damaged.ogg")));
  std::string bytes;
  ASSERT_TRUE(ReadHostFile(dir_.Path("damaged.ogg"), &bytes));
  // Up to 800 bytes from the middle are changed, which breaks the checksum of the Ogg pages they
  // lie in. The stream headers at the front stay whole, so the file still opens and the damage
  // shows up during reading.
  for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 800 && i < bytes.size(); ++i) bytes[i] ^= 0x5a;
  ASSERT_TRUE(WriteHostFile(dir_.Path("damaged.ogg"), bytes));
  LogCapture log;
  OstrelAudioDecoder* decoder = Ostrel_AudioDecoderOpen(vfs_, 0, "damaged.ogg");
  ASSERT_NE(decoder, nullptr);
  ReadEverything(decoder);
  Ostrel_AudioDecoderClose(decoder);
  EXPECT_TRUE(log.Contains("ostrel.ffmpeg: [ogg] CRC mismatch!"));
}

TEST(FfmpegVfsAdapter, SeekAndReadConventions) {
  TempDir dir;
  ASSERT_TRUE(WriteHostFile(dir.Path("f.bin"), "0123456789"));
  OstrelVfsDesc desc = {nullptr, nullptr, dir.path().c_str(), nullptr, dir.path().c_str(), nullptr};
  OstrelVfs* vfs = OstrelVfs_Create(&desc);
  OstrelVfsFile* file = nullptr;
  ASSERT_EQ(OstrelVfs_Open(vfs, 0, "f.bin", OSTREL_VFS_READ, &file), 1);
  // 0x10000 is FFmpeg's AVSEEK_SIZE: it asks for the file's length, here 10, instead of moving.
  EXPECT_EQ(OstrelFfmpegVfs_Seek(file, 0, 0x10000), 10);
  // 0x20000 is AVSEEK_FORCE, a flag added to the seek origin; it must be masked off before the
  // origin is read.
  EXPECT_EQ(OstrelFfmpegVfs_Seek(file, 4, 0 | 0x20000), 4);
  // An unknown origin gives -EINVAL, and the position stays at 4.
  EXPECT_EQ(OstrelFfmpegVfs_Seek(file, 0, 3), -22);
  uint8_t bytes[16];
  // A request for zero bytes returns 0, which must not be confused with the end of the file.
  EXPECT_EQ(OstrelFfmpegVfs_Read(file, bytes, 0), 0);
  // From position 4 of ten bytes, six are left, so a short read is a success. The next read
  // reports the end with FFmpeg's own code, since 0 would not tell it that the file is finished.
  EXPECT_EQ(OstrelFfmpegVfs_Read(file, bytes, 16), 6);
  EXPECT_EQ(OstrelFfmpegVfs_Read(file, bytes, 16), kAvErrorEof);
  OstrelVfs_Close(file);
  OstrelVfs_Destroy(vfs);
}

}  // namespace
