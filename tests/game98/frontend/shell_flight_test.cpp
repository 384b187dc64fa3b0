#include "game98/frontend/shell_flight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "game98/flight/cockpit/band_fixture.h"
#include "game98/flight/cockpit/replay.h"
#include "game98/flight/mission/create.h"
#include "game98/frontend/inflight_map.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shipext.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/rtsvga2_radar.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "port/config/profile.h"
#include "port/flight/flight_loading.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/crt_random.h"
#include "port/present/display.h"
#include "port/record/recording_file.h"
#include "port/session/port.h"
#include "port/services/legacy_services.h"
#include "port/session/startup.h"
#include "port/storage/storage.h"
#include "support/flight_session_stand_in.h"
#include "support/flight_types_stand_in.h"
#include "support/ostrel_fixture.h"
#include "support/recording_writer.h"
#include "support/software_display.h"
#include "support/temp_dir.h"
#include "support/varnel_host_fake.h"
#include "support/vrf_writer.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xpal.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"

using namespace vantis_test;

namespace {

// Every allocation and release of the legacy blocks, by size; the
// allocation numbered `g_failAt` (from 1) fails.
std::vector<std::string> g_calls;
int g_failAt = 0;
int g_allocations = 0;
std::vector<std::pair<void*, size_t>> g_live;

void* Allocate(size_t size) {
  g_calls.push_back("allocate " + std::to_string(size));
  if (++g_allocations == g_failAt) return nullptr;
  void* block = std::calloc(1, size);
  g_live.push_back({block, size});
  return block;
}

void Release(void* block) {
  for (size_t i = 0; i < g_live.size(); ++i) {
    if (g_live[i].first != block) continue;
    g_calls.push_back("free " + std::to_string(g_live[i].second));
    g_live.erase(g_live.begin() + (long)i);
    break;
  }
  std::free(block);
}

const KsLegacyAllocator kRecording = {std::malloc, Allocate, Release};

uint32_t ConfigSize() {
  uint32_t size = 0;
  std::memcpy(&size, &g_legacyMemoryConfig[SHELL_FLIGHT_CONFIG_SIZE_SLOT], sizeof size);
  return size;
}

class ShellFlight : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override {
    ResetOstrelState();
    g_calls.clear();
    g_failAt = 0;
    g_allocations = 0;
    KsLegacyServices_SetAllocator(&kRecording);
  }
  void TearDown() override {
    ShellFlight_Shutdown();
    KsLegacyServices_SetAllocator(nullptr);
    g_shellFlightAudioMode1Requested = g_shellFlightAudioMode2Requested = 0;
    g_flightAudioMode = 0;
    g_quitRequested = 0;
    EXPECT_TRUE(g_live.empty()) << "every block is freed";
    ResetOstrelState();
  }
  vantis_test::QuietFlightModeBound flight_mode_;
};

}  // namespace

// The three blocks are taken in order; a failure stops there, keeps what
// was taken until the shutdown, and the shutdown frees each block once.
TEST_F(ShellFlight, AllocationStopsAtTheFirstFailureAndTheShutdownFreesWhatWasTaken) {
  struct Case {
    int fail_at;
    int32_t result;
    std::vector<std::string> calls;  // allocation, then a shutdown twice
  } cases[] = {
      {0, 1, {"allocate 16384", "allocate 32768", "allocate 4194304", "free 16384", "free 32768", "free 4194304"}},
      {1, 0, {"allocate 16384"}},
      {2, 0, {"allocate 16384", "allocate 32768", "free 16384"}},
      {3, 0, {"allocate 16384", "allocate 32768", "allocate 4194304", "free 16384", "free 32768"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_at);
    g_calls.clear();
    g_allocations = 0;
    g_failAt = c.fail_at;
    ASSERT_EQ(ShellFlight_AllocateLegacyMemory(1), c.result);
    EXPECT_EQ(g_legacyShellAuxiliary32KSize, c.fail_at == 0 || c.fail_at == 3 ? 32768u : 0u);
    EXPECT_EQ(g_legacyMemoryConfig[SHELL_FLIGHT_CONFIG_BLOCK_SLOT], reinterpret_cast<uintptr_t>(g_legacyShellBlock));
    EXPECT_EQ(ConfigSize(), c.result ? SHELL_FLIGHT_BLOCK_SIZE : 0u) << "the full size until the first scene reset";
    EXPECT_EQ(g_legacyShellBlockUsableSize, c.result ? SHELL_FLIGHT_BLOCK_USABLE_SIZE : 0u);
    EXPECT_EQ(ShellFlight_Shutdown(), 0);
    EXPECT_EQ(ShellFlight_Shutdown(), 0);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(g_legacyShellAuxiliary16K, nullptr);
    EXPECT_EQ(g_legacyShellAuxiliary32K, nullptr);
    EXPECT_EQ(g_legacyShellBlock, nullptr);
    EXPECT_EQ(g_legacyShellAuxiliary32KSize, 0u);
    for (uintptr_t slot : g_legacyMemoryConfig) EXPECT_EQ(slot, 0u);
  }
}

TEST_F(ShellFlight, OnlyModeOneAllocatesAndASecondAllocationFreesTheFirstBlocks) {
  EXPECT_EQ(ShellFlight_AllocateLegacyMemory(0), 0);
  EXPECT_EQ(ShellFlight_AllocateLegacyMemory(7), 7);
  EXPECT_TRUE(g_calls.empty());

  ASSERT_EQ(ShellFlight_AllocateLegacyMemory(1), 1);
  g_calls.clear();
  ASSERT_EQ(ShellFlight_AllocateLegacyMemory(1), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"free 16384", "free 32768", "free 4194304", "allocate 16384",
                                               "allocate 32768", "allocate 4194304"}));
}

// The shell's memory goes back with what the flight renderer kept for the
// run (the starfield's tables), at every shutdown (the run's end, a failed
// start and the start of a new allocation).
TEST_F(ShellFlight, TheShutdownGivesBackWhatTheFlightGraphicsKeptForTheRun) {
  const auto kept = [] {
    g_starfieldColors8Initialized = g_starfieldColors16Initialized = g_starfieldRandomVectorIndicesInitialized = 1;
    g_starfieldColorCacheReusable = 1;
  };
  const auto released = [] {
    return g_starfieldColors8Initialized == 0 && g_starfieldColors16Initialized == 0 &&
           g_starfieldRandomVectorIndicesInitialized == 0 && g_starfieldColorCacheReusable == 0;
  };
  kept();
  ASSERT_EQ(ShellFlight_AllocateLegacyMemory(1), 1);
  EXPECT_TRUE(released()) << "a new run starts with nothing kept";
  kept();
  EXPECT_EQ(ShellFlight_Shutdown(), 0);
  EXPECT_TRUE(released());
}

// Before each scene the framework forgets its lists of the scene before
// (the legacy block held them), then the main block is handed over with its
// usable size; the in-flight map scenes also lose slots 6, 7 and 9.
TEST_F(ShellFlight, SceneResetsForgetTheFrameworksListsAndTheMapScenesClearThreeSlots) {
  VarnelHostFake host;
  VrfWriter library;
  library.AddText("TEXT", "note", "a scene's library");
  host.PutFile(0, "scene.vrf", library.Build());
  varnel_clear_host();
  xres_Destroy_Resource_Module();
  xres_SetResourcePath("", 1);
  ASSERT_EQ(varnel_set_host(host.Table()), 1);
  xsound_Open_Sound();
  ASSERT_EQ(ShellFlight_AllocateLegacyMemory(1), 1);
  struct Case {
    int32_t scene;
    bool clears;
  } cases[] = {{359, false}, {360, true}, {361, true}, {362, true}, {363, false}, {6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    // A record on each of the framework's lists.
    VarnelActor actor = {};
    VarnelFilm film = {};
    VarnelFont font = {};
    VarnelPalette palette = {};
    xactor_Add_Actor_To_System(&actor);
    xfilm_Add_Film_To_System(&film);
    xfont_Add_Font_To_System(&font);
    xpal_Add_Palette_To_System(&palette);
    VarnelResFile* opened = xres_Open_Resource("scene.vrf");
    ASSERT_NE(opened, nullptr);
    VarnelSound* sound = xsound_Alloc_Sound(0, 0, 0);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(xsound_Ask_Sound_List(), sound);
    for (int slot : {6, 7, 9}) g_legacyMemoryConfig[slot] = 0x1000u + (uintptr_t)slot;
    g_legacyMemoryConfig[SHELL_FLIGHT_CONFIG_BLOCK_SLOT] = 0;
    ShellFlight_ResetSceneState(c.scene);
    EXPECT_EQ(xactor_Ask_Actor_List(), nullptr);
    EXPECT_EQ(xfilm_Ask_Film_List(), nullptr);
    EXPECT_EQ(xfont_Resolve_FontID(0), nullptr);
    EXPECT_EQ(xpal_Ask_Palette_List(), nullptr);
    EXPECT_EQ(xres_First_Resource_File(), nullptr);
    EXPECT_EQ(xsound_Ask_Sound_List(), nullptr);
    // The records themselves were the scene's: forgotten, not freed.
    xres_Free_Res_File(opened);
    xsound_Free_Sound(sound);
    EXPECT_EQ(g_legacyMemoryConfig[SHELL_FLIGHT_CONFIG_BLOCK_SLOT], reinterpret_cast<uintptr_t>(g_legacyShellBlock));
    EXPECT_EQ(ConfigSize(), SHELL_FLIGHT_BLOCK_USABLE_SIZE);
    for (int slot : {6, 7, 9}) EXPECT_EQ(g_legacyMemoryConfig[slot], c.clears ? 0u : 0x1000u + (uintptr_t)slot);
  }

  xsound_Close_Sound();
  xres_Destroy_Resource_Module();
  varnel_clear_host();

  // Without a block the size handed over is left as it is.
  ShellFlight_Shutdown();
  ShellFlight_ResetLegacyBlock();
  EXPECT_EQ(g_legacyMemoryConfig[SHELL_FLIGHT_CONFIG_BLOCK_SLOT], 0u);
  EXPECT_EQ(ConfigSize(), 0u);
}

namespace {

// The shell's start-up over a windowed 8-bit flight display of the
// emulation, so that its graphics set-up finds a surface to lock.
class ShellFlightDisplay : public ShellFlight {
 protected:
  void SetUp() override {
    ShellFlight::SetUp();
    ASSERT_TRUE(OpenSoftwareFlightDisplay());
  }
  void TearDown() override {
    CloseSoftwareFlightDisplay();
    ShellFlight::TearDown();
  }
  MessageBoxRecorder boxes_;
};

}  // namespace

// The flight graphics start on the locked display: the picture is cleared
// and the target bracket chosen for the 640x480 mode.
TEST_F(ShellFlightDisplay, StartUpSetsTheInputSwitchesTheRandomSeedTheGraphicsAndTheAudioMode) {
  struct Case {
    int16_t mode1, mode2, audio;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}, {1, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode1) + " " + std::to_string(c.mode2));
    FlightDisplay_LockSurface();
    ASSERT_NE(g_flightSwFramebufferBase, nullptr);
    std::memset(g_flightSwFramebufferBase, 0x55, (size_t)g_surfacePitch * (size_t)g_surfaceHeight);
    FlightDisplay_UnlockSurface();
    g_flightBracketOffsets = nullptr;
    g_flightBracketOffsetCount = 0;
    g_shellFlightAudioMode1Requested = c.mode1;
    g_shellFlightAudioMode2Requested = c.mode2;
    g_joystickPollingSuppressed = 1;
    g_mouseButtons = 3;
    g_keyMods = 4;
    g_flightJoystickX = g_flightJoystickY = 100;
    g_flightMouseDeltaX = g_flightMouseDeltaY = -5;
    g_joystickAvailable = 0;
    g_flightMouseInputEnabled = 0;
    g_shellJoystickCalibrating = 1;
    const uint32_t before = (uint32_t)std::time(nullptr);
    ShellFlight_Initialize();
    const uint32_t after = (uint32_t)std::time(nullptr);
    const uint32_t state = KsCrtRandom_State();
    EXPECT_TRUE(state == (before & 0xFFFF) || state == (after & 0xFFFF)) << "seeded with the seconds' low 16 bits";
    EXPECT_EQ(g_flightBracketOffsets, g_flightBracketOffsets12);
    EXPECT_EQ(g_flightBracketOffsetCount, FLIGHT_BRACKET_POINTS_LARGE);
    EXPECT_EQ(FlightDisplay_GetSurfaceLockCount(), 0);
    FlightDisplay_LockSurface();
    const uint8_t* pixels = g_flightSwFramebufferBase;
    const size_t size = (size_t)g_surfacePitch * (size_t)g_surfaceHeight;
    EXPECT_EQ(std::count(pixels, pixels + size, 0), (long)size) << "the picture is cleared";
    FlightDisplay_UnlockSurface();
    EXPECT_EQ(g_flightAudioMode, c.audio);
    EXPECT_EQ(g_shellMousePresent, 1);
    EXPECT_EQ(g_shellJoystickPresent, 1);
    EXPECT_EQ(g_shellJoystickCalibrating, 0);
    EXPECT_EQ(g_joystickPollingSuppressed, 0);
    EXPECT_EQ(g_mouseButtons, 0);
    EXPECT_EQ(g_keyMods, 0);
    EXPECT_EQ(g_flightJoystickX | g_flightJoystickY | g_flightMouseDeltaX | g_flightMouseDeltaY, 0);
    EXPECT_EQ(g_joystickAvailable, 1);
    EXPECT_EQ(g_flightMouseInputEnabled, 1);
  }
  EXPECT_TRUE(boxes_.boxes().empty());
}

// The front end's fatal start failure does not end the process with status
// -1 in silence: it frees the shell's memory, says why and ends the run
// through the port with exit code 1.
TEST_F(ShellFlight, AFatalExitLogsFreesTheMemoryAndFailsThePort) {
  ASSERT_EQ(ShellFlight_AllocateLegacyMemory(1), 1);
  LogCapture log;
  ShellFlight_FatalExit("Cannot open the front end's main library");
  EXPECT_EQ(log.Count("Cannot open the front end's main library"), 1);
  EXPECT_EQ(g_quitRequested, 1);
  EXPECT_EQ(KsPort_GetExitCode(), 1);
  EXPECT_EQ(g_legacyShellBlock, nullptr);
  EXPECT_TRUE(g_live.empty());
}

namespace {

// The flight-state snapshot of the recordings: 64 bytes for the 1998
// edition, a state beginning 0xEE refused by its check.
constexpr uint64_t kStateBytes = 64;
uint64_t StateSize(KsEditionId edition, int32_t layout) {
  return edition == KS_EDITION_98 && layout == KS_REPLAY_LAYOUT_NATIVE ? kStateBytes : 0;
}
int CheckState(const uint8_t* state, uint64_t length, KsEditionId edition, int32_t layout, int32_t) {
  return length == StateSize(edition, layout) && state[0] != 0xEE;
}

// The flight start over a user folder holding the recordings, with the
// installations bound so that a mission can be pinned.
class ShellFlightStart : public ShellFlight {
 protected:
  // The flight session the start begins, without the flight's own modules.
  vantis_test::QuietFlightSessionRegistered session_;
  void SetUp() override {
    ShellFlight::SetUp();
    ASSERT_TRUE(MakeHostDirectory(dir_.Path("user")));
    std::string user = dir_.Path("user");
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", nullptr, nullptr, user.c_str(), user.c_str()};
    vfs_ = OstrelVfs_Create(&desc);
    KsStorage_Bind(vfs_);
    KsStorage_BindInstallations(vfs_, vfs_, vfs_);
    // The program's recording services, with a state of the test's own.
    KsReplayFormatServices services = replay_RecordingFormat();
    services.state_size = StateSize;
    services.check_state = CheckState;
    KsReplayFormat_SetServices(&services);
    // The flight's sound bank lies above the front end: the flight mode
    // loads nothing from the 1998 flight's resource folder.
    KsFlightSoundServices sounds = vantis_test::QuietFlightSounds();
    sounds.resource_prefix = [] { return g_flightResourcePrefix; };
    KsFlightMode_SetSounds(&sounds);
    const KsPreferencesHooks preferences = vantis_test::QuietPreferences();
    KsPreferences_SetHooks(&preferences);
    shipext_Set_Mission_Name("TOUR1");
    shipext_Set_Train_Ship(2);
    std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
    g_RegisterShellPilot.rating = 300;
    std::snprintf(g_ReplayClipName, sizeof g_ReplayClipName, "DOGFIGHT");
  }
  void TearDown() override {
    EndSession();
    KsFlightMode_SetSounds(nullptr);
    KsPreferences_SetHooks(nullptr);
    KsReplayFormat_SetServices(nullptr);
    KsStorage_BindInstallations(nullptr, nullptr, nullptr);
    KsStorage_Bind(nullptr);
    OstrelVfs_Destroy(vfs_);
    g_missionRuntimeState = {};
    g_currentMissionFile[0] = 0;
    g_flightEntryMode = 0;
    g_inflightMapPreferencesInitialized = 0;
    std::memset(g_PilotSlotNames, 0, sizeof g_PilotSlotNames);
    g_pilotSlotSkillValues[0] = 0;
    g_RegisterShellPilot = {};
    g_ReplayClipName[0] = 0;
    shipext_Set_Mission_Name("");
    shipext_Set_Train_Ship(0);
    ShellFlight::TearDown();
  }
  // Ends the flight session a start began, the flight it activated and the
  // mission it pinned.
  static void EndSession() {
    varnel_task_clear_all();
    KsFlightLoading_End();
    KsFlightMode_DiscardSuspended();
    if (KsProfile_HasActiveFlight()) KsFlightMode_Deactivate();
    KsFlightMode_ReleaseMission();
  }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(WriteHostFile(dir_.Path("user/" + name), std::string(bytes.begin(), bytes.end())));
  }
  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
};

// A recording of the 1998 edition with the given flags; `refused` makes its
// state one the snapshot's check refuses.
std::vector<uint8_t> Recording(uint8_t kind, uint16_t flags, bool refused = false) {
  RecordingSpec spec;
  spec.kind = kind;
  spec.flags = flags;
  std::vector<uint8_t> state = StateBytes(kStateBytes, 3);
  state[0] = refused ? 0xEE : 0x01;
  return RecordingFile(spec, state, kind == KS_REPLAY_KIND_FILM ? InputRecords(4) : std::vector<uint8_t>{});
}

}  // namespace

// Each flight code sets the mission's kind (and, for the proving ground, the
// player's slot), names the mission's file and begins a new mission; a film
// or the checkpoint is checked, its settings pinned with the mission, and
// begins played back or resumed. An unknown code, a mission that cannot be
// prepared, a recording that fails its check or does not suit the mission
// reopen their scene (the film room for films) after the player is told.
TEST_F(ShellFlightStart, TheFrontEndsResultStartsItsFlight) {
  const uint16_t unlocked_convergent = KS_REPLAY_FLAG_UNLOCKED | KS_REPLAY_FLAG_CONVERGENCE;
  const struct {
    const char* what;
    int result, installed;  // the 1998 installation is there
    const char* film;        // "DOGFIGHT.clp", when given
    const char* checkpoint;  // "+savegame.rpy", when given
    std::vector<uint8_t> bytes;
    bool active;  // a flight kept for the in-flight menus holds the mission
    int started;
    int16_t code;  // the flight code after (it starts at 3)
    int entry;
    uint8_t kind;
    int scene;
    const char* error;  // the box the player is shown, when any
  } cases[] = {
      {"tour", 4, 1, nullptr, nullptr, {}, false, 1, 4, 0, 3, 0, nullptr},
      {"combat", 3, 1, nullptr, nullptr, {}, false, 1, 3, 0, 1, 0, nullptr},
      {"training", 2, 1, nullptr, nullptr, {}, false, 1, 2, 0, 0, 0, nullptr},
      {"unprepared", 4, 0, nullptr, nullptr, {}, false, 0, 3, 0, 0, 30,
       "Kestra 1998 flight requires its installation folder."},
      {"unknown", 7, 1, nullptr, nullptr, {}, false, 0, 3, 0, 0, 30,
       "The front end asked for an unknown flight (7)."},
      {"film", 350, 1, "DOGFIGHT.clp", nullptr, Recording(KS_REPLAY_KIND_FILM, unlocked_convergent), false, 1, 350,
       2, 0, 0, nullptr},
      {"no film", 350, 1, nullptr, nullptr, {}, false, 0, 3, 0, 0, 90,
       "DOGFIGHT.clp: missing, empty or oversized recording"},
      {"damaged film", 350, 1, "DOGFIGHT.clp", nullptr, Recording(KS_REPLAY_KIND_FILM, 0, true), false, 0, 3, 0, 0,
       90, "DOGFIGHT.clp: invalid checkpoint state or references"},
      // The recording's check pins the mission first, so a film whose
      // mission cannot be pinned is told as one that does not suit it.
      {"film unprepared", 350, 0, "DOGFIGHT.clp", nullptr, Recording(KS_REPLAY_KIND_FILM, 0), false, 0, 3, 0, 0, 90,
       "The recording uses a different mission content selection."},
      {"resume", 351, 1, nullptr, "+savegame.rpy", Recording(KS_REPLAY_KIND_CHECKPOINT, unlocked_convergent), false,
       1, 3, 1, 0, 0, nullptr},
      {"resume kept", 351, 1, nullptr, "+savegame.rpy", Recording(KS_REPLAY_KIND_CHECKPOINT, 0), true, 1, 3, 1, 0, 0,
       nullptr},
      {"no checkpoint", 351, 1, nullptr, nullptr, {}, false, 0, 3, 0, 0, 30,
       "+savegame.rpy: missing, empty or oversized recording"},
      {"damaged checkpoint", 351, 1, nullptr, "+savegame.rpy", Recording(KS_REPLAY_KIND_CHECKPOINT, 0, true), false,
       0, 3, 0, 0, 30, "+savegame.rpy: invalid checkpoint state or references"},
      {"checkpoint as film", 350, 1, "DOGFIGHT.clp", nullptr, Recording(KS_REPLAY_KIND_CHECKPOINT, 0), false, 0, 3,
       0, 0, 90, "DOGFIGHT.clp: unsupported or invalid recording header"},
      {"other content", 351, 1, nullptr, "+savegame.rpy", Recording(KS_REPLAY_KIND_CHECKPOINT, KS_REPLAY_FLAG_CLASSIC),
       true, 0, 3, 0, 0, 30, "The recording uses a different mission content selection."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EndSession();
    KsStorage_BindInstallations(vfs_, vfs_, c.installed ? vfs_ : nullptr);
    g_missionRuntimeState = {};
    g_currentMissionFile[0] = 0;
    g_flightEntryMode = -1;
    g_inflightMapPreferencesInitialized = 1;
    RemoveHostTree(dir_.Path("user"));
    ASSERT_TRUE(MakeHostDirectory(dir_.Path("user")));
    if (c.film) Put(c.film, c.bytes);
    if (c.checkpoint) Put(c.checkpoint, c.bytes);
    char message[160] = "";
    // A film start gives back the mission pinned before it.
    if (c.result == 350 && c.installed) {
      ASSERT_EQ(KsProfile_PinRequestedMission(message, sizeof message), 1) << message;
    }
    // A flight kept for the in-flight menus holds the mission.
    if (c.active) {
      ASSERT_EQ(KsProfile_ActivateFlight(message, sizeof message), 1) << message;
      KsFlightMode_Suspend();
    }
    MessageBoxRecorder boxes;
    int16_t code = 3;
    int scene = 0;
    EXPECT_EQ(ShellFlight_BeginFlight(c.result, &code, &scene), c.started);
    EXPECT_EQ(KsFlightSim_IsActive(), c.started) << "the flight session begins";
    // A recording is named by its path in the user folder, as every box
    // names its file.
    std::vector<std::string> shown;
    for (const MessageBoxRecorder::Box& box : boxes.boxes()) shown.push_back(box.text);
    std::vector<std::string> expected;
    if (c.error) {
      const std::string error = c.error;
      const bool file = error.find(".clp: ") != std::string::npos || error.find(".rpy: ") != std::string::npos;
      expected.push_back(file ? dir_.Path("user") + "/" + error : error);
    }
    EXPECT_EQ(shown, expected);
    if (c.result == 350 && !c.started) {
      EXPECT_EQ(KsProfile_HasMission(), 0) << "the film start released the mission";
    }
    EXPECT_EQ(code, c.code);
    if (!c.started) {
      EXPECT_EQ(scene, c.scene);
      EXPECT_EQ(g_flightEntryMode, -1) << "no flight begins";
      continue;
    }
    EXPECT_EQ(g_flightEntryMode, c.entry);
    if (c.entry == 0) {
      EXPECT_EQ(g_missionRuntimeState.flightKind, c.kind);
      EXPECT_STREQ(g_currentMissionFile, KsProfile_MissionClassic() ? ";classic\\TOUR1.ksi" : ";mission\\TOUR1.ksi");
      EXPECT_EQ(g_inflightMapPreferencesInitialized, 0);
    } else {
      // A recording brings its own mission: no file is named, nothing of the
      // mission's kind is set up here, and the pinned mission flies with the
      // recording's update rate and laser convergence.
      EXPECT_STREQ(g_currentMissionFile, "");
      EXPECT_EQ(g_inflightMapPreferencesInitialized, 1);
      ASSERT_EQ(KsProfile_HasMission(), 1);
      const int flagged = !c.active;
      EXPECT_EQ(KsProfile_MissionFlightRate(), flagged);
      EXPECT_EQ(KsProfile_MissionLaserConvergence(), flagged);
    }
  }
}

// The proving ground: the chosen craft, and the registered pilot alone.
TEST_F(ShellFlightStart, TheProvingGroundFliesTheRegisteredPilotAlone) {
  std::snprintf(g_PilotSlotNames[1], sizeof g_PilotSlotNames[1], "OTHER");
  int16_t code = 0;
  int scene = 0;
  ASSERT_EQ(ShellFlight_BeginFlight(2, &code, &scene), 1);
  EXPECT_EQ(g_missionRuntimeState.courseCraft, 3);
  EXPECT_STREQ(g_PilotSlotNames[0], "ACE");
  EXPECT_EQ(g_pilotSlotSkillValues[0], 300);
  EXPECT_EQ(g_pilotSlotFlightGroupIndices[0], 0);
  EXPECT_EQ(g_PilotSlotNames[1][0], 0);
}
