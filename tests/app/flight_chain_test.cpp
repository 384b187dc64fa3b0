// The program's own chain into a flight: the run loop, the port, the
// shell-flight task, the front end, the flight session and its frame loop,
// the simulation, the picture and the classic presentation, over the
// synthetic flight installation, with the game code linked in as the
// program links it. The front end's registration is the test's own: it
// leaves for the flight at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/application.h"
#include "dos94/sound/fsfx.h"
#include "game98/flight/flight.h"
#include "game98/flight/festring.h"
#include "game98/flight/flight_display.h"
#include "game98/flight/flightobj.h"
#include "game98/flight/ks.h"
#include "game98/flight/species.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/render/std3d.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/transfm2.h"
#include "game98/render/render_scene.h"
#include "game98/frontend/shipext.h"
#include "port/legacy/crt_random.h"
#include "port/legacy/ddraw.h"
#include "ostrel/gpu/surface.h"
#include "support/gpu_frames.h"
#include "support/virtual_controllers.h"
#include "port/config/config.h"
#include "port/config/setup.h"
#include "ostrel/platform/core.h"
#include "linked_game.h"
#include "ostrel/audio/audio_mixer.h"
#include "ostrel/audio/audio_stream.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/flight/flight_timing.h"
#include "port/flight/flight_world.h"
#include "port/config/preferences.h"
#include "port/present/capture_source.h"
#include "port/present/display_surfaces.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "session_fixture.h"
#include "sonary/digital/audio_output.h"
#include "support/flight_installation.h"
#include "support/window_readback.h"
#include "varnel/task.h"
#include "varnel/xerror.h"

namespace {

// The flight scenes of the front end: a tour mission.
constexpr int kTourMission = 4;

// The display mode the player chose for the flight, as the options screen
// leaves it among the preferences: its resolution index.
uint16_t g_mode = KS_FLIGHT_MODE_640x480x16;
uint8_t ResolutionIndexOf(uint16_t mode) {
  for (uint8_t index = 0; index < 4; ++index)
    if (ShellPreferences_ResolutionMode(index) == mode) return index;
  ADD_FAILURE() << "no resolution index shows mode " << mode;
  return 0;
}

// The flight scene the front end asks for (a tour mission unless a test
// flies another), and how many times it has asked.
int g_flightScene = kTourMission;
int g_flightsBegun = 0;

// The cockpit capture's view of the flight display, where the binder does
// not fill it yet: the screen and the text state each captured glyph needs
// (without a font the capture fails the program).
void CaptureDisplayStandIn(KsCaptureDisplay* out) {
  out->screen_width = (uint16_t)g_flightScreenWidth;
  out->screen_height = (uint16_t)g_flightScreenHeight;
  out->hardware_3d = (uint8_t)(g_useHardware3D != 0);
  out->bytes_per_pixel = (uint8_t)g_flightBytesPerPixel;
  out->cursor_x = g_flightCursorX;
  out->cursor_y = g_flightCursorY;
  out->font_tier = g_flightFontTier;
  out->text_colour = g_flightTextColorIndex;
  out->background_colour = g_flightTextBgColor;
  out->shadow_colour = g_flightTextShadowColor;
  out->shadow_enabled = g_flightTextShadowEnabled;
}
void BindCaptureDisplay(bool bind) {
  KsCaptureSource source = *KsCaptureSource_Get();
  if (bind && !source.display) source.display = CaptureDisplayStandIn;
  if (!bind && source.display == CaptureDisplayStandIn) source.display = nullptr;
  KsCaptureSource_Bind(&source);
}

class FlightChainHost : public vantis_test::GameHost {
 protected:
  // The program over the flight installation, with the flight display's
  // mode for the flight.
  void Start(uint16_t mode, const vantis_test::MissionFile& mission = vantis_test::FlightMission()) {
    g_mode = mode;
    g_flightsBegun = 0;
    RunSetup();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(vantis_test::Ks98FlightInstallation(mission).WriteTo(dir_.Path("ks98")));
    KsPort_SetSkipIntro(1);
    vantis_test::StartLinkedGame();
    if (HasFatalFailure()) return;
    // The pilot registration, the front end's first scene with the intro
    // skipped, leaves for the flight scene at once, naming the mission and
    // the display mode as the mission rooms and the options screen would;
    // the program's own flight start takes them from there.
    KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, [](ShellContext*) {
      static const VarnelTaskOps kLeave = {[](void*) -> VarnelTaskStepResult {
                                             shipext_Set_Mission_Name(vantis_test::kFlightMissionBase);
                                             g_shellPreferences.resolution_index = ResolutionIndexOf(g_mode);
                                             ++g_flightsBegun;
                                             // The start-up seeded the C library's
                                             // generator from the calendar; the
                                             // flight's default backdrops draw
                                             // from it.
                                             KsCrtRandom_Seed(1);
                                             xerror_Set_Varnel_Exit(g_flightScene);
                                             return VARNEL_TASK_DONE;
                                           },
                                           nullptr, nullptr, nullptr};
      varnel_task_push(&kLeave);
    });
    BindCaptureDisplay(true);
  }
  void TearDown() override {
    BindCaptureDisplay(false);
    vantis_test::StopLinkedGame();
    KsPort_SetSkipIntro(0);
    KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, nullptr);
    g_flightScene = kTourMission;
    shipext_Set_Mission_Name("");
    GameHost::TearDown();
  }

  // Runs host frames until `done` holds or `frames` have run; whether it held.
  template <typename Done>
  bool RunUntil(Done done, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      if (done()) return true;
      if (!KsApplication_RunFrame()) return done();
    }
    return done();
  }
  bool RunUntilPlayerControl(int frames) {
    return RunUntil([] { return KsFlightSim_IsPlayerControl() != 0; }, frames);
  }
};

class FlightChain : public FlightChainHost, public ::testing::WithParamInterface<uint16_t> {
 protected:
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    Start(GetParam());
  }
};

// The flight over a platform mixer that the test renders in place of a
// device.
class FlightSound : public FlightChainHost {
 protected:
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    Ostrel_AudioShutdown();
    ASSERT_EQ(Ostrel_AudioInitWithoutDevice(), 1);
    Start(KS_FLIGHT_MODE_640x480x16);
  }
  // Runs `frames` host frames, mixing what the platform plays meanwhile; the
  // largest sample heard.
  static int Loudest(int frames) {
    int loudest = 0;
    std::vector<int16_t> mix(2 * 480);
    for (int frame = 0; frame < frames; ++frame) {
      EXPECT_EQ(KsApplication_RunFrame(), 1);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (Ostrel_AudioStreamQueuedFrames(KsAudioOutput_Stream()) < 480 &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      EXPECT_EQ(Ostrel_AudioRender(mix.data(), 480), 1);
      for (int16_t sample : mix) loudest = std::max(loudest, std::abs((int)sample));
    }
    return loudest;
  }
};

// A key of the platform's keyboard, as the window receives it.
void PushKey(SDL_Scancode scancode, bool down) {
  SDL_Event event = {};
  event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  event.key.key = SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false);
  event.key.scancode = scancode;
  event.key.down = down;
  event.key.windowID = SDL_GetWindowID(g_ostrel.window.window);
  SDL_PushEvent(&event);
}

// Three flights in a row in one run of the program: each is ended as the
// mission's own rule will end it (its end flag with a finished mission's
// result), and the front end's answer after it, which waits for the
// mission's result, leads back to registration and so to the next flight,
// twice; after the third the game ends.
class FlightRounds : public FlightChainHost {
 protected:
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    Start(KS_FLIGHT_MODE_640x480x16);
    if (HasFatalFailure()) return;
    KsShellFlightHooks shell = *KsShellFlight_Hooks();
    shell.mission_exit = [](int16_t) -> int16_t { return g_flightsBegun < 3 ? 26 : 0; };
    KsShellFlight_SetHooks(&shell);
  }
};

int LiveCraftOf(int group) {
  int count = 0;
  for (int slot = 0; slot < (int)FLIGHTOBJ_CRAFT; ++slot)
    if (g_objectTable[slot].type != 0 && g_craftTable[slot].flightGroup == group) ++count;
  return count;
}

}  // namespace

// The program starts, the front end asks for the tour mission, and the flight
// session loads the installation's mission, models, fonts and sounds in the
// display mode, leaves its loading screen and steps its frames under the
// player's control.
TEST_P(FlightChain, TheProgramFliesTheInstallationsMission) {
  std::memset(g_flightRandomPairs, 0, sizeof g_flightRandomPairs);
  ASSERT_TRUE(RunUntil([] { return KsFlightSim_IsActive() != 0; }, 60)) << "no flight began";
  EXPECT_EQ(KsFrontend_IsActive(), 0);
  EXPECT_EQ(g_appliedDisplayMode, GetParam());
  EXPECT_EQ(g_flightBytesPerPixel, GetParam() == KS_FLIGHT_MODE_640x480 ? 1 : 2);
  EXPECT_EQ(g_useHardware3D, GetParam() == KS_FLIGHT_MODE_DIRECT3D ? 1 : 0);

  ASSERT_TRUE(RunUntilPlayerControl(60)) << "the flight never reached the player";
  EXPECT_EQ(KsFlightLoading_Waiting(), 0);
  ASSERT_TRUE(RunUntil([] { return KsFlightLoading_Active() == 0; }, 3)) << "the loading screen stays";
  EXPECT_EQ(g_fsfxLoaded, 1) << "the blast sound bank";
  for (uint16_t craft : {vantis_test::kFlightPlayerCraft, vantis_test::kFlightWingCraft,
                         vantis_test::kFlightOpponentCraft}) {
    uint16_t type = g_craftTypeToObjectType[craft];
    EXPECT_NE(g_loadedModels[type], 0) << "the model of object type " << type;
  }
  // What every space flight holds: the sprites of type 110 and the prop
  // model of type 143.
  EXPECT_NE(g_loadedModels[110], 0);
  EXPECT_NE(g_loadedModels[143], 0);
  EXPECT_EQ(LiveCraftOf(vantis_test::kFlightPlayerGroup), 1);
  EXPECT_EQ(LiveCraftOf(vantis_test::kFlightWingGroup), 4);
  EXPECT_EQ(LiveCraftOf(vantis_test::kFlightOpponentGroup), 4);
  // The craft code's random byte pairs were filled at the flight's start.
  int drawn = 0;
  for (const auto& pair : g_flightRandomPairs) {
    EXPECT_LT(pair[0], 64);
    EXPECT_LT(pair[1], 8);
    drawn += pair[0] | pair[1];
  }
  EXPECT_GT(drawn, 0);

  const uint64_t advanced = KsFlightTiming_AdvanceSerial();
  const uint16_t player = g_playerFlightState.slot;
  ASSERT_LT(player, (uint16_t)FLIGHTOBJ_CRAFT);
  const int32_t start_y = g_objectTable[player].y;
  for (int frame = 0; frame < 30; ++frame) ASSERT_EQ(KsApplication_RunFrame(), 1);
  EXPECT_GT(g_objectTable[player].y, start_y) << "the player's craft flies on ahead";
  EXPECT_GT(KsFlightTiming_AdvanceSerial(), advanced + 10) << "the flight's frames step";
  EXPECT_EQ(KsFlightSim_IsActive(), 1);
  EXPECT_EQ(KsPort_GetExitCode(), 0);

  // The program ends in the middle of the flight: the flight is released and
  // the start-up's end takes the display and its Direct3D layer down.
  KsPort_Shutdown();
  EXPECT_EQ(KsFlightSim_IsActive(), 0);
  EXPECT_EQ(g_std3DDeviceOpen, 0);
  EXPECT_EQ(g_lpD3D, nullptr);
  EXPECT_EQ(g_useHardware3D, 0);
  EXPECT_EQ(g_loadedModels[g_craftTypeToObjectType[vantis_test::kFlightPlayerCraft]], 0) << "the art is freed";
}

INSTANTIATE_TEST_SUITE_P(Modes, FlightChain,
                         ::testing::Values(KS_FLIGHT_MODE_640x480, KS_FLIGHT_MODE_640x480x16, KS_FLIGHT_MODE_DIRECT3D),
                         [](const ::testing::TestParamInfo<uint16_t>& info) {
                           return "Mode" + std::to_string(info.param);
                         });

// The player's engine hums through the flight's sound effects, the music
// system and its output into the mixer while the flight runs; held off (as
// the flight does at its end), the mix falls silent.
TEST_F(FlightSound, ThePlayersEngineHumReachesTheMixer) {
  ASSERT_TRUE(RunUntilPlayerControl(120)) << "the flight never reached the player";
  EXPECT_GT(Loudest(20), 300) << "the engine hum";
  ASSERT_NE(KsFlightSim_Services()->engine_sound, nullptr);
  KsFlightSim_Services()->engine_sound(1);
  Loudest(20);  // what the output had queued before drains
  EXPECT_EQ(Loudest(10), 0) << "nothing plays";
}

// With the engine hum held off the mix is silent until the player fires:
// the shots sound through the flight's sound effects into the mixer.
TEST_F(FlightSound, ThePlayersShotsReachTheMixer) {
  ASSERT_TRUE(RunUntilPlayerControl(120)) << "the flight never reached the player";
  ASSERT_NE(KsFlightSim_Services()->engine_sound, nullptr);
  KsFlightSim_Services()->engine_sound(1);
  Loudest(20);  // what the output had queued before drains
  EXPECT_EQ(Loudest(10), 0) << "nothing plays";
  const uint16_t shots = g_playerFlightState.laserShots;
  PushKey(SDL_SCANCODE_LCTRL, true);
  const int loud = Loudest(10);
  PushKey(SDL_SCANCODE_LCTRL, false);
  EXPECT_GT(g_playerFlightState.laserShots, shots) << "the player fired";
  EXPECT_GT(loud, 300) << "the shots";
}

TEST_F(FlightRounds, ThreeFlightsInARowEachReleaseWhatTheyLoaded) {
  for (int flight = 1; flight <= 3; ++flight) {
    SCOPED_TRACE(flight);
    ASSERT_TRUE(RunUntilPlayerControl(120)) << "the flight never reached the player";
    EXPECT_EQ(g_flightsBegun, flight);
    EXPECT_NE(g_loadedModels[g_craftTypeToObjectType[vantis_test::kFlightPlayerCraft]], 0);
    for (int frame = 0; frame < 10; ++frame) ASSERT_EQ(KsApplication_RunFrame(), 1);
    const KsFlightWorld* world = KsFlightWorld_Get();
    *world->mission_result = 1;
    *world->mission_end = 1;
    ASSERT_TRUE(RunUntil([] { return KsFlightSim_IsActive() == 0; }, 30)) << "the flight did not end";
    int loaded = 0;
    for (uint16_t handle : g_loadedModels) loaded += handle != 0;
    EXPECT_EQ(loaded, 0) << "the art is freed";
    EXPECT_EQ(g_fsfxLoaded, 0) << "the blast bank is forgotten";
  }
  EXPECT_EQ(KsApplication_RunFrameLoop(), 0) << "the game ends by itself after the third flight";
  EXPECT_EQ(g_flightsBegun, 3);
}

namespace {

// One fixed step of the program's clock: 30 frames a second.
constexpr uint64_t kStepUs = 33333;
constexpr int kBattleFrames = 2000;

// A hash of the bytes folded into `hash`. The bytes go through the standard
// library's string hash, which is built with optimisation: a loop of our own
// over every frame's 600 KB took a third of the battle's main thread in the
// sanitizer build.
uint64_t Fold(uint64_t hash, const void* data, size_t size) {
  const uint64_t bytes = std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(data), size));
  return (hash ^ bytes) * 0x100000001b3ull;
}
constexpr uint64_t kHashStart = 0xcbf29ce484222325ull;

// The flight's object tables: every object, every craft record, the player.
uint64_t TablesHash() {
  uint64_t hash = Fold(kHashStart, g_objectTable, sizeof g_objectTable);
  hash = Fold(hash, g_craftTable, sizeof g_craftTable);
  return Fold(hash, &g_playerFlightState, sizeof g_playerFlightState);
}

// The software frame as the back buffer holds it, and whether any of its
// pixels is lit.
uint64_t SoftwareFrameHash(bool* lit) {
  uint64_t hash = kHashStart;
  *lit = false;
  if (!g_flightBackBuffer || !g_flightBackBuffer->cpu || !g_flightBackBuffer->cpu->surface) return hash;
  const SDL_Surface* pixels = g_flightBackBuffer->cpu->surface;
  const size_t row = (size_t)pixels->w * (size_t)SDL_BYTESPERPIXEL(pixels->format);
  if ((size_t)pixels->pitch == row) {
    const uint8_t* bytes = static_cast<const uint8_t*>(pixels->pixels);
    *lit = std::any_of(bytes, bytes + row * (size_t)pixels->h, [](uint8_t b) { return b != 0; });
    return Fold(hash, bytes, row * (size_t)pixels->h);
  }
  for (int y = 0; y < pixels->h; ++y) {
    const uint8_t* bytes = static_cast<const uint8_t*>(pixels->pixels) + (size_t)y * (size_t)pixels->pitch;
    hash = Fold(hash, bytes, row);
    if (!*lit) *lit = std::any_of(bytes, bytes + row, [](uint8_t b) { return b != 0; });
  }
  return hash;
}

// The Direct3D picture as lavapipe holds it.
uint64_t HardwareFrameHash() {
  const DDSurface* back = g_flightPrimarySurface ? g_flightPrimarySurface->next : nullptr;
  if (!back || !back->render_target) return 0;
  vantis_test::TargetImage image = vantis_test::ReadTarget(back->render_target);
  return image.bytes.empty() ? 0 : Fold(kHashStart, image.bytes.data(), image.bytes.size());
}

// The picture as each flip of the flight frame presents it: the software
// frame at every flip, the Direct3D frame at every 100th.
void (*g_flip)(void) = nullptr;
std::vector<uint64_t> g_presented;
int g_flips = 0, g_litFlips = 0;
void HashingFlip() {
  ++g_flips;
  if (g_mode != KS_FLIGHT_MODE_DIRECT3D) {
    bool lit = false;
    g_presented.push_back(SoftwareFrameHash(&lit));
    g_litFlips += lit;
  } else if (g_flips % 100 == 0) {
    g_presented.push_back(HardwareFrameHash());
  }
  g_flip();
}

// What one run of the battle gave.
struct BattleTrace {
  std::vector<uint64_t> tables, frames;  // per flight frame
  int flight_frames = 0;                 // host frames the flight was active
  int lit_frames = 0;                    // software frames with a lit pixel
  int player_moved = 0, shots = 0, targets_changed = 0, player_turned = 0;
  uint8_t end_state = 0;
  int outcome = 0;     // the shell's outcome after the flight
  int next_scene = 0;  // the scene the shell opened after the flight
};

// The historic combat mission of the installation with a one-minute clock
// and no departure for the player's group: its time running out ends the
// flight.
vantis_test::MissionFile TimedMission() {
  vantis_test::MissionFile mission = vantis_test::FlightMission();
  mission.time_limit = 1;
  return mission;
}

class FlightBattle : public FlightChainHost, public ::testing::WithParamInterface<uint16_t> {
 protected:
  // A window of the logical frame's own shape, which a second start of the
  // program in the same process finds unchanged. It is small: the pictures
  // compared are the program's own frames, and drawing a large window on the
  // software GPU took most of the battle's time.
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(320, 240); }
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    pad_ = controllers_.Attach(vantis_test::VirtualGamepad());
    ASSERT_NE(pad_, 0u) << SDL_GetError();
  }
  void TearDown() override {
    controllers_.Detach(pad_);
    FlightChainHost::TearDown();
  }

  static void Key(SDL_Scancode scancode, bool down) {
    SDL_Event event = {};
    event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.key = SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false);
    event.key.scancode = scancode;
    event.key.down = down;
    event.key.windowID = SDL_GetWindowID(g_ostrel.window.window);
    SDL_PushEvent(&event);
  }

  // The player's input at flight frame `f`: throttle up four times, a turn
  // to one side and back, bursts of fire and the next target now and then.
  void Script(int f) {
    if (f < 8) Key(SDL_SCANCODE_EQUALS, f % 2 == 0);
    const int phase = f % 300;
    if (phase == 50) Key(SDL_SCANCODE_T, true);
    if (phase == 51) Key(SDL_SCANCODE_T, false);
    if (phase == 100) Key(SDL_SCANCODE_LCTRL, true);
    if (phase == 160) Key(SDL_SCANCODE_LCTRL, false);
    const int16_t turn = f >= 60 && f < 240 ? 24000 : f >= 240 && f < 420 ? -24000 : 0;
    controllers_.SetAxis(pad_, SDL_GAMEPAD_AXIS_LEFTX, turn);
  }

  // One run of the program from its start to the scene after the flight.
  BattleTrace Fly() {
    BattleTrace trace;
    g_flightScene = 3;
    Start(GetParam(), TimedMission());
    if (HasFatalFailure()) return trace;
    KsFlightFrameServices frame = *KsFlightFrame_Services();
    g_flip = frame.flip;
    frame.flip = HashingFlip;
    KsFlightFrame_SetServices(&frame);
    g_presented.clear();
    g_flips = g_litFlips = 0;
    bool flew = false;
    int32_t start_y = 0;
    uint16_t heading = 0, target = 0xffff;
    for (int frame = 0; frame < kBattleFrames + 300; ++frame) {
      const bool flying = KsFlightSim_IsActive() != 0;
      if (flying && KsFlightSim_IsPlayerControl()) {
        const int f = trace.flight_frames;
        if (f == 0) {
          start_y = g_objectTable[g_playerFlightState.slot].y;
          heading = g_objectTable[g_playerFlightState.slot].heading;
        }
        Script(f);
      }
      if (!KsApplication_RunFrameAt(kStepUs)) break;
      if (KsFlightSim_IsActive() && (flew || KsFlightSim_IsPlayerControl())) {
        flew = true;
        ++trace.flight_frames;
        trace.tables.push_back(TablesHash());
        const uint16_t slot = g_playerFlightState.slot;
        if (slot < FLIGHTOBJ_CRAFT) {
          trace.player_moved |= g_objectTable[slot].y != start_y;
          trace.player_turned |= g_objectTable[slot].heading != heading;
        }
        if (g_playerFlightState.target != target) {
          target = g_playerFlightState.target;
          ++trace.targets_changed;
        }
        trace.end_state = g_missionRuntimeState.flightEndState;
      } else if (flew) {
        trace.outcome = g_shellMissionOutcome;
        if (g_shellContext && g_shellContext->current_scene) {
          trace.next_scene = g_shellContext->current_scene;
          break;
        }
      }
    }
    trace.frames = g_presented;
    trace.lit_frames = g_litFlips;
    StopLinkedGame();
    return trace;
  }
  void StopLinkedGame() {
    vantis_test::StopLinkedGame();
    BindCaptureDisplay(false);
    varnel_task_clear_all();
  }

  vantis_test::VirtualControllers controllers_;
  SDL_JoystickID pad_ = 0;
};

}  // namespace

// The player's scripted battle flies the same way twice, frame for frame:
// the object tables agree at every frame; the craft flies, turns and changes
// its target; the picture is shown and changes; and the mission's clock
// ends the flight, which the shell takes as the end of a historic combat
// mission. The pictures agree too: every software frame, and in Direct3D
// every 100th frame as lavapipe holds it.
TEST_P(FlightBattle, AScriptedBattleRepeatsFrameForFrame) {
  const BattleTrace first = Fly();
  if (HasFatalFailure()) return;
  const BattleTrace second = Fly();
  if (HasFatalFailure()) return;
  EXPECT_GT(first.flight_frames, 1500);
  EXPECT_LE(first.flight_frames, kBattleFrames);
  ASSERT_EQ(first.tables.size(), second.tables.size());
  for (size_t f = 0; f < first.tables.size(); ++f) {
    ASSERT_EQ(first.tables[f], second.tables[f]) << "the object tables part at flight frame " << f;
  }
  EXPECT_EQ(first.frames.size(), second.frames.size());
  EXPECT_GT(first.frames.size(), GetParam() == KS_FLIGHT_MODE_DIRECT3D ? 14u : 1500u);
  const int every = GetParam() == KS_FLIGHT_MODE_DIRECT3D ? 100 : 1;
  for (size_t f = 0; f < first.frames.size() && f < second.frames.size(); ++f) {
    ASSERT_NE(first.frames[f], 0u) << "no picture to read back at flip " << (f + 1) * every;
    ASSERT_EQ(first.frames[f], second.frames[f]) << "the pictures part at flip " << (f + 1) * every;
  }
  if (GetParam() != KS_FLIGHT_MODE_DIRECT3D) {
    // Every presented frame shows something: the flight's own picture, not
    // a surface nobody presents.
    EXPECT_EQ(first.lit_frames, (int)first.frames.size());
  }
  EXPECT_GT(std::set<uint64_t>(first.frames.begin(), first.frames.end()).size(), 1u) << "the picture changes";
  EXPECT_EQ(first.player_moved, 1);
  EXPECT_EQ(first.player_turned, 1);
  EXPECT_GE(first.targets_changed, 2);
  // The clock's end: state 3 with the end requested; the shell counts the
  // outcome from 1 and opens the scene after a historic combat mission.
  EXPECT_EQ(first.end_state, 3);
  EXPECT_EQ(first.outcome, 4);
  EXPECT_EQ(first.next_scene, g_combatExitScenes[g_shellMissionShip < 6 ? g_shellMissionShip : 0][3]);
  EXPECT_EQ(second.next_scene, first.next_scene);
}

INSTANTIATE_TEST_SUITE_P(Modes, FlightBattle,
                         ::testing::Values(KS_FLIGHT_MODE_640x480, KS_FLIGHT_MODE_640x480x16, KS_FLIGHT_MODE_DIRECT3D),
                         [](const ::testing::TestParamInfo<uint16_t>& info) {
                           return "Mode" + std::to_string(info.param);
                         });

namespace {

using vantis_test::Rgba;

// The installation's mission with its opponents cut to one craft, which
// starts straight ahead on the player's course, 2,048 units out.
vantis_test::MissionFile CraftAheadMission() {
  vantis_test::MissionFile mission = vantis_test::FlightMission();
  vantis_test::MissionGroup& opponents = mission.groups[vantis_test::kFlightOpponentGroup];
  opponents.craft_count = 1;
  opponents.y[0] = 8;
  return mission;
}

bool Same(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
int Brightness(Rgba c) { return c.r + c.g + c.b; }

// The 3D window of the installation's forward cockpit view and the cockpit
// area below it, on the 640 x 480 picture; the text of the top rows is left
// out.
constexpr int kWindowTop = 12, kWindowBottom = 300, kCockpitBottom = 455;

// What a read-back of the window shows.
struct FlightPicture {
  Rgba space = {}, panel = {};
  bool cockpit = false;  // the cockpit area is one grey, the window above it is not
  int stars = 0;         // lit pixels of the 3D window outside the craft's box
  int craft = 0;         // lit pixels inside the craft's box
  int craft_x = -1, craft_y = -1;  // their median column and row (a star or two in the box moves it little)
};

// `box` is where the craft may be: [left, right) x [top, bottom).
FlightPicture Analyse(const vantis_test::WindowImage& image, const int box[4]) {
  FlightPicture p;
  // Space is the 3D window's commonest colour.
  std::vector<std::pair<uint32_t, int>> counts;
  for (int y = kWindowTop; y < kWindowBottom; y += 3)
    for (int x = 0; x < 640; x += 3) {
      Rgba c = image.At(x, y);
      uint32_t key = (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b;
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == key; });
      if (it == counts.end())
        counts.push_back({key, 1});
      else
        ++it->second;
    }
  auto common = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
    return a.second < b.second;
  });
  p.space = {(uint8_t)(common->first >> 16), (uint8_t)(common->first >> 8), (uint8_t)common->first, 255};
  p.panel = image.At(320, 380);
  p.cockpit = std::abs(p.panel.r - p.panel.g) <= 4 && std::abs(p.panel.g - p.panel.b) <= 4 &&
              Brightness(p.panel) > Brightness(p.space) + 150;
  for (int y = kWindowBottom; y < kCockpitBottom && p.cockpit; y += 5)
    for (int x = 0; x < 640; x += 7) p.cockpit = p.cockpit && Same(image.At(x, y), p.panel);
  for (int x = 0; x < 640 && p.cockpit; x += 7) p.cockpit = !Same(image.At(x, kWindowBottom - 1), p.panel);
  std::vector<int> xs, ys;
  for (int y = kWindowTop; y < kWindowBottom; ++y)
    for (int x = 0; x < 640; ++x) {
      if (Same(image.At(x, y), p.space)) continue;
      if (x < box[0] || x >= box[1] || y < box[2] || y >= box[3]) {
        ++p.stars;
        continue;
      }
      ++p.craft;
      xs.push_back(x), ys.push_back(y);
    }
  if (!xs.empty()) {
    std::nth_element(xs.begin(), xs.begin() + (long)xs.size() / 2, xs.end());
    std::nth_element(ys.begin(), ys.begin() + (long)ys.size() / 2, ys.end());
    p.craft_x = xs[xs.size() / 2], p.craft_y = ys[ys.size() / 2];
  }
  return p;
}

class FlightWindow : public FlightChainHost, public ::testing::WithParamInterface<uint16_t> {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(640, 480); }
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
    Start(GetParam(), CraftAheadMission());
  }
};

}  // namespace

// A frame of the flight in each display mode, read back from the window:
// the cockpit's panel fills the cockpit area below the 3D window, the stars
// are spread over the window, and the opponent straight ahead is drawn on
// the window's centre column, around where its position projects.
TEST_P(FlightWindow, AFrameShowsTheCockpitACraftAndTheStars) {
  for (int frame = 0; frame < 200 && !KsFlightSim_IsPlayerControl(); ++frame)
    ASSERT_EQ(KsApplication_RunFrameAt(kStepUs), 1);
  ASSERT_EQ(KsFlightSim_IsPlayerControl(), 1) << "the flight never reached the player";
  uint16_t craft = 0xffff;
  for (uint16_t slot = 0; slot < (uint16_t)FLIGHTOBJ_CRAFT; ++slot)
    if (g_objectTable[slot].type != 0 && g_craftTable[slot].flightGroup == vantis_test::kFlightOpponentGroup)
      craft = slot;
  ASSERT_LT(craft, (uint16_t)FLIGHTOBJ_CRAFT) << "the opponent";

  // Four frames on, the opponent is some 1,400 units ahead.
  for (int frame = 0; frame < 4; ++frame) ASSERT_EQ(KsApplication_RunFrameAt(kStepUs), 1);
  ASSERT_EQ(Ks_checkobjecteyexyz(craft, g_modelTypeTable[g_objectTable[craft].type].size), 1) << "the opponent";
  ASSERT_GT(g_objectViewZ, 0) << "the opponent is ahead";
  const int projected_x = g_flightVpCenterX + (int)((int64_t)g_objectViewX * g_projScaleInt / g_objectViewZ);
  const int projected_y =
      g_flightVpCenterY + g_projOffsetY + (int)((int64_t)g_objectViewY * g_projScaleInt / g_objectViewZ);

  // Frames in which no time passes draw the same picture again; the window
  // shows each a little after it was presented: read it until three reads
  // in a row agree.
  vantis_test::WindowImage image, last;
  std::string why;
  int agreeing = 0;
  for (int frame = 0; frame < 30 && agreeing < 3; ++frame) {
    ASSERT_EQ(KsApplication_RunFrameAt(0), 1);
    bool skip = false;
    if (!vantis_test::ReadWindow(g_ostrel.window.window, &image, &why, &skip)) {
      if (skip) GTEST_SKIP() << why;
      agreeing = 0;
      continue;
    }
    agreeing = !last.pixels.empty() && last.pixels.size() == image.pixels.size() &&
                       std::equal(image.pixels.begin(), image.pixels.end(), last.pixels.begin(),
                                  [](Rgba a, Rgba b) { return Same(a, b); })
                   ? agreeing + 1
                   : 1;
    last = image;
  }
  ASSERT_EQ(agreeing, 3) << "the window does not settle; " << why;
  ASSERT_EQ(last.width, 640);
  ASSERT_EQ(last.height, 480);
  const int box[4] = {projected_x - 60, projected_x + 60, projected_y - 80, projected_y + 80};
  const FlightPicture picture = Analyse(last, box);
  ASSERT_TRUE(picture.cockpit) << "no cockpit below the 3D window: panel " << (int)picture.panel.r
                               << "," << (int)picture.panel.g << "," << (int)picture.panel.b;
  EXPECT_GT(picture.stars, 60) << "the stars";
  EXPECT_GT(picture.craft, 60) << "the craft";
  EXPECT_NEAR(picture.craft_x, projected_x, 3) << "the craft where it projects";
  EXPECT_NEAR(picture.craft_y, projected_y, 8) << "the craft where it projects";
}

INSTANTIATE_TEST_SUITE_P(Modes, FlightWindow,
                         ::testing::Values(KS_FLIGHT_MODE_640x480, KS_FLIGHT_MODE_640x480x16, KS_FLIGHT_MODE_DIRECT3D),
                         [](const ::testing::TestParamInfo<uint16_t>& info) {
                           return "Mode" + std::to_string(info.param);
                         });
