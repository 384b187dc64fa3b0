// The recording tests' fixture: storage over a temporary user and working
// folder, and a flight-state snapshot of our own standing in for the flight's.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "port/config/profile.h"
#include "port/record/recording_file.h"
#include "port/storage/storage.h"
#include "support/recording_writer.h"
#include "support/temp_dir.h"

namespace vantis_test {

// Files and buffers compared whole, without printing kilobytes on a failure.
#define EXPECT_SAME(a, b) EXPECT_TRUE((a) == (b)) << #a " differs from " #b

// A snapshot of our own for the tests: fixed state lengths per edition and
// layout (none for the 1993 edition), a state whose first byte is 0xEE
// refused by the check, and capture and apply that record what they did.
inline constexpr uint64_t kNative98 = 64, kLegacy98 = 48, kNative94 = 40;
inline std::vector<uint8_t> g_live;     // the "flight state" capture copies and apply replaces
inline int g_applied = 0, g_restored = 0, g_cleared = 0;

inline uint64_t FakeSize(KsEditionId edition, int32_t layout) {
  if (edition == KS_EDITION_98) return layout == KS_REPLAY_LAYOUT_NATIVE ? kNative98 : kLegacy98;
  if (edition == KS_EDITION_94 && layout == KS_REPLAY_LAYOUT_NATIVE) return kNative94;
  return 0;
}
inline int FakeCheck(const uint8_t* state, uint64_t length, KsEditionId edition, int32_t layout, int32_t) {
  return length == FakeSize(edition, layout) && state[0] != 0xEE;
}
inline int FakeCapture(uint8_t* state, uint64_t length, KsEditionId) {
  if (g_live.size() != length) return 0;
  std::memcpy(state, g_live.data(), length);
  return 1;
}
inline int FakeApply(const uint8_t* state, uint64_t length, KsEditionId, int32_t, int32_t) {
  g_live.assign(state, state + length);
  ++g_applied;
  return 1;
}

inline uint32_t g_frames = 0, g_playback = 0;
inline uint8_t g_spool = 0;
inline uint8_t g_buffer[KS_REPLAY_BUFFER_BYTES];
inline uint8_t* g_bufferStart = g_buffer;

class RecordingFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeHostDirectory(dir_.Path("user")));
    ASSERT_TRUE(MakeHostDirectory(dir_.Path("work")));
    std::string user = dir_.Path("user"), work = dir_.Path("work");
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", nullptr, nullptr, user.c_str(), work.c_str()};
    vfs_ = OstrelVfs_Create(&desc);
    KsStorage_Bind(vfs_);
    KsReplayFormatServices s = {};
    s.state_size = FakeSize;
    s.capture_state = FakeCapture;
    s.check_state = FakeCheck;
    s.apply_state = FakeApply;
    s.flush_textures = [] { ++g_restored; };
    s.clear_messages = [] { ++g_cleared; };
    s.frame_count = &g_frames;
    s.playback_index = &g_playback;
    s.buffer_start = &g_bufferStart;
    s.spool_enabled = &g_spool;
    KsReplayFormat_SetServices(&s);
    g_live = StateBytes(kNative98, 7);
    g_applied = g_restored = g_cleared = 0;
    g_frames = g_playback = 0;
    g_spool = 0;
    std::memset(g_buffer, 0, sizeof g_buffer);
    g_ReplayRandomSeed = 0;
    g_ReplayClipName[0] = 0;
  }
  void TearDown() override {
    KsProfile_DeactivateFlight();
    KsProfile_ReleaseMission();
    KsStorage_BindInstallations(nullptr, nullptr, nullptr);
    KsReplayFormat_SetServices(nullptr);
    KsStorage_Bind(nullptr);
    OstrelVfs_Destroy(vfs_);
  }
  // Pins a 1998-edition mission (recordings restore its flags).
  void PinMission() {
    KsStorage_BindInstallations(vfs_, vfs_, vfs_);
    char message[160];
    ASSERT_TRUE(KsProfile_PinMission(KS_EDITION_98, message, sizeof message)) << message;
  }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(WriteHostFile(dir_.Path(name), std::string(bytes.begin(), bytes.end())));
  }
  std::string Get(const std::string& name) {
    std::string bytes;
    EXPECT_TRUE(ReadHostFile(dir_.Path(name), &bytes)) << name;
    return bytes;
  }
  static std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
};

}  // namespace vantis_test
