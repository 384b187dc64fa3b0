/*
 * Checks the loading gate: a ready report before loading begins is dropped, waiting outlasts the
 * later ready report until a view completes, and ending clears the active state.
 */
#include "port/flight/flight_loading.h"

#include <gtest/gtest.h>

TEST(FlightLoading, WaitsForResourcesAndOneCompletedView) {
  KsFlightLoading_SetResourcesReady(1);
  EXPECT_EQ(KsFlightLoading_ResourcesReady(), 0) << "only while loading";
  KsFlightLoading_Begin();
  EXPECT_EQ(KsFlightLoading_Waiting(), 1);
  KsFlightLoading_SetResourcesReady(1);
  EXPECT_EQ(KsFlightLoading_Waiting(), 1);
  KsFlightLoading_ViewCompleted();
  EXPECT_EQ(KsFlightLoading_Waiting(), 0);
  KsFlightLoading_End();
  EXPECT_EQ(KsFlightLoading_Active(), 0);
  EXPECT_EQ(KsFlightLoading_Waiting(), 0);
}
