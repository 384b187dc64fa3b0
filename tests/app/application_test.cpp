#include "app/application.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "app/game_links.h"
#include "app/host_config.h"
#include "app/settings/app_ui.h"
#include "app/settings/settings_menu.h"
#include "app/launch_options.h"
#include "dos94/sound/fsfx.h"
#include "dos94/sound/gamesnd.h"
#include "game98/input/dinput_keyboard.h"
#include "game98/input/joystick.h"
#include "game98/input/win_mouse.h"
#include "game98/world/feinput.h"
#include "linked_game.h"
#include "ostrel/audio/audio_mixer.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/input.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/pacing.h"
#include "port/config/config.h"
#include "port/config/settings.h"
#include "port/flight/flight_loading.h"
#include "port/flight/flight_mode.h"
#include "port/input/controller_mapping.h"
#include "port/input/dinput.h"
#include "port/input/input.h"
#include "port/input/input_capture.h"
#include "port/music/midi_backend.h"
#include "port/present/presentation.h"
#include "port/present/render_snapshot.h"
#include "port/session/frontend.h"
#include "port/session/options.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/world/time.h"
#include "session_fixture.h"
#include "sonary/core/commands.h"
#include "sonary/digital/audio_output.h"
#include "support/blast_archive.h"
#include "support/font_atlas_files.h"
#include "support/platform_events.h"
#include "support/read_only_folder.h"
#include "support/temp_dir.h"
#include "support/ostrel_fixture.h"
#include "support/virtual_controllers.h"
#include "varnel/task.h"

TEST(FrameWait, TheRefreshPeriodOfThePresentationRate) {
  struct Case {
    double rate;
    uint64_t period;
  } cases[] = {{0.0, 16667}, {2000.0, 16667}, {60.0, 16667}, {144.0, 6944}, {1.0, 1000000}, {1000.0, 1000}};
  for (const Case& c : cases) EXPECT_EQ(KsApplication_RefreshPeriodUs(c.rate), c.period) << c.rate;
  for (const Case& c : cases) EXPECT_EQ(KsApplication_FrameWaitUs(c.rate), c.period) << c.rate;
}

TEST(FrameInput, AWindowThatChangedTheLogicalFrameHasItsPointerMappedThroughTheNewOne) {
  vantis_test::ResetOstrelState();
  KsPresentation_SyncToWindow(640, 480);
  auto* input = new OstrelInputSnapshot{};
  input->window_width = 1000;  // a 960-unit frame
  input->window_height = 500;
  input->window_pointer_x = 500;
  input->window_pointer_y = 250;
  input->pointer_x = 7;  // mapped through the old frame
  const OstrelInputSnapshot* frame = KsApplication_FrameInput(input);
  ASSERT_NE(frame, input);
  EXPECT_EQ(frame->pointer_x, 480);
  EXPECT_EQ(frame->pointer_y, 240);
  EXPECT_EQ(frame->pointer_inside, 1);
  EXPECT_EQ(frame->window_pointer_x, 500) << "the rest is the frame's record";
  EXPECT_EQ(input->pointer_x, 7);
  EXPECT_EQ(KsApplication_FrameInput(input), input) << "the same window again";
  EXPECT_EQ(KsApplication_FrameInput(nullptr), nullptr);
  KsPresentation_SyncToWindow(640, 480);
  delete input;
  vantis_test::ResetOstrelState();
}

TEST(HostConfig, DescriptorForThisProgram) {
  KsLaunchOptions options{};
  options.resource_root = "/somewhere/res";
  OstrelInitDesc desc;
  KsHostConfig_InitOstrel(&options, &desc);
  EXPECT_STREQ(desc.organisation, "Fernhollow");
  EXPECT_STREQ(desc.application, "Vantis");
  EXPECT_EQ(desc.asset_root, nullptr);
  EXPECT_STREQ(desc.resource_root, "/somewhere/res");
  EXPECT_STREQ(desc.resource_path, "resources");
  EXPECT_STREQ(desc.shader_path, "shaders");
  EXPECT_STREQ(desc.window_title, "Vantis");
  EXPECT_EQ(desc.icon_size, 16506u);
  EXPECT_EQ(desc.window_width, 0);
  EXPECT_EQ(desc.logical_width, 640);
  EXPECT_EQ(desc.logical_height, 480);
  EXPECT_EQ(desc.presentation_mode, 1);
  EXPECT_EQ(desc.has_clear_color, 1);
  EXPECT_EQ(desc.clear_color[0], 0.0f);
  EXPECT_EQ(desc.clear_color[3], 1.0f);
  KsHostConfig_InitOstrel(nullptr, &desc);
  EXPECT_EQ(desc.resource_root, nullptr);
}

TEST(HostConfig, WindowIconDecodesAsA64By64ImageWithAlpha) {
  SDL_IOStream* io = SDL_IOFromConstMem(KsHostConfig_WindowIcon(), KS_WINDOW_ICON_SIZE);
  SDL_Surface* icon = SDL_LoadBMP_IO(io, true);
  ASSERT_NE(icon, nullptr) << SDL_GetError();
  EXPECT_EQ(icon->w, 64);
  EXPECT_EQ(icon->h, 64);
  EXPECT_TRUE(SDL_ISPIXELFORMAT_ALPHA(icon->format));
  Uint8 r, g, b, a;
  ASSERT_TRUE(SDL_ReadSurfacePixel(icon, 0, 0, &r, &g, &b, &a));
  EXPECT_EQ(a, 0);  // corner outside the disc
  ASSERT_TRUE(SDL_ReadSurfacePixel(icon, 32, 50, &r, &g, &b, &a));
  EXPECT_EQ(a, 255);
  SDL_DestroySurface(icon);
}

TEST(HostConfig, ResourceRootFromOptionOrBesideTheExecutable) {
  char buffer[1024];
  KsLaunchOptions options{};
  ASSERT_EQ(KsHostConfig_ResolveResourceRoot(&options, buffer, sizeof buffer), 1);
  EXPECT_EQ(std::string(buffer), std::string(SDL_GetBasePath()) + "resources");
  ASSERT_EQ(KsHostConfig_ResolveResourceRoot(nullptr, buffer, sizeof buffer), 1);
  options.resource_root = "/opt/res";
  ASSERT_EQ(KsHostConfig_ResolveResourceRoot(&options, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "/opt/res");
  EXPECT_EQ(KsHostConfig_ResolveResourceRoot(&options, buffer, 8), 0);
  EXPECT_EQ(KsHostConfig_ResolveResourceRoot(&options, buffer, 9), 1);
}

// The frame loop over a running game: the port started over a 1998
// installation with the game code linked in, as the program starts it.
class FrameLoop : public vantis_test::GameHost {
 protected:
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    RunSetup(user_config_);
    vantis_test::StartLinkedGame();
  }
  std::string user_config_;  // the player's config.yaml (empty: none)
  void TearDown() override {
    vantis_test::StopLinkedGame();
    GameHost::TearDown();
  }
};

// With the intro skipped the front end opens pilot registration; without
// its screen the front end ends there, and the game with it, by itself.
TEST_F(FrameLoop, TheGameEndingByItselfEndsTheLoopWithZero) {
  vantis_test::StopLinkedGame();
  KsPort_SetSkipIntro(1);
  vantis_test::StartLinkedGame();
  KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, nullptr);
  EXPECT_EQ(KsApplication_RunFrameLoop(), 0);
  EXPECT_EQ(KsStartup_Result(), 1) << "the start-up task saw the game complete";
  EXPECT_TRUE(varnel_task_stack_empty());
  EXPECT_LT(Ostrel_InputSnapshot()->frame_counter, 10u);
  vantis_test::StopLinkedGame();
  KsPort_SetSkipIntro(0);
}

// A window close, a termination signal and a port failure, each before the
// game could end by itself. Each case runs in a fixture of its own: set up
// again inside one test, a failed set-up would leave the next tear-down
// destroying what the previous one had already destroyed.
struct LoopEnding {
  const char* name;
  void (*act)(void);
  int exit_code;
};
const LoopEnding kLoopEndings[] = {
    {"WindowClose", [] {
       SDL_Event quit{};
       quit.type = SDL_EVENT_QUIT;
       SDL_PushEvent(&quit);
     }, 0},
    {"TerminationSignal", [] { raise(SIGTERM); }, 0},
    {"PortFailure", [] { KsRun_Fail("the game failed"); }, 1},
};

class FrameLoopEnding : public FrameLoop, public ::testing::WithParamInterface<LoopEnding> {};

TEST_P(FrameLoopEnding, QuitsAndFailuresEndTheLoopWithTheirExitCodes) {
  const LoopEnding& c = GetParam();
  c.act();
  EXPECT_EQ(KsApplication_RunFrameLoop(), c.exit_code);
  EXPECT_EQ(KsStartup_Result(), 0) << "the game was still running";
  EXPECT_LE(Ostrel_InputSnapshot()->frame_counter, 1u);
}

INSTANTIATE_TEST_SUITE_P(Endings, FrameLoopEnding, ::testing::ValuesIn(kLoopEndings),
                         [](const ::testing::TestParamInfo<LoopEnding>& info) { return std::string(info.param.name); });

TEST_F(FrameLoop, TheStartUpOpensTheKeyboardAndCalibratesTheJoystick) {
  EXPECT_EQ(g_dinputKeyboardAcquired, 1);
  ASSERT_NE(g_dinputKeyboardDevice, nullptr);
  EXPECT_EQ(g_shimKeyboardDevice, g_dinputKeyboardDevice);
  EXPECT_EQ(g_joystickCalibrationInitialized & 1, 1);
  KsPort_Shutdown();
  EXPECT_EQ(g_dinputKeyboardDevice, nullptr);
  EXPECT_EQ(g_shimKeyboardDevice, nullptr) << "closed with the start-up task";
}

// The input bridge reaches the 1998 input layer through the game links.
TEST_F(FrameLoop, TheInputBridgeFlushesThe1998Keyboard) {
  ASSERT_NE(g_dinputKeyboardDevice, nullptr);
  g_ostrel.input.focused = 1;
  Ostrel_BeginInputFrame(&g_ostrel.input);
  KsInputCapture_BeginFrame(&g_ostrel.input, 0);  // start-up held the input
  Ostrel_BeginInputFrame(&g_ostrel.input);
  g_ostrel.input.key_down[4] = g_ostrel.input.key_pressed[4] = 1;
  KsInputCapture_BeginFrame(&g_ostrel.input, 0);
  OstrelCompat_Update(0);
  ASSERT_EQ(DInput_HasKeyReady(), 1);
  g_dinputShiftDown = 1;
  KsInput_FlushRawKeyboard();
  EXPECT_EQ(DInput_HasKeyReady(), 0);
  EXPECT_EQ(g_dinputShiftDown, 0);
  g_ostrel.input.key_down[4] = 0;
}

// A controller connected after start-up reaches the 1998 joystick, which
// calibrated without one: it calibrates again at its next poll.
TEST_F(FrameLoop, AControllerConnectedAfterStartUpReachesThe1998Joystick) {
  for (const OstrelControllerState& state : Ostrel_InputSnapshot()->controllers)
    if (state.connected) GTEST_SKIP() << "a real controller is attached";
  int32_t x = 0, y = 0, z = 0;
  uint32_t buttons = 0;
  ASSERT_EQ(g_joystickCalibrationInitialized & 1, 1);
  ASSERT_EQ(Joystick_GetButtonCount(), 0) << "no controller at start-up";
  vantis_test::VirtualControllers devices;
  ASSERT_NE(devices.Attach(vantis_test::VirtualGamepad()), 0u) << SDL_GetError();
  for (int i = 0; i < 10 && !KsControllerMapping_Present(); ++i) {
    Ostrel_BeginFrame();
    const OstrelInputSnapshot* s = Ostrel_InputSnapshot();
    KsInput_ApplySettings(s);
    KsInputCapture_BeginFrame(s, 0);
    KsInput_BeginFrame(s, 0, 0);
  }
  ASSERT_TRUE(KsControllerMapping_Present());
  EXPECT_EQ(g_joystickCalibrationInitialized, 0);
  Joystick_PollRawAxes(0, &x, &y, &z, &buttons);
  EXPECT_EQ(Joystick_GetButtonCount(), 2);
  EXPECT_EQ(Joystick_HasPov(), 1);
  // While the 1998 code holds its polling, the framework's read answers its
  // cached buttons.
  g_joystickPollingSuppressed = 1;
  g_joystickCachedButtons = 9;
  EXPECT_EQ(KsInput_JoystickRead(&x, &y, &z, 0), 9u);
  g_joystickPollingSuppressed = 0;
  KsInput_JoystickRead(&x, &y, &z, 0);
  EXPECT_EQ(g_joystickCachedButtons, 0u) << "a centred pad with nothing pressed";
}

// A reset pointer is where the 1998 code's mouse is, and the cursor layer
// draws the game's pointer where the input bridge says.
TEST_F(FrameLoop, ThePointerReachesThe1998MouseAndTheCursorLayer) {
  g_winMousePos = g_winMousePrevPos = g_winMouseCursorPos = {-1, -1};
  KsInput_ResetPointer();
  uint16_t x = 0, y = 0;
  KsInput_MousePosition(nullptr, &x, &y);
  for (const WinMousePoint& p : {g_winMousePos, g_winMousePrevPos, g_winMouseCursorPos}) {
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
  }
}

// The shipped configuration plays the recorded soundtrack: the music system
// runs without a MIDI back end, its output thread feeding the mixer.
TEST_F(FrameLoop, TheMusicSystemAndItsOutputRunFromStartToShutdown) {
  ASSERT_NE(g_dos94Sonary, nullptr);
  EXPECT_EQ(KsMidiBackend_UsesSonary(), 0);
  OstrelAudioStream stream = KsAudioOutput_Stream();
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(Ostrel_AudioStreamIsPlaying(stream), 1);
  // Without the logo film's module the game ends at its first scene.
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
  EXPECT_EQ(KsApplication_RunFrameLoop(), 0);
  EXPECT_NE(KsAudioOutput_Stream(), 0u) << "the loop ending leaves shutdown to the port";
  KsPort_Shutdown();
  EXPECT_EQ(g_dos94Sonary, nullptr);
  EXPECT_EQ(KsAudioOutput_Stream(), 0u);
}

// The flight mode loads the flight's effects through the game links, and
// the music system plays them from the bank with their sizes.
TEST_F(FrameLoop, TheFlightModeLoadsTheFlightSoundsThatTheMusicSystemPlays) {
  ASSERT_TRUE(vantis_test::WriteHostFile(dir_.Path("ks98/Kestra Data/RESOURCE/BLAST.VRF"),
                                         vantis_test::VrfBytes(vantis_test::BlastArchive())));
  KsFlightMode_LoadSounds();
  ASSERT_EQ(g_fsfxLoaded, 1);
  Dos94_gamesnd_game_Set_Flight_Sound();
  EXPECT_EQ(Dos94_gamesnd_GetSoundAddr(40), Dos94_fsfx_SoundData(40));
  ASSERT_EQ(Dos94_hilevel_SnStartSfx(40), 0);
  EXPECT_EQ(sonary_get_param(g_dos94Sonary, 40, SONARY_PARAM_INSTANCES), 1);
  KsFlightMode_UnloadSounds();
  EXPECT_EQ(sonary_get_param(g_dos94Sonary, 40, SONARY_PARAM_INSTANCES), 0) << "forgotten with the bank";
  EXPECT_EQ(g_fsfxLoaded, 0);
  EXPECT_EQ(g_fsfxLoadedSoundHandles[40], 0);
}

// The in-game options of a menu hand over to the settings overlay (Alt+C
// asks for it the same way); when the overlay did not start, the request
// is logged and dropped, the options learn that the settings closed, and
// the game goes on instead of staying paused.
TEST_F(FrameLoop, ASettingsRequestWithoutAnOverlayDoesNotFreezeTheGame) {
  static const VarnelTaskOps kMenu = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_WAIT; }, nullptr,
                                      nullptr, nullptr};
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, [](ShellContext*) { varnel_task_push(&kMenu); });
  static int s_closed;
  s_closed = 0;
  for (int frame = 0; frame < 5; ++frame) ASSERT_EQ(KsApplication_RunFrame(), 1);
  vantis_test::LogCapture log;
  KsOptions_RequestSettings([](int completion, void*) { s_closed += completion; }, nullptr);
  for (int frame = 0; frame < 2; ++frame) ASSERT_EQ(KsApplication_RunFrame(), 1);
  EXPECT_EQ(log.Count("ks.settings: Settings overlay is not available; settings request dropped"), 1);
  EXPECT_EQ(s_closed, 1) << "the options' callback ran once";
  EXPECT_EQ(KsPort_ConsumeSettingsRequest(), 0);
  uint64_t before = KsTime_GetElapsedUs();
  for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(KsApplication_RunFrame(), 1);
  EXPECT_GT(KsTime_GetElapsedUs(), before) << "the game runs on";
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
}

// The settings overlay over the running game, driven as a player drives it:
// Escape opens and closes it, a click at a row's place in the logical
// screen changes a setting.
class OverlayLoop : public FrameLoop {
 protected:
  void SetUp() override {
    FrameLoop::SetUp();
    if (HasFatalFailure()) return;
    static const VarnelTaskOps kMenu = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_WAIT; }, nullptr,
                                        nullptr, nullptr};
    KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, [](ShellContext*) { varnel_task_push(&kMenu); });
    font_ = vantis_test::BlockFont();
    ASSERT_TRUE(vantis_test::UploadFontAtlas(&app_ui_.font, font_));
    app_ui_.ui = OstrelUi_Create(nullptr);
    OstrelUiFonts fonts = {&app_ui_.font, nullptr, 0, 0};
    OstrelUi_SetFonts(app_ui_.ui, &fonts);
    ASSERT_EQ(KsApplication_StartSettings(&app_ui_), 1);
    for (int frame = 0; frame < 5; ++frame) ASSERT_EQ(KsApplication_RunFrame(), 1);
    ASSERT_EQ(KsSettingsMenu_Open(), 0);
  }
  void TearDown() override {
    KsApplication_StopSettings();
    KsAppUi_Shutdown(&app_ui_);
    KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
    FrameLoop::TearDown();
  }
  // Escape pressed (one frame) and let go (another).
  void Escape() {
    vantis_test::PushKeyEvent(SDL_SCANCODE_ESCAPE, true);
    ASSERT_EQ(KsApplication_RunFrame(), 1);
    vantis_test::PushKeyEvent(SDL_SCANCODE_ESCAPE, false);
    ASSERT_EQ(KsApplication_RunFrame(), 1);
  }
  // A click on the row labelled `label`, at its place in the logical screen.
  void ClickRow(const char* label) {
    const OstrelUiWidgetRecord* row = nullptr;
    OstrelUiId id = ui_make_id(app_ui_.ui, label);
    for (int32_t i = 0; i < app_ui_.ui->widget_count; ++i)
      if (app_ui_.ui->widgets[i].id == id) row = &app_ui_.ui->widgets[i];
    ASSERT_NE(row, nullptr) << label;
    int32_t lw = 640, lh = 480;
    Ostrel_GetLogicalSize(&lw, &lh);
    int x = (int)((row->rect.x + row->rect.width * 0.75f) * (float)lw / (float)app_ui_.ui->target_width);
    int y = (int)((row->rect.y + row->rect.height / 2) * (float)lh / (float)app_ui_.ui->target_height);
    vantis_test::MoveMouse(x, y);
    ASSERT_EQ(KsApplication_RunFrame(), 1);
    vantis_test::PushLeftButton(x, y, true);
    ASSERT_EQ(KsApplication_RunFrame(), 1);
    vantis_test::PushLeftButton(x, y, false);
    ASSERT_EQ(KsApplication_RunFrame(), 1);
  }
  std::string UserPath() const { return dir_.Path("user/config.yaml"); }
  std::string UserFile() const {
    std::string text;
    return vantis_test::ReadHostFile(UserPath(), &text) ? text : "<absent>";
  }

  KsAppUi app_ui_{};
  vantis_test::TestFont font_;
};

// Escape in the front end opens the settings overlay over the paused game:
// the frame in which it opens shows the game, the next one the overlay. A
// click changes a setting and Escape closes the overlay, which commits the
// change to the user's configuration; then the game runs on.
TEST_F(OverlayLoop, EscapeOpensTheSettingsAndClosingCommitsTheChange) {
  const uint32_t ui_frames = app_ui_.ui->frame_counter;
  vantis_test::PushKeyEvent(SDL_SCANCODE_ESCAPE, true);
  ASSERT_EQ(KsApplication_RunFrame(), 1);
  EXPECT_EQ(KsSettingsMenu_Open(), 1);
  EXPECT_EQ(KsPort_SettingsOpen(), 1);
  EXPECT_EQ(app_ui_.ui->frame_counter, ui_frames) << "nothing drawn in the frame it opened";
  vantis_test::PushKeyEvent(SDL_SCANCODE_ESCAPE, false);
  ASSERT_EQ(KsApplication_RunFrame(), 1);
  EXPECT_EQ(app_ui_.ui->frame_counter, ui_frames + 1);
  EXPECT_EQ(app_ui_.ui->window_shown, 1);
  EXPECT_EQ(KsSettingsMenu_Open(), 1) << "the released Escape does not close it";
  uint64_t paused_at = KsTime_GetElapsedUs();

  // A click on the intro toggle, at its place in the logical screen.
  ASSERT_NO_FATAL_FAILURE(ClickRow("Skip intro on launch"));
  EXPECT_EQ(KsSettingsMenu_Draft()->skip_intro, 1);
  EXPECT_EQ(KsConfig_Settings()->skip_intro, 0) << "only the draft until the commit";
  EXPECT_EQ(KsTime_GetElapsedUs(), paused_at) << "the game is paused";

  vantis_test::PushKeyEvent(SDL_SCANCODE_ESCAPE, true);
  ASSERT_EQ(KsApplication_RunFrame(), 1);  // the toolkit's back input asks for the close
  vantis_test::PushKeyEvent(SDL_SCANCODE_ESCAPE, false);
  ASSERT_EQ(KsApplication_RunFrame(), 1);  // which commits
  EXPECT_EQ(KsSettingsMenu_Open(), 0);
  EXPECT_EQ(KsPort_SettingsOpen(), 0);
  EXPECT_EQ(KsConfig_Settings()->skip_intro, 1);
  EXPECT_NE(UserFile().find("skip_intro: true"), std::string::npos) << UserFile();
  for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(KsApplication_RunFrame(), 1);
  EXPECT_EQ(KsSettingsMenu_Open(), 0);
  EXPECT_GT(KsTime_GetElapsedUs(), paused_at) << "the game runs on";
}

// A hand-written config.yaml: the player's line `spoken_text_enabled: true`
// equals the shipped default and stands under its own comment. Toggling
// "Show transitions" and closing changes that one line's neighbour and
// nothing else; opened and closed again without a change, the overlay does
// not write the file at all (the same file, not a copy with the same text).
const char kPlayersFile[] =
    "version: 1\n# my settings\ngame:\n  # I read the captions\n  spoken_text_enabled: true\n"
    "  transitions_enabled: true  # for now\nvideo:\n  window_mode: \"windowed\"\n";

class OverlayOverPlayersFile : public OverlayLoop {
 protected:
  OverlayOverPlayersFile() { user_config_ = kPlayersFile; }
};

TEST_F(OverlayOverPlayersFile, ASaveChangesOnlyTheLinesWhoseValuesChanged) {
  ASSERT_EQ(UserFile(), kPlayersFile);
  ASSERT_NO_FATAL_FAILURE(Escape());
  ASSERT_EQ(KsSettingsMenu_Open(), 1);
  ASSERT_NO_FATAL_FAILURE(ClickRow("Show transitions"));
  ASSERT_EQ(KsSettingsMenu_Draft()->preferences.transitions_enabled, 0);
  ASSERT_NO_FATAL_FAILURE(Escape());
  ASSERT_EQ(KsSettingsMenu_Open(), 0) << KsSettingsMenu_Error();
  const std::string saved =
      "version: 1\n# my settings\ngame:\n  # I read the captions\n  spoken_text_enabled: true\n"
      "  transitions_enabled: false  # for now\nvideo:\n  window_mode: \"windowed\"\n";
  EXPECT_EQ(UserFile(), saved);

  ASSERT_TRUE(vantis_test::AgeHostFile(UserPath()));
  const vantis_test::FileStamp before = vantis_test::StampOf(UserPath());
  ASSERT_NO_FATAL_FAILURE(Escape());
  ASSERT_EQ(KsSettingsMenu_Open(), 1);
  ASSERT_NO_FATAL_FAILURE(Escape());
  ASSERT_EQ(KsSettingsMenu_Open(), 0) << KsSettingsMenu_Error();
  EXPECT_EQ(UserFile(), saved);
  EXPECT_TRUE(vantis_test::StampOf(UserPath()) == before) << "a commit without a change wrote the file again";
}

// A user folder that cannot be written: the overlay's save fails where the
// player closes it, and the overlay says why (the system's reason, so the
// player knows a retry alone cannot help), keeping the player's choice.
TEST_F(OverlayLoop, ASaveIntoAFolderThatCannotBeWrittenSaysWhy) {
  vantis_test::ReadOnlyFolder read_only(dir_.Path("user"));
  ASSERT_NO_FATAL_FAILURE(Escape());
  ASSERT_NO_FATAL_FAILURE(ClickRow("Show transitions"));
  ASSERT_NO_FATAL_FAILURE(Escape());
  EXPECT_EQ(KsSettingsMenu_Open(), 1) << "the overlay stays with the error";
  const std::string error = KsSettingsMenu_Error();
  EXPECT_NE(error.find("Could not save your settings ("), std::string::npos) << error;
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  EXPECT_EQ(UserFile(), "<absent>");
  EXPECT_EQ(KsSettingsMenu_Draft()->preferences.transitions_enabled, 0) << "the choice is kept";
}

// The frame waits for the display's period even when the game wants to run
// at once (as the unlocked flight and the framework's timers ask), and the
// game still runs for all the time that passed. A display of 5 Hz makes the
// period far longer than any frame's own work.
TEST_F(FrameLoop, AGameThatWantsToRunAtOnceWaitsForTheDisplaysPeriod) {
  static int s_steps;
  s_steps = 0;
  static const VarnelTaskOps kEager = {[](void*) -> VarnelTaskStepResult {
                                         ++s_steps;
                                         return VARNEL_TASK_WAIT;
                                       },
                                       nullptr, nullptr, [](void*) -> int64_t { return 0; }};
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, [](ShellContext*) { varnel_task_push(&kEager); });
  for (int frame = 0; frame < 10 && s_steps == 0; ++frame) ASSERT_EQ(KsApplication_RunFrame(), 1);
  ASSERT_GT(s_steps, 0) << "the scene runs";
  ASSERT_EQ(KsPort_NextWakeDelayUs(), 0u) << "the game wants to run at once";
  g_ostrel.pacing.refresh_rate = 5.0;
  const uint64_t period = KsApplication_FrameWaitUs(Ostrel_PresentationRate());
  ASSERT_EQ(period, 200000u);
  const int steps = s_steps;
  const uint64_t game_start = KsTime_GetElapsedUs();
  constexpr int kFrames = 4;
  for (int frame = 0; frame < kFrames; ++frame) {
    ASSERT_EQ(KsApplication_RunFrame(), 1);
    EXPECT_GE(Ostrel_NowUs() - Ostrel_TimeFrameStartUs(), period) << "frame " << frame << " ended before its period";
  }
  EXPECT_EQ(s_steps - steps, kFrames) << "the game ran once a frame";
  EXPECT_GE(KsTime_GetElapsedUs() - game_start, (kFrames - 1) * period) << "for all the time that passed";
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
}

// A flight's loading screen waits for the flight's resources and a view of
// it; without a modern renderer the frame reports both, and once the flight
// has gone on (a frame later) the screen ends. The session marks its
// resources not ready again after making the mission: reported again.
TEST_F(FrameLoop, AFlightsLoadingScreenEndsWithoutAModernRenderer) {
  static const VarnelTaskOps kFlight = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_WAIT; }, nullptr,
                                        nullptr, nullptr};
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, [](ShellContext*) { varnel_task_push(&kFlight); });
  for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(KsApplication_RunFrame(), 1);
  KsFlightLoading_Begin();
  ASSERT_EQ(KsFlightLoading_Waiting(), 1);
  ASSERT_EQ(KsApplication_RunFrame(), 1);
  EXPECT_EQ(KsFlightLoading_Waiting(), 0) << "resources ready and a view completed";
  EXPECT_EQ(KsFlightLoading_Active(), 1) << "the session leaves its wait first";
  KsFlightLoading_SetResourcesReady(0);
  ASSERT_EQ(KsFlightLoading_Waiting(), 1);
  ASSERT_EQ(KsApplication_RunFrame(), 1);
  EXPECT_EQ(KsFlightLoading_Waiting(), 0);
  EXPECT_EQ(KsFlightLoading_Active(), 1);
  ASSERT_EQ(KsApplication_RunFrame(), 1);
  EXPECT_EQ(KsFlightLoading_Active(), 0) << "the loading screen is gone";
  ASSERT_EQ(KsApplication_RunFrame(), 1);
  EXPECT_EQ(KsFlightLoading_Active(), 0);
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
}

TEST_F(FrameLoop, AFatalRequestEndsTheLoopWithExitCodeOneAfterItsBox) {
  ExpectFatalRequest();
  Ostrel_RequestFatalError("Vantis", "cannot go on");
  EXPECT_EQ(KsApplication_RunFrameLoop(), 1);
  EXPECT_EQ(KsStartup_Result(), 0);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, "cannot go on");
}

// The music settings chosen at start: the back end the selection gives, or
// its fallback with the warning box, and the run goes on; a pair no back end
// can play stops the start with the selection's message.
struct MusicStartCase {
  const char* arrangement;
  const char* backend;
  int started;                // the port started
  uint32_t resource_type;     // the music resources the game loads
  const char* box;            // a fragment of the warning box, or null
  const char* log;            // a fragment of the log
};

class MusicStart : public vantis_test::GameHost, public ::testing::WithParamInterface<MusicStartCase> {
 protected:
  void TearDown() override {
    vantis_test::StopLinkedGame();
    GameHost::TearDown();
  }
};

TEST_P(MusicStart, TheSettingsChooseTheBackEndOrItsFallback) {
  const MusicStartCase& c = GetParam();
  RunSetup(std::string("version: 1\nmusic:\n  arrangement: \"") + c.arrangement + "\"\n  backend: \"" + c.backend + "\"\n",
           true);
  KsRenderSnapshot_Init();
  KsGameLinks_Install();
  // Without the logo film's module the front end ends at its first scene, so
  // the run ends by itself.
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
  vantis_test::LogCapture log;
  EXPECT_EQ(KsPort_Init(0), c.started);
  EXPECT_TRUE(log.Contains(c.log)) << c.log;
  if (c.box) {
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].title, "MIDI Synthesizer Warning");
    EXPECT_NE(boxes_.boxes()[0].text.find(c.box), std::string::npos) << boxes_.boxes()[0].text;
  } else {
    EXPECT_TRUE(boxes_.boxes().empty());
  }
  if (!c.started) {
    EXPECT_EQ(KsPort_GetExitCode(), 1);
    EXPECT_EQ(g_dos94Sonary, nullptr);
    return;
  }
  EXPECT_NE(g_dos94Sonary, nullptr);
  EXPECT_NE(KsAudioOutput_Stream(), 0u);
  EXPECT_EQ(KsMidiBackend_ResourceType(), c.resource_type);
  EXPECT_EQ(KsApplication_RunFrameLoop(), 0) << "the run goes on to its normal end";
}

constexpr uint32_t kGmid = 0x474D4944u, kAdlb = 0x41444C42u;
INSTANTIATE_TEST_SUITE_P(
    Backends, MusicStart,
    ::testing::Values(
        MusicStartCase{"gmid", "fm4", 1, kGmid, nullptr, "Music system started (MIDI back end"},
        MusicStartCase{"adlb", "auto", 1, kAdlb, nullptr, "Music system started (MIDI back end"},
        MusicStartCase{"gmid", "sc55", 1, kGmid, "SC-55 ROM directory is empty.", "Music system started (MIDI back end"},
        MusicStartCase{"rlnd", "mt32", 1, kGmid, "Select both MT-32 control and PCM ROM files.",
                       "Music system started (MIDI back end"},
        MusicStartCase{"rlnd", "fm4", 0, 0, nullptr, "Backend fm4 cannot render arrangement rlnd"}));
