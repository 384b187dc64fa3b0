// The battle station's picture drawn whole: the surface tiles cut open over
// the trench and the trench's walls and floor, built-in models with their
// textures read from built ".rgb" files, drawn through the picture pass and
// the software rasteriser in the 8-bit and the 16-bit display mode, and one
// 16-bit frame shown in the real window and read back from the X server.
//
// The camera is 2,000 units above the trench's line looking along it, so
// that on a row dy below the horizon a column dx from the centre sees the
// surface at x = dx x 2,000 / dy; the opening is |x| < 3,072, and through it
// the walls are seen where |dx| x 8,144 / dy passes 3,072 (the ray reaches
// the wall before the floor 6,144 down), whatever the projection's scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "game98/opt/opt_fixture.h"
#include "game98/render/classic_window.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/sw3d_setup.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight_display.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "port/legacy/ddraw_present.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/present/render_snapshot.h"
#include "support/ostrel_fixture.h"
#include "support/raster_scene.h"
#include "support/station_scene.h"
#include "support/window_readback.h"

using namespace vantis_test;

namespace {

enum Shown { kNothing, kSurface, kWallMinusX, kFloor, kWallPlusX, kOther };

const char* Name(Shown s) {
  static const char* const kNames[] = {"nothing", "surface", "the wall at -x", "the floor", "the wall at +x", "other"};
  return kNames[s];
}

// By colour: the trench's thirds are red, green and blue, the surface grey;
// shading and the 8-bit palette move the colours, not which channel leads.
Shown Classify(int r, int g, int b) {
  if (r == 0 && g == 0 && b == 0) return kNothing;
  auto leads = [](int a, int x, int y) { return 2 * a > 3 * x && 2 * a > 3 * y; };
  if (leads(r, g, b)) return kWallMinusX;
  if (leads(g, r, b)) return kFloor;
  if (leads(b, r, g)) return kWallPlusX;
  const int high = std::max({r, g, b}), low = std::min({r, g, b});
  return 2 * (high - low) <= high ? kSurface : kOther;
}

struct Probe {
  int x, y;
  Shown shown;
};
// Row 440 is 200 below the horizon, row 300 60 below it.
const Probe kProbes[] = {
    {100, 440, kWallMinusX}, {320, 440, kFloor},      {540, 440, kWallPlusX}, {20, 300, kSurface},
    {620, 300, kSurface},    {260, 300, kWallMinusX}, {320, 300, kFloor},     {380, 300, kWallPlusX},
    {320, 100, kNothing},
};

std::string Mismatches(const std::function<Shown(int, int)>& shown) {
  std::string out;
  for (const Probe& p : kProbes) {
    const Shown s = shown(p.x, p.y);
    if (s != p.shown)
      out += std::to_string(p.x) + "," + std::to_string(p.y) + ": " + Name(s) + " for " + Name(p.shown) + "; ";
  }
  return out;
}

class StationFrames : public OptRuntime, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    OptRuntime::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Put(kStationSurfaceFile, StationSurfaceTextureFile()));
    ASSERT_TRUE(Put(kStationTrenchFile, StationTrenchTextureFile()));
    saved_mode_ = g_flightResolutionMode;
    g_flightResolutionMode = GetParam();
    // The 8-bit frame's colours: entries 64 to 255 spread over the colour
    // cube, and the table of the nearest entry to each 16-bit colour.
    for (int i = 64; i < 256; ++i) {
      const uint8_t c[3] = {(uint8_t)((i & 7) * 9), (uint8_t)(((i >> 3) & 7) * 9), (uint8_t)((i >> 6) * 21)};
      rtsvga2_buildpaletteVGA(c, i, 1);
    }
    lut_.resize(65536);
    rtsvga2_BuildRgb565ToPaletteIndexLut(lut_.data(), 64, 256);
    saved_lut_ = g_rgb565ToPaletteIndexLut;
    g_rgb565ToPaletteIndexLut = lut_.data();
  }
  void TearDown() override {
    g_flightResolutionMode = saved_mode_;
    g_rgb565ToPaletteIndexLut = saved_lut_;
    std::memset(g_swPalette, 0, sizeof g_swPalette);
    OptRuntime::TearDown();
  }
  uint16_t saved_mode_ = 0;
  std::vector<uint8_t> lut_;
  uint8_t* saved_lut_ = nullptr;
};

TEST_P(StationFrames, TheTrenchIsDrawnTheSameTwiceWithTheSurfaceCutOpenOverIt) {
  const int bytes = GetParam() == KS_FLIGHT_MODE_640x480 ? 1 : 2;
  FrameSurface frame(640, 480, bytes);
  StationScene scene;
  ASSERT_TRUE(scene.ok());
  auto draw = [&] {
    frame.Clear(0);
    scene.Queue();
    sw3d_DrawVisibleFacesToSurface();
    RenderScene_UnlockBuffers();
    return frame.Read();
  };
  const std::vector<uint8_t> first = draw();
  ASSERT_EQ(first.size(), (size_t)640 * 480 * bytes);
  EXPECT_TRUE(draw() == first) << "the same picture again";

  auto shown = [&](int x, int y) {
    const size_t at = ((size_t)y * 640 + x) * bytes;
    if (bytes == 1) {
      const uint8_t* c = g_swPalette + first[at] * 3;
      return first[at] == 0 ? kNothing : Classify(c[0] * 4, c[1] * 4, c[2] * 4);
    }
    const uint16_t v = (uint16_t)(first[at] | first[at + 1] << 8);
    return Classify((v >> 11) * 8, ((v >> 5) & 63) * 4, (v & 31) * 8);
  };
  EXPECT_EQ(Mismatches(shown), "");
  // No gap between the cut tiles, the walls and the floor: below the
  // horizon's rows (where the ray through the opening passes the last
  // segment) every pixel shows the station.
  int drawn = 0;
  for (int y = 250; y < 480; ++y)
    for (int x = 0; x < 640; ++x) drawn += shown(x, y) != kNothing;
  EXPECT_EQ(drawn, 640 * 230);
}

INSTANTIATE_TEST_SUITE_P(Modes, StationFrames,
                         ::testing::Values(KS_FLIGHT_MODE_640x480, KS_FLIGHT_MODE_640x480x16),
                         [](const ::testing::TestParamInfo<int>& info) { return "Mode" + std::to_string(info.param); });

// The 16-bit picture in the real window: drawn into the emulated display's
// back buffer, flipped through the primary and shown by the classic
// presentation, as the software flight view shows it.
class StationWindow : public OptRuntime {
 protected:
  void SetUp() override {
    OptRuntime::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Put(kStationSurfaceFile, StationSurfaceTextureFile()));
    ASSERT_TRUE(Put(kStationTrenchFile, StationTrenchTextureFile()));
    OstrelInitDesc desc = TestInitDesc(640, 480);
    ASSERT_EQ(Ostrel_Init(&desc), 1) << SDL_GetError();
    running_ = true;
    BindClassicFlightPresentation();
    PlaceWindowInCorner(g_ostrel.window.window);
    saved_mode_ = g_flightResolutionMode;
  }
  void TearDown() override {
    if (running_) {
      g_flightPrimarySurface = g_flightBackBuffer = nullptr;
      g_flightResolutionMode = saved_mode_;
      UnbindClassicFlightPresentation();
      Ostrel_Shutdown();
    }
    OptRuntime::TearDown();
  }
  bool running_ = false;
  uint16_t saved_mode_ = 0;
};

TEST_F(StationWindow, TheWindowShowsTheSurfaceAndTheTrenchWalls) {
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
  {
    StationScene scene;
    ASSERT_TRUE(scene.ok());
    scene.Queue();
    sw3d_DrawVisibleFacesToSurface();
    RenderScene_UnlockBuffers();
  }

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
    SDL_WaitForGPUIdle(g_ostrelGpu.device);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WindowImage image;
    bool skip = false;
    if (!ReadWindow(g_ostrel.window.window, &image, &seen, &skip)) {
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
    seen = Mismatches([&](int x, int y) {
      const Rgba c = image.At(x, y);
      return Classify(c.r, c.g, c.b);
    });
    if (seen.empty()) result = 1;
  }
  back->lpVtbl->Release(back);
  primary->lpVtbl->Release(primary);
  device->lpVtbl->Release(device);
  if (result < 0) GTEST_SKIP() << seen;
  EXPECT_EQ(result, 1) << "last read: " << seen;
}

}  // namespace
