/*
 * Fills a service table with captureless lambdas that answer zero or do nothing, and a guard
 * object registers that table for its own lifetime.
 */
#include "support/input_services_stand_in.h"

#include "ostrel/platform/input.h"

namespace vantis_test {

KsInputServices QuietInputServices() {
  // Zeroed first, so an entry not set below is null rather than garbage.
  KsInputServices s = {};
  s.snapshot = Ostrel_InputSnapshot;
  s.flight_active = [] { return 0; };
  s.player_control = [] { return 0; };
  s.flight_paused = [] { return 0; };
  s.frontend_active = [] { return 0; };
  // Leaves both output coordinates unwritten.
  s.mouse_to_scene = [](const OstrelInputSnapshot*, int32_t*, int32_t*) { return 0; };
  s.request_settings = [](int) {};
  s.settings_overlay = [] { return 0; };
  s.pointer_suppressed = [] { return 0; };
  s.warp_scene = [](int32_t, int32_t) {};
  s.settings_open = [] { return 0; };
  s.frontend_layer_shown = [] { return 0; };
  s.film_save_pending = [] { return 0; };
  s.text_entry_active = [] { return 0; };
  s.flush_raw_keyboard = [] {};
  s.reset_legacy_joystick = [] {};
  s.joystick_polling_suppressed = [] { return 0; };
  s.legacy_joystick_buttons = []() -> uint32_t { return 0; };
  s.set_legacy_joystick_buttons = [](uint32_t) {};
  s.legacy_mouse_position = [](int32_t, int32_t) {};
  return s;
}

QuietInputRegistered::QuietInputRegistered() {
  const KsInputServices services = QuietInputServices();
  KsInput_SetServices(&services);
}

// Passes null, not an earlier table, so a guard nested in another does not bring the outer one's
// table back.
QuietInputRegistered::~QuietInputRegistered() { KsInput_SetServices(nullptr); }

}  // namespace vantis_test
