/*
 * Drives the winmm CD-audio and auxiliary calls over Ogg tracks in a temporary folder and checks
 * the sound that reaches a mixer which the tests drain themselves. The tracks carry a ramp, so the
 * value of a heard frame tells its place in the track. An accepted play hands the track to a
 * worker, which decodes into a one-second stream and sleeps while that is full; the tests
 * therefore wait for queued frames or for a sleeping worker before they render or stop. The device
 * must be configured, opened and switched to TMSF, in that order, before it accepts a play.
 * Shutting down, closing or reopening has to wake the worker and wait for it, which the last group
 * of tests checks through stream, waiter and file descriptor counts.
 */
#include "port/legacy/winmm.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ostrel/audio/audio_decode.h"
#include "ostrel/audio/audio_mixer.h"
#include "ostrel/platform/threads.h"
#include "support/audio_files.h"
#include "support/audio_fixture.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

// How far a Vorbis-coded ramp may stray (48 kHz stereo at the builder's
// quality stays within 170), and how many frames around each of its jumps
// are not compared.
const int kLossyTolerance = 256;
const long kLossyEdgeFrames = 256;

// A CD-audio device over a music folder of Ogg tracks written by each test,
// playing into a mixer without a device that the test drains by hand.
class CdAudio : public OfflineMixer {
 protected:
  void SetUp() override {
    OfflineMixer::SetUp();
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", dir_.path().c_str(), nullptr, dir_.path().c_str(), nullptr};
    vfs_ = OstrelVfs_Create(&desc);
    ASSERT_NE(vfs_, nullptr);
  }
  // The device goes first because its worker writes into the mixer and reads its track through the
  // VFS. Some tests have already shut it down, so OstrelWinmm_Shutdown must bear a second call.
  void TearDown() override {
    OstrelWinmm_Shutdown();
    OfflineMixer::TearDown();
    OstrelVfs_Destroy(vfs_);
  }

  // A lossless ramp (RampSample) so that tests can tell which frames they hear.
  // Lossless by default; Vorbis where a test seeks far into a track, as the
  // demuxer cannot seek exactly in Ogg FLAC pages.
  void WriteTrack(int track, double seconds, int rate = 48000, const char* codec = "flac") {
    OggTrackSpec spec;
    spec.seconds = seconds;
    spec.sample_rate = rate;
    spec.codec = codec;
    spec.signal = "ramp";
    char name[64];
    // The number has two digits, so track 5 is MUSIC/Track05.ogg, the name that other tests
    // overwrite by hand.
    std::snprintf(name, sizeof name, "MUSIC/Track%02d.ogg", track);
    ASSERT_TRUE(MakeOggTrack(dir_.Path(name), spec));
  }
  int Configure(const char* folder = "MUSIC") {
    OstrelWinmmCdConfig config = {vfs_, 0, folder};
    return OstrelWinmm_ConfigureCdAudio(&config);
  }
  MCIERROR Open(MCIDEVICEID* id, const char* type = "cdaudio", DWORD flags = MCI_OPEN_TYPE) {
    // The record starts zeroed and its id is handed back whatever the result, so after a failed
    // open the caller's id is 0 unless the call filled it in.
    MCI_OPEN_PARMSA open = {};
    open.lpstrDeviceType = type;
    MCIERROR result = mciSendCommandA(0, MCI_OPEN, flags, (DWORD_PTR)&open);
    if (id) *id = open.wDeviceID;
    return result;
  }
  MCIERROR SetTmsf(MCIDEVICEID id) {
    MCI_SET_PARMS set = {};
    set.dwTimeFormat = MCI_FORMAT_TMSF;
    return mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT, (DWORD_PTR)&set);
  }
  // Configures, opens and selects TMSF; the device id.
  MCIDEVICEID Ready() {
    // EXPECT rather than ASSERT, as a fatal assertion cannot be used in a function that returns a
    // value. A failure here is reported and the test carries on with the id it got.
    EXPECT_EQ(Configure(), 1);
    MCIDEVICEID id = 0;
    EXPECT_EQ(Open(&id), 0u);
    EXPECT_EQ(SetTmsf(id), 0u);
    return id;
  }
  MCIERROR Play(MCIDEVICEID id, DWORD from, DWORD flags = MCI_FROM, DWORD to = 0) {
    // Both positions are passed on and the flags say which of them count. Without MCI_TO the play
    // runs to the end of the track.
    MCI_PLAY_PARMS play = {};
    play.dwFrom = from;
    play.dwTo = to;
    return mciSendCommandA(id, MCI_PLAY, flags, (DWORD_PTR)&play);
  }
  MCIERROR Status(MCIDEVICEID id, DWORD item, DWORD track, DWORD flags, DWORD_PTR* out) {
    // The caller's value is overwritten even on failure, with 0 unless the call stored something,
    // so check the result before using it.
    MCI_STATUS_PARMS status = {};
    status.dwItem = item;
    status.dwTrack = track;
    MCIERROR result = mciSendCommandA(id, MCI_STATUS, flags, (DWORD_PTR)&status);
    *out = status.dwReturn;
    return result;
  }

  // The left channel of a track as the engine's decoder gives it on its own,
  // from a time on: what the device must play, sample for sample.
  std::vector<int16_t> DecodedLeft(int track, int64_t start_us, size_t frames) {
    char name[64];
    std::snprintf(name, sizeof name, "MUSIC/Track%02d.ogg", track);
    OstrelAudioDecoder* decoder = Ostrel_AudioDecoderOpen(vfs_, 0, name);
    EXPECT_NE(decoder, nullptr);
    if (!decoder) return {};
    EXPECT_EQ(Ostrel_AudioDecoderSeekUs(decoder, start_us), 1);
    std::vector<int16_t> frames_read(2 * frames);
    size_t got = 0, n;
    // A read may give fewer frames than asked, and 0 means the end. The offset is 2 * got because
    // the samples are interleaved stereo. A track that ends early yields a shorter vector, which
    // then fails the comparison with what was heard.
    while (got < frames && (n = Ostrel_AudioDecoderRead(decoder, frames_read.data() + 2 * got, frames - got)) > 0)
      got += n;
    Ostrel_AudioDecoderClose(decoder);
    std::vector<int16_t> left;
    for (size_t i = 0; i < got; ++i) left.push_back(frames_read[2 * i]);
    return left;
  }

  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
};

bool WaitUntil(const std::function<bool()>& condition, double seconds = 20.0) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the clock, so one that already holds succeeds without any
  // delay. The condition runs on the calling thread about once a millisecond and should not block.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    SDL_Delay(1);
  }
  return true;
}

// A call that never returns would hang the whole run: report it and end.
// The call runs on a thread of the engine's, as SDL keeps per-thread state.
void ExpectReturns(const std::function<void()>& call, const char* what) {
  // The job lives on this stack frame and the thread holds a pointer to it, so the function may
  // return only after the thread has finished with it.
  struct Job {
    const std::function<void()>* call;
    std::atomic<bool> done{false};
  } job{&call};
  OstrelThread* thread = Ostrel_ThreadCreate("cd-test-call", [](void* argument) {
    Job* job = static_cast<Job*>(argument);
    (*job->call)();
    // The release store pairs with the acquire load in the wait below, so whatever the call wrote
    // is visible once `done` is seen.
    job->done.store(true, std::memory_order_release);
    return 0;
  }, &job);
  ASSERT_NE(thread, nullptr);
  if (!WaitUntil([&] { return job.done.load(std::memory_order_acquire); })) {
    std::fprintf(stderr, "%s did not return while the CD worker waited for room in its stream\n", what);
    // Returning would destroy the job under the running thread, and joining would hang on it.
    // _Exit ends the process without running destructors, which could block on the same worker.
    std::_Exit(1);
  }
  Ostrel_ThreadJoin(thread);
}

uint32_t StreamWaiters() {
  // The count changes on the worker's thread, so it is read under the mixer lock. A mixer that
  // cannot be locked counts as having no waiters.
  if (!Ostrel_AudioLockMixer()) return 0;
  uint32_t waiters = g_audio.stream_waiters;
  Ostrel_AudioUnlockMixer();
  return waiters;
}

int ActiveStreams() {
  if (!Ostrel_AudioLockMixer()) return 0;
  int count = 0;
  for (const OstrelAudioStreamSlot& slot : g_audio.streams) count += slot.active ? 1 : 0;
  Ostrel_AudioUnlockMixer();
  return count;
}

int OpenDescriptors() {
  int count = 0;
  // The iterator's own descriptor is in the count as well. It is there in every call, so only the
  // difference between two counts has a meaning.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Drains the mixer in pieces, each once the CD stream holds it, so no piece
// runs dry while the worker is still decoding; left channel only (the right
// is checked equal).
std::vector<int16_t> HearFrames(uint64_t frames) {
  std::vector<int16_t> left;
  while (left.size() < frames) {
    // Pieces are needed because the stream holds one second at most, and waiting for more than
    // that at once would time out. 86400 frames become 42 pieces of 2048 and a last one of 384.
    uint64_t piece = frames - left.size() < 2048 ? frames - left.size() : 2048;
    // The stream is asked for anew on each poll, since a play may replace it while this waits.
    EXPECT_TRUE(WaitUntil([&] { return Ostrel_AudioStreamQueuedFrames(OstrelWinmm_CdStream()) >= piece; }))
        << "after " << left.size() << " frames";
    std::vector<int16_t> out = RenderFrames(piece);
    for (uint64_t i = 0; i < piece; ++i) {
      EXPECT_EQ(out[2 * i + 1], out[2 * i]) << "frame " << left.size();
      left.push_back(out[2 * i]);
    }
  }
  return left;
}

// Counts the frames that differ from the ramp starting at `first`.
int RampMismatches(const std::vector<int16_t>& heard, long first, double gain = 1.0) {
  // A difference of up to one step is accepted, which leaves room for rounding when the gain
  // scales a sample.
  int mismatches = 0;
  for (size_t i = 0; i < heard.size(); ++i)
    if (std::abs(heard[i] - RampSample(first + (long)i) * gain) > 1.0) ++mismatches;
  return mismatches;
}

// The same for a lossy track: a small error is allowed, and none is counted
// next to the ramp's jumps, where the codec rings.
int LossyRampMismatches(const std::vector<int16_t>& heard, long first) {
  int mismatches = 0;
  for (size_t i = 0; i < heard.size(); ++i) {
    // The ramp starts over every 20000 frames, and `phase` is the place within it. Starting at
    // 57600, frame 2144 reaches phase 19744 and is the first one skipped; comparing resumes at
    // frame 2656, phase 256, so each jump costs 512 frames.
    long phase = (first + (long)i) % 20000;
    if (phase < kLossyEdgeFrames || phase >= 20000 - kLossyEdgeFrames) continue;
    if (std::abs(heard[i] - RampSample(first + (long)i)) > kLossyTolerance) ++mismatches;
  }
  return mismatches;
}

// ---------------------------------------------------------------------------
// Configuration and the auxiliary device

TEST_F(CdAudio, ConfigurationRefusesWhatItCannotUse) {
  EXPECT_EQ(auxGetNumDevs(), 0u);
  EXPECT_EQ(OstrelWinmm_ConfigureCdAudio(nullptr), 0);
  OstrelWinmmCdConfig no_vfs = {nullptr, 0, "MUSIC"};
  EXPECT_EQ(OstrelWinmm_ConfigureCdAudio(&no_vfs), 0);
  EXPECT_EQ(Configure(""), 0);
  // Together with the accepted name further down, this fixes the longest folder name at 511
  // characters.
  EXPECT_EQ(Configure(std::string(512, 'm').c_str()), 0);
  EXPECT_EQ(auxGetNumDevs(), 0u);
  MCIDEVICEID id = 0;
  // None of the refused configurations has left a half-made device behind.
  EXPECT_EQ(Open(&id), MCIERR_INVALID_DEVICE_ID);  // not configured

  EXPECT_EQ(Configure(std::string(511, 'm').c_str()), 1);
  EXPECT_EQ(auxGetNumDevs(), 1u);
  OstrelWinmm_Shutdown();
  EXPECT_EQ(auxGetNumDevs(), 0u);
}

TEST_F(CdAudio, AuxiliaryDeviceAnswers) {
  ASSERT_EQ(Configure(), 1);
  AUXCAPSA caps;
  // The fill shows that the call writes the reserved field and clears szPname right to its end,
  // not just up to the terminator.
  std::memset(&caps, 0xAB, sizeof caps);
  ASSERT_EQ(auxGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Ostrel CD Audio");
  EXPECT_EQ(caps.wTechnology, AUXCAPS_CDAUDIO);
  EXPECT_EQ(caps.dwSupport, AUXCAPS_VOLUME | AUXCAPS_LRVOLUME);
  EXPECT_EQ(caps.wMid, 0);
  EXPECT_EQ(caps.wPid, 0);
  EXPECT_EQ(caps.vDriverVersion, 0u);
  EXPECT_EQ(caps.wReserved1, 0);
  for (size_t i = std::strlen(caps.szPname); i < sizeof caps.szPname; ++i) EXPECT_EQ(caps.szPname[i], 0);

  EXPECT_EQ(auxGetDevCapsA(1, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  // Bad arguments to the auxiliary calls are answered with an MCI code, while a wrong device
  // number gets a multimedia system code.
  EXPECT_EQ(auxGetDevCapsA(0, nullptr, sizeof caps), MCIERR_OUTOFRANGE);
  // One byte less than the 48 of the Windows record.
  EXPECT_EQ(auxGetDevCapsA(0, &caps, 47), MCIERR_OUTOFRANGE);

  DWORD volume = 0;
  ASSERT_EQ(auxGetVolume(0, &volume), MMSYSERR_NOERROR);
  // The volume starts at full in both words.
  EXPECT_EQ(volume, 0xFFFFFFFFu);
  EXPECT_EQ(auxSetVolume(0, 0x12348000u), MMSYSERR_NOERROR);
  ASSERT_EQ(auxGetVolume(0, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, 0x12348000u);  // kept whole, high word included
  EXPECT_EQ(auxGetVolume(1, &volume), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(auxGetVolume(0, nullptr), MCIERR_OUTOFRANGE);
  EXPECT_EQ(auxSetVolume(1, 0), MMSYSERR_BADDEVICEID);
  // The refused calls above have not touched the caller's variable.
  EXPECT_EQ(volume, 0x12348000u);
}

// ---------------------------------------------------------------------------
// Opening, the track scan and status

TEST_F(CdAudio, OpenHandsOutIdsThatCountUpAndChecksTheDeviceType) {
  // An open fails on a folder without tracks, so there has to be one even though this test hears
  // nothing.
  WriteTrack(1, 0.1);
  ASSERT_EQ(Configure(), 1);
  MCIDEVICEID id = 0;
  EXPECT_EQ(Open(&id, "waveaudio"), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(Open(&id, nullptr), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(Open(&id, "cdaudio", 0), MCIERR_INVALID_DEVICE_ID);
  // A null parameter record is refused, not read.
  EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, 0), MCIERR_INVALID_DEVICE_ID);

  ASSERT_EQ(Open(&id, "CDAudio"), 0u);
  // The four refused opens have used up no id.
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(SetTmsf(id), 0u);
  MCIDEVICEID second = 0;
  ASSERT_EQ(Open(&second), 0u);  // closes the first
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(mciSendCommandA(id, MCI_STOP, 0, 0), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(Play(second, MCI_MAKE_TMSF(1, 0, 0, 0)), MCIERR_INVALID_DEVICE_ID);  // the format went with the close

  EXPECT_EQ(mciSendCommandA(second, MCI_CLOSE, 0, 0), 0u);
  EXPECT_EQ(mciSendCommandA(second, MCI_CLOSE, 0, 0), MCIERR_INVALID_DEVICE_ID);
  DWORD_PTR value = 0;
  EXPECT_EQ(Status(second, MCI_STATUS_NUMBER_OF_TRACKS, 0, MCI_STATUS_ITEM, &value), MCIERR_INVALID_DEVICE_ID);
  // Closing does not start the count again, so an old id cannot come to mean a newer device.
  ASSERT_EQ(Open(&id), 0u);
  EXPECT_EQ(id, 3u);
}

TEST_F(CdAudio, GapsInTheTracksCountUpToTheHighestAndCannotBePlayed) {
  WriteTrack(2, 0.1, 8000);
  WriteTrack(7, 0.1, 8000);
  MCIDEVICEID id = Ready();
  DWORD_PTR count = 0;
  ASSERT_EQ(Status(id, MCI_STATUS_NUMBER_OF_TRACKS, 0, MCI_STATUS_ITEM, &count), 0u);
  // The count is the highest track number, 7, although only two files exist.
  EXPECT_EQ(count, 7u);
  // Tracks 1 and 3 to 6 are gaps; 0, 8, 31 and 255 lie outside the disc. All get the same answer,
  // and 255 is the largest number that the track byte of a TMSF position can hold.
  for (DWORD track : {0u, 1u, 3u, 4u, 5u, 6u, 8u, 31u, 255u})
    EXPECT_EQ(Play(id, MCI_MAKE_TMSF(track, 0, 0, 0)), MCIERR_OUTOFRANGE) << "track " << track;
  for (DWORD track : {2u, 7u}) EXPECT_EQ(Play(id, MCI_MAKE_TMSF(track, 0, 0, 0)), 0u) << "track " << track;
  DWORD_PTR length = 0;
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH, 8, MCI_STATUS_ITEM | MCI_TRACK, &length), MCIERR_OUTOFRANGE);
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH, 0, MCI_STATUS_ITEM | MCI_TRACK, &length), MCIERR_OUTOFRANGE);
}

TEST_F(CdAudio, ATrackThatDoesNotDecodeFailsEveryOpen) {
  WriteTrack(1, 0.1, 8000);
  WriteTrack(7, 0.1, 8000);
  // The file is present under a valid track name but is not an Ogg stream. Unlike a gap, which is
  // passed over, it makes the whole open fail.
  ASSERT_TRUE(WriteHostFile(dir_.Path("MUSIC/Track05.ogg"), std::string(4000, 'x')));
  ASSERT_EQ(Configure(), 1);
  // The second attempt shows that a failed scan does not leave a device which a later open would
  // accept.
  for (int attempt = 0; attempt < 2; ++attempt) {
    MCIDEVICEID id = 99;
    EXPECT_EQ(Open(&id), MCIERR_INVALID_DEVICE_ID) << attempt;
    DWORD_PTR count = 0;
    EXPECT_EQ(Status(id, MCI_STATUS_NUMBER_OF_TRACKS, 0, MCI_STATUS_ITEM, &count), MCIERR_INVALID_DEVICE_ID);
  }
  // So does a folder without any track.
  ASSERT_EQ(Configure("EMPTY"), 1);
  EXPECT_EQ(Open(nullptr), MCIERR_INVALID_DEVICE_ID);
}

TEST_F(CdAudio, TrackLengthsAreMinutesSecondsAndTruncatedFrames) {
  WriteTrack(1, 125.5, 8000);
  WriteTrack(2, 0.2, 8000);
  WriteTrack(3, 61.0, 8000);
  MCIDEVICEID id = Ready();
  // A second has 75 frames and the remainder is cut off. 125.5 s is 2 minutes, 5 seconds and 0.5 *
  // 75 = 37.5, hence 37 frames; 0.2 s is 15 frames.
  struct Case {
    DWORD track;
    int minutes, seconds, frames;
  };
  for (Case c : {Case{1, 2, 5, 37}, Case{2, 0, 0, 15}, Case{3, 1, 1, 0}}) {
    DWORD_PTR length = 0xFFFFFFFF;
    ASSERT_EQ(Status(id, MCI_STATUS_LENGTH, c.track, MCI_STATUS_ITEM | MCI_TRACK, &length), 0u) << c.track;
    EXPECT_EQ(MCI_MSF_MINUTE((DWORD)length), c.minutes) << c.track;
    EXPECT_EQ(MCI_MSF_SECOND((DWORD)length), c.seconds) << c.track;
    EXPECT_EQ(MCI_MSF_FRAME((DWORD)length), c.frames) << c.track;
    // Minute, second and frame take the three low bytes, so the top one must stay clear.
    EXPECT_EQ(length >> 24, 0u) << c.track;
  }
}

TEST_F(CdAudio, MessagesAnswerTheirErrorCodes) {
  WriteTrack(1, 0.5);
  ASSERT_EQ(Configure(), 1);
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open(&id), 0u);
  // Playing needs the TMSF format first.
  EXPECT_EQ(Play(id, MCI_MAKE_TMSF(1, 0, 0, 0)), MCIERR_INVALID_DEVICE_ID);
  MCI_SET_PARMS set = {};
  set.dwTimeFormat = 0;  // milliseconds
  EXPECT_EQ(mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT, (DWORD_PTR)&set), MCIERR_UNSUPPORTED_FUNCTION);
  set.dwTimeFormat = MCI_FORMAT_TMSF;
  EXPECT_EQ(mciSendCommandA(id, MCI_SET, 0, (DWORD_PTR)&set), MCIERR_UNSUPPORTED_FUNCTION);
  EXPECT_EQ(mciSendCommandA(id + 1, MCI_SET, MCI_SET_TIME_FORMAT, (DWORD_PTR)&set), MCIERR_INVALID_DEVICE_ID);
  // The refused requests have not selected the format, so playing is still turned down.
  EXPECT_EQ(Play(id, MCI_MAKE_TMSF(1, 0, 0, 0)), MCIERR_INVALID_DEVICE_ID);
  ASSERT_EQ(SetTmsf(id), 0u);

  EXPECT_EQ(Play(id, MCI_MAKE_TMSF(1, 0, 0, 0), 0), MCIERR_UNSUPPORTED_FUNCTION);  // no MCI_FROM
  EXPECT_EQ(Play(id + 1, MCI_MAKE_TMSF(1, 0, 0, 0)), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_FROM, 0), MCIERR_INVALID_DEVICE_ID);
  // MCI_NOTIFY is tolerated next to MCI_FROM and does not make the play fail.
  EXPECT_EQ(Play(id, MCI_MAKE_TMSF(1, 0, 0, 0), MCI_FROM | MCI_NOTIFY), 0u);

  DWORD_PTR value = 0;
  EXPECT_EQ(Status(id, MCI_STATUS_NUMBER_OF_TRACKS, 0, 0, &value), MCIERR_UNSUPPORTED_FUNCTION);
  // A length belongs to one track, so the request needs MCI_TRACK even though the track number is
  // filled in.
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH, 1, MCI_STATUS_ITEM, &value), MCIERR_UNSUPPORTED_FUNCTION);
  EXPECT_EQ(Status(id, 4 /* position */, 1, MCI_STATUS_ITEM | MCI_TRACK, &value), MCIERR_UNSUPPORTED_FUNCTION);
  EXPECT_EQ(Status(id + 1, MCI_STATUS_NUMBER_OF_TRACKS, 0, MCI_STATUS_ITEM, &value), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, 0), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(mciSendCommandA(id + 1, MCI_STOP, 0, 0), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(mciSendCommandA(id + 1, MCI_CLOSE, 0, 0), MCIERR_INVALID_DEVICE_ID);

  LogCapture log;
  EXPECT_EQ(mciSendCommandA(id, 0x809 /* pause */, 0, 0), MCIERR_UNRECOGNIZED_COMMAND);
  EXPECT_TRUE(log.Contains("ostrel.winmm: unsupported MCI message 0x809"));
  EXPECT_EQ(mciSendCommandA(id, MCI_STOP, 0, 0), 0u);  // the device is still open
}

// ---------------------------------------------------------------------------
// Playing through the mixer

TEST_F(CdAudio, TracksPlayThroughTheMixerFromTheAskedPosition) {
  WriteTrack(1, 0.2);
  WriteTrack(2, 3.0, 48000, "vorbis");
  MCIDEVICEID id = Ready();
  // From 0:01:15 (1.2 s) to the end: the worker fills the one-second ring,
  // waits for the mixer to make room and carries on until the track ends.
  ASSERT_EQ(Play(id, MCI_MAKE_TMSF(2, 0, 1, 15)), 0u);
  // 1.2 s at 48 kHz is frame 57600 and the track ends at 3 * 48000 = 144000. The 86400 frames
  // between exceed the one-second ring, so the worker has to sleep and wake at least once.
  const long first = 57600, frames = 144000 - 57600;
  std::vector<int16_t> heard = HearFrames((uint64_t)frames);
  EXPECT_TRUE(heard == DecodedLeft(2, 1200000, (size_t)frames));
  // The comparison above uses the engine's own decoder and its seek, so an error in that seek
  // would show on both sides. The ramp gives the position independently.
  EXPECT_EQ(LossyRampMismatches(heard, first), 0);
  // Then nothing more.
  SDL_Delay(50);
  // The pause gives a worker that ran past the track end time to queue something.
  EXPECT_EQ(Ostrel_AudioStreamQueuedFrames(OstrelWinmm_CdStream()), 0u);
  std::vector<int16_t> after = RenderFrames(256);
  EXPECT_EQ(after, std::vector<int16_t>(512, 0));
}

TEST_F(CdAudio, PlayingStopsAtTheTrackEndOrTheAskedEnd) {
  WriteTrack(1, 0.5);
  MCIDEVICEID id = Ready();
  struct Case {
    DWORD from, to;
    DWORD flags;
    long first, frames;  // what is heard
  };
  // Position frames are 1/75 s, so 15 of them are 0.2 s or 9600 audio frames, and 30 start at
  // 19200 of the track's 24000. The second case names track 9 in its end position and still stops
  // within track 1: only the time of the end counts.
  const Case cases[] = {
      {MCI_MAKE_TMSF(1, 0, 0, 0), MCI_MAKE_TMSF(1, 0, 5, 0), MCI_FROM | MCI_TO, 0, 24000},  // past the end
      {MCI_MAKE_TMSF(1, 0, 0, 0), MCI_MAKE_TMSF(9, 0, 0, 15), MCI_FROM | MCI_TO, 0, 9600},  // to 0.2 s
      {MCI_MAKE_TMSF(1, 0, 0, 30), 0, MCI_FROM, 19200, 4800},                              // 0.4 s to the end
      {MCI_MAKE_TMSF(1, 0, 0, 36), 0, MCI_FROM, 23040, 960},                               // 0.48 s to the end
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Play(id, c.from, c.flags, c.to), 0u) << c.first;
    ASSERT_TRUE(WaitUntil([&] {
      return Ostrel_AudioStreamQueuedFrames(OstrelWinmm_CdStream()) >= (uint64_t)c.frames;
    })) << c.first;
    // The wait above is met by too many frames as well. The pause lets an overrun appear before
    // the exact count is checked.
    SDL_Delay(50);
    EXPECT_EQ(Ostrel_AudioStreamQueuedFrames(OstrelWinmm_CdStream()), (uint64_t)c.frames) << c.first;
    // The 100 extra frames must come out silent, which shows that nothing follows the asked range.
    std::vector<int16_t> out = RenderFrames((uint64_t)c.frames + 100);
    std::vector<int16_t> left;
    for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    EXPECT_EQ(RampMismatches(std::vector<int16_t>(left.begin(), left.begin() + c.frames), c.first), 0) << c.first;
    EXPECT_EQ(std::vector<int16_t>(left.begin() + c.frames, left.end()), std::vector<int16_t>(100, 0)) << c.first;
  }
  // A start at or after the end is out of range.
  EXPECT_EQ(Play(id, MCI_MAKE_TMSF(1, 0, 0, 38)), MCIERR_OUTOFRANGE);
  // Frame 38 above is 38/75 s, about 0.507 s, the first whole position past the end of the
  // half-second track.
  EXPECT_EQ(Play(id, MCI_MAKE_TMSF(1, 0, 1, 0)), MCIERR_OUTOFRANGE);
  // An end equal to the start leaves nothing to play and is refused in the same way.
  EXPECT_EQ(Play(id, MCI_MAKE_TMSF(1, 0, 0, 15), MCI_FROM | MCI_TO, MCI_MAKE_TMSF(1, 0, 0, 15)), MCIERR_OUTOFRANGE);
}

TEST_F(CdAudio, HalfVolumeHalvesTheGainWhateverTheHighWord) {
  WriteTrack(1, 1.0);
  MCIDEVICEID id = Ready();
  ASSERT_EQ(auxSetVolume(0, 0xFFFF8000u), MMSYSERR_NOERROR);  // before the stream exists
  ASSERT_EQ(Play(id, MCI_MAKE_TMSF(1, 0, 0, 0)), 0u);
  // The low word alone sets the gain for both channels: 0x8000 of 0xFFFF. HearFrames also checks
  // that left and right stay equal, so a high word applied to one side would show.
  const double half = 32768.0 / 65535.0;
  long position = 0;
  for (DWORD volume : {0xFFFF8000u, 0x00008000u, 0x12348000u, 0xFFFFFFFFu, 0x8000FFFFu}) {
    ASSERT_EQ(auxSetVolume(0, volume), MMSYSERR_NOERROR);
    // Decoded frames may already be queued when the volume changes, and all 2000 must have the new
    // gain. It therefore has to act when the stream is mixed, not when the track is decoded.
    std::vector<int16_t> heard = HearFrames(2000);
    EXPECT_EQ(RampMismatches(heard, position, (volume & 0xFFFF) == 0x8000 ? half : 1.0), 0) << std::hex << volume;
    position += 2000;
  }
}

TEST_F(CdAudio, ASecondPlayAbortsTheFirstAndNoOldAudioRemains) {
  WriteTrack(1, 3.0, 48000, "vorbis");
  MCIDEVICEID id = Ready();
  ASSERT_EQ(Play(id, MCI_MAKE_TMSF(1, 0, 0, 0)), 0u);
  ASSERT_TRUE(WaitUntil([] { return StreamWaiters() == 1; }));  // the ring is full
  OstrelAudioStream first = OstrelWinmm_CdStream();
  ASSERT_GT(Ostrel_AudioStreamQueuedFrames(first), 40000u);

  ASSERT_EQ(Play(id, MCI_MAKE_TMSF(1, 0, 2, 0)), 0u);
  EXPECT_EQ(Ostrel_AudioStreamQueuedFrames(first), 0u);  // flushed before the call returns
  EXPECT_EQ(Ostrel_AudioStreamIsPlaying(first), 0);
  // The new stream is opened on the worker's side after Play has returned, so the change of handle
  // has to be awaited.
  ASSERT_TRUE(WaitUntil([&] { return OstrelWinmm_CdStream() != first; }));
  EXPECT_EQ(Ostrel_AudioStreamCapacityFrames(first), 0u);  // closed once replaced
  std::vector<int16_t> heard = HearFrames(48000);
  EXPECT_TRUE(heard == DecodedLeft(1, 2000000, 48000));
  // Two seconds in is frame 96000, and the 48000 frames heard are the rest of the track.
  EXPECT_EQ(LossyRampMismatches(heard, 96000), 0);
  EXPECT_EQ(ActiveStreams(), 1);
}

TEST_F(CdAudio, ATrackThatNoLongerDecodesPlaysSilence) {
  WriteTrack(1, 0.5);
  MCIDEVICEID id = Ready();
  int descriptors = OpenDescriptors();
  // The file is spoilt after the open has scanned it, so Play still accepts the track and decoding
  // fails later, in the worker.
  ASSERT_TRUE(WriteHostFile(dir_.Path("MUSIC/Track01.ogg"), std::string(4000, 'x')));
  EXPECT_EQ(Play(id, MCI_MAKE_TMSF(1, 0, 0, 0)), 0u);
  // Stop waits for the worker, so the stream and descriptor counts below are final and need no
  // polling.
  ExpectReturns([&] { EXPECT_EQ(mciSendCommandA(id, MCI_STOP, 0, 0), 0u); }, "Stop");
  EXPECT_EQ(OstrelWinmm_CdStream(), 0u);
  EXPECT_EQ(ActiveStreams(), 0);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  std::remove(dir_.Path("MUSIC/Track01.ogg").c_str());
  EXPECT_EQ(Play(id, MCI_MAKE_TMSF(1, 0, 0, 0)), MCIERR_INVALID_DEVICE_ID);  // the file is gone
}

// ---------------------------------------------------------------------------
// The worker asleep on a full stream: every way of ending playback wakes it,
// waits for it and leaves no decoder (its open file) or stream behind.

struct WakeCase {
  // The name becomes part of the test's name, so it is limited to letters, digits and underscores.
  // It also appears in the report when the call hangs.
  const char* name;
  std::function<void(MCIDEVICEID)> call;
  // True for Stop alone, which keeps the stream and empties it. The other ways must leave no
  // stream at all.
  bool device_stays_open;
};

class CdAudioWorkerBlocked : public CdAudio, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(CdAudioWorkerBlocked, EndingPlaybackWakesAndWaitsForTheWorker) {
  // Three seconds do not fit the one-second ring, so the worker is sure to fall asleep on it.
  WriteTrack(1, 3.0);
  MCIDEVICEID id = Ready();
  int descriptors = OpenDescriptors();
  ASSERT_EQ(Play(id, MCI_MAKE_TMSF(1, 0, 0, 0)), 0u);
  // Without this wait the call could meet a worker that is still decoding, and the wake-up would
  // go untested.
  ASSERT_TRUE(WaitUntil([] { return StreamWaiters() == 1; }));
  OstrelAudioStream stream = OstrelWinmm_CdStream();
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(OpenDescriptors(), descriptors + 1);  // the decoder's file

  ExpectReturns([&] { GetParam().call(id); }, GetParam().name);
  EXPECT_EQ(StreamWaiters(), 0u);
  // Checked at once, without polling: the file must be closed by the time the call returns, which
  // proves that it waited for the worker.
  EXPECT_EQ(OpenDescriptors(), descriptors);
  if (GetParam().device_stays_open) {
    EXPECT_EQ(OstrelWinmm_CdStream(), stream);
    EXPECT_EQ(Ostrel_AudioStreamIsPlaying(stream), 0);
    EXPECT_EQ(Ostrel_AudioStreamQueuedFrames(stream), 0u);
    // And it plays again afterwards.
    ASSERT_EQ(Play(id, MCI_MAKE_TMSF(1, 0, 1, 0)), 0u);
    // The replay starts one second in, at frame 48000, so leftovers from the first play would be
    // counted as mismatches.
    EXPECT_EQ(RampMismatches(HearFrames(4096), 48000), 0);
  } else {
    EXPECT_EQ(OstrelWinmm_CdStream(), 0u);
    EXPECT_EQ(Ostrel_AudioStreamCapacityFrames(stream), 0u);
    EXPECT_EQ(ActiveStreams(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CdAudioWorkerBlocked,
    ::testing::Values(WakeCase{"Stop", [](MCIDEVICEID id) { EXPECT_EQ(mciSendCommandA(id, MCI_STOP, 0, 0), 0u); },
                               true},
                      WakeCase{"Close", [](MCIDEVICEID id) { EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, 0, 0), 0u); },
                               false},
                      WakeCase{"Reopen",
                               [](MCIDEVICEID) {
                                 // Opening again closes the earlier device and with it the stream,
                                 // so the old id is not needed here.
                                 MCI_OPEN_PARMSA open = {};
                                 open.lpstrDeviceType = "cdaudio";
                                 EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, (DWORD_PTR)&open), 0u);
                               },
                               false},
                      WakeCase{"Shutdown", [](MCIDEVICEID) { OstrelWinmm_Shutdown(); }, false},
                      // The mixer going first: the worker's wait ends with it.
                      WakeCase{"MixerShutdownThenShutdown",
                               [](MCIDEVICEID) {
                                 // The device shutdown then has to cope with a mixer that is
                                 // already gone. TearDown runs the device shutdown once more after
                                 // this.
                                 Ostrel_AudioShutdown();
                                 OstrelWinmm_Shutdown();
                               },
                               false}),
    [](const ::testing::TestParamInfo<WakeCase>& info) { return std::string(info.param.name); });

}  // namespace
