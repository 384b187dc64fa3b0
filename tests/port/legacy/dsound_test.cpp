// The emulated DirectSound over a mixer without a device: buffer creation
// and its refusals, locks, playing through the mixer and reading the mix
// back, the cursors, duplicates and the 3D controls.
#include "port/legacy/dsound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/audio_fixture.h"

using vantis_test::RenderFrames;

namespace {

// Builds a format whose derived fields agree with each other: 22050 Hz stereo at 16 bits gives a
// block of 2 * 16 / 8 = 4 bytes and 88200 bytes a second. The division drops fractions, so 12-bit
// mono gets a block of 1. Tests that need a contradictory format change a field afterwards.
WAVEFORMATEX Pcm(uint32_t rate, uint16_t channels, uint16_t bits) {
  WAVEFORMATEX f = {};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = (WORD)(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

// Gives each test a device on top of the offline mixer. The mixer comes up before the device and
// goes down after it, because a buffer with data needs a running mixer for its clip.
class DirectSound : public vantis_test::OfflineMixer {
 protected:
  void SetUp() override {
    OfflineMixer::SetUp();
    ASSERT_EQ(DirectSoundCreate(nullptr, &device_, nullptr), DS_OK);
  }
  // The buffers a test leaves with the device are released first: the
  // device's last release only cuts them off, and each is freed by its own.
  void TearDown() override {
    // A test that releases the device itself must set device_ to null, or it would be released a
    // second time here.
    if (device_) {
      // The list head is read afresh on each pass, so the loop ends only because a buffer's last
      // release takes it off the device's list. The inner loop drops references a test still
      // holds.
      while (DSoundBuffer* b = device_->buffers)
        while (b->lpVtbl->Release(b) > 0) {
        }
      device_->lpVtbl->Release(device_);
    }
    OfflineMixer::TearDown();
  }

  // Hands back the raw result so that refusals can be checked. The description points at this
  // call's own copy of the format, which is gone once the call returns.
  HRESULT Create(WAVEFORMATEX format, DWORD bytes, DWORD flags, DSoundBuffer** out) {
    DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), flags, bytes, 0, &format};
    return device_->lpVtbl->CreateSoundBuffer(device_, &desc, out, nullptr);
  }
  // For buffers that are expected to work. A failure is recorded without ending the test, so the
  // result can still be null.
  DSoundBuffer* Make(WAVEFORMATEX format, DWORD bytes, DWORD flags = 0) {
    DSoundBuffer* b = nullptr;
    EXPECT_EQ(Create(format, bytes, flags, &b), DS_OK);
    return b;
  }
  // A 16-bit buffer holding the samples, written through Lock and Unlock.
  DSoundBuffer* MakeFilled(const std::vector<int16_t>& samples, uint16_t channels = 1, uint32_t rate = 48000,
                           DWORD flags = 0) {
    // The samples of all channels count here: 4000 values in stereo make 8000 bytes, or 2000
    // frames.
    const DWORD bytes = (DWORD)(samples.size() * 2);
    DSoundBuffer* b = Make(Pcm(rate, channels, 16), bytes, flags);
    if (!b) return nullptr;
    LPVOID p1 = nullptr;
    DWORD l1 = 0;
    // A lock from offset 0 over the exact length cannot wrap, so no place for a second part is
    // needed and the first part covers the whole copy.
    EXPECT_EQ(b->lpVtbl->Lock(b, 0, bytes, &p1, &l1, nullptr, nullptr, 0), DS_OK);
    std::memcpy(p1, samples.data(), bytes);
    EXPECT_EQ(b->lpVtbl->Unlock(b, p1, l1, nullptr, 0), DS_OK);
    return b;
  }
  // Each value is its index times the step, so a rendered sample tells which frame the mixer read.
  // Products above 32767 would wrap in the cast; the ramps used here peak at 9990. For stereo, ask
  // for twice the frames.
  static std::vector<int16_t> Ramp(size_t frames, int16_t step) {
    std::vector<int16_t> v(frames);
    for (size_t i = 0; i < frames; ++i) v[i] = (int16_t)(i * step);
    return v;
  }
  // The cursor is a byte offset, not a frame number: 300 frames of 16-bit mono read as 600.
  static DWORD PlayCursor(DSoundBuffer* b) {
    DWORD play = 0, write = 0;
    EXPECT_EQ(b->lpVtbl->GetCurrentPosition(b, &play, &write), DS_OK);
    return play;
  }
  // The odd starting value shows up in the comparison if the call reports success without writing
  // a status.
  static DWORD Status(DSoundBuffer* b) {
    DWORD status = 0xDEAD;
    EXPECT_EQ(b->lpVtbl->GetStatus(b, &status), DS_OK);
    return status;
  }
  // The low 16 bits of the handle are the slot index. The rest is not checked, so ask only while
  // the buffer plays: a stopped buffer has handle 0, which would read slot 0.
  static const OstrelAudioVoiceSlot& Voice(const DSoundBuffer* b) { return g_audio.voices[b->voice & 0xFFFF]; }

  DSoundDevice* device_ = nullptr;
};

TEST_F(DirectSound, BuffersOfABadFormatOrLengthAreRefused) {
  // Each case has one defect and is otherwise in order, so the refusal can be pinned on it. The 99
  // bytes of three-channel data are 33 whole blocks, and 100 bytes divide evenly by both the
  // stated block of 2 and the real one of 4.
  struct Case {
    const char* what;
    WAVEFORMATEX format;
    DWORD bytes;
  } cases[] = {
      {"16-bit stereo, 10 bytes: not whole 4-byte blocks", Pcm(22050, 2, 16), 10},
      {"no bytes", Pcm(22050, 1, 8), 0},
      {"rate 0", Pcm(0, 1, 8), 100},
      {"three channels", Pcm(22050, 3, 8), 99},
      {"12 bits", Pcm(22050, 1, 12), 100},
      {"not PCM", [] { WAVEFORMATEX f = Pcm(22050, 1, 16); f.wFormatTag = 3; return f; }(), 100},
      {"block align disagrees", [] { WAVEFORMATEX f = Pcm(22050, 2, 16); f.nBlockAlign = 2; return f; }(), 100},
  };
  for (const Case& c : cases) {
    // Starting from a non-null pointer proves that a refused creation writes null to the result.
    DSoundBuffer* b = reinterpret_cast<DSoundBuffer*>(1);
    EXPECT_EQ(Create(c.format, c.bytes, 0, &b), KS_DSOUND_FAILED) << c.what;
    EXPECT_EQ(b, nullptr) << c.what;
  }
  EXPECT_EQ(device_->buffers, nullptr) << "refused buffers leave the device's list";

  // A missing format is refused only because the primary flag is absent; a primary buffer is
  // created without one.
  DSBUFFERDESC no_format = {sizeof(DSBUFFERDESC), 0, 100, 0, nullptr};
  DSoundBuffer* b = nullptr;
  EXPECT_EQ(device_->lpVtbl->CreateSoundBuffer(device_, &no_format, &b, nullptr), KS_DSOUND_FAILED);
  EXPECT_EQ(device_->lpVtbl->CreateSoundBuffer(device_, nullptr, &b, nullptr), KS_DSOUND_FAILED);
  EXPECT_EQ(device_->lpVtbl->CreateSoundBuffer(device_, &no_format, nullptr, nullptr), KS_DSOUND_FAILED);

  // The counterpart of the 10-byte case: 12 bytes are three whole 4-byte blocks.
  DSoundBuffer* fine = Make(Pcm(22050, 2, 16), 12);
  ASSERT_NE(fine, nullptr);
  EXPECT_EQ(fine->length, 12u);
}

TEST_F(DirectSound, APrimaryBufferHasNoDataAndIgnoresEverything) {
  // No format and no length, both of which an ordinary buffer is refused for.
  DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  DSoundBuffer* primary = nullptr;
  ASSERT_EQ(device_->lpVtbl->CreateSoundBuffer(device_, &desc, &primary, nullptr), DS_OK);
  EXPECT_EQ(primary->data, nullptr);
  // Play reports success but starts no voice, as the zero handle shows. Lock and
  // SetCurrentPosition fail instead, since there are no bytes for them to work on.
  EXPECT_EQ(primary->lpVtbl->Play(primary, 0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(primary->voice, 0u);
  LPVOID p1 = nullptr;
  DWORD l1 = 0;
  EXPECT_EQ(primary->lpVtbl->Lock(primary, 0, 4, &p1, &l1, nullptr, nullptr, 0), KS_DSOUND_FAILED);
  EXPECT_EQ(primary->lpVtbl->SetCurrentPosition(primary, 0), KS_DSOUND_FAILED);
  EXPECT_EQ(primary->lpVtbl->Release(primary), 0u);
}

TEST_F(DirectSound, ALockPastTheEndWrapsToTheStart) {
  DSoundBuffer* b = Make(Pcm(22050, 1, 8), 200);
  LPVOID p1 = nullptr, p2 = nullptr;
  DWORD l1 = 0, l2 = 0;
  // The range would end at 260 in a 200-byte buffer, so the first part is the 40 bytes up to the
  // end and the second the remaining 60 from the start.
  ASSERT_EQ(b->lpVtbl->Lock(b, 160, 100, &p1, &l1, &p2, &l2, 0), DS_OK);
  EXPECT_EQ(p1, b->data->bytes + 160);
  EXPECT_EQ(l1, 40u);
  EXPECT_EQ(p2, b->data->bytes);
  EXPECT_EQ(l2, 60u);
  // 8-bit PCM is unsigned, with its zero level at 0x80; bytes of 0 would be full negative swing.
  EXPECT_EQ(static_cast<uint8_t*>(p1)[0], 0x80) << "an 8-bit buffer starts silent";
  ASSERT_EQ(b->lpVtbl->Unlock(b, p1, l1, p2, l2), DS_OK);

  EXPECT_EQ(b->lpVtbl->Lock(b, 160, 100, &p1, &l1, nullptr, nullptr, 0), KS_DSOUND_FAILED)
      << "a lock that needs a second part is refused without a place for it";
  EXPECT_EQ(b->lpVtbl->Lock(b, 160, 100, &p1, &l1, &p2, nullptr, 0), KS_DSOUND_FAILED);
  // A refused lock must not leave a holder behind, or the next Lock would be turned away.
  EXPECT_EQ(b->data->lock_holder, nullptr);

  // A lock that fits leaves the second part empty.
  p2 = reinterpret_cast<LPVOID>(1);
  // Both outputs start with junk, so the checks below show that Lock clears them and does not
  // merely leave them alone.
  l2 = 99;
  ASSERT_EQ(b->lpVtbl->Lock(b, 10, 100, &p1, &l1, &p2, &l2, 0), DS_OK);
  EXPECT_EQ(l1, 100u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(l2, 0u);
  EXPECT_EQ(b->lpVtbl->Unlock(b, p1, l1, nullptr, 0), DS_OK);

  // With this flag the byte count of 0, otherwise refused, does not matter. The lock still begins
  // at offset 150 and wraps: 50 bytes to the end, then 150 from the start.
  ASSERT_EQ(b->lpVtbl->Lock(b, 150, 0, &p1, &l1, &p2, &l2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(l1, 50u);
  EXPECT_EQ(l2, 150u);
  EXPECT_EQ(b->lpVtbl->Unlock(b, p1, l1, p2, l2), DS_OK);
}

TEST_F(DirectSound, LockRangesOutsideTheBufferAreRefused) {
  DSoundBuffer* b = Make(Pcm(22050, 2, 16), 200);
  // An offset equal to the length is already outside. 0xFFFFFFF0 + 40 overflows 32 bits to 24, so
  // a check on the plain sum would let it through. The last two cases carry bits that are not lock
  // flags.
  struct Case {
    DWORD offset, bytes, flags;
  } cases[] = {{200, 4, 0}, {0xFFFFFFF0u, 40, 0}, {0, 0, 0}, {0, 201, 0}, {0, 0xFFFFFFFFu, 0}, {0, 4, 4}, {0, 4, 0x80}};
  for (const Case& c : cases) {
    LPVOID p1 = nullptr, p2 = nullptr;
    DWORD l1 = 0, l2 = 0;
    EXPECT_EQ(b->lpVtbl->Lock(b, c.offset, c.bytes, &p1, &l1, &p2, &l2, c.flags), KS_DSOUND_FAILED)
        << c.offset << " + " << c.bytes << " flags " << c.flags;
    EXPECT_EQ(b->data->lock_holder, nullptr);
  }
  LPVOID p1 = nullptr;
  DWORD l1 = 0;
  // The pointer and the length of the first part are both required, unlike those of the second.
  EXPECT_EQ(b->lpVtbl->Lock(b, 0, 4, nullptr, &l1, nullptr, nullptr, 0), KS_DSOUND_FAILED);
  EXPECT_EQ(b->lpVtbl->Lock(b, 0, 4, &p1, nullptr, nullptr, nullptr, 0), KS_DSOUND_FAILED);
}

TEST_F(DirectSound, OneLockAtATimeAcrossDuplicatesAndOnlyTheLockedRegionsUnlock) {
  // The holder is recorded in the data that both buffers share, which is why a lock through one
  // blocks the other.
  DSoundBuffer* source = Make(Pcm(22050, 1, 16), 64);
  DSoundBuffer* copy = nullptr;
  ASSERT_EQ(device_->lpVtbl->DuplicateSoundBuffer(device_, source, &copy), DS_OK);
  LPVOID p1 = nullptr, p2 = nullptr;
  DWORD l1 = 0, l2 = 0;
  ASSERT_EQ(source->lpVtbl->Lock(source, 8, 16, &p1, &l1, &p2, &l2, 0), DS_OK);
  LPVOID q1 = nullptr;
  DWORD m1 = 0;
  EXPECT_EQ(source->lpVtbl->Lock(source, 0, 4, &q1, &m1, nullptr, nullptr, 0), KS_DSOUND_FAILED);
  EXPECT_EQ(copy->lpVtbl->Lock(copy, 0, 4, &q1, &m1, nullptr, nullptr, 0), KS_DSOUND_FAILED)
      << "the duplicate shares the lock";

  // Each entry departs from the held lock, bytes 8 to 24, in one way. The shifted pointer is
  // shortened to 14 bytes so that it still ends at 24 and only its start is wrong; 18 bytes runs
  // one sample too far.
  struct Mismatch {
    const char* what;
    DSoundBuffer* by;
    LPVOID p1;
    DWORD l1;
    LPVOID p2;
    DWORD l2;
  } mismatches[] = {
      {"by the duplicate", copy, p1, l1, nullptr, 0},
      {"another pointer", source, static_cast<uint8_t*>(p1) + 2, 14, nullptr, 0},
      {"longer than locked", source, p1, 18, nullptr, 0},
      {"a second part never locked", source, p1, l1, source->data->bytes, 2},
  };
  for (const Mismatch& m : mismatches) {
    EXPECT_EQ(m.by->lpVtbl->Unlock(m.by, m.p1, m.l1, m.p2, m.l2), KS_DSOUND_FAILED) << m.what;
    EXPECT_EQ(source->data->lock_holder, source) << m.what << ": the lock stays";
  }
  // Unlocking 10 of the 16 bytes gives up the whole lock, as the duplicate's Lock just after
  // confirms.
  EXPECT_EQ(source->lpVtbl->Unlock(source, p1, 10, nullptr, 0), DS_OK) << "a shorter unlock is fine";
  EXPECT_EQ(copy->lpVtbl->Lock(copy, 0, 4, &q1, &m1, nullptr, nullptr, 0), DS_OK);
  EXPECT_EQ(copy->lpVtbl->Unlock(copy, q1, m1, nullptr, 0), DS_OK);
}

TEST_F(DirectSound, PlayedBuffersReachTheMixWithVolumePanAndFrequency) {
  // A constant level makes the expected output independent of where in the loop the mixer is.
  DSoundBuffer* b = MakeFilled(std::vector<int16_t>(4800, 10000));
  ASSERT_EQ(b->lpVtbl->Play(b, 0, 0, DSBPLAY_LOOPING), DS_OK);
  std::vector<int16_t> out = RenderFrames(4);
  // The mix is interleaved stereo, so indexes 6 and 7 are the left and right of the fourth frame.
  // A mono buffer reaches both sides at full level.
  EXPECT_EQ(out[6], 10000);
  EXPECT_EQ(out[7], 10000);

  // Volume and pan count hundredths of a decibel: -600 is a factor of 10^(-600/2000), about 0.501,
  // so 10000 becomes about 5011. Pan lowers only the far side and leaves the near one at full
  // level.
  struct Level {
    LONG volume, pan;
    int16_t left, right;
  } levels[] = {
      {-600, 0, (int16_t)(10000 * std::pow(10.0, -0.3)), (int16_t)(10000 * std::pow(10.0, -0.3))},
      {-10000, 0, 0, 0},
      {0, 10000, 0, 10000},
      {0, -10000, 10000, 0},
      {0, -600, 10000, (int16_t)(10000 * std::pow(10.0, -0.3))},
  };
  // Both settings are made while the buffer plays and must reach its running voice. The tolerance
  // of 1 absorbs rounding in the gain.
  for (const Level& l : levels) {
    ASSERT_EQ(b->lpVtbl->SetVolume(b, l.volume), DS_OK);
    ASSERT_EQ(b->lpVtbl->SetPan(b, l.pan), DS_OK);
    out = RenderFrames(2);
    EXPECT_NEAR(out[2], l.left, 1) << "volume " << l.volume << " pan " << l.pan;
    EXPECT_NEAR(out[3], l.right, 1) << "volume " << l.volume << " pan " << l.pan;
  }
  EXPECT_EQ(b->lpVtbl->Stop(b), DS_OK);
  out = RenderFrames(2);
  EXPECT_EQ(out[2], 0) << "stopped";

  // A ramp at half and at twice its rate, through the mixer's interpolation.
  DSoundBuffer* ramp = MakeFilled(Ramp(1000, 10));
  for (DWORD frequency : {24000u, 96000u}) {
    // Stop keeps the place, so without this the second pass would start where the first one ended.
    ASSERT_EQ(ramp->lpVtbl->SetCurrentPosition(ramp, 0), DS_OK);
    ASSERT_EQ(ramp->lpVtbl->SetFrequency(ramp, frequency), DS_OK);
    DWORD read = 0;
    ramp->lpVtbl->GetFrequency(ramp, &read);
    EXPECT_EQ(read, frequency);
    ASSERT_EQ(ramp->lpVtbl->Play(ramp, 0, 0, 0), DS_OK);
    out = RenderFrames(8);
    // Output frame 3 falls at source frame 1.5 for 24000 Hz, halfway between 10 and 20, giving 15.
    // At 96000 Hz it falls at source frame 6, giving 60.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(out[2 * k], (int16_t)(k * 10 * frequency / 48000)) << frequency << " " << k;
    ramp->lpVtbl->Stop(ramp);
  }
}

TEST_F(DirectSound, EightBitBuffersAreConvertedAndStartSilent) {
  DSoundBuffer* b = Make(Pcm(48000, 1, 8), 64);
  ASSERT_EQ(b->lpVtbl->Play(b, 0, 0, DSBPLAY_LOOPING), DS_OK);
  std::vector<int16_t> out = RenderFrames(2);
  EXPECT_EQ(out[0], 0);
  LPVOID p1 = nullptr;
  DWORD l1 = 0;
  ASSERT_EQ(b->lpVtbl->Lock(b, 0, 64, &p1, &l1, nullptr, nullptr, 0), DS_OK);
  // The voice is already looping, so the new bytes must be picked up without another Play.
  std::memset(p1, 0xC0, l1);
  ASSERT_EQ(b->lpVtbl->Unlock(b, p1, l1, nullptr, 0), DS_OK);
  out = RenderFrames(2);
  // 0xC0 is 192, which lies 64 above the zero level and becomes 64 * 256 = 16384 in 16 bits.
  EXPECT_EQ(out[2], (0xC0 - 128) * 256);

  WAVEFORMATEX format = {};
  DWORD written = 0;
  ASSERT_EQ(b->lpVtbl->GetFormat(b, &format, sizeof format, &written), DS_OK);
  // 18 is the full packed WAVEFORMATEX, including its trailing cbSize.
  EXPECT_EQ(written, 18u);
  EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(format.nSamplesPerSec, 48000u);
  EXPECT_EQ(format.nBlockAlign, 1);
  EXPECT_EQ(format.nAvgBytesPerSec, 48000u);
  EXPECT_EQ(format.wBitsPerSample, 8);
}

TEST_F(DirectSound, LoopingPlayOnAPlayingBufferOnlyChangesTheLoopMode) {
  DSoundBuffer* b = MakeFilled(Ramp(4800, 1));
  ASSERT_EQ(b->lpVtbl->Play(b, 0, 0, 0), DS_OK);
  EXPECT_EQ(Status(b), DSBSTATUS_PLAYING);
  RenderFrames(300);
  // The handle is kept because a restarted buffer could look the same by its status alone.
  const OstrelAudioVoice voice = b->voice;
  ASSERT_EQ(b->lpVtbl->Play(b, 0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(b->voice, voice) << "the same voice plays on";
  EXPECT_EQ(Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  EXPECT_EQ(PlayCursor(b), 600u) << "nothing restarted";
  // The ramp rises by 1 a frame, so 300 is exactly the frame after the 300 already rendered.
  std::vector<int16_t> out = RenderFrames(1);
  EXPECT_EQ(out[0], 300);

  // A one-shot that ran out plays again from the start, also when it had
  // been stopped and resumed and the end was noticed by a status query.
  ASSERT_EQ(b->lpVtbl->Play(b, 0, 0, 0), DS_OK);
  // The place is now 311, so the 4800 frames rendered after the resume run past the end of the
  // 4800-frame buffer.
  RenderFrames(10);
  ASSERT_EQ(b->lpVtbl->Stop(b), DS_OK);
  ASSERT_EQ(b->lpVtbl->Play(b, 0, 0, 0), DS_OK);
  RenderFrames(4800);
  // The status query has to come before the cursor check: this is the case where the query notices
  // the end, and the place must then be back at 0.
  EXPECT_EQ(Status(b), 0u);
  EXPECT_EQ(PlayCursor(b), 0u);
  ASSERT_EQ(b->lpVtbl->Play(b, 0, 0, 0), DS_OK);
  out = RenderFrames(2);
  EXPECT_EQ(out[2], 1);
}

TEST_F(DirectSound, StopKeepsThePlaceAndPositionsRoundDownToABlock) {
  DSoundBuffer* b = MakeFilled(Ramp(2 * 2000, 1), 2);  // stereo: left even, right odd values
  ASSERT_EQ(b->lpVtbl->Play(b, 0, 0, 0), DS_OK);
  RenderFrames(100);
  ASSERT_EQ(b->lpVtbl->Stop(b), DS_OK);
  EXPECT_EQ(b->voice, 0u);
  // 100 frames of 4 bytes. The voice is already gone, so the place is remembered by the buffer.
  EXPECT_EQ(PlayCursor(b), 400u);
  ASSERT_EQ(b->lpVtbl->Play(b, 0, 0, 0), DS_OK);
  std::vector<int16_t> out = RenderFrames(1);
  EXPECT_EQ(out[0], 200) << "resumed at frame 100";
  EXPECT_EQ(out[1], 201);
  b->lpVtbl->Stop(b);

  // A stereo 16-bit block is 4 bytes, so 7 rounds down to 4. Landing inside a block would swap or
  // split the channels.
  ASSERT_EQ(b->lpVtbl->SetCurrentPosition(b, 7), DS_OK);
  EXPECT_EQ(PlayCursor(b), 4u);
  EXPECT_EQ(b->lpVtbl->SetCurrentPosition(b, 8000), KS_DSOUND_FAILED) << "the length itself is past the end";
  EXPECT_EQ(PlayCursor(b), 4u);
  ASSERT_EQ(b->lpVtbl->Play(b, 0, 0, 0), DS_OK);
  // 4003 rounds down to 4000, which is frame 1000; the left sample of frame n is 2n.
  ASSERT_EQ(b->lpVtbl->SetCurrentPosition(b, 4003), DS_OK);
  out = RenderFrames(1);
  EXPECT_EQ(out[0], 2000) << "a playing voice moves to frame 1000";

  // Locking at the write cursor starts where the mixer will read next.
  LPVOID p1 = nullptr, p2 = nullptr;
  DWORD l1 = 0, l2 = 0;
  ASSERT_EQ(b->lpVtbl->Lock(b, 0, 8, &p1, &l1, &p2, &l2, DSBLOCK_FROMWRITECURSOR), DS_OK);
  // One frame was rendered after the move to 4000, so the next byte to be read is 4004.
  EXPECT_EQ(p1, b->data->bytes + 4004);
  EXPECT_EQ(b->lpVtbl->Unlock(b, p1, l1, p2, l2), DS_OK);
}

TEST_F(DirectSound, AThreeDBufferWithProcessingOffPlaysAsAPlainVoiceUntilPlacedAgain) {
  DSoundBuffer* b = MakeFilled(std::vector<int16_t>(480, 8000), 1, 48000, DSBCAPS_CTRL3D);
  ASSERT_EQ(b->is_3d, 1u);
  DSound3DBuffer* control = nullptr;
  ASSERT_EQ(b->lpVtbl->QueryInterface(b, &IID_IDirectSound3DBuffer, reinterpret_cast<LPVOID*>(&control)), DS_OK);
  // With 3D processing off the voice starts as a plain one, so the pan applies and the left side
  // falls silent.
  ASSERT_EQ(control->lpVtbl->SetMode(control, DS3DMODE_DISABLE, DS3D_IMMEDIATE), DS_OK);
  ASSERT_EQ(b->lpVtbl->SetPan(b, DSBPAN_RIGHT), DS_OK);
  ASSERT_EQ(b->lpVtbl->Play(b, 0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Voice(b).is_3d, 0);
  std::vector<int16_t> out = RenderFrames(2);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 8000);

  ASSERT_EQ(control->lpVtbl->SetMinDistance(control, 2.0f, DS3D_IMMEDIATE), DS_OK);
  ASSERT_EQ(control->lpVtbl->SetPosition(control, 1.0f, 2.0f, 3.0f, DS3D_IMMEDIATE), DS_OK);
  EXPECT_EQ(Voice(b).position[2], 3.0f) << "a playing voice is moved";
  // The kind of voice is chosen when Play starts it, so the buffer is stopped and played again to
  // see the 3D voice. No SetMode call comes between: setting the placement brought 3D back.
  b->lpVtbl->Stop(b);
  ASSERT_EQ(b->lpVtbl->Play(b, 0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Voice(b).is_3d, 1);
  EXPECT_EQ(Voice(b).min_distance, 2.0f);
  // The maximum distance was never set here, so this is the buffer's default.
  EXPECT_EQ(Voice(b).max_distance, 1e9f);
  ASSERT_EQ(control->lpVtbl->SetVelocity(control, 0.0f, 5.0f, 0.0f, DS3D_IMMEDIATE), DS_OK);
  EXPECT_EQ(Voice(b).velocity[1], 5.0f);
  EXPECT_EQ(control->lpVtbl->Release(control), 0u);
  EXPECT_EQ(b->is_3d, 1u) << "the buffer outlives its control";
}

TEST_F(DirectSound, AThreeDControlWhoseBufferWentFirstAnswersFailure) {
  // The buffer goes by its own release or with its device, before or after
  // its control.
  enum Order { kBufferFirst, kDeviceFirst, kControlFirst };
  // The device-first pass leaves device_ null, so the pass after it has to create a new one.
  for (Order order : {kBufferFirst, kDeviceFirst, kControlFirst}) {
    if (!device_) {
      ASSERT_EQ(DirectSoundCreate(nullptr, &device_, nullptr), DS_OK);
    }
    DSoundBuffer* b = MakeFilled(std::vector<int16_t>(480, 8000), 1, 48000, DSBCAPS_CTRL3D);
    DSound3DBuffer* control = nullptr;
    DSound3DBuffer* other = nullptr;
    ASSERT_EQ(b->lpVtbl->QueryInterface(b, &IID_IDirectSound3DBuffer, reinterpret_cast<LPVOID*>(&control)), DS_OK);
    // Each query hands out a separate control with its own count, so releasing one leaves the
    // other working.
    ASSERT_EQ(b->lpVtbl->QueryInterface(b, &IID_IDirectSound3DBuffer, reinterpret_cast<LPVOID*>(&other)), DS_OK);
    ASSERT_EQ(b->lpVtbl->Play(b, 0, 0, DSBPLAY_LOOPING), DS_OK);
    if (order == kControlFirst) {
      EXPECT_EQ(control->lpVtbl->Release(control), 0u);
      EXPECT_EQ(other->lpVtbl->SetPosition(other, 1, 2, 3, DS3D_IMMEDIATE), DS_OK);
      EXPECT_EQ(Voice(b).position[2], 3.0f);
      EXPECT_EQ(other->lpVtbl->Release(other), 0u);
      EXPECT_EQ(b->lpVtbl->Release(b), 0u);
      continue;
    }
    if (order == kBufferFirst) {
      // The count reaches 0 with two controls still held, so a control does not keep its buffer
      // alive.
      EXPECT_EQ(b->lpVtbl->Release(b), 0u);
    } else {
      device_->lpVtbl->Release(device_);
      // Cleared so that neither the next pass nor TearDown uses the released device.
      device_ = nullptr;
    }
    EXPECT_EQ(control->lpVtbl->SetPosition(control, 1, 2, 3, DS3D_IMMEDIATE), KS_DSOUND_FAILED) << order;
    EXPECT_EQ(control->lpVtbl->SetVelocity(control, 1, 2, 3, DS3D_IMMEDIATE), KS_DSOUND_FAILED);
    EXPECT_EQ(control->lpVtbl->SetMode(control, DS3DMODE_NORMAL, DS3D_IMMEDIATE), KS_DSOUND_FAILED);
    EXPECT_EQ(control->lpVtbl->SetMinDistance(control, 1, DS3D_IMMEDIATE), KS_DSOUND_FAILED);
    EXPECT_EQ(control->lpVtbl->SetMaxDistance(control, 1, DS3D_IMMEDIATE), KS_DSOUND_FAILED);
    EXPECT_EQ(control->lpVtbl->Release(control), 0u);
    EXPECT_EQ(other->lpVtbl->Release(other), 0u);
    // Only here is the buffer still held; in the buffer-first pass it has already been freed.
    if (order == kDeviceFirst) {
      EXPECT_EQ(b->lpVtbl->Release(b), 0u) << "a cut-off buffer goes with its own last release";
    }
  }
}

TEST_F(DirectSound, TheListenerStoresUntilCommittedButSetsFactorsAtOnce) {
  DSoundBuffer* b = Make(Pcm(22050, 1, 16), 64);
  DSoundListener* listener = nullptr;
  ASSERT_EQ(b->lpVtbl->QueryInterface(b, &IID_IDirectSound3DListener, reinterpret_cast<LPVOID*>(&listener)), DS_OK);
  // The listener is one global object rather than one for each buffer, so its reference is given
  // back below.
  ASSERT_EQ(listener, &g_dsoundListener);
  EXPECT_EQ(listener->ref_count, 1u);
  listener->lpVtbl->SetPosition(listener, 4.0f, 5.0f, 6.0f, DS3D_DEFERRED);
  listener->lpVtbl->SetOrientation(listener, 0, 0, 1, 0, 1, 0, DS3D_DEFERRED);
  // The mixer still has its old position, since a deferred change waits for the commit.
  EXPECT_EQ(g_audio.listener.position[0], 0.0f);
  listener->lpVtbl->CommitDeferredSettings(listener);
  EXPECT_EQ(g_audio.listener.position[0], 4.0f);
  EXPECT_EQ(g_audio.listener.forward[2], 1.0f);
  EXPECT_EQ(g_audio.listener.up[1], 1.0f);
  // The deferred flag makes no difference to the two factors: they reach the mixer with no commit
  // after them.
  listener->lpVtbl->SetDistanceFactor(listener, 3.0f, DS3D_DEFERRED);
  listener->lpVtbl->SetDopplerFactor(listener, 0.5f, DS3D_DEFERRED);
  EXPECT_EQ(g_audio.distance_factor, 3.0f);
  EXPECT_EQ(g_audio.doppler_factor, 0.5f);
  listener->lpVtbl->Release(listener);

  LPVOID other = reinterpret_cast<LPVOID>(1);
  // An interface that a buffer does not offer fails and clears the result.
  EXPECT_EQ(b->lpVtbl->QueryInterface(b, &IID_IDirectSound, &other), KS_DSOUND_FAILED);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(b->lpVtbl->QueryInterface(b, &IID_IDirectSound3DBuffer, nullptr), KS_DSOUND_FAILED);
}

TEST_F(DirectSound, DuplicatesShareTheClipAndEndInEitherOrder) {
  for (bool source_first : {true, false}) {
    DSoundBuffer* source = MakeFilled(std::vector<int16_t>(480, 5000));
    // Set before the duplication, because the copy takes over the volume the source has at that
    // moment.
    source->lpVtbl->SetVolume(source, -600);
    DSoundBuffer* copy = nullptr;
    ASSERT_EQ(device_->lpVtbl->DuplicateSoundBuffer(device_, source, &copy), DS_OK);
    EXPECT_EQ(copy->data, source->data);
    EXPECT_EQ(copy->volume, -600);
    // Read now, since the shared data is gone by the time the slot is checked after the last
    // release.
    const uint32_t clip_slot = source->data->clip & 0xFFFF;
    ASSERT_EQ(copy->lpVtbl->Play(copy, 0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(source->lpVtbl->Play(source, 0, 0, DSBPLAY_LOOPING), DS_OK);
    DSoundBuffer* first = source_first ? source : copy;
    DSoundBuffer* last = source_first ? copy : source;
    LPVOID p1 = nullptr;
    DWORD l1 = 0;
    // Released below without an Unlock. If the shared data kept naming the released buffer as
    // holder, the remaining one could never lock again.
    ASSERT_EQ(first->lpVtbl->Lock(first, 0, 4, &p1, &l1, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(first->lpVtbl->Release(first), 0u);
    ASSERT_EQ(last->lpVtbl->Lock(last, 0, 4, &p1, &l1, nullptr, nullptr, 0), DS_OK)
        << "a released holder gives its lock up";
    EXPECT_EQ(last->lpVtbl->Unlock(last, p1, l1, nullptr, 0), DS_OK);
    std::vector<int16_t> out = RenderFrames(2);
    // One voice at -6 dB gives about 2506. Two would give about 5012, so this also shows that the
    // released buffer stopped.
    EXPECT_NEAR(out[2], 5000 * std::pow(10.0, -0.3), 1) << "the other one plays on";
    EXPECT_TRUE(g_audio.clips[clip_slot].active);
    EXPECT_EQ(last->lpVtbl->Release(last), 0u);
    EXPECT_FALSE(g_audio.clips[clip_slot].active) << "the clip goes with the last sharer";
  }
  DSoundBuffer* primary = nullptr;
  DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  ASSERT_EQ(device_->lpVtbl->CreateSoundBuffer(device_, &desc, &primary, nullptr), DS_OK);
  DSoundBuffer* copy = reinterpret_cast<DSoundBuffer*>(1);
  EXPECT_EQ(device_->lpVtbl->DuplicateSoundBuffer(device_, primary, &copy), KS_DSOUND_FAILED);
  EXPECT_EQ(copy, nullptr);
}

// The device's last release cuts its remaining buffers off: their voices
// stop, the shared clip goes, and every call on them fails until their own
// last release frees them. Device, buffer, duplicate and 3D control go in
// every order; the sanitizer build catches any call into freed memory.
TEST_F(DirectSound, EveryOrderOfReleaseIsSafeAndACutOffBufferAnswersFailure) {
  enum Object { kDevice, kSource, kCopy, kControl };
  // The values must start in ascending order, because next_permutation ends after the last
  // ordering and would skip those before a later start.
  std::vector<int> order = {kDevice, kSource, kCopy, kControl};
  int orders = 0;
  do {
    ++orders;
    SCOPED_TRACE(::testing::Message() << "order " << order[0] << order[1] << order[2] << order[3]);
    if (!device_) {
      ASSERT_EQ(DirectSoundCreate(nullptr, &device_, nullptr), DS_OK);
    }
    DSoundBuffer* source = MakeFilled(std::vector<int16_t>(480, 5000), 1, 48000, DSBCAPS_CTRL3D);
    ASSERT_NE(source, nullptr);
    DSoundBuffer* copy = nullptr;
    ASSERT_EQ(device_->lpVtbl->DuplicateSoundBuffer(device_, source, &copy), DS_OK);
    DSound3DBuffer* control = nullptr;
    ASSERT_EQ(source->lpVtbl->QueryInterface(source, &IID_IDirectSound3DBuffer, reinterpret_cast<LPVOID*>(&control)),
              DS_OK);
    // Both loop, so the silence check after the device's release cannot pass merely because a
    // buffer ran out.
    ASSERT_EQ(source->lpVtbl->Play(source, 0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(copy->lpVtbl->Play(copy, 0, 0, DSBPLAY_LOOPING), DS_OK);
    const uint32_t clip_slot = source->data->clip & 0xFFFF;
    bool device_gone = false;
    bool source_gone = false;
    bool copy_gone = false;
    // A buffer still held answers every call while its device lives, and
    // fails every one but AddRef and Release once the device is gone.
    auto check_buffer = [&](DSoundBuffer* b) {
      // Worked out on each call from the captured flag, so the same checks expect success before
      // the device goes and failure after.
      const HRESULT expected = device_gone ? KS_DSOUND_FAILED : DS_OK;
      DWORD play = 0, status = 0, frequency = 0;
      LONG volume = 0;
      WAVEFORMATEX format = {};
      EXPECT_EQ(b->lpVtbl->GetCurrentPosition(b, &play, nullptr), expected);
      EXPECT_EQ(b->lpVtbl->GetStatus(b, &status), expected);
      EXPECT_EQ(b->lpVtbl->GetVolume(b, &volume), expected);
      EXPECT_EQ(b->lpVtbl->GetFrequency(b, &frequency), expected);
      EXPECT_EQ(b->lpVtbl->GetFormat(b, &format, sizeof format, nullptr), expected);
      EXPECT_EQ(b->lpVtbl->GetCaps(b, nullptr), expected);
      EXPECT_EQ(b->lpVtbl->SetVolume(b, -100), expected);
      EXPECT_EQ(b->lpVtbl->SetPan(b, 0), expected);
      // Frequency 0 asks for the buffer's own rate, so it is a valid value and not an error case.
      EXPECT_EQ(b->lpVtbl->SetFrequency(b, 0), expected);
      EXPECT_EQ(b->lpVtbl->SetCurrentPosition(b, 0), expected);
      EXPECT_EQ(b->lpVtbl->Play(b, 0, 0, DSBPLAY_LOOPING), expected);
      LPVOID p1 = nullptr;
      DWORD l1 = 0;
      EXPECT_EQ(b->lpVtbl->Lock(b, 0, 4, &p1, &l1, nullptr, nullptr, 0), expected);
      // The lock is shared with the duplicate, so one left in place would make the next buffer's
      // check fail.
      if (expected == DS_OK) {
        EXPECT_EQ(b->lpVtbl->Unlock(b, p1, l1, nullptr, 0), DS_OK);
      }
      LPVOID other = nullptr;
      EXPECT_EQ(b->lpVtbl->QueryInterface(b, &IID_IDirectSound3DListener, &other), expected);
      // A successful query adds a reference to the global listener, which must be given back each
      // time.
      if (other) static_cast<DSoundListener*>(other)->lpVtbl->Release(static_cast<DSoundListener*>(other));
      // Counting goes on after the cut-off. The results of 2 and 1 also show that the test holds
      // the only reference.
      EXPECT_EQ(b->lpVtbl->AddRef(b), 2u);
      EXPECT_EQ(b->lpVtbl->Release(b), 1u);
    };
    for (int object : order) {
      switch (object) {
        case kDevice:
          EXPECT_EQ(device_->lpVtbl->Release(device_), 0u);
          device_ = nullptr;
          device_gone = true;
          EXPECT_FALSE(g_audio.clips[clip_slot].active) << "the clip goes with the device";
          EXPECT_EQ(RenderFrames(2)[2], 0) << "the voices stopped";
          break;
        case kSource:
          EXPECT_EQ(source->lpVtbl->Release(source), 0u);
          source_gone = true;
          break;
        case kCopy:
          EXPECT_EQ(copy->lpVtbl->Release(copy), 0u);
          copy_gone = true;
          break;
        case kControl:
          EXPECT_EQ(control->lpVtbl->Release(control), 0u);
          control = nullptr;
          break;
      }
      // Run after every single release, so each intermediate state of the four objects is checked,
      // not just the end.
      if (!source_gone) check_buffer(source);
      if (!copy_gone) check_buffer(copy);
      if (control) {
        // The control belongs to the source, so releasing the duplicate has no effect on it.
        EXPECT_EQ(control->lpVtbl->SetPosition(control, 1, 2, 3, DS3D_IMMEDIATE),
                  device_gone || source_gone ? KS_DSOUND_FAILED : DS_OK);
      }
      // Covers the orders in which both sharers go while the device is still alive.
      if (source_gone && copy_gone) {
        EXPECT_FALSE(g_audio.clips[clip_slot].active);
      }
    }
  } while (std::next_permutation(order.begin(), order.end()));
  // 4! orderings; a smaller number would mean that the starting order was not the sorted one.
  EXPECT_EQ(orders, 24);
}

TEST(DirectSoundLevels, DecibelsBecomeMixerGainsPansAndPitches) {
  // -10000 is exact silence, though the formula would give 0.00001. The tolerance of 0.000001 is
  // tight enough to tell the two apart, and -9999 still follows the formula. Positive volumes stay
  // at gain 1, while positive pans mirror the negative ones.
  struct Case {
    int32_t value;
    double gain, pan;
  } cases[] = {
      {-10000, 0.0, -1.0},
      {-9999, std::pow(10.0, -9999 / 2000.0), std::pow(10.0, -9999 / 2000.0) - 1.0},
      {-600, std::pow(10.0, -0.3), std::pow(10.0, -0.3) - 1.0},
      {0, 1.0, 0.0},
      {600, 1.0, 1.0 - std::pow(10.0, -0.3)},
      {9999, 1.0, 1.0 - std::pow(10.0, -9999 / 2000.0)},
      {10000, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(DSound_GainFromVolume(c.value), c.gain, 1e-6) << c.value;
    EXPECT_NEAR(DSound_PanFromPan(c.value), c.pan, 1e-6) << c.value;
  }
  // A plain number, so the formula used in the table is itself checked once.
  EXPECT_NEAR(DSound_GainFromVolume(-600), 0.501, 0.001);
  // The pitch is the frequency over the buffer's rate. A frequency of 0 means no change, and a
  // rate of 0 gives 1 instead of a division by zero.
  EXPECT_EQ(DSound_PitchFromFrequency(0, 22050), 1.0f);
  EXPECT_EQ(DSound_PitchFromFrequency(11025, 22050), 0.5f);
  EXPECT_EQ(DSound_PitchFromFrequency(11025, 0), 1.0f);
}

TEST(DirectSoundDevice, CreationAndTheAnswersThatChangeNothing) {
  EXPECT_EQ(DirectSoundCreate(nullptr, nullptr, nullptr), KS_DSOUND_FAILED);
  DSoundDevice* device = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
  EXPECT_EQ(device->ref_count, 1u);
  LPVOID out = reinterpret_cast<LPVOID>(1);
  EXPECT_EQ(device->lpVtbl->QueryInterface(device, &IID_IDirectSound, &out), KS_DSOUND_FAILED);
  EXPECT_EQ(out, nullptr);
  // Starts at a value other than the expected 0, so that the write is seen.
  DWORD config = 7;
  EXPECT_EQ(device->lpVtbl->GetSpeakerConfig(device, &config), DS_OK);
  EXPECT_EQ(config, 0u);
  EXPECT_EQ(device->lpVtbl->SetCooperativeLevel(device, nullptr, DSSCL_PRIORITY), DS_OK);
  // Without a running mixer no clip can be made, so no buffer with data.
  WAVEFORMATEX format = Pcm(22050, 1, 8);
  DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), 0, 100, 0, &format};
  DSoundBuffer* b = reinterpret_cast<DSoundBuffer*>(1);
  // The format and the length are valid, which leaves the absent mixer as the reason for the
  // refusal.
  EXPECT_EQ(device->lpVtbl->CreateSoundBuffer(device, &desc, &b, nullptr), KS_DSOUND_FAILED);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(device->lpVtbl->Release(device), 0u);
}

}  // namespace
