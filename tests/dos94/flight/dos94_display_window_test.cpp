// The DOS display's frame in the real window: a DOS flight's VGA frame
// published by the display layer, handed to the classic presentation by its
// end of frame, presented and read back from the X server at its fitted
// position.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos_storage.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "port/present/presentation.h"
#include "port/present/render_snapshot.h"
#include "port/storage/game_version.h"
#include "support/active_flight.h"
#include "support/display_stand_in.h"
#include "support/dos_installation.h"
#include "support/input_services_stand_in.h"
#include "support/ostrel_fixture.h"
#include "support/window_readback.h"

namespace {

using vantis_test::Rgba;

// A window of 480 x 240 pixels: the logical canvas is 960 wide and the
// classic rectangle spans window pixels 80 to 399; frame pixel (x, y) lands
// at window pixel (80 + x, 1.2 y).
class DosDisplayWindow : public vantis_test::OstrelRunning {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(480, 240); }
  void SetUp() override {
    OstrelRunning::SetUp();
    flight_ = std::make_unique<vantis_test::ActiveFlight>(KS_EDITION_94, 0);
    KsPresentationHost host = vantis_test::QuietPresentationHost();
    host.dos_request_redraw = Dos94Display_RequestRedraw;
    host.dos_publish = Dos94Display_Publish;
    host.dos_palette = Dos94Display_Palette;
    host.dos_submit = Dos94Display_Submit;
    KsPresentation_SetHost(&host);
    KsRenderSnapshot_Init();
    KsPresentation_Init();
    vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
  }
  void TearDown() override {
    Dos94Display_Free();
    KsPresentation_Shutdown();
    KsRenderSnapshot_Shutdown();
    KsPresentation_SetHost(nullptr);
    flight_.reset();
    OstrelRunning::TearDown();
  }
  static void Frame() {
    Ostrel_BeginFrame();
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(g_ostrel.window.window, &w, &h);
    KsPresentation_SyncToWindow(w, h);
    KsPresentation_EndFrame();
    KsPresentation_SubmitCursor();
    ASSERT_EQ(Ostrel_Present(), 1) << Ostrel_RenderLastError();
  }
  vantis_test::QuietInputRegistered input_;  // the input bridge's neighbours, quiet
  std::unique_ptr<vantis_test::ActiveFlight> flight_;
};

TEST_F(DosDisplayWindow, TheVgaFrameShowsInTheClassicRectangle) {
  vantis_test::DosStorage storage;
  ASSERT_TRUE(storage.ok());
  vantis_test::FileTree tree;
  vantis_test::AddDosFlightFiles(&tree, {}, {}, false);
  ASSERT_TRUE(storage.Install(KS_EDITION_94, tree));
  Dos94Assets_Select(0);
  char message[1024] = "";
  ASSERT_EQ(Dos94Display_Init(message, sizeof message), 1) << message;
  // Colour 0 blue, colour 70 red; a 40 x 40 block of colour 70 at (100, 60).
  const uint8_t colours[2][3] = {{0, 0, 63}, {63, 0, 0}};
  Dos94_rtsvga2_buildpaletteVGA(colours[0], 0, 1);
  Dos94_rtsvga2_buildpaletteVGA(colours[1], 70, 1);
  Dos94_rtsvga2_unblankVGA();
  for (int y = 60; y < 100; ++y) std::memset(Dos94_display->frame + y * 320 + 100, 70, 40);

  std::string seen;
  int result = 0;
  for (int attempt = 0; attempt < 10 && result == 0; ++attempt) {
    SDL_RaiseWindow(g_ostrel.window.window);
    for (int i = 0; i < 3; ++i) Frame();
    SDL_WaitForGPUIdle(g_ostrelGpu.device);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    vantis_test::WindowImage image;
    bool skip = false;
    if (!vantis_test::ReadWindow(g_ostrel.window.window, &image, &seen, &skip)) {
      if (skip) result = -1;
      continue;
    }
    const Rgba frame = image.At(120, 30), block = image.At(200, 96), bar = image.At(40, 120);
    if (vantis_test::Near(frame, {0, 0, 255, 255}, 8) && vantis_test::Near(block, {255, 0, 0, 255}, 8) &&
        !vantis_test::Near(bar, {0, 0, 255, 255}, 40))
      result = 1;
    else
      seen = "frame " + std::to_string(frame.b) + " block " + std::to_string(block.r);
  }
  if (result < 0) GTEST_SKIP() << seen;
  EXPECT_EQ(result, 1) << "last read: " << seen;
  EXPECT_EQ(KsPresentation_SelectedBaseSource(), KS_BASE_DOS);
  EXPECT_NE(Dos94_display->publishedGeneration, 0);
}

}  // namespace
