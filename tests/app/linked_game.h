// The program's own binding over the port's game host, as the run loop
// starts and stops it: the render snapshot, the binder's links, the port.
#pragma once
#include <gtest/gtest.h>

#include "app/game_links.h"
#include "port/config/setup.h"
#include "port/present/render_snapshot.h"
#include "port/session/port.h"
#include "remaster/driver/remaster.h"

namespace vantis_test {

// Starts the linked game, with CD music where the setup found the
// soundtrack's tracks, as the program starts it; a test fails where the
// port does not start. The modern flight renderer runs when asked for: it
// draws every flight frame on the GPU a second time, which the tests of the
// classic picture do not need.
inline void StartLinkedGame(bool modern_renderer = false) {
  KsRenderSnapshot_Init();
  KsGameLinks_Install();
  if (modern_renderer) {
    ASSERT_EQ(KsRemaster_Init(), 1);
  }
  ASSERT_EQ(KsPort_Init(KsSetup_CdMusicAvailable), 1);
}

// Stops it in the reverse order (also after a start that failed).
inline void StopLinkedGame(void) {
  KsPort_Shutdown();
  KsRemaster_Shutdown();
  KsGameLinks_Remove();
  KsRenderSnapshot_Shutdown();
}

}  // namespace vantis_test
