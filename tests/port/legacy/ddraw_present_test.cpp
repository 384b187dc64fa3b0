/*
 * Checks how pictures that a program shows by Blt or Flip on a primary surface reach the engine's
 * layer list. A present records the picture, raises a serial and notifies the configured callback;
 * OstrelDx5_EndFrame then submits a layer for it. One fixture shows 8-bit surfaces held by the
 * CPU, the other a surface with GPU targets. For the latter, the flags cpu_newer and gpu_newer say
 * which copy is ahead and so whether a lock, blit or writeback has to move pixels first.
 * Suppression stops submission and GPU work without losing the state.
 */
#include "port/legacy/ddraw_present.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "d3d_fixture.h"
#include "ddraw_fixture.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

using namespace ddraw_test;
using vantis_test::Rgba;

namespace {

// What the presentation reported: every notification and rectangle asked.
struct Reports {
  // Width and height of the pictures in the order of the calls, so a test can check both how many
  // presents were notified and in which order.
  std::vector<std::pair<int32_t, int32_t>> notified;
};

// The classic presentation's configuration: a picture of any size goes to
// the rectangle (10, 20, 640, 480).
OstrelDx5Config TestConfig(Reports* reports) {
  // The configuration keeps a bare pointer to the reports, so these must outlive it. The fixtures
  // hold them as a member and call OstrelDx5_Shutdown in TearDown, before the member is destroyed.
  OstrelDx5Config config = {};
  config.user = reports;
  // Ignores the picture's size. The origin (10, 20) lets a test tell this rectangle from the
  // default one, which starts at 0.
  config.presentation_rect = [](OstrelRect* out, void*, int32_t, int32_t) { *out = {10, 20, 640, 480}; };
  config.present_notify = [](void* user, int32_t w, int32_t h) {
    static_cast<Reports*>(user)->notified.push_back({w, h});
  };
  return config;
}

// Layers stand in the order of submission. Nothing in these tests empties the list between ticks,
// so its count grows with each tick that submits a picture.
const OstrelLayer& Layer(int i) { return g_ostrelLayers.layers[i]; }
int LayerCount() { return g_ostrelLayers.count; }

// ---------------------------------------------------------------------------
// Software pictures: CPU surfaces only.

class SoftwarePresentation : public ::testing::Test {
 protected:
  // State from earlier tests is dropped before the new configuration is set, and that is in place
  // before the first present. The 8-bit mode makes pictures depend on a palette, which is set on
  // the primary alone.
  void SetUp() override {
    vantis_test::ResetOstrelState();
    OstrelDx5_Shutdown();
    OstrelDx5Config config = TestConfig(&reports_);
    OstrelDx5_Configure(&config);
    device_ = MakeDevice(640, 480, 8);
    primary_ = MakePrimary(device_, 1);
    palette_ = MakePalette(device_, 9);
    primary_->lpVtbl->SetPalette(primary_, palette_);
  }
  // The objects made from the device are released before it, and the presentation layer is shut
  // down once no surface is left.
  void TearDown() override {
    palette_->lpVtbl->Release(palette_);
    primary_->lpVtbl->Release(primary_);
    device_->lpVtbl->Release(device_);
    OstrelDx5_Shutdown();
    vantis_test::ResetOstrelState();
  }
  Reports reports_;
  // This fixture does not derive from the running engine, so it brings its own recorder for
  // message boxes.
  vantis_test::MessageBoxRecorder boxes_;
  DDDevice* device_ = nullptr;
  DDSurface* primary_ = nullptr;
  DDPalette* palette_ = nullptr;
};

// Follows the picture kept for resubmission through a change of size, and then through the release
// of the surfaces it came from.
TEST_F(SoftwarePresentation, TheRetainedPictureFollowsA320x200ThenA640x480Picture) {
  DDSurface* small = MakePlain(device_, 320, 200);
  // Marks the pixel at column 1, row 1 with palette index 5. Rows are pitch bytes apart, which may
  // be more than the width.
  Draw(small, [](uint8_t* p, LONG pitch) { p[pitch * 1 + 1] = 5; });
  ASSERT_EQ(primary_->lpVtbl->Blt(primary_, nullptr, small, nullptr, DDBLT_WAIT, nullptr), S_OK);
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), 1u);
  EXPECT_EQ(DDShim_LastPresented(), small);
  const OstrelSurface* retained = DDShim_RetainedPicture();
  ASSERT_NE(retained, nullptr);
  EXPECT_EQ(OstrelSurface_GetWidth(retained), 320);
  EXPECT_EQ(OstrelSurface_GetHeight(retained), 200);
  // The primary's palette went into the picture and the retained copy.
  EXPECT_EQ(small->applied_palette, palette_);
  OstrelPixelLayerDesc view = {};
  ASSERT_TRUE(OstrelSurface_GetFrameView(retained, &view));
  EXPECT_EQ(((const uint8_t*)view.pixels)[view.pitch + 1], 5);
  ASSERT_NE(view.palette, nullptr);
  // A palette entry takes 4 bytes and entry i is (i, 255 - i, 9). Index 5 therefore has 250 at
  // offset 4 * 5 + 1 and 9 at offset 4 * 5 + 2.
  EXPECT_EQ(view.palette[4 * 5 + 1], 250);
  EXPECT_EQ(view.palette[4 * 5 + 2], 9);

  // Each tick submits the picture again until a new present replaces it.
  for (int tick = 0; tick < 2; ++tick) {
    OstrelDx5_EndFrame();
    ASSERT_EQ(LayerCount(), tick + 1);
    // The layer keeps the picture's own 320 x 200 as its size, while the destination comes from
    // the configured rectangle. Scaling is thus left to the compositor.
    const OstrelPixelLayerDesc& layer = Layer(tick).pixel;
    EXPECT_EQ(Layer(tick).kind, OSTREL_LAYER_PIXEL);
    EXPECT_EQ(layer.width, 320);
    EXPECT_EQ(layer.height, 200);
    EXPECT_EQ(layer.dest_x, 10);
    EXPECT_EQ(layer.dest_y, 20);
    EXPECT_EQ(layer.dest_width, 640);
    EXPECT_EQ(layer.dest_height, 480);
    EXPECT_EQ(layer.blend_mode, OSTREL_BLEND_OPAQUE);
    EXPECT_EQ(layer.filter, OSTREL_FILTER_SHARP);
  }

  // A flip shows the 640 x 480 back buffer: the retained surface is replaced.
  DDSurface* back = primary_->next;
  // The last pixel of the last row. It would be missing if the copy still had the earlier 320 x
  // 200 size.
  Draw(back, [](uint8_t* p, LONG pitch) { p[pitch * 479 + 639] = 7; });
  ASSERT_EQ(primary_->lpVtbl->Flip(primary_, nullptr, DDFLIP_WAIT), S_OK);
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), 2u);
  // The pointer is fetched again, since the surface it named has been replaced by one of the new
  // size.
  retained = DDShim_RetainedPicture();
  EXPECT_EQ(OstrelSurface_GetWidth(retained), 640);
  EXPECT_EQ(OstrelSurface_GetHeight(retained), 480);
  ASSERT_TRUE(OstrelSurface_GetFrameView(retained, &view));
  EXPECT_EQ(((const uint8_t*)view.pixels)[view.pitch * 479 + 639], 7);
  std::vector<std::pair<int32_t, int32_t>> expected = {{320, 200}, {640, 480}};
  EXPECT_EQ(reports_.notified, expected);

  // A picture that is freed is never submitted again.
  small->lpVtbl->Release(small);
  EXPECT_EQ(DDShim_LastPresented(), back);
  // The surface is made inside the call and no variable holds it. The presentation layer's record
  // of the last picture is used to get it back and release it.
  ASSERT_EQ(primary_->lpVtbl->Blt(primary_, nullptr, MakePlain(device_, 8, 8), nullptr, 0, nullptr), S_OK);
  DDSurface* shown = DDShim_LastPresented();
  shown->lpVtbl->Release(shown);
  EXPECT_EQ(DDShim_LastPresented(), nullptr);
  // The released surface was the one on show, so the next tick must add no layer. Submitting it
  // would read freed memory.
  int before = LayerCount();
  OstrelDx5_EndFrame();
  EXPECT_EQ(LayerCount(), before);
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(SoftwarePresentation, NothingIsSubmittedWhileSuppressedOrAfterAReset) {
  ASSERT_EQ(primary_->lpVtbl->Flip(primary_, nullptr, 0), S_OK);
  // The argument 5 comes back as 1: a nonzero value is reduced to a plain on.
  EXPECT_EQ(OstrelDx5_SetClassicFlightRenderingSuppressed(5), 1);
  EXPECT_EQ(OstrelDx5_IsClassicFlightRenderingSuppressed(), 1);
  OstrelDx5_EndFrame();
  EXPECT_EQ(LayerCount(), 0);
  // The flip made before the suppression was kept, so the first tick afterwards shows it without a
  // new present.
  OstrelDx5_SetClassicFlightRenderingSuppressed(0);
  OstrelDx5_EndFrame();
  EXPECT_EQ(LayerCount(), 1);

  OstrelDx5_ResetPresentationState();
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), 0u);
  EXPECT_EQ(DDShim_LastPresented(), nullptr);
  OstrelDx5_EndFrame();
  // The count is still the 1 from the earlier tick. The reset forgot the picture, so this tick had
  // nothing to add.
  EXPECT_EQ(LayerCount(), 1);

  // Without a configuration a picture goes to its own size at the origin.
  OstrelDx5_Configure(nullptr);
  OstrelRect rect = OstrelDx5_PresentationRect(320, 200);
  EXPECT_EQ(rect.x, 0);
  EXPECT_EQ(rect.width, 320);
  EXPECT_EQ(rect.height, 200);
}

// ---------------------------------------------------------------------------
// Surfaces that Direct3D renders into: GPU targets.

class RenderTargetPresentation : public vantis_test::OstrelRunning {
 protected:
  // The back buffer receives its GPU targets by hand, so most tests here need no Direct3D device.
  // The 16-bit mode matches the 5-6-5 colours used for rendering and fills.
  void SetUp() override {
    OstrelRunning::SetUp();
    OstrelDx5_ResetPresentationState();
    OstrelDx5Config config = TestConfig(&reports_);
    OstrelDx5_Configure(&config);
    device_ = MakeDevice(64, 32, 16);
    primary_ = MakePrimary(device_, 1);
    back_ = primary_->next;
    MakeRenderTargetSurface(back_);
  }
  void TearDown() override {
    primary_->lpVtbl->Release(primary_);
    device_->lpVtbl->Release(device_);
    OstrelDx5_Shutdown();
    OstrelRunning::TearDown();
  }
  // What the Direct3D layer does to a surface it renders into.
  static void MakeRenderTargetSurface(DDSurface* surface) {
    surface->role = DD_ROLE_RENDER_TARGET;
    // Two targets of the surface's size: one to draw into and one to show. A flip exchanges the
    // two pointers, so both must have the same shape.
    surface->render_target = vantis_test::MakeRenderTarget(surface->width, surface->height);
    surface->presented_target = vantis_test::MakeRenderTarget(surface->width, surface->height);
    ASSERT_NE(surface->render_target, nullptr);
    ASSERT_NE(surface->presented_target, nullptr);
  }
  // A scene drawn into the render target: a GPU clear to a 5-6-5 colour.
  void Render(uint16_t colour) {
    // Clearing the target does not touch the flags, so gpu_newer is set by hand. Without it a lock
    // would trust the CPU copy and miss the new picture.
    ASSERT_EQ(DDShim_ClearGpuTargetColor(back_, back_->render_target, colour), 1) << Ostrel_RenderLastError();
    back_->gpu_newer = 1;
  }
  // Reads the whole target back to look at one pixel. A test that needs several pixels reads the
  // image once itself.
  static Rgba Shown(OstrelRenderTarget* target, int x = 1, int y = 1) {
    return vantis_test::ReadTarget(target).At(x, y);
  }
  Reports reports_;
  DDDevice* device_ = nullptr;
  DDSurface* primary_ = nullptr;
  DDSurface* back_ = nullptr;
};

// With targets A and B, where drawing starts in A: the first flip shows A and draws into B, the
// second shows B and draws into A again. Both flips count, but the tick submits one layer, with
// the later picture.
TEST_F(RenderTargetPresentation, TwoFlipsInATickRaiseTheSerialByTwoAndTheSecondIsShown) {
  OstrelRenderTarget* first = back_->render_target;
  Render(0xF800);
  ASSERT_EQ(primary_->lpVtbl->Flip(primary_, nullptr, DDFLIP_WAIT), S_OK);
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), 1u);
  EXPECT_EQ(back_->presented_target, first);  // exchanged, not copied
  Render(0x07E0);
  ASSERT_EQ(primary_->lpVtbl->Flip(primary_, nullptr, DDFLIP_WAIT), S_OK);
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), 2u);
  EXPECT_EQ(back_->render_target, first);

  OstrelDx5_EndFrame();
  ASSERT_EQ(LayerCount(), 1);
  EXPECT_EQ(Layer(0).kind, OSTREL_LAYER_TEXTURE);
  EXPECT_EQ(Layer(0).texture.texture, Ostrel_RenderTargetGetTexture(back_->presented_target));
  EXPECT_EQ(Layer(0).texture.dest_x, 10);
  EXPECT_EQ(Layer(0).texture.dest_width, 640);
  // Green is the colour of the second rendering. Red would mean that the first picture was still
  // on show.
  EXPECT_TRUE(vantis_test::Near(Shown(back_->presented_target), {0, 255, 0, 255}));
  std::vector<std::pair<int32_t, int32_t>> expected = {{64, 32}, {64, 32}};
  EXPECT_EQ(reports_.notified, expected);
}

// A flip under suppression is merely noted. The callback hears of it at once, but the targets are
// not exchanged and the serial stays at 0 until the suppression has ended and a tick has run.
TEST_F(RenderTargetPresentation, ASuppressedFlipIsCommittedWhenSuppressionEnds) {
  OstrelRenderTarget* first = back_->render_target;
  Render(0x001F);
  OstrelDx5_SetClassicFlightRenderingSuppressed(1);
  ASSERT_EQ(primary_->lpVtbl->Flip(primary_, nullptr, 0), S_OK);
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), 0u);
  EXPECT_EQ(back_->render_target, first);
  EXPECT_EQ(reports_.notified.size(), 1u);
  OstrelDx5_EndFrame();
  EXPECT_EQ(LayerCount(), 0);

  OstrelDx5_SetClassicFlightRenderingSuppressed(0);
  OstrelDx5_EndFrame();
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), 1u);
  EXPECT_EQ(back_->presented_target, first);
  ASSERT_EQ(LayerCount(), 1);
  EXPECT_EQ(Layer(0).texture.texture, Ostrel_RenderTargetGetTexture(first));
  EXPECT_TRUE(vantis_test::Near(Shown(first), {0, 0, 255, 255}));
  // Committed once: the next tick shows the same picture without a new serial.
  OstrelDx5_EndFrame();
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), 1u);
  // Still one notification: the late commit raised the serial but did not report the same flip
  // again.
  EXPECT_EQ(reports_.notified.size(), 1u);
}

// A lock copies the GPU picture to the CPU just when gpu_newer is set, and clears the flag. This
// saves a readback for each further lock of an unchanged picture.
TEST_F(RenderTargetPresentation, ASecondLockWithoutNewRenderingReadsNothingBack) {
  Render(0xF800);
  uint16_t seen = 0;
  // The lambda reads the first pixel instead of writing. The unlock cannot know this, so it marks
  // the CPU copy as newer all the same.
  Draw(back_, [&](uint8_t* p, LONG) { std::memcpy(&seen, p, 2); });
  EXPECT_EQ(seen, 0xF800);
  EXPECT_EQ(back_->gpu_newer, 0u);
  EXPECT_EQ(back_->cpu_newer, 1u);  // the unlock may have written

  // The GPU target changes behind the flags' back: a lock does not read it.
  ASSERT_EQ(DDShim_ClearGpuTargetColor(back_, back_->render_target, 0x07E0), 1);
  Draw(back_, [&](uint8_t* p, LONG) { std::memcpy(&seen, p, 2); });
  EXPECT_EQ(seen, 0xF800);

  // New rendering is read back.
  Render(0x001F);
  Draw(back_, [&](uint8_t* p, LONG) { std::memcpy(&seen, p, 2); });
  EXPECT_EQ(seen, 0x001F);
}

// A present draws the Direct3D scene segment still open on the back buffer
// first, so the picture it shows holds the scene; a segment that cannot be
// drawn (here its surface lost the depth target) stops the present.
TEST_F(RenderTargetPresentation, APresentEndsTheOpenSceneSegmentFirstAndStopsWhenThatFails) {
  D3D* d3d = nullptr;
  D3DDevice* device = nullptr;
  D3DViewport* viewport = nullptr;
  ASSERT_EQ(device_->lpVtbl->QueryInterface(device_, &IID_IDirect3D, (LPVOID*)&d3d), S_OK);
  ASSERT_EQ(back_->lpVtbl->QueryInterface(back_, &IID_IDirect3DHALDevice, (LPVOID*)&device), S_OK);
  ASSERT_EQ(d3d->lpVtbl->CreateViewport(d3d, &viewport, nullptr), S_OK);
  ASSERT_EQ(device->lpVtbl->AddViewport(device, viewport), S_OK);
  D3DVIEWPORT rect = {};
  rect.dwSize = sizeof rect;
  rect.dwWidth = 64;
  rect.dwHeight = 32;
  rect.dvMaxZ = 1.0f;
  ASSERT_EQ(viewport->lpVtbl->SetViewport(viewport, &rect), S_OK);
  // A blue background, so that the red rectangle drawn over it shows whether the segment reached
  // the picture.
  Render(0x001F);
  d3d_test::ExecuteBufferWriter red;
  // Covers the whole 64 x 32 surface at depth 0.5, inside the viewport's range of 0 to 1, so the
  // pixel sampled later must be red.
  red.Rectangle(0, 0, 64, 32, 0.5f, 0xFFFF0000);
  red.Exit();
  // Makes a new buffer from the same commands and releases it while the segment is still open. The
  // later flip still shows red, so the segment does not need the buffer once Execute has returned.
  auto execute = [&] {
    D3DExecBuf* buffer = red.Make(device);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(device->lpVtbl->Execute(device, buffer, viewport, 0), S_OK);
    buffer->lpVtbl->Release(buffer);
  };
  ASSERT_EQ(device->lpVtbl->BeginScene(device), S_OK);
  execute();
  ASSERT_EQ(device->segment_open, 1u);

  OstrelRenderTarget* first = back_->render_target;
  ASSERT_EQ(primary_->lpVtbl->Flip(primary_, nullptr, 0), S_OK);
  // The flip ended the segment but not the scene, which is why the EndScene further down still
  // succeeds.
  EXPECT_EQ(device->segment_open, 0u);
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), 1u);
  ASSERT_EQ(back_->presented_target, first);
  EXPECT_TRUE(vantis_test::Near(Shown(first), {255, 0, 0, 255}));
  EXPECT_TRUE(boxes_.boxes().empty());

  ASSERT_EQ(device->lpVtbl->EndScene(device), S_OK);
  ASSERT_EQ(device->lpVtbl->BeginScene(device), S_OK);
  execute();
  ASSERT_EQ(device->segment_open, 1u);
  // Taking the depth target away makes the segment invalid. The pointer is kept and put back right
  // after the flip, so the surface has it again for the calls that follow.
  OstrelDepthTarget* depth = back_->depth_target;
  back_->depth_target = nullptr;
  // Flip returns S_OK even though nothing is shown. The failure is visible in the unchanged
  // serial, the targets that were not exchanged and the message box.
  ASSERT_EQ(primary_->lpVtbl->Flip(primary_, nullptr, 0), S_OK);
  back_->depth_target = depth;
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), 1u);
  EXPECT_EQ(back_->presented_target, first);  // not exchanged again
  bool raised = false;
  for (const auto& box : boxes_.boxes())
    raised = raised || box.text.find("Direct3D scene-segment validation") != std::string::npos;
  EXPECT_TRUE(raised);

  ASSERT_EQ(device->lpVtbl->EndScene(device), S_OK);
  viewport->lpVtbl->Release(viewport);
  device->lpVtbl->Release(device);
  d3d->lpVtbl->Release(d3d);
}

// A fill of the whole primary goes straight to the target on show, with no flip needed. The same
// fill on the back surface goes to its drawing target or, under suppression, to the CPU copy.
TEST_F(RenderTargetPresentation, AColourFillOfThePrimaryClearsThePresentedPicture) {
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0x07E0;
  ASSERT_EQ(primary_->lpVtbl->Blt(primary_, nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), S_OK);
  EXPECT_TRUE(vantis_test::Near(Shown(back_->presented_target), {0, 255, 0, 255}));
  // With a rectangle nothing happens.
  fx.dwFillColor = 0xF800;
  RECT rect = {0, 0, 4, 4};
  ASSERT_EQ(primary_->lpVtbl->Blt(primary_, &rect, nullptr, nullptr, DDBLT_COLORFILL, &fx), S_OK);
  EXPECT_TRUE(vantis_test::Near(Shown(back_->presented_target), {0, 255, 0, 255}));
  // Suppressed, a fill of the render-target surface stays on the CPU.
  Render(0x001F);
  OstrelDx5_SetClassicFlightRenderingSuppressed(1);
  ASSERT_EQ(back_->lpVtbl->Blt(back_, nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), S_OK);
  EXPECT_EQ(back_->cpu_newer, 1u);
  EXPECT_EQ(Pixel16(back_->cpu, 2, 2), 0xF800);
  EXPECT_TRUE(vantis_test::Near(Shown(back_->render_target), {0, 0, 255, 255}));
  // Once the suppression ends, a lock reads the fill, not the picture the
  // GPU target held from before it; the next scene writes the fill back.
  OstrelDx5_SetClassicFlightRenderingSuppressed(0);
  uint16_t seen = 0;
  Draw(back_, [&](uint8_t* p, LONG) { std::memcpy(&seen, p, 2); });
  EXPECT_EQ(seen, 0xF800);
  // Copies the CPU pixels into the render target. Until this call the GPU copy still held the blue
  // picture.
  ASSERT_EQ(DDShim_WritebackRenderTarget(back_), 1);
  EXPECT_TRUE(vantis_test::Near(Shown(back_->render_target), {255, 0, 0, 255}));
}

TEST_F(RenderTargetPresentation, BlitsAndFillsOfARenderTargetReachTheGpuUnlessSuppressed) {
  DDSurface* source = MakePlain(device_, 4, 4, 16);
  Draw(source, [](uint8_t* p, LONG pitch) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        uint16_t blue = 0x001F;
        std::memcpy(p + y * pitch + x * 2, &blue, 2);
      }
  });
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0xF800;
  ASSERT_EQ(back_->lpVtbl->Blt(back_, nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), S_OK);
  // A fill needs no source pixels, so it can be done on both copies at once, and neither flag has
  // to be set.
  EXPECT_EQ(back_->cpu_newer + back_->gpu_newer, 0u);  // both copies hold the fill
  EXPECT_EQ(Pixel16(back_->cpu, 5, 5), 0xF800);
  EXPECT_TRUE(vantis_test::Near(Shown(back_->render_target, 5, 5), {255, 0, 0, 255}));

  // The right and bottom edges are exclusive, so this is the 2 x 2 block from (1, 1) to (2, 2).
  // Placed at (10, 20) it covers columns 10 and 11 and rows 20 and 21; (9, 20) and (12, 20) must
  // keep the red of the fill.
  RECT part = {1, 1, 3, 3};
  ASSERT_EQ(back_->lpVtbl->BltFast(back_, 10, 20, source, &part, 0), S_OK);
  EXPECT_EQ(back_->gpu_newer, 1u);
  vantis_test::TargetImage image = vantis_test::ReadTarget(back_->render_target);
  EXPECT_TRUE(vantis_test::Near(image.At(10, 20), {0, 0, 255, 255}));
  EXPECT_TRUE(vantis_test::Near(image.At(11, 21), {0, 0, 255, 255}));
  EXPECT_TRUE(vantis_test::Near(image.At(12, 20), {255, 0, 0, 255}));
  EXPECT_TRUE(vantis_test::Near(image.At(9, 20), {255, 0, 0, 255}));

  // Suppressed, the copy stays on the CPU and is written back later.
  Draw(back_, [](uint8_t*, LONG) {});
  OstrelDx5_SetClassicFlightRenderingSuppressed(1);
  ASSERT_EQ(back_->lpVtbl->BltFast(back_, 0, 0, source, nullptr, 0), S_OK);
  EXPECT_EQ(back_->cpu_newer, 1u);
  EXPECT_EQ(Pixel16(back_->cpu, 0, 0), 0x001F);
  // The GPU copy still has the red fill at the corner, so the suppressed blit did not reach it.
  EXPECT_TRUE(vantis_test::Near(Shown(back_->render_target, 0, 0), {255, 0, 0, 255}));
  OstrelDx5_SetClassicFlightRenderingSuppressed(0);
  ASSERT_EQ(DDShim_WritebackRenderTarget(back_), 1);
  EXPECT_EQ(back_->cpu_newer, 0u);
  EXPECT_TRUE(vantis_test::Near(Shown(back_->render_target, 0, 0), {0, 0, 255, 255}));
  // The earlier block is still blue after the whole CPU copy was written back, thanks to the lock
  // before the suppression.
  EXPECT_TRUE(vantis_test::Near(Shown(back_->render_target, 11, 21), {0, 0, 255, 255}));
  source->lpVtbl->Release(source);
}

// The green pixel exists just in the CPU copy when the blit arrives. The blit is composed on the
// GPU, so the CPU pixels must be written back first or the pixel would be lost.
TEST_F(RenderTargetPresentation, CpuDrawingSurvivesABlitComposedOntoTheRenderTarget) {
  Render(0x0000);
  Draw(back_, [](uint8_t* p, LONG pitch) {
    uint16_t green = 0x07E0;
    // Row 20, column 40, at two bytes a pixel.
    std::memcpy(p + 20 * pitch + 40 * 2, &green, 2);
  });
  DDSurface* source = MakePlain(device_, 2, 2, 16);
  Draw(source, [](uint8_t* p, LONG pitch) {
    // Two pixels of two bytes are 4 bytes a row, all bits set, which is white in 5-6-5. Rows are
    // filled one by one because the pitch may be wider.
    for (int y = 0; y < 2; ++y) std::memset(p + y * pitch, 0xFF, 4);
  });
  ASSERT_EQ(back_->lpVtbl->BltFast(back_, 0, 0, source, nullptr, 0), S_OK);
  vantis_test::TargetImage image = vantis_test::ReadTarget(back_->render_target);
  // Three sources must be present in one image: the CPU's green pixel, the white 2 x 2 blit at the
  // corner, and the black rendering elsewhere.
  EXPECT_TRUE(vantis_test::Near(image.At(40, 20), {0, 255, 0, 255}));
  EXPECT_TRUE(vantis_test::Near(image.At(1, 1), {255, 255, 255, 255}));
  EXPECT_TRUE(vantis_test::Near(image.At(5, 5), {0, 0, 0, 255}));
  source->lpVtbl->Release(source);
}

}  // namespace
