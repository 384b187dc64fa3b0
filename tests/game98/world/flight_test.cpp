/*
 * Checks that creating the flight's main window binds the host's window: null when there is none,
 * otherwise the handle KsPort_ActivateMainWindow returns.
 */
#include "game98/world/flight.h"

#include <gtest/gtest.h>

#include "port/session/port.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

int g_stale;  // stands for a window bound earlier

class FlightWindow : public OstrelRunning {
 protected:
  // Clears the handle first, so that it does not outlast the host the base class then takes down.
  void TearDown() override {
    g_flightMainWindowHandle = nullptr;
    OstrelRunning::TearDown();
  }
};

}  // namespace

TEST(FlightWindowless, BindingWithoutAReadableWindowStoresNullAndFails) {
  g_flightMainWindowHandle = &g_stale;
  EXPECT_EQ(Flight_CreateMainWindow(), nullptr);
  EXPECT_EQ(g_flightMainWindowHandle, nullptr) << "an earlier binding does not survive";
}

TEST_F(FlightWindow, BindingTakesTheHostWindow) {
  void* handle = Flight_CreateMainWindow();
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(g_flightMainWindowHandle, handle);
  EXPECT_EQ(g_flightMainWindowHandle, KsPort_ActivateMainWindow()) << "the same window every time";
}
