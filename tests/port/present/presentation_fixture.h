// The classic presentation over a recording host table: every call the
// presentation makes into its neighbours is counted, and the queries answer
// what the test sets. The snapshot store and the presentation are started
// and stopped around each test; the layers the presentation submits stay in
// the engine library's queue for the test to read.
#pragma once
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ostrel/gpu/compositor.h"
#include "ostrel/platform/core.h"
#include "port/present/hud.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "support/ostrel_fixture.h"

struct PresentationCalls {
  int frontend_display = 0, hardware_3d = 0, active_flight = 0, dos_flight = 0, loading = 0, player_control = 0;
  int software_cursor = 0, frontend_active = 0;
  int32_t flight_width = 640, flight_height = 480;
  int32_t cursor_x = 0, cursor_y = 0;
  std::vector<int> suppressed;  // every value handed to the DirectDraw presentation
  int reset_state = 0, end_frame = 0, redraw = 0, publish = 0, dos_submit = 0, loading_end = 0, loading_submit = 0;
  int reset_pointer = 0, refresh_cursor = 0;
  std::vector<std::pair<int32_t, int32_t>> set_pointer;
  std::vector<std::pair<int32_t, int32_t>> legacy_extent, legacy_position;
  uint8_t dos_palette[1024] = {};
  bool dos_active = false;
};

inline PresentationCalls* g_calls = nullptr;

inline KsPresentationHost RecordingPresentationHost() {
  KsPresentationHost host = {};
  host.frontend_display = [] { return g_calls->frontend_display; };
  host.hardware_3d = [] { return g_calls->hardware_3d; };
  host.flight_screen_size = [](int32_t* w, int32_t* h) {
    *w = g_calls->flight_width;
    *h = g_calls->flight_height;
  };
  host.has_active_flight = [] { return g_calls->active_flight; };
  host.dos_flight = [] { return g_calls->dos_flight; };
  host.set_classic_suppressed = [](int on) { g_calls->suppressed.push_back(on); };
  host.classic_suppressed = [] { return g_calls->suppressed.empty() ? 0 : g_calls->suppressed.back(); };
  host.reset_presentation_state = [] { ++g_calls->reset_state; };
  host.directdraw_end_frame = [] { ++g_calls->end_frame; };
  host.dos_request_redraw = [] { ++g_calls->redraw; };
  host.dos_publish = [] { ++g_calls->publish; };
  host.dos_palette = []() -> const uint8_t* { return g_calls->dos_active ? g_calls->dos_palette : nullptr; };
  host.dos_submit = [] { ++g_calls->dos_submit; };
  host.loading_active = [] { return g_calls->loading; };
  host.loading_end = [] { ++g_calls->loading_end; };
  host.loading_submit = [] { ++g_calls->loading_submit; };
  host.reset_pointer = [] { ++g_calls->reset_pointer; };
  host.set_pointer = [](int32_t x, int32_t y) { g_calls->set_pointer.push_back({x, y}); };
  host.cursor_position = [](int32_t* x, int32_t* y) {
    *x = g_calls->cursor_x;
    *y = g_calls->cursor_y;
  };
  host.refresh_cursor_visibility = [] { ++g_calls->refresh_cursor; };
  host.legacy_mouse_extent = [](int32_t w, int32_t h) { g_calls->legacy_extent.push_back({w, h}); };
  host.legacy_mouse_position = [](int32_t x, int32_t y) { g_calls->legacy_position.push_back({x, y}); };
  host.player_control = [] { return g_calls->player_control; };
  host.frontend_active = [] { return g_calls->frontend_active; };
  host.software_cursor = [] { return g_calls->software_cursor; };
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
  void SetUp() override {
    vantis_test::ResetOstrelState();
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
    vantis_test::ResetOstrelState();
  }
  static void PresentedFlightTick(int surface = 2) { PresentFlightTick(surface); }
  static const OstrelLayer& Layer(int i) { return g_ostrelLayers.layers[i]; }
  static int LayerCount() { return g_ostrelLayers.count; }
  PresentationCalls calls_;
  vantis_test::MessageBoxRecorder boxes_;
};
