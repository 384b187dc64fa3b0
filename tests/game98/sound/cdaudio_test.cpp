/*
 * Runs the CD music calls against Ogg tracks in a temporary MUSIC folder, through the emulated
 * winmm device and a mixer the tests drain by hand. A test writes its tracks, calls Allow so that
 * the device is configured from them, opens it with CDAudio_Initialize and then plays, stops or
 * changes the volume. Results are read from the shared g_musicCd globals, the captured log, the
 * auxiliary volume and the samples heard. Since that state outlives a test, the fixture closes the
 * device and withdraws the policy's consent after each one.
 */
#include "game98/sound/cdaudio.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game98/sound/hilevel.h"
#include "game98/world/flight.h"
#include "ostrel/audio/audio_stream.h"
#include "port/config/config.h"
#include "port/legacy/winmm.h"
#include "port/music/midi_backend.h"
#include "port/music/music_policy.h"
#include "port/storage/storage.h"
#include "settings_fixture.h"
#include "support/audio_files.h"
#include "support/audio_fixture.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

// The ending shared by the log lines that report a failure. Counted alone it catches a disabling
// for whatever reason; between kCategory and this, a case's message gives the exact line expected.
const char* kDisabled = "; CD music disabled for this session";
const char* kCategory = "ks.music: ";
// Only the address matters: it serves as a main window handle that is not null.
int g_window = 0;

// The 1998 installation with a MUSIC folder of Ogg tracks written by each
// test, CD music allowed by the policy, and the mixer drained by hand.
class CdAudio : public OfflineMixer {
 protected:
  void SetUp() override {
    OfflineMixer::SetUp();
    // The session plays the recorded soundtrack, not the music system.
    config_.WriteUser("version: 1\nmusic:\n  arrangement: \"windows\"\n");
    char message[256] = "";
    ASSERT_EQ(KsConfig_Load(config_.vfs(), message, sizeof message), 1) << message;
    // No backend object is expected with this arrangement; the check after it confirms that the
    // music system was not chosen.
    ASSERT_EQ(KsMidiBackend_Create(message, sizeof message), nullptr);
    ASSERT_EQ(KsMidiBackend_UsesSonary(), 0) << message;
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", dir_.path().c_str(), nullptr, dir_.path().c_str(), nullptr};
    vfs_ = OstrelVfs_Create(&desc);
    ASSERT_NE(vfs_, nullptr);
    KsStorage_BindInstallations(nullptr, nullptr, vfs_);
    g_flightMainWindowHandle = &g_window;
  }
  // The device is closed while winmm and the storage binding still exist, and the storage is
  // unbound before vfs_ is destroyed, so that no binding is left naming a dead object.
  void TearDown() override {
    CDAudio_CloseDevice();
    g_musicCdTrackCount = 0;
    g_musicCdVolumeSetting = 0;
    KsMusicPolicy_DisableCd("end of test");
    OstrelWinmm_Shutdown();
    KsStorage_BindInstallations(nullptr, nullptr, nullptr);
    g_flightMainWindowHandle = nullptr;
    KsConfig_Shutdown();
    OfflineMixer::TearDown();
    OstrelVfs_Destroy(vfs_);
  }

  // Lossless, so that a test can tell which frames it hears.
  void WriteTrack(int track, double seconds, int rate = 8000, const char* signal = "sine") {
    OggTrackSpec spec;
    spec.seconds = seconds;
    spec.sample_rate = rate;
    spec.codec = "flac";
    spec.signal = signal;
    char name[64];
    std::snprintf(name, sizeof name, "MUSIC/Track%02d.ogg", track);
    ASSERT_TRUE(MakeOggTrack(dir_.Path(name), spec));
  }
  // Half a second per track, which counts as 37 whole CD frames or 493 ms.
  void WriteTracks(const std::vector<int>& tracks) {
    for (int track : tracks) WriteTrack(track, 0.5);
  }
  // Allows CD music over the folder as written so far (the device reads the
  // folder when it is configured).
  void Allow() { KsMusicPolicy_Init([] { return 1; }); }
  // The state a failed open or play must leave behind: no device, no current track and no cached
  // lengths.
  void ExpectClosed() {
    EXPECT_EQ(g_musicCdMciDeviceId, 0u);
    EXPECT_EQ(g_musicCdTrackCount, 0);
    EXPECT_EQ(g_musicCdCurrentTrack, 0);
    for (uint32_t length : g_musicCdTrackCache) EXPECT_EQ(length, 0u);
  }
  // Both channels in one value: left in the low word, right in the high word.
  static DWORD AuxVolume() {
    DWORD volume = 0;
    EXPECT_EQ(auxGetVolume(0, &volume), 0u);
    return volume;
  }

  ConfigFolders config_;
  // The next frames of the CD stream through the mixer, once the worker has
  // queued them (left channel).
  static std::vector<int16_t> HearLeft(uint64_t frames) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The worker runs on its own thread, so the stream may not exist yet or may hold too few
    // frames. Rendering before enough are queued would put silence among the samples compared.
    while (!OstrelWinmm_CdStream() || Ostrel_AudioStreamQueuedFrames(OstrelWinmm_CdStream()) < frames) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the CD worker never filled its stream";
        return {};
      }
      SDL_Delay(1);
    }
    // The output is interleaved stereo, hence every second sample. Rendering consumes the frames,
    // so a later call carries on where this one ended.
    std::vector<int16_t> out = RenderFrames(frames), left;
    for (uint64_t i = 0; i < frames; ++i) left.push_back(out[2 * i]);
    return left;
  }

  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
};

TEST_F(CdAudio, OpensWithTheRequiredTracksAloneAndReadsEveryLength) {
  WriteTracks({2, 3});
  WriteTrack(7, 179.5);
  Allow();
  LogCapture log;
  ASSERT_EQ(CDAudio_Initialize(), 1);
  EXPECT_NE(g_musicCdMciDeviceId, 0u);
  // The count is the highest track number, not the number of files: three files, 2, 3 and 7, give
  // 7.
  EXPECT_EQ(g_musicCdTrackCount, 7);
  EXPECT_EQ(g_musicCdTrackCache[0], 0u) << "track 1 is missing";
  // 2:59 and 37.5 frames: the frames are truncated, then 37 x 1000 / 75.
  EXPECT_EQ(g_musicCdTrackCache[6], 2u | 59u << 8 | 37u << 16);
  // 2:59 is 179,000 ms, and 37 frames of 1/75 second add 493.
  EXPECT_EQ(CDAudio_GetTrackEndTimeMs(7), 179493u);
  EXPECT_EQ(CDAudio_GetTrackEndTimeMs(2), 493u) << "half a second is 37 whole frames";
  // Track 1 lies in range but has no file; the others lie outside 1 to 7. All read as length 0.
  for (int track : {-1, 0, 1, 8, 31}) EXPECT_EQ(CDAudio_GetTrackEndTimeMs(track), 0u) << track;
  // Widened so that full volume, 0xFFFFFFFF, compares as 4,294,967,295 and not as the -1 that
  // marks nothing saved.
  EXPECT_EQ(g_musicCdSavedAuxVolume, (int64_t)AuxVolume());
  EXPECT_EQ(log.Count(kDisabled), 0);
  EXPECT_EQ(KsMusicPolicy_CdAvailable(), 1);

  CDAudio_CloseDevice();
  EXPECT_EQ(g_musicCdMciDeviceId, 0u);
  for (uint32_t length : g_musicCdTrackCache) EXPECT_EQ(length, 0u);
  EXPECT_EQ(CDAudio_GetTrackEndTimeMs(2), 0u) << "closed";
}

TEST_F(CdAudio, AFailedOpenClosesTheDeviceAndDisablesCdMusicOnce) {
  struct Case {
    std::vector<int> tracks;
    const char* message;
  };
  // Each set lacks at least one required track. The first shows that six tracks are no substitute
  // for track 7.
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6}, "Required CD music tracks 2, 3 and 7 are unavailable"},
      {{2, 3, 5}, "Required CD music tracks 2, 3 and 7 are unavailable"},
      {{3, 7}, "Required CD music tracks 2, 3 and 7 are unavailable"},
      {{2, 7}, "Required CD music tracks 2, 3 and 7 are unavailable"},
  };
  for (const Case& c : cases) {
    // Files left from the previous case could supply the very track this one lacks.
    std::filesystem::remove_all(dir_.Path("MUSIC"));
    WriteTracks(c.tracks);
    // Needed in every round, because the previous case's failure withdrew the consent.
    Allow();
    LogCapture log;
    EXPECT_EQ(CDAudio_Initialize(), 0) << c.message;
    EXPECT_EQ(log.Count(std::string(kCategory) + c.message + kDisabled), 1) << c.tracks.size();
    ExpectClosed();
    EXPECT_EQ(KsMusicPolicy_CdAvailable(), 0);
    // The second attempt is refused without a new log line, so the count below stays at 1.
    EXPECT_EQ(CDAudio_Initialize(), 0) << "disabled until the program ends";
    EXPECT_EQ(log.Count(kDisabled), 1);
    ExpectClosed();
  }
}

TEST_F(CdAudio, ADeviceThatCannotOpenOrPlayFailsAndDisablesCdMusic) {
  // Each case breaks the device after the policy configured it: before the
  // open, or between the open and the play.
  struct Case {
    const char* what;
    std::function<void(void)> before_open, before_play;
    const char* message;
  };
  // Steps with nothing to do are empty lambdas, not empty std::function objects, which would throw
  // when called.
  const Case cases[] = {
      {"an empty music folder", [this] { std::filesystem::remove_all(dir_.Path("MUSIC")); }, [] {},
       "Cannot open CD music"},
      {"no CD device", [] { OstrelWinmm_Shutdown(); }, [] {}, "Cannot open CD music"},
      {"a track gone after the open", [] {}, [this] { std::filesystem::remove(dir_.Path("MUSIC/Track02.ogg")); },
       "Cannot play CD music"},
  };
  for (const Case& c : cases) {
    WriteTracks({2, 3, 7});
    Allow();
    // Must follow Allow: the folder has been read by then, so the damage meets a device that is
    // already configured.
    c.before_open();
    LogCapture log;
    // Cases that fail at the open skip this block; the track removed later gets through the open
    // and fails at the play. The checks after the block hold for both paths.
    if (CDAudio_Initialize() == 1) {
      c.before_play();
      EXPECT_EQ(CDAudio_PlayTrackFromTime(2, 0, 0), 0) << c.what;
      EXPECT_EQ(g_musicCdCurrentTrack, 0) << c.what;
    }
    EXPECT_EQ(log.Count(std::string(kCategory) + c.message + kDisabled), 1) << c.what;
    EXPECT_EQ(KsMusicPolicy_CdAvailable(), 0) << c.what;
    ExpectClosed();
  }
}

TEST_F(CdAudio, NothingOpensWithoutTheMainWindowOrThePolicysConsent) {
  WriteTracks({2, 3, 7});
  Allow();
  LogCapture log;
  g_flightMainWindowHandle = nullptr;
  EXPECT_EQ(CDAudio_Initialize(), 0);
  EXPECT_EQ(g_musicCdMciDeviceId, 0u);
  g_flightMainWindowHandle = &g_window;
  // Without a consent callback the policy refuses CD music.
  KsMusicPolicy_Init(nullptr);
  EXPECT_EQ(CDAudio_Initialize(), 0);
  EXPECT_EQ(g_musicCdMciDeviceId, 0u);
  EXPECT_EQ(log.Count(kDisabled), 0) << "nothing failed";
}

TEST_F(CdAudio, ReopeningClosesTheOpenDeviceFirst) {
  WriteTracks({2, 3, 7});
  Allow();
  ASSERT_EQ(CDAudio_Initialize(), 1);
  ASSERT_EQ(CDAudio_PlayTrackFromTime(2, 0, 0), 1);
  ASSERT_EQ(CDAudio_Initialize(), 1);
  // A track number left over here would claim that the new device is playing.
  EXPECT_EQ(g_musicCdCurrentTrack, 0) << "the playing track was stopped with the old device";
  EXPECT_EQ(g_musicCdTrackCount, 7);
}

TEST_F(CdAudio, PlaysTheRequestedSpanIntoTheMixer) {
  // At 48,000 Hz the samples heard match the ramp one for one, so the checks can index it
  // directly. One second covers the 6,144 frames heard below.
  WriteTrack(2, 1.0, 48000, "ramp");
  WriteTracks({3, 7});
  Allow();
  ASSERT_EQ(CDAudio_Initialize(), 1);
  // Set beforehand so that the 0 read after the play proves that starting a track clears it.
  g_musicCdPlaybackComplete = 1;
  ASSERT_EQ(CDAudio_PlayTrackFromTime(2, 0, 0), 1);
  EXPECT_EQ(g_musicCdCurrentTrack, 2);
  EXPECT_EQ(g_musicCdPlaybackComplete, 0);
  std::vector<int16_t> heard = HearLeft(4096);
  int mismatches = 0;
  for (size_t i = 0; i < heard.size(); ++i) mismatches += std::abs(heard[i] - RampSample((long)i)) > 1 ? 1 : 0;
  EXPECT_EQ(mismatches, 0) << "track 2 heard from its start at full volume";

  // Level 8 of the music volume is half the CD gain.
  hilevel_SetCdAuxVolume(8);
  // Continues at frame 4,096, where the first hearing stopped, which also shows that the volume
  // change did not restart the track.
  heard = HearLeft(2048);
  mismatches = 0;
  for (size_t i = 0; i < heard.size(); ++i)
    mismatches += std::abs(heard[i] - RampSample(4096 + (long)i) * 32767.0 / 65535.0) > 2.0 ? 1 : 0;
  EXPECT_EQ(mismatches, 0) << "heard at half volume";

  // Set again to show that stopping clears the flag as well, so a stop does not pass for a track
  // that ran to its end.
  g_musicCdPlaybackComplete = 1;
  EXPECT_EQ(CDAudio_StopTrack(), 1);
  EXPECT_EQ(g_musicCdCurrentTrack, 0);
  EXPECT_EQ(g_musicCdPlaybackComplete, 0);
  std::vector<int16_t> after = RenderFrames(1024);
  int loud = 0;
  for (int16_t sample : after) loud += sample != 0 ? 1 : 0;
  EXPECT_EQ(loud, 0) << "the stopped track is silent";
  EXPECT_EQ(CDAudio_StopTrack(), 0) << "nothing plays";
  EXPECT_EQ(g_musicCdMciDeviceId != 0, true) << "stopping keeps the device open";
}

TEST_F(CdAudio, AStartPositionOutsideTheTrackFailsAndDisablesCdMusic) {
  WriteTracks({2, 3});
  WriteTrack(7, 179.5);  // 2:59.50
  struct Case {
    int minutes, seconds;
    bool plays;
  };
  // 2:59 still lies inside the 179.5 seconds and 3:00 does not. 0:60 is refused although 1:00
  // would fit, as seconds must stay below 60. 256 minutes would wrap to 0 in a single byte and
  // look like a valid start.
  const Case cases[] = {{2, 59, true}, {0, 0, true}, {3, 0, false}, {0, 60, false},
                        {256, 0, false}, {-1, 0, false}, {0, -1, false}};
  for (const Case& c : cases) {
    Allow();
    ASSERT_EQ(CDAudio_Initialize(), 1);
    // Captured after the open, so the count covers the play alone.
    LogCapture log;
    EXPECT_EQ(CDAudio_PlayTrackFromTime(7, c.minutes, c.seconds), c.plays ? 1 : 0) << c.minutes << ":" << c.seconds;
    if (c.plays) {
      EXPECT_EQ(g_musicCdCurrentTrack, 7);
      EXPECT_EQ(KsMusicPolicy_CdAvailable(), 1);
      CDAudio_CloseDevice();
    } else {
      EXPECT_EQ(log.Count(std::string(kCategory) + "Invalid CD music start position" + kDisabled), 1);
      EXPECT_EQ(KsMusicPolicy_CdAvailable(), 0);
      ExpectClosed();
    }
  }
}

TEST_F(CdAudio, APlayThatDoesNotApplyChangesNothing) {
  WriteTracks({2, 3, 7});
  Allow();
  LogCapture log;
  // A closed device or a track number outside 1 to 7 is refused quietly: CD music stays available
  // and nothing is logged, unlike a bad start position.
  EXPECT_EQ(CDAudio_PlayTrackFromTime(2, 0, 0), 0) << "closed device";
  ASSERT_EQ(CDAudio_Initialize(), 1);
  for (int track : {0, -1, 8}) EXPECT_EQ(CDAudio_PlayTrackFromTime(track, 0, 0), 0) << track;
  EXPECT_EQ(g_musicCdCurrentTrack, 0);
  EXPECT_EQ(KsMusicPolicy_CdAvailable(), 1);
  EXPECT_EQ(log.Count(kDisabled), 0);
  EXPECT_EQ(CDAudio_PlayTrackFromTime(2, 0, 0), 1) << "the device still works";
  // Disabled by the player after the open: plays nothing, leaves the device.
  KsMusicPolicy_DisableCd("off");
  EXPECT_EQ(CDAudio_PlayTrackFromTime(3, 0, 0), 0);
  // The refused play did not stop track 2 or replace it as the current one.
  EXPECT_EQ(g_musicCdCurrentTrack, 2);
}

TEST_F(CdAudio, TheAuxiliaryVolumeIsClampedAndTheOpeningVolumeRestoredAtClose) {
  WriteTracks({2, 3, 7});
  Allow();
  EXPECT_EQ(CDAudio_SetAuxVolume(100), 0) << "closed";
  // Different words in the two halves show which of them the close restores.
  ASSERT_EQ(auxSetVolume(0, 0x12345678u), 0u);
  ASSERT_EQ(CDAudio_Initialize(), 1);
  EXPECT_EQ(g_musicCdSavedAuxVolume, 0x12345678);
  EXPECT_EQ(CDAudio_SetAuxVolume(1000), 1);
  // 1,000 is 0x03E8, set in both channels; 70,000 below is clamped to 65,535.
  EXPECT_EQ(AuxVolume(), 0x03E803E8u);
  EXPECT_EQ(CDAudio_SetAuxVolume(70000), 1);
  EXPECT_EQ(AuxVolume(), 0xFFFFFFFFu);
  CDAudio_CloseDevice();
  EXPECT_EQ(AuxVolume(), 0x56785678u) << "the saved low word in both channels";
  // With -1 nothing is saved, so the second close below leaves the volume at 0x1111.
  EXPECT_EQ(g_musicCdSavedAuxVolume, -1);
  ASSERT_EQ(auxSetVolume(0, 0x1111u), 0u);
  CDAudio_CloseDevice();
  EXPECT_EQ(AuxVolume(), 0x1111u) << "restored once only";
}

TEST_F(CdAudio, TheMusicLevelSetsTheCdGainInSixteenths) {
  WriteTracks({2, 3, 7});
  Allow();
  ASSERT_EQ(CDAudio_Initialize(), 1);
  struct Case {
    int32_t level;
    DWORD gain;
  };
  // The gain is level x 65,535 / 16, truncated: level 1 gives 4,095 and level 8 gives 32,767.
  // Levels outside 0 to 16 get the gain of the nearer end.
  const Case cases[] = {{0, 0}, {1, 4095}, {8, 32767}, {15, 61439}, {16, 65535}, {127, 65535}, {-5, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(hilevel_SetCdAuxVolume(c.level), 0);
    // The level reads back as it was given, even 127 or -5; only the gain is clamped.
    EXPECT_EQ(hilevel_SnGetMusicVol(), c.level);
    EXPECT_EQ(AuxVolume(), c.gain | (c.gain << 16)) << c.level;
  }
}

}  // namespace
