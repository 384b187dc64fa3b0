// For the tests that drive the program's own chain through its screens:
// scripted input as the platform reports it to the window, frames run
// until a screen's update runs, and the window read back from the X server.
#pragma once
#include <SDL3/SDL.h>

#include <algorithm>
#include <string>

#include "app/application.h"
#include "ostrel/platform/core.h"
#include "support/platform_events.h"
#include "support/window_readback.h"
#include "varnel/xview.h"

namespace vantis_test {

// Runs frames until the screen's update runs, at most `frames`.
inline bool RunUntilScreen(VarnelViewUpdateFunction screen, int frames) {
  for (int i = 0; i < frames; ++i) {
    if (xview_Get_View_Update_Function() == screen && xview_Get_View_Time() > 2) return true;
    if (!KsApplication_RunFrame()) return false;
  }
  return false;
}

// The window as it shows the screen, after a few more frames; `frames` 0
// reads it as it stands.
inline bool ReadScreen(WindowImage* image, bool* skip, int frames = 5) {
  SDL_RaiseWindow(g_ostrel.window.window);
  std::string why;
  for (int i = 0; i < frames; ++i) KsApplication_RunFrame();
  return ReadWindow(g_ostrel.window.window, image, &why, skip);
}

}  // namespace vantis_test
