/*
 * Supplies display and presentation hosts whose entries do nothing or answer with zero or null,
 * and a scope object that swaps them in for a test. The object copies the current hosts, registers
 * the quiet ones, and registers the copies again when it ends.
 */
#include "support/display_stand_in.h"

namespace vantis_test {

KsDisplayHost QuietDisplayHost() {
  KsDisplayHost h = {};
  h.lock_offscreen = [] { return 0; };
  h.display_surface_mode = [] { return 0; };
  h.replay_view = [] { return 0; };
  h.replay_reenter = [] { return 0; };
  // The return type is spelled out because a bare nullptr would give the lambda a type that does
  // not convert to this entry's.
  h.main_window = []() -> void* { return nullptr; };
  h.depth_surface = []() -> DDSurface* { return nullptr; };
  h.viewport_span = [](int32_t) {};
  h.bind_frame = [](uint8_t*, uint16_t, int32_t) {};
  return h;
}

KsPresentationHost QuietPresentationHost() {
  KsPresentationHost h = {};
  h.frontend_display = [] { return 0; };
  h.dos_request_redraw = [] {};
  h.dos_publish = [] {};
  h.dos_palette = []() -> const uint8_t* { return nullptr; };
  h.dos_submit = [] {};
  h.loading_active = [] { return 0; };
  h.loading_end = [] {};
  h.loading_submit = [] {};
  h.legacy_mouse_extent = [](int32_t, int32_t) {};
  h.legacy_mouse_position = [](int32_t, int32_t) {};
  h.player_control = [] { return 0; };
  h.frontend_active = [] { return 0; };
  return h;
}

// The copies are made in the initialiser list, before the body replaces the hosts. Both lookups
// are dereferenced, so hosts must be registered already.
QuietDisplayRegistered::QuietDisplayRegistered()
    : display_(*KsDisplay_Host()), presentation_(*KsPresentation_Host()) {
  const KsDisplayHost display = QuietDisplayHost();
  KsDisplay_SetHost(&display);
  const KsPresentationHost presentation = QuietPresentationHost();
  KsPresentation_SetHost(&presentation);
}

// Nested objects must end in reverse order, as scoped ones do, or an older host would come back
// last.
QuietDisplayRegistered::~QuietDisplayRegistered() {
  KsDisplay_SetHost(&display_);
  KsPresentation_SetHost(&presentation_);
}

}  // namespace vantis_test
