/*
 * Checks that flight keys queued on the input bridge come out one per call in the order they went
 * in, that an empty queue answers 0, and that a suppressed route gives out no key.
 */
#include "game98/flight/cockpit/flight_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "port/input/input.h"
#include "support/input_services_stand_in.h"
#include "support/input_snapshots.h"

using namespace vantis_test;

namespace {

// The snapshot callback captures nothing, so it reaches the running test's script through this
// pointer, set from SetUp to TearDown.
SnapshotScript* g_script = nullptr;

// A running input bridge in the menus route, fed by a script of snapshots.
class FlightKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = &script_;
    KsInputServices services = vantis_test::QuietInputServices();
    services.snapshot = [] { return g_script->get(); };
    KsInput_SetServices(&services);
    KsInput_Init();
    // The first frame leaves the suppressed route.
    KsInput_BeginFrame(script_.get(), 0, 16667);
    script_.Next();
  }
  void TearDown() override {
    KsInput_Shutdown();
    KsInput_SetServices(nullptr);
    // Cleared last, because the callback dereferences it for as long as the services are
    // installed.
    g_script = nullptr;
  }
  SnapshotScript script_;
};

}  // namespace

TEST_F(FlightKeys, KeysComeOutOneACallInOrderThenZero) {
  ASSERT_EQ(KsInput_Route(), KS_INPUT_ROUTE_MENUS);
  EXPECT_EQ(FlightInput_HasKeyReady(), 0);
  EXPECT_EQ(FlightInput_GetNextKey(), 0) << "an empty queue answers 0";
  EXPECT_EQ(FlightInput_HasKeyReady(), 0) << "and reading it changed nothing";

  // The codes neither rise nor fall steadily, so sorted or reversed output would fail the
  // comparison below.
  for (uint16_t code : {112, 97, 200}) KsInput_QueueFlightKey(code);
  std::vector<int> keys;
  while (FlightInput_HasKeyReady()) keys.push_back(FlightInput_GetNextKey());
  EXPECT_EQ(keys, (std::vector<int>{112, 97, 200}));
  EXPECT_EQ(FlightInput_GetNextKey(), 0);
}

TEST_F(FlightKeys, ASuppressedRouteHoldsNoKey) {
  KsInput_QueueFlightKey(112);
  // The key is queued before the route changes, so this covers a key already waiting when
  // suppression begins; the 1 here, against SetUp's 0, brings the suppressed route.
  KsInput_BeginFrame(script_.get(), 1, 16667);
  ASSERT_EQ(KsInput_Route(), KS_INPUT_ROUTE_SUPPRESSED);
  EXPECT_EQ(FlightInput_HasKeyReady(), 0);
  EXPECT_EQ(FlightInput_GetNextKey(), 0);
}
