#include "port/present/cursor_layer.h"

#include <gtest/gtest.h>

#include <string>

#include "ostrel/gpu/compositor.h"
#include "port/input/bridge_fixture.h"
#include "port/input/input.h"
#include "port/input/mouse_flight.h"
#include "presentation_fixture.h"
#include "support/native_vga_framework.h"

namespace {

using namespace vantis_test;

class CursorLayer : public PresentationTest {
 protected:
  void SetUp() override {
    PresentationTest::SetUp();
    calls_.frontend_display = calls_.frontend_active = g_SoftwareCursor = 1;
    KsPresentation_SetPointerSuppressed(0);
  }
  // The presentation rectangle of the window, in pixels.
  static void WindowPixels(int32_t w, int32_t h) {
    g_ostrel.window.pixel_width = w;
    g_ostrel.window.pixel_height = h;
  }
  static void Submit() {
    Ostrel_ClearRenderSubmissions();
    KsPresentation_SubmitCursor();
  }
  static const uint8_t* Pixel(const uint8_t* image, int32_t width, int x, int y) { return image + (y * width + x) * 4; }
};

TEST_F(CursorLayer, ThePointerImageFollowsTheWindowsPixelsAndKeepsItsLogicalSize) {
  NativeVgaFramework framework;  // the cursor module and the logical bounds
  ASSERT_EQ(framework.Open(), 1);
  KsInput_SetPointer(160, 100);  // the game's pointer
  struct Case {
    int32_t pw, ph, n, m;
    uint32_t generation;
  };
  for (const Case& c : {Case{640, 480, 21, 30, 1}, Case{640, 480, 21, 30, 1}, Case{1280, 960, 42, 60, 2}}) {
    WindowPixels(c.pw, c.ph);
    Submit();
    ASSERT_EQ(LayerCount(), 1);
    const OstrelPixelLayerDesc& layer = Layer(0).pixel;
    EXPECT_EQ(layer.width, c.n);
    EXPECT_EQ(layer.height, c.m);
    EXPECT_EQ(layer.pitch, 4 * c.n);
    EXPECT_EQ(layer.content_generation, c.generation);
    EXPECT_EQ(layer.format, OSTREL_PIXEL_ABGR8888);
    EXPECT_EQ(layer.blend_mode, OSTREL_BLEND_PREMULTIPLIED);
    EXPECT_EQ(layer.content_encoding, OSTREL_CONTENT_LINEAR);
    // The framework's 320x200 screen over the classic rectangle: (160, 100) is its middle.
    EXPECT_EQ(layer.dest_x, 319);
    EXPECT_EQ(layer.dest_y, 239);
    EXPECT_EQ(layer.dest_width, 21);
    EXPECT_EQ(layer.dest_height, 30);
    EXPECT_EQ(layer.clip_width, 640);
  }
  // At 21 x 30: nothing left of the point, a dark blue outline, a white body.
  WindowPixels(640, 480);
  Submit();
  int32_t w = 0, h = 0;
  const uint8_t* image = KsCursorLayer_Pointer(&w, &h, nullptr);
  ASSERT_EQ(w, 21);
  const uint8_t transparent[4] = {0, 0, 0, 0}, outline[4] = {0, 0, 102, 255}, body[4] = {255, 255, 255, 255};
  EXPECT_EQ(0, std::memcmp(Pixel(image, w, 0, 0), transparent, 4));
  EXPECT_EQ(0, std::memcmp(Pixel(image, w, 20, 0), transparent, 4));
  EXPECT_EQ(0, std::memcmp(Pixel(image, w, 1, 10), outline, 4));
  EXPECT_EQ(0, std::memcmp(Pixel(image, w, 4, 15), body, 4));
  framework.Close();
}

// The player flies with the mouse as a virtual stick (the engine library's
// window captures it) over the classic presentation.
class FlightMarker : public MouseFlightBridgeTest {
 protected:
  void SetUp() override {
    MouseFlightBridgeTest::SetUp();
    if (HasFatalFailure()) return;
    g_calls = &calls_;
    KsPresentationHost host = RecordingPresentationHost();
    KsPresentation_SetHost(&host);
    KsRenderSnapshot_Init();
    KsPresentation_Init();
    KsPresentation_SetPointerSuppressed(0);
  }
  void TearDown() override {
    KsPresentation_Shutdown();
    KsRenderSnapshot_Shutdown();
    KsPresentation_SetHost(nullptr);
    g_calls = nullptr;
    MouseFlightBridgeTest::TearDown();
  }
  // The mouse moves, and the flight samples the stick.
  void MoveStick(float dx, float dy) {
    Move(dx, dy);
    KsMouseSample sample;
    KsMouseFlight_Sample(&sample);
  }
  static void Submit() {
    Ostrel_ClearRenderSubmissions();
    KsPresentation_SubmitCursor();
  }
  static int LayerCount() { return g_ostrelLayers.count; }
  PresentationCalls calls_;
};

TEST_F(FlightMarker, TheMarkerSitsAtTheViewportCentrePlusTheScaledMouseOffset) {
  EnterMouseFlight();
  calls_.player_control = 1;
  KsPresentation_SelectBaseSource(KS_BASE_DIRECTDRAW);
  KsRenderCapture_BeginMission(98, 0);
  PresentFlightTick(2);
  KsRenderCamera& camera = KsRenderSnapshot_Current()->camera;
  camera.screen_width = 640;
  camera.screen_height = 480;
  camera.viewport_height = 480;
  camera.centre_x = 320;
  camera.centre_y = 240;
  ASSERT_EQ(KsPresentation_SyncToWindow(1000, 500), 1);  // the classic rectangle at x 160
  struct Case {
    float dx, dy;  // the mouse's motion: the stick ends at its centre or a corner
    int32_t x, y;
  };
  // The scale is the viewport height over six: 80 logical units for 127;
  // the mouse moved up puts the marker up.
  for (const Case& c : {Case{0, 0, 480, 240}, Case{1000, 1000, 560, 320}, Case{-2000, -2000, 400, 160}}) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    MoveStick(c.dx, c.dy);
    Submit();
    ASSERT_EQ(LayerCount(), 1);
    const OstrelPixelLayerDesc& layer = g_ostrelLayers.layers[0].pixel;
    EXPECT_EQ(layer.dest_x, c.x - 2);
    EXPECT_EQ(layer.dest_y, c.y - 2);
    EXPECT_EQ(layer.width, 4);
    EXPECT_EQ(layer.filter, OSTREL_FILTER_NEAREST);
    EXPECT_EQ(layer.clip_x, 160);
    const uint8_t* pixels = static_cast<const uint8_t*>(layer.pixels);
    EXPECT_EQ(pixels[1], 255);       // green corner
    EXPECT_EQ(pixels[5 * 4 + 3], 0);  // hollow middle
  }
  // A chase view, a paused game or a suppressed pointer show no marker.
  camera.chase_view = 1;
  Submit();
  EXPECT_EQ(LayerCount(), 0);
  camera.chase_view = 0;
  KsRenderSnapshot_Current()->paused = 1;
  Submit();
  EXPECT_EQ(LayerCount(), 0);
  KsRenderSnapshot_Current()->paused = 0;
  KsPresentation_SetPointerSuppressed(1);
  Submit();
  EXPECT_EQ(LayerCount(), 0);
  KsPresentation_SetPointerSuppressed(0);
  Submit();
  EXPECT_EQ(LayerCount(), 1);
  // The classic mouse turns at a rate: it has no stick to mark.
  UpdateSettings("  mouse_flight: true\n  mouse_mode: classic\n");
  Tick();
  Submit();
  EXPECT_EQ(LayerCount(), 0);
}

TEST_F(CursorLayer, ASuppressedPointerDrawsNothing) {
  NativeVgaFramework framework;
  ASSERT_EQ(framework.Open(), 1);
  WindowPixels(640, 480);
  Submit();
  EXPECT_EQ(LayerCount(), 1);
  KsPresentation_SetPointerSuppressed(1);
  Submit();
  EXPECT_EQ(LayerCount(), 0);
  KsPresentation_SetPointerSuppressed(0);
  g_SoftwareCursor = 0;  // the system draws the pointer
  Submit();
  EXPECT_EQ(LayerCount(), 0);
  framework.Close();
}

}  // namespace
