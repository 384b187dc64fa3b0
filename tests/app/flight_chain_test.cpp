// The program's own chain into a flight: the run loop, the port, the
// shell-flight task, the front end, the flight session and its frame loop,
// over the synthetic flight installation, with the game code linked in as
// the program links it. The flight runs as far as the simulation goes today:
// it loads, creates its craft and steps its frames, but reads no input of
// the player (the craft code's user interface is not there yet), draws no
// picture of its world and ends only when a test ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "dos94/sound/fsfx.h"
#include "game98/flight/flight.h"
#include "game98/flight/flight_display.h"
#include "game98/flight/flightobj.h"
#include "game98/flight/species.h"
#include "game98/render/std3d.h"
#include "linked_game.h"
#include "ostrel/audio/audio_mixer.h"
#include "ostrel/audio/audio_stream.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/flight/flight_timing.h"
#include "port/flight/flight_world.h"
#include "port/present/display_surfaces.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "session_fixture.h"
#include "sonary/digital/audio_output.h"
#include "support/flight_installation.h"
#include "varnel/task.h"
#include "varnel/xerror.h"

namespace {

// The flight scenes of the front end: a tour mission.
constexpr int kTourMission = 4;

// What the shell-flight entry does for a tour mission, as far as it goes
// without the front end's shell state: the mission prepared, its file named,
// a new mission begun.
int g_flightsBegun = 0;
int BeginTourFlight(int result, int16_t* flight_code, int* scene) {
  char message[256] = "";
  ++g_flightsBegun;
  if (result != kTourMission || !KsFlightMode_PrepareMission(message, sizeof message)) {
    ADD_FAILURE() << "the flight scene " << result << " did not start: " << message;
    *scene = 0;
    return 0;
  }
  std::snprintf(g_currentMissionFile, sizeof g_currentMissionFile, "%s", vantis_test::kFlightMissionName);
  *flight_code = (int16_t)result;
  KsFlightSim_Begin(KS_FLIGHT_SIM_NEW_MISSION);
  return 1;
}

// The flight display's set-up for a new 1998 flight, as far as it goes
// without the picture step's resolution constants: the display switched to
// the flight's mode.
uint16_t g_mode = KS_FLIGHT_MODE_640x480x16;
void SetUpFlightDisplay(void) { FlightDisplay_RebuildForMode(g_mode); }

class FlightChainHost : public vantis_test::GameHost {
 protected:
  // The program over the flight installation, with the flight display's
  // mode for the flight.
  void Start(uint16_t mode) {
    g_mode = mode;
    g_flightsBegun = 0;
    RunSetup();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(vantis_test::Ks98FlightInstallation().WriteTo(dir_.Path("ks98")));
    KsPort_SetSkipIntro(1);
    vantis_test::StartLinkedGame();
    if (HasFatalFailure()) return;
    // The pilot registration, the front end's first scene with the intro
    // skipped, leaves for a tour mission at once.
    KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, [](ShellContext*) {
      static const VarnelTaskOps kLeave = {[](void*) -> VarnelTaskStepResult {
                                             xerror_Set_Varnel_Exit(kTourMission);
                                             return VARNEL_TASK_DONE;
                                           },
                                           nullptr, nullptr, nullptr};
      varnel_task_push(&kLeave);
    });
    // The seams the shell-flight entry and the flight picture fill once they
    // exist, filled here with what the chain needs of them.
    KsShellFlightHooks shell = *KsShellFlight_Hooks();
    shell.begin_flight = BeginTourFlight;
    KsShellFlight_SetHooks(&shell);
    KsFlightSimServices session = *KsFlightSim_Services();
    session.setup_1998_display = SetUpFlightDisplay;
    KsFlightSim_SetServices(&session);
  }
  void TearDown() override {
    vantis_test::StopLinkedGame();
    KsPort_SetSkipIntro(0);
    KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, nullptr);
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
