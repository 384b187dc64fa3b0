/*
 * Drives a flip chain on a live window and gives tests two views of the result: the back buffer's
 * own pixels and the picture the window ends up showing. SetUp binds the presentation once the
 * base fixture has the window running, and a test then calls CreateFlipChain before
 * BackBufferPicture or PresentUntil, since both use its surfaces. TearDown goes the other way,
 * releasing the surfaces before the presentation and the window beneath them. The flight's global
 * surface pointers, mode and pixel size are shared with the code under test, so TearDown resets
 * them.
 */
#include "classic_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "game98/world/flight_display.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "port/legacy/ddraw_present.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/present/render_snapshot.h"
#include "support/display_stand_in.h"

namespace vantis_test {

void BindClassicFlightPresentation() {
  g_surfaceWidth = 640;
  g_surfaceHeight = 480;
  const KsPresentationHost presentation = QuietPresentationHost();
  KsPresentation_SetHost(&presentation);
  KsRenderSnapshot_Init();
  KsPresentation_Init();
  OstrelDx5Config config = {};
  config.presentation_rect = [](OstrelRect* out, void*, int32_t, int32_t) { KsPresentation_ClassicRect(out); };
  OstrelDx5_Configure(&config);
  // The flight view: the renderer locks the back buffer.
  KsDisplayHost display = QuietDisplayHost();
  display.display_surface_mode = [] { return 1; };
  KsDisplay_SetHost(&display);
  KsDisplay_Reset();
}

void UnbindClassicFlightPresentation() {
  KsDisplay_Reset();
  KsDisplay_SetHost(nullptr);
  OstrelDx5_Shutdown();
  KsPresentation_Shutdown();
  KsRenderSnapshot_Shutdown();
  KsPresentation_SetHost(nullptr);
}

OstrelInitDesc ClassicFlightWindow::Desc() { return TestInitDesc(640, 480); }

// The base fixture comes first because the steps after it need its running window.
void ClassicFlightWindow::SetUp() {
  OstrelRunning::SetUp();
  BindClassicFlightPresentation();
  PlaceWindowInCorner(g_ostrel.window.window);
  saved_mode_ = g_flightResolutionMode;
}

// Also runs when CreateFlipChain stopped at a failed assertion or was not called, hence the null
// checks. The back buffer's reference goes before the primary's and the device's, and the globals
// are cleared so that no later test sees released surfaces.
void ClassicFlightWindow::TearDown() {
  if (back_) back_->lpVtbl->Release(back_);
  if (primary_) primary_->lpVtbl->Release(primary_);
  if (device_) device_->lpVtbl->Release(device_);
  back_ = primary_ = nullptr;
  device_ = nullptr;
  g_flightPrimarySurface = g_flightBackBuffer = nullptr;
  g_flightResolutionMode = saved_mode_;
  g_flightBytesPerPixel = 1;
  UnbindClassicFlightPresentation();
  OstrelRunning::TearDown();
}

// A failed step returns at once, leaving the flight's globals untouched; they are set only when
// both surfaces exist.
void ClassicFlightWindow::CreateFlipChain() {
  ASSERT_EQ(DirectDrawCreate_Compat(nullptr, &device_), DD_OK);
  ASSERT_EQ(device_->lpVtbl->SetDisplayMode(device_, 640, 480, 16, 0, 0), DD_OK);
  DDSURFACEDESC description = {};
  description.dwSize = sizeof description;
  description.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  description.dwBackBufferCount = 1;
  ASSERT_EQ(device_->lpVtbl->CreateSurface(device_, &description, &primary_, nullptr), DD_OK);
  DDSCAPS caps = {DDSCAPS_BACKBUFFER};
  ASSERT_EQ(primary_->lpVtbl->GetAttachedSurface(primary_, &caps, &back_), DD_OK);
  g_flightPrimarySurface = primary_;
  g_flightBackBuffer = back_;
  g_surfaceWidth = g_flightDisplayWidth = 640;
  g_surfaceHeight = g_flightDisplayHeight = 480;
  g_flightBytesPerPixel = 2;
  g_flightResolutionMode = KS_FLIGHT_MODE_640x480x16;
}

// The picture starts as zeros and comes back that way if the lock fails, with the test marked as
// failed.
std::vector<uint16_t> ClassicFlightWindow::BackBufferPicture() {
  std::vector<uint16_t> picture(640 * 480);
  DDSURFACEDESC locked;
  const int32_t pitch = KsDisplay_LockRaw(back_, &locked);
  EXPECT_GT(pitch, 0);
  if (pitch <= 0) return picture;
  // Rows are copied one by one because the pitch may exceed the 1280 bytes of 640 two-byte pixels.
  for (int y = 0; y < 480; ++y)
    std::memcpy(&picture[y * 640], static_cast<uint8_t*>(locked.lpSurface) + y * pitch, 1280);
  KsDisplay_UnlockRaw(back_, locked.lpSurface);
  return picture;
}

int ClassicFlightWindow::PresentUntil(const std::function<bool(const WindowImage&, std::string*)>& accept,
                                      std::string* seen) {
  // Up to ten attempts of three frames each. Waiting for the GPU and then 100 ms gives the window
  // time to show the last frame before it is read.
  for (int attempt = 0; attempt < 10; ++attempt) {
    SDL_RaiseWindow(g_ostrel.window.window);
    for (int i = 0; i < 3; ++i) {
      Ostrel_BeginFrame();
      int w = 0, h = 0;
      SDL_GetWindowSizeInPixels(g_ostrel.window.window, &w, &h);
      KsPresentation_SyncToWindow(w, h);
      EXPECT_EQ(primary_->lpVtbl->Flip(primary_, nullptr, DDFLIP_WAIT), DD_OK);
      KsPresentation_EndFrame();
      EXPECT_EQ(Ostrel_Present(), 1) << Ostrel_RenderLastError();
    }
    SDL_WaitForGPUIdle(g_ostrelGpu.device);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WindowImage image;
    bool skip = false;
    // A failed read uses up an attempt, unless the reader asks to skip, which ends the search at
    // once.
    if (!ReadWindow(g_ostrel.window.window, &image, seen, &skip)) {
      if (skip) return -1;
      continue;
    }
    if (image.width != 640 || image.height != 480) {
      *seen = "window of " + std::to_string(image.width) + " x " + std::to_string(image.height);
      continue;
    }
    if (accept(image, seen)) return 1;
  }
  return 0;
}

// The top bits of each channel are repeated in its low bits so that full intensity reaches 255.
// Red 31 gives 248 | 7 = 255, red 16 gives 128 | 4 = 132, and green 63 gives 252 | 3 = 255.
Rgba ClassicFlightWindow::Widen565(uint16_t v) {
  const int r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
  return {(uint8_t)(r << 3 | r >> 2), (uint8_t)(g << 2 | g >> 4), (uint8_t)(b << 3 | b >> 2), 255};
}

}  // namespace vantis_test
