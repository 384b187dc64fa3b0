/*
 * Checks the sound loading code from raw bytes up to playing buffers. The first tests hand images
 * built in memory straight to the chunk search, the volume table and the Creative Voice converter.
 * The WaveBuffers tests then put files into a fake host and load them through an emulated
 * DirectSound device, so that a buffer's format, bytes and voice can be read directly. Damaged
 * input comes as tables of cases, and a refused image or file has to leave no half-filled result
 * behind.
 */
#include "game98/sound/directsound_wave.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "port/legacy/dsound.h"
#include "support/audio_fixture.h"
#include "support/byte_builder.h"
#include "support/varnel_host_fake.h"
#include "support/wave_images.h"
#include "varnel/host.h"
#include "varnel/xfile.h"

using namespace vantis_test;

namespace {

// ---------------------------------------------------------------------------
// Chunk search over images in memory

struct ChunkCase {
  const char* name;
  std::vector<uint8_t> image;
  int found;
  int64_t data_offset;  // of the data chunk's bytes, -1 none
  uint32_t data_size;
};

std::vector<uint8_t> Fmt16() { return PcmFormatBody(1, 22050, 8); }

// The offsets follow from the layout: 12 bytes of RIFF header, then 8 bytes before each chunk's
// body. A plain file has its data at 12 + 8 + 16 + 8 = 44. The LIST of 3 bytes takes up 4, so the
// data behind it and the fmt chunk lies at 12 + 12 + 24 + 8 = 56.
std::vector<ChunkCase> ChunkCases() {
  const std::vector<uint8_t> samples = CountingBytes(6);
  std::vector<uint8_t> riff_past_image = PcmWave(1, 22050, 8, samples);
  // Byte 4 holds the RIFF size, 42 for this image of 50 bytes. The search still accepts 1000
  // because both chunks end inside the image.
  PutU32At(riff_past_image, 4, 1000);  // the RIFF claims more than there is
  std::vector<uint8_t> data_past_riff = PcmWave(1, 22050, 8, samples);
  PutU32At(data_past_riff, 12 + 8 + 16 + 4, 7);  // one byte more than the RIFF holds
  return {
      {"fmt then data", PcmWave(1, 22050, 8, samples), 1, 44, 6},
      {"data before fmt", RiffWave({{"data", samples}, {"fmt ", Fmt16()}}), 1, 20, 6},
      {"odd chunk padded to even", RiffWave({{"LIST", CountingBytes(3)}, {"fmt ", Fmt16()}, {"data", samples}}), 1,
       56, 6},
      {"fmt of 12 bytes", RiffWave({{"fmt ", PcmFormatBody(1, 22050, 8, 12)}, {"data", samples}}), 0, -1, 0},
      {"fmt of 14 bytes", RiffWave({{"fmt ", PcmFormatBody(1, 22050, 8, 14)}, {"data", samples}}), 1, 42, 6},
      {"no data chunk", RiffWave({{"fmt ", Fmt16()}}), 0, -1, 0},
      {"not WAVE", [] { auto b = PcmWave(1, 22050, 8, {1, 2}); b[8] = 'X'; return b; }(), 0, -1, 0},
      {"RIFF size of 4", RiffWave({{"fmt ", Fmt16()}, {"data", samples}}, 4), 0, -1, 0},
      {"data past the RIFF size", data_past_riff, 0, -1, 0},
      // Chunks are bounded by the image too, not only by what the RIFF claims.
      {"RIFF size past the image, data past the image",
       [&] {
         // The data claims 500 bytes, which fits the claimed RIFF of 1000 but not the 50 bytes
         // that exist, so the length of the image has to be what refuses it.
         auto b = RiffWave({{"fmt ", Fmt16()}, {"data", samples, 500}}, 1000);
         return b;
       }(),
       0, -1, 0},
      {"RIFF size past the image, chunks inside", riff_past_image, 1, 44, 6},
      // A size near 4 GiB would wrap a 32-bit walk back onto the fmt chunk.
      {"chunk size wrapping the walk",
       RiffWave({{"fmt ", Fmt16()}, {"JUNK", {}, 0xFFFFFFF8}, {"data", samples}}), 0, -1, 0},
  };
}

TEST(WaveChunks, FindsFormatAndDataOrRefusesTheImage) {
  for (const ChunkCase& c : ChunkCases()) {
    SCOPED_TRACE(c.name);
    // The outputs start with values that no search would give, so the refused cases show that the
    // nulls and the zero were really written.
    const uint8_t* fmt = (const uint8_t*)1;
    const uint8_t* data = (const uint8_t*)1;
    uint32_t size = 99;
    EXPECT_EQ(DirectSound_FindFormatAndDataChunks(c.image.data(), (uint32_t)c.image.size(), &fmt, &data, &size),
              c.found);
    if (c.found) {
      ASSERT_NE(fmt, nullptr);
      EXPECT_EQ(fmt[0], 1);  // the PCM tag
      EXPECT_EQ(data - c.image.data(), c.data_offset);
      EXPECT_EQ(size, c.data_size);
    } else {
      EXPECT_EQ(fmt, nullptr);  // nothing half found
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(size, 0u);
    }
  }
}

// A null output means that the chunk is not asked for, so a file with data alone passes when only
// data is wanted and fails when the format is.
TEST(WaveChunks, OnlyTheWantedChunksAreNeeded) {
  const auto image = RiffWave({{"data", CountingBytes(4)}});
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(DirectSound_FindFormatAndDataChunks(image.data(), (uint32_t)image.size(), nullptr, &data, &size), 1);
  EXPECT_EQ(size, 4u);
  const uint8_t* fmt = nullptr;
  EXPECT_EQ(DirectSound_FindFormatAndDataChunks(image.data(), (uint32_t)image.size(), &fmt, nullptr, nullptr), 0);
  EXPECT_EQ(fmt, nullptr);
}

// ---------------------------------------------------------------------------
// Volume table

TEST(WaveVolume, LevelsMapToAttenuationsAndClamp) {
  // Attenuations are in hundredths of a decibel, as DirectSound takes them: 0 is full volume and
  // -10000 is silence. Levels outside 0 to 127 take the value of the nearer end, so 200 gives 0
  // and -5 gives -10000.
  const struct {
    int32_t volume, attenuation;
  } cases[] = {{0, -10000}, {1, -6000}, {3, -5000}, {7, -4000}, {63, -1000}, {127, 0}, {200, 0}, {-5, -10000}};
  for (const auto& c : cases) EXPECT_EQ(Sound_MapVolumeToAttenuation(c.volume), c.attenuation) << c.volume;
  for (int v = 1; v < 128; ++v) EXPECT_GT(g_soundVolumeAttenuationByLevel[v], g_soundVolumeAttenuationByLevel[v - 1]);
}

// ---------------------------------------------------------------------------
// Creative Voice conversion

struct VocCase {
  const char* name;
  VocImage voc;
  int64_t cut = 0;  // bytes removed from the end of the image
  // Refused cases stop at this field; the expectations after it keep their zeros and are not
  // looked at.
  int converted;
  uint32_t rate = 0;
  uint16_t bits = 0;
  uint32_t count = 0;
};

// The rate is 1000000 / (256 - time constant) in whole numbers: 0xA6 is 166, so 1000000 / 90 gives
// 11111, and 0x9C is 156, so 1000000 / 100 gives 10000. The block length also counts the time
// constant and packing bytes, so a length of 6 leaves 4 samples, while 5000 is cut to the 10 that
// are there.
TEST(WaveVoc, ConvertsTheFirstSoundBlockOrRefusesTheImage) {
  const std::vector<uint8_t> s = CountingBytes(10);
  // The check word for version 0x010A is its complement plus 0x1234 in 16 bits: 0xFEF5 + 0x1234
  // gives 0x1129. File header, block header and the two format bytes take 26 + 4 + 2 = 32 bytes,
  // so an empty sample list with one byte cut off makes the image of 31.
  const VocCase cases[] = {
      {"time constant 0xA6", {26, 0x010A, 0x1129, 1, -1, 0xA6, 0, s}, 0, 1, 11111, 8, 10},
      {"time constant 0x9C", {26, 0x010A, 0x1129, 1, -1, 0x9C, 0, s}, 0, 1, 10000, 8, 10},
      {"packed samples have no bit size", {26, 0x010A, 0x1129, 1, -1, 0xA6, 1, s}, 0, 1, 11111, 0, 10},
      {"block longer than the image", {26, 0x010A, 0x1129, 1, 5000, 0xA6, 0, s}, 0, 1, 11111, 8, 10},
      {"block shorter than the image", {26, 0x010A, 0x1129, 1, 6, 0xA6, 0, s}, 0, 1, 11111, 8, 4},
      {"version 0x0114", {26, 0x0114, 0x1129, 1, -1, 0xA6, 0, s}, 0, 0},
      {"check word", {26, 0x010A, 0x1128, 1, -1, 0xA6, 0, s}, 0, 0},
      {"header size", {27, 0x010A, 0x1129, 1, -1, 0xA6, 0, s}, 0, 0},
      {"first block not sound data", {26, 0x010A, 0x1129, 2, -1, 0xA6, 0, s}, 0, 0},
      {"block length 1", {26, 0x010A, 0x1129, 1, 1, 0xA6, 0, s}, 0, 0},
      {"image of 31 bytes", {26, 0x010A, 0x1129, 1, -1, 0xA6, 0, {}}, 1, 0},
  };
  for (const VocCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = VocBytes(c.voc);
    image.resize(image.size() - (size_t)c.cut);
    const WAVEFORMATEX* header = nullptr;
    const uint8_t* samples = nullptr;
    uint32_t bytes = 0;
    uint8_t* out = DirectSound_AllocAndConvertVoc(&header, &samples, &bytes, image.data(), (uint32_t)image.size());
    ASSERT_EQ(out != nullptr, c.converted == 1);
    if (!out) continue;
    EXPECT_EQ((const uint8_t*)header, out);
    // The converter makes one allocation: an 18-byte WAVEFORMATEX with the samples right behind
    // it. Both pointers lead into it, so the single free below releases everything.
    EXPECT_EQ(samples, out + 18);
    EXPECT_EQ(header->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(header->nChannels, 1);
    EXPECT_EQ(header->nSamplesPerSec, c.rate);
    EXPECT_EQ(header->nAvgBytesPerSec, c.rate);
    EXPECT_EQ(header->nBlockAlign, 1);
    EXPECT_EQ(header->wBitsPerSample, c.bits);
    EXPECT_EQ(header->cbSize, 0);
    ASSERT_EQ(bytes, c.count);
    EXPECT_EQ(std::vector<uint8_t>(samples, samples + bytes), std::vector<uint8_t>(s.begin(), s.begin() + bytes));
    free(out);
  }
}

// Bytes 4 to 18 of the signature are overwritten and the image still converts, while one changed
// letter at index 2 makes it fail.
TEST(WaveVoc, OnlyTheFirstFourSignatureBytesAreCompared) {
  std::vector<uint8_t> image = VocBytes({26, 0x010A, 0x1129, 1, -1, 0xA6, 0, CountingBytes(4)});
  std::memcpy(image.data() + 4, "XXXXXXXXXXXXXXX", 15);
  std::vector<uint8_t> out(image.size() + 18);
  uint32_t bytes = 0;
  EXPECT_EQ(DirectSound_ConvertVocType1(out.data(), nullptr, nullptr, &bytes, image.data(), (uint32_t)image.size()),
            1);
  EXPECT_EQ(bytes, 4u);
  image[2] = 'x';
  EXPECT_EQ(DirectSound_ConvertVocType1(out.data(), nullptr, nullptr, &bytes, image.data(), (uint32_t)image.size()),
            0);
}

// ---------------------------------------------------------------------------
// Buffers: files through the framework, buffers through the emulated device

class WaveBuffers : public OfflineMixer {
 protected:
  void SetUp() override {
    OfflineMixer::SetUp();
    ASSERT_EQ(varnel_set_host(host_.Table()), 1);
    ASSERT_EQ(DirectSoundCreate(nullptr, &device_, nullptr), DS_OK);
  }
  void TearDown() override {
    // Tests lend device_ to g_directSound, so the global is cleared before the device it points to
    // is released. The count of open files is read while the host is still set and catches a
    // loader that returned without closing its file.
    g_directSound = nullptr;
    if (device_) device_->lpVtbl->Release(device_);
    EXPECT_EQ(xfile_Open_File_Count(), 0);
    varnel_clear_host();
    OfflineMixer::TearDown();
  }
  static std::vector<uint8_t> Contents(DSoundBuffer* b) {
    return std::vector<uint8_t>(b->data->bytes, b->data->bytes + b->length);
  }

  VarnelHostFake host_;
  DSoundDevice* device_ = nullptr;
};

// The file has its data before its format and is asked for in lower case with a backslash, so the
// load also covers chunk order and name matching. Flag 0 adds the bits 0x28 to the buffer's flags:
// 0xC2 + 0x28 = 0xEA.
TEST_F(WaveBuffers, AWaveFileBecomesABufferOfItsData) {
  const auto samples = CountingBytes(64);
  host_.PutFile(0, "SOUND/A.WAV", RiffWave({{"data", samples}, {"fmt ", PcmFormatBody(1, 11025, 8)}}));
  for (int flag : {1, 0}) {
    SCOPED_TRACE(flag);
    DSoundBuffer* b = DirectSound_LoadWaveBuffer(device_, "sound\\a.wav", flag);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->flags, flag ? 0xC2u : 0xEAu);
    EXPECT_EQ(b->rate, 11025u);
    EXPECT_EQ(b->bits, 8u);
    EXPECT_EQ(Contents(b), samples);
    b->lpVtbl->Release(b);
  }
  // The buffer on the media device's device, also stored for the caller.
  DSoundBuffer* stored = nullptr;
  EXPECT_EQ(DirectSound_LoadFileBuffer(&stored, "SOUND/A.WAV", 1), nullptr);  // no media device yet
  g_directSound = device_;
  DSoundBuffer* b = DirectSound_LoadFileBuffer(&stored, "SOUND/A.WAV", 1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(stored, b);
  DirectSound_ReleaseBuffer(&stored);
  EXPECT_EQ(stored, nullptr);
}

// The file loader is stricter than the search in memory: it refuses a RIFF size past the end of
// the file even when both chunks lie inside. The last two cases pass the chunk search and fail
// only when the buffer is made, one with 12 bits and one with no bit size.
TEST_F(WaveBuffers, DamagedWaveFilesLoadNothing) {
  const auto samples = CountingBytes(8);
  std::vector<uint8_t> riff_past_file = PcmWave(1, 22050, 8, samples);
  PutU32At(riff_past_file, 4, (uint32_t)riff_past_file.size() - 7);  // one more than length - 8
  // A 14-byte fmt chunk ending 10 bytes before the end of the file: its 16
  // bytes would not lie inside the file.
  std::vector<uint8_t> fmt_at_end = RiffWave({{"data", samples}, {"fmt ", PcmFormatBody(1, 22050, 8, 14)}});
  std::vector<uint8_t> eleven = PcmWave(1, 22050, 8, samples);
  eleven.resize(11);
  // In fmt_at_end the format's body starts at 12 + 16 + 8 = 36 of 50 bytes, which leaves 14 where
  // 16 are needed.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool chunks_found;  // the file reads and its chunks are found; only the buffer refuses it
  } files[] = {
      {"11 bytes", eleven, false},
      {"RIFF size past the file", riff_past_file, false},
      {"fmt of 12 bytes", RiffWave({{"fmt ", PcmFormatBody(1, 22050, 8, 12)}, {"data", samples}}), false},
      {"fmt without 16 bytes inside the file", fmt_at_end, false},
      {"data past the RIFF", RiffWave({{"fmt ", PcmFormatBody(1, 22050, 8)}, {"data", samples, 9}}), false},
      {"bits that no buffer takes", RiffWave({{"fmt ", PcmFormatBody(1, 22050, 12)}, {"data", samples}}), true},
      // A 14-byte fmt has no bit size; the bytes after it are never taken for one.
      {"fmt of 14 bytes", RiffWave({{"fmt ", PcmFormatBody(1, 22050, 8, 14)}, {"data", samples}}), true},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    host_.PutFile(0, "BAD.WAV", f.bytes);
    EXPECT_EQ(DirectSound_LoadWaveBuffer(device_, "BAD.WAV", 1), nullptr);
    uint8_t* image = (uint8_t*)1;
    EXPECT_EQ(DirectSound_LoadFileAndFindAudioData("BAD.WAV", &image, nullptr, nullptr, nullptr),
              f.chunks_found ? 1 : 0);
    if (!f.chunks_found) {
      EXPECT_EQ(image, nullptr);
    }
    // On success the image belongs to this test. Otherwise nothing is freed, since image could
    // still hold the starting 1 if the check above failed.
    free(f.chunks_found ? image : nullptr);
  }
  EXPECT_EQ(DirectSound_LoadWaveBuffer(device_, "MISSING.WAV", 1), nullptr);
  EXPECT_EQ(device_->buffers, nullptr);  // no half-made buffer stays behind
}

TEST_F(WaveBuffers, TheFoundDataStaysWithTheCallerAndReloadsIntoABuffer) {
  const auto first = CountingBytes(32, 1);
  const auto second = CountingBytes(32, 100);
  host_.PutFile(0, "S.WAV", PcmWave(2, 22050, 16, first));
  uint8_t* image = nullptr;
  const uint8_t* fmt = nullptr;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(DirectSound_LoadFileAndFindAudioData("S.WAV", &image, &fmt, &data, &size), 1);
  ASSERT_NE(image, nullptr);
  // Both pointers lie inside image, the format at 12 + 8 = 20, so they may be read only until
  // image is freed.
  EXPECT_EQ(fmt, image + 20);
  EXPECT_EQ(data, image + 44);
  EXPECT_EQ(std::vector<uint8_t>(data, data + size), first);
  free(image);

  DSoundBuffer* b = DirectSound_LoadWaveBuffer(device_, "S.WAV", 0);
  ASSERT_NE(b, nullptr);
  // The new file has the same format and length as the old one, so its 32 bytes replace the
  // buffer's contents one for one.
  host_.PutFile(0, "S.WAV", PcmWave(2, 22050, 16, second));
  EXPECT_EQ(DirectSound_ReloadWaveBuffer(b, "S.WAV"), 1);
  EXPECT_EQ(Contents(b), second);
  EXPECT_EQ(DirectSound_ReloadWaveBuffer(b, "GONE.WAV"), 0);
  EXPECT_EQ(DirectSound_ReloadWaveBuffer(nullptr, "S.WAV"), 0);
  b->lpVtbl->Release(b);
}

TEST_F(WaveBuffers, VocImagesAndStreamBuffersTakeTheirFormats) {
  const auto samples = CountingBytes(40);
  const auto image = VocBytes({26, 0x010A, 0x1129, 1, -1, 0xA6, 0, samples});
  DSoundBuffer* voc = DirectSound_LoadVocBuffer(device_, nullptr, 0, image.data(), (uint32_t)image.size());
  ASSERT_NE(voc, nullptr);
  EXPECT_EQ(voc->rate, 11111u);
  EXPECT_EQ(voc->flags, 0xEAu);
  EXPECT_EQ(Contents(voc), samples);
  voc->lpVtbl->Release(voc);
  // Packed samples convert with a bit size of 0, and no buffer is made for such a format.
  const auto packed = VocBytes({26, 0x010A, 0x1129, 1, -1, 0xA6, 1, samples});
  EXPECT_EQ(DirectSound_LoadVocBuffer(device_, nullptr, 0, packed.data(), (uint32_t)packed.size()), nullptr);

  DSoundBuffer* stream = (DSoundBuffer*)1;
  EXPECT_NE(DirectSound_CreateStreamBuffer(&stream, 1000, nullptr, 0), DS_OK);  // no media device
  EXPECT_EQ(stream, nullptr);
  g_directSound = device_;
  ASSERT_EQ(DirectSound_CreateStreamBuffer(&stream, 1000, nullptr, 0), DS_OK);
  EXPECT_EQ(stream->rate, 22050u);
  EXPECT_EQ(stream->channels, 1u);
  EXPECT_EQ(stream->bits, 8u);
  EXPECT_EQ(stream->length, 1000u);
  DirectSound_ReleaseBuffer(&stream);
  // Stereo with 16 bits makes frames of 4 bytes, and 44100 * 4 = 176400 bytes per second. A length
  // of 1001 is 250 frames and one byte over, so it is refused.
  WAVEFORMATEX stereo = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  EXPECT_NE(DirectSound_CreateStreamBuffer(&stream, 1001, &stereo, 1), DS_OK);  // not whole frames
  EXPECT_EQ(stream, nullptr);
}

TEST_F(WaveBuffers, PlayingSetsPlaceVolumeAndCentreThenLoops) {
  host_.PutFile(0, "P.WAV", PcmWave(1, 22050, 8, CountingBytes(4000)));
  DSoundBuffer* b = DirectSound_LoadWaveBuffer(device_, "P.WAV", 0);
  ASSERT_NE(b, nullptr);
  // The pan is moved off centre first, so that the 0 read below shows the play call setting it
  // back.
  b->lpVtbl->SetPan(b, 500);
  DirectSound_PlayBufferAtOffset(b, 1000, 1, 63);
  EXPECT_EQ(b->volume, -1000);
  EXPECT_EQ(b->pan, 0);
  EXPECT_EQ(b->looping, 1u);
  EXPECT_NE(b->voice, 0u);
  EXPECT_EQ(DirectSound_GetPlayCursor(b), 1000u);
  DirectSound_StopBuffer(b);
  EXPECT_EQ(b->voice, 0u);
  // Level 500 is clamped to 127, which is attenuation 0, and the loop flag of 0 clears the looping
  // left by the first play.
  DirectSound_PlayBufferAtOffset(b, 0, 0, 500);
  EXPECT_EQ(b->volume, 0);
  EXPECT_EQ(b->looping, 0u);

  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD l1 = 0, l2 = 0;
  // The buffer has 4000 bytes, so a region of 200 from 3900 wraps: 100 bytes up to the end and 100
  // from the start. A length of 5000 exceeds the whole buffer and is refused.
  ASSERT_EQ(DirectSound_LockBufferRegion(b, 3900, 200, &p1, &l1, &p2, &l2), 1);
  EXPECT_EQ(l1, 100u);
  EXPECT_EQ(l2, 100u);
  DirectSound_UnlockBufferRegion(b, p1, l1, p2, l2);
  EXPECT_EQ(DirectSound_LockBufferRegion(b, 0, 5000, &p1, &l1, &p2, &l2), 0);
  EXPECT_EQ(DirectSound_GetPlayCursor(nullptr), 0u);
  EXPECT_EQ(DirectSound_CopyWaveDataToBuffer(b, nullptr, 10), 0);
  EXPECT_EQ(DirectSound_CopyWaveDataToBuffer(b, p1, 0), 0);
  EXPECT_EQ(DirectSound_CopyWaveDataToBuffer(nullptr, p1, 10), 0);
  b->lpVtbl->Release(b);
}

}  // namespace
