// One simulation frame of the craft AI's battle: the fixture mission's two
// groups of four fighters fighting for 2,000 frames of 8 ticks, each frame
// the clock work on the AI's countdowns, the AI, the weapons, the craft
// dynamics and the movement (the collision pass is not part of the flight
// yet). The mission's tables are filled from the fixture's file bytes and
// started by the flight's own code. The "frame" counter is the CPU time of
// one frame, averaged over the battle. Needs no display.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game98/flight/ai/pai.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_groups.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/motion/dynamix.h"
#include "game98/flight/motion/move.h"
#include "game98/maths/math2.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/flight.h"
#include "port/edition/flight_types.h"
#include "port/world/flight_integration.h"
#include "port/world/flight_world.h"
#include "support/flight_session_stand_in.h"
#include "support/flight_types_stand_in.h"
#include "support/mission_file.h"

namespace {

constexpr int kFrames = 2000;
constexpr uint16_t kTicks = 8;

void Bind() {
  // The flight's steps the battle reaches (its panel among them) do nothing.
  static vantis_test::QuietFlightModeBound flight_mode;
  static const KsFlightTypesSim kTypes = spec_typetables();
  vantis_test::BindFlightTypesWithoutDos(&kTypes);
  KsFlightTypes_Init();
  KsFlightTypes_Select(KS_EDITION_98);
  // The battle's sounds go nowhere: the frame is what is measured. (The
  // cues stop the program when nothing is registered.)
  static const KsFlightCues kQuiet = {[](int32_t, int32_t) {}, [](int32_t) {}, [](int32_t) {}, [] { return 0; },
                                      [](int32_t) {}, [](const char*, int32_t) {}, [] {},
                                      [](int32_t) {}, [](int32_t) { return 0; }};
  KsFlightCues_Register(&kQuiet);
  KsFlightWorld world = {};
  world.elapsed_ticks = &g_elapsedTicks;
  world.sim_step_scale = &g_simStepScale;
  world.objects = g_objectTable;
  world.craft = g_craftTable;
  world.guidance = g_warheadGuidanceTable;
  world.player = &g_playerFlightState;
  world.camera = &g_flightCamera;
  world.hyperspace = &g_hyperspaceflag;
  world.divide_fraction = &g_mathDivideFractionQ16;
  KsFlightWorld_Install(&world);
}

// The fixture mission's tables as the loader leaves them, then the start.
void Start() {
  const std::vector<uint8_t> bytes = vantis_test::BattleMission().Bytes();
  std::memset(g_objectTable, 0, sizeof g_objectTable);
  std::memset(g_craftTable, 0, sizeof g_craftTable);
  std::memset(g_warheadGuidanceTable, 0, sizeof g_warheadGuidanceTable);
  std::memcpy(&g_missionHeader, bytes.data(), sizeof g_missionHeader);
  std::memcpy(g_missionFlightGroups, bytes.data() + sizeof g_missionHeader,
              sizeof(KsMissionFlightGroup) * g_missionHeader.flightGroupCount);
  for (KsFlightGroupState& state : g_missionFlightGroupStates) state = {}, state.startPoint = 0x8000;
  for (uint32_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) g_objectTable[slot].iff = 255;
  g_playerFlightState.flightGroup = 0;
  g_missionElapsedClock = {};
  g_gameRandomSeed = 0x2468;
  g_gameRandomOutput = 0;
  create_createmission();
  KsFlightIntegration_ClearAll();
}

void Frame() {
  g_elapsedTicks = kTicks;
  g_simStepScale = 236 / kTicks;
  for (KsCraftState& c : g_craftTable) {
    c.aiCountdown = c.aiCountdown > kTicks ? (uint16_t)(c.aiCountdown - kTicks) : 0;
    c.aiManeuverTimer = c.aiManeuverTimer > kTicks ? (uint16_t)(c.aiManeuverTimer - kTicks) : 0;
    c.aiManeuverTimer2 = c.aiManeuverTimer2 > kTicks ? (uint16_t)(c.aiManeuverTimer2 - kTicks) : 0;
  }
  pai_updateplaneai();
  laser_weaponsfire();
  dynamix_planedynamics();
  move_moveobjects();
}

void BM_AiBattleFrame(benchmark::State& state) {
  Bind();
  for (auto _ : state) {
    state.PauseTiming();
    Start();
    state.ResumeTiming();
    for (int frame = 0; frame < kFrames; ++frame) Frame();
    benchmark::DoNotOptimize(g_objectTable[1].x);
  }
  state.counters["frame"] =
      benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  KsFlightWorld_Install(nullptr);
  KsFlightCues_Register(nullptr);
  KsFlightTypes_Bind(nullptr, nullptr);
}
BENCHMARK(BM_AiBattleFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
