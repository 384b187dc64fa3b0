/*
 * Plays the front end's audio on an emulated device, with the files held by a fake host. A small
 * file becomes one buffer; a larger one is streamed into a ring that FrontendAudio_UpdatePlayback
 * refills. The streaming tests move the play cursor by hand and call the update themselves, then
 * read the ring and the g_frontend state. That state is global, so the fixture sets up the device,
 * stream engine and preferences before each test and takes them down after it.
 */
#include "game98/sound/frontend_audio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game98/flight/storage_folders.h"
#include "game98/sound/directsound_wave.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/legacy/dsound.h"
#include "port/session/startup.h"
#include "settings_fixture.h"
#include "support/audio_fixture.h"
#include "support/ostrel_fixture.h"
#include "support/varnel_host_fake.h"
#include "support/wave_images.h"
#include "varnel/host.h"
#include "varnel/xstream.h"

using namespace vantis_test;

namespace {

// A mono 8-bit WAVE of `length` bytes in all (a 44-byte header), its data
// counting up from 1 so that any byte out of place shows.
std::vector<uint8_t> WaveOfLength(size_t length) { return PcmWave(1, 22050, 8, CountingBytes(length - 44)); }

class FrontendAudio : public OfflineMixer {
 protected:
  void SetUp() override {
    OfflineMixer::SetUp();
    ASSERT_TRUE(folders_.ok());
    g_installDriveLetter = 'D';
    // The session plays the recorded soundtrack; the player's live
    // preferences give both streams full volume.
    ASSERT_TRUE(SelectArrangement(config_, "windows"));
    saved_prefs_ = g_shellPreferences;
    g_shellPreferences.music_enabled = g_shellPreferences.sfx_enabled = 1;
    g_shellPreferences.music_volume = g_shellPreferences.sfx_volume = 16;
    ASSERT_EQ(varnel_set_host(host_.Table()), 1);
    ASSERT_EQ(xstream_Init_Stream_Engine(1, 65536, 0), 1);
    ASSERT_EQ(KsMediaDevice_Init(nullptr), 1);
  }
  // Undoes SetUp from the device back to the stream engine and then the host that holds the files.
  // The arrangement is selected again because a test may have left it on another one, and this has
  // to happen before the configuration shuts down.
  void TearDown() override {
    KsMediaDevice_Shutdown();
    xstream_Exit_Stream_Engine(1);
    varnel_clear_host();
    g_shellPreferences = saved_prefs_;
    EXPECT_TRUE(SelectArrangement(config_, "windows"));
    KsConfig_Shutdown();
    g_installDriveLetter = 0;
    OfflineMixer::TearDown();
  }
  // The file as the front end names it (relative) and as the drive path reaches it.
  void Put(const std::string& relative, const std::vector<uint8_t>& bytes) {
    host_.PutFile(0, relative, bytes);
    host_.PutFile(0, "D:/" + relative, bytes);
  }
  // Reads straight from the start of the buffer without wrapping, so from + count must stay inside
  // the ring and the buffer must exist.
  static std::vector<uint8_t> Ring(uint32_t from, uint32_t count) {
    const uint8_t* bytes = g_frontendAudioBuffer->data->bytes;
    return std::vector<uint8_t>(bytes + from, bytes + from + count);
  }
  static void MoveCursor(uint32_t position) {
    g_frontendAudioBuffer->lpVtbl->SetCurrentPosition(g_frontendAudioBuffer, position);
  }

  StorageFolders folders_;
  ConfigFolders config_;
  ShellPreferences saved_prefs_ = {};
  VarnelHostFake host_;
  LogCapture log_;
};

// The limit applies to the whole file, header included: 251000 bytes still load at once and 251001
// stream. The answer is 1 for a stream and 0 for a whole file, but 0 also stands for a file that
// could not be played.
TEST_F(FrontendAudio, ShortFilesPlayWholeAndLongOnesStream) {
  Put("music/short.wav", WaveOfLength(251000));
  Put("music/long.wav", WaveOfLength(251001));
  EXPECT_EQ(FrontendAudio_PlayFile("music\\short.wav", 0), 0);
  ASSERT_NE(g_frontendAudioBuffer, nullptr);
  EXPECT_EQ(g_frontendUsesStreamBuffer, 0);
  EXPECT_EQ(g_frontendAudioBuffer->length, 251000u - 44);
  EXPECT_EQ(g_frontendAudioBuffer->volume, 0);  // level 16 gives volume 127
  EXPECT_NE(g_frontendAudioBuffer->voice, 0u);

  EXPECT_EQ(FrontendAudio_PlayFile("music/long.wav", 0), 1);
  ASSERT_NE(g_frontendAudioBuffer, nullptr);
  EXPECT_EQ(g_frontendUsesStreamBuffer, 1);
  EXPECT_EQ(g_frontendAudioBuffer->length, (uint32_t)KS_FRONTEND_RING_BYTES);
  EXPECT_EQ(g_frontendStreamWriteOffset, (uint32_t)KS_FRONTEND_RING_HALF);  // prefilled to half
  EXPECT_EQ(g_frontendWaveDataOffset, 44u);
  EXPECT_EQ(Ring(0, 8), CountingBytes(8));
  EXPECT_EQ(Ring(KS_FRONTEND_RING_HALF, 4), std::vector<uint8_t>(4, 0x80));  // silence beyond
  // The ring itself loops although the file was asked to play once; the update has to stop it at
  // the end of the data.
  EXPECT_EQ(g_frontendAudioBuffer->looping, 1u);
}

TEST_F(FrontendAudio, MusicOfTheInteractiveSystemLeavesTheCurrentAudioAlone) {
  Put("a.wav", WaveOfLength(2000));
  ASSERT_EQ(FrontendAudio_PlayFile("a.wav", 1), 0);
  DSoundBuffer* loop = g_frontendAudioBuffer;
  ASSERT_NE(loop, nullptr);
  ASSERT_TRUE(SelectArrangement(config_, "gmid"));
  // With this arrangement the call answers 1 without touching the buffer, so a 1 does not prove
  // that a stream was started.
  EXPECT_EQ(FrontendAudio_PlayFile("a.wav", 0), 1);
  EXPECT_EQ(g_frontendAudioBuffer, loop);
  EXPECT_NE(loop->voice, 0u);
  ASSERT_TRUE(SelectArrangement(config_, "windows"));
  // Level 1 gives volume 7 and level 16 gives 127, both 8 * level - 1. Volume 7 is attenuation
  // -4000.
  g_shellPreferences.music_volume = 1;  // level 1: volume 7
  EXPECT_EQ(FrontendAudio_PlayFile("missing.wav", 0), 0);
  EXPECT_EQ(g_frontendAudioBuffer, nullptr);  // the old audio was released first
  EXPECT_EQ(FrontendAudio_PlayFile("a.wav", 0), 0);
  EXPECT_EQ(g_frontendAudioBuffer->volume, -4000);
  g_shellPreferences.music_enabled = 0;
  KsFrontendAudio_ApplyVolume();
  EXPECT_EQ(g_frontendAudioBuffer->volume, -10000);
}

// The bytes placed are what the headers leave of the 90: 90 - 44 = 46 for the plain file, and 90 -
// 62 = 28 behind a LIST of 10 bytes. With a LIST of 40 the data would start at 12 + 48 + 24 + 8 =
// 92, so the header is refused.
TEST_F(FrontendAudio, StreamHeadersMustFitTheirFirst90Bytes) {
  std::vector<uint8_t> data = CountingBytes(300000);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    int32_t placed;
    uint32_t data_offset;
  } cases[] = {
      {"plain", RiffWave({{"fmt ", PcmFormatBody(1, 22050, 8)}, {"data", data}}), 46, 44},
      {"a short chunk first", RiffWave({{"LIST", CountingBytes(10)}, {"fmt ", PcmFormatBody(1, 22050, 8)}, {"data", data}}),
       28, 62},
      {"a chunk past the 90 bytes", RiffWave({{"LIST", CountingBytes(40)}, {"fmt ", PcmFormatBody(1, 22050, 8)}, {"data", data}}),
       -1, 0},
      {"data before the format", RiffWave({{"data", data}, {"fmt ", PcmFormatBody(1, 22050, 8)}}), -1, 0},
      {"fmt of 14 bytes", RiffWave({{"fmt ", PcmFormatBody(1, 22050, 8, 14)}, {"data", data}}), -1, 0},
      {"empty data", RiffWave({{"fmt ", PcmFormatBody(1, 22050, 8)}, {"data", {}}, {"JUNK", data}}), -1, 0},
      {"shorter than 90 bytes", RiffWave({{"fmt ", PcmFormatBody(1, 22050, 8)}, {"data", CountingBytes(20)}}), -1,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put("s.wav", c.file);
    ASSERT_EQ(xstream_Chain_Stream_File(1, "s.wav"), 1);
    ASSERT_EQ(xstream_Use_Stream_File(1, "s.wav"), 1);
    DSoundBuffer* buffer = (DSoundBuffer*)1;
    uint32_t offset = 0;
    EXPECT_EQ(KsFrontendAudio_CreateBufferFromStreamHeader(&buffer, 1000, &offset, 1), c.placed);
    if (c.placed < 0) {
      EXPECT_EQ(buffer, nullptr);
    } else {
      ASSERT_NE(buffer, nullptr);
      EXPECT_EQ(offset, c.data_offset);
      EXPECT_EQ(std::vector<uint8_t>(buffer->data->bytes, buffer->data->bytes + c.placed),
                std::vector<uint8_t>(data.begin(), data.begin() + c.placed));
      DirectSound_ReleaseBuffer(&buffer);
    }
    // Each case chains the same name again, so the file is taken off before the next one.
    xstream_Unchain_Current_Stream_File(1);
  }
  EXPECT_EQ(g_directSound->buffers->next, nullptr);  // only the primary buffer is left

  // Such a file cannot be streamed: the start warns and answers 0.
  Put("bad.wav", RiffWave({{"LIST", CountingBytes(40)}, {"fmt ", PcmFormatBody(1, 22050, 8)}, {"data", data}}));
  EXPECT_EQ(FrontendAudio_PlayFile("bad.wav", 0), 0);
  // The warning names the file by its path in the 1998 installation folder.
  EXPECT_TRUE(log_.Contains("Cannot start frontend stream: " + folders_.Ks98("Kestra Data/bad.wav")));
  EXPECT_EQ(g_frontendAudioBuffer, nullptr);
  // The failed start must not leave the refused file in the chain.
  EXPECT_EQ(xstream_Get_Stream_Engine(1)->count, 0);
}

TEST_F(FrontendAudio, StreamedMusicStopsItselfAfterItsLastByte) {
  Put("m.wav", WaveOfLength(300000));  // 299,956 data bytes
  ASSERT_EQ(FrontendAudio_PlayFile("m.wav", 0), 1);
  // With the cursor moved on there is room in the ring, and one update writes all the remaining
  // data, up to offset 299956.
  MoveCursor(200000);
  FrontendAudio_UpdatePlayback();  // refills what the stream still holds
  EXPECT_EQ(g_frontendStreamWriteOffset, 299956u);
  const std::vector<uint8_t> data = CountingBytes(299956);
  EXPECT_EQ(Ring(299950, 6), std::vector<uint8_t>(data.end() - 6, data.end()));
  // The end is noticed one update after the last bytes were written. Refilling stops then, but the
  // sound goes on until the cursor passes the write offset: 299900 is still before 299956, and
  // 300100 is beyond it.
  FrontendAudio_UpdatePlayback();  // the stream has ended
  EXPECT_EQ(g_frontendDrainPending, 1);
  EXPECT_EQ(g_frontendRefillEnabled, 0);
  MoveCursor(299900);
  FrontendAudio_UpdatePlayback();
  EXPECT_EQ(g_frontendPlaybackStarted, 1);
  MoveCursor(300100);  // past the last byte written
  FrontendAudio_UpdatePlayback();
  EXPECT_EQ(g_frontendPlaybackStarted, 0);
  EXPECT_EQ(g_frontendDrainPending, 0);
  ASSERT_NE(g_frontendAudioBuffer, nullptr);  // kept until released
  EXPECT_EQ(g_frontendAudioBuffer->voice, 0u);
}

TEST_F(FrontendAudio, AStreamedLoopGoesOnFromTheDataOfTheNextCopy) {
  Put("loop.wav", WaveOfLength(260000));  // 259,956 data bytes
  ASSERT_EQ(FrontendAudio_PlayFile("loop.wav", 1), 1);
  EXPECT_EQ(xstream_Get_Stream_Engine(1)->count, 2);  // chained twice
  MoveCursor(200000);
  FrontendAudio_UpdatePlayback();  // the rest of the first copy
  EXPECT_EQ(g_frontendStreamWriteOffset, 259956u);
  // Moving to the next copy writes nothing, so the offset stands still for this update. The copy's
  // data follows in the next one, right behind the last byte of the first copy.
  FrontendAudio_UpdatePlayback();  // the end: the next copy, its header dropped
  EXPECT_EQ(g_frontendStreamWriteOffset, 259956u);
  EXPECT_EQ(g_frontendDrainPending, 0);
  FrontendAudio_UpdatePlayback();
  EXPECT_EQ(Ring(259956, 8), CountingBytes(8));  // data again, not "RIFF"
  EXPECT_EQ(g_frontendRefillEnabled, 1);
}

// The depth runs 1, 2, 1, 0, -1, 0. The voice stops with the pause that reaches 1 and starts with
// the resume that reaches 0, so one resume too many swallows the next pause.
TEST_F(FrontendAudio, PausesNestAndOnlyTheOutermostActs) {
  Put("a.wav", WaveOfLength(5000));
  ASSERT_EQ(FrontendAudio_PlayFile("a.wav", 1), 0);
  DSoundBuffer* b = g_frontendAudioBuffer;
  FrontendAudio_Pause();
  FrontendAudio_Pause();
  FrontendAudio_Resume();
  EXPECT_EQ(b->voice, 0u);  // still paused
  FrontendAudio_Resume();
  EXPECT_NE(b->voice, 0u);
  EXPECT_EQ(b->looping, 1u);
  FrontendAudio_Resume();  // without a pause: the depth goes below 0
  EXPECT_EQ(g_frontendPauseDepth, -1);
  FrontendAudio_Pause();  // so this pause does nothing
  EXPECT_NE(b->voice, 0u);
}

// A second Init answers 1 and keeps the device, and the calls are not counted: a single Shutdown
// undoes both. TearDown then calls Shutdown once more, so it has to accept a device that is
// already gone.
TEST_F(FrontendAudio, TheMediaDeviceIsMadeOnce) {
  LPDIRECTSOUND device = g_directSound;
  ASSERT_NE(device, nullptr);
  ASSERT_NE(KsMediaDevice_Primary(), nullptr);
  EXPECT_EQ(KsMediaDevice_Primary()->primary, 1u);
  EXPECT_EQ(KsMediaDevice_Init(nullptr), 1);
  EXPECT_EQ(g_directSound, device);
  KsMediaDevice_Shutdown();
  EXPECT_EQ(g_directSound, nullptr);
  EXPECT_EQ(KsMediaDevice_Primary(), nullptr);
}

}  // namespace
