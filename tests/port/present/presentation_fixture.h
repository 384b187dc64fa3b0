// The classic presentation over a recording host table: every call the
// presentation makes into its neighbours above it is counted (the input
// bridge, the system cursor and the edition profiles below it are the real
// ones), and the queries answer what the test sets; a DOS flight is one the
// profiles hold active (support/active_flight.h). The DirectDraw
// presentation below it is the real one, over an emulated 8-bit display
// whose pictures the test presents; the
// Direct3D switch, the flight picture's size and the software-cursor switch
// are the program's own. The snapshot store and the presentation are started
// and stopped around each test; the layers the presentation submits stay in
// the engine library's queue for the test to read.
#pragma once
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ostrel/gpu/compositor.h"
#include "ostrel/platform/core.h"
#include "port/legacy/ddraw_fixture.h"
#include "port/legacy/ddraw_present.h"
#include "port/legacy/startup_settings.h"
#include "port/present/display.h"
#include "port/present/hud.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "support/active_flight.h"
#include "support/flight_types_stand_in.h"
#include "support/input_services_stand_in.h"
#include "support/ostrel_fixture.h"

struct PresentationCalls {
  int frontend_display = 0, loading = 0, player_control = 0;
  int frontend_active = 0;
  int redraw = 0, publish = 0, dos_submit = 0, loading_end = 0, loading_submit = 0;
  std::vector<std::pair<int32_t, int32_t>> legacy_extent, legacy_position;
  uint8_t dos_palette[1024] = {};
  bool dos_active = false;
};

inline PresentationCalls* g_calls = nullptr;

inline KsPresentationHost RecordingPresentationHost() {
  KsPresentationHost host = {};
  host.frontend_display = [] { return g_calls->frontend_display; };
  host.dos_request_redraw = [] { ++g_calls->redraw; };
  host.dos_publish = [] { ++g_calls->publish; };
  host.dos_palette = []() -> const uint8_t* { return g_calls->dos_active ? g_calls->dos_palette : nullptr; };
  host.dos_submit = [] { ++g_calls->dos_submit; };
  host.loading_active = [] { return g_calls->loading; };
  host.loading_end = [] { ++g_calls->loading_end; };
  host.loading_submit = [] { ++g_calls->loading_submit; };
  host.legacy_mouse_extent = [](int32_t w, int32_t h) { g_calls->legacy_extent.push_back({w, h}); };
  host.legacy_mouse_position = [](int32_t x, int32_t y) { g_calls->legacy_position.push_back({x, y}); };
  host.player_control = [] { return g_calls->player_control; };
  host.frontend_active = [] { return g_calls->frontend_active; };
  return host;
}

// A tick of a 1998 flight whose view reached the snapshot, committed focused.
// A flight view presented on `surface` (2: the 1998 back buffer, 5: the
// DOS frame).
inline void PresentFlightTick(int surface) {
  KsRenderSnapshot_BeginTick();
  KsRenderCapture_BeginView(surface);
  KsRenderSnapshot* view = KsRenderCapture_Pending();
  view->view_valid = 1;
  // The slot's HUD validity comes from the shown surface's HUD record.
  KsHud_Record(surface)->valid = 1;
  KsRenderCapture_SealView();
  KsRenderCapture_Presented(surface, surface == 5 ? 0 : 2, 1, 0);
  KsRenderSnapshot_Commit(1, 0);
}

class PresentationTest : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override {
    vantis_test::ResetOstrelState();
    OstrelDx5_Shutdown();
    g_useHardware3D = g_SoftwareCursor = 0;
    g_surfaceWidth = 640;
    g_surfaceHeight = 480;
    g_calls = &calls_;
    KsPresentationHost host = RecordingPresentationHost();
    KsPresentation_SetHost(&host);
    KsRenderSnapshot_Init();
    KsPresentation_Init();
  }
  void TearDown() override {
    KsPresentation_Shutdown();
    KsRenderSnapshot_Shutdown();
    KsPresentation_SetHost(nullptr);
    g_calls = nullptr;
    if (palette_) palette_->lpVtbl->Release(palette_);
    if (primary_) primary_->lpVtbl->Release(primary_);
    if (device_) device_->lpVtbl->Release(device_);
    OstrelDx5_Shutdown();
    g_useHardware3D = g_SoftwareCursor = 0;
    vantis_test::ResetOstrelState();
  }
  // The 1998 code shows a picture: a flip of the emulated display's back
  // buffer, which the DirectDraw presentation keeps and submits each tick.
  void PresentClassicPicture() {
    if (!device_) {
      device_ = ddraw_test::MakeDevice(640, 480, 8);
      primary_ = ddraw_test::MakePrimary(device_, 1);
      palette_ = ddraw_test::MakePalette(device_, 9);
      primary_->lpVtbl->SetPalette(primary_, palette_);
    }
    ASSERT_EQ(primary_->lpVtbl->Flip(primary_, nullptr, 0), S_OK);
    ASSERT_EQ(DDShim_LastPresented(), primary_->next);
  }
  static void PresentedFlightTick(int surface = 2) { PresentFlightTick(surface); }
  static const OstrelLayer& Layer(int i) { return g_ostrelLayers.layers[i]; }
  static int LayerCount() { return g_ostrelLayers.count; }
  PresentationCalls calls_;
  vantis_test::MessageBoxRecorder boxes_;
  DDDevice* device_ = nullptr;
  DDSurface* primary_ = nullptr;
  DDPalette* palette_ = nullptr;
  vantis_test::QuietInputRegistered input_;  // the bridge's neighbours, quiet
};
