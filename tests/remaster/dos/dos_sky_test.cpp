// The DOS sky on the GPU (lavapipe): the hyperspace streaks queued as DOS
// draws of the resident hyperstar shape, the frames that fail on them, and
// when the star field is drawn.
#include "remaster/dos/dos_sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ostrel/gpu/gpu.h"
#include "ostrel/scene/scene.h"
#include "remaster/dos/dos_draw.h"
#include "remaster/dos/dos_scene_fixture.h"

namespace {

class DosSky : public vantis_test::DosFrameFixture {
 protected:
  void SetUp() override {
    DosFrameFixture::SetUp();
    OstrelSceneDesc desc = {kWidth, kHeight, OSTREL_TEXTURE_RGBA16F, 0, 1, 0, 0, 0};
    scene = OstrelScene_Create(&desc);
    ASSERT_NE(scene, nullptr);
    cb = Ostrel_AcquireCommandBuffer();
    ASSERT_NE(cb, nullptr);
  }
  void TearDown() override {
    if (cb) Ostrel_CancelCommandBuffer(cb);
    KsDosSky_Shutdown();
    KsDosDraw_Shutdown();
    OstrelScene_Destroy(scene);
    DosFrameFixture::TearDown();
  }
  // The frame's DOS list, then the sky.
  bool Prepare() {
    if (!OstrelScene_Begin(scene, &frame->main_view.scene)) return false;
    if (!KsDosDraw_Begin(cb, snapshot.get(), &frame->main_view, 1)) return false;
    return KsDosSky_Prepare(cb, scene, snapshot.get(), &frame->main_view);
  }
  void Streaks(uint32_t count) {
    snapshot->sky.streak_count = count;
    snapshot->sky.dos_hyperstar_words = 0xFFF4u << 16 | 0x0030u;  // -12, 48
    for (uint32_t i = 0; i < count && i < KS_RENDER_STREAK_CAPACITY; ++i) {
      KsRenderHyperstar& star = snapshot->sky.streaks[i];
      star = {};
      star.x = (int32_t)(10 * i);
      star.z = -200;
      star.colour_index = (uint8_t)(252 + i % 4);
    }
  }
  OstrelScene* scene = nullptr;
  OstrelCommandBuffer* cb = nullptr;
};

// Each streak becomes one bolt draw of the hyperstar shape at half size,
// carrying the snapshot's two streak words and its own colour.
TEST_F(DosSky, HyperspaceStreaksAreQueuedAsDosDraws) {
  AddModel("dos/resident/hyperstar");
  Build();
  Streaks(2);
  ASSERT_TRUE(Prepare());
  ASSERT_EQ(KsDosDraw_Count(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const KsDosDrawEntry& e = KsDosDraw_Entries()[i];
    EXPECT_EQ(e.bolt, 1) << i;
    EXPECT_EQ(e.component, 0) << i;
    EXPECT_FLOAT_EQ(e.draw.streak[0], 48.0f) << i;
    EXPECT_FLOAT_EQ(e.draw.streak[1], -12.0f) << i;
    EXPECT_FLOAT_EQ(e.draw.streak_colour, (float)(252 + i)) << i;
  }
}

// A frame with no streaks needs no hyperstar shape; streaks without it, or
// more than 192 of them, fail the frame before anything is queued.
TEST_F(DosSky, StreaksWithoutTheirShapeOrTooManyFail) {
  Build();
  ASSERT_TRUE(Prepare());
  Streaks(1);
  EXPECT_FALSE(Prepare()) << "no hyperstar source";
  snapshot->sky.streak_count = 193;
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(KsDosDraw_Count(), 0u);
}

// Stars are left out while looking down onto the battle station's surface
// (the third row's z below -0.75) and, outside the surface mode, in the
// jump's phases 3 and 5.
TEST_F(DosSky, WhenTheStarsAreDrawn) {
  Build();
  const struct {
    uint8_t surface, phase;
    float z;
    bool stars;
  } cases[] = {{1, 0, -0.8f, false}, {1, 0, -0.75f, true}, {1, 3, 0.0f, true}, {0, 3, -0.9f, false},
               {0, 5, 0.0f, false},  {0, 4, 0.0f, true},   {0, 0, 0.0f, true}};
  for (const auto& c : cases) {
    snapshot->world.surface_mode = c.surface;
    snapshot->sky.hyperspace_state = c.phase;
    // The camera turned about x until its third row's z is c.z.
    const float cz = -c.z, sz = std::sqrt(1.0f - c.z * c.z);
    const float rows[9] = {-1, 0, 0, 0, cz, sz, 0, sz, -cz};
    std::memcpy(snapshot->camera.rotation, rows, sizeof rows);
    ASSERT_TRUE(Prepare()) << (int)c.surface << " " << (int)c.phase << " " << c.z;
    EXPECT_EQ(KsDosSky_DrawsStars(), c.stars) << (int)c.surface << " " << (int)c.phase << " " << c.z;
  }
}

}  // namespace
