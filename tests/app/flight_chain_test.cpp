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
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/application.h"
#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/frontend/dos94_filmview.h"
#include "dos94/frontend/dos94_inflightui.h"
#include "dos94/sound/fsfx.h"
#include "dos94/sound/gamesnd.h"
#include "flight_chain_host.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/replay.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/picture/anim.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/snapshot/flight_snapshot.h"
#include "game98/flight/station/grimhold.h"
#include "game98/frontend/filmview.h"
#include "game98/frontend/inflight_map.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/maths/transfm2.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_light.h"
#include "game98/render/render_flight.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/rotscale.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/std3d.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "linked_game.h"
#include "ostrel/audio/audio_mixer.h"
#include "ostrel/audio/audio_stream.h"
#include "ostrel/gpu/surface.h"
#include "ostrel/platform/core.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/config/setup.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_loading.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/crt_random.h"
#include "port/legacy/ddraw.h"
#include "port/legacy/pilot_record.h"
#include "port/legacy/winmm.h"
#include "port/music/music_policy.h"
#include "port/present/capture_source.h"
#include "port/present/display.h"
#include "port/present/render_camera.h"
#include "port/present/render_objects.h"
#include "port/record/recording_file.h"
#include "port/record/recording_image.h"
#include "port/record/replay_save.h"
#include "port/record/replay_viewer.h"
#include "port/run/run.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/session/shell_flight.h"
#include "port/session/startup.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"
#include "port/world/flight_timing.h"
#include "port/world/flight_world.h"
#include "remaster/driver/remaster.h"
#include "screen_chain.h"
#include "session_fixture.h"
#include "sonary/core/commands.h"
#include "sonary/digital/audio_output.h"
#include "sonary/sound/flight_music.h"
#include "sonary/sound/fscript.h"
#include "support/dos_installation.h"
#include "support/flight_installation.h"
#include "support/gpu_frames.h"
#include "support/music_archive.h"
#include "support/ostrel_fixture.h"
#include "support/pilot_files.h"
#include "support/platform_events.h"
#include "support/virtual_controllers.h"
#include "support/window_readback.h"
#include "varnel/task.h"
#include "varnel/xerror.h"

using namespace flight_chain;

namespace {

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
    SetUpMixer();
    if (HasFatalFailure()) return;
    Start(KS_FLIGHT_MODE_640x480x16);
  }
  void SetUpMixer() {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    // Fixed steps: on a loaded machine long frames would let the flight run
    // seconds ahead between two mixes (an opponent's shots into a mix that
    // must be silent).
    step_us_ = kStepUs;
    Ostrel_AudioShutdown();
    ASSERT_EQ(Ostrel_AudioInitWithoutDevice(), 1);
  }
  // Runs host frames until the flight's first frame has stepped: its music
  // starts before it.
  void RunUntilTheFlightSteps() {
    const uint64_t serial = KsFlightTiming_AdvanceSerial();
    ASSERT_TRUE(RunUntil([&] { return KsFlightTiming_AdvanceSerial() > serial; }, 30)) << "the flight does not step";
  }
  // Runs `frames` host frames, mixing what the platform plays meanwhile; the
  // largest sample heard.
  int Loudest(int frames) {
    int loudest = 0;
    std::vector<int16_t> mix(2 * 480);
    for (int frame = 0; frame < frames; ++frame) {
      EXPECT_EQ(RunHostFrame(), 1);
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

namespace {

// A hit or an explosion that a test makes happen in the flight, the effect
// the flight sounds for it, and whether the flight took it.
struct FlightHit {
  const char* name;
  void (*strike)(uint16_t player, uint16_t opponent);  // before a frame
  bool (*struck)(uint16_t player, uint16_t opponent);
  SonarySoundId effect;
};
void PrintTo(const FlightHit& hit, std::ostream* out) { *out << hit.name; }

// The first of the opponents' craft.
int FirstOpponent() {
  for (int slot = 0; slot < (int)FLIGHTOBJ_CRAFT; ++slot)
    if (g_objectTable[slot].type != 0 && g_craftTable[slot].flightGroup == vantis_test::kFlightOpponentGroup)
      return slot;
  return -1;
}

// The player's shields down and an opponent at the player's collision point
// (the cockpit eye): the ram's damage reaches the hull, the first hit short
// of the damage at which systems fail, so the hull hit's warning sounds. A
// ram does four times the rammer's size in damage, 1,920 for the
// installation's fighters: the player's hull is made to take it.
void RamThePlayer(uint16_t player, uint16_t opponent) {
  g_craftTable[player].shield[0] = g_craftTable[player].shield[1] = 0;
  g_craftTable[player].hullStrength = g_craftTable[player].systemFailureThreshold = 10000;
  KsFlightObject& other = g_objectTable[opponent];
  other.x = g_objectTable[player].x + KsFlightWorld_EyeOffset(&g_playerFlightState, 0);
  other.y = g_objectTable[player].y + KsFlightWorld_EyeOffset(&g_playerFlightState, 1);
  other.z = g_objectTable[player].z + KsFlightWorld_EyeOffset(&g_playerFlightState, 2);
}
bool PlayersHullHit(uint16_t player, uint16_t) { return g_craftTable[player].hullDamage != 0; }

// An opponent beside the player, its death's timer running out: it explodes.
void ExplodeAnOpponent(uint16_t player, uint16_t opponent) {
  KsFlightObject& other = g_objectTable[opponent];
  other.x = g_objectTable[player].x + 2000;
  other.y = g_objectTable[player].y;
  other.z = g_objectTable[player].z;
  g_craftTable[opponent].craftStatus = 4;
  other.timer = 1;
}
bool OpponentExploded(uint16_t, uint16_t opponent) { return g_objectTable[opponent].genus == 13; }

// The player fires one frame and a shielded opponent waits where the first
// shot is: the shot hits it on the next frame, the shields take the damage
// and the impact sounds. (The shot's own sound plays as well; the impact's
// effect is the one to look for.)
void ShootAnOpponent(uint16_t player, uint16_t opponent) {
  PushKey(SDL_SCANCODE_LCTRL, true);
  EXPECT_EQ(KsApplication_RunFrame(), 1);
  PushKey(SDL_SCANCODE_LCTRL, false);
  for (int slot = FLIGHTOBJ_CRAFT; slot < (int)FLIGHTOBJ_SLOTS; ++slot) {
    const KsFlightObject& shot = g_objectTable[slot];
    if (shot.type == 0 || shot.genus != 5 || shot.owner != player) continue;
    KsFlightObject& other = g_objectTable[opponent];
    other.x = shot.x, other.y = shot.y, other.z = shot.z;
    g_craftTable[opponent].shield[0] = g_craftTable[opponent].shield[1] = 30000;
    return;
  }
  ADD_FAILURE() << "the player's shot is not in flight";
}
bool OpponentHit(uint16_t, uint16_t opponent) { return g_craftTable[opponent].hitCount != 0; }

const FlightHit kFlightHits[] = {
    {"RamOnThePlayersHull", RamThePlayer, PlayersHullHit, 20},
    {"OpponentExplodes", ExplodeAnOpponent, OpponentExploded, 15},
    {"ShotOnAnOpponent", ShootAnOpponent, OpponentHit, 17},
};

class FlightHits : public FlightSound, public ::testing::WithParamInterface<FlightHit> {};

}  // namespace

// With the engine hum held off the mix is silent until the hit: its effect
// sounds through the flight's sound effects into the mixer.
TEST_P(FlightHits, SoundThroughTheFlightsEffectsIntoTheMixer) {
  const FlightHit& hit = GetParam();
  ASSERT_TRUE(RunUntilPlayerControl(120)) << "the flight never reached the player";
  ASSERT_NE(KsFlightSim_Services()->engine_sound, nullptr);
  KsFlightSim_Services()->engine_sound(1);
  Loudest(20);  // what the output had queued before drains
  EXPECT_EQ(Loudest(10), 0) << "nothing plays";
  ASSERT_NE(g_dos94Sonary, nullptr);
  EXPECT_EQ(sonary_get_param(g_dos94Sonary, hit.effect, SONARY_PARAM_INSTANCES), 0);
  const uint16_t player = g_playerFlightState.slot;
  const int opponent = FirstOpponent();
  ASSERT_LT(player, (uint16_t)FLIGHTOBJ_CRAFT);
  ASSERT_GE(opponent, 0);
  ASSERT_FALSE(hit.struck(player, (uint16_t)opponent));
  hit.strike(player, (uint16_t)opponent);
  const int loud = Loudest(15);  // the output's own delay included
  EXPECT_TRUE(hit.struck(player, (uint16_t)opponent)) << "the flight took the hit";
  EXPECT_EQ(sonary_get_param(g_dos94Sonary, hit.effect, SONARY_PARAM_INSTANCES), 1) << "effect " << hit.effect;
  EXPECT_GT(loud, 300) << "the hit";
}

INSTANTIATE_TEST_SUITE_P(Hits, FlightHits, ::testing::ValuesIn(kFlightHits),
                         [](const ::testing::TestParamInfo<FlightHit>& info) { return std::string(info.param.name); });

namespace {

// The installation's mission flown over the battle station's surface.
class StationChain : public FlightChainHost {
 protected:
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    vantis_test::MissionFile mission = vantis_test::FlightMission();
    mission.surface = 1;
    mission.groups[vantis_test::kFlightPlayerGroup].z[0] = 40;  // above the surface's guns, 10,240 up
    Start(KS_FLIGHT_MODE_640x480x16, mission);
  }
};

}  // namespace

// The player's shot through the first gun of cell (0, 0) beside the reactor
// vent (position 18: raster (8, 1), on the low ground): the collision pass
// destroys it, the station keeps its damage, and the animation step ages
// the wreck away.
TEST_F(StationChain, AGunBesideTheVentIsDestroyedAndItsWreckGoes) {
  ASSERT_TRUE(RunUntilPlayerControl(120)) << "the flight never reached the player";
  ASSERT_EQ(g_grimholdSurfaceModeActive, 1);
  const uint16_t player = g_playerFlightState.slot;
  ASSERT_LT(player, (uint16_t)FLIGHTOBJ_CRAFT);
  ASSERT_EQ(Grimhold_Health(0, 0, 0, 0), 60);
  // The player's fire key is read once the flight has run a few frames.
  for (int frame = 0; frame < 10; ++frame) ASSERT_EQ(KsApplication_RunFrame(), 1);
  PushKey(SDL_SCANCODE_LCTRL, true);
  ASSERT_EQ(KsApplication_RunFrame(), 1);
  PushKey(SDL_SCANCODE_LCTRL, false);
  int shot = -1;
  for (int slot = FLIGHTOBJ_CRAFT; slot < (int)FLIGHTOBJ_SLOTS && shot < 0; ++slot)
    if (g_objectTable[slot].type != 0 && g_objectTable[slot].genus == 5 && g_objectTable[slot].owner == player)
      shot = slot;
  ASSERT_GE(shot, 0) << "the player's shot is not in flight";
  // The shot is turned to fly level along +y at the gun's x and height,
  // 2,000 short of it, with damage enough for the gun's 60.
  ASSERT_EQ(g_objectTable[player].iff, 0) << "the station's placements stop the shots of side 0";
  KsFlightObject& bolt = g_objectTable[shot];
  bolt.x = bolt.prevX = 8 * 4096, bolt.y = bolt.prevY = 4096 - 2000, bolt.z = bolt.prevZ = 0;
  bolt.heading = 0, bolt.pitch = 0x4000, bolt.roll = 0;
  bolt.orientStale = bolt.moveStale = 1;
  bolt.impactDamage = 60 << 6;
  ASSERT_TRUE(RunUntil([] { return Grimhold_Health(0, 0, 0, 0) != 60; }, 20)) << "the shot missed the gun";
  EXPECT_GE(Grimhold_Health(0, 0, 0, 0), (int)GRIMHOLD_DESTROYED) << "a wreck";
  EXPECT_EQ(Grimhold_Health(0, 0, 0, 1), 60) << "its neighbour stands";
  EXPECT_TRUE(RunUntil([] { return Grimhold_Health(0, 0, 0, 0) == 0; }, 600)) << "the wreck stays";
  EXPECT_EQ(KsFlightSim_IsActive(), 1);
}

namespace {

// The cue of a flight music sound id, empty for none.
std::string CueOf(SonarySoundId id) {
  if (id < (SonarySoundId)KS_FLIGHT_MUSIC_FIRST_ID || id >= (SonarySoundId)KS_FLIGHT_MUSIC_FIRST_ID + g_dos94MusicTrackCount)
    return "";
  const KsFlightMusicResource& entry = g_flightMusicResources[id - KS_FLIGHT_MUSIC_FIRST_ID];
  return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

// A player's 1994 installation whose General MIDI catalogue holds `cues`
// cues, and whether the flight music can play from it (a complete catalogue
// has 124).
struct MusicCatalogue {
  const char* name;
  size_t cues;
  bool plays;
};
void PrintTo(const MusicCatalogue& catalogue, std::ostream* out) { *out << catalogue.name; }

const MusicCatalogue kMusicCatalogues[] = {
    {"Complete", 124, true},
    {"OneCueShort", 123, false},
};

// The flight with the General MIDI soundtrack of the player's 1994
// installation, whose catalogue of `cues` cues the flight music loads when
// the flight starts.
class FlightMusicHost : public FlightSound {
 protected:
  void StartWithCatalogue(size_t cues) {
    SetUpMixer();
    if (HasFatalFailure()) return;
    cues_ = vantis_test::FlightScriptCues(cues, "ZZ");
    const vantis_test::FileTree ks94 = vantis_test::Ks94FlightMusicInstallation(cues_);
    Start(KS_FLIGHT_MODE_640x480x16, vantis_test::FlightMission(), "version: 1\nmusic:\n  arrangement: \"gmid\"\n", &ks94);
  }
  vantis_test::LogCapture log_;
  std::vector<std::string> cues_;
};

class FlightMusicChain : public FlightMusicHost, public ::testing::WithParamInterface<MusicCatalogue> {
 protected:
  void SetUp() override { StartWithCatalogue(GetParam().cues); }
};

class FlightKillMusic : public FlightMusicHost {
 protected:
  void SetUp() override { StartWithCatalogue(KS_FLIGHT_MUSIC_CUES); }
};

}  // namespace

// The flight music starts with the flight: the script chooses a cue of the
// catalogue and the music system plays it into the mixer, which the engine
// hum held off leaves to the music alone; at the cue's marker the next cue
// chosen takes over. A catalogue short of a cue starts no flight music (the
// flight says why) and the flight flies on without it.
TEST_P(FlightMusicChain, TheFlightChoosesACueAndPlaysIt) {
  const MusicCatalogue& catalogue = GetParam();
  ASSERT_TRUE(RunUntilPlayerControl(120)) << "the flight never reached the player";
  RunUntilTheFlightSteps();
  if (HasFatalFailure()) return;
  ASSERT_NE(KsFlightSim_Services()->engine_sound, nullptr);
  KsFlightSim_Services()->engine_sound(1);
  EXPECT_EQ(KsMusicPolicy_UsesSonary(), 1);
  EXPECT_EQ(log_.Contains("Cannot load complete selected flight catalog"), !catalogue.plays);
  EXPECT_EQ(g_musicEventDispatchGate, catalogue.plays ? 1 : 0);
  const SonarySoundId first = g_musicCurrentSoundId;
  const std::string cue = CueOf(first);
  if (!catalogue.plays) {
    EXPECT_EQ(first, 0u);
    Loudest(20);  // what the output had queued before drains
    EXPECT_EQ(Loudest(10), 0) << "no music plays";
    EXPECT_EQ(KsFlightSim_IsPlayerControl(), 1) << "the flight goes on";
    return;
  }
  EXPECT_NE(std::find(cues_.begin(), cues_.end(), cue), cues_.end()) << "a cue of the catalogue: '" << cue << "'";
  EXPECT_EQ(sonary_get_param(g_dos94Sonary, first, SONARY_PARAM_INSTANCES), 1) << cue;
  ASSERT_TRUE(RunUntil([&] { return g_musicCurrentSoundId != first; }, 300)) << "no cue took over from " << cue;
  const SonarySoundId next = g_musicCurrentSoundId;
  const std::string next_cue = CueOf(next);
  EXPECT_EQ(sonary_get_param(g_dos94Sonary, next, SONARY_PARAM_INSTANCES), 1) << next_cue;
  EXPECT_GT(Loudest(15), 300) << "the cue " << next_cue;  // the output's own delay included

  // The flight's end stops its music and forgets the catalogue's cues.
  const KsFlightWorld* world = KsFlightWorld_Get();
  *world->mission_result = 1;
  *world->mission_end = 1;
  ASSERT_TRUE(RunUntil([] { return KsFlightSim_IsActive() == 0; }, 30)) << "the flight did not end";
  EXPECT_EQ(g_musicEventDispatchGate, 0);
  EXPECT_EQ(g_dos94MusicTrackCount, 0);
  EXPECT_EQ(sonary_get_param(g_dos94Sonary, next, SONARY_PARAM_INSTANCES), 0) << next_cue;
}

INSTANTIATE_TEST_SUITE_P(Catalogues, FlightMusicChain, ::testing::ValuesIn(kMusicCatalogues),
                         [](const ::testing::TestParamInfo<MusicCatalogue>& info) {
                           return std::string(info.param.name);
                         });

// The player rams an opponent whose hull is one point short of its end:
// the kill sends the flight music its event, whose one-off sequence waits
// for the playing cue's marker and then plays.
TEST_F(FlightKillMusic, APlayersKillPlaysItsSequence) {
  ASSERT_TRUE(RunUntilPlayerControl(120)) << "the flight never reached the player";
  RunUntilTheFlightSteps();
  if (HasFatalFailure()) return;
  ASSERT_EQ(g_musicEventDispatchGate, 1);
  ASSERT_EQ(g_musicSequenceSoundId, 0u);
  const uint16_t player = g_playerFlightState.slot;
  const int opponent = FirstOpponent();
  ASSERT_LT(player, (uint16_t)FLIGHTOBJ_CRAFT);
  ASSERT_GE(opponent, 0);
  KsCraftState& victim = g_craftTable[opponent];
  victim.shield[0] = victim.shield[1] = 0;
  victim.hullDamage = (uint16_t)(victim.hullStrength - 1);
  RamThePlayer(player, (uint16_t)opponent);
  ASSERT_EQ(KsApplication_RunFrame(), 1);
  EXPECT_NE(victim.craftStatus, 0) << "the opponent was destroyed";
  const SonarySoundId sequence = g_musicSequenceSoundId;
  ASSERT_NE(sequence, 0u) << "no sequence waits";
  EXPECT_NE(std::find(cues_.begin(), cues_.end(), CueOf(sequence)), cues_.end());
  ASSERT_TRUE(RunUntil([&] { return g_musicCurrentSoundId == sequence; }, 300)) << "the sequence never played";
  EXPECT_EQ(sonary_get_param(g_dos94Sonary, sequence, SONARY_PARAM_INSTANCES), 1) << CueOf(sequence);
  EXPECT_EQ(g_musicSequenceSoundId, 0u) << "the sequence is no longer waiting";
}

namespace {

// A player without the 1994 installation, flying the 1998 installation as
// tools/run.sh --demo writes it, with the edition's own arrangement (the
// recorded soundtrack) named in the settings: the installation holds the
// soundtrack's tracks.
class FlightCdMusic : public FlightSound {
 protected:
  void SetUp() override {
    SetUpMixer();
    if (HasFatalFailure()) return;
    playable_ = true;
    Start(KS_FLIGHT_MODE_640x480x16, vantis_test::FlightMission(), "version: 1\nmusic:\n  arrangement: \"windows\"\n");
  }
  // The CD music's stream heard in the mix for `frames` frames: its loudest
  // sample, after what the output had queued before drained.
  int TrackHeard(int frames) {
    Loudest(20);
    EXPECT_NE(OstrelWinmm_CdStream(), 0u) << "no CD stream plays";
    const uint64_t consumed = Ostrel_AudioStreamConsumedFrames(OstrelWinmm_CdStream());
    const int loudest = Loudest(frames);
    EXPECT_GT(Ostrel_AudioStreamConsumedFrames(OstrelWinmm_CdStream()), consumed) << "the track is not mixed";
    return loudest;
  }
};

}  // namespace

// Without the 1994 installation no cue catalogue exists: the flight plays
// the soundtrack's flight track from the start instead, into the mixer, and
// the cue music never starts. What is heard is the track: with the CD
// stream muted the mix falls silent. The mission won, the victory track
// takes over.
TEST_F(FlightCdMusic, WithoutThe1994InstallationTheFlightPlaysTheRecordedTrack) {
  // Nothing here asks whether the soundtrack is there: the flight's own
  // question makes the start-up's check.
  ASSERT_TRUE(RunUntilPlayerControl(120)) << "the flight never reached the player";
  RunUntilTheFlightSteps();
  if (HasFatalFailure()) return;
  ASSERT_NE(KsFlightSim_Services()->engine_sound, nullptr);
  KsFlightSim_Services()->engine_sound(1);
  EXPECT_EQ(KsMusicPolicy_UsesSonary(), 0);
  EXPECT_EQ(g_musicEventDispatchGate, 0);
  EXPECT_EQ(g_musicCurrentSoundId, 0u);
  EXPECT_EQ(Ks_CdMusic()->dynamic_state, 2) << "the flight track";
  EXPECT_GT(TrackHeard(10), 500) << "the flight track";
  EXPECT_EQ(KsSetup_CdMusicAvailable(), 1) << "the installation holds tracks 2, 3 and 7";
  const OstrelAudioStream stream = OstrelWinmm_CdStream();
  Ostrel_AudioStreamSetGain(stream, 0.0f);
  EXPECT_LT(TrackHeard(10), 50) << "something besides the track is heard";
  Ostrel_AudioStreamSetGain(stream, 1.0f);

  g_missionRuntimeState.missionComplete = 1;
  ASSERT_TRUE(RunUntil([] { return Ks_CdMusic()->dynamic_state == 3; }, 30)) << "the victory track never started";
  // The CD worker opens the victory track's stream on its own thread, some
  // frames after the state changes.
  EXPECT_TRUE(RunUntil([stream] { return OstrelWinmm_CdStream() != stream && OstrelWinmm_CdStream() != 0; }, 60))
      << "the flight track's stream goes on";
  EXPECT_GT(TrackHeard(10), 500) << "the victory track";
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
  // Each tour flight came home into the pilot's record.
  uint8_t record[KS_PILOT_RECORD_SIZE] = {};
  OstrelVfsFile* file = KsStorage_OpenRoot(KS_STORAGE_USER, "ACE.PLT", "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(KsFile_Read(record, 1, sizeof record, file), sizeof record);
  KsFile_Close(file);
  EXPECT_EQ(record[offsetof(KsPilotRecord, tour_flights)], 3);
}

namespace {

// The flight over the synthetic installation at the player's control, for
// what the player sees and does in it.
class FlightPlay : public FlightChainHost {
 protected:
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    Start(KS_FLIGHT_MODE_640x480x16);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(RunUntilPlayerControl(120)) << "the flight never reached the player";
    // The loading screen holds the input for its last frame.
    ASSERT_TRUE(RunUntil([] { return KsFlightLoading_Active() == 0; }, 3)) << "the loading screen stays";
    ASSERT_EQ(KsApplication_RunFrame(), 1);
  }
  // The opponents.
  static std::vector<uint16_t> Opponents() {
    std::vector<uint16_t> found;
    for (int slot = 0; slot < (int)FLIGHTOBJ_CRAFT; ++slot)
      if (g_objectTable[slot].type != 0 && g_craftTable[slot].flightGroup == vantis_test::kFlightOpponentGroup)
        found.push_back((uint16_t)slot);
    return found;
  }
  // Puts `slot` at `ahead` units in front of the player, `side` to its right.
  static void PlaceAhead(uint16_t slot, int32_t ahead, int32_t side) {
    const KsFlightObject& player = g_objectTable[g_playerFlightState.slot];
    KsFlightObject& other = g_objectTable[slot];
    other.x = player.x + side, other.y = player.y + ahead, other.z = player.z;
  }
  // The frames' sprite blits, by sprite.
  static std::vector<const void*> s_blits;
  static void (*s_blit)(const void*, int32_t, int32_t, int32_t, int32_t);
  static void RecordBlit(const void* shape, int32_t x, int32_t y, int32_t a, int32_t b) {
    s_blits.push_back(shape);
    s_blit(shape, x, y, a, b);
  }
};
std::vector<const void*> FlightPlay::s_blits;
void (*FlightPlay::s_blit)(const void*, int32_t, int32_t, int32_t, int32_t) = nullptr;

}  // namespace

// Each craft kind of the mission flies under its own HUD ship identifier:
// the player's, the wingmen's and the opponents' craft types are kinds 1, 2
// and 4, so an opponent inspected counts in its own statistics category
// (3, not 0), its kill counts there too, and the target display shows its
// picture (cockpit sprite 8 + 4) rather than one picture for every craft.
TEST_F(FlightPlay, TheMissionsCraftKindsCarryTheirHudShipIds) {
  const uint16_t types[3] = {g_craftTypeToObjectType[vantis_test::kFlightPlayerCraft],
                             g_craftTypeToObjectType[vantis_test::kFlightWingCraft],
                             g_craftTypeToObjectType[vantis_test::kFlightOpponentCraft]};
  EXPECT_EQ(g_objectTypeHudShipIds[types[0]], 1);
  EXPECT_EQ(g_objectTypeHudShipIds[types[1]], 2);
  EXPECT_EQ(g_objectTypeHudShipIds[types[2]], 4);
  EXPECT_EQ(spec_getstatisticscategory(types[2]), 3);

  const std::vector<uint16_t> opponents = Opponents();
  ASSERT_GE(opponents.size(), 1u);
  const uint16_t opponent = opponents[0];
  g_craftTable[opponent].identified = 0;  // as an unknown craft of the mission
  ASSERT_NE(g_hudPanelSpriteDataByIndex[8 + 4], nullptr) << "the cockpit's picture of the kind";
  s_blits.clear();
  s_blit = g_flightBlitSpriteFn;
  ASSERT_NE(s_blit, nullptr);
  g_flightBlitSpriteFn = RecordBlit;
  // Targeted at close range (inside the inspection's reach of its size),
  // in the display's identification mode.
  const int32_t close = g_modelTypeTable[types[2]].size / 2;
  ASSERT_GT(close, 0);
  g_playerFlightState.commandToggle = 1;
  g_playerFlightState.target = opponent;
  ASSERT_TRUE(RunUntil([&] {
    PlaceAhead(opponent, close, 0);
    return g_craftTable[opponent].identified != 0;
  }, 30)) << "never inspected";
  for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(KsApplication_RunFrame(), 1);
  g_flightBlitSpriteFn = s_blit;
  EXPECT_EQ(g_missionRuntimeState.categoryTallies[3], 1);
  EXPECT_EQ(g_missionRuntimeState.categoryTallies[0], 0);
  EXPECT_NE(std::find(s_blits.begin(), s_blits.end(), g_hudPanelSpriteDataByIndex[8 + 4]), s_blits.end())
      << "the target display shows the kind's picture";

  // The player shoots it down: every shot is put on it, its shields gone.
  PushKey(SDL_SCANCODE_LCTRL, true);
  ASSERT_TRUE(RunUntil([&] {
    g_craftTable[opponent].shield[0] = g_craftTable[opponent].shield[1] = 0;
    PlaceAhead(opponent, close, 0);
    for (int slot = FLIGHTOBJ_CRAFT; slot < (int)FLIGHTOBJ_SLOTS; ++slot) {
      const KsFlightObject& shot = g_objectTable[slot];
      if (shot.type == 0 || shot.genus != 5 || shot.owner != g_playerFlightState.slot) continue;
      KsFlightObject& other = g_objectTable[opponent];
      other.x = shot.x, other.y = shot.y, other.z = shot.z;
    }
    return g_playerFlightState.killsByCategory[3] != 0;
  }, 400)) << "the opponent was never shot down";
  PushKey(SDL_SCANCODE_LCTRL, false);
  EXPECT_EQ(g_playerFlightState.killsByCategory[0], 0);
}

// Escape in the program's flight: the program has no settings overlay, so
// the key is the flight's own and the flight leaves for its options, on the
// in-flight screen's map of the flight. On the way out the flight is saved
// as a checkpoint ("+savegame.rpy", a user file) that reads back as one.
TEST_F(FlightPlay, EscapeSavesTheFlightAsACheckpointAndOpensTheInflightScreen) {
  vantis_test::LogCapture log;
  ASSERT_EQ(KsPort_SettingsOverlay(), 0);
  vantis_test::PressKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(vantis_test::RunUntilScreen(InflightUI_UpdateView, 120)) << "no in-flight screen opened";
  EXPECT_EQ(KsFlightSim_IsActive(), 0);
  EXPECT_EQ(g_missionRuntimeState.flightEndState, 13) << "the flight left for its options";
  EXPECT_FALSE(log.Contains("Quick save not available"));
  EXPECT_EQ(KsReplayFormat_CheckFile("+savegame.rpy", KS_REPLAY_KIND_CHECKPOINT, KS_EDITION_98, nullptr), 1)
      << KsReplayFormat_Error();
  EXPECT_TRUE(log.Contains("Opening scene 363"));
  EXPECT_FALSE(log.Contains("Settings overlay is not available"));
  EXPECT_EQ(g_inflightViewMode, 0) << "the screen opens on its map";
  EXPECT_EQ(g_inflightMapShipCount, 9) << "the flight's craft on the map";
  EXPECT_EQ(boxes_.boxes().size(), 0u);
  EXPECT_EQ(KsPort_GetExitCode(), 0);
}


// A flight whose state is captured at flight frame 1,000 and put back into
// another flight of the same mission at its frame 100 goes on there exactly
// as the first flight went on: the object tables agree frame for frame over
// the next 1,000 frames. The player's craft is left alone (no autopilot),
// so the inputs after the resume are the uninterrupted flight's. The length
// of each frame is an input too: the host clock advances by whole periods
// of the flight's tick timer (9 ticks a frame), so that both flights get the
// same frame lengths whatever host frame they resume at. The usual step
// (33,333 us, 8.33 ticks) leaves a part of a tick in the host's timer that
// makes every third or fourth frame 9 ticks long instead of 8, and two
// flights split at different frames are at different places of that cycle.
// That part of a tick is the host clock's, not the flight's: no snapshot
// carries it (the flight restarts that clock when it resumes). With
// 9 ticks a frame against the 8-tick reference interval, the reference
// work still falls at a different point of each frame.
TEST_P(FlightBattle, AFlightResumedFromItsSnapshotGoesOnFrameForFrame) {
  if (GetParam() != KS_FLIGHT_MODE_640x480) GTEST_SKIP() << "the software mode shows it; the state is the same in all";
  autopilot_ = false;
  host_step_us_ = 36000;
  snapshot_frame_ = 1000;
  const BattleTrace uninterrupted = Fly(vantis_test::FlightBattleMission(), 2000, false);
  if (HasFatalFailure()) return;
  ASSERT_EQ(snapshot_result_, 1) << "the capture at frame 1,000";
  snapshot_apply_ = true;
  snapshot_frame_ = 100;
  snapshot_result_ = 0;
  const BattleTrace resumed = Fly(vantis_test::FlightBattleMission(), 1100, false);
  if (HasFatalFailure()) return;
  ASSERT_EQ(snapshot_result_, 1) << "the apply at frame 100";
  ASSERT_EQ(uninterrupted.tables.size(), 2000u);
  ASSERT_EQ(resumed.tables.size(), 1100u);
  ASSERT_NE(uninterrupted.tables[99], uninterrupted.tables[999]) << "frame 100 is not yet the state of frame 1,000";
  ASSERT_NE(uninterrupted.tables[999], uninterrupted.tables[1999]) << "the flight goes on after the capture";
  for (size_t k = 0; k < 1000; ++k)
    ASSERT_EQ(resumed.tables[99 + k], uninterrupted.tables[999 + k])
        << "the flights part " << k << " frames after the resume";
}

namespace {

// One host frame of a flight: how often the flight has advanced (the flight
// timing's serial: it counts the frames that stepped the simulation, and a
// checkpoint carries it) and the object tables after the frame.
struct FlightFrameState {
  uint64_t advance;
  uint64_t tables;
};

// The whole contents of a user file; empty when it cannot be read.
std::vector<uint8_t> ReadUserFile(const char* name) {
  std::vector<uint8_t> bytes;
  OstrelVfsFile* file = KsStorage_Open(name, "rb");
  if (!file) return bytes;
  bytes.resize((size_t)std::max(0L, KsFile_Length(file)));
  if (KsFile_Read(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
  KsFile_Close(file);
  return bytes;
}

// What the concourse found when the shell fell back to it.
struct ConcourseVisit {
  bool opened = false;
  uint64_t tables = 0;
  std::vector<uint8_t> checkpoint;
};
ConcourseVisit g_concourse;

// The concourse the shell falls back to when a checkpoint is refused: here
// it notes what it found and ends the game.
void OpenConcourse(ShellContext*) {
  g_concourse.opened = true;
  g_concourse.tables = TablesHash();
  g_concourse.checkpoint = ReadUserFile(g_ReplaySaveGameFilename);
  static const VarnelTaskOps kEnd = {[](void*) -> VarnelTaskStepResult {
                                       xerror_Set_Varnel_Exit(0);
                                       return VARNEL_TASK_DONE;
                                     },
                                     nullptr, nullptr, nullptr};
  varnel_task_push(&kEnd);
}

// The tour mission flown by the program with the player's craft left alone,
// stopped for the in-flight screen and brought back from its checkpoint.
class FlightCheckpoint : public FlightChainHost {
 protected:
  // Two starts of the program in one process: a window of the logical
  // frame's own shape, as the battle's.
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(320, 240); }
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    g_concourse = ConcourseVisit();
  }
  void TearDown() override {
    g_concourse = ConcourseVisit();
    FlightChainHost::TearDown();
  }
  void StopLinkedGame() {
    vantis_test::StopLinkedGame();
    BindCaptureDisplay(false);
    varnel_task_clear_all();
  }

  // Each host frame is whole periods of the flight's tick timer long
  // (9 ticks), as in the snapshot's own resume test: the part of a tick the
  // host's clock would carry otherwise is no part of any checkpoint.
  static constexpr uint64_t kWholeTicksUs = 36000;

  struct StopTrace {
    std::vector<FlightFrameState> frames;  // the host frames the flight was active
    size_t stopped = 0;                    // of them, those before the stop
    uint64_t left = 0;                     // the tables as the flight left them
    bool screen = false;                   // the in-flight screen opened
  };
  // Flies until `frames` host frames of the flight have run or the program
  // ends. At the flight's host frame `stop_at` (none when negative) the
  // player presses the in-flight map key: the flight is saved as the
  // checkpoint and leaves for the in-flight screen; there `spoil` (when
  // given) does what it does to the checkpoint, and the screen's Exit asks
  // for the flight back.
  StopTrace FlyWithStop(int stop_at, int frames, void (*spoil)()) {
    StopTrace trace;
    g_flightScene = kTourMission;
    Start(KS_FLIGHT_MODE_640x480x16);
    if (HasFatalFailure()) return trace;
    if (concourse_) KsFrontend_SetSceneEntry(KS_SCENE_MAIN_MENU, concourse_);
    bool flew = false, pressed = false, released = false;
    for (int host = 0; host < frames + 600 && (int)trace.frames.size() < frames; ++host) {
      if (stop_at >= 0 && !pressed && (int)trace.frames.size() == stop_at) {
        pressed = true;
        PushKey(SDL_SCANCODE_M, true);
      } else if (pressed && !released) {
        released = true;
        PushKey(SDL_SCANCODE_M, false);
      }
      if (!KsApplication_RunFrameAt(kWholeTicksUs)) break;
      if (KsFlightSim_IsActive() && (flew || KsFlightSim_IsPlayerControl())) {
        flew = true;
        trace.frames.push_back({KsFlightTiming_AdvanceSerial(), TablesHash()});
      } else if (pressed && !trace.screen && xview_Get_View_Update_Function() == InflightUI_UpdateView &&
                 xview_Get_View_Time() > 2) {
        trace.screen = true;
        trace.stopped = trace.frames.size();
        trace.left = TablesHash();
        if (spoil) spoil();
        // The screen's Exit, at the right of its bottom bar.
        vantis_test::MoveMouse(565, 460);
        for (int i = 0; i < 3 && KsApplication_RunFrameAt(kWholeTicksUs); ++i) {}
        vantis_test::PushLeftButton(565, 460, true);
        for (int i = 0; i < 3 && KsApplication_RunFrameAt(kWholeTicksUs); ++i) {}
        vantis_test::PushLeftButton(565, 460, false);
      }
    }
    StopLinkedGame();
    return trace;
  }

  KsSceneEntryFunction concourse_ = nullptr;  // in place of the program's concourse
};

}  // namespace

// The player leaves the flight for the in-flight map at its 100th host
// frame: the flight is saved as the checkpoint, a user file, and the
// in-flight screen opens; its Exit brings the flight back from the
// checkpoint through the shell's resume, and the flight goes on as the
// flight that was never stopped. What is compared: at every host frame of
// the stopped flight, before and after the stop, the object tables are the
// unbroken flight's at the same advance, and the advances run on without a
// gap or a repeat across the stop, for 150 advances after it. The frames
// that do not advance show the same state: the key's own frame ends without
// stepping, and the resumed flight loads and starts its music for a few
// frames before its first step; those frames show the checkpoint's state.
TEST_F(FlightCheckpoint, TheInflightScreensCheckpointResumesTheFlightFrameForFrame) {
  const StopTrace unbroken = FlyWithStop(-1, 260, nullptr);
  if (HasFatalFailure()) return;
  ASSERT_EQ(unbroken.frames.size(), 260u);
  std::vector<uint64_t> at_advance;  // the unbroken flight's tables by advance
  for (const FlightFrameState& frame : unbroken.frames) {
    if (frame.advance == at_advance.size()) at_advance.push_back(frame.tables);
    ASSERT_LT(frame.advance, at_advance.size()) << "an advance skipped";
    ASSERT_EQ(frame.tables, at_advance[frame.advance]) << "the tables changed without an advance";
  }

  vantis_test::LogCapture log;
  const StopTrace stopped = FlyWithStop(100, 260, nullptr);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(stopped.screen) << "no in-flight screen opened";
  EXPECT_TRUE(log.Contains("Opening scene 360"));
  EXPECT_TRUE(log.Contains("Opening scene 351"));
  EXPECT_EQ(boxes_.boxes().size(), 0u);
  ASSERT_GT(stopped.stopped, 0u);
  ASSERT_GT(stopped.frames.size(), stopped.stopped) << "the flight did not come back";
  const uint64_t stop_advance = stopped.frames[stopped.stopped - 1].advance;
  ASSERT_GE(stopped.frames.back().advance, stop_advance + 150) << "the flight did not go on";
  ASSERT_LT(stop_advance + 150, at_advance.size());
  ASSERT_NE(at_advance[stop_advance], at_advance[stop_advance + 150]) << "the flight goes on";
  for (size_t k = 0; k < stopped.frames.size(); ++k) {
    const FlightFrameState& frame = stopped.frames[k];
    if (k > 0) {
      const uint64_t before = stopped.frames[k - 1].advance;
      ASSERT_TRUE(frame.advance == before || frame.advance == before + 1)
          << "advance " << before << " then " << frame.advance << " at host frame " << k << " (stop at "
          << stopped.stopped << ")";
    }
    ASSERT_LT(frame.advance, at_advance.size());
    ASSERT_EQ(frame.tables, at_advance[frame.advance])
        << "the flights part at advance " << frame.advance << ", host frame " << k << " (stop at " << stopped.stopped
        << ")";
  }
}

// A checkpoint spoiled while the in-flight screen is open (the reference of
// the player's state to its object pointing nowhere) is refused when the
// screen asks for the flight back: the player is told why, nothing is put
// back into the flight, the file stays as it is, and the shell opens the
// concourse.
TEST_F(FlightCheckpoint, ASpoiledCheckpointIsRefusedAndTheConcourseOpens) {
  concourse_ = OpenConcourse;
  static std::vector<uint8_t> spoiled;
  spoiled.clear();
  const StopTrace stopped = FlyWithStop(60, 200, [] {
    spoiled = ReadUserFile(g_ReplaySaveGameFilename);
    const size_t at = KS_REPLAY_HEADER_BYTES + Snapshot_BlockOffset(9);
    ASSERT_GT(spoiled.size(), at + 4) << "no checkpoint was saved";
    std::memset(&spoiled[at], 0xFF, 4);
    ASSERT_EQ(KsStorage_WriteAtomic(g_ReplaySaveGameFilename, spoiled.data(), spoiled.size()), 1);
  });
  if (HasFatalFailure()) return;
  ASSERT_TRUE(stopped.screen) << "no in-flight screen opened";
  EXPECT_EQ(stopped.frames.size(), stopped.stopped) << "the spoiled flight came back";
  ASSERT_TRUE(g_concourse.opened);
  EXPECT_EQ(g_concourse.tables, stopped.left) << "the flight's tables changed";
  EXPECT_TRUE(g_concourse.checkpoint == spoiled) << "the checkpoint file changed";
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, dir_.Path("user") + "/+savegame.rpy: invalid checkpoint state or references");
  EXPECT_EQ(KsPort_GetExitCode(), 0);
}

// The installation's fight, the player's craft under the autopilot, flies
// the same way twice, frame for frame: the object tables agree at every
// frame; the craft flies, turns and changes its target, shoots and hits,
// and the raiders shoot at it; the picture is shown and changes; and the
// mission's clock ends the flight, which the shell takes as the end of a
// historic combat mission. The pictures agree too: every software frame,
// and in Direct3D every 100th frame as lavapipe holds it.
TEST_P(FlightBattle, AScriptedBattleRepeatsFrameForFrame) {
  const BattleTrace first = Fly(TimedMission(), kBattleFrames, false);
  if (HasFatalFailure()) return;
  const BattleTrace second = Fly(TimedMission(), kBattleFrames, false);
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
  // The fight: the player's shots and hits, the raiders' shots and the
  // hits the player took, the same in both runs.
  EXPECT_GT(first.shots, 10);
  EXPECT_GT(first.hits, 0);
  EXPECT_GT(first.ai_shots, 0);
  EXPECT_GT(first.player_hit, 0);
  // The raiders' guns, not their rams: craft that had the player as their
  // target fired, their shots struck the player's craft and took strength
  // off its shields or hull.
  EXPECT_GT(first.shots_at_player, 0) << "no AI craft fired at the player";
  EXPECT_GT(first.shot_hits, 0) << "no AI shot hit the player";
  EXPECT_GT(first.shot_damage, 0) << "the AI shots that hit took nothing off the shields or hull";
  EXPECT_EQ(second.shots, first.shots);
  EXPECT_EQ(second.hits, first.hits);
  EXPECT_EQ(second.shots_at_player, first.shots_at_player);
  EXPECT_EQ(second.shot_hits, first.shot_hits);
  // The clock's end: state 3 with the end requested; the shell counts the
  // outcome from 1 and opens the scene after a historic combat mission.
  EXPECT_EQ(first.end_state, 3);
  EXPECT_EQ(first.outcome, 4);
  EXPECT_EQ(first.next_scene, g_combatExitScenes[g_shellMissionShip < 6 ? g_shellMissionShip : 0][3]);
  EXPECT_EQ(second.next_scene, first.next_scene);
}

namespace {

// Under the sanitizers a flight in the Direct3D mode costs minutes on the
// software GPU driver (four to five for these fights), so that build flies
// the battles in the software modes only; the release build flies every
// mode, the Direct3D mode included.
#if defined(__SANITIZE_ADDRESS__)
const uint16_t kBattleModes[] = {KS_FLIGHT_MODE_640x480, KS_FLIGHT_MODE_640x480x16};
const uint16_t kVictoryModes[] = {KS_FLIGHT_MODE_640x480x16};
#else
const uint16_t kBattleModes[] = {KS_FLIGHT_MODE_640x480, KS_FLIGHT_MODE_640x480x16, KS_FLIGHT_MODE_DIRECT3D};
const uint16_t kVictoryModes[] = {KS_FLIGHT_MODE_640x480x16, KS_FLIGHT_MODE_DIRECT3D};
#endif

}  // namespace

INSTANTIATE_TEST_SUITE_P(Modes, FlightBattle, ::testing::ValuesIn(kBattleModes),
                         [](const ::testing::TestParamInfo<uint16_t>& info) {
                           return "Mode" + std::to_string(info.param);
                         });

namespace {

// The fight to its end, once in each display mode.
class FlightVictory : public FlightBattle {};

// Flight frames the fight may take: its clock would end it after 18,000.
constexpr int kVictoryFrames = 9000;

}  // namespace

// The player, alone against the installation's raiders, shoots down the
// first wave; its shots hit, the raiders explode and their explosions end,
// so the shots' and the craft's slots come back; the second wave comes out
// of hyperspace when the first is gone, into slots the first held, and is
// shot down too. The raiders climb and dive as they fight, fire and hit the
// player. The goals end the mission: "Mission complete" and the mission's
// own line well before the clock runs out, and the player jumps home.
TEST_P(FlightVictory, ThePlayerShootsDownBothWavesAndTheGoalsEndTheMission) {
  const BattleTrace t = Fly(LoneBattleMission(), kVictoryFrames, true);
  if (HasFatalFailure()) return;
  std::printf("fight: %d flight frames, first wave gone at %d, second wave at %d, victory at %d; shots %d hits %d "
              "kills %d, AI shots %d (%d at the player, %d hit it for %d), player hit %d; most shots live %d, effects %d; "
              "AI pitch swing %d climb %d\n",
              t.flight_frames, t.first_wave_gone, t.second_wave_came, t.victory_frame, t.shots, t.hits,
              t.player_kills, t.ai_shots, t.shots_at_player, t.shot_hits, t.shot_damage, t.player_hit,
              t.most_shots_live, t.most_effects_live, t.ai_pitch_swing, t.ai_climb);
  std::string kills;
  for (int f : t.kill_frames) kills += " " + std::to_string(f);
  std::printf("fight: raiders destroyed at flight frames%s\n", kills.c_str());
  // The first wave shot down by the player; its explosions ended before the
  // second wave came, and the second wave flew in slots the first had held.
  EXPECT_GE(t.first_wave_gone, 0) << "the first wave's wrecks never left the craft slots";
  EXPECT_GT(t.second_wave_came, t.first_wave_gone) << "the second wave came only after the first was gone";
  EXPECT_GT(t.reused_craft_slots, 0) << "craft slots come back";
  EXPECT_EQ(t.raiders_destroyed, 6);
  EXPECT_EQ(t.player_kills, 6) << "every raider is the player's";
  // More shots than the 16 slots of the player's shots hold, and shots
  // still after the first wave's hits: the slots came back.
  EXPECT_GT(t.shots, 16);
  EXPECT_GT(t.shots_after_first_wave, 0);
  EXPECT_GE(t.hits, 6);
  EXPECT_GT(t.most_effects_live, 0) << "explosions";
  // The raiders in three dimensions, firing and hitting.
  EXPECT_GT(t.ai_pitch_swing, 0x2000) << "no raider climbed or dived";
  EXPECT_GT(t.ai_climb, 20000);
  EXPECT_GT(t.ai_shots, 0);
  EXPECT_GT(t.player_hit, 0);
  EXPECT_GT(t.shots_at_player, 0) << "no raider fired at the player";
  EXPECT_GT(t.shot_hits, 0) << "no raider's shot hit the player";
  EXPECT_GT(t.shot_damage, 0) << "the raiders' hits took nothing off the shields or hull";
  // The goals, not the clock, end the mission.
  ASSERT_GE(t.victory_frame, 0) << "the mission was never complete";
  EXPECT_GT(t.victory_frame, t.second_wave_came);
  EXPECT_TRUE(t.victory_text) << "the mission's own line";
  EXPECT_GE(t.clock_minutes_left, 5);
  EXPECT_EQ(t.failed_shown, 0);
  EXPECT_LT(t.flight_frames, kVictoryFrames) << "the flight ended";
  EXPECT_NE(t.next_scene, 0) << "the shell went on after the flight";
}

INSTANTIATE_TEST_SUITE_P(Modes, FlightVictory, ::testing::ValuesIn(kVictoryModes),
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
// The synthetic cockpit's target display, [left, right) x [top, bottom):
// its box shows while the player has a target.
constexpr int kTargetDisplay[4] = {236, 368, 312, 418};
bool InTheTargetDisplay(int x, int y) {
  return x >= kTargetDisplay[0] && x < kTargetDisplay[1] && y >= kTargetDisplay[2] && y < kTargetDisplay[3];
}

// How many pixels of rows [top, bottom) the modern picture shows otherwise
// than the classic one, the oracle, leaving out those `skip` names; the
// first few in `where`. Within a step a channel: the classic 16-bit picture
// widens its 6-bit green to 8 bits a step off the modern one's (the
// instruments' white reads 255, 254, 255 there, 255, 255, 255 here).
int PartingPixels(const vantis_test::WindowImage& modern, const vantis_test::WindowImage& classic, int top,
                  int bottom, bool (*skip)(int x, int y), std::string* where) {
  int parting = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < 640; ++x) {
      if (skip && skip(x, y)) continue;
      const Rgba m = modern.At(x, y), c = classic.At(x, y);
      if (std::abs(m.r - c.r) <= 1 && std::abs(m.g - c.g) <= 1 && std::abs(m.b - c.b) <= 1) continue;
      if (++parting <= 8)
        *where += " (" + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(m.r) + "," +
                  std::to_string(m.g) + "," + std::to_string(m.b) + " against " + std::to_string(c.r) + "," +
                  std::to_string(c.g) + "," + std::to_string(c.b) + ")";
    }
  return parting;
}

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
  p.panel = image.At(180, 380);
  p.cockpit = std::abs(p.panel.r - p.panel.g) <= 4 && std::abs(p.panel.g - p.panel.b) <= 4 &&
              Brightness(p.panel) > Brightness(p.space) + 150;
  // The panel's grey, but for its instruments (a few readouts and lamps)
  // and the target display, whose box shows once the player has a target.
  int samples = 0, grey = 0;
  for (int y = kWindowBottom; y < kCockpitBottom; y += 5)
    for (int x = 0; x < 640; x += 7)
      if (!InTheTargetDisplay(x, y)) ++samples, grey += Same(image.At(x, y), p.panel);
  p.cockpit = p.cockpit && grey >= samples * 95 / 100;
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

// Frames in which no time passes draw the same picture again; the window
// shows each a little after it was presented: it is read until three reads
// in a row agree. How many reads agreed at the end (3: settled), the last
// read in `out`; `skip` set when no window can be read here.
int SettledWindow(vantis_test::WindowImage* out, std::string* why, bool* skip) {
  vantis_test::WindowImage image;
  int agreeing = 0;
  for (int frame = 0; frame < 30 && agreeing < 3; ++frame) {
    if (!KsApplication_RunFrameAt(0)) break;
    if (!vantis_test::ReadWindow(g_ostrel.window.window, &image, why, skip)) {
      if (*skip) return 0;
      agreeing = 0;
      continue;
    }
    agreeing = !out->pixels.empty() && out->pixels.size() == image.pixels.size() &&
                       std::equal(image.pixels.begin(), image.pixels.end(), out->pixels.begin(),
                                  [](Rgba a, Rgba b) { return Same(a, b); })
                   ? agreeing + 1
                   : 1;
    *out = image;
  }
  return agreeing;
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

  // The window once it has settled.
  vantis_test::WindowImage last;
  std::string why;
  bool skip = false;
  const int agreeing = SettledWindow(&last, &why, &skip);
  if (skip) GTEST_SKIP() << why;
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

namespace {

// The flight in a display mode, read back from the window: what an
// object's drawing adds to the picture around the point it projects to.
class FlightEffectsChain : public FlightChainHost, public ::testing::WithParamInterface<uint16_t> {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(640, 480); }
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
    step_us_ = kStepUs;
    Start(GetParam());
  }
  // The lit pixels within 40 of where object `slot` projects in the
  // picture of one frame, less those of the next frame's picture, for
  // which the object waits behind the player: what drawing it put into the
  // window. -1 when it projects outside the 3D window, ends, or the window
  // does not settle; `skip` set when no window can be read here.
  int DrawnPixelsOf(uint16_t slot, uint16_t player, bool* skip) {
    KsFlightObject& object = g_objectTable[slot];
    if (!RunHostFrame() || object.type == 0) return -1;
    if (Ks_checkobjecteyexyz(slot, g_modelTypeTable[object.type].size) != 1 || g_objectViewZ <= 0) return -1;
    const int x = g_flightVpCenterX + (int)((int64_t)g_objectViewX * g_projScaleInt / g_objectViewZ);
    const int y = g_flightVpCenterY + g_projOffsetY + (int)((int64_t)g_objectViewY * g_projScaleInt / g_objectViewZ);
    if (x < 0 || x >= 640 || y < kWindowTop || y >= kWindowBottom) return -1;
    const int box[4] = {x - 40, x + 40, y - 40, y + 40};
    std::string why;
    vantis_test::WindowImage shown, hidden;
    if (SettledWindow(&shown, &why, skip) != 3) return -1;
    // Behind the player for one step, then back where the step would have
    // taken it.
    const KsFlightObject& me = g_objectTable[player];
    const int32_t at[3] = {object.x, object.y, object.z};
    const int32_t away[3] = {2 * me.x - at[0], 2 * me.y - at[1], 2 * me.z - at[2]};
    object.x = object.prevX = away[0], object.y = object.prevY = away[1], object.z = object.prevZ = away[2];
    const int ran = RunHostFrame();
    if (object.type == 0) return -1;  // it ended in the step
    object.prevX = at[0], object.prevY = at[1], object.prevZ = at[2];
    object.x += at[0] - away[0], object.y += at[1] - away[1], object.z += at[2] - away[2];
    if (!ran || SettledWindow(&hidden, &why, skip) != 3) return -1;
    return Analyse(shown, box).craft - Analyse(hidden, box).craft;
  }
  // Runs host frames until `done` holds, noting in `drawn` the most any
  // frame's drawing of `slot` added to the window (until it is enough).
  template <typename Done>
  bool RunWatching(uint16_t slot, uint16_t player, int* drawn, bool* skip, Done done, int frames) {
    return RunUntil(
        [&] {
          if (done()) return true;
          if (*drawn < kDrawnPixels && !*skip) *drawn = std::max(*drawn, DrawnPixelsOf(slot, player, skip));
          return done();
        },
        frames);
  }
  // More than the few stars a box gains or loses from one frame to the
  // next (the gunsight stays).
  static constexpr int kDrawnPixels = 16;
};


}  // namespace

// In the program's flight: the player's shot on an opponent becomes an
// impact that the picture draws, that steps through its images and ends,
// giving the player's shot slot back; an opponent destroyed ahead of the
// player explodes in its craft slot, is drawn, and its explosion ends,
// leaving the slot free and the group one craft smaller.
TEST_P(FlightEffectsChain, ExplosionsAreDrawnAndEndGivingTheirSlotsBack) {
  ASSERT_TRUE(RunUntilPlayerControl(120)) << "the flight never reached the player";
  ASSERT_NE(anim_typescript(137, nullptr), nullptr) << "the impact's script, built from its loaded set";
  const uint16_t player = g_playerFlightState.slot;
  const int opponent = FirstOpponent();
  ASSERT_LT(player, (uint16_t)FLIGHTOBJ_CRAFT);
  ASSERT_GE(opponent, 0);

  // The flight settles in, then the trigger is held until the first shot
  // flies.
  for (int frame = 0; frame < 30; ++frame) ASSERT_EQ(RunHostFrame(), 1);
  int shot = -1;
  PushKey(SDL_SCANCODE_LCTRL, true);
  RunUntil(
      [&] {
        for (int slot = FLIGHTOBJ_CRAFT; slot < (int)FLIGHTOBJ_SLOTS && shot < 0; ++slot)
          if (g_objectTable[slot].type != 0 && g_objectTable[slot].genus == 5 && g_objectTable[slot].owner == player)
            shot = slot;
        return shot >= 0;
      },
      60);
  PushKey(SDL_SCANCODE_LCTRL, false);
  ASSERT_GE(shot, 0) << "the player's shot is not in flight";
  // The opponent waits where the shot is, so that the shot's next path starts
  // inside it, whatever the frames' lengths and the collision pass's turns.
  KsFlightObject& other = g_objectTable[opponent];
  g_craftTable[opponent].shield[0] = g_craftTable[opponent].shield[1] = 30000;
  ASSERT_TRUE(RunUntil(
      [&] {
        const KsFlightObject& bolt = g_objectTable[shot];
        if (bolt.genus == 13) return true;
        other.x = other.prevX = bolt.x;
        other.y = other.prevY = bolt.y;
        other.z = other.prevZ = bolt.z;
        return false;
      },
      30))
      << "the shot hit";
  EXPECT_EQ(g_objectTable[shot].type, 137);
  // The opponent out of the way: the impact before its nose would hide
  // behind its faces.
  other.x += 100000;
  other.prevX = other.x;
  int drawn = -1;
  bool skip = false;
  ASSERT_TRUE(RunWatching((uint16_t)shot, player, &drawn, &skip, [&] { return g_objectTable[shot].type == 0; }, 120))
      << "the impact never ended";
  if (skip) GTEST_SKIP() << "no window can be read here";
  EXPECT_GE(drawn, kDrawnPixels) << "the impact was drawn";

  const int before = LiveCraftOf(vantis_test::kFlightOpponentGroup);
  const KsFlightObject& me = g_objectTable[player];
  other.x = me.x, other.y = me.y + 6000, other.z = me.z;
  g_craftTable[opponent].craftStatus = 4;
  other.timer = 1;
  ASSERT_TRUE(RunUntil([&] { return other.genus == 13; }, 3)) << "the opponent exploded";
  drawn = -1;
  ASSERT_TRUE(RunWatching((uint16_t)opponent, player, &drawn, &skip, [&] { return other.type == 0; }, 240))
      << "the explosion never ended";
  if (skip) GTEST_SKIP() << "no window can be read here";
  EXPECT_GE(drawn, kDrawnPixels) << "the explosion was drawn";
  EXPECT_EQ(LiveCraftOf(vantis_test::kFlightOpponentGroup), before - 1);
  EXPECT_EQ(KsPort_GetExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, FlightEffectsChain,
                         ::testing::Values(KS_FLIGHT_MODE_640x480x16, KS_FLIGHT_MODE_DIRECT3D),
                         [](const ::testing::TestParamInfo<uint16_t>& info) {
                           return "Mode" + std::to_string(info.param);
                         });

namespace {

// The flight at the player's control in a 640 x 480 window that is read back.
class FlightPlayInWindow : public FlightPlay {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(640, 480); }
};
constexpr int kNowhere[4] = {0, 0, 0, 0};

}  // namespace

// The program's flight lights a craft with the explosions beside it: the
// local-lights option is on, so the picture lights the craft with their
// point lights (read from the window: the craft shows brighter than with the
// option off), and the captured view says so to the modern renderer.
TEST_F(FlightPlayInWindow, ExplosionsLightTheCraftBesideThem) {
  const std::vector<uint16_t> opponents = Opponents();
  ASSERT_GE(opponents.size(), 2u);
  EXPECT_EQ(g_localLightsLevel, 1);
  ASSERT_EQ(KS_RENDER_FLIGHT(make_local_lights), Ks_MakeLocalLights) << "the renderer's lights too";
  // One opponent ahead in view; the other explodes beside it.
  const uint16_t lit = opponents[0], exploding = opponents[1];
  g_craftTable[exploding].craftStatus = 4;
  g_objectTable[exploding].timer = 1;
  ASSERT_TRUE(RunUntil([&] {
    PlaceAhead(lit, 1500, 0);
    if (g_objectTable[exploding].genus != 13) PlaceAhead(exploding, 1500, 300);
    return g_objectTable[exploding].genus == 13;
  }, 30)) << "it exploded";
  PlaceAhead(lit, 1500, 0);
  ASSERT_EQ(Ks_checkobjecteyexyz(lit, g_modelTypeTable[g_objectTable[lit].type].size), 1);
  ASSERT_GT(g_objectViewZ, 0);
  const int x = g_flightVpCenterX + (int)((int64_t)g_objectViewX * g_projScaleInt / g_objectViewZ);
  const int y = g_flightVpCenterY + g_projOffsetY + (int)((int64_t)g_objectViewY * g_projScaleInt / g_objectViewZ);
  ASSERT_TRUE(x >= 20 && x < 620 && y >= kWindowTop + 20 && y < kWindowBottom - 20) << x << ", " << y;
  long brightness[2] = {};
  bool skip = false;
  for (int level : {0, 1}) {
    // A frame drawn with the option so (frames in which no time passes show
    // the last picture again), then the window read.
    g_localLightsLevel = level;
    PlaceAhead(lit, 1500, 0);
    ASSERT_EQ(RunHostFrame(), 1);
    vantis_test::WindowImage image;
    std::string why;
    const int settled = SettledWindow(&image, &why, &skip);
    if (skip) break;
    ASSERT_EQ(settled, 3) << why;
    const Rgba space = Analyse(image, kNowhere).space;
    for (int v = y - 20; v <= y + 20; ++v)
      for (int u = x - 20; u <= x + 20; ++u)
        if (!Same(image.At(u, v), space)) brightness[level] += Brightness(image.At(u, v));
  }
  g_localLightsLevel = 1;
  if (skip) GTEST_SKIP() << "no window can be read here";
  EXPECT_GT(brightness[0], 0) << "the craft is drawn";
  EXPECT_GT(brightness[1], brightness[0]) << "no craft was lit by the explosion";
  KsRenderAppearance appearance;
  KsRenderCamera_Appearance(&appearance);
  EXPECT_EQ(appearance.local_lights_level, 1);
}

namespace {

// The flight with the shipped configuration and no controller, stepped by
// the program's clock at 30 frames a second: what a player with a keyboard
// alone meets.
class FlightKeyboard : public FlightChainHost {
 protected:
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    Start(KS_FLIGHT_MODE_640x480x16);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(RunUntilPlayerControl(120)) << "the flight never reached the player";
    // The first frame under control restarts the clock and takes no input.
    Run(2);
    slot_ = g_playerFlightState.slot;
    ASSERT_LT(slot_, (uint16_t)FLIGHTOBJ_CRAFT);
  }
  static void Run(int frames) {
    for (int frame = 0; frame < frames; ++frame) ASSERT_EQ(KsApplication_RunFrameAt(kStepUs), 1);
  }
  // How far (in angle units) the player's heading and pitch move while
  // `key` is held for `frames` frames.
  void Hold(SDL_Scancode key, int frames, int* heading, int* pitch) {
    const KsFlightObject& player = g_objectTable[slot_];
    const uint16_t heading0 = player.heading, pitch0 = player.pitch;
    vantis_test::PushKeyEvent(key, true);
    Run(frames);
    vantis_test::PushKeyEvent(key, false);
    Run(1);
    *heading = (int16_t)(uint16_t)(player.heading - heading0);
    *pitch = (int16_t)(uint16_t)(player.pitch - pitch0);
  }
  uint16_t slot_ = 0;
};

}  // namespace

// The arrow keys steer the craft with the default bindings: left and right
// turn it to either side, up and down pitch it.
TEST_F(FlightKeyboard, TheArrowKeysSteerTheCraft) {
  int heading = 0, pitch = 0;
  Hold(SDL_SCANCODE_LEFT, 15, &heading, &pitch);
  const int left = heading;
  EXPECT_GT(std::abs(left), 200) << "the left arrow turns the craft";
  Hold(SDL_SCANCODE_RIGHT, 15, &heading, &pitch);
  EXPECT_GT(std::abs(heading), 200) << "the right arrow turns the craft";
  EXPECT_TRUE((left > 0) != (heading > 0)) << "the other way: " << left << " then " << heading;
  int up = 0, down = 0;
  Hold(SDL_SCANCODE_UP, 15, &heading, &up);
  Hold(SDL_SCANCODE_DOWN, 15, &heading, &down);
  EXPECT_GT(std::abs(up), 200) << "the up arrow pitches the craft";
  EXPECT_GT(std::abs(down), 200) << "the down arrow pitches the craft";
  EXPECT_TRUE((up > 0) != (down > 0)) << "the other way: " << up << " then " << down;
}

// Ctrl+E ejects the player: the ejection's fate is the flight's result, the
// empty craft explodes a few seconds later and the flight ends by itself,
// without another key.
TEST_F(FlightKeyboard, EjectingEndsTheFlight) {
  vantis_test::PushKeyEvent(SDL_SCANCODE_LCTRL, true, SDL_KMOD_LCTRL);
  vantis_test::PushKeyEvent(SDL_SCANCODE_E, true, SDL_KMOD_LCTRL);
  vantis_test::PushKeyEvent(SDL_SCANCODE_E, false, SDL_KMOD_LCTRL);
  vantis_test::PushKeyEvent(SDL_SCANCODE_LCTRL, false);
  Run(2);
  ASSERT_EQ(g_playerFlightState.ejected, 1) << "Ctrl+E ejects";
  const uint8_t fate = g_missionRuntimeState.flightEndState;
  EXPECT_TRUE(fate == 1 || fate == 2) << (int)fate;
  // The craft's timer runs at most six seconds, and its explosion a few more.
  int frames = 0;
  while (KsFlightSim_IsActive() && frames < 30 * 20 && KsApplication_RunFrameAt(kStepUs)) ++frames;
  EXPECT_EQ(KsFlightSim_IsActive(), 0) << "the flight goes on " << frames << " frames after ejecting";
  EXPECT_EQ(g_shellMissionOutcome, fate + 1) << "the front end takes the ejection's fate (its outcomes count from 1)";
}

namespace {

// A damaged mission at the flight's start: the header counts 17 flight
// groups, one more than a mission holds.
vantis_test::MissionFile DamagedMission() {
  vantis_test::MissionFile mission = vantis_test::FlightMission();
  mission.group_count = 17;
  return mission;
}

class FlightDamagedMission : public FlightChainHost {
 protected:
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    Start(KS_FLIGHT_MODE_640x480x16, DamagedMission());
  }
};

}  // namespace

// A damaged mission does not end the program: the flight does not start,
// an error box names the mission by its path in the installation folder,
// and the player goes back to the briefing room the launch came from (this
// host launches a tour mission), the run going on.
TEST_F(FlightDamagedMission, TheFailureIsShownInABoxAndThePlayerGoesBack) {
  vantis_test::LogCapture log;
  for (int i = 0; i < 600 && boxes_.boxes().empty(); ++i) ASSERT_TRUE(KsApplication_RunFrame());
  ASSERT_EQ(boxes_.boxes().size(), 1u) << "one box";
  const auto& box = boxes_.boxes().back();
  EXPECT_EQ(box.flags, (uint32_t)SDL_MESSAGEBOX_ERROR);
  EXPECT_EQ(box.title, "Vantis");
  const std::string path = dir_.Path("ks98") + "/" + vantis_test::kFlightMissionPath;
  EXPECT_EQ(box.text.rfind(path + "\n", 0), 0u) << box.text;
  EXPECT_NE(box.text.find("Back to the briefing room."), std::string::npos) << box.text;
  EXPECT_TRUE(log.Contains("ks.flight: Mission " + path + ": ")) << "the log names the same file";
  for (int i = 0; i < 300 && shellext_Get_Cur_Scene() != 112; ++i) ASSERT_TRUE(KsApplication_RunFrame());
  EXPECT_EQ(shellext_Get_Cur_Scene(), 112);
  EXPECT_FALSE(KsFlightSim_IsActive());
  EXPECT_EQ(KsRun_ExitCode(), 0);
}

namespace {

// A recorded flight and its film played back: the object tables after each
// simulated frame, live and in the replay.
constexpr int kFilmFrames = 2000;
constexpr const char* kFilmName = "FLIGHT1";
void (*g_filmEngineLoop)(void) = nullptr;
std::vector<uint64_t> g_filmTables;
bool g_filmHashing = false;
size_t g_filmFrames = kFilmFrames;  // the frames hashed, live and in the replay
// With the modern renderer: the world as the capture hands it to that
// renderer, after each simulated frame.
std::vector<uint64_t> g_filmWorlds;
bool g_filmWorldHashing = false;

// The flight's object tables without what only the picture writes: the
// craft's positions in eye space are those of the view drawn last, and the
// objects' cached direction and orientation rows are filled for the objects
// that view drew (the flight recomputes them when they are stale). Live that
// view is the cockpit's, in the film the replay camera's.
uint64_t FilmTablesHash() {
  static KsFlightObject objects[FLIGHTOBJ_SLOTS];
  static KsCraftState crafts[FLIGHTOBJ_CRAFT];
  std::memcpy(objects, g_objectTable, sizeof objects);
  std::memcpy(crafts, g_craftTable, sizeof crafts);
  for (KsFlightObject& o : objects) {
    o.moveStale = o.orientStale = 0;
    o.moveX = o.moveY = o.moveZ = 0;
    o.forwardX = o.forwardY = o.forwardZ = o.axis2X = o.axis2Y = o.axis2Z = o.axis3X = o.axis3Y = o.axis3Z = 0;
  }
  for (KsCraftState& craft : crafts) craft.eyeX = craft.eyeY = craft.eyeZ = 0;
  uint64_t hash = Fold(kHashStart, objects, sizeof objects);
  hash = Fold(hash, crafts, sizeof crafts);
  return Fold(hash, &g_playerFlightState, sizeof g_playerFlightState);
}

// The world the modern renderer draws, as the capture records it from the
// flight's tables for that renderer: every object and mission object with
// its place, angles, kind and craft pose, the hyperspace state and the
// surface mode. Left out is what depends on the view rather than the
// flight: the camera and the cockpit, the orientation rows and their stale
// flag (the cached rows FilmTablesHash leaves out), and the generation half
// of each render id (it counts the slot's reuses since the program started,
// and the film's flight starts from the recording's first frame in a program
// that has made fewer). The sky's and the special world's capture register
// assets with the renderer and are not repeated here.
uint64_t FilmWorldHash() {
  static KsRenderSnapshot view;
  view.object_count = view.pose_count = 0;
  EXPECT_EQ(KsRenderObjects_Capture(&view), 1);
  uint64_t hash = kHashStart;
  for (uint32_t i = 0; i < view.object_count; ++i) {
    KsRenderObject object = view.objects[i];
    object.id >>= 32;
    std::memset(object.orientation, 0, sizeof object.orientation);
    object.matrix_stale = 0;
    hash = Fold(hash, &object, sizeof object);
  }
  hash = Fold(hash, view.poses, view.pose_count * sizeof view.poses[0]);
  hash = Fold(hash, &view.sky.hyperspace_state, sizeof view.sky.hyperspace_state);
  return Fold(hash, &view.world.surface_mode, sizeof view.world.surface_mode);
}

// Every simulated frame ends with the player's engine hum: the tables are
// complete there, live and in the replay. Live, the frames hashed are the
// recorded ones from the first (the frame in which the camera started);
// in the replay, the played ones.
void HashingEngineLoop() {
  if (g_filmHashing && (g_ReplayRecording || g_replayviewmode) && g_filmTables.size() < g_filmFrames) {
    g_filmTables.push_back(FilmTablesHash());
    if (g_filmWorldHashing) g_filmWorlds.push_back(FilmWorldHash());
  }
  if (g_filmEngineLoop) g_filmEngineLoop();
}

class FlightFilm : public FlightBattle {
 protected:
  void HashFrames() {
    KsFlightFrameServices frame = *KsFlightFrame_Services();
    g_filmEngineLoop = frame.update_engine_loop;
    frame.update_engine_loop = HashingEngineLoop;
    KsFlightFrame_SetServices(&frame);
    g_filmTables.clear();
    g_filmWorlds.clear();
    g_filmHashing = false;
    g_filmFrames = frames_;
  }
  // A key pressed in one host frame and let go in the next.
  void Tap(SDL_Scancode key) {
    PushKey(key, true);
    KsApplication_RunFrameAt(kStepUs);
    PushKey(key, false);
    KsApplication_RunFrameAt(kStepUs);
  }
  // The replay screen's first key after the switch from the flight's keys
  // to the menus' may go with the switch: a key tapped until it acts.
  template <typename Done>
  bool TapUntil(SDL_Scancode key, Done done) {
    for (int i = 0; i < 3 && !done(); ++i) Tap(key);
    return done();
  }
  // Runs host frames until `done`, the autopilot flying while the player
  // has the craft; whether `done` held.
  template <typename Done>
  bool FlyUntil(Done done, int frames, Autopilot* pilot) {
    for (int host = 0; host < frames; ++host) {
      if (done()) return true;
      if (pilot && KsFlightSim_IsPlayerControl()) pilot->Step(controllers_, pad_);
      if (!KsApplication_RunFrameAt(kStepUs)) return done();
      if (modern_renderer_ && g_filmHashing) {
        KsRemasterStatus status;
        KsRemaster_Status(&status);
        modern_frames_ += status.scene_ok && status.flight_view && status.blend_value == 1.0f;
      }
    }
    return done();
  }
  // The flight the films are recorded in and played from: the 1998
  // installation, or with ks94_ set (a DOS flight) that one as well.
  virtual void StartFilmFlight() {
    Start(GetParam(), vantis_test::FlightBattleMission(), user_config_, ks94_.files().empty() ? nullptr : &ks94_);
  }
  size_t frames_ = kFilmFrames;  // the film's frames compared
  bool quick_typist_ = false;    // the film's name and Enter typed within one host frame
  int modern_frames_ = 0;        // host frames the modern renderer drew the flight alone while hashing
  std::vector<uint64_t> live_worlds_, replay_worlds_;

  // In the replay view's camera panel: "S", the film's name typed in lower
  // case, Enter, a key a frame, or as a quick typist types, every key (its
  // letter reported as text too) and Enter a few milliseconds apart, all
  // before the next host frame runs. The film is then in the player's folder
  // under the typed name.
  void SaveUnderTypedName() {
    EXPECT_TRUE(TapUntil(SDL_SCANCODE_S, [] { return KsReplayInput_IsSavePending() != 0; })) << "the save starts";
    const std::pair<SDL_Scancode, const char*> name[] = {
        {SDL_SCANCODE_F, "f"}, {SDL_SCANCODE_L, "l"}, {SDL_SCANCODE_I, "i"}, {SDL_SCANCODE_G, "g"},
        {SDL_SCANCODE_H, "h"}, {SDL_SCANCODE_T, "t"}, {SDL_SCANCODE_1, "1"}, {SDL_SCANCODE_RETURN, nullptr}};
    for (const auto& [key, text] : name) {
      if (!quick_typist_) {
        Tap(key);
        continue;
      }
      PushKey(key, true);
      if (text) vantis_test::TypeText(text);
      PushKey(key, false);
      SDL_Delay(3);
    }
    EXPECT_TRUE(FlyUntil([] { return KsReplayInput_IsSavePending() == 0; }, 30, nullptr)) << "the save ends";
    EXPECT_STREQ(g_ReplayClipName, kFilmName) << KsReplayFormat_Error();
    EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, (std::string(kFilmName) + ".clp").c_str()), 1)
        << "the film's file in the user folder is named with every key typed, in order";
  }
  // The player records the flight from its first frames under the
  // autopilot, opens the film viewer, saves the recording as FLIGHT1 and
  // goes back to the flight. The tables of the recorded frames, and the
  // film's bytes.
  std::vector<uint64_t> RecordAndSave(std::string* film) {
    g_flightScene = 3;
    StartFilmFlight();
    if (HasFatalFailure()) return {};
    HashFrames();
    Autopilot pilot;
    EXPECT_TRUE(FlyUntil([] { return KsFlightSim_IsPlayerControl() != 0; }, 600, nullptr)) << "the flight starts";
    // The camera's key alone (the autopilot's keys would take its frame),
    // once the flight's keys are the player's.
    FlyUntil([] { return false; }, 10, nullptr);
    g_filmHashing = true;
    Tap(SDL_SCANCODE_C);
    EXPECT_EQ(g_ReplayRecording, 1) << "the camera starts";
    EXPECT_EQ(g_hudElementStateCache[33], 1) << "the cockpit's recording lamp is lit";
    EXPECT_TRUE(FlyUntil([] { return g_filmTables.size() >= g_filmFrames; }, frames_ + 400, &pilot));
    g_filmHashing = false;
    std::vector<uint64_t> tables = g_filmTables;
    live_worlds_ = g_filmWorlds;
    controllers_.SetAxis(pad_, SDL_GAMEPAD_AXIS_LEFTX, 0);
    controllers_.SetAxis(pad_, SDL_GAMEPAD_AXIS_LEFTY, 0);
    PushKey(SDL_SCANCODE_LCTRL, false);
    KsApplication_RunFrameAt(kStepUs);
    EXPECT_GT(g_ReplayFrameCount, (uint32_t)frames_);
    Tap(SDL_SCANCODE_V);
    EXPECT_TRUE(FlyUntil([] { return KsReplayScreen_Open() != 0; }, 30, nullptr)) << "the viewer opens its screen";
    EXPECT_STREQ(g_ReplayClipName, "UNTITLED");
    SaveUnderTypedName();
    Tap(SDL_SCANCODE_E);
    EXPECT_TRUE(FlyUntil([] { return KsReplayViewer_Open() == 0; }, 30, nullptr)) << "the viewer closes";
    EXPECT_TRUE(FlyUntil([] { return KsFlightSim_IsPlayerControl() != 0; }, 30, nullptr)) << "the flight goes on";
    EXPECT_EQ(KsRun_ExitCode(), 0);
    const std::string path = std::string(kFilmName) + ".clp";
    OstrelVfsFile* file = KsStorage_Open(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << "the film is saved";
    if (file) {
      const long length = KsFile_Length(file);
      film->assign(length > 0 ? (size_t)length : 0, '\0');
      EXPECT_EQ(KsFile_Read(film->data(), 1, film->size(), file), film->size());
      KsFile_Close(file);
    }
    // The recording's work files served the flight; once the game ends the
    // user folder keeps the film and none of them.
    const char* const work_files[] = {"+start.rpy", "+savegame.rpy", "+rpybuff.tmp", "input.spl"};
    EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, "+start.rpy"), 1) << "the camera's start checkpoint";
    EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, "+savegame.rpy"), 1) << "the viewer's checkpoint of the live flight";
    StopLinkedGame();
    for (const char* name : work_files) EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, name), 0) << name << " is left";
    EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, path.c_str()), 1) << "the film stays";
    return tables;
  }

  // The program again: the film room lists the film, the pilot plays it
  // and presses "P" on the film panel. The tables of the played frames.
  std::vector<uint64_t> PlayBack(const std::string& film) {
    g_flightScene = 350;
    StartFilmFlight();
    if (HasFatalFailure()) return {};
    const std::string path = std::string(kFilmName) + ".clp";
    EXPECT_EQ(KsStorage_WriteAtomic(path.c_str(), film.data(), film.size()), 1);
    EXPECT_EQ(FilmView_ReadListing(), 1);
    EXPECT_STREQ(FilmView_Entry(0) ? FilmView_Entry(0)->name : "", kFilmName) << "the film room lists the film";
    std::snprintf(g_ReplayClipName, sizeof g_ReplayClipName, "%s", kFilmName);
    HashFrames();
    EXPECT_TRUE(FlyUntil([] { return KsReplayScreen_Open() != 0; }, 600, nullptr)) << "the film's replay screen opens";
    EXPECT_EQ(replay_CameraPanel(), 0) << "the film panel";
    g_filmHashing = true;
    EXPECT_TRUE(TapUntil(SDL_SCANCODE_P, [] { return g_ReplayPlaybackActive != 0; })) << "the film plays";
    EXPECT_TRUE(FlyUntil([] { return g_filmTables.size() >= g_filmFrames; }, 3 * frames_, nullptr));
    g_filmHashing = false;
    EXPECT_GE(g_ReplayPlaybackFrameIndex, (uint32_t)frames_) << "every frame took its record";
    EXPECT_EQ(KsRun_ExitCode(), 0);
    replay_worlds_ = g_filmWorlds;
    StopLinkedGame();
    return g_filmTables;
  }

  // The flight recorded and saved, the film played back from the film room,
  // and the played frames' tables compared with the recorded ones, frame for
  // frame.
  void RecordAndPlayBack(std::string* film, std::vector<uint64_t>* live, std::vector<uint64_t>* replay) {
    *live = RecordAndSave(film);
    if (HasFatalFailure()) return;
    ASSERT_EQ(live->size(), (size_t)kFilmFrames);
    ASSERT_NE(live->front(), live->back()) << "the flight moves";
    *replay = PlayBack(*film);
    if (HasFatalFailure()) return;
    ASSERT_EQ(replay->size(), (size_t)kFilmFrames);
    for (size_t f = 0; f < live->size(); ++f) {
      ASSERT_EQ((*replay)[f], (*live)[f]) << "the replay parts from the flight at frame " << f;
    }
  }
};

}  // namespace

// The recording, saving, listing and playing do not depend on the display
// mode: one mode (the 8-bit one) flies them, and its film is compared frame
// for frame there. The frame-for-frame comparison is the one the display
// modes must each pass: the other modes' films pass it here.
class FlightFilmFrames : public FlightFilm {};

// A flight of the installation is recorded under the autopilot, saved from
// the film viewer under a name typed in lower case, listed in the film room
// and played back from it: the film's 2,000 first frames play, each taking
// its record, frame for frame as FlightFilmFrames judges it (one flight
// serves both judgements in this mode).
TEST_P(FlightFilm, AFlightIsRecordedSavedListedAndPlayedBack) {
  std::string film;
  std::vector<uint64_t> live, replay;
  RecordAndPlayBack(&film, &live, &replay);
  if (HasFatalFailure()) return;
  ASSERT_GT(film.size(), 24 + (size_t)kFilmFrames * KS_REPLAY_RECORD_BYTES) << "the film holds the recorded frames";
  EXPECT_NE(replay.front(), replay.back()) << "the film's flight moves";
}

// The same flight, replayed, leaves the object tables as the live flight
// left them after each of its 2,000 first recorded frames (what only the
// picture writes aside, see FilmTablesHash): the film's flight starts from
// the recording's start state and each frame takes its record (checked in
// RecordAndPlayBack). Under the sanitizers two 2,000-frame flights cost
// minutes (six for the Direct3D mode on the software GPU driver), so that
// build flies the 16-bit mode alone here (the 8-bit film runs there in
// FlightFilm); the release build flies every mode.
TEST_P(FlightFilmFrames, AFilmPlaysBackTheRecordedFlightFrameForFrame) {
#if defined(__SANITIZE_ADDRESS__)
  if (GetParam() != KS_FLIGHT_MODE_640x480x16) GTEST_SKIP() << "the release build flies this mode's film";
#endif
  std::string film;
  std::vector<uint64_t> live, replay;
  RecordAndPlayBack(&film, &live, &replay);
}

static std::string FilmModeName(const ::testing::TestParamInfo<uint16_t>& info) {
  return "Mode" + std::to_string(info.param);
}
INSTANTIATE_TEST_SUITE_P(Modes, FlightFilm, ::testing::Values(KS_FLIGHT_MODE_640x480), FilmModeName);
// The 8-bit mode's film is compared frame for frame in FlightFilm.
INSTANTIATE_TEST_SUITE_P(Modes, FlightFilmFrames, ::testing::Values(KS_FLIGHT_MODE_640x480x16, KS_FLIGHT_MODE_DIRECT3D),
                         FilmModeName);

namespace {

// The film played with the modern flight renderer drawing beside the
// classic picture, as the player starts in modern output; the release build
// flies the recorded flight in modern output too. Lavapipe draws each frame
// a second time: 60 frames in the sanitizer build, 600 in the release build
// (FlightFilm and FlightFilmFrames compare 2,000 in every display mode there).
class FlightFilmModern : public FlightFilm {
 protected:
  void SetUp() override {
    // Temporal upscaling, multisampling, ambient occlusion and shadows off:
    // the software GPU's speed (the other program tests of the modern
    // renderer set the upscaling off too).
    user_config_ =
        "version: 1\nrender:\n  msaa_samples: 1\n  temporal_upscaling:\n    mode: \"off\"\n"
        "  ssao:\n    quality: 0\n  shadows:\n    mode: \"off\"\n";
#if defined(__SANITIZE_ADDRESS__)
    frames_ = 60;
#else
    frames_ = 600;
    modern_renderer_ = true;
#endif
    g_filmWorldHashing = true;
    FlightFilm::SetUp();
  }
  void TearDown() override {
    g_filmWorldHashing = false;
    FlightFilm::TearDown();
  }
};

}  // namespace

// A flight recorded in modern output, saved, and played back from the film
// room in modern output: every played frame leaves the object tables and
// the world the capture hands the modern renderer as the live frame did,
// and the modern renderer draws the film's flight.
TEST_P(FlightFilmModern, AFilmPlaysBackInModernOutputFrameForFrame) {
  std::string film;
  const std::vector<uint64_t> live = RecordAndSave(&film);
  if (HasFatalFailure()) return;
  ASSERT_EQ(live.size(), frames_);
  ASSERT_EQ(live_worlds_.size(), frames_);
  ASSERT_NE(live_worlds_.front(), live_worlds_.back()) << "the world moves";
  if (modern_renderer_) {
    EXPECT_GT(modern_frames_, (int)frames_ / 2) << "the live flight drawn in modern output";
  }
  modern_renderer_ = true;
  modern_frames_ = 0;
  const std::vector<uint64_t> replay = PlayBack(film);
  if (HasFatalFailure()) return;
  ASSERT_EQ(replay.size(), frames_);
  ASSERT_EQ(replay_worlds_.size(), frames_);
  for (size_t f = 0; f < live.size(); ++f) {
    ASSERT_EQ(replay[f], live[f]) << "the replay's tables part from the flight at frame " << f;
    ASSERT_EQ(replay_worlds_[f], live_worlds_[f]) << "the replay's world parts from the flight at frame " << f;
  }
  EXPECT_GT(modern_frames_, (int)frames_ / 2) << "the film drawn in modern output";
}

INSTANTIATE_TEST_SUITE_P(Modes, FlightFilmModern, ::testing::Values(KS_FLIGHT_MODE_640x480x16), FilmModeName);

namespace {

// The player's films, chosen where the player chooses them: a flight is
// recorded and saved under a typed name, and the film room, opened as the
// front end opens it, lists it; the player picks it with the keyboard alone
// or with the mouse, and the film plays the recorded flight. The room's
// choice is all that names the film: the name left by the save is put back
// to the program's first value before the room opens.
KsFrontendHooks g_frontHooks = {};

class PlayerFilms : public FlightFilm {
 protected:
  // The DOS edition: the DOS front end and the DOS flight of the 1994
  // installation. The front end's first scene hands over at once, as the
  // 1998 front end's registration does for the program tests, to the flight
  // or to the film room; the film room is the DOS front end's own.
  // A 1993 flight is served by the 1994 front end (the 1993 edition has
  // none of its own): both installations, the flight set to 1993.
  void UseDosEdition(KsEditionId flight = KS_EDITION_94) {
    const bool ks93 = flight == KS_EDITION_93;
    user_config_ = std::string("version: 1\nfrontend:\n  version: \"ks94\"\nflight:\n  version: \"") +
                   (ks93 ? "ks93" : "ks94") + "\"\n";
    ks94_ = vantis_test::Ks94GameInstallation(vantis_test::FlightBattleMission());
    if (ks93) ks93_ = vantis_test::Ks93GameInstallation(vantis_test::FlightBattleMission());
    dos_ = true;
    edition_ = flight;
  }
  void StartFilmFlight() override {
    Start(GetParam(), vantis_test::FlightBattleMission(), user_config_, ks94_.files().empty() ? nullptr : &ks94_,
          ks93_.files().empty() ? nullptr : &ks93_);
    if (!dos_ || HasFatalFailure()) return;
    ASSERT_TRUE(KsProfile_DosFrontend());
    g_frontHooks = *KsFrontend_Hooks();
    KsFrontendHooks hooks = g_frontHooks;
    hooks.dos_open_scene = [](int scene, ShellContext* shell) {
      const bool flight = (scene >= 2 && scene <= 4) || scene == 350 || scene == 351;
      const bool inflight_menus = scene >= 360 && scene <= 362;
      if (!flight && !inflight_menus && scene != 90 && KsFrontend_SceneEntry(KS_SCENE_REGISTER)) {
        KsFrontend_SceneEntry(KS_SCENE_REGISTER)(shell);
        return 1;
      }
      return g_frontHooks.dos_open_scene(scene, shell);
    };
    KsFrontend_SetHooks(&hooks);
  }
  bool dos_ = false;
  KsEditionId edition_ = KS_EDITION_98;  // the flight's
  // The window the picture tests read back is the picture's own size.
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(640, 480); }
  void SetUp() override {
    frames_ = kPlayerFilmFrames;
    FlightFilm::SetUp();
    if (HasFatalFailure()) return;
    vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
  }
  void TearDown() override {
    g_filmWorldHashing = false;
    FlightFilm::TearDown();
  }
  // The settled window (above), or false (a failure unless `skip`).
  bool SettledWindow(vantis_test::WindowImage* out, bool* skip) {
    std::string why;
    const int agreeing = ::SettledWindow(out, &why, skip);
    if (*skip) return false;
    EXPECT_EQ(agreeing, 3) << "the window does not settle; " << why;
    return agreeing == 3 && out->width == 640 && out->height == 480;
  }
  // The live flight as the window shows it: its cockpit, and the lit points
  // of its 3D window (stars and craft alike).
  FlightPicture LiveFlightPicture(bool* skip) {
    vantis_test::WindowImage image;
    if (!SettledWindow(&image, skip)) return {};
    const int nowhere[4] = {0, 0, 0, 0};
    return Analyse(image, nowhere);
  }
  // The player's flight up to the point the player has the craft, the
  // picture then, and the view the flight is drawn into.
  struct FlightView {
    uint16_t width = 0, height = 0;
    int32_t offset = 0;
    uint8_t panel_view = 0;
    bool operator==(const FlightView&) const = default;
  };
  static FlightView CurrentView() {
    return {g_flightVpWidth, g_flightVpHeight, g_flightVpBaseOffset, g_flightCamera.panelView};
  }
  // The cockpit view the captured HUD shows (both editions, classic and
  // modern pictures alike are drawn from it): its view and viewport.
  static std::vector<int32_t> HudView() {
    const KsRenderSnapshot* view = KsRenderSnapshot_Current();
    if (!view) return {};
    const KsRenderHud& hud = view->hud;
    return {hud.view_number, hud.panel_view, hud.viewport_x, hud.viewport_y, hud.viewport_width, hud.viewport_height};
  }
  void ExpectTheFlightBackWhole(const FlightPicture& before, const FlightView& view_before, bool* skip) {
    EXPECT_EQ(CurrentView().width, view_before.width) << "the flight's view is the cockpit's again";
    EXPECT_EQ(CurrentView().height, view_before.height);
    EXPECT_EQ(CurrentView().offset, view_before.offset);
    EXPECT_EQ(CurrentView().panel_view, view_before.panel_view);
    const FlightPicture after = LiveFlightPicture(skip);
    if (*skip) return;
    EXPECT_TRUE(after.cockpit) << "the cockpit, not the panel: " << (int)after.panel.r << "," << (int)after.panel.g
                               << "," << (int)after.panel.b;
    EXPECT_TRUE(Same(after.panel, before.panel)) << "the cockpit's colour";
    EXPECT_TRUE(Same(after.space, before.space)) << "space";
    EXPECT_GT(after.stars, before.stars / 3) << "the stars and craft (" << before.stars << " before)";
  }
  // The record count in a film's header.
  static uint32_t RecordCount(const std::string& film) {
    return (uint32_t)(uint8_t)film[12] | (uint32_t)(uint8_t)film[13] << 8 | (uint32_t)(uint8_t)film[14] << 16 |
           (uint32_t)(uint8_t)film[15] << 24;
  }
  // The film room, and the list up with the film listed. With `others`, two
  // more films are listed around it (the list is in name order): FLIGHT0
  // before it and FLIGHT2 after it, each the same flight cut to a third of
  // its records (the header's count with them), so that a film played in
  // its place is named otherwise and ends before the frames compared.
  void OpenFilmRoom(const std::string& film, bool others = false) {
    g_flightScene = 90;
    std::snprintf(g_ReplayClipName, sizeof g_ReplayClipName, "test");
    StartFilmFlight();
    if (HasFatalFailure()) return;
    const std::string path = std::string(kFilmName) + ".clp";
    ASSERT_EQ(KsStorage_WriteAtomic(path.c_str(), film.data(), film.size()), 1);
    if (others) {
      ASSERT_GT(film.size(), (size_t)KS_REPLAY_HEADER_BYTES);
      const uint32_t count = RecordCount(film);
      const uint32_t kept = (uint32_t)frames_ / 3;
      ASSERT_GT(count, kept);
      std::string cut = film.substr(0, film.size() - (size_t)(count - kept) * KS_REPLAY_RECORD_BYTES);
      for (int i = 0; i < 4; ++i) cut[12 + (size_t)i] = (char)(kept >> (8 * i));
      for (const char* name : {"FLIGHT0.clp", "FLIGHT2.clp"})
        ASSERT_EQ(KsStorage_WriteAtomic(name, cut.data(), cut.size()), 1);
    }
    HashFrames();
    ASSERT_TRUE(FlyUntil([] { return KsFilmView_IsFileDialogActive() != 0; }, 300, nullptr)) << "the list opens";
    FlyUntil([] { return false; }, 5, nullptr);  // drawn, and taking input
    ASSERT_EQ(g_filmviewEntryCount, others ? 3 : 1);
    EXPECT_STREQ(g_filmviewSelectedName, others ? "FLIGHT0" : kFilmName) << "the list opens on its first film";
    EXPECT_EQ(xview_Get_View_Update_Function() == Dos94_filmview_end_View, dos_) << "the edition's own film room";
  }
  // From the film's replay screen: "P", and the played frames' tables.
  std::vector<uint64_t> PlayChosenFilm() {
    EXPECT_TRUE(FlyUntil([] { return KsReplayScreen_Open() != 0; }, 600, nullptr)) << "the film's replay screen opens";
    EXPECT_STREQ(g_ReplayClipName, kFilmName) << "the room's choice is the film played";
    EXPECT_EQ(replay_CameraPanel(), 0) << "the film panel";
    EXPECT_EQ(KsFlightTypes_Selected(), edition_) << "the edition's own flight";
    g_filmHashing = true;
    EXPECT_TRUE(TapUntil(SDL_SCANCODE_P, [] { return g_ReplayPlaybackActive != 0; })) << "the film plays";
    EXPECT_TRUE(FlyUntil([] { return g_filmTables.size() >= g_filmFrames; }, 3 * (int)frames_, nullptr));
    g_filmHashing = false;
    EXPECT_EQ(KsRun_ExitCode(), 0);
    StopLinkedGame();
    return g_filmTables;
  }
  void ExpectTheRecordedFlight(const std::vector<uint64_t>& live, const std::vector<uint64_t>& replay) {
    ASSERT_EQ(live.size(), frames_);
    ASSERT_NE(live.front(), live.back()) << "the flight moves";
    ASSERT_EQ(replay.size(), frames_);
    for (size_t f = 0; f < live.size(); ++f)
      ASSERT_EQ(replay[f], live[f]) << "the film parts from the recorded flight at frame " << f;
  }
  // A film recorded and saved whose record 100 has `value` at byte `field`
  // (header and state pass), chosen in the film room and played: the replay
  // plays up to the record, stops, one box names the file and says `why`,
  // and the player is back in the edition's film room.
  void PlayDamagedFilm(size_t field, uint8_t value, const char* why) {
    std::string film;
    RecordAndSave(&film);
    if (HasFatalFailure()) return;
    ASSERT_GT(film.size(), (size_t)KS_REPLAY_HEADER_BYTES);
    const uint32_t count = RecordCount(film);
    ASSERT_GT(count, 100u);
    film[film.size() - (size_t)(count - 100) * KS_REPLAY_RECORD_BYTES + field] = (char)value;
    OpenFilmRoom(film);
    if (HasFatalFailure()) return;
    Tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(FlyUntil([] { return KsReplayScreen_Open() != 0; }, 600, nullptr)) << "the film's replay screen opens";
    EXPECT_TRUE(TapUntil(SDL_SCANCODE_P, [] { return g_ReplayPlaybackActive != 0; })) << "the film plays";
    EXPECT_TRUE(FlyUntil([] { return KsReplayViewer_Open() == 0; }, 600, nullptr)) << "the replay stops";
    EXPECT_GE(g_ReplayPlaybackFrameIndex, 100u) << "the film played up to the damaged record";
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    // The film named by its path in the user folder.
    EXPECT_EQ(boxes_.boxes()[0].text, dir_.Path("user") + "/" + kFilmName + ".clp: " + why);
    EXPECT_TRUE(FlyUntil([] { return KsFilmView_IsFileDialogActive() != 0; }, 600, nullptr)) << "back in the film room";
    EXPECT_EQ(xview_Get_View_Update_Function() == Dos94_filmview_end_View, dos_) << "the edition's own film room";
    EXPECT_EQ(KsRun_ExitCode(), 0);
    EXPECT_EQ(g_quitRequested, 0) << "the program goes on";
    StopLinkedGame();
  }
  // How the player chooses the film, the second of the three listed: with
  // the keys alone, the pointer resting away from the list (the room puts
  // it on the first film), Down until the pointer is on the second film's
  // row, then Enter; or two clicks at a framework point on the film's entry
  // (the first only selects). Down steps over the list's focus points,
  // 8 pixels apart: two to a row of the 1998 room (16 pixels), one to a row
  // of the DOS room (8 picture pixels).
  struct Choice {
    int x, y, downs;
  };
  static constexpr Choice kKs98Keyboard = {-1, -1, 2};
  static constexpr Choice kDosKeyboard = {-1, -1, 1};
  static constexpr Choice kKs98FilmEntry = {200, 74, 0};  // the list's second row (rows from y 52, 16 high)
  static constexpr Choice kDosFilmEntry = {200, 94, 0};   // (100, 39) of the DOS room's 320 x 200 picture
  // A flight recorded and saved, the film chosen in the film room among
  // three, not the first, and the film played: it replays the recorded
  // flight frame for frame.
  void RecordChooseAndPlay(Choice choice) {
    std::string film;
    const std::vector<uint64_t> live = RecordAndSave(&film);
    if (HasFatalFailure()) return;
    if (choice.x < 0) vantis_test::MoveMouse(600, 20);  // away from the list
    OpenFilmRoom(film, true);
    if (HasFatalFailure()) return;
    if (choice.x < 0) {
      for (int i = 0; i < choice.downs; ++i) Tap(SDL_SCANCODE_DOWN);
      FlyUntil([] { return false; }, 3, nullptr);
      Tap(SDL_SCANCODE_RETURN);
    } else {
      ClickAt(choice.x, choice.y);
      EXPECT_NE(KsFilmView_IsFileDialogActive(), 0) << "one click selects";
      ClickAt(choice.x, choice.y);
    }
    const std::vector<uint64_t> replay = PlayChosenFilm();
    if (HasFatalFailure()) return;
    ExpectTheRecordedFlight(live, replay);
  }
  // The installation's fight, flown until the player has had the craft for
  // a few frames.
  void FlyTheFight() {
    g_flightScene = 3;
    StartFilmFlight();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(FlyUntil([] { return KsFlightSim_IsPlayerControl() != 0; }, 600, nullptr)) << "the flight starts";
    FlyUntil([] { return false; }, 10, nullptr);
  }
  // A left click at framework point (x, y), the pointer moved there first.
  void ClickAt(int x, int y) {
    vantis_test::MoveMouse(x, y);
    FlyUntil([] { return false; }, 3, nullptr);
    vantis_test::PushLeftButton(x, y, true);
    FlyUntil([] { return false; }, 2, nullptr);
    vantis_test::PushLeftButton(x, y, false);
    FlyUntil([] { return false; }, 2, nullptr);
  }
  // A DOS flight as the 640 x 480 window shows its 320 x 200 picture (each
  // pixel 2 wide and 2.4 high): the 3D view above (picture rows 0-149 of
  // the installation's forward view), and the cockpit panel below it down
  // to the message band (rows 150-188; the band shows the flight's
  // messages).
  struct DosPicture {
    Rgba space = {};
    int lit = 0;                // pixels of the 3D view other than space: stars, craft, backdrops
    std::vector<Rgba> cockpit;  // the panel's pixels
  };
  static constexpr int kDosViewBottom = 360, kDosPanelBottom = 453;
  DosPicture ReadDosPicture(bool* skip) {
    vantis_test::WindowImage image;
    if (!SettledWindow(&image, skip)) return {};
    DosPicture p;
    std::vector<std::pair<uint32_t, int>> counts;
    for (int y = 0; y < kDosViewBottom; ++y)
      for (int x = 0; x < 640; ++x) {
        const Rgba c = image.At(x, y);
        const uint32_t key = (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b;
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == key; });
        if (it == counts.end())
          counts.push_back({key, 1});
        else
          ++it->second;
      }
    auto common = std::max_element(counts.begin(), counts.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
    p.space = {(uint8_t)(common->first >> 16), (uint8_t)(common->first >> 8), (uint8_t)common->first, 255};
    p.lit = 640 * kDosViewBottom - common->second;
    for (int y = kDosViewBottom; y < kDosPanelBottom; ++y)
      for (int x = 0; x < 640; ++x) p.cockpit.push_back(image.At(x, y));
    return p;
  }
  // The share of the panel's pixels two pictures agree on.
  static double CockpitAgreement(const DosPicture& a, const DosPicture& b) {
    if (a.cockpit.empty() || a.cockpit.size() != b.cockpit.size()) return 0;
    size_t same = 0;
    for (size_t i = 0; i < a.cockpit.size(); ++i) same += Same(a.cockpit[i], b.cockpit[i]);
    return (double)same / (double)a.cockpit.size();
  }
  void RefuseJunkFilm(KsEditionId edition) {
    UseDosEdition(edition);
    OpenFilmRoom(std::string(4000, 'j'));
    if (HasFatalFailure()) return;
    Tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(FlyUntil([this] { return !boxes_.boxes().empty(); }, 300, nullptr)) << "a box";
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].text,
              dir_.Path("user") + "/" + kFilmName + ".clp: not a flight recording: it has no recording header");
    EXPECT_TRUE(FlyUntil([] { return KsFilmView_IsFileDialogActive() != 0; }, 600, nullptr)) << "back in the film room";
    EXPECT_TRUE(xview_Get_View_Update_Function() == Dos94_filmview_end_View) << "the DOS film room";
    EXPECT_EQ(KsReplayViewer_Open(), 0) << "no replay";
    EXPECT_EQ(KsRun_ExitCode(), 0);
    EXPECT_EQ(g_quitRequested, 0) << "the program goes on";
    StopLinkedGame();
  }
  enum RoundTrip { kReplay, kMap };
  // The DOS model slots whose models the flight has loaded.
  static std::vector<uint32_t> LoadedDosModels() {
    std::vector<uint32_t> slots;
    for (uint32_t s = 0; s < DOS94_MODEL_SLOTS; ++s)
      if (Dos94Assets_Data(Dos94Assets_Model(s)->entry)) slots.push_back(s);
    return slots;
  }
  // The round trip in a DOS flight of `edition`, judged from the window
  // against the flight's own picture before it. The replay trip is the
  // player's whole film path: C, a few seconds, C, V, P, S, a typed name,
  // Enter, E; the film is saved under the typed name on the way. The player flies straight
  // on (no stick), so stars and backdrops stay where they were and the
  // craft ahead come a little nearer.
  // The flight keeps its craft's models through the trip (a checkpoint
  // that let them go left the craft undrawn in the classic picture, and the
  // modern one refused them). In modern output (`modern`) the same, each
  // picture read once the modern picture has blended in whole, and no
  // object is left out of it.
  void DosRoundTrip(KsEditionId edition, RoundTrip trip, bool modern = false) {
    vantis_test::LogCapture log;
    UseDosEdition(edition);
    if (modern) UseModernOutput();
    FlyTheFight();
    if (HasFatalFailure()) return;
    ASSERT_NE(KsFlightTypes_Dos(), 0);
    ASSERT_EQ(KsFlightTypes_Selected(), edition) << "the edition's own flight";
    if (modern) {
      ASSERT_TRUE(FlyUntil([] { return Blend() == 1.0f; }, 120, nullptr)) << "the modern picture";
    }
    const std::vector<int32_t> hud_before = HudView();
    ASSERT_FALSE(hud_before.empty());
    const std::vector<uint32_t> models = LoadedDosModels();
    ASSERT_TRUE(std::find(models.begin(), models.end(), 2u) != models.end()) << "a craft of the fight (slot 2)";
    bool skip = false;
    const DosPicture before = ReadDosPicture(&skip);
    if (skip) GTEST_SKIP() << "no window to read";
    ASSERT_FALSE(before.cockpit.empty());
    ASSERT_GT(before.lit, 100) << "the flight's stars, craft and backdrops";
    DosPicture away;
    if (trip == kReplay) {
      Tap(SDL_SCANCODE_C);
      ASSERT_EQ(g_ReplayRecording, 1) << "the camera starts";
      FlyUntil([] { return false; }, 90, nullptr);
      Tap(SDL_SCANCODE_C);
      ASSERT_EQ(g_ReplayRecording, 0) << "the camera stops";
      Tap(SDL_SCANCODE_V);
      ASSERT_TRUE(FlyUntil([] { return KsReplayScreen_Open() != 0; }, 30, nullptr)) << "the replay screen opens";
      FlyUntil([] { return false; }, 5, nullptr);
      EXPECT_NE(HudView(), hud_before) << "the replay panel's view";
      away = ReadDosPicture(&skip);
      const uint8_t playing = g_ReplayPlaybackActive;
      EXPECT_TRUE(TapUntil(SDL_SCANCODE_P, [playing] { return g_ReplayPlaybackActive != playing; }))
          << "P plays or stops the replay";
      SaveUnderTypedName();
      EXPECT_TRUE(TapUntil(SDL_SCANCODE_E, [] { return KsReplayScreen_Open() == 0; })) << "E leaves the replay";
    } else {
      Tap(SDL_SCANCODE_M);
      ASSERT_TRUE(FlyUntil([] { return xview_Get_View_Update_Function() == Dos94_InflightUI_end_View &&
                                       xview_Get_View_Time() > 2; },
                           300, nullptr))
          << "the DOS in-flight screen opens";
      away = ReadDosPicture(&skip);
      ClickAt(574, 460);  // "Exit", (287, 192) of the 320 x 200 screen
    }
    EXPECT_LT(CockpitAgreement(before, away), 0.5) << "the flight's cockpit gave way";
    ASSERT_TRUE(FlyUntil([] { return KsReplayViewer_Open() == 0 && KsFlightSim_IsPlayerControl() != 0; }, 600, nullptr))
        << "the flight goes on";
    FlyUntil([] { return false; }, 10, nullptr);
    if (modern) {
      ASSERT_TRUE(FlyUntil([] { return Blend() == 1.0f; }, 120, nullptr)) << "the modern picture again";
    }
    EXPECT_EQ(HudView(), hud_before) << "the cockpit's view again";
    EXPECT_EQ(LoadedDosModels(), models) << "the flight's models, as before the trip";
    EXPECT_EQ(log.Count("is left out of the modern picture"), 0) << "every craft drawn";
    const DosPicture after = ReadDosPicture(&skip);
    if (skip) return;
    if (modern) {
      // The modern cockpit against the classic one of the same paused
      // moment (after a Tab), the oracle: the flight goes on differently
      // over the modern reads (seen: a target shown in the target display
      // after the replay view, in both pictures), so the panel is judged
      // against the classic picture, not the one before. The two pictures'
      // glyph rows, scaled apart, differ in about 2% of the panel's pixels;
      // the replay panel left in place differs in more than half.
      ASSERT_TRUE(TapUntil(SDL_SCANCODE_P, [] { return KsFlightSim_IsPaused() != 0; })) << "P pauses the flight";
      const DosPicture paused = ReadDosPicture(&skip);
      Tap(SDL_SCANCODE_TAB);
      ASSERT_TRUE(FlyUntil([] { return Blend() == 0.0f; }, 120, nullptr)) << "the classic picture";
      ASSERT_EQ(KsFlightSim_IsPaused(), 1) << "the same moment";
      const DosPicture classic = ReadDosPicture(&skip);
      if (skip) return;
      EXPECT_GT(CockpitAgreement(paused, classic), 0.95) << "the modern cockpit panel as the classic one";
    } else {
      EXPECT_GT(CockpitAgreement(before, after), 0.97) << "the cockpit panel as before";
    }
    EXPECT_TRUE(Same(after.space, before.space)) << "space";
    // A round trip that lost the DOS models drew the stars alone: 286 of
    // the 526 lit pixels.
    EXPECT_GT(after.lit, before.lit * 3 / 4) << "the stars, craft and backdrops (" << before.lit << " before)";
    EXPECT_EQ(KsRun_ExitCode(), 0);
    StopLinkedGame();
  }
  // Modern output, as the player starts in it, with the temporal
  // upscaling, multisampling, ambient occlusion and shadows off for the
  // software GPU's speed (as FlightFilmModern).
  // Added to the player's configuration as it stands (a DOS edition's
  // choice kept).
  void UseModernOutput() {
    if (user_config_.empty()) user_config_ = "version: 1\n";
    user_config_ +=
        "render:\n  msaa_samples: 1\n  temporal_upscaling:\n    mode: \"off\"\n"
        "  ssao:\n    quality: 0\n  shadows:\n    mode: \"off\"\n";
    modern_renderer_ = true;
  }
  static bool Requested() {
    KsRemasterStatus status;
    KsRemaster_Status(&status);
    return status.modern_requested != 0;
  }
  static float Blend() {
    KsRemasterStatus status;
    KsRemaster_Status(&status);
    return status.blend_value;
  }
  // A 1998 flight left for the in-flight map (M) and back through the map's
  // resume control.
  void LeaveForTheMapAndBack() {
    Tap(SDL_SCANCODE_M);
    ASSERT_TRUE(FlyUntil([] { return xview_Get_View_Update_Function() == InflightUI_UpdateView && xview_Get_View_Time() > 2; },
                         300, nullptr))
        << "the in-flight screen opens";
    ClickAt(565, 460);  // the resume control, at the right of the bottom bar
    ASSERT_TRUE(FlyUntil([] { return KsFlightSim_IsPlayerControl() != 0; }, 600, nullptr)) << "the flight comes back";
  }
  // The flight back from a round trip `trip` in modern output, judged
  // against the classic picture of the same paused moment (after a Tab): the
  // classic picture shows the cockpit and its view lit, and the modern
  // picture's cockpit area is the classic one pixel for pixel and its view
  // at least half as lit. Leaves the flight paused in classic output.
  // Within the synthetic cockpit's fore and aft radar scopes (centred at
  // 110,378 and 530,378).
  static bool NearRadar(int x, int y) {
    return std::abs(y - 378) <= 40 && (std::abs(x - 110) <= 40 || std::abs(x - 530) <= 40);
  }
  void ExpectTheModernFlightAsTheClassic(const char* trip, const std::vector<int32_t>& hud_before) {
    SCOPED_TRACE(trip);
    ASSERT_TRUE(FlyUntil([] { return Blend() == 1.0f; }, 120, nullptr)) << "the modern picture of the flight";
    ASSERT_TRUE(TapUntil(SDL_SCANCODE_P, [] { return KsFlightSim_IsPaused() != 0; })) << "P pauses the flight";
    EXPECT_EQ(HudView(), hud_before) << "the cockpit's view in the HUD the modern picture draws";
    bool skip = false;
    vantis_test::WindowImage modern, classic;
    ASSERT_TRUE(SettledWindow(&modern, &skip));
    Tap(SDL_SCANCODE_TAB);
    ASSERT_TRUE(FlyUntil([] { return Blend() == 0.0f; }, 120, nullptr)) << "the classic picture";
    ASSERT_EQ(KsFlightSim_IsPaused(), 1) << "the same moment";
    ASSERT_TRUE(SettledWindow(&classic, &skip));
    const int nowhere[4] = {0, 0, 0, 0};
    const FlightPicture oracle = Analyse(classic, nowhere);
    EXPECT_TRUE(oracle.cockpit) << "the classic picture's cockpit";
    std::string where;
    // The radar scopes' blips: the classic picture after Tab is redrawn one
    // movement step after the moment the modern cockpit captured, so a blip
    // may sit a pixel or two apart (seen on the aft scope after the map);
    // the scopes themselves are judged by the HUD tests.
    // The lamps the synthetic cockpit puts inside the target display's box
    // (row 410: laser charge, warhead and shield lamps): the classic panel
    // draws a lamp whose state changed over the box drawn before it, the
    // modern cockpit draws its lamps from their states beneath every
    // captured box and glyph, so after the map's return, which draws the box
    // and then the lamps, the classic picture shows them on the box and the
    // modern one does not. A cockpit whose lamps lie clear of its target
    // display shows no such difference.
    const int differing = PartingPixels(modern, classic, kWindowBottom, kCockpitBottom, [](int x, int y) {
      return (y == 410 && InTheTargetDisplay(x, y)) || NearRadar(x, y);
    }, &where);
    EXPECT_EQ(differing, 0) << "the modern cockpit area differs from the classic one:" << where;
    // The view: the classic picture's lit pixels (stars, craft, backdrops)
    // on its space colour; the modern sky is black, a modern pixel lit above
    // 24.
    int classic_lit = 0, modern_lit = 0;
    for (int y = kWindowTop; y < kWindowBottom; ++y)
      for (int x = 0; x < 640; ++x) {
        classic_lit += !Same(classic.At(x, y), oracle.space);
        const Rgba c = modern.At(x, y);
        modern_lit += std::max({c.r, c.g, c.b}) > 24;
      }
    EXPECT_GT(classic_lit, 100) << "the classic stars, craft and backdrops";
    EXPECT_GT(modern_lit, classic_lit / 2) << "the modern stars, craft and backdrops (" << classic_lit << " classic)";
  }
  static constexpr size_t kPlayerFilmFrames = 300;
  void PlayChosenFilmInModernOutput();
};

}  // namespace

// Three films listed, the recorded one second: Down moves the pointer to
// it, Enter loads it, and the film replays the recorded flight frame for
// frame. The film's name is typed as a quick typist types it (all its keys
// and Enter within one host frame).
TEST_P(PlayerFilms, Ks98KeyboardChoosesTheFilmAndItPlaysTheRecordedFlight) {
  quick_typist_ = true;
  RecordChooseAndPlay(kKs98Keyboard);
}

// A double click on the second film's entry loads it; one click only
// selects.
TEST_P(PlayerFilms, Ks98MouseChoosesTheFilmAndItPlaysTheRecordedFlight) { RecordChooseAndPlay(kKs98FilmEntry); }

// A film whose header and state pass but one of whose records holds a
// throttle command that does not exist: the replay plays up to it, stops,
// and the player is shown one box naming the file and why and is back in
// the film room; the program goes on.
TEST_P(PlayerFilms, Ks98DamagedFilmRecordLandsInTheFilmRoomWithABox) {
  PlayDamagedFilm(offsetof(KsReplayInputRecord, throttle_command), 7,
                  "Flight recording contains an invalid throttle command");
}

// The replay view left with E: the cockpit, the flight's view and the stars
// are the flight's again, as before the round trip, not the replay panel's.
TEST_P(PlayerFilms, Ks98LeavingTheReplayWithEGivesTheFlightBack) {
  FlyTheFight();
  if (HasFatalFailure()) return;
  bool skip = false;
  const FlightView view_before = CurrentView();
  const std::vector<int32_t> hud_before = HudView();
  const FlightPicture before = LiveFlightPicture(&skip);
  if (skip) GTEST_SKIP() << "no window to read";
  ASSERT_TRUE(before.cockpit) << "the flight's cockpit";
  ASSERT_GT(before.stars, 20) << "the flight's stars";
  Tap(SDL_SCANCODE_C);
  ASSERT_EQ(g_ReplayRecording, 1) << "the camera starts";
  FlyUntil([] { return false; }, 90, nullptr);
  Tap(SDL_SCANCODE_V);
  ASSERT_TRUE(FlyUntil([] { return KsReplayScreen_Open() != 0; }, 30, nullptr)) << "the replay screen opens";
  EXPECT_FALSE(CurrentView() == view_before) << "the replay panel's view";
  EXPECT_FALSE(LiveFlightPicture(&skip).cockpit) << "the replay panel in place of the cockpit";
  EXPECT_NE(HudView(), hud_before) << "the replay panel's view in the HUD";
  EXPECT_TRUE(TapUntil(SDL_SCANCODE_E, [] { return KsReplayScreen_Open() == 0; })) << "E leaves the replay";
  ASSERT_TRUE(FlyUntil([] { return KsReplayViewer_Open() == 0 && KsFlightSim_IsPlayerControl() != 0; }, 60, nullptr))
      << "the flight goes on";
  FlyUntil([] { return false; }, 10, nullptr);
  ExpectTheFlightBackWhole(before, view_before, &skip);
  EXPECT_EQ(HudView(), hud_before) << "the cockpit's view in the HUD, which the modern picture draws";
  EXPECT_EQ(KsRun_ExitCode(), 0);
  StopLinkedGame();
}

// The in-flight map (M) left through its resume control: the flight comes
// back drawn whole, its cockpit and stars as before.
TEST_P(PlayerFilms, Ks98LeavingTheMapGivesTheFlightBack) {
  FlyTheFight();
  if (HasFatalFailure()) return;
  bool skip = false;
  const FlightView view_before = CurrentView();
  const FlightPicture before = LiveFlightPicture(&skip);
  if (skip) GTEST_SKIP() << "no window to read";
  ASSERT_TRUE(before.cockpit) << "the flight's cockpit";
  LeaveForTheMapAndBack();
  if (HasFatalFailure()) return;
  FlyUntil([] { return false; }, 10, nullptr);
  ExpectTheFlightBackWhole(before, view_before, &skip);
  EXPECT_EQ(KsRun_ExitCode(), 0);
  StopLinkedGame();
}

INSTANTIATE_TEST_SUITE_P(Modes, PlayerFilms, ::testing::Values(KS_FLIGHT_MODE_640x480x16), FilmModeName);

// The same in the DOS edition.
TEST_P(PlayerFilms, DosKeyboardChoosesTheFilmAndItPlaysTheRecordedFlight) {
  UseDosEdition();
  quick_typist_ = true;
  RecordChooseAndPlay(kDosKeyboard);
}

// A double click on the second film's entry in the DOS film room loads it.
TEST_P(PlayerFilms, DosMouseChoosesTheFilmAndItPlaysTheRecordedFlight) {
  UseDosEdition();
  RecordChooseAndPlay(kDosFilmEntry);
}

// A damaged record in a DOS film: the replay stops there, one box names the
// file and why, and the player is back in the DOS film room.
TEST_P(PlayerFilms, DosDamagedFilmRecordLandsInTheFilmRoomWithABox) {
  UseDosEdition();
  PlayDamagedFilm(offsetof(KsReplayInputRecord, duration), 0, "Flight recording contains a zero-duration frame");
}

// A 1993 flight's film, recorded, saved, chosen in the DOS film room among
// three with Down and Enter and played: it replays the recorded flight
// frame for frame.
TEST_P(PlayerFilms, Dos93KeyboardChoosesTheFilmAndItPlaysTheRecordedFlight) {
  UseDosEdition(KS_EDITION_93);
  RecordChooseAndPlay(kDosKeyboard);
}

// A double click on the film's entry loads a 1993 flight's film too.
TEST_P(PlayerFilms, Dos93MouseChoosesTheFilmAndItPlaysTheRecordedFlight) {
  UseDosEdition(KS_EDITION_93);
  RecordChooseAndPlay(kDosFilmEntry);
}

// A damaged record in a 1993 flight's film lands the player back in the
// film room.
TEST_P(PlayerFilms, Dos93DamagedFilmRecordLandsInTheFilmRoomWithABox) {
  UseDosEdition(KS_EDITION_93);
  PlayDamagedFilm(offsetof(KsReplayInputRecord, duration), 0, "Flight recording contains a zero-duration frame");
}

// A file in the DOS film room that is no recording at all (no recording
// header, nor the shape of the 1998 edition's headerless films), chosen with
// Enter, in the 1994 flight and the 1993 one: one box names the file and
// says what is wrong with it, and the player is back in the film room; the
// program goes on.
TEST_P(PlayerFilms, DosJunkFilmIsRefusedWithABoxSayingWhatIsWrong) { RefuseJunkFilm(KS_EDITION_94); }
TEST_P(PlayerFilms, Dos93JunkFilmIsRefusedWithABoxSayingWhatIsWrong) { RefuseJunkFilm(KS_EDITION_93); }

// A DOS flight left for the replay view (C, a few seconds, C, V, P, the
// film saved with S, a typed name and Enter) and back with E, or for the in-flight map (M) and back through its "Exit": the
// window shows the flight as before, its cockpit panel, its space colour and
// its stars, craft and backdrops, and the HUD shows the cockpit's view.
TEST_P(PlayerFilms, DosLeavingTheReplayWithEGivesTheFlightBack) { DosRoundTrip(KS_EDITION_94, kReplay); }
TEST_P(PlayerFilms, Dos93LeavingTheReplayWithEGivesTheFlightBack) { DosRoundTrip(KS_EDITION_93, kReplay); }
TEST_P(PlayerFilms, DosLeavingTheMapGivesTheFlightBack) { DosRoundTrip(KS_EDITION_94, kMap); }
TEST_P(PlayerFilms, Dos93LeavingTheMapGivesTheFlightBack) { DosRoundTrip(KS_EDITION_93, kMap); }

// The same round trips in modern output: the window shows the flight's
// modern picture as before, its space and its stars, craft and backdrops,
// and its cockpit panel as the classic picture of the same moment shows it.
TEST_P(PlayerFilms, DosModernLeavingTheReplayWithEGivesTheFlightBack) { DosRoundTrip(KS_EDITION_94, kReplay, true); }
TEST_P(PlayerFilms, Dos93ModernLeavingTheReplayWithEGivesTheFlightBack) {
  DosRoundTrip(KS_EDITION_93, kReplay, true);
}
TEST_P(PlayerFilms, DosModernLeavingTheMapGivesTheFlightBack) { DosRoundTrip(KS_EDITION_94, kMap, true); }
TEST_P(PlayerFilms, Dos93ModernLeavingTheMapGivesTheFlightBack) { DosRoundTrip(KS_EDITION_93, kMap, true); }


// The camera panel's view ends at window row 365; its panel lies below.
constexpr int kReplayViewBottom = 365;

// The width of the craft the replay camera follows: the pixels brighter
// than 16 in a channel (above the black sky; the craft's faces in shade
// count as well as its lit ones, since the modern craft are shaded by the
// sun where the classic software frame draws them at one level) joined to
// the view's centre column within the replay view's rows.
int FollowedCraftWidth(const vantis_test::WindowImage& image) {
  constexpr int kTop = 12, kBottom = 355, kLit = 16;
  const auto lit = [&](int x, int y) { return std::max({image.At(x, y).r, image.At(x, y).g, image.At(x, y).b}) > kLit; };
  std::vector<uint8_t> seen((size_t)image.width * image.height, 0);
  std::vector<std::pair<int, int>> open;
  for (int y = kTop; y < kBottom; ++y)
    if (lit(image.width / 2, y)) open.push_back({image.width / 2, y});
  int left = image.width, right = -1;
  while (!open.empty()) {
    const auto [x, y] = open.back();
    open.pop_back();
    if (x < 0 || x >= image.width || y < kTop || y >= kBottom || seen[(size_t)y * image.width + x] || !lit(x, y))
      continue;
    seen[(size_t)y * image.width + x] = 1;
    left = std::min(left, x), right = std::max(right, x);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) open.push_back({x + dx, y + dy});
  }
  return right - left + 1;
}

// A 1998 flight in modern output: the replay view (C, a few seconds, V)
// shows its panel in the modern picture, and E gives the flight back; then
// the in-flight map (M) is left through its resume control. After each
// round trip the flight is paused and read in modern output, and, after a
// Tab, in classic output at the same moment, the oracle: the classic
// picture shows the cockpit, and the modern picture's cockpit area is the
// classic one pixel for pixel (no replay panel field or glyph left), its
// view as lit as the classic one.
TEST_P(PlayerFilms, Ks98ModernLeavingTheReplayOrTheMapGivesTheFlightBack) {
  UseModernOutput();
  FlyTheFight();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(FlyUntil([] { return Blend() == 1.0f; }, 120, nullptr)) << "the modern picture";
  const std::vector<int32_t> hud_before = HudView();
  bool skip = false;
  vantis_test::WindowImage replay;
  Tap(SDL_SCANCODE_C);
  ASSERT_EQ(g_ReplayRecording, 1) << "the camera starts";
  FlyUntil([] { return false; }, 90, nullptr);
  Tap(SDL_SCANCODE_V);
  ASSERT_TRUE(FlyUntil([] { return KsReplayScreen_Open() != 0; }, 30, nullptr)) << "the replay screen opens";
  ASSERT_TRUE(FlyUntil([] { return Blend() == 1.0f; }, 120, nullptr)) << "the modern picture of the replay";
  if (!SettledWindow(&replay, &skip)) {
    if (skip) GTEST_SKIP() << "no window to read";
    return;
  }
  int fields = 0;  // the replay panel's dark fields over the cockpit area
  for (int y = kWindowBottom; y < kCockpitBottom; ++y)
    for (int x = 0; x < 640; ++x) fields += Brightness(replay.At(x, y)) < 30;
  EXPECT_GT(fields, 10000) << "the replay panel in the modern picture";
  // The followed craft, playback stopped (P), in modern output and after a
  // Tab in classic output, the oracle: the same outline (the parts a craft
  // starts without, its wings here, stay hidden in both). The chase camera
  // keeps the craft at its distance, so a few pixels of drift between the
  // two reads is all that may differ (seen: 46 modern, 47 classic); the
  // wings, when the modern picture drew them, made it 75.
  Tap(SDL_SCANCODE_P);
  FlyUntil([] { return false; }, 10, nullptr);
  vantis_test::WindowImage replay_modern, replay_classic;
  if (!SettledWindow(&replay_modern, &skip)) return;
  Tap(SDL_SCANCODE_TAB);
  ASSERT_TRUE(FlyUntil([] { return Blend() == 0.0f; }, 120, nullptr)) << "the classic picture of the replay";
  if (!SettledWindow(&replay_classic, &skip)) return;
  // The replay panel below the view (its fields, glyphs, the message band
  // and the panel's frame around it): every pixel as in the classic
  // picture. The
  // modern panel drew the flight's message band, black at its edge, where
  // the classic one shows the panel's 2-pixel grey frame.
  std::string panel_where;
  const int panel_differing = PartingPixels(replay_modern, replay_classic, kReplayViewBottom, 480, nullptr, &panel_where);
  EXPECT_EQ(panel_differing, 0) << "the modern replay panel differs from the classic one:" << panel_where;
  // Above the camera's view (window rows 0 to 39), which the panel's
  // picture leaves open: the replay's clear in the flight's background
  // colour in both pictures. The modern one showed its own black there.
  std::string top_where;
  const int top_differing = PartingPixels(replay_modern, replay_classic, 0, 40, nullptr, &top_where);
  EXPECT_EQ(top_differing, 0) << "above the replay's view the modern picture differs from the classic one:"
                              << top_where;
  const int classic_width = FollowedCraftWidth(replay_classic), modern_width = FollowedCraftWidth(replay_modern);
  std::printf("the followed craft: %d pixels wide in classic output, %d in modern output\n", classic_width,
              modern_width);
  EXPECT_GT(classic_width, 10) << "the followed craft in the classic replay";
  EXPECT_NEAR(modern_width, classic_width, 8) << "the followed craft's width, modern against classic";
  Tap(SDL_SCANCODE_TAB);
  ASSERT_TRUE(FlyUntil([] { return Blend() == 1.0f; }, 120, nullptr)) << "the modern picture of the replay again";
  EXPECT_TRUE(TapUntil(SDL_SCANCODE_E, [] { return KsReplayScreen_Open() == 0; })) << "E leaves the replay";
  ASSERT_TRUE(FlyUntil([] { return KsReplayViewer_Open() == 0 && KsFlightSim_IsPlayerControl() != 0; }, 60, nullptr))
      << "the flight goes on";
  // The cockpit's view comes back with the flight's next frames; P in the
  // first frame after the replay (a key that frame must not lose) would
  // pause before it.
  ASSERT_TRUE(FlyUntil([&hud_before] { return HudView() == hud_before; }, 30, nullptr))
      << "the cockpit's view after the replay";
  ExpectTheModernFlightAsTheClassic("after the replay", hud_before);
  if (HasFatalFailure()) return;
  // Back to modern output and on with the flight; then the map.
  ASSERT_TRUE(TapUntil(SDL_SCANCODE_P, [] { return KsFlightSim_IsPaused() == 0; })) << "P lets the flight go on";
  ASSERT_TRUE(TapUntil(SDL_SCANCODE_TAB, [] { return Requested(); })) << "Tab asks for the modern picture";
  ASSERT_TRUE(FlyUntil([] { return Blend() == 1.0f; }, 120, nullptr)) << "the modern picture again";
  LeaveForTheMapAndBack();
  if (HasFatalFailure()) return;
  ExpectTheModernFlightAsTheClassic("after the map", hud_before);
  if (HasFatalFailure()) return;
  EXPECT_EQ(KsRun_ExitCode(), 0);
  StopLinkedGame();
}

// A film recorded in modern output, chosen in the film room with Enter alone
// and played in modern output: its played frames leave the object tables
// and the world the modern renderer is handed as the recorded flight did,
// and the modern renderer draws the film's flight, every object of it; in
// the 1998 edition and in the DOS one (the DOS film room).
TEST_P(PlayerFilms, Ks98FilmChosenInTheRoomPlaysInModernOutput) { PlayChosenFilmInModernOutput(); }
TEST_P(PlayerFilms, DosFilmChosenInTheRoomPlaysInModernOutput) {
  UseDosEdition();
  PlayChosenFilmInModernOutput();
}

void PlayerFilms::PlayChosenFilmInModernOutput() {
  vantis_test::LogCapture log;
  UseModernOutput();
  frames_ = 60;  // lavapipe draws every frame a second time
  g_filmWorldHashing = true;
  std::string film;
  const std::vector<uint64_t> live = RecordAndSave(&film);
  if (HasFatalFailure()) return;
  ASSERT_EQ(live_worlds_.size(), frames_);
  vantis_test::MoveMouse(600, 20);  // away from the list
  OpenFilmRoom(film);
  if (HasFatalFailure()) return;
  Tap(SDL_SCANCODE_RETURN);
  modern_frames_ = 0;
  const std::vector<uint64_t> replay = PlayChosenFilm();
  g_filmWorldHashing = false;
  if (HasFatalFailure()) return;
  ExpectTheRecordedFlight(live, replay);
  ASSERT_EQ(g_filmWorlds.size(), frames_);
  for (size_t f = 0; f < frames_; ++f)
    ASSERT_EQ(g_filmWorlds[f], live_worlds_[f]) << "the film's world parts from the recorded flight at frame " << f;
  EXPECT_GT(modern_frames_, (int)frames_ / 2) << "the film drawn in modern output";
  EXPECT_EQ(log.Count("is left out of the modern picture"), 0) << "every object of the film drawn";
}

