// The flight pipeline on the GPU with the real HUD renderer: a scene frame is
// tone-mapped into the composition target with the HUD and the bars on top; a
// direct frame is composed (its HUD drawn) at present time, or when it must
// outlive its frame, and then only once; a frame whose command buffer was not
// submitted leaves nothing to show.
#include "remaster/world98/flight_pipeline.h"

#include <gtest/gtest.h>

#include <memory>

#include "ostrel/gpu/compositor.h"
#include "ostrel/scene/scene.h"
#include "port/present/render_snapshot.h"
#include "remaster/cockpit/hud_fixture.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "remaster/world98/flight_pipeline_fixture.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

// The window (the HUD fixture's 640 x 480) is exactly the picture, so that it
// may go straight to the swapchain.
class FlightPipeline : public HudFixture {
 protected:
  void SetUp() override {
    HudFixture::SetUp();
    ASSERT_TRUE(settings.Load(FlightPipelineSettings()));
    frames = std::make_unique<FlightPipelineFrames>(640, 480);
    ASSERT_NE(frames->scene, nullptr);
    scene = frames->scene;
    ASSERT_TRUE(PrepareCockpit());
  }
  void TearDown() override {
    frames.reset();
    HudFixture::TearDown();
  }
  bool Frame(bool direct, bool submit = true) { return frames->Frame(direct, submit); }
  RemasterSettings settings;
  std::unique_ptr<FlightPipelineFrames> frames;
  OstrelScene* scene = nullptr;
};

TEST_F(FlightPipeline, AFrameIsComposedWithItsHudAndTheBarsAroundAPillarbox) {
  ASSERT_TRUE(KsFlightPipeline_PrepareResources(scene, 640, 480));
  ASSERT_TRUE(Frame(false));
  EXPECT_EQ(FlightPipelineFrames::HudDraws(), 1);
  EXPECT_FALSE(KsFlightPipeline_BarsVisible()) << "the picture fills the output";
  OstrelTexture* output = KsFlightPipeline_Output();
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(Ostrel_TextureGetWidth(output), 640);
  EXPECT_FALSE(KsFlightPipeline_NeedsRetain());
  EXPECT_EQ(KsFlightPipeline_SubmitDirect(), 0) << "not a direct frame";

  // A 4:3 picture in the middle: left and right bars.
  frames->view.picture_rect[0] = 80;
  frames->view.picture_rect[2] = 480;
  ASSERT_TRUE(Frame(false));
  EXPECT_TRUE(KsFlightPipeline_BarsVisible());
  EXPECT_NE(KsFlightPipeline_Output(), nullptr);

  // Without bloom the frame composes the same way.
  ASSERT_TRUE(settings.Load(FlightPipelineSettings("off", "0.0")));
  ASSERT_TRUE(Frame(false));
  EXPECT_NE(KsFlightPipeline_Output(), nullptr);

  KsFlightPipeline_Invalidate();
  EXPECT_EQ(KsFlightPipeline_Output(), nullptr);
  // A frame whose buffer was not submitted shows nothing stale.
  EXPECT_FALSE(Frame(false, false));
  EXPECT_EQ(KsFlightPipeline_Output(), nullptr);
}

TEST_F(FlightPipeline, AnUpscalingModeThatCannotRunIsTriedOnceNotEveryFrame) {
  // The scene has no normal target for the temporal prepass, so the
  // configured mode cannot run; the pipeline still sets it before every
  // frame.
  ASSERT_TRUE(settings.Load(FlightPipelineSettings("quality")));
  vantis_test::LogCapture log;
  ASSERT_TRUE(KsFlightPipeline_PrepareResources(scene, 640, 480));
  ASSERT_TRUE(Frame(false));
  const OstrelRenderTarget* color = OstrelScene_ColorRt(scene);
  ASSERT_NE(color, nullptr);
  for (int frame = 1; frame < 10; ++frame) {
    ASSERT_TRUE(Frame(false)) << frame;
    EXPECT_EQ(OstrelScene_ColorRt(scene), color) << "the scene's targets are kept, frame " << frame;
  }
  EXPECT_EQ(log.Count("temporal upscaling initialization failed") +
                log.Count("temporal velocity rendering is unavailable"),
            1);
  EXPECT_EQ(log.Count("temporal mode quality unavailable; rendering without temporal upscaling"), 1);
  EXPECT_EQ(FlightPipelineFrames::HudDraws(), 10) << "every frame was composed";
  EXPECT_NE(KsFlightPipeline_Output(), nullptr);
}

TEST_F(FlightPipeline, ADirectFrameIsComposedOnlyWhenRetainedAndOnlyOnce) {
  ASSERT_TRUE(KsFlightPipeline_PrepareResources(scene, 640, 480));
  if (!Ostrel_CanRenderDirectToSwapchain(640, 480)) GTEST_SKIP() << "this swapchain takes no direct picture";
  ASSERT_TRUE(Frame(true));
  EXPECT_EQ(FlightPipelineFrames::HudDraws(), 0) << "composed at present time";
  EXPECT_EQ(KsFlightPipeline_Output(), nullptr);
  EXPECT_NE(KsFlightPipeline_SubmitDirect(), 0);
  ASSERT_TRUE(Ostrel_Present());
  EXPECT_EQ(FlightPipelineFrames::HudDraws(), 1) << "the HUD went into the swapchain";

  // A later frame that does not render the world keeps the picture.
  for (int retain = 0; retain < 2; ++retain) {
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    ASSERT_TRUE(KsFlightPipeline_Retain(cb));
    ASSERT_TRUE(KsFlightPipeline_Commit(Ostrel_SubmitCommandBuffer(cb) != 0));
    EXPECT_NE(KsFlightPipeline_Output(), nullptr);
  }
  EXPECT_EQ(FlightPipelineFrames::HudDraws(), 2) << "composed once for both retains";
}

}  // namespace
