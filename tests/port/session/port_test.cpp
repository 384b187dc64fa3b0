#include "port/session/port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ostrel/audio/audio_mixer.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/input.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/flight/flight_loading.h"
#include "port/flight/flight_sim.h"
#include "port/input/dinput.h"
#include "port/input/input.h"
#include "port/input/input_capture.h"
#include "port/input/system_cursor.h"
#include "port/legacy/winmm.h"
#include "port/music/midi_backend.h"
#include "port/music/music_policy.h"
#include "port/present/presentation.h"
#include "port/present/render_snapshot.h"
#include "port/run/run.h"
#include "port/session/frontend.h"
#include "port/session/options.h"
#include "port/session/startup.h"
#include "port/session/varnel.h"
#include "port/world/time.h"
#include "session_fixture.h"
#include "sonary/digital/audio_output.h"
#include "support/flight_session_stand_in.h"
#include "varnel/task.h"
#include "varnel/xdialog.h"
#include "varnel/xerror.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

uint64_t g_musicAdvancedUs = 0;  // what the port gave the music system

// What the framework's host reaches above the port: these tests run no
// 1998 display mode switch, front-end music or streamed audio.
KsVarnelServices Framework() {
  KsVarnelServices s = {};
  s.display_rebuild_for_mode = [](uint16_t) {};
  s.music_load = [](VarnelResFile*, const char*) -> VarnelSound* { return nullptr; };
  s.music_release = [](void*) {};
  s.audio_update_playback = [] {};
  return s;
}

const KsVarnelServices kFramework = Framework();

// The 1998 start-up's window, display, input and media, which these tests do
// not open: the host window is the game's main window.
KsStartupHooks StartupStandIns() {
  KsStartupHooks h = {};
  h.probe_joystick = [] {};
  h.create_main_window = KsPort_ActivateMainWindow;
  h.open_display = [] { return 1; };
  h.close_display = [] {};
  h.close_direct3d = [] {};
  h.open_input = [] { return 1; };
  h.close_input = [] {};
  h.open_media = [](void*) { return 1; };
  h.close_media = [] {};
  return h;
}

// The sound layer and the DOS display's palette cycle, which these tests do
// not run: the music's clock is counted.
KsPortServices Services() {
  KsPortServices s = {};
  s.sound_open = [] { return 1; };
  s.sound_close = [] {};
  s.advance_music = [](uint64_t elapsed_us) { g_musicAdvancedUs += elapsed_us; };
  s.reset_palette_cycle = [] {};
  s.advance_palette_cycle = [](uint64_t) {};
  return s;
}

// The focus and pause flags of the last committed snapshot, as "f p".
std::string LastCommit() {
  const KsRenderSnapshot* slot = KsRenderSnapshot_Current();
  return slot ? std::to_string(slot->focused) + " " + std::to_string(slot->paused) : "none";
}

class Port : public GameHost {
 protected:
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    g_musicAdvancedUs = 0;
    KsPortServices services = Services();
    KsPort_SetServices(&services);
    BindPortTables(&kFramework);
    // A film's flight session starts without the flight's own modules.
    const KsFlightSimServices session = QuietFlightSession();
    KsFlightSim_SetServices(&session);
    const KsPreferencesHooks preferences = QuietPreferences();
    KsPreferences_SetHooks(&preferences);
    const KsStartupHooks startup = StartupStandIns();
    KsStartup_SetHooks(&startup);
    KsRenderSnapshot_Init();
    // The window counts as focused unless a test says otherwise.
    g_ostrel.input.focused = 1;
  }
  void TearDown() override {
    KsPort_Shutdown();
    KsRenderSnapshot_Shutdown();
    KsPort_SetServices(nullptr);
    KsStartup_SetHooks(nullptr);
    KsFlightSim_SetServices(nullptr);
    KsPreferences_SetHooks(nullptr);
    UnbindPortTables();
    GameHost::TearDown();
  }
  void Start() {
    RunSetup();
    ASSERT_EQ(KsPort_Init(0), 1);
  }
  // Ticks until the logo's staying screen runs and the scene change's
  // dropped tick has passed; returns the host clock then.
  uint64_t Settle() {
    for (int i = 0; i < 20 && !(g_shellContext && g_shellContext->step == 1); ++i) KsPort_Tick(1000);
    KsPort_Tick(1000);
    return KsTime_GetElapsedUs();
  }
  // Whether the input frame of one tick captured everything.
  static int CapturedInTick() {
    KsPort_Tick(1000);
    return KsInputCapture_IsCaptured();
  }
  // A screen that stays until the test lets it go.
  static void StayingScreen(ShellContext*) {
    static const VarnelTaskOps kStay = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_WAIT; }, nullptr,
                                        nullptr, nullptr};
    varnel_task_push(&kStay);
  }
};

int g_callbacks = 0;
int g_lastCompletion = -1;
void OptionsDone(int completion, void* data) {
  ++g_callbacks;
  g_lastCompletion = completion;
  *static_cast<int*>(data) += 1;
}

}  // namespace

TEST_F(Port, StartsTheGameAndEndsNormallyWhenTheFrontEndHasNoScreens) {
  RunSetup();
  LogCapture log;
  ASSERT_EQ(KsPort_Init(0), 1);
  EXPECT_EQ(log.Count("ks.port: Runtime initialized"), 1);
  EXPECT_EQ(KsPort_Init(0), 1) << "a running port starts once";
  EXPECT_EQ(g_flightPageFlip, 1);
  EXPECT_EQ(g_flightFullscreen, 1);
  EXPECT_EQ(std::memcmp(&g_savedShellPreferences, &KsConfig_Settings()->preferences, sizeof g_savedShellPreferences), 0);
  for (int frame = 0; frame < 40 && !KsPort_ShouldQuit(); ++frame) KsPort_Tick(16667);
  EXPECT_TRUE(KsPort_ShouldQuit());
  EXPECT_TRUE(varnel_task_stack_empty());
  EXPECT_EQ(log.Count("ks.frontend: Opening scene 6"), 1);
  EXPECT_EQ(log.Count("Game startup did not complete"), 0);
  EXPECT_EQ(KsPort_GetExitCode(), 0);
  KsPort_Shutdown();
  EXPECT_EQ(log.Count("ks.port: Runtime stopped (exit 0)"), 1);
  EXPECT_FALSE(KsVarnel_IsInitialized());
}

TEST_F(Port, RefusesAHostThatIsNot640By480) {
  RunSetup();
  Ostrel_SetLogicalSize(320, 200);
  LogCapture log;
  EXPECT_EQ(KsPort_Init(0), 0);
  EXPECT_EQ(log.Count("ks.port: Game runtime requires a configured 640x480 Ostrel host"), 1);
  EXPECT_EQ(KsPort_GetExitCode(), 1);
  EXPECT_TRUE(KsPort_ShouldQuit());
}

TEST_F(Port, AFrameworkHostThatCannotInstallTakesThePortDown) {
  RunSetup();
  UnbindPortTables();
  BindPortTables(nullptr);  // nothing registered for the framework's host
  LogCapture log;
  EXPECT_EQ(KsPort_Init(0), 0);
  EXPECT_EQ(log.Count("ks.port: Cannot initialize Varnel host"), 1);
  EXPECT_EQ(log.Count("ks.port: Runtime stopped (exit 1)"), 1);
  EXPECT_EQ(KsPort_GetExitCode(), 1);
}

TEST_F(Port, TheFirstTickAfterStartAndAfterEveryPauseAdvancesNoClock) {
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, StayingScreen);
  Start();
  KsPort_Tick(1000);
  EXPECT_EQ(KsTime_GetElapsedUs(), 0u) << "the start's own time is dropped";
  uint64_t base = Settle();
  KsPort_Tick(1000);
  KsPort_Tick(1000);
  EXPECT_EQ(KsTime_GetElapsedUs(), base + 2000);

  // The overlay opens: game and audio pause in the same tick.
  ASSERT_TRUE(Ostrel_AudioIsRunning()) << "the mixer's pause is what this shows";
  EXPECT_EQ(g_audio.paused, 0);
  KsPort_SetSettingsOpen(1);
  KsPort_Tick(5000);
  EXPECT_EQ(g_audio.paused, 1);
  EXPECT_EQ(KsInputCapture_IsCaptured(), 1);
  EXPECT_EQ(KsPresentation_PointerSuppressed(), 1);
  EXPECT_EQ(LastCommit(), "1 1");
  EXPECT_EQ(KsTime_GetElapsedUs(), base + 2000);
  EXPECT_EQ(timeGetTime(), (uint32_t)((base + 2000) / 1000)) << "the 1998 code's clock stands still too";
  EXPECT_EQ(KsPort_NextWakeDelayUs(), UINT64_MAX);
  // It closes: the first tick after drops its time, the next counts again.
  KsPort_SetSettingsOpen(0);
  KsPort_Tick(7000);
  EXPECT_EQ(g_audio.paused, 0);
  EXPECT_EQ(KsTime_GetElapsedUs(), base + 2000);
  KsPort_Tick(7000);
  EXPECT_EQ(KsTime_GetElapsedUs(), base + 9000);
  EXPECT_EQ(g_musicAdvancedUs, base + 9000) << "the music system runs on the host clock, paused with it";
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
}

TEST_F(Port, FocusDecidesWhetherTheGameRuns) {
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, StayingScreen);
  // Before the window ever had focus the game runs, pointer suppressed.
  g_ostrel.input.focused = 0;
  Start();
  uint64_t base = Settle();
  KsPort_Tick(1000);
  EXPECT_EQ(KsTime_GetElapsedUs(), base + 1000);
  EXPECT_EQ(g_windowActive, 1);
  EXPECT_EQ(LastCommit(), "0 0");
  EXPECT_EQ(KsPresentation_PointerSuppressed(), 1);
  // Focus arrives, then goes: the game pauses.
  g_ostrel.input.focused = 1;
  KsPort_Tick(1000);
  EXPECT_EQ(KsTime_GetElapsedUs(), base + 2000);
  g_ostrel.input.focused = 0;
  KsPort_Tick(1000);
  EXPECT_EQ(KsTime_GetElapsedUs(), base + 2000);
  EXPECT_EQ(g_windowActive, 0);
  EXPECT_EQ(LastCommit(), "0 1");
  EXPECT_EQ(g_audio.paused, 1) << "audio pauses in the same tick";
  // Back in focus: the window counts as reactivated once, and the tick after
  // the pause advances nothing.
  g_ostrel.input.focused = 1;
  KsPort_Tick(1000);
  EXPECT_EQ(g_windowActive, 1);
  EXPECT_EQ(g_windowReactivated, 0) << "consumed in the same tick";
  EXPECT_EQ(KsPresentation_PointerSuppressed(), 0);
  EXPECT_EQ(LastCommit(), "1 0");
  EXPECT_EQ(g_audio.paused, 0);
  EXPECT_EQ(KsTime_GetElapsedUs(), base + 2000);
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
}

TEST_F(Port, ThePendingOptionsCallbackRunsOnceWhenTheOverlayCloses) {
  Start();
  int calls = 0;
  g_callbacks = 0;
  KsOptions_RequestSettings(OptionsDone, &calls);
  EXPECT_EQ(KsPort_ConsumeSettingsRequest(), 1);
  EXPECT_EQ(KsPort_ConsumeSettingsRequest(), 0);
  KsPort_SetSettingsOpen(1);
  KsPort_SetSettingsOpen(1);
  EXPECT_EQ(calls, 0);
  KsPort_SetSettingsOpen(0);
  KsPort_SetSettingsOpen(0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(g_lastCompletion, 1);
  // Shutting down with a callback pending drops it.
  KsOptions_RequestSettings(OptionsDone, &calls);
  KsPort_Shutdown();
  KsPort_SetSettingsOpen(1);
  KsPort_SetSettingsOpen(0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(KsOptions_CancelSettings(), 0);
}

TEST_F(Port, TheCaptureFlagFollowsWhoReadsInput) {
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, StayingScreen);
  Start();
  EXPECT_EQ(CapturedInTick(), 1) << "the tick after the start captures everything";
  Settle();
  EXPECT_EQ(CapturedInTick(), 0) << "the front end reads the menus";
  KsFlightLoading_Begin();
  EXPECT_EQ(CapturedInTick(), 1) << "a loading flight reads nothing";
  KsFlightLoading_End();

  static const VarnelTaskOps kIdle = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_WAIT; }, nullptr,
                                      nullptr, nullptr};
  varnel_task_clear_all();  // the front end ends (its end rebases the clock)
  varnel_task_push(&kIdle);
  EXPECT_EQ(CapturedInTick(), 1);
  EXPECT_EQ(CapturedInTick(), 1) << "neither menus nor a flight";
  // A film's flight session: it reads the controls in the tick that plays
  // it, which is also its last.
  KsFlightSim_Begin(KS_FLIGHT_SIM_FILM);
  ASSERT_EQ(KsFlightSim_IsActive(), 1) << "the flight did not begin";
  EXPECT_EQ(CapturedInTick(), 0) << "the flight reads the controls";
  EXPECT_EQ(KsFlightSim_IsActive(), 0) << "the film's flight ended";
  EXPECT_EQ(CapturedInTick(), 1) << "after the flight, nobody reads";
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
}

// The tick after a clock reset (a resumed flight, a flight's start, a scene
// change) hands the keys pressed in its frame to the game, and the Tab
// toggle, which decides before the next tick, finds no capture there; only a
// key held across the reset waits for its release. The front end's key
// queue shows what the game read, frame by frame.
TEST_F(Port, KeysPressedInTheFrameOfAClockResetReachTheGame) {
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, StayingScreen);
  Start();
  Settle();
  struct Frame {
    bool reset;        // the clock was reset before this frame's tick
    const char* keys;  // Return's events in the frame: d down, r repeat, u up
    int returns;       // Returns the game read in the frame (a repeat counts)
  };
  const struct {
    const char* name;
    std::vector<Frame> frames;
  } cases[] = {
      {"down in the reset's frame", {{true, "d", 1}, {false, "r", 1}, {false, "u", 0}}},
      {"held across the reset", {{false, "d", 1}, {true, "r", 0}, {false, "u", 0}, {false, "", 0}, {false, "d", 1}, {false, "u", 0}}},
      {"a tap of one frame", {{true, "du", 1}, {false, "", 0}}},
      {"a tap of two frames", {{true, "d", 1}, {false, "u", 0}, {false, "d", 1}, {false, "u", 0}}},
      {"down in the frame after", {{true, "", 0}, {false, "d", 1}, {false, "u", 0}}},
  };
  auto key = [](bool down, bool repeat) {
    SDL_Event e = {};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.scancode = SDL_SCANCODE_RETURN;
    e.key.down = down;
    e.key.repeat = repeat;
    Ostrel_ApplyInputEvent(&g_ostrel.input, &e);
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const Frame& f = c.frames[i];
      SCOPED_TRACE(testing::Message() << c.name << ", frame " << i);
      Ostrel_BeginInputFrame(&g_ostrel.input);
      for (const char* k = f.keys; *k; ++k) key(*k != 'u', *k == 'r');
      if (f.reset) KsRun_RebaseClock();
      // What the Tab toggle asks before the tick.
      EXPECT_EQ(KsInputCapture_IsCaptured(), 0);
      if (std::strchr(f.keys, 'd')) {
        EXPECT_EQ(KsInputCapture_KeyBlocked(SDL_SCANCODE_RETURN), 0);
      }
      KsPort_Tick(1000);
      int returns = 0;
      for (uint16_t read; (read = KsInput_ReadKey()) != 0xFFFF;) returns += read == 13;
      EXPECT_EQ(returns, f.returns);
    }
  }
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
}

TEST_F(Port, AFrameworkErrorAndAnEmptyStackBeforeStartUpCompletedEndTheRun) {
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, StayingScreen);
  Start();
  LogCapture log;
  xerror_Set_Varnel_Error(-1);
  KsPort_Tick(1000);
  EXPECT_EQ(log.Count("ks.port: Varnel reported a runtime error"), 1);
  EXPECT_TRUE(KsPort_ShouldQuit());
  EXPECT_EQ(KsPort_GetExitCode(), 1);
  KsPort_Shutdown();
  xerror_Clear_Varnel_Error();

  Start();
  varnel_task_clear_all();  // the game's tasks vanish before start-up completed
  static const VarnelTaskOps kOnce = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_DONE; }, nullptr,
                                      nullptr, nullptr};
  varnel_task_push(&kOnce);
  KsPort_Tick(1000);
  EXPECT_EQ(log.Count("ks.port: Game startup did not complete"), 1);
  EXPECT_EQ(KsPort_GetExitCode(), 1);
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
}

TEST_F(Port, ALoadingFlightIsHiddenUnderOneBlackLayer) {
  Start();
  int before = g_ostrelLayers.count;
  KsFlightLoading_Submit();
  EXPECT_EQ(g_ostrelLayers.count, before) << "nothing while no flight loads";
  KsFlightLoading_Begin();
  // One opaque black pixel stretched over the whole logical canvas, at the
  // 640-unit canvas and at a wider one.
  for (int32_t window_width : {640, 1000}) {
    KsPresentation_SyncToWindow(window_width, window_width == 640 ? 480 : 500);
    int index = g_ostrelLayers.count;
    KsFlightLoading_Submit();
    ASSERT_EQ(g_ostrelLayers.count, index + 1);
    const OstrelPixelLayerDesc& layer = g_ostrelLayers.layers[index].pixel;
    ASSERT_NE(layer.pixels, nullptr);
    const uint8_t* pixel = static_cast<const uint8_t*>(layer.pixels);
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(layer.format, OSTREL_PIXEL_ABGR8888);
    EXPECT_EQ(layer.width, 1);
    EXPECT_EQ(layer.height, 1);
    EXPECT_EQ(layer.pitch, 4);
    EXPECT_EQ(layer.bits_per_pixel, 32);
    EXPECT_EQ(layer.dest_x, 0);
    EXPECT_EQ(layer.dest_y, 0);
    EXPECT_EQ(layer.dest_width, window_width == 640 ? 640 : 960);
    EXPECT_EQ(layer.dest_height, 480);
  }
  KsPresentation_SyncToWindow(640, 480);
  KsFlightLoading_End();
}

TEST(StartupDialog, RefusesOwnedBoxesAndUnknownButtonKinds) {
  MessageBoxRecorder boxes;
  EXPECT_EQ(KsPort_ShowStartupDialog(&boxes, "text", "title", 0), 0);
  EXPECT_EQ(KsPort_ShowStartupDialog(nullptr, "text", "title", 2), 0);
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST(StartupDialog, AnswersWithTheButtonPressedOrWhatClosingMeans) {
  struct Case {
    int buttons, answer, result;
    size_t shown_buttons;
  } cases[] = {
      {0, 1, 1, 1}, {0, -1, 1, 1},                // OK alone; closing counts as OK
      {1, 1, 1, 2}, {1, 2, 2, 2}, {1, -1, 2, 2},  // OK and Cancel; closing counts as Cancel
  };
  for (const Case& c : cases) {
    MessageBoxRecorder boxes;
    boxes.AnswerWith(c.answer);
    EXPECT_EQ(KsPort_ShowStartupDialog(nullptr, "Insert the disc", "Kestra", c.buttons), c.result);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const MessageBoxRecorder::Box& box = boxes.boxes()[0];
    EXPECT_EQ(box.title, "Kestra");
    ASSERT_EQ(box.buttons.size(), c.shown_buttons);
    EXPECT_EQ(box.buttons[0].text, "OK");
    EXPECT_NE(box.buttons[0].flags & SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0u);
    // Escape presses Cancel when there is one, else OK.
    EXPECT_NE(box.buttons.back().flags & SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0u);
    if (c.shown_buttons == 2) {
      EXPECT_EQ(box.buttons[0].flags & SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0u);
    }
  }
}

TEST_F(Port, EveryTickSamplesTheDirectInputKeyboardsWithoutPressesUnderTheOverlay) {
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, StayingScreen);
  Start();
  Settle();
  LPDIRECTINPUTA input = nullptr;
  ASSERT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION_5, &input, nullptr), DI_OK);
  LPDIRECTINPUTDEVICEA keyboard = nullptr;
  ASSERT_EQ(input->lpVtbl->CreateDevice(input, &GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
  ASSERT_EQ(keyboard->lpVtbl->Acquire(keyboard), DI_OK);
  auto press = [](int key) {
    Ostrel_BeginInputFrame(&g_ostrel.input);
    g_ostrel.input.key_down[key] = g_ostrel.input.key_pressed[key] = 1;
    KsPort_Tick(1000);
  };
  auto waiting = [&] {
    DWORD count = 0xFFFFFFFF;
    EXPECT_EQ(keyboard->lpVtbl->GetDeviceData(keyboard, 0, nullptr, &count, 0), DI_OK);
    return count;
  };
  // A key held when the game starts reading the keyboard stays hidden
  // until released: press it once the game reads.
  Ostrel_BeginInputFrame(&g_ostrel.input);
  KsPort_Tick(1000);
  ASSERT_EQ(KsInput_Route(), KS_INPUT_ROUTE_MENUS);
  press(4);
  EXPECT_EQ(waiting(), 1u);
  KsPort_SetSettingsOpen(1);
  press(5);
  EXPECT_EQ(waiting(), 0u) << "the overlay holds the input";
  KsPort_SetSettingsOpen(0);
  keyboard->lpVtbl->Release(keyboard);
  input->lpVtbl->Release(input);
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
}

// The input bridge's shortcut rules and the system cursor ask the
// framework's dialogs, the presentation's picture and the game's own pointer.
TEST_F(Port, ShortcutsAndTheSystemCursorFollowDialogsThePictureAndTheGamesPointer) {
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, StayingScreen);
  Start();
  Settle();
  Ostrel_BeginInputFrame(&g_ostrel.input);
  KsPort_Tick(1000);
  ASSERT_TRUE(KsFrontend_IsActive());
  ASSERT_EQ(KsInputCapture_IsCaptured(), 0);
  EXPECT_EQ(KsInput_RendererShortcutAllowed(), 0) << "the front end's picture is shown";
  EXPECT_EQ(KsInput_SettingsShortcutAllowed(), 1);
  VarnelView* shown = xview_Get_Current_View();
  VarnelView view = {};
  VarnelInput dialog = {};
  view.dialogs = &dialog;
  xview_Set_Current_View(&view);
  EXPECT_EQ(KsInput_SettingsShortcutAllowed(), 0) << "a modal dialog is open";
  xview_Set_Current_View(shown);
  const int software_cursor = g_SoftwareCursor;
  for (int drawn : {1, 0}) {
    g_SoftwareCursor = drawn;
    KsSystemCursor_SetDisplayCount(0);
    EXPECT_EQ(KsSystemCursor_Shown(), !drawn) << "the game draws its own pointer: " << drawn;
  }
  g_SoftwareCursor = software_cursor;
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
}

// Start-up's verdict on CD music reaches the music policy, which points the
// CD device at the 1998 installation.
TEST_F(Port, StartUpHandsTheCdMusicVerdictToTheMusicPolicy) {
  RunSetup();
  KsMusicPolicy_DisableCd("an earlier session");
  ASSERT_EQ(KsPort_Init([] { return 1; }), 1);
  EXPECT_EQ(auxGetNumDevs(), 1u) << "the CD device is configured";
  char message[64] = "";
  EXPECT_EQ(KsMidiBackend_Create(message, sizeof message), nullptr) << "the recorded soundtrack needs no back end";
  EXPECT_EQ(KsMusicPolicy_CdAvailable(), 1);
}

// The music output thread and the CD-audio device the music policy
// configures go down with the port.
TEST_F(Port, ShutdownTakesTheMusicOutputAndTheCdAudioDeviceDown) {
  Start();
  OstrelWinmmCdConfig config = {vfs_, 0, "MUSIC"};
  ASSERT_EQ(OstrelWinmm_ConfigureCdAudio(&config), 1);
  EXPECT_EQ(auxGetNumDevs(), 1u);
  auto silence = [](void*, int16_t* buffer, int32_t frames) { std::memset(buffer, 0, (size_t)frames * 4); };
  ASSERT_EQ(KsAudioOutput_Start(44100, 2, silence, nullptr), 1);
  EXPECT_NE(KsAudioOutput_Stream(), 0u);
  KsPort_Shutdown();
  EXPECT_EQ(auxGetNumDevs(), 0u);
  EXPECT_EQ(KsAudioOutput_Stream(), 0u);
}

// The sound layer opens after the profile and before the framework host, and
// closes after the music output stopped; a failing open takes the port down
// with the message the layer gave.
TEST_F(Port, TheSoundLayerOpensAtStartAndClosesAtShutdownAfterTheOutputStopped) {
  static std::vector<std::string> s_calls;
  static int s_openResult = 1;
  s_calls.clear();
  KsPortServices services = Services();
  services.sound_open = [] {
    s_calls.push_back(KsVarnel_IsInitialized() ? "open after framework" : "open");
    if (!s_openResult) KsRun_Fail("Cannot initialize Sonary audio output");
    return s_openResult;
  };
  services.sound_close = [] { s_calls.push_back(KsAudioOutput_Stream() ? "close with output" : "close"); };
  KsPort_SetServices(&services);

  Start();
  EXPECT_EQ(s_calls, std::vector<std::string>({"open"}));
  auto silence = [](void*, int16_t* buffer, int32_t frames) { std::memset(buffer, 0, (size_t)frames * 4); };
  ASSERT_EQ(KsAudioOutput_Start(44100, 2, silence, nullptr), 1);
  KsPort_Shutdown();
  EXPECT_EQ(s_calls, std::vector<std::string>({"open", "close"}));

  s_calls.clear();
  s_openResult = 0;
  LogCapture log;
  EXPECT_EQ(KsPort_Init(0), 0);
  s_openResult = 1;
  EXPECT_EQ(s_calls, std::vector<std::string>({"open", "close"}));
  EXPECT_EQ(log.Count("Cannot initialize Sonary audio output"), 1);
  EXPECT_EQ(KsPort_GetExitCode(), 1);
  EXPECT_FALSE(KsPort_Running());
}
