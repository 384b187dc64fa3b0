// The 1998 picture in the real window: a software back buffer flipped through
// the emulated primary, shown by the classic presentation with the
// DirectDraw presentation wired into its host table as the port wires it,
// read back from the X server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ddraw_fixture.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "port/legacy/startup_settings.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/present/render_snapshot.h"
#include "support/display_stand_in.h"
#include "support/input_services_stand_in.h"
#include "support/ostrel_fixture.h"
#include "support/window_readback.h"

using namespace ddraw_test;
using vantis_test::Rgba;

namespace {

// A window of 480 x 240 pixels: the logical canvas is 960 wide and the
// classic rectangle spans window pixels 80 to 399.
class DirectDrawWindow : public vantis_test::OstrelRunning {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(480, 240); }
  void SetUp() override {
    OstrelRunning::SetUp();
    g_useHardware3D = 0;
    g_surfaceWidth = 320;
    g_surfaceHeight = 200;
    // A 1998 flight in software: no front end, no DOS engine, no Direct3D.
    KsRenderSnapshot_Init();
    KsPresentation_Init();
    OstrelDx5Config config = {};
    config.presentation_rect = [](OstrelRect* out, void*, int32_t, int32_t) { KsPresentation_ClassicRect(out); };
    OstrelDx5_Configure(&config);
    vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
  }
  void TearDown() override {
    OstrelDx5_Shutdown();
    KsPresentation_Shutdown();
    KsRenderSnapshot_Shutdown();
    KsPresentation_SetHost(nullptr);
    g_surfaceWidth = 640;
    g_surfaceHeight = 480;
    OstrelRunning::TearDown();
  }
  vantis_test::QuietInputRegistered input_;  // the input bridge's neighbours, quiet
  vantis_test::QuietDisplayRegistered hosts_;  // the presentation's neighbours, quiet
};

TEST_F(DirectDrawWindow, AFlippedSoftwarePictureFillsTheClassicRectangle) {
  DDDevice* device = MakeDevice(320, 200, 8);
  DDSurface* primary = MakePrimary(device, 1);
  PALETTEENTRY entries[256] = {};
  entries[0] = {0, 0, 255, 0};
  entries[3] = {255, 0, 0, 0};
  DDPalette* palette = nullptr;
  ASSERT_EQ(device->lpVtbl->CreatePalette(device, DDPCAPS_8BIT, entries, &palette, nullptr), S_OK);
  primary->lpVtbl->SetPalette(primary, palette);
  DDSCAPS caps = {DDSCAPS_BACKBUFFER};
  DDSurface* back = nullptr;
  ASSERT_EQ(primary->lpVtbl->GetAttachedSurface(primary, &caps, &back), S_OK);
  // Colour 0 everywhere, a block of colour 3 over x 160..319.
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 3;
  RECT right = {160, 0, 320, 200};
  ASSERT_EQ(back->lpVtbl->Blt(back, &right, nullptr, nullptr, DDBLT_COLORFILL, &fx), S_OK);

  std::string seen;
  int result = 0;
  for (int attempt = 0; attempt < 10 && result == 0; ++attempt) {
    SDL_RaiseWindow(g_ostrel.window.window);
    for (int i = 0; i < 3; ++i) {
      Ostrel_BeginFrame();
      int w = 0, h = 0;
      SDL_GetWindowSizeInPixels(g_ostrel.window.window, &w, &h);
      KsPresentation_SyncToWindow(w, h);
      ASSERT_EQ(primary->lpVtbl->Flip(primary, nullptr, DDFLIP_WAIT), S_OK);
      KsPresentation_EndFrame();
      ASSERT_EQ(Ostrel_Present(), 1) << Ostrel_RenderLastError();
    }
    SDL_WaitForGPUIdle(g_ostrelGpu.device);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    vantis_test::WindowImage image;
    bool skip = false;
    if (!vantis_test::ReadWindow(g_ostrel.window.window, &image, &seen, &skip)) {
      if (skip) {
        result = -1;
        break;
      }
      continue;
    }
    // Picture x lands at window pixel 80 + x; the right half is red.
    Rgba bar = image.At(40, 120), left = image.At(120, 120), right_half = image.At(300, 120);
    if (vantis_test::Near(left, {0, 0, 255, 255}, 8) && vantis_test::Near(right_half, {255, 0, 0, 255}, 8) &&
        !vantis_test::Near(bar, {0, 0, 255, 255}, 40))
      result = 1;
    seen = "left " + std::to_string(left.r) + "," + std::to_string(left.g) + "," + std::to_string(left.b) +
           " right " + std::to_string(right_half.r) + "," + std::to_string(right_half.g) + "," +
           std::to_string(right_half.b);
  }
  back->lpVtbl->Release(back);
  palette->lpVtbl->Release(palette);
  primary->lpVtbl->Release(primary);
  device->lpVtbl->Release(device);
  if (result < 0) GTEST_SKIP() << seen;
  EXPECT_EQ(result, 1) << "last read: " << seen;
  EXPECT_GT(OstrelDx5_GetClassicFlightFrameSerial(), 0u);
}

}  // namespace
