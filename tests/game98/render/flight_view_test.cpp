#include "game98/render/flight_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "game98/render/render_scene.h"
#include "ostrel/gpu/surface.h"
#include "port/legacy/ddraw_fixture.h"
#include "port/present/display.h"
#include "port/present/render_capture.h"
#include "support/ostrel_fixture.h"

namespace {

// A 12 x 8 back buffer around an 8 x 6 software surface (centred at 2, 1),
// with a 5 x 3 viewport at (2, 1) of the software surface. The back buffer
// holds the 3D picture (0xBBBB); the software surface holds 0x1000 + 16 y + x.
class Composite : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::ResetOstrelState();
    OstrelDx5_Shutdown();
    saved_ = {g_flightBackBuffer, g_flightOffscreenSurface, g_surfaceWidth, g_surfaceHeight, g_flightDisplayWidth,
              g_flightDisplayHeight, g_flightBytesPerPixel};
    device_ = ddraw_test::MakeDevice(640, 480, 16);
    back_ = ddraw_test::MakePlain(device_, 12, 8, 16);
    offscreen_ = ddraw_test::MakePlain(device_, 8, 6, 16);
    ddraw_test::Draw(back_, [](uint8_t* p, LONG pitch) {
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) ((uint16_t*)(p + y * pitch))[x] = 0xBBBB;
    });
    ddraw_test::Draw(offscreen_, [](uint8_t* p, LONG pitch) {
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) ((uint16_t*)(p + y * pitch))[x] = (uint16_t)(0x1000 + 16 * y + x);
    });
    g_flightBackBuffer = back_;
    g_flightOffscreenSurface = offscreen_;
    g_surfaceWidth = 8, g_surfaceHeight = 6;
    g_flightDisplayWidth = 12, g_flightDisplayHeight = 8;
    g_flightBytesPerPixel = 2;
    g_flightVpWidth = 5, g_flightVpHeight = 3;
    g_flightVpX = 2, g_flightVpY = 1;
  }
  void TearDown() override {
    g_flightBackBuffer = saved_.back;
    g_flightOffscreenSurface = saved_.offscreen;
    g_surfaceWidth = saved_.sw, g_surfaceHeight = saved_.sh;
    g_flightDisplayWidth = saved_.dw, g_flightDisplayHeight = saved_.dh;
    g_flightBytesPerPixel = saved_.bytes;
    g_flightVpWidth = g_flightVpHeight = 0;
    g_flightVpX = g_flightVpY = 0;
    g_flightAuxBuffer = nullptr;
    g_viewportSpanMaskOffset = 0;
    offscreen_->lpVtbl->Release(offscreen_);
    back_->lpVtbl->Release(back_);
    device_->lpVtbl->Release(device_);
    OstrelDx5_Shutdown();
    vantis_test::ResetOstrelState();
  }
  // The back buffer pixel over software pixel (x, y).
  uint16_t Shown(int x, int y) const { return ddraw_test::Pixel16(back_->cpu, x + 2, y + 1); }

  struct Saved {
    DDSurface *back, *offscreen;
    int32_t sw, sh, dw, dh, bytes;
  } saved_ = {};
  DDDevice* device_ = nullptr;
  DDSurface* back_ = nullptr;
  DDSurface* offscreen_ = nullptr;
};

TEST_F(Composite, SoftwarePixelsCoverTheBackBufferExceptWhereTheMaskShowsTheView) {
  // Viewport rows: cockpit 2 then view 3; all view; all cockpit (a run past
  // the width).
  std::vector<uint8_t> mask = {0xFF, 2, 3, 0x01, 5, 0x80, 0, 0, 0};  // -128 stays negative
  g_flightAuxBuffer = mask.data();

  EXPECT_EQ(FlightView_CompositeMaskedSoftwareSurface(), 0);

  const char* const shown[6] = {
      "SSSSSSSS",  // above the viewport
      "SSSSVVVS",  // viewport x 2..6: cockpit 2..3
      "SSVVVVVS",
      "SSSSSSSS",
      "SSSSSSSS",  // below
      "SSSSSSSS",
  };
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      uint16_t expected = shown[y][x] == 'S' ? (uint16_t)(0x1000 + 16 * y + x) : 0xBBBB;
      EXPECT_EQ(Shown(x, y), expected) << x << ", " << y;
    }
  EXPECT_EQ(ddraw_test::Pixel16(back_->cpu, 0, 0), 0xBBBB);    // outside the software surface
  EXPECT_EQ(ddraw_test::Pixel16(back_->cpu, 11, 7), 0xBBBB);
}

// Locks that fail: the view is cancelled, the code returned, and no
// surface is left locked.
HRESULT StillDrawing(DDSurface*, RECT*, DDSURFACEDESC*, DWORD, HANDLE) { return DDERR_WASSTILLDRAWING; }

TEST_F(Composite, AFailedLockReturnsItsCodeAndLeavesNothingLocked) {
  for (int failing = 0; failing < 2; ++failing) {
    DDSurface* surface = failing == 0 ? back_ : offscreen_;
    IDirectDrawSurfaceVtbl table = *surface->lpVtbl;
    table.Lock = StillDrawing;
    const IDirectDrawSurfaceVtbl* real = surface->lpVtbl;
    surface->lpVtbl = &table;
    KsRenderCapture_Surface(2)->opened_view = 77;

    EXPECT_EQ(FlightView_CompositeMaskedSoftwareSurface(), (int32_t)DDERR_WASSTILLDRAWING);

    surface->lpVtbl = real;
    EXPECT_EQ(KsRenderCapture_Surface(2)->opened_view, 0u) << "the capture's view is cancelled";
    EXPECT_EQ(Shown(3, 2), 0xBBBB);
    EXPECT_FALSE(OstrelSurface_IsLocked(back_->cpu)) << failing;
    EXPECT_FALSE(OstrelSurface_IsLocked(offscreen_->cpu)) << failing;
  }
}

}  // namespace
