// The flight pipeline on the GPU: a scene frame is tone-mapped into the
// composition target with the HUD and the bars on top; a direct frame is
// composed only when it must outlive its frame, and only once; a frame whose
// command buffer was not submitted leaves nothing to show.
#include "remaster/core/flight_pipeline.h"

#include <gtest/gtest.h>

#include <string>

#include "ostrel/gpu/compositor.h"
#include "ostrel/scene/scene.h"
#include "port/present/render_snapshot.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

int g_hudDraws;
// The shipped settings without ambient occlusion (this scene has no
// resources for it) or the motion blur pass, with the blur's shutter at
// half, a temporal upscaling mode and a bloom intensity.
std::string Settings(const char* upscaling = "off", const char* bloom = "0.5") {
  return std::string("render:\n  ssao:\n    quality: 0\n  temporal_upscaling:\n    mode: \"") + upscaling +
         "\"\n  motion_blur:\n    quality: 0\n    shutter: 0.5\nbloom:\n  intensity: " + bloom + "\n";
}
void CountHud(OstrelCommandBuffer*, OstrelRenderPass* pass, OstrelRenderTarget*) {
  if (pass) ++g_hudDraws;
}

class FlightPipeline : public OstrelRunning {
 protected:
  // The window is exactly the picture, so that it may go straight to the swapchain.
  OstrelInitDesc Desc() override { return TestInitDesc(640, 480); }
  void SetUp() override {
    OstrelRunning::SetUp();
    ASSERT_TRUE(settings.Load(Settings()));
    g_hudDraws = 0;
    links.hud_draw = CountHud;
    KsFlightPipeline_SetLinks(&links);
    OstrelSceneDesc desc = {};
    desc.max_width = 640;
    desc.max_height = 480;
    scene = OstrelScene_Create(&desc);
    ASSERT_NE(scene, nullptr);
    main.scene.rotation[0] = 1.0f;
    main.scene.half_angle_x = main.scene.half_angle_y = 0.7853982f;
    main.scene.near_plane = 1.0f;
    main.scene.viewport[2] = 640;
    main.scene.viewport[3] = 480;
    for (int i = 0; i < 4; ++i) main.view_proj[i * 5] = 1.0f;
    view = {&main, &main, {0, 0, 640, 480}, 16667, 1};
  }
  void TearDown() override {
    KsFlightPipeline_Shutdown();
    KsFlightPipeline_SetLinks(nullptr);
    OstrelScene_Destroy(scene);
    OstrelRunning::TearDown();
  }
  // One scene frame through Begin, Finish and the submit; the commit's result.
  bool Frame(bool direct, bool submit = true) {
    KsFlightPipeline_SetDirect(direct, 640, 480);
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    EXPECT_NE(cb, nullptr);
    EXPECT_TRUE(KsFlightPipeline_Begin(scene, &snapshot, &view, false));
    EXPECT_TRUE(KsFlightPipeline_Finish(cb, scene));
    if (!submit) {
      Ostrel_CancelCommandBuffer(cb);
      return KsFlightPipeline_Commit(false);
    }
    return KsFlightPipeline_Commit(Ostrel_SubmitCommandBuffer(cb) != 0);
  }
  RemasterSettings settings;
  KsFlightPipelineLinks links = {};
  OstrelScene* scene = nullptr;
  KsRenderView main = {};
  KsFlightPipelineView view = {};
  KsRenderSnapshot snapshot = {};
};

TEST_F(FlightPipeline, AFrameIsComposedWithItsHudAndTheBarsAroundAPillarbox) {
  ASSERT_TRUE(KsFlightPipeline_PrepareResources(scene, 640, 480));
  ASSERT_TRUE(Frame(false));
  EXPECT_EQ(g_hudDraws, 1);
  EXPECT_FALSE(KsFlightPipeline_BarsVisible()) << "the picture fills the output";
  OstrelTexture* output = KsFlightPipeline_Output();
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(Ostrel_TextureGetWidth(output), 640);
  EXPECT_FALSE(KsFlightPipeline_NeedsRetain());
  EXPECT_EQ(KsFlightPipeline_SubmitDirect(), 0) << "not a direct frame";

  // A 4:3 picture in the middle: left and right bars.
  view.picture_rect[0] = 80;
  view.picture_rect[2] = 480;
  ASSERT_TRUE(Frame(false));
  EXPECT_TRUE(KsFlightPipeline_BarsVisible());
  EXPECT_NE(KsFlightPipeline_Output(), nullptr);

  // Without bloom the frame composes the same way.
  ASSERT_TRUE(settings.Load(Settings("off", "0.0")));
  ASSERT_TRUE(Frame(false));
  EXPECT_NE(KsFlightPipeline_Output(), nullptr);

  KsFlightPipeline_Invalidate();
  EXPECT_EQ(KsFlightPipeline_Output(), nullptr);
  // A frame whose buffer was not submitted shows nothing stale.
  EXPECT_FALSE(Frame(false, false));
  EXPECT_EQ(KsFlightPipeline_Output(), nullptr);
}

TEST_F(FlightPipeline, AnUpscalingModeThatCannotRunIsTriedOnceNotEveryFrame) {
  // No upscaler is linked here, so the configured mode cannot run; the
  // pipeline still sets it before every frame.
  OstrelScene_SetTemporalLinks(nullptr);
  ASSERT_TRUE(settings.Load(Settings("quality")));
  vantis_test::LogCapture log;
  ASSERT_TRUE(KsFlightPipeline_PrepareResources(scene, 640, 480));
  ASSERT_TRUE(Frame(false));
  const OstrelRenderTarget* color = OstrelScene_ColorRt(scene);
  ASSERT_NE(color, nullptr);
  for (int frame = 1; frame < 10; ++frame) {
    ASSERT_TRUE(Frame(false)) << frame;
    EXPECT_EQ(OstrelScene_ColorRt(scene), color) << "the scene's targets are kept, frame " << frame;
  }
  EXPECT_EQ(log.Count("failed to configure temporal mode quality"), 1);
  EXPECT_EQ(log.Count("temporal mode quality unavailable; rendering without temporal upscaling"), 1);
  EXPECT_EQ(g_hudDraws, 10) << "every frame was composed";
  EXPECT_NE(KsFlightPipeline_Output(), nullptr);
}

TEST_F(FlightPipeline, ADirectFrameIsComposedOnlyWhenRetainedAndOnlyOnce) {
  ASSERT_TRUE(KsFlightPipeline_PrepareResources(scene, 640, 480));
  if (!Ostrel_CanRenderDirectToSwapchain(640, 480)) GTEST_SKIP() << "this swapchain takes no direct picture";
  ASSERT_TRUE(Frame(true));
  EXPECT_EQ(g_hudDraws, 0) << "composed at present time";
  EXPECT_EQ(KsFlightPipeline_Output(), nullptr);
  EXPECT_NE(KsFlightPipeline_SubmitDirect(), 0);
  ASSERT_TRUE(Ostrel_Present());
  EXPECT_EQ(g_hudDraws, 1) << "the HUD went into the swapchain";

  // A later frame that does not render the world keeps the picture.
  for (int retain = 0; retain < 2; ++retain) {
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    ASSERT_TRUE(KsFlightPipeline_Retain(cb));
    ASSERT_TRUE(KsFlightPipeline_Commit(Ostrel_SubmitCommandBuffer(cb) != 0));
    EXPECT_NE(KsFlightPipeline_Output(), nullptr);
  }
  EXPECT_EQ(g_hudDraws, 2) << "composed once for both retains";
}

}  // namespace
