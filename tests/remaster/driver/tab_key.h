// The player's Tab key (the classic/modern toggle) as the run loop hands it
// to the renderer: pressed this frame, or let go.
#pragma once
#include "ostrel/platform/input.h"
#include "remaster/driver/blend.h"

namespace vantis_test {

inline void PressTab(OstrelInputSnapshot* input) {
  input->key_down[KS_REMASTER_TAB_SCANCODE] = 1;
  input->key_event_count = 1;
  input->key_events[0] = {};
  input->key_events[0].scancode = KS_REMASTER_TAB_SCANCODE;
  input->key_events[0].down = 1;
}

inline void ReleaseTab(OstrelInputSnapshot* input) {
  input->key_event_count = 0;
  input->key_down[KS_REMASTER_TAB_SCANCODE] = 0;
  input->key_released[KS_REMASTER_TAB_SCANCODE] = 1;
}

}  // namespace vantis_test
