// Engine glows: the coverage texture made once on the recording backend, the
// engine level of a pose, billboards shaped as turned diamonds or oriented
// rectangles and stretched along the exhaust, and the large markers' lights.
#include "remaster/world98/engine_glows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "port/config/render_settings.h"
#include "remaster/assets/flight_set_fixture.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "remaster/core/render_math.h"
#include "remaster/world98/lighting.h"
#include "support/scene_gpu_recorder.h"

using namespace vantis_test;

namespace {

// Each test starts from one craft with a single component and one engine at full power. It edits
// the pose, table, matrix or snapshot in place and calls again, so whatever it changes stays
// changed for its later calls.
class EngineGlows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(settings.Load("point_lights:\n  enabled: true\n  scale: 1.0\n  range_scale: 1.0\n"));
    ASSERT_TRUE(KsEngineGlows_Prepare());
    s = std::make_unique<KsRenderSnapshot>();
    s->appearance.engine_glow = 1;
    pose.hardpoint_count = 1;
    // 65535 is full power: together with an engine at 0 it gives a level of exactly 0.5.
    pose.hardpoints[0] = 65535;
    pose.component_count = 1;
    // The craft 1,000 units ahead of an unturned camera.
    for (int i = 0; i < 3; ++i) matrix[i * 5] = KS_RENDER_OPT_SCALE;
    matrix[11] = 1000.0f;
    matrix[15] = 1.0f;
    view.scene.rotation[0] = 1.0f;
    view.scene.half_angle_x = view.scene.half_angle_y = 0.7853982f;
    view.scene.viewport[2] = 640, view.scene.viewport[3] = 480;
    table.visibility[0] = 1.0f;
    // Three rows of four with the translation in the last column, so the component adds nothing to
    // the craft's own matrix.
    const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    std::memcpy(table.transforms[0], identity, sizeof identity);
  }
  // Some tests have already shut the glows down by this point, so a second shutdown must do no
  // harm.
  void TearDown() override { KsEngineGlows_Shutdown(); }
  // An unturned marker with a white opaque core and a half red, half transparent rim, so that
  // colour conversion and alpha each show in the results.
  static OstrelSceneEngineGlow Marker(float k, float b, float a) {
    OstrelSceneEngineGlow g = {};
    g.right[0] = 1.0f, g.up[1] = 1.0f, g.look[2] = 1.0f;
    g.size_right = k, g.size_up = b, g.size_look = a;
    g.core_color[0] = g.core_color[1] = g.core_color[2] = g.core_color[3] = 1.0f;
    g.outer_color[0] = 0.5f, g.outer_color[3] = 0.5f;
    g.enabled = 1;
    return g;
  }
  // Reads the fixture's current state on each call, and the billboards collect in the one scene.
  bool Submit() { return KsEngineGlows_Submit(scene.get(), s.get(), &pose, &craft.entry, &table, matrix, &view); }
  const OstrelSceneStoredBillboard& Billboard(int i) { return scene.get()->billboards.items[i]; }

  SceneGpuRecorder gpu;
  RemasterSettings settings;
  QueueScene scene;
  PlainMesh craft{1};
  std::unique_ptr<KsRenderSnapshot> s;
  KsRenderComponentPose pose = {};
  OstrelSceneComponentTable table = {};
  float matrix[16] = {};
  KsRenderView view = {};
};

TEST_F(EngineGlows, TheCoverageTextureIsARadialFalloffMadeOnce) {
  ASSERT_EQ(gpu.Count("create_texture"), 1);
  EXPECT_EQ(gpu.Find("create_texture")[0]->name, "ks.engine_glow.coverage");
  const std::vector<const GpuCall*> uploads = gpu.Find("upload_textures");
  ASSERT_EQ(uploads.size(), 1u);
  const std::vector<uint8_t>& texels = uploads[0]->bytes;
  // 32 x 32 texels of four bytes. The side is even, so the middle falls between texels 15 and 16
  // and the brightest texels read 254.
  ASSERT_EQ(texels.size(), 4096u);
  EXPECT_EQ(texels[0], 0) << "corner";
  EXPECT_EQ(texels[(15 * 32 + 15) * 4], 254) << "centre";
  EXPECT_EQ(texels[(16 * 32 + 16) * 4 + 3], 254) << "centre, every channel";
  EXPECT_EQ(texels[(16 * 32 + 0) * 4], 0) << "edge";
  EXPECT_TRUE(KsEngineGlows_Prepare());
  EXPECT_EQ(gpu.Count("create_texture"), 1);
  // A failed upload leaves no texture behind.
  KsEngineGlows_Shutdown();
  // The setup has already uploaded once, so the failure counts from here and hits the next upload.
  gpu.FailNth("upload_textures", 1);
  EXPECT_FALSE(KsEngineGlows_Prepare());
  EXPECT_EQ(KsEngineGlows_Texture(), nullptr);
  // The texture is created before its upload, so the failing path has to release it as well.
  EXPECT_EQ(gpu.Live(), 0u);
}

TEST_F(EngineGlows, TheLevelIsTheMeanOfTheEngines) {
  pose.hardpoint_count = 2;
  pose.hardpoints[0] = 65535, pose.hardpoints[1] = 0;
  EXPECT_FLOAT_EQ(KsEngineGlows_Level(&pose), 0.5f);
  pose.hardpoints[0] = 0;
  EXPECT_EQ(KsEngineGlows_Level(&pose), 0.0f);
  pose.hardpoint_count = 5;
  EXPECT_EQ(KsEngineGlows_Level(&pose), 0.0f);
  craft.AddGlow(Marker(1.0f, 1.25f, 0.5f));
  pose.hardpoint_count = 2;
  // Having nothing to draw still counts as success; only the billboard count shows that the marker
  // was skipped.
  ASSERT_TRUE(Submit());
  EXPECT_EQ(scene.get()->billboards.count, 0) << "engines off: nothing drawn";
}

TEST_F(EngineGlows, MarkersBecomeRectanglesOrDiamondsFacingTheEye) {
  const float strength = KsRemasterConfig_Effective()->models_engine_emissive_strength;
  craft.AddGlow(Marker(1.0f, 1.25f, 0.5f));  // ratio 0.8: an oriented rectangle
  craft.AddGlow(Marker(1.0f, 1.1f, 0.5f));   // ratio 0.909: a diamond
  ASSERT_TRUE(Submit());
  ASSERT_EQ(scene.get()->billboards.count, 2);
  const OstrelSceneStoredBillboard& rect = Billboard(0);
  // Half extents in world units: 40.96 x 0.8 / 2 = 16.384 across and 1.25 times that, 20.48,
  // upward.
  const float hk = 40.96f * 0.8f / 2.0f, hb = 1.25f * 40.96f * 0.8f / 2.0f;  // level 1, kept at 0.8
  const float expected[4][2] = {{-hk, hb}, {hk, hb}, {hk, -hb}, {-hk, -hb}};
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(rect.corners[c][0], expected[c][0], 1e-3f) << c;
    EXPECT_NEAR(rect.corners[c][1], expected[c][1], 1e-3f) << c;
    EXPECT_NEAR(rect.corners[c][2], 1000.0f, 1e-3f) << c;
  }
  EXPECT_EQ(rect.blend, 2);
  EXPECT_EQ(rect.stage, 1);
  EXPECT_EQ(rect.texture, KsEngineGlows_Texture());
  EXPECT_EQ(rect.uv[2][0], 1.0f);
  EXPECT_EQ(rect.uv[3][1], 1.0f);
  EXPECT_NEAR(rect.center_color[0], strength, 1e-5f);
  EXPECT_EQ(rect.center_color[3], 1.0f);
  // The rim colour is made linear first, then multiplied by its alpha and the strength: 0.5
  // becomes about 0.214, then 0.107 before the strength. Alpha itself is passed on unscaled.
  EXPECT_NEAR(rect.colors[1][0], KsRenderMath_SrgbToLinear(0.5f) * 0.5f * strength, 1e-5f);
  EXPECT_EQ(rect.colors[1][3], 0.5f);
  const OstrelSceneStoredBillboard& diamond = Billboard(1);
  // The half diagonal, about 23.18, comes from the right size of 1.0 alone; the up size of 1.1
  // only helps to choose the shape.
  const float a = 40.96f * 0.8f * 1.415f / 2.0f;
  EXPECT_NEAR(diamond.corners[0][1], a, 1e-3f);
  EXPECT_NEAR(diamond.corners[1][0], a, 1e-3f);
  EXPECT_NEAR(diamond.corners[2][1], -a, 1e-3f);
  EXPECT_NEAR(diamond.corners[3][0], -a, 1e-3f);
}

TEST_F(EngineGlows, TheExhaustStretchesAwayFromTheEye) {
  // The marker's second axis along the line of sight: the diamond lies in
  // depth, its far corner pushed along the exhaust, its near corner barely.
  OstrelSceneEngineGlow g = Marker(1.0f, 1.0f, 0.5f);
  g.up[1] = 0.0f, g.up[2] = 1.0f;
  g.look[2] = 0.0f, g.look[1] = 1.0f;
  craft.AddGlow(g);
  ASSERT_TRUE(Submit());
  ASSERT_EQ(scene.get()->billboards.count, 1);
  const float a = 40.96f * 0.8f * 1.415f / 2.0f;
  const OstrelSceneStoredBillboard& b = Billboard(0);
  EXPECT_NEAR(b.corners[0][0], a, 1e-3f);
  EXPECT_NEAR(b.corners[1][2], 1000.0f + a, 1e-2f);
  // With a about 23.18, the far corner shifts by about 7.07 toward negative y, while the near
  // corner below shifts by about 474.8 toward positive y, using the look size of 0.5 x 40.96.
  EXPECT_NEAR(b.corners[1][1], -a * 0.30517578125f, 1e-3f);
  EXPECT_NEAR(b.corners[3][2], 1000.0f - a, 1e-2f);
  EXPECT_NEAR(b.corners[3][1], a * 0.5f * 40.96f, 1e-2f);
}

TEST_F(EngineGlows, HiddenNearOrSwitchedOffMarkersDrawNothing) {
  OstrelSceneEngineGlow g = Marker(1.0f, 1.0f, 0.5f);
  craft.AddGlow(g);
  table.visibility[0] = 0.0f;  // its component blown off
  // The count is read once, after all three submissions, so a billboard from any one of them would
  // fail the test.
  ASSERT_TRUE(Submit());
  table.visibility[0] = 1.0f;
  matrix[11] = 0.5f;  // under one unit in front of the eye
  ASSERT_TRUE(Submit());
  matrix[11] = 1000.0f;
  s->appearance.engine_glow = 0;
  ASSERT_TRUE(Submit());
  EXPECT_EQ(scene.get()->billboards.count, 0);
  // The setting has to be on again, since with glows off the submission succeeds without needing
  // the texture.
  s->appearance.engine_glow = 1;
  KsEngineGlows_Shutdown();
  EXPECT_FALSE(Submit()) << "a glow to draw without the texture";
}

TEST_F(EngineGlows, LargeMarkersLightTheirSurroundings) {
  pose.hardpoint_count = 2;
  pose.hardpoints[0] = 65535;  // level 0.5
  // Both markers have a look size of 100, so it is the right size, 60 against 1, that makes this
  // one cast a light. At level 0.5 its minimum range is 614,400, above the 409,600 that the
  // intensity would give.
  OstrelSceneEngineGlow big = Marker(60.0f, 1.0f, 100.0f);
  big.position[2] = 2.0f;
  big.core_color[1] = 0.5f;
  craft.AddGlow(big);
  craft.AddGlow(Marker(1.0f, 1.0f, 100.0f));  // small: no light
  KsEngineGlows_Lights(scene.get(), &craft.mesh, &pose, &table, matrix);
  ASSERT_EQ(scene.get()->light_count, 1);
  const OstrelScenePointLight& light = scene.get()->lights[0];
  EXPECT_NEAR(light.position[2], 1000.0f + 2.0f * 40.96f, 1e-3f);
  // Intensity 16,384 x 0.5; the minimum range 100 x 40.96 x 0.5 x 300 wins
  // over 50 x the intensity.
  EXPECT_NEAR(light.range, 100.0f * 40.96f * 0.5f * 300.0f, 1.0f);
  EXPECT_NEAR(light.color[0], 8192.0f, 0.1f);
  // Green is made linear before scaling: about 0.214 x 8,192, roughly 1,753.
  EXPECT_NEAR(light.color[1], KsRenderMath_SrgbToLinear(0.5f) * 8192.0f, 0.1f);
  // A blown-off component casts no light; glows off do not matter here.
  table.visibility[0] = 0.0f;
  s->appearance.engine_glow = 0;
  KsEngineGlows_Lights(scene.get(), &craft.mesh, &pose, &table, matrix);
  // Still the one light from the first call, as the second call adds none.
  EXPECT_EQ(scene.get()->light_count, 1);
}

}  // namespace
