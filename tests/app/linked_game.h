// The program's own binding over the port's game host, as the run loop
// starts and stops it: the render snapshot, the binder's links, the port.
#pragma once
#include <gtest/gtest.h>

#include "app/game_links.h"
#include "port/config/setup.h"
#include "port/present/render_snapshot.h"
#include "port/session/port.h"

namespace vantis_test {

// Starts the linked game, with CD music where the setup found the
// soundtrack's tracks, as the program starts it; a test fails where the
// port does not start.
inline void StartLinkedGame(void) {
  KsRenderSnapshot_Init();
  KsGameLinks_Install();
  ASSERT_EQ(KsPort_Init(KsSetup_CdMusicAvailable()), 1);
}

// Stops it in the reverse order (also after a start that failed).
inline void StopLinkedGame(void) {
  KsPort_Shutdown();
  KsGameLinks_Remove();
  KsRenderSnapshot_Shutdown();
}

}  // namespace vantis_test
