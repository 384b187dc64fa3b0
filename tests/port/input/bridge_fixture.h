// A running input bridge for the port's input tests: the neighbours it asks
// (flight session, framework, presentation, clock, throttle owner) as plain
// flags, and a script of snapshots that the tests step frame by frame.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../config/settings_fixture.h"
#include "port/bindings/controller_options.h"
#include "support/flight_types_stand_in.h"
#include "support/input_snapshots.h"
#include "varnel/xdialog.h"
#include "varnel/xview.h"

namespace vantis_test {

extern const char kTestPadGuid[33];

// One gamepad model: yaw on leftx (dead zone 0.2), pitch on lefty inverted
// (0.2), the throttle on the right trigger; south fires, east holds the rear
// view, north selects the rear view.
KsControllerOptions TestPadOptions();
// A connected gamepad of that model in a snapshot slot.
OstrelControllerState& ConnectTestPad(SnapshotScript* script, int slot, uint32_t instance);

struct InputWorld {
  const SnapshotScript* script = nullptr;
  int player_control = 0, paused = 0, frontend = 0, flight = 0;
  int pointer_suppressed = 0, settings_open = 0;
  int settings_overlay = 1;  // the program has a settings overlay to open
  std::vector<int> settings_requests;
  int raw_keyboard_flushes = 0;
  // The 1998 joystick: calibration resets, suppressed polling, cached buttons.
  int legacy_joystick_resets = 0;
  int joystick_suppressed = 0;
  uint32_t legacy_buttons = 0;
  // The 1998 mouse positions written, and how often.
  int32_t legacy_mouse_x = -1, legacy_mouse_y = -1;
  int legacy_mouse_writes = 0;
};

// Installs the services over world_ and starts the bridge; the first frame
// (which leaves the suppressed route) is stepped already.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Steps the capture frame and the bridge for the script's current frame.
  void Step(int capture = 0, int64_t elapsed_us = 16667);
  // Makes the flight the player's: gameplay from the next step on.
  void Fly();
  // Puts a framework view with a modal dialog on it current, or the view
  // that was current before back.
  void ShowDialog(bool shown);
  std::vector<uint16_t> DrainKeys();
  // Every flight code waiting (the bindings' commands collected first).
  std::vector<int> DrainFlight();

  InputWorld world_;
  SnapshotScript script_;

 private:
  VarnelView dialog_view_ = {};
  VarnelInput dialog_ = {};
  VarnelView* view_before_dialog_ = nullptr;
  bool dialog_shown_ = false;
};

// The same with the configuration loaded from a user file (and, where asked,
// the engine library started with its window, which relative mouse mode and
// the controllers need).
class ConfiguredBridgeTest : public BridgeTest {
 protected:
  QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  // The user's input settings, as YAML under input:.
  virtual std::string Settings() { return ""; }
  virtual bool WithWindow() { return false; }
  void SetUp() override;
  void TearDown() override;
  // Replaces the user's input settings without saving.
  void UpdateSettings(const std::string& input);
  // The next frame, with the settings applied first as the port does.
  void Tick();

  ConfigFolders folders_;
  char message_[1024] = "";
  bool started_ = false;
};

// The same with the mouse as the flight's control, over the window.
class MouseFlightBridgeTest : public ConfiguredBridgeTest {
 protected:
  std::string Settings() override { return "  mouse_flight: true\n"; }
  bool WithWindow() override { return true; }
  // Gameplay with the mouse captured: the route change withholds its own
  // frame, relative mode starts in the next.
  void EnterMouseFlight();
  // One frame in which the mouse moves by (dx, dy).
  void Move(float dx, float dy, int64_t elapsed_us = 16000);
};

}  // namespace vantis_test
