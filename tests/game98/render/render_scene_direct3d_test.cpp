// The Direct3D path's faces on the emulated Direct3D device: the flight
// display brought up for display mode 511 as the program does, the scene's
// batches written by the Direct3D layer into its execute buffers and
// executed on the device, and the picture read back from the render target.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "game98/render/render_scene.h"
#include "game98/render/render_scene_model.h"
#include "port/legacy/d3d.h"
#include "port/legacy/ddraw_present.h"
#include "port/legacy/startup_settings.h"
#include "port/present/display.h"
#include "port/session/startup.h"
#include "scene_fixture.h"
#include "support/gpu_frames.h"
#include "support/hardware_display.h"
#include "support/input_services_stand_in.h"
#include "support/ostrel_fixture.h"

namespace {

class Direct3DPicture : public vantis_test::OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    if (HasFatalFailure()) return;
    saved_ = {g_surfaceWidth, g_surfaceHeight, g_flightDisplayWidth, g_flightDisplayHeight, g_flightFullscreen,
              g_flightPageFlip};
    ASSERT_TRUE(vantis_test::OpenHardwareFlightDisplay(64, 64)) << "the display and the device opened";
    open_ = true;
    vantis_test::CountDeviceExecutes(&counts_);
    vantis_test::AllocateScene(64, 64, 64, 64);
  }
  void TearDown() override {
    vantis_test::ResetScene();
    if (open_) vantis_test::CloseHardwareFlightDisplay();
    vantis_test::ResetDirect3DLayer();
    // The display's size and mode as the open found them.
    std::tie(g_surfaceWidth, g_surfaceHeight, g_flightDisplayWidth, g_flightDisplayHeight, g_flightFullscreen,
             g_flightPageFlip) = saved_;
    OstrelRunning::TearDown();
  }
  std::tuple<int32_t, int32_t, int32_t, int32_t, int, int> saved_;
  bool open_ = false;
  vantis_test::DeviceCounts counts_;
  vantis_test::QuietInputRegistered input_;  // the input bridge's neighbours, quiet
};

TEST_F(Direct3DPicture, ABoxAheadIsDrawnIntoTheRenderTargetThroughTheExecuteBuffer) {
  DDSurface* back = g_flightBackBuffer;
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  ASSERT_EQ(back->lpVtbl->Blt(back, nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), S_OK);

  // A cube of side 2 whose near face fills pixels 24 to 40 at depth 60.
  vantis_test::TestMesh m;
  int c[8];
  for (int i = 0; i < 8; ++i) c[i] = m.Vertex(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
  m.Face(c[0], c[1], c[3], c[2], 0, 0, -1);
  m.Face(c[4], c[6], c[7], c[5], 0, 0, 1);
  m.Face(c[0], c[2], c[6], c[4], -1, 0, 0);
  m.Face(c[1], c[5], c[7], c[3], 1, 0, 0);
  uint8_t object[88] = {};
  SceneMesh mesh;
  RenderScene_BeginObjectMesh(&mesh, object, 0, 0, 0);
  SceneMesh* box = m.Mesh(0, 0, 61);
  box->texture = g_curTextureDesc;
  box->texels = OptModelTexture_Pixels(g_curTextureDesc);
  box->colourTable = (uint16_t*)(box->texels + 64 + 4096);

  RenderScene_Initialize(1);
  RenderScene_DrawSceneMesh(box);
  RenderScene_FlushGeometry();
  RenderScene_UnlockBuffers();

  EXPECT_EQ(counts_.executes, 1) << "one batch";
  EXPECT_EQ(counts_.triangles, 2) << "the near face's two triangles; the other faces turn away";
  EXPECT_TRUE(boxes_.boxes().empty());
  vantis_test::TargetImage image = vantis_test::ReadTarget(back->render_target);
  // Unlit faces are grey 48; the white texture is drawn modulated by it.
  const vantis_test::Rgba grey = {48, 48, 48, 255};
  const vantis_test::Rgba black = {0, 0, 0, 255};
  EXPECT_TRUE(vantis_test::Near(image.At(32, 32), grey));
  EXPECT_TRUE(vantis_test::Near(image.At(26, 38), grey));
  EXPECT_TRUE(vantis_test::Near(image.At(2, 2), black));
  EXPECT_TRUE(vantis_test::Near(image.At(60, 32), black));
}

}  // namespace
