/*
 * Checks the single stored picture: which snapshots still find it, when it counts as current, and
 * what retaining it does. The plain tests build a snapshot and a matching output by hand, store
 * them, then change one value at a time and ask again. The GPU tests store a direct output, which
 * carries no texture, and retain it, so the flight pipeline has to compose one or the retain fails
 * with a fatal request. The stored picture outlives a test, so both fixtures shut the store down
 * before and after each one.
 */
#include "remaster/driver/presented_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/gpu_resources.h"
#include "port/present/render_snapshot.h"
#include "remaster/cockpit/hud_fixture.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "remaster/world98/flight_pipeline_fixture.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

// The serials all differ, so a store that mixed two of them up would show in the comparisons.
std::unique_ptr<KsRenderSnapshot> Snapshot() {
  auto s = std::make_unique<KsRenderSnapshot>();
  std::memset(s.get(), 0, sizeof *s);
  s->edition_code = 98;
  s->mission_serial = 3, s->world_serial = 4, s->view_serial = 5, s->hud_revision = 6;
  s->presentation_serial = 7;
  s->resource_set = 8;
  return s;
}

// The output repeats four of the snapshot's serials but carries neither resource_set nor
// presentation_serial; the stored frame's 8 and 7 can come only from the snapshot passed along
// with it.
KsRemasterOutput Output(const KsRenderSnapshot& s, OstrelTexture* texture, uint8_t direct) {
  KsRemasterOutput out = {};
  out.texture = texture;
  out.mission_serial = s.mission_serial, out.world_serial = s.world_serial;
  out.view_serial = s.view_serial, out.hud_serial = s.hud_revision;
  out.width = 1280, out.height = 720;
  out.direct = direct;
  out.output_revision = 1;
  out.output_mode = 1;
  return out;
}

OstrelTexture g_texture;  // stands for a scene's picture: only its address is kept

class PresentedFrame : public ::testing::Test {
 protected:
  void SetUp() override { KsPresentedFrame_Shutdown(); }
  void TearDown() override { KsPresentedFrame_Shutdown(); }
};

TEST_F(PresentedFrame, StoreGetAndCurrent) {
  auto s = Snapshot();
  KsRemasterOutput out = Output(*s, &g_texture, 0);
  EXPECT_EQ(KsPresentedFrame_Get(s.get()), nullptr);
  ASSERT_EQ(KsPresentedFrame_Store(s.get(), &out), 1);
  const KsPresentedFrame* frame = KsPresentedFrame_Get(s.get());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->output.texture, &g_texture);
  EXPECT_EQ(frame->resource_set, 8u);
  EXPECT_EQ(frame->presentation_serial, 7u);
  EXPECT_TRUE(KsPresentedFrame_Current(s.get()));

  // A newer world, view or HUD (or other assets) still finds the picture for
  // fading, but it is no longer current.
  uint64_t* moved[] = {&s->world_serial, &s->view_serial, &s->hud_revision, &s->resource_set};
  // Each field is raised alone and put back, for example world_serial 4 to 5 to 4, so every pass
  // tests one difference against the stored picture.
  for (uint64_t* field : moved) {
    ++*field;
    EXPECT_NE(KsPresentedFrame_Get(s.get()), nullptr);
    EXPECT_FALSE(KsPresentedFrame_Current(s.get()));
    --*field;
  }
  // Another mission, edition or presentation: nothing.
  ++s->mission_serial;
  EXPECT_EQ(KsPresentedFrame_Get(s.get()), nullptr);
  --s->mission_serial;
  s->edition_code = 94;
  EXPECT_EQ(KsPresentedFrame_Get(s.get()), nullptr);
  s->edition_code = 98;
  ++s->presentation_serial;
  EXPECT_EQ(KsPresentedFrame_Get(s.get()), nullptr);
  EXPECT_EQ(KsPresentedFrame_Retain(s.get()), 1);  // drops it
  // With the serial back at 7 the snapshot would match again, so the null result below proves that
  // the retain emptied the store. Its return of 1 therefore means that nothing failed, not that a
  // picture was kept.
  --s->presentation_serial;
  EXPECT_EQ(KsPresentedFrame_Get(s.get()), nullptr);
  EXPECT_EQ(KsPresentedFrame_Get(nullptr), nullptr);
}

TEST_F(PresentedFrame, BadOutputsAreRefusedAndKeepTheStoredOne) {
  auto s = Snapshot();
  KsRemasterOutput good = Output(*s, &g_texture, 0);
  ASSERT_EQ(KsPresentedFrame_Store(s.get(), &good), 1);
  // The third output is refused for having no texture while direct is 0; with direct set to 1, a
  // null texture is accepted, as StoreDirect relies on.
  KsRemasterOutput bad[3] = {Output(*s, &g_texture, 0), Output(*s, &g_texture, 0), Output(*s, nullptr, 0)};
  bad[0].width = 0;
  bad[1].height = -1;
  for (const KsRemasterOutput& out : bad) {
    KsRemasterOutput changed = out;
    // Revision 9 marks the refused output: if it had replaced the stored one, the lookup below
    // would no longer read 1.
    changed.output_revision = 9;
    EXPECT_EQ(KsPresentedFrame_Store(s.get(), &changed), 0);
    EXPECT_EQ(KsPresentedFrame_Get(s.get())->output.output_revision, 1u);
  }
  EXPECT_EQ(KsPresentedFrame_Store(nullptr, &good), 0);
  EXPECT_EQ(KsPresentedFrame_Store(s.get(), nullptr), 0);
  KsPresentedFrame_Discard();
  EXPECT_EQ(KsPresentedFrame_Get(s.get()), nullptr);
}

TEST_F(PresentedFrame, ASettingsChangeMakesThePictureStale) {
  RemasterSettings settings;
  ASSERT_TRUE(settings.Load("bloom:\n  intensity: 0.5\n"));
  auto s = Snapshot();
  KsRemasterOutput out = Output(*s, &g_texture, 0);
  ASSERT_EQ(KsPresentedFrame_Store(s.get(), &out), 1);
  ASSERT_TRUE(KsPresentedFrame_Current(s.get()));
  ASSERT_TRUE(settings.Load("bloom:\n  intensity: 0.75\n"));
  EXPECT_NE(KsPresentedFrame_Get(s.get()), nullptr);
  EXPECT_FALSE(KsPresentedFrame_Current(s.get()));
  // The same output is stored again unchanged, so only the settings in force at the time of the
  // store can make it current.
  ASSERT_EQ(KsPresentedFrame_Store(s.get(), &out), 1);
  EXPECT_TRUE(KsPresentedFrame_Current(s.get()));
}

// A direct picture that must outlive its frame is composed by the real
// flight pipeline into its own target, with the real HUD renderer's cockpit
// drawn once; on a 640 x 480 window.
class PresentedFrameGpu : public HudFixture {
 protected:
  void SetUp() override {
    HudFixture::SetUp();
    KsPresentedFrame_Shutdown();
    ASSERT_TRUE(settings.Load(FlightPipelineSettings()));
    pipeline = std::make_unique<FlightPipelineFrames>(640, 480);
    ASSERT_TRUE(pipeline->Prepare());
    ASSERT_TRUE(PrepareCockpit());
  }
  // The pipeline is released while the base fixture is still up, the reverse of the order in
  // SetUp.
  void TearDown() override {
    KsPresentedFrame_Shutdown();
    pipeline.reset();
    HudFixture::TearDown();
  }
  // A direct picture of the snapshot stored, as the view stores the scene's.
  void StoreDirect(const KsRenderSnapshot& s) {
    // The size is that of the pipeline's frames, in place of the 1280 x 720 that Output fills in.
    // A failed assertion here ends only this helper, not the calling test.
    KsRemasterOutput out = Output(s, nullptr, 1);
    out.width = 640, out.height = 480;
    ASSERT_EQ(KsPresentedFrame_Store(&s, &out), 1);
  }
  RemasterSettings settings;
  std::unique_ptr<FlightPipelineFrames> pipeline;
};

TEST_F(PresentedFrameGpu, ADirectPictureIsRenderedIntoATextureOnce) {
  if (!Ostrel_CanRenderDirectToSwapchain(640, 480)) GTEST_SKIP() << "this swapchain takes no direct picture";
  ASSERT_TRUE(pipeline->Frame(true));
  ASSERT_EQ(FlightPipelineFrames::HudDraws(), 0) << "a direct frame is composed at present time";
  auto s = Snapshot();
  StoreDirect(*s);
  // The first retain composes the picture and turns the stored output into a textured one with
  // direct 0, which leaves the second nothing to draw.
  EXPECT_EQ(KsPresentedFrame_Retain(s.get()), 1);
  EXPECT_EQ(KsPresentedFrame_Retain(s.get()), 1);
  EXPECT_EQ(FlightPipelineFrames::HudDraws(), 1) << "composed once for both retains";
  const KsPresentedFrame* frame = KsPresentedFrame_Get(s.get());
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(KsFlightPipeline_Output(), nullptr) << "the composition was submitted and committed";
  EXPECT_EQ(frame->output.texture, KsFlightPipeline_Output());
  EXPECT_EQ(frame->output.direct, 0);
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
}

// The pipeline forgot its frame (a new view, a resize): nothing is left to
// compose, and the picture cannot be kept.
TEST_F(PresentedFrameGpu, ADirectPictureThePipelineNoLongerHoldsIsFatal) {
  if (!Ostrel_CanRenderDirectToSwapchain(640, 480)) GTEST_SKIP() << "this swapchain takes no direct picture";
  ASSERT_TRUE(pipeline->Frame(true));
  KsFlightPipeline_Invalidate();
  auto s = Snapshot();
  // The store still accepts the output after the invalidation; the lost frame comes to light only
  // at the retain.
  StoreDirect(*s);
  EXPECT_EQ(KsPresentedFrame_Retain(s.get()), 0);
  EXPECT_EQ(FlightPipelineFrames::HudDraws(), 0) << "nothing composed";
  EXPECT_EQ(KsFlightPipeline_Output(), nullptr);
  EXPECT_TRUE(Ostrel_FatalErrorRequested());
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_NE(boxes_.boxes()[0].text.find("retaining modern flight output"), std::string::npos);
}

// The pipeline is prepared but Frame is never called, so this case needs no check of the
// swapchain.
TEST_F(PresentedFrameGpu, WithoutAFlightPipelineFrameADirectPictureCannotBeKept) {
  auto s = Snapshot();
  StoreDirect(*s);
  EXPECT_EQ(KsPresentedFrame_Retain(s.get()), 0);
  EXPECT_TRUE(Ostrel_FatalErrorRequested());
}

}  // namespace
