/*
 * Sets up the built mission world for AI tests and steps it frame by frame. SetUp copies the plan
 * programs, the plan pointer table and the craft traits into members before a test can change
 * them, and TearDown copies them back so that changes don't reach the next test. Frame sets the
 * step globals and lowers the timers first, then runs the AI, whose requests the weapons, dynamics
 * and movement act on. Select points the AI's globals at one craft, which a test does before
 * calling an AI routine directly.
 */
#include "ai_fixture.h"

#include <cstring>

#include "game98/flight/combat/laser.h"
#include "game98/flight/motion/dynamix.h"
#include "game98/flight/motion/move.h"
#include "game98/world/flight.h"
#include "port/world/flight_integration.h"
#include "support/software_display.h"

namespace vantis_test {

namespace {

std::vector<std::string>* g_aiCalls = nullptr;

void Note(const std::string& call) {
  // Outside a running test the pointer is null and the call is dropped.
  if (g_aiCalls) g_aiCalls->push_back(call);
}

// Stops at zero instead of wrapping: a timer of 5 lowered by 8 ticks becomes 0.
template <typename T>
void Lower(T& timer, uint16_t ticks) {
  timer = timer > ticks ? (T)(timer - ticks) : (T)0;
}

}  // namespace

void AiTest::SetUp() {
  FlightWorldTest::SetUp();
  // The message band (a craft reporting home) draws on the flight display.
  ASSERT_TRUE(OpenSoftwareFlightDisplay());
  std::memcpy(hangar_program_, g_paiPlanOutOfHangar, sizeof hangar_program_);
  std::memcpy(hyperspace_program_, g_paiPlanOutOfHyperspace, sizeof hyperspace_program_);
  std::memcpy(programs_, g_planDataPtrs, sizeof programs_);
  std::memcpy(traits_, g_paiCraftTraits, sizeof traits_);
  g_aiCalls = &ai_calls_;
  // The voices are loaded.
  cues_.emplace(Note, 1);
  InstallPortView(true);
  KsFlightIntegration_ClearAll();
  g_elapsedTicks = 8;
  g_simStepScale = 29;
}

void AiTest::TearDown() {
  cues_.reset();
  g_aiCalls = nullptr;
  std::memcpy(g_paiPlanOutOfHangar, hangar_program_, sizeof hangar_program_);
  std::memcpy(g_paiPlanOutOfHyperspace, hyperspace_program_, sizeof hyperspace_program_);
  std::memcpy(g_planDataPtrs, programs_, sizeof programs_);
  std::memcpy(g_paiCraftTraits, traits_, sizeof traits_);
  g_curCraft = nullptr;
  g_paiLeaderCraft = nullptr;
  KsFlightIntegration_ClearAll();
  CloseSoftwareFlightDisplay();
  FlightWorldTest::TearDown();
}

void AiTest::RunClock(uint16_t ticks) {
  for (KsCraftState& c : g_craftTable) {
    Lower(c.aiCountdown, ticks);
    Lower(c.aiManeuverTimer, ticks);
    Lower(c.aiManeuverTimer2, ticks);
  }
}

void AiTest::Frame(uint16_t ticks) {
  g_elapsedTicks = ticks;
  // The division truncates, so 8 ticks give 29, the value SetUp starts with. Zero ticks are not
  // allowed.
  g_simStepScale = (uint16_t)(236 / ticks);
  RunClock(ticks);
  pai_updateplaneai();
  laser_weaponsfire();
  dynamix_planedynamics();
  move_moveobjects();
}

KsCraftState& AiTest::Select(uint16_t slot) {
  g_curCraft = &g_craftTable[slot];
  g_paiObjectIndex = slot;
  uint8_t leader = g_craftTable[slot].leaderSlot;
  g_paiLeaderObjectIndex = leader;
  // A leader slot outside the craft table leaves the craft without a leader.
  g_paiLeaderCraft = leader < FLIGHTOBJ_CRAFT ? &g_craftTable[leader] : nullptr;
  g_paiSkillTier = pai_getprof(g_craftTable[slot].skill);
  return g_craftTable[slot];
}

void AiTest::Place(uint16_t slot, int32_t x, int32_t y, int32_t z, uint16_t heading) {
  KsFlightObject& o = g_objectTable[slot];
  o.x = o.prevX = x;
  o.y = o.prevY = y;
  o.z = o.prevZ = z;
  o.heading = heading;
  o.pitch = 0x4000;
  o.roll = 0;
  o.speed = 0;
  o.orientStale = o.moveStale = 1;
  if (slot < FLIGHTOBJ_CRAFT) g_craftTable[slot].aiPitch = 0x4000;
}

}  // namespace vantis_test
