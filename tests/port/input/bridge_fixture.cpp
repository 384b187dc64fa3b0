/*
 * Runs the input bridge for tests with a plain struct in place of its neighbours: SetUp fills a
 * service table with captureless lambdas that read or write the world through g_world, then starts
 * the bridge on it. A test edits the script's current snapshot, calls Step to hand it to the
 * capture code and the bridge, and drains keys or flight codes to see the result. The configured
 * fixtures wrap the same start and stop in a loaded configuration and, where asked, the engine
 * library. Order matters at both ends, because the services dereference g_world whenever the
 * bridge calls them.
 */
#include "bridge_fixture.h"

#include <cstring>

#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/window.h"
#include "port/config/config.h"

#include "port/bindings/input_actions.h"
#include "port/bindings/keyboard_mapping.h"
#include "port/input/input.h"
#include "port/input/input_capture.h"
#include "port/input/mouse_flight.h"
#include "port/legacy/startup_settings.h"
#include "port/world/time.h"
#include "support/input_services_stand_in.h"
#include "support/ostrel_fixture.h"

namespace vantis_test {

namespace {
// The service table holds plain function pointers, which cannot capture a fixture, so the lambdas
// find the running test's world here. It is set before the services are installed and cleared
// after they are removed.
InputWorld* g_world = nullptr;
}  // namespace

// 32 characters and the terminator, so a copy of sizeof bytes brings the terminator along.
const char kTestPadGuid[33] = "0123456789abcdef0123456789abcdef";

KsControllerOptions TestPadOptions() {
  KsControllerOptions options = {};
  KsControllerModel& m = options.models[options.count++];
  std::memcpy(m.guid, kTestPadGuid, sizeof m.guid);
  std::strcpy(m.name, "Pad");
  m.layout = KS_CONTROLLER_LAYOUT_GAMEPAD;
  KsControllerOptions_ClearProfile(&m.profile, m.layout);
  m.profile.axes[KS_AXIS_YAW] = {0, 0, 0.2f};
  m.profile.axes[KS_AXIS_PITCH] = {1, 1, 0.2f};
  m.profile.axes[KS_AXIS_THROTTLE] = {5, 0, 0.0f};
  KsControllerProfile& p = m.profile;
  // The order of these entries matters to the tests: ReplacingTheProfileReleasesHeldActions
  // changes entry 1, the rear view hold on button 1.
  p.digital[p.count++] = {{OSTREL_DIGITAL_BUTTON, 0, 0, 0.5f}, KsInputActions_FromName("fire_weapon")};
  p.digital[p.count++] = {{OSTREL_DIGITAL_BUTTON, 1, 0, 0.5f}, KsInputActions_FromName("hold_view_rear")};
  p.digital[p.count++] = {{OSTREL_DIGITAL_BUTTON, 3, 0, 0.5f}, KsInputActions_FromName("view_rear")};
  return options;
}

OstrelControllerState& ConnectTestPad(SnapshotScript* script, int slot, uint32_t instance) {
  OstrelControllerState& c = script->Controller(slot);
  c.connected = 1;
  c.kind = OSTREL_CONTROLLER_KIND_GAMEPAD;
  c.instance_id = instance;
  std::memcpy(c.guid, kTestPadGuid, sizeof kTestPadGuid);
  std::strcpy(c.name, "Pad");
  // Six axes (bits 0 to 5) and 26 buttons (bits 0 to 25) are marked as available.
  c.gamepad_axis_available = 0x3F;
  c.gamepad_button_available = (1u << 26) - 1;
  return c;
}

void BridgeTest::SetUp() {
  g_world = &world_;
  world_.script = &script_;
  KsInputServices services = vantis_test::QuietInputServices();
  services.snapshot = [] { return g_world->script->get(); };
  services.flight_active = [] { return g_world->flight; };
  services.player_control = [] { return g_world->player_control; };
  services.flight_paused = [] { return g_world->paused; };
  services.frontend_active = [] { return g_world->frontend; };
  services.pointer_suppressed = [] { return g_world->pointer_suppressed; };
  services.settings_open = [] { return g_world->settings_open; };
  services.request_settings = [](int page) { g_world->settings_requests.push_back(page); };
  services.settings_overlay = [] { return g_world->settings_overlay; };
  services.flush_raw_keyboard = [] { g_world->raw_keyboard_flushes++; };
  services.reset_legacy_joystick = [] {
    g_world->legacy_joystick_resets++;
    g_world->legacy_buttons = 0;
  };
  services.joystick_polling_suppressed = [] { return g_world->joystick_suppressed; };
  services.legacy_joystick_buttons = [] { return g_world->legacy_buttons; };
  services.set_legacy_joystick_buttons = [](uint32_t buttons) { g_world->legacy_buttons = buttons; };
  services.legacy_mouse_position = [](int32_t x, int32_t y) {
    g_world->legacy_mouse_x = x;
    g_world->legacy_mouse_y = y;
    g_world->legacy_mouse_writes++;
  };
  // The picture fills a 640x480 window; outside it the position is clamped.
  services.mouse_to_scene = [](const OstrelInputSnapshot* s, int32_t* x, int32_t* y) {
    // Returns whether the pointer is inside, but writes a position either way: a pointer at (700,
    // 100) gives (639, 100) and 0.
    int inside = s->pointer_x >= 0 && s->pointer_x < 640 && s->pointer_y >= 0 && s->pointer_y < 480;
    *x = s->pointer_x < 0 ? 0 : s->pointer_x > 639 ? 639 : s->pointer_x;
    *y = s->pointer_y < 0 ? 0 : s->pointer_y > 479 ? 479 : s->pointer_y;
    return inside;
  };
  KsInput_SetServices(&services);
  // The host clock starts a second in; the 1998 code draws no cursor of its own.
  KsTime_Reset();
  KsTime_AdvanceHostClock(1000000);
  g_SoftwareCursor = 0;
  KsInput_Init();
  // The first frame leaves the suppressed route; keys held then would wait
  // for their release.
  Step();
  script_.Next();
}

// The dialog goes first, as its view is a member of this fixture and must not stay current after
// it. The bridge shuts down while its services are still installed, and g_world is cleared last.
void BridgeTest::TearDown() {
  ShowDialog(false);
  KsInput_Shutdown();
  KsKeyboardMapping_Install(nullptr);
  KsInput_SetServices(nullptr);
  KsTime_Reset();
  g_SoftwareCursor = 0;
  g_world = nullptr;
}

// Both calls get the same snapshot, the capture frame first. Step does not advance the script, so
// a test calls Next itself between frames.
void BridgeTest::Step(int capture, int64_t elapsed_us) {
  KsInputCapture_BeginFrame(script_.get(), capture);
  KsInput_BeginFrame(script_.get(), 0, elapsed_us);
}

void BridgeTest::Fly() {
  world_.flight = 1;
  world_.player_control = 1;
}

void BridgeTest::ShowDialog(bool shown) {
  // Showing twice would save dialog_view_ as the view to go back to, and the real one would be
  // lost.
  if (shown == dialog_shown_) return;
  dialog_shown_ = shown;
  if (shown) {
    view_before_dialog_ = xview_Get_Current_View();
    dialog_view_.dialogs = &dialog_;
    xview_Set_Current_View(&dialog_view_);
  } else {
    xview_Set_Current_View(view_before_dialog_);
  }
}

std::vector<uint16_t> BridgeTest::DrainKeys() {
  std::vector<uint16_t> keys;
  // 0xFFFF is the answer of an empty queue, so it ends the loop and is not collected.
  for (uint16_t k; (k = KsInput_ReadKey()) != 0xFFFF;) keys.push_back(k);
  return keys;
}

std::vector<int> BridgeTest::DrainFlight() {
  std::vector<int> codes;
  while (KsInput_FlightKeyPending()) codes.push_back(KsInput_ReadFlightKey());
  return codes;
}

// The configuration is loaded before the base SetUp starts the bridge. started_ is set only once
// Ostrel_Init has succeeded, so TearDown does not stop a library that never started.
void ConfiguredBridgeTest::SetUp() {
  if (WithWindow()) {
    OstrelInitDesc desc = TestInitDesc();
    ASSERT_EQ(Ostrel_Init(&desc), 1) << SDL_GetError();
    started_ = true;
  }
  std::string settings = Settings();
  // The settings text goes in as it is, so its lines must bring the indentation that puts them
  // under input:.
  folders_.WriteUser(settings.empty() ? "version: 1\n" : "version: 1\ninput:\n" + settings);
  ASSERT_TRUE(KsConfig_Load(folders_.vfs(), message_, sizeof message_)) << message_;
  BridgeTest::SetUp();
}

void ConfiguredBridgeTest::TearDown() {
  BridgeTest::TearDown();
  KsConfig_Shutdown();
  if (started_) Ostrel_Shutdown();
}

void ConfiguredBridgeTest::UpdateSettings(const std::string& input) {
  ConfigDoc user = ParseYaml("version: 1\ninput:\n" + input);
  ASSERT_TRUE(user);
  ASSERT_TRUE(KsConfig_UpdateUser(user.get(), 0, message_, sizeof message_)) << message_;
}

// Advances the script itself; edits for the new frame therefore cannot be made between the advance
// and the step, as Move does.
void ConfiguredBridgeTest::Tick() {
  script_.Next();
  KsInput_ApplySettings(script_.get());
  Step();
}

void MouseFlightBridgeTest::EnterMouseFlight() {
  Fly();
  Step();
  script_.Next();
  Step();
  ASSERT_TRUE(Ostrel_RelativeMouseMode());
  // Takes the sample left over from entering, so that a test's first reading starts with its own
  // motion.
  KsMouseSample discard;
  KsMouseFlight_Sample(&discard);
}

void MouseFlightBridgeTest::Move(float dx, float dy, int64_t elapsed_us) {
  script_.Next();
  script_.mutable_snapshot()->relative_x = dx;
  script_.mutable_snapshot()->relative_y = dy;
  Step(0, elapsed_us);
}

}  // namespace vantis_test
