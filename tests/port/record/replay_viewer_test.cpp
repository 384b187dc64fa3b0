#include "port/record/replay_viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "port/config/profile.h"
#include "port/present/display.h"
#include "port/present/display_fixture.h"
#include "port/present/render_capture.h"
#include "port/flight/flight_fixture.h"
#include "port/flight/flight_input.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/record/recording_fixture.h"
#include "port/record/replay_save.h"
#include "port/run/run.h"
#include "port/storage/storage.h"
#include "port/world/time.h"
#include "support/display_stand_in.h"
#include "support/flight_session_stand_in.h"
#include "support/ostrel_fixture.h"
#include "varnel/task.h"
#include "varnel/xtimer.h"

using namespace vantis_test;

namespace {

// What the screen did through its services and the flight engine's view
// update, in order, and the answers the test gives it.
std::vector<std::string> g_calls;
uint8_t g_playing = 0;
int g_fastForward = 0, g_exit = 0;
uint32_t g_index = 0, g_capacity = 100;
int16_t g_progress = -1;
uint16_t g_timer = 0;
std::vector<int16_t> g_progressDrawn;

VarnelTaskStepResult Idle(void*) { return VARNEL_TASK_WAIT; }
const VarnelTaskOps kIdle = {Idle, nullptr, nullptr, nullptr};

class ReplayScreen : public FlightSessionTest {
 protected:
  void SetUp() override {
    varnel_task_clear_all();
    g_quitRequested = 0;
    g_calls.clear();
    g_progressDrawn.clear();
    g_playing = g_fastForward = g_exit = 0;
    ASSERT_TRUE(OpenEmulatedDisplay(640, 480));
    g_index = 0;
    g_capacity = 100;
    g_progress = -1;
    g_timer = 0;
    KsReplayViewerServices s = QuietReplayViewer();
    s.open_screen = [] { g_calls.push_back("open"); };
    // The panel is drawn into the locked display surface.
    s.draw_panel = [] { g_calls.push_back(g_surfaceLockCount == 1 ? "panel" : "panel unlocked"); };
    s.replay_input = [] { g_calls.push_back("input"); };
    s.playback_active = &g_playing;
    s.fast_forward = [] { return g_fastForward; };
    s.exit_requested = [] { return g_exit; };
    s.flip = [] { g_calls.push_back("flip"); };
    s.show_frame = [] { g_calls.push_back("show"); };
    s.clear_message_band = [] { g_calls.push_back("clear band"); };
    s.draw_progress = [](int16_t percent) { g_progressDrawn.push_back(percent); };
    s.playback_index = [] { return g_index; };
    s.capacity_frames = [] { return g_capacity; };
    s.progress_percent = &g_progress;
    s.message_timer = &g_timer;
    KsReplayViewer_SetServices(&s);
    // The view from the camera is the flight engine's, reached through the
    // flight mode as the program has it.
    static KsFlightModeEngine engine = vantis_test::QuietFlightEngine();
    engine.update_screen = [] { g_calls.push_back("update"); };
    KsFlightMode_Bind(&engine, &engine);
    // The film's frames run without the flight's own modules.
    const KsFlightFrameServices frame = QuietFlightFrame();
    KsFlightFrame_SetServices(&frame);
    xtimer_Set_Elapsed_Period_Us(1000000);  // a second a tick: a step's frame is one tick
  }
  void TearDown() override {
    KsReplayInput_CancelSave();
    varnel_task_clear_all();
    KsFlightFrame_SetServices(nullptr);
    KsFlightMode_Bind(nullptr, nullptr);
    KsReplayViewer_SetServices(nullptr);
    CloseEmulatedDisplay();
    FlightSessionTest::TearDown();
  }
  void Open() {
    char message[96] = "";
    ASSERT_EQ(KsReplayScreen_Begin(message, sizeof message), 1) << message;
    g_calls.clear();
  }
  FakeFlightWorld world_;
};

// A full stack does not take the screen: nothing is written through, nothing
// of the screen is set up, and the caller gets the reason.
TEST_F(ReplayScreen, AFullTaskStackRefusesTheScreenCleanly) {
  for (int i = 0; i < VARNEL_TASK_CAPACITY; ++i) ASSERT_NE(varnel_task_push(&kIdle), nullptr);
  char message[96] = "";
  EXPECT_EQ(KsReplayScreen_Begin(message, sizeof message), 0);
  EXPECT_STREQ(message, "Cannot open the replay screen: the task stack is full");
  EXPECT_EQ(varnel_task_depth(), VARNEL_TASK_CAPACITY);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(KsReplayScreen_Open(), 0);
  uint32_t saved = 0;
  Begin(KS_EDITION_98, 1);
  EXPECT_EQ(KsReplayScreen_BeginCameraControls(&saved), 0);  // no screen: no camera step
}

TEST_F(ReplayScreen, OpeningSetsUpTheCameraAndDrawsThePanelUnderTheLock) {
  char message[96] = "";
  ASSERT_EQ(KsReplayScreen_Begin(message, sizeof message), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"open", "update", "panel"}));
  EXPECT_EQ(g_surfaceLockCount, 0);
  EXPECT_EQ(varnel_task_depth(), 1);
  EXPECT_EQ(KsReplayScreen_Open(), 1);
}

// Stopped, a step redraws the view from the camera and simulates nothing,
// then sleeps for the edition's reference interval.
TEST_F(ReplayScreen, AStoppedReplayRedrawsTheViewAtTheReferenceInterval) {
  Open();
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"input", "update", "flip", "show"}));
  EXPECT_EQ(g_surfaceLockCount, 0);
  EXPECT_EQ(world_.elapsed_ticks, 1);
  EXPECT_EQ(world_.sim_step_scale, 236);
  const int64_t wake = varnel_task_next_wake_delay_us();
  const int64_t interval = (int64_t)KsProfile_ActiveFlight()->reference_interval * 1000000;
  EXPECT_GT(wake, interval - 1000000);
  EXPECT_LE(wake, interval);
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_WAIT);  // not before the wake time
}

// While the film's name is typed, the screen reads its keys and nothing else
// and keeps the surface locked; its end drops the pending save.
TEST_F(ReplayScreen, APendingSaveHoldsTheScreenAndIsDroppedWhenTheScreenEnds) {
  Open();
  KsReplayInput_WaitForSave();
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_WAIT);
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_WAIT);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"input", "input"}));
  EXPECT_EQ(g_surfaceLockCount, 1);
  // A view the capture had opened when the screen ends is dropped with it.
  KsRenderCapture_Init();
  KsRenderCapture_BeginMission(98, 1);
  KsRenderCapture_BeginView(1);
  ASSERT_EQ(KsRenderCapture_HasPendingView(), 1);
  g_quitRequested = 1;
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_DONE);
  g_quitRequested = 0;
  EXPECT_EQ(varnel_task_depth(), 0);
  EXPECT_EQ(g_surfaceLockCount, 0);
  EXPECT_EQ(KsReplayInput_IsSavePending(), 0);
  EXPECT_EQ(KsReplayScreen_Open(), 0);
  EXPECT_EQ(KsRenderCapture_HasPendingView(), 0);
  KsRenderCapture_EndMission();
  KsRenderCapture_Shutdown();
}

TEST_F(ReplayScreen, AnExitRequestClosesTheScreenAfterItsStep) {
  Open();
  g_exit = 1;
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);
  EXPECT_EQ(varnel_task_depth(), 1);
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_DONE);
  EXPECT_EQ(varnel_task_depth(), 0);
  EXPECT_EQ(KsReplayScreen_Open(), 0);
}

// The number shown is the share of the film left, at most 99, drawn only
// when it changes.
TEST_F(ReplayScreen, TheProgressNumberIsTheShareLeftAndIsDrawnOnlyWhenItChanges) {
  struct Case {
    uint32_t index, capacity;
    int16_t shown;
  };
  const Case cases[] = {{0, 100, 99}, {1, 100, 99}, {50, 100, 50}, {1, 3, 67}, {2, 3, 33}, {99, 100, 1}, {100, 100, 0},
                        {120, 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " of " << c.capacity);
    varnel_task_clear_all();
    Open();
    g_index = c.index;
    g_capacity = c.capacity;
    g_progress = -1;
    g_progressDrawn.clear();
    EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);
    EXPECT_EQ(g_progressDrawn, std::vector<int16_t>{c.shown});
    EXPECT_EQ(g_progress, c.shown);
  }
  varnel_task_clear_all();
  Open();
  g_progressDrawn.clear();
  g_progress = 42;
  g_index = 58;
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);
  EXPECT_TRUE(g_progressDrawn.empty());
}

// The message line counts down by the frame's ticks and is cleared when
// they reach it.
TEST_F(ReplayScreen, TheMessageLineIsClearedWhenItsTicksRunOut) {
  struct Case {
    uint16_t timer, left;
    bool cleared;
  };
  const Case cases[] = {{0, 0, false}, {1, 0, true}, {2, 1, false}, {944, 943, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timer);
    varnel_task_clear_all();
    Open();
    g_timer = c.timer;
    EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);
    EXPECT_EQ(g_timer, c.left);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "clear band"), c.cleared ? 1 : 0);
  }
}

// Native timing: every call is a camera step and the frame timing is saved.
TEST_F(ReplayScreen, UnderNativeTimingACameraStepIsAlwaysDue) {
  Begin(KS_EDITION_98, 0);
  world_.Frame(8);
  uint32_t saved = 0;
  EXPECT_EQ(KsReplayScreen_BeginCameraControls(&saved), 1);
  EXPECT_EQ(saved, (29u << 16) | 8u);
}

// Unlocked timing: a camera step is due once the reference interval has
// passed on the host clock; it takes the whole periods gone (at most 236)
// and keeps less than one period. A change of playback restarts the clock.
TEST_F(ReplayScreen, UnderUnlockedTimingTheCameraStepsAtTheReferenceInterval) {
  Begin(KS_EDITION_98, 1);
  Open();
  world_.Frame(3);
  uint32_t saved = 0;
  EXPECT_EQ(KsReplayScreen_BeginCameraControls(&saved), 0);  // a second a tick: far from due
  EXPECT_EQ(saved, ((236u / 3) << 16) | 3u);
  EXPECT_EQ(world_.elapsed_ticks, 3);

  xtimer_Set_Elapsed_Period_Us(50);
  const uint16_t interval = KsProfile_ActiveFlight()->reference_interval;
  KsReplayScreen_ResetCameraClock();
  KsTime_AdvanceHostClock(50 * (interval + 2));
  EXPECT_EQ(KsReplayScreen_BeginCameraControls(&saved), 1);
  EXPECT_GE(world_.elapsed_ticks, interval);
  EXPECT_LE(world_.elapsed_ticks, 236);
  EXPECT_EQ(world_.sim_step_scale, 236 / world_.elapsed_ticks);

  // Playback starting restarts the clock: no step at once.
  xtimer_Set_Elapsed_Period_Us(1000000);
  EXPECT_EQ(KsReplayScreen_BeginCameraControls(&saved), 0);
  KsTime_AdvanceHostClock(20000);
  g_playing = 1;
  xtimer_Set_Elapsed_Period_Us(50);
  EXPECT_EQ(KsReplayScreen_BeginCameraControls(&saved), 0) << "the 20 ms before the change were dropped";
}

// The film viewer over a live flight or a film: what it does to the
// flight's files, the music and the replay switches, through services that
// record their calls.
std::vector<std::string> g_viewer;
int g_audio = 1;
int16_t g_volume = 90;
uint8_t g_musicActive = 1, g_recording = 1, g_returnToCheckpoint = 0, g_reenter = 0, g_playbackActive = 0;
uint16_t g_savedVolume = 0;
bool g_endAtTakeOver = false;  // the taken-over mission is over at once

void Note(const std::string& call) { g_viewer.push_back(call); }
std::string Locked(const std::string& call) { return g_surfaceLockCount == 1 ? call : call + " unlocked"; }

class FilmViewer : public RecordingFiles {
 protected:
  void SetUp() override {
    RecordingFiles::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(OpenEmulatedDisplay(640, 480));
    PinMission();
    varnel_task_clear_all();
    g_quitRequested = 0;
    KsRun_SetExitCode(0);
    g_viewer.clear();
    g_audio = 1;
    g_volume = 90;
    g_musicActive = 1, g_recording = 1, g_returnToCheckpoint = 0, g_reenter = 0, g_playbackActive = 0;
    g_savedVolume = 0;
    g_endAtTakeOver = false;
    g_exit = 0;
    g_flightDisplaySurfaceMode = 0;
    KsReplayViewerServices v = QuietReplayViewer();
    v.exit_requested = [] { return g_exit; };
    v.flight_audio = [] { return g_audio; };
    v.get_master_volume = [] { return g_volume; };
    v.set_master_volume = [](int16_t volume) { g_volume = volume; };
    v.pause_music = [] { Note("pause"); };
    v.resume_music = [] { Note("resume"); };
    v.stop_all_sounds = [] { Note("stop sounds"); };
    v.update_engine_loop = [] { Note("engine"); };
    v.music_active = &g_musicActive;
    v.saved_volume = &g_savedVolume;
    v.recording = &g_recording;
    v.return_to_checkpoint = &g_returnToCheckpoint;
    v.reenter_simulation = &g_reenter;
    v.playback_active = &g_playbackActive;
    // The screen is cleared, the film's flight loaded and the panel built
    // into the locked display surface.
    v.clear_screen = [] { Note(Locked("clear screen")); };
    v.load_film_flight = [] { Note(Locked("film flight")); };
    v.build_panel = [](int film) { Note(Locked(film ? "film panel" : "camera panel")); };
    v.rewind = [] { Note("rewind"); };
    v.set_return_view = [] { Note("cockpit"); };
    v.aim_camera_at_player = [] {
      Note("camera on player");
      if (g_endAtTakeOver) *KsFlightWorld_Get()->mission_end = 1;
    };
    v.clear_surfaces = [] { Note("clear surfaces"); };
    KsReplayViewer_SetServices(&v);
    const KsFlightFrameServices frame = QuietFlightFrame();
    KsFlightFrame_SetServices(&frame);
  }
  void TearDown() override {
    varnel_task_clear_all();
    KsReplayViewer_SetServices(nullptr);
    KsFlightFrame_SetServices(nullptr);
    CloseEmulatedDisplay();
    g_flightDisplaySurfaceMode = 0;
    g_quitRequested = 0;
    KsRun_SetExitCode(0);
    RecordingFiles::TearDown();
  }
  // A film of 5 records named FLIGHT1, whose start state differs from the
  // live flight's.
  void PutFilm() {
    Put("user/FLIGHT1.clp", RecordingFile({}, StateBytes(kNative98, 3), InputRecords(5)));
    std::snprintf(g_ReplayClipName, sizeof g_ReplayClipName, "FLIGHT1");
  }
  // The screen closes at its second step; the viewer's step after that.
  void CloseScreen() {
    g_exit = 1;
    for (int i = 0; i < 3 && KsReplayScreen_Open(); ++i) varnel_task_step_once();
    ASSERT_EQ(KsReplayScreen_Open(), 0);
  }
  FakeFlightWorld world_;
  vantis_test::QuietDisplayRegistered hosts_;  // the presentation's and the display's neighbours, quiet
};

// What opening and closing the viewer does, case by case: over a live
// flight (kept in "+savegame.rpy" and put back), over a live flight that
// returns to its checkpoint for the in-flight menus, and over a film.
TEST_F(FilmViewer, OpensOverTheLiveFlightOrAFilmAndComesBack) {
  struct Case {
    const char* name;
    bool live, back_to_checkpoint;
    std::vector<std::string> opening, closing;
    const char* clip;
    int applied;  // checkpoints applied by the end
  };
  const Case cases[] = {
      {"live flight", true, false, {"pause", "clear screen", "camera panel", "rewind"},
       {"cockpit", "resume", "engine"}, "UNTITLED", 1},
      {"back to the checkpoint", true, true, {"pause", "clear screen", "camera panel", "rewind"},
       {"resume", "stop sounds", "engine"}, "UNTITLED", 1},
      {"film", false, false, {"pause", "film flight", "film panel", "rewind"},
       {"clear surfaces", "resume", "engine"}, "FLIGHT1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    varnel_task_clear_all();
    g_viewer.clear();
    g_applied = 0;
    g_musicActive = 1, g_recording = 1, g_returnToCheckpoint = 0, g_reenter = 0;
    g_volume = 90;
    g_flightDisplaySurfaceMode = c.live ? 1 : 0;
    if (!c.live) PutFilm();
    g_live = StateBytes(kNative98, 7);
    ASSERT_EQ(KsReplayViewer_Begin(), 1) << KsReplayFormat_Error();
    EXPECT_EQ(g_viewer, c.opening);
    EXPECT_EQ(g_surfaceLockCount, 0);
    EXPECT_EQ(g_volume, 0) << "the music is held";
    EXPECT_EQ(g_savedVolume, 90);
    EXPECT_EQ(g_recording, 0);
    EXPECT_EQ(world_.replay_view_mode, 1);
    EXPECT_STREQ(g_ReplayClipName, c.clip);
    if (c.live) {
      EXPECT_EQ(Get("user/+savegame.rpy").size(), 24 + kNative98) << "the live flight is kept";
      EXPECT_EQ(g_applied, 0);
    } else {
      EXPECT_EQ(g_applied, 1) << "the film's start is applied";
      EXPECT_EQ(g_live, StateBytes(kNative98, 3));
    }
    g_live = StateBytes(kNative98, 9);  // the replay moves the flight on
    // The screen opens at the viewer's first step.
    EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_WAIT);
    EXPECT_EQ(KsReplayScreen_Open(), 1);
    g_viewer.clear();
    g_returnToCheckpoint = c.back_to_checkpoint;  // the replay screen's Escape
    CloseScreen();
    EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_DONE);
    EXPECT_EQ(varnel_task_depth(), 0);
    EXPECT_EQ(g_viewer, c.closing);
    EXPECT_EQ(g_volume, 90) << "the music is back at its volume";
    EXPECT_EQ(g_musicActive, 1);
    EXPECT_EQ(world_.replay_view_mode, 0);
    EXPECT_EQ(KsReplayViewer_Open(), 0);
    EXPECT_EQ(g_returnToCheckpoint, c.back_to_checkpoint ? 1 : 0);
    if (c.live) {
      EXPECT_EQ(g_applied, c.applied) << "the live flight is back";
      EXPECT_EQ(g_live, StateBytes(kNative98, 7));
    }
    EXPECT_EQ(KsRun_ExitCode(), 0);
  }
}

// Returning to an existing checkpoint (a flight resumed from the replay
// screen) keeps "+savegame.rpy" as it is.
TEST_F(FilmViewer, AReturnToTheCheckpointDoesNotOverwriteIt) {
  g_flightDisplaySurfaceMode = 1;
  Put("user/+savegame.rpy", RecordingFile({0, 1}, StateBytes(kNative98, 5), {}));
  g_returnToCheckpoint = 1;
  ASSERT_EQ(KsReplayViewer_Begin(), 1);
  EXPECT_EQ(g_returnToCheckpoint, 0);
  EXPECT_EQ(Get("user/+savegame.rpy"), Str(RecordingFile({0, 1}, StateBytes(kNative98, 5), {})));
}

// Opening refusals: a full task stack, a live flight that cannot be kept,
// a film that cannot be read. Nothing is written through the stack, the
// music is given back, and only the damaged film ends the run.
TEST_F(FilmViewer, AViewerThatCannotOpenLeavesTheFlightAsItWas) {
  for (int i = 0; i < VARNEL_TASK_CAPACITY; ++i) ASSERT_NE(varnel_task_push(&kIdle), nullptr);
  g_flightDisplaySurfaceMode = 1;
  EXPECT_EQ(KsReplayViewer_Begin(), 0);
  EXPECT_EQ(varnel_task_depth(), VARNEL_TASK_CAPACITY);
  EXPECT_TRUE(g_viewer.empty());
  EXPECT_EQ(g_volume, 90);
  varnel_task_clear_all();

  g_live.clear();  // the capture fails: no checkpoint of the live flight
  EXPECT_EQ(KsReplayViewer_Begin(), 0);
  EXPECT_EQ(varnel_task_depth(), 0);
  EXPECT_EQ(g_volume, 90);
  EXPECT_EQ(g_musicActive, 1);
  EXPECT_EQ(g_recording, 1) << "a recording that runs goes on";
  EXPECT_EQ(KsRun_ExitCode(), 0);

  g_flightDisplaySurfaceMode = 0;
  Put("user/FLIGHT1.clp", {'V', 'K', 'S', 'R', 9});
  std::snprintf(g_ReplayClipName, sizeof g_ReplayClipName, "FLIGHT1");
  EXPECT_EQ(KsReplayViewer_Begin(), 0);
  EXPECT_EQ(varnel_task_depth(), 0);
  EXPECT_EQ(KsRun_ExitCode(), 1) << "a film that cannot be put back ends the run";
  EXPECT_EQ(g_applied, 0);
}

// The replay screen cannot open (the viewer took the stack's last entry):
// the viewer closes as if the screen had closed at once, the live flight
// back and the music with it.
TEST_F(FilmViewer, AScreenThatCannotOpenReturnsToTheFlight) {
  for (int i = 1; i < VARNEL_TASK_CAPACITY; ++i) ASSERT_NE(varnel_task_push(&kIdle), nullptr);
  g_flightDisplaySurfaceMode = 1;
  ASSERT_EQ(KsReplayViewer_Begin(), 1);
  g_viewer.clear();
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_DONE);
  EXPECT_EQ(varnel_task_depth(), VARNEL_TASK_CAPACITY - 1);
  EXPECT_EQ(g_viewer, (std::vector<std::string>{"cockpit", "resume", "engine"}));
  EXPECT_EQ(g_applied, 1);
  EXPECT_EQ(g_volume, 90);
  EXPECT_EQ(KsRun_ExitCode(), 0);
}

// After a take-over the player flies the film's flight; once that mission
// is over the film is read again from its start and the replay screen
// opens over it.
TEST_F(FilmViewer, TheEndOfATakenOverMissionBringsTheFilmBackAtItsStart) {
  PutFilm();
  ASSERT_EQ(KsReplayViewer_Begin(), 1);
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_WAIT);
  g_reenter = 1;  // "S" on the film panel
  g_viewer.clear();
  g_live = StateBytes(kNative98, 9);
  g_applied = 0;
  g_endAtTakeOver = true;
  CloseScreen();
  // Taking over, then (the mission over at once) the film again.
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_AGAIN);
  EXPECT_EQ(g_viewer, (std::vector<std::string>{"camera on player", "cockpit", "resume", "pause", "film flight",
                                                "film panel", "rewind"}));
  EXPECT_EQ(g_surfaceLockCount, 0);
  EXPECT_EQ(g_applied, 1);
  EXPECT_EQ(g_live, StateBytes(kNative98, 3)) << "the film's start again";
  EXPECT_EQ(world_.replay_view_mode, 1);
  EXPECT_EQ(g_recording, 0);
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_WAIT);
  EXPECT_EQ(KsReplayScreen_Open(), 1) << "the replay screen is open again";
  EXPECT_EQ(g_reenter, 0);
  EXPECT_EQ(KsRun_ExitCode(), 0);
}

}  // namespace

namespace {

// A record the playback refuses: a throttle command that does not exist.
bool PlayDamagedRecord() {
  uint8_t record[KS_FLIGHT_INPUT_RECORD_SIZE] = {};
  record[offsetof(KsReplayInputRecord, duration)] = 16;
  record[offsetof(KsReplayInputRecord, throttle_command)] = 7;
  KsFlightInputValues values;
  return KsFlightInput_ReadRecord(record, record + sizeof record, &values) != 0;
}

}  // namespace

// A film whose records cannot be played is the player's file: the replay
// stops at the fault and leaves for the film room, and when the viewer has
// closed one box names the film and says why; the program goes on. Over a
// live flight the recording is the program's own, and a fault in it still
// ends the run.
TEST_F(FilmViewer, ADamagedFilmStopsTheReplayAndSaysWhyInABox) {
  MessageBoxRecorder boxes;
  KsReplayViewerServices playing = *KsReplayViewer_Services();
  playing.leave_damaged_film = [] { Note("leave for the film room"); };
  KsReplayViewer_SetServices(&playing);
  PutFilm();
  ASSERT_EQ(KsReplayViewer_Begin(), 1) << KsReplayFormat_Error();
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_WAIT);
  ASSERT_EQ(KsReplayScreen_Open(), 1);
  g_playbackActive = 1;  // the film plays
  g_viewer.clear();
  EXPECT_FALSE(PlayDamagedRecord());
  EXPECT_FALSE(PlayDamagedRecord()) << "a second fault keeps the first message";
  EXPECT_EQ(g_quitRequested, 0);
  // The film is named by its path in the user folder, as every box names
  // its file.
  char film[1024];
  const std::string fault =
      std::string(KsStorage_UserFilePath("FLIGHT1.clp", film, sizeof film)) +
      ": Flight recording contains an invalid throttle command";
  EXPECT_NE(std::string(film), "FLIGHT1.clp");
  EXPECT_EQ(KsReplayViewer_FilmFault(), fault);
  EXPECT_TRUE(boxes.boxes().empty()) << "no box while the replay still runs";
  for (int i = 0; i < 4 && varnel_task_depth() > 0; ++i) varnel_task_step_once();
  EXPECT_EQ(varnel_task_depth(), 0) << "the screen and the viewer have closed";
  EXPECT_EQ(KsReplayViewer_Open(), 0);
  EXPECT_EQ(g_viewer.front(), "leave for the film room");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, fault);
  EXPECT_EQ(g_quitRequested, 0);
  EXPECT_EQ(KsRun_ExitCode(), 0);
  EXPECT_STREQ(KsReplayViewer_FilmFault(), "");

  g_flightDisplaySurfaceMode = 1;
  ASSERT_EQ(KsReplayViewer_Begin(), 1) << KsReplayFormat_Error();
  EXPECT_FALSE(PlayDamagedRecord());
  EXPECT_EQ(g_quitRequested, 1) << "the live flight's own recording fails the run";
  EXPECT_EQ(boxes.boxes().size(), 1u);
}
