// For the tests that drive the program's own chain through its screens:
// scripted input as the platform reports it to the window, frames run
// until a screen's update runs, and the window read back from the X server.
#pragma once
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/application.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "linked_game.h"
#include "ostrel/gpu/surface.h"
#include "ostrel/platform/core.h"
#include "port/legacy/ddraw.h"
#include "port/legacy/pilot_record.h"
#include "port/present/display.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"
#include "session_fixture.h"
#include "support/ostrel_fixture.h"
#include "support/platform_events.h"
#include "support/window_readback.h"
#include "varnel/xview.h"

namespace vantis_test {

// The game host of the tests that read the window back: a 480x240 window
// in the screen's corner.
class WindowGameHost : public GameHost {
 protected:
  OstrelInitDesc Desc() override { return TestInitDesc(480, 240); }
  void SetUp() override {
    GameHost::SetUp();
    if (HasFatalFailure()) return;
    PlaceWindowInCorner(g_ostrel.window.window);
  }
};

// The host of the tests that take the linked game along a front-end path
// as a player does: frames of a thirtieth of a second on the game's clock,
// run as fast as they run, and waits for a scene or a number of view frames.
class FrontEndPathHost : public WindowGameHost {
 protected:
  void TearDown() override {
    StopLinkedGame();
    // What the path chose stays with the shell: the next flight of this
    // process must not take this pilot along.
    shipext_ResetMissionSelections();
    shipext_Set_Mission_Name("");
    GameHost::TearDown();
  }
  static int Frame() { return KsApplication_RunFrameAt(33333); }
  template <typename Done>
  static bool RunUntil(Done done, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      if (done()) return true;
      if (!Frame()) return done();
    }
    return done();
  }
  // Runs until scene `scene` shows, its view running (with the update
  // `screen` where one is given).
  static bool RunUntilScene(int scene, VarnelViewUpdateFunction screen, int frames) {
    return RunUntil(
        [scene, screen] {
          return shellext_Get_Cur_Scene() == scene && (!screen || xview_Get_View_Update_Function() == screen) &&
                 xview_Get_View_Time() > 2;
        },
        frames);
  }
  // Runs until the view has run `n` more frames (at most 60 host frames).
  static void Frames(int n) {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 60 && xview_Get_View_Time() < time + n; ++i) Frame();
  }
};

// The step of the host frames the helpers below run: 0 runs them on the
// program's own clock, paced to the display; a step runs them on a fixed
// clock of that many microseconds a frame, as fast as they run, every
// frame presented. A fixture that sets it puts it back to 0.
inline uint64_t g_hostFrameStepUs = 0;
inline int HostFrame() {
  return g_hostFrameStepUs ? KsApplication_RunFrameAt(g_hostFrameStepUs) : KsApplication_RunFrame();
}

// Runs frames until the screen's update runs, at most `frames`.
inline bool RunUntilScreen(VarnelViewUpdateFunction screen, int frames) {
  for (int i = 0; i < frames; ++i) {
    if (xview_Get_View_Update_Function() == screen && xview_Get_View_Time() > 2) return true;
    if (!HostFrame()) return false;
  }
  return false;
}

// The window as it shows the screen, after a few more frames; `frames` 0
// reads it as it stands. False where it was not read: the test has then
// failed, or been skipped where no window can be shown (`*skip` set; see
// ReadWindowForTest), and the caller returns.
inline bool ReadScreen(WindowImage* image, bool* skip, int frames = 5) {
  SDL_RaiseWindow(g_ostrel.window.window);
  for (int i = 0; i < frames; ++i) HostFrame();
  return ReadWindowForTest(g_ostrel.window.window, image, skip);
}

// Colour `index` of the synthetic shell palette ((i, 255 - i, 7 i) in 8
// bits) as the window shows it after the palette's 6-bit store.
inline Rgba ShellColour(int index) {
  auto six = [](int v) { return (uint8_t)(((v & 255) >> 2) << 2 | ((v & 255) >> 2) >> 4); };
  return {six(index), six(255 - index), six(index * 7), 255};
}

// The pixels of the window in the title crawl's colours: its lines are drawn
// in shell colours 96 and up (darker towards the top), which nothing else of
// the title film uses.
inline int CrawlPixels(const WindowImage& image) {
  int count = 0;
  for (const Rgba& p : image.pixels)
    for (int index = 96; index < 200; ++index)
      if (Near(p, ShellColour(index), 2)) {
        ++count;
        break;
      }
  return count;
}

// The 1998 flight's picture as it drew it into its back buffer, at a grid
// of framework points (every 40 pixels across, every 24 down, the message
// band too): `point` (x, y, colour) for each; false when the flight has no
// picture of its own.
template <typename Point>
bool ForFlightPicturePoints(Point point) {
  const DDSurface* back = g_flightBackBuffer;
  SDL_Surface* pixels = back && back->cpu ? back->cpu->surface : nullptr;
  if (!pixels) return false;
  for (int y = 12; y < 480; y += 24)
    for (int x = 20; x < 640; x += 40) {
      Rgba drawn = {0, 0, 0, 255};
      if (!SDL_ReadSurfacePixel(pixels, x, y, &drawn.r, &drawn.g, &drawn.b, &drawn.a)) return false;
      drawn.a = 255;
      point(x, y, drawn);
    }
  return true;
}

// The pilot's file `name` as the user folder holds it; false when it cannot
// be read as a pilot file.
inline bool ReadUserPilot(const char* name, KsPilotRecord* out) {
  OstrelVfsFile* file = KsStorage_OpenRoot(KS_STORAGE_USER, name, "rb");
  if (!file) return false;
  std::vector<uint8_t> bytes(2 * KS_PILOT_RECORD_SIZE + 16);
  const size_t size = KsFile_Read(bytes.data(), 1, bytes.size(), file);
  KsFile_Close(file);
  return KsPilotRecord_Decode(bytes.data(), size, out) != 0;
}

// A pilot's record of the first historic mission of the first craft after
// a flight that met its goal: completed, with at least a completed
// mission's bonus, and the score the debriefing told when one is given.
inline void ExpectFirstHistoricMissionCompleted(const KsPilotRecord& pilot, const uint32_t* debriefed_score) {
  EXPECT_EQ(pilot.combat_completed[0][0], 1);
  EXPECT_GE(pilot.combat_best[0][0], 1500u) << "a completed mission's bonus at least";
  if (debriefed_score) {
    EXPECT_EQ(pilot.combat_best[0][0], *debriefed_score) << "the score the debriefing told";
  }
}

// How many points of the grid of ForFlightPicturePoints that lie in `box` (left,
// right, top, bottom) the window shows as the flight drew them into its
// back buffer, within `tolerance` per channel; `*points` the grid's points
// there. A picture that cannot be read back is a failure of the test (and
// shows no point).
inline int FlightPointsShown(const WindowImage& image, const int box[4], int tolerance, int* points) {
  *points = 0;
  int shown = 0;
  const bool read = ForFlightPicturePoints([&](int x, int y, Rgba drawn) {
    if (x < box[0] || x >= box[1] || y < box[2] || y >= box[3]) return;
    float wx = 0, wy = 0;
    WindowPointOf(x, y, &wx, &wy);
    ++*points;
    shown += Near(image.At((int)wx, (int)wy), drawn, tolerance);
  });
  if (read) return shown;
  ADD_FAILURE() << "the flight's picture could not be read back";
  *points = 0;
  return 0;
}

}  // namespace vantis_test
