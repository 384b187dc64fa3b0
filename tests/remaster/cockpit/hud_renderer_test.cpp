// The HUD renderer over a running engine and the real resident cockpit
// images: a capture whose counts pass its arrays is refused before anything
// is built or selected, an unchanged HUD is built once (new resident images
// build it again), the captured records are redrawn in the order the game
// drew them, the target box goes to the list its flag names, the world
// markers follow the scene's render size, and an image that is not resident
// fails the build.
#include "remaster/cockpit/hud_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/render_pass.h"
#include "ostrel/platform/core.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_gpu.h"
#include "port/present/render_assets.h"
#include "remaster/assets/cockpit_images.h"
#include "remaster/cockpit/hud_fixture.h"
#include "remaster/core/camera.h"
#include "support/cockpit_panel_files.h"

using namespace vantis_test;

namespace {

class HudRenderer : public HudFixture {
 protected:
  void SetUp() override {
    HudFixture::SetUp();
    // Binding 0: a sprite of colour 10, so that a palette change there
    // uploads the parts again.
    std::vector<std::vector<uint8_t>> records;
    for (int i = 0; i < 4; ++i) records.push_back(PanelSolidSprite(6, 4, 10));
    sprites = SpriteFile(records);
    Bind(0, sprites, 0);
    snapshot->hud.screen_width = 640;
    snapshot->hud.screen_height = 480;
    snapshot->mission_serial = 4;
    snapshot->hud_revision = 10;
    TargetAhead(&frame->main_view);
  }
  void TearDown() override {
    KsHudRenderer_Shutdown();
    HudFixture::TearDown();
  }
  // One frame as the driver prepares it: the cockpit images, then the HUD.
  bool Prepare(int32_t w = 640, int32_t h = 480) {
    return Resident() && KsHudRenderer_Prepare(snapshot.get(), frame.get(), w, h);
  }
  // The HUD alone, over whatever images are resident.
  bool PrepareHud(int32_t w = 640, int32_t h = 480) {
    return KsHudRenderer_Prepare(snapshot.get(), frame.get(), w, h);
  }
  std::unique_ptr<KsCameraFrame> frame{new KsCameraFrame()};
  uint64_t sprites = 0;
};

// Refused before the cockpit images are asked to select: selecting with
// nothing resident would raise their fatal error.
TEST_F(HudRenderer, ACaptureWhoseCountsPassTheirArraysIsRefusedUnread) {
  snapshot->hud.cockpit = KsRenderAssets_RegisterBytes(KS_ASSET_COCKPIT, 0, "flight/cockpit", 98, definition.get(),
                                                       sizeof *definition);
  snapshot->hud_valid = 1;
  KsRenderHud& hud = snapshot->hud;
  uint32_t* counts32[] = {&hud.glyph_count, &hud.paint_count, &hud.sprite_count};
  const uint32_t limits32[] = {KS_HUD_GLYPH_CAPACITY, KS_HUD_PAINT_CAPACITY, KS_HUD_SPRITE_CAPACITY};
  for (int i = 0; i < 3; ++i) {
    *counts32[i] = limits32[i] + 1;
    EXPECT_FALSE(PrepareHud()) << i;
    *counts32[i] = 0;
  }
  for (uint16_t* count : {&hud.front_count, &hud.rear_count}) {
    *count = KS_HUD_BLIPS + 1;
    EXPECT_FALSE(PrepareHud());
    *count = 0;
  }
  EXPECT_EQ(KsHudRenderer_CockpitList(), nullptr);
  // Nothing to prepare: no snapshot, an invalid HUD, no size.
  EXPECT_FALSE(KsHudRenderer_Prepare(nullptr, nullptr, 0, 0));
  snapshot->hud_valid = 0;
  EXPECT_FALSE(PrepareHud());
  snapshot->hud_valid = 1;
  EXPECT_FALSE(PrepareHud(0, 480));
  EXPECT_FALSE(Ostrel_FatalErrorRequested()) << "the images were asked to select";
  // Nothing selectable: the images' own error stands.
  EXPECT_FALSE(PrepareHud());
  EXPECT_TRUE(Ostrel_FatalErrorRequested());
  EXPECT_TRUE(Prepare());
}

TEST_F(HudRenderer, AnUnchangedHudIsBuiltOnce) {
  const uint64_t before = KsHudRenderer_Builds();
  ASSERT_TRUE(Prepare());
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(KsHudRenderer_Builds(), before + 1);
  ASSERT_TRUE(Prepare(800, 600));  // a resize
  ++snapshot->hud_revision;        // a new HUD write
  ASSERT_TRUE(Prepare(800, 600));
  // New resident images: binding 0's colour changes in the palette in
  // force, so the parts are converted and uploaded again.
  const uint64_t generation = KsCockpitImages_Generation();
  snapshot->hud.palette[10] = 0xFF102030;
  ASSERT_TRUE(Prepare(800, 600));
  EXPECT_GT(KsCockpitImages_Generation(), generation);
  snapshot->world.target.x = 5;  // the target moved
  ASSERT_TRUE(Prepare(800, 600));
  ASSERT_TRUE(Prepare(800, 600));
  EXPECT_EQ(KsHudRenderer_Builds(), before + 5);
}

TEST_F(HudRenderer, CapturedRecordsAreRedrawnInTheOrderTheGameDrewThem) {
  KsRenderHud& hud = snapshot->hud;
  snapshot->world.target.present = 0;
  hud.glyph_count = 1;
  hud.glyphs[0] = {};
  hud.glyphs[0].font = font;
  hud.glyphs[0].clip[2] = 640, hud.glyphs[0].clip[3] = 480;
  hud.glyphs[0].x = 300, hud.glyphs[0].character = 33, hud.glyphs[0].width = 7, hud.glyphs[0].height = 8;
  hud.glyphs[0].sequence = 3;
  hud.glyphs[0].kind = 1;
  hud.paint_count = 1;
  hud.paints[0] = {{0, 0, 640, 480}, 10, 10, 20, 30, 1, 0, 0, 0};
  hud.sprite_count = 1;
  hud.sprites[0] = {};
  hud.sprites[0].source = sprites;
  hud.sprites[0].record = 2;
  hud.sprites[0].sequence = 2;
  hud.sprites[0].marker = 253;
  const int32_t rect[4] = {100, 100, 6, 4};
  std::memcpy(hud.sprites[0].rect, rect, sizeof rect);
  std::memcpy(hud.sprites[0].clip, rect, sizeof rect);
  ASSERT_TRUE(Prepare());
  std::vector<HudQuad> q = HudQuads(KsHudRenderer_CockpitList());
  ASSERT_EQ(q.size(), 4u);
  EXPECT_TRUE(q[0].white);  // the paint (sequence 1)
  EXPECT_FLOAT_EQ(q[0].x, 10.0f);
  EXPECT_FLOAT_EQ(q[0].h, 20.0f);
  EXPECT_FLOAT_EQ(q[1].x, 100.0f);  // the sprite (2)
  EXPECT_FLOAT_EQ(q[2].x, 300.0f);  // the glyph (3): background, then text
  EXPECT_FLOAT_EQ(q[3].x, 300.0f);

  // A sprite that is not resident (the images were not prepared for this
  // capture) fails the build, which is retried next frame.
  hud.sprites[0].record = 3;
  ++snapshot->hud_revision;
  const uint64_t builds = KsHudRenderer_Builds();
  EXPECT_FALSE(PrepareHud());
  hud.sprites[0].record = 2;
  EXPECT_TRUE(Prepare());
  EXPECT_EQ(KsHudRenderer_Builds(), builds + 1);
}

TEST_F(HudRenderer, TheTargetBoxGoesToTheListItsFlagNames) {
  snapshot->world.target.corners_only = 1;
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(HudQuads(KsHudRenderer_CockpitList()).size(), 8u);
  EXPECT_TRUE(HudQuads(KsHudRenderer_MarkerList()).empty());
  snapshot->world.target.corners_only = 0;
  ASSERT_TRUE(Prepare());
  EXPECT_TRUE(HudQuads(KsHudRenderer_CockpitList()).empty());
  std::vector<HudQuad> markers = HudQuads(KsHudRenderer_MarkerList());
  ASSERT_EQ(markers.size(), 8u);
  EXPECT_TRUE(markers[0].depth_tested);

  // The scene redraws the markers at its render size with its own projection.
  OstrelSceneDesc desc = {};
  desc.max_width = 320;
  desc.max_height = 240;
  OstrelScene* scene = OstrelScene_Create(&desc);
  ASSERT_NE(scene, nullptr);
  OstrelSceneView view = frame->main_view.scene;
  view.viewport[2] = 320;
  view.viewport[3] = 240;
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_NE(cb, nullptr);
  EXPECT_TRUE(KsHudRenderer_PrepareWorldMarkers(cb, snapshot.get(), frame.get(), scene));
  Ostrel_SubmitCommandBuffer(cb);
  markers = HudQuads(KsHudRenderer_MarkerList());
  EXPECT_EQ(KsHudRenderer_MarkerList()->width, 320);
  ASSERT_EQ(markers.size(), 8u);
  // Half the layout scale: the box of 260 classic pixels is 130 wide round the centre.
  EXPECT_NEAR(markers[0].x, 160.0f - 65.0f, 0.01f);
  EXPECT_NEAR(markers[0].y, 120.0f - 65.0f, 0.01f);
  EXPECT_NEAR(markers[0].w, 16.0f, 0.01f);
  OstrelScene_Destroy(scene);

  // After shutdown the cockpit images are released and nothing is ready
  // until the next preparation.
  ASSERT_GT(KsCockpitImages_Generation(), 0u);
  KsHudRenderer_Shutdown();
  EXPECT_EQ(KsCockpitImages_Generation(), 0u);
  EXPECT_EQ(KsCockpitImages_Atlas(nullptr), nullptr);
  EXPECT_EQ(KsHudRenderer_CockpitList(), nullptr);
  EXPECT_FALSE(KsHudRenderer_PrepareWorldMarkers(nullptr, snapshot.get(), frame.get(), nullptr));
}

}  // namespace

// A GPU capture shows the cockpit and the world markers each in a debug group
// of its own name; the cockpit is drawn into a pass on the device.
TEST_F(HudRenderer, CockpitAndMarkersAreDrawnInTheirDebugGroups) {
  static std::vector<std::string> groups;
  groups.clear();
  OstrelSceneGpu table = *OstrelSceneGpu_Real();
  table.debug_push = [](OstrelCommandBuffer*, const char* name) { groups.push_back(name); };
  table.debug_pop = [](OstrelCommandBuffer*) { groups.push_back("end"); };
  // A paint in the cockpit; no target, so the marker list (depth-tested in
  // the scene's own pass) stays empty here and only its group is opened.
  snapshot->world.target.present = 0;
  snapshot->hud.paint_count = 1;
  snapshot->hud.paints[0] = {{0, 0, 640, 480}, 10, 10, 20, 30, 1, 0, 0, 0};
  ASSERT_TRUE(Prepare());
  ASSERT_EQ(HudQuads(KsHudRenderer_CockpitList()).size(), 1u);
  ASSERT_EQ(HudQuads(KsHudRenderer_MarkerList()).size(), 0u);
  OstrelRenderTargetDesc target_desc = {640, 480, OSTREL_TEXTURE_RGBA16F, 0, 0, "hud test target"};
  OstrelRenderTarget* target = Ostrel_CreateRenderTarget(&target_desc);
  ASSERT_NE(target, nullptr) << Ostrel_RenderLastError();
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_NE(cb, nullptr);
  OstrelRenderPassDesc desc = {};
  desc.color_target = target;
  desc.command_buffer = cb;
  desc.clear_color = 1;
  OstrelRenderPass* pass = Ostrel_BeginRenderPass(&desc);
  ASSERT_NE(pass, nullptr) << Ostrel_RenderLastError();
  OstrelSceneGpu_Set(&table);
  KsHudRenderer_DrawWorldMarkers(cb, pass, target);
  KsHudRenderer_Draw(cb, pass, target);
  OstrelSceneGpu_Set(nullptr);
  Ostrel_EndRenderPass(pass);
  EXPECT_FALSE(cb->failed) << cb->failure_reason;
  EXPECT_TRUE(Ostrel_SubmitCommandBuffer(cb)) << Ostrel_RenderLastError();
  Ostrel_DestroyRenderTarget(target);
  EXPECT_EQ(groups, (std::vector<std::string>{"Kestra HUD world markers", "end", "Kestra HUD", "end"}));
}
