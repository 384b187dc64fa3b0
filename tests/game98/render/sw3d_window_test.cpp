// A picture of built craft in the real window: drawn by the software
// rasteriser into the emulated display's back buffer through the display's
// surface lock, flipped through the primary, shown by the classic
// presentation with the DirectDraw presentation wired into its host table
// as the port wires it, and read back from the X server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game98/flight/flight_display.h"
#include "game98/render/render_scene.h"
#include "game98/render/sw3d_setup.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "port/legacy/ddraw_present.h"
#include "port/present/display_surfaces.h"
#include "port/present/presentation.h"
#include "port/present/render_snapshot.h"
#include "support/craft_scene.h"
#include "support/ostrel_fixture.h"
#include "support/window_readback.h"

using vantis_test::Rgba;

namespace {

// A 1998 flight in software at 640 x 480, shown in a window of that size.
class Sw3dWindow : public vantis_test::OstrelRunning {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(640, 480); }
  void SetUp() override {
    OstrelRunning::SetUp();
    KsPresentationHost host = {};
    host.has_active_flight = [] { return 1; };
    host.flight_screen_size = [](int32_t* w, int32_t* h) {
      *w = 640;
      *h = 480;
    };
    host.set_classic_suppressed = [](int on) { OstrelDx5_SetClassicFlightRenderingSuppressed(on); };
    host.classic_suppressed = OstrelDx5_IsClassicFlightRenderingSuppressed;
    host.reset_presentation_state = OstrelDx5_ResetPresentationState;
    host.directdraw_end_frame = OstrelDx5_EndFrame;
    KsPresentation_SetHost(&host);
    KsRenderSnapshot_Init();
    KsPresentation_Init();
    OstrelDx5Config config = {};
    config.presentation_rect = [](OstrelRect* out, void*, int32_t, int32_t) { KsPresentation_ClassicRect(out); };
    OstrelDx5_Configure(&config);
    // The flight view: the renderer locks the back buffer.
    KsDisplayHost display = {};
    display.display_surface_mode = [] { return 1; };
    KsDisplay_SetHost(&display);
    KsDisplay_Reset();
    vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
    saved_mode_ = g_flightResolutionMode;
  }
  void TearDown() override {
    KsDisplay_Reset();
    KsDisplay_SetHost(nullptr);
    g_flightPrimarySurface = g_flightBackBuffer = nullptr;
    g_flightResolutionMode = saved_mode_;
    g_flightBytesPerPixel = 1;
    OstrelDx5_Shutdown();
    KsPresentation_Shutdown();
    KsRenderSnapshot_Shutdown();
    KsPresentation_SetHost(nullptr);
    OstrelRunning::TearDown();
  }
  uint16_t saved_mode_ = 0;
};

Rgba Widen(uint16_t v) {
  const int r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
  return {(uint8_t)(r << 3 | r >> 2), (uint8_t)(g << 2 | g >> 4), (uint8_t)(b << 3 | b >> 2), 255};
}

TEST_F(Sw3dWindow, APictureOfBuiltCraftReachesTheWindow) {
  DDDevice* device = nullptr;
  ASSERT_EQ(DirectDrawCreate_Compat(nullptr, &device), DD_OK);
  ASSERT_EQ(device->lpVtbl->SetDisplayMode(device, 640, 480, 16, 0, 0), DD_OK);
  DDSURFACEDESC description = {};
  description.dwSize = sizeof description;
  description.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  description.dwBackBufferCount = 1;
  DDSurface* primary = nullptr;
  ASSERT_EQ(device->lpVtbl->CreateSurface(device, &description, &primary, nullptr), DD_OK);
  DDSCAPS caps = {DDSCAPS_BACKBUFFER};
  DDSurface* back = nullptr;
  ASSERT_EQ(primary->lpVtbl->GetAttachedSurface(primary, &caps, &back), DD_OK);
  g_flightPrimarySurface = primary;
  g_flightBackBuffer = back;
  g_surfaceWidth = g_flightDisplayWidth = 640;
  g_surfaceHeight = g_flightDisplayHeight = 480;
  g_flightBytesPerPixel = 2;
  g_flightResolutionMode = KS_FLIGHT_MODE_640x480x16;

  // The picture, and what the back buffer holds of it.
  std::vector<uint16_t> picture(640 * 480);
  {
    vantis_test::CraftScene scene;
    ASSERT_TRUE(scene.ok());
    static const RenderSceneRasterLinks kRaster = {sw3d_ProjectMeshVertices, sw3d_RasterizeMeshFaces, nullptr,
                                                   nullptr};
    RenderScene_BindRaster(&kRaster);
    scene.Queue();
    sw3d_DrawVisibleFacesToSurface();
    RenderScene_UnlockBuffers();
    RenderScene_BindRaster(nullptr);
    DDSURFACEDESC locked;
    const int32_t pitch = KsDisplay_LockRaw(back, &locked);
    ASSERT_GT(pitch, 0);
    for (int y = 0; y < 480; ++y)
      std::memcpy(&picture[y * 640], static_cast<uint8_t*>(locked.lpSurface) + y * pitch, 1280);
    KsDisplay_UnlockRaw(back, locked.lpSurface);
  }
  int drawn = 0;
  for (uint16_t v : picture) drawn += v != 0;
  ASSERT_GT(drawn, 20000);

  std::string seen;
  int result = 0;
  for (int attempt = 0; attempt < 10 && result == 0; ++attempt) {
    SDL_RaiseWindow(g_ostrel.window.window);
    for (int i = 0; i < 3; ++i) {
      Ostrel_BeginFrame();
      int w = 0, h = 0;
      SDL_GetWindowSizeInPixels(g_ostrel.window.window, &w, &h);
      KsPresentation_SyncToWindow(w, h);
      ASSERT_EQ(primary->lpVtbl->Flip(primary, nullptr, DDFLIP_WAIT), DD_OK);
      KsPresentation_EndFrame();
      ASSERT_EQ(Ostrel_Present(), 1) << Ostrel_RenderLastError();
    }
    SDL_WaitForGPUIdle(g_ostrel.gpu.device);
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
    if (image.width != 640 || image.height != 480) {
      seen = "window of " + std::to_string(image.width) + " x " + std::to_string(image.height);
      continue;
    }
    int same = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) same += vantis_test::Near(image.At(x, y), Widen(picture[y * 640 + x]), 8);
    seen = std::to_string(same) + " of 307200 pixels as drawn";
    if (same > 307200 * 99 / 100) result = 1;
  }
  back->lpVtbl->Release(back);
  primary->lpVtbl->Release(primary);
  device->lpVtbl->Release(device);
  if (result < 0) GTEST_SKIP() << seen;
  EXPECT_EQ(result, 1) << "last read: " << seen;
}

}  // namespace
