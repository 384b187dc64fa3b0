/*
 * Runs flight tests against the game's real global state and puts that state back afterwards.
 * SetUp copies the globals into a Saved block, then pins the 1998 edition, binds the flight type
 * tables and seeds the random generators. A test then writes a mission to a temporary folder,
 * loads it through the game's own loader and may start it, with a port view installed if it needs
 * one. TearDown first detaches what was installed and then copies the block back, so a global that
 * a flight newly changes needs a line in Saved, SetUp and TearDown alike.
 */
#include "flight_world_fixture.h"

#include <cstring>
#include <iterator>

#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/mission/create_groups.h"
#include "game98/flight/mission/create_mission.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/station/grimhold.h"
#include "game98/maths/math2.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/rtsvga2.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/fview.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"
#include "port/legacy/crt_random.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/storage/storage.h"
#include "port/world/flight_world.h"
#include "support/flight_types_stand_in.h"
#include "support/temp_dir.h"

namespace vantis_test {

namespace {

// Each callback writes the 1998 edition through `out` and, by the comma operator, returns 1. The
// mission callback ignores its text buffer, and members not set here stay null.
KsStorageEditionSource PinnedTo98() {
  KsStorageEditionSource source = {};
  source.active_flight_edition = [](KsEditionId* out) { return *out = KS_EDITION_98, 1; };
  source.pin_requested_mission = [](KsEditionId* out, char*, size_t) { return *out = KS_EDITION_98, 1; };
  source.frontend_edition = [](KsEditionId* out) { return *out = KS_EDITION_98, 1; };
  return source;
}

// The view's detail and the player's preferences, which the start of a
// mission applies.
struct Global {
  // Points at the live global, so one table serves both for saving and for restoring.
  void* at;
  size_t size;
};
// The size comes from the global itself, so an entry stays right when the type of its global
// changes.
#define GLOBAL(name) Global{&name, sizeof name}
// The order here is the order of the bytes in Saved::detail. SetUp and TearDown both walk this
// table, so a new entry needs no other change.
const Global kDetailState[] = {
    GLOBAL(g_craftExplosionSpawnThreshold), GLOBAL(g_starshipDetail), GLOBAL(g_debrisEnabled),
    GLOBAL(g_shipDetailPolyCount), GLOBAL(g_drawMarkingsFlag), GLOBAL(g_grimholdDetailLevel),
    GLOBAL(g_surfaceObjectDetailLimit), GLOBAL(g_trenchObjectDetailLimit), GLOBAL(g_hyperspaceEffectObjectCount),
    GLOBAL(g_gouraudEnableMask), GLOBAL(g_starDensity), GLOBAL(g_backdropsEnabled), GLOBAL(g_shipDetailValue),
    GLOBAL(g_transformLightDirectionToObjectSpace), GLOBAL(g_engineGlowEnabled), GLOBAL(g_flightSfxGroupUnmuted),
    GLOBAL(g_flightMusicPlaybackEnabled), GLOBAL(g_missionCheatOptionsUsed), GLOBAL(g_flightBrightnessScaleQ8),
};
#undef GLOBAL
// The sum sizes Saved::detail, so the packed copies fit exactly with no gaps between them.
constexpr size_t kDetailBytes = [] {
  size_t n = 0;
  for (const Global& g : kDetailState) n += g.size;
  return n;
}();

}  // namespace

// Every global the making of a flight touches, as it was before the test.
struct FlightWorldTest::Saved {
  // The array bounds here also set how many bytes are copied each way, since every memcpy takes
  // its size from the Saved member. They must not exceed the bounds of the globals.
  KsFlightObject objects[FLIGHTOBJ_SLOTS];
  KsCraftState craft[FLIGHTOBJ_CRAFT];
  KsWarheadGuidance guidance[FLIGHTOBJ_GUIDANCE];
  KsMissionObject mission_objects[FLIGHTOBJ_MISSION_OBJECTS];
  KsPlayerFlightState player;
  KsFlightCameraState camera;
  KsMissionHeader header;
  KsMissionFlightGroup groups[CREATE_FLIGHT_GROUPS];
  KsFlightGroupState states[CREATE_FLIGHT_GROUPS];
  uint8_t backdrop_types[CREATE_BACKDROPS], backdrop_directions[CREATE_BACKDROPS];
  KsMissionRuntimeState runtime;
  KsMissionClock elapsed, countdown;
  uint16_t timers[FLIGHT_COUNTDOWN_TIMERS];
  KsModelTypeInfo types[MODEL_TYPES_COUNT];
  KsCraftTypeDef definitions[SPECIES_CRAFT_DEFS];
  uint8_t hud_ids[SPECIES_TYPES];
  char roster_names[CREATE_ROSTER][24];
  uint8_t roster_groups[CREATE_ROSTER], roster_craft[CREATE_ROSTER], refs[CREATE_ROSTER];
  uint16_t roster_skills[CREATE_ROSTER];
  KsSurfaceCellDamage cells[CREATE_SURFACE_CELLS];
  // A surface mission's goal cells and the station's stand-in object, which
  // the start of a space mission leaves as they were.
  uint16_t goal_keys[4];
  uint8_t goal_slots[4];
  KsFlightObject station_object;
  KsCraftState station_craft;
  char mission_file[sizeof g_currentMissionFile];
  // Seed and last output are kept as a pair for both 16-bit generators, as Seed changes the output
  // too.
  uint16_t game_seed, game_output, aux_seed, aux_output;
  uint32_t library_state;
  uint8_t surface, audio, hyperspace, auto_iff;
  uint16_t step_scale, debris, action_key, accumulated;
  int32_t light[3];
  // Holds the globals of kDetailState end to end, with no padding, so it is read and written by
  // memcpy only.
  uint8_t detail[kDetailBytes];
};

// Both are defaulted here, where Saved is a complete type, because destroying the pointer to it
// needs the full definition.
FlightWorldTest::FlightWorldTest() = default;
FlightWorldTest::~FlightWorldTest() = default;

// Everything is copied before anything is changed, so a later assertion that fails still leaves
// TearDown a full block to restore from.
void FlightWorldTest::SetUp() {
  ASSERT_TRUE(folders_.ok());
  // The block holds whole object and type tables, so it lives on the heap and not on the stack.
  saved_ = std::make_unique<Saved>();
  Saved& s = *saved_;
  std::memcpy(s.objects, g_objectTable, sizeof s.objects);
  std::memcpy(s.craft, g_craftTable, sizeof s.craft);
  // `at` moves on by the size of the entry just copied, and the same expression steps `i`. Entries
  // of 2, 1 and 4 bytes would land at offsets 0, 2 and 3.
  for (size_t i = 0, at = 0; i < std::size(kDetailState); at += kDetailState[i++].size)
    std::memcpy(s.detail + at, kDetailState[i].at, kDetailState[i].size);
  std::memcpy(s.guidance, g_warheadGuidanceTable, sizeof s.guidance);
  std::memcpy(s.mission_objects, g_missionObjects, sizeof s.mission_objects);
  s.player = g_playerFlightState;
  s.camera = g_flightCamera;
  s.header = g_missionHeader;
  std::memcpy(s.groups, g_missionFlightGroups, sizeof s.groups);
  std::memcpy(s.states, g_missionFlightGroupStates, sizeof s.states);
  std::memcpy(s.backdrop_types, g_backdropModelTypes, sizeof s.backdrop_types);
  std::memcpy(s.backdrop_directions, g_backdropPackedDirections, sizeof s.backdrop_directions);
  s.runtime = g_missionRuntimeState;
  s.elapsed = g_missionElapsedClock;
  s.countdown = g_missionCountdownClock;
  std::memcpy(s.timers, g_flightGlobalCountdownTimers, sizeof s.timers);
  std::memcpy(s.types, g_modelTypeTable, sizeof s.types);
  std::memcpy(s.definitions, g_craftTypeDefs, sizeof s.definitions);
  std::memcpy(s.hud_ids, g_objectTypeHudShipIds, sizeof s.hud_ids);
  std::memcpy(s.roster_names, g_PilotSlotNames, sizeof s.roster_names);
  std::memcpy(s.roster_groups, g_pilotSlotFlightGroupIndices, sizeof s.roster_groups);
  std::memcpy(s.roster_craft, g_pilotSlotCraftIndices, sizeof s.roster_craft);
  std::memcpy(s.refs, g_PilotObjectRefs, sizeof s.refs);
  std::memcpy(s.roster_skills, g_pilotSlotSkillValues, sizeof s.roster_skills);
  std::memcpy(s.cells, g_surfaceCellDamageStates, sizeof s.cells);
  std::memcpy(s.goal_keys, g_surfaceGoalCellKeys, sizeof s.goal_keys);
  std::memcpy(s.goal_slots, g_surfaceGoalCellHashSlots, sizeof s.goal_slots);
  s.station_object = g_grimholdRenderObject, s.station_craft = g_grimholdRenderCraft;
  std::memcpy(s.mission_file, g_currentMissionFile, sizeof s.mission_file);
  s.game_seed = g_gameRandomSeed, s.game_output = g_gameRandomOutput;
  s.aux_seed = g_auxRandomSeed, s.aux_output = g_auxRandomOutput;
  // The library generator is read and set through its state functions, which lets TearDown resume
  // its sequence where it stood.
  s.library_state = KsCrtRandom_State();
  s.surface = g_grimholdSurfaceModeActive, s.audio = g_flightAudioMode, s.hyperspace = g_hyperspaceflag;
  s.auto_iff = g_missionAutoInspectedIff;
  s.step_scale = g_simStepScale, s.debris = g_nextDebrisObjectSlot, s.action_key = g_actionKey;
  s.accumulated = g_flightAccumulatedTicks;
  s.light[0] = g_modelLightDirectionX, s.light[1] = g_modelLightDirectionY, s.light[2] = g_modelLightDirectionZ;

  // Static, because its address is handed over and must stay valid after SetUp returns.
  static const KsStorageEditionSource kSource = PinnedTo98();
  KsStorage_SetEditionSource(&kSource);
  // Built once, at the first test, and shared by the later ones. The tables are bound before Init
  // and Select, which work on that binding.
  static const KsFlightTypesSim kTypes = spec_typetables();
  vantis_test::BindFlightTypesWithoutDos(&kTypes);
  KsFlightTypes_Init();
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_98), 1);
  // This flag is not part of Saved; it is cleared at both ends so that a quit asked for in one
  // test does not reach the next.
  g_quitRequested = 0;
  // Fixed seeds give each test the same random sequence whatever ran before it. This comes after
  // the old generator state has been saved.
  Seed(0x1234, 1);
}

// Passing false removes the installed world. Otherwise the world gets pointers to the game's
// globals, so it sees values a test changes after the call.
void InstallPortView(bool install) {
  if (!install) {
    KsFlightWorld_Install(nullptr);
    return;
  }
  KsFlightWorld world = {};
  world.elapsed_ticks = &g_elapsedTicks;
  world.sim_step_scale = &g_simStepScale;
  world.objects = g_objectTable;
  world.craft = g_craftTable;
  world.guidance = g_warheadGuidanceTable;
  world.player = &g_playerFlightState;
  world.camera = &g_flightCamera;
  world.hyperspace = &g_hyperspaceflag;
  world.flight_key_mods = &g_flightKeyMods;
  world.scaled_input_yaw = &g_scaledInputYaw;
  world.scaled_input_pitch = &g_scaledInputPitch;
  world.divide_fraction = &g_mathDivideFractionQ16;
  // The value is cut to its low 16 bits before the call: 70000 goes in as 4464.
  world.percentage = [](int32_t value, uint16_t fraction) -> int32_t {
    return math2_percentage(static_cast<uint16_t>(value), fraction);
  };
  // The tick count is read at each call, so a test can change g_elapsedTicks between frames.
  world.framerate_adjust = [](int16_t amount) { return math2_ABoverC32(amount, g_elapsedTicks, 236); };
  // The 1998 view routine, as the program installs it.
  world.calc_view = fview_worldcalcview;
  KsFlightWorld_Install(&world);
}

// Installs a view routine that does nothing, so calling it leaves the camera where the test put
// it. Apart from the tick counter, the other members stay null, which makes this unfit for code
// that needs the object tables or the player.
void InstallHeldView() {
  KsFlightWorld world = {};
  world.elapsed_ticks = &g_elapsedTicks;
  world.calc_view = [](int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, KsFlightObject*) {};
  KsFlightWorld_Install(&world);
}

// The hooks go first, so that nothing stays bound to the test's sources while the tables are put
// back.
void FlightWorldTest::TearDown() {
  KsFlightWorld_Install(nullptr);
  // A load that stopped half way can leave the game's file stream open, and the next test would
  // inherit it.
  if (g_stream) fediskio_tryclosefile(0);
  KsFlightTypes_Bind(nullptr, nullptr);
  KsStorage_SetEditionSource(nullptr);
  g_quitRequested = 0;
  // Null when SetUp stopped at the folder check, before anything was copied; there is then nothing
  // to restore.
  if (!saved_) return;
  const Saved& s = *saved_;
  std::memcpy(g_objectTable, s.objects, sizeof s.objects);
  std::memcpy(g_craftTable, s.craft, sizeof s.craft);
  // Must walk the table in the same way as SetUp, or the offsets into the packed bytes would no
  // longer match.
  for (size_t i = 0, at = 0; i < std::size(kDetailState); at += kDetailState[i++].size)
    std::memcpy(kDetailState[i].at, s.detail + at, kDetailState[i].size);
  std::memcpy(g_warheadGuidanceTable, s.guidance, sizeof s.guidance);
  std::memcpy(g_missionObjects, s.mission_objects, sizeof s.mission_objects);
  g_playerFlightState = s.player;
  g_flightCamera = s.camera;
  g_missionHeader = s.header;
  std::memcpy(g_missionFlightGroups, s.groups, sizeof s.groups);
  std::memcpy(g_missionFlightGroupStates, s.states, sizeof s.states);
  std::memcpy(g_backdropModelTypes, s.backdrop_types, sizeof s.backdrop_types);
  std::memcpy(g_backdropPackedDirections, s.backdrop_directions, sizeof s.backdrop_directions);
  g_missionRuntimeState = s.runtime;
  g_missionElapsedClock = s.elapsed;
  g_missionCountdownClock = s.countdown;
  std::memcpy(g_flightGlobalCountdownTimers, s.timers, sizeof s.timers);
  std::memcpy(g_modelTypeTable, s.types, sizeof s.types);
  std::memcpy(g_craftTypeDefs, s.definitions, sizeof s.definitions);
  std::memcpy(g_objectTypeHudShipIds, s.hud_ids, sizeof s.hud_ids);
  std::memcpy(g_PilotSlotNames, s.roster_names, sizeof s.roster_names);
  std::memcpy(g_pilotSlotFlightGroupIndices, s.roster_groups, sizeof s.roster_groups);
  std::memcpy(g_pilotSlotCraftIndices, s.roster_craft, sizeof s.roster_craft);
  std::memcpy(g_PilotObjectRefs, s.refs, sizeof s.refs);
  std::memcpy(g_pilotSlotSkillValues, s.roster_skills, sizeof s.roster_skills);
  std::memcpy(g_surfaceCellDamageStates, s.cells, sizeof s.cells);
  std::memcpy(g_surfaceGoalCellKeys, s.goal_keys, sizeof s.goal_keys);
  std::memcpy(g_surfaceGoalCellHashSlots, s.goal_slots, sizeof s.goal_slots);
  g_grimholdRenderObject = s.station_object, g_grimholdRenderCraft = s.station_craft;
  std::memcpy(g_currentMissionFile, s.mission_file, sizeof s.mission_file);
  g_gameRandomSeed = s.game_seed, g_gameRandomOutput = s.game_output;
  g_auxRandomSeed = s.aux_seed, g_auxRandomOutput = s.aux_output;
  // Sets the saved state directly; seeding again would start a new sequence instead of continuing
  // the old one.
  KsCrtRandom_SetState(s.library_state);
  g_grimholdSurfaceModeActive = s.surface, g_flightAudioMode = s.audio, g_hyperspaceflag = s.hyperspace;
  g_missionAutoInspectedIff = s.auto_iff;
  g_simStepScale = s.step_scale, g_nextDebrisObjectSlot = s.debris, g_actionKey = s.action_key;
  g_flightAccumulatedTicks = s.accumulated;
  g_modelLightDirectionX = s.light[0], g_modelLightDirectionY = s.light[1], g_modelLightDirectionZ = s.light[2];
  // Frees the block and leaves the pointer null, so a further call would stop at the check above.
  saved_.reset();
}

// Writes the mission under the temporary game folder, then opens it by the game's own relative
// path. A failed write is recorded without stopping the test, and the load is still tried. The
// loader's result is returned, with 0 meaning failure to LoadAndStart.
int FlightWorldTest::Load(const MissionFile& mission, const std::string& name) {
  const std::vector<uint8_t> bytes = mission.Bytes();
  EXPECT_TRUE(WriteHostFile(folders_.Ks98("Kestra Data/MISSION/" + name), std::string(bytes.begin(), bytes.end())));
  // The name "small.bin" becomes MISSION\small.bin. A path longer than the buffer is cut short and
  // still ends in a null.
  std::snprintf(g_currentMissionFile, sizeof g_currentMissionFile, "MISSION\\%s", name.c_str());
  return create_loadmission(g_currentMissionFile);
}

int FlightWorldTest::LoadAndStart(const MissionFile& mission, const std::string& name) {
  // Groups are created only from a mission that loaded. Callers should check for 1 before they
  // look at the tables.
  if (!Load(mission, name)) return 0;
  create_createmission();
  return 1;
}

// Clears the last output as well, so no value from an earlier draw is left behind. The auxiliary
// generator is not touched.
void FlightWorldTest::Seed(uint16_t game, uint32_t library) {
  g_gameRandomSeed = game;
  g_gameRandomOutput = 0;
  KsCrtRandom_Seed(library);
}

// Object and craft tables share their slot numbers here. Type 0 marks an empty object slot, and
// testing it first keeps out craft records left in unused slots. Slots come back in ascending
// order, and the result is empty when the group has no craft present.
std::vector<int> FlightWorldTest::CraftOf(int group) {
  std::vector<int> slots;
  for (int slot = 0; slot < (int)FLIGHTOBJ_CRAFT; ++slot)
    if (g_objectTable[slot].type != 0 && g_craftTable[slot].flightGroup == group) slots.push_back(slot);
  return slots;
}

// Builds three groups in a fixed order: the player at index 0, Wing at 1 and Late at 2. Tests that
// name a group by number depend on that order, so new groups belong at the end.
MissionFile SmallMission() {
  MissionFile m;
  MissionGroup player = PlayerGroup(1);
  // Turns on entry 1 of the player's points and gives it a y of 100, apart from whatever
  // PlayerGroup set for entry 0.
  player.enabled[1] = 1;
  player.y[1] = 100;
  m.groups.push_back(player);
  MissionGroup wing;
  wing.name = "Wing";
  wing.craft_type = 4;  // the first fighter of the other side
  wing.craft_count = 3;
  wing.x[0] = 40;
  wing.y[0] = 400;
  m.groups.push_back(wing);
  // Same craft type as Wing, but with a delay and the hyperspace setting, so one small mission
  // covers both kinds of arrival. Its x of -40 mirrors Wing's 40.
  MissionGroup late;
  late.name = "Late";
  late.craft_type = 4;
  late.delay = 25;  // 30 seconds
  late.hyperspace = 1;
  late.x[0] = -40;
  m.groups.push_back(late);
  return m;
}

}  // namespace vantis_test
