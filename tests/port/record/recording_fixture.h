// The recording tests' fixture: storage over a temporary user and working
// folder, and a flight-state snapshot of our own standing in for the flight's.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "port/config/profile.h"
#include "port/record/recording_file.h"
#include "port/record/replay_viewer.h"
#include "port/storage/storage.h"
#include "support/flight_session_stand_in.h"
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
inline uint8_t g_spool = 0, g_spoolQuiet = 0;
inline uint32_t g_buffered = 0;          // records waiting in the input buffer
inline std::vector<int32_t> g_spoolSaid;  // the in-flight messages the spool gave
inline uint8_t g_buffer[KS_REPLAY_BUFFER_BYTES];
inline uint8_t* g_bufferStart = g_buffer;

// The film viewer's interface as a test registers it, the program's flight
// code being above the port: every entry filled, each doing nothing and
// answering no (no flight audio, no status to show, no key, the large
// screen), the replay's switches and counters the stand-in's own. A test
// replaces the entries it follows.
inline KsReplayViewerServices QuietReplayViewer() {
  static uint8_t music_active, recording, return_to_checkpoint, reenter_simulation, playback_active, lock_offscreen;
  static uint16_t saved_volume, message_timer;
  static int16_t progress_percent;
  KsReplayViewerServices s = {};
  void (*const nothing)(void) = [] {};
  for (void (**step)(void) :
       {&s.open_screen, &s.draw_panel, &s.replay_input, &s.flip, &s.show_frame, &s.clear_message_band, &s.show_clip_name,
        &s.present,
        &s.leave_damaged_film, &s.pause_music, &s.resume_music, &s.stop_all_sounds, &s.update_engine_loop,
        &s.clear_screen, &s.load_film_flight, &s.rewind, &s.show_picture, &s.restore_dos_display, &s.set_return_view,
        &s.render_transition, &s.aim_camera_at_player, &s.clear_surfaces, &s.clear_offscreen, &s.message_init})
    *step = nothing;
  int (*const no)(void) = [] { return 0; };
  for (int (**query)(void) : {&s.fast_forward, &s.exit_requested, &s.flight_audio}) *query = no;
  s.music = [](int) {};
  s.chase_status = s.look_status = [] { return (uint16_t)KS_REPLAY_STATUS_NONE; };
  s.draw_status = [](int, uint16_t) {};
  s.draw_progress = [](int16_t) {};
  s.playback_index = s.capacity_frames = [] { return 0u; };
  s.get_master_volume = [] { return (int16_t)0; };
  s.set_master_volume = [](int16_t) {};
  s.build_panel = [](int) {};
  s.resolution_mode = [] { return 0; };
  s.restore_resolution = [](int32_t) {};
  s.set_brightness_scale = [](int32_t) {};
  s.replay_message = [](int32_t) {};
  s.set_font = [](uint8_t) {};
  s.set_autofill = [](int) {};
  s.draw_entry = [](int16_t, int16_t, const char*, int, uint8_t) {};
  s.read_key = s.next_key = [] { return (uint16_t)0; };
  s.small_screen = [] { return 0; };
  progress_percent = -1;
  message_timer = saved_volume = 0;
  music_active = recording = return_to_checkpoint = reenter_simulation = playback_active = lock_offscreen = 0;
  s.progress_percent = &progress_percent;
  s.message_timer = &message_timer;
  s.music_active = &music_active;
  s.saved_volume = &saved_volume;
  s.recording = &recording;
  s.return_to_checkpoint = &return_to_checkpoint;
  s.reenter_simulation = &reenter_simulation;
  s.playback_active = &playback_active;
  s.lock_offscreen = &lock_offscreen;
  return s;
}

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
    s.message = [](int32_t number) { g_spoolSaid.push_back(number); };
    s.messages_suppressed = &g_spoolQuiet;
    s.buffer_index = &g_buffered;
    KsReplayFormat_SetServices(&s);
    g_live = StateBytes(kNative98, 7);
    g_applied = g_restored = g_cleared = 0;
    g_frames = g_playback = 0;
    g_spool = g_spoolQuiet = 0;
    g_buffered = 0;
    g_spoolSaid.clear();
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
  vantis_test::QuietFlightModeBound flight_mode_;
  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
};

}  // namespace vantis_test
