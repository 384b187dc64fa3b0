// Billboards over the recording backend: the cap, the vertices, runs of equal
// texture and blend, and the vertex buffer's growth.
#include "ostrel/scene/scene_billboards.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ostrel/scene/scene_frame.h"
#include "ostrel/scene/scene_gpu.h"
#include "support/scene_fixture.h"

using namespace vantis_test;

namespace {

// Each test starts in a frame already begun, with two textures that exist only to make billboards
// differ. Tests queue billboards, render, and then read the calls the backend recorded.
class SceneBillboards : public SceneLogic {
 protected:
  void SetUp() override {
    MakeScene();
    OstrelTextureDesc desc = {4, 4, 1, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED, 0};
    a = g_sceneGpu->create_texture(&desc, "a");
    b = g_sceneGpu->create_texture(&desc, "b");
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  }
  // The scene goes before the textures its billboards refer to, and the pointer is cleared so that
  // the base class is not left with a dangling one.
  void TearDown() override {
    OstrelScene_Destroy(scene);
    scene = nullptr;
    g_sceneGpu->destroy_texture(a);
    g_sceneGpu->destroy_texture(b);
    SceneLogic::TearDown();
  }
  // A 2 x 2 square at depth 5. Its texture coordinates run (0,0), (1,0), (1,1), (0,1) around the
  // corners.
  OstrelSceneBillboard Quad(OstrelTexture* texture, int32_t stage, int32_t blend = 0) {
    OstrelSceneBillboard q = {};
    q.texture = texture;
    q.stage = stage;
    q.blend = blend;
    const float corners[4][3] = {{-1, -1, 5}, {1, -1, 5}, {1, 1, 5}, {-1, 1, 5}};
    std::memcpy(q.corners, corners, sizeof corners);
    for (int c = 0; c < 4; ++c) {
      q.uv[c][0] = (float)(c == 1 || c == 2), q.uv[c][1] = (float)(c >= 2);
      // Red holds the corner's number, so a vertex read back from the upload shows which corner it
      // came from.
      q.colors[c][0] = (float)c, q.colors[c][3] = 1;
    }
    q.parameter = 0.75f;
    return q;
  }
  // Draws of the stage draw: (count, first vertex).
  std::vector<std::pair<uint32_t, uint32_t>> Draws() const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const GpuCall* d : gpu.Find("draw")) out.emplace_back(d->a, d->b);
    return out;
  }
  OstrelSceneView view = ForwardView();
  OstrelTexture *a = nullptr, *b = nullptr;
};

}  // namespace

TEST_F(SceneBillboards, TheCapDropsWithOneWarningAFrame) {
  OstrelSceneBillboard q = Quad(a, 1);
  // Two more than fit, so the single warning below covers two drops.
  for (int i = 0; i < 2306; ++i) OstrelScene_AddBillboard(scene, &q);
  EXPECT_EQ(scene->billboards.count, 2304);
  EXPECT_EQ(log.Count("billboard cap (2304) hit; dropping"), 1);
  OstrelSceneBillboard no_texture = Quad(nullptr, 1);
  // Beginning again empties the queue; while it was full, the billboard would have been dropped
  // for the cap and not for its missing texture.
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelScene_AddBillboard(scene, &no_texture);
  EXPECT_EQ(scene->billboards.count, 0);
}

TEST_F(SceneBillboards, TwelveVerticesFanAroundTheCentre) {
  OstrelSceneBillboard q = Quad(a, 1);
  // All previous corners share one point at depth 4, apart from the current depth of 5, so the two
  // positions cannot be mistaken for each other.
  const float previous[4][3] = {{0, 0, 4}, {0, 0, 4}, {0, 0, 4}, {0, 0, 4}};
  q.previous_corners = previous;
  OstrelScene_AddBillboard(scene, &q);
  ASSERT_TRUE(Render());
  EXPECT_EQ(scene->billboards.velocity, 1) << "an overlay billboard with previous corners";
  const GpuCall* upload = gpu.Find("upload").back();
  ASSERT_EQ(upload->name, "scene.billboards.vertices");
  // 12 vertices of 13 floats of 4 bytes.
  ASSERT_EQ(upload->a, 624u);
  // The floats of a vertex are position (0 to 2), texture coordinate (3, 4), colour (5 to 8),
  // parameter (9) and previous position (10 to 12).
  float v[12][13];
  std::memcpy(v, upload->bytes.data(), sizeof v);
  // Triangle 0: centre, corner 0, corner 1.
  EXPECT_FLOAT_EQ(v[0][0], 0.0f);
  EXPECT_FLOAT_EQ(v[0][2], 5.0f);
  EXPECT_FLOAT_EQ(v[0][3], 0.5f) << "centre texture coordinate";
  EXPECT_FLOAT_EQ(v[0][5], 1.5f) << "centre colour: the corners' average";
  EXPECT_FLOAT_EQ(v[0][9], 0.75f);
  EXPECT_FLOAT_EQ(v[0][12], 4.0f) << "previous centre";
  EXPECT_FLOAT_EQ(v[1][0], -1.0f);
  EXPECT_FLOAT_EQ(v[2][0], 1.0f);
  // Triangle 3 closes the fan: corner 3, corner 0.
  EXPECT_FLOAT_EQ(v[10][5], 3.0f);
  // Red 0 is corner 0 again, which joins the last triangle to the first.
  EXPECT_FLOAT_EQ(v[11][5], 0.0f);
}

TEST_F(SceneBillboards, RunsJoinEqualTextureAndBlendWithinAStage) {
  // Each billboard keeps the 12 vertices of its place in the queue, whatever its stage. The third
  // and fourth therefore join as 24 vertices from 24, while the first stays alone because the
  // overlay billboard owns vertices 12 to 23.
  const OstrelSceneBillboard queue[] = {
      Quad(a, 0), Quad(a, 1), Quad(a, 0),     // the overlay billboard splits the sky run
      Quad(a, 0), Quad(b, 0), Quad(b, 0, 1),  // texture and blend changes end runs
      Quad(a, 3), Quad(a, 0, 3),              // stage 3 and blend 3 are stored, never drawn
  };
  for (const OstrelSceneBillboard& q : queue) OstrelScene_AddBillboard(scene, &q);
  EXPECT_EQ(scene->billboards.count, 8);
  // Drops the calls made so far, so that the draws and uniforms found below belong to this frame.
  gpu.Clear();
  ASSERT_TRUE(Render());
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {12, 0}, {24, 24}, {12, 48}, {12, 60},  // sky stage
      {12, 12},                               // overlay stage
  };
  EXPECT_EQ(Draws(), expected);
  // The sky stage's block says so in its first parameter.
  std::vector<const GpuCall*> uniforms = gpu.Find("bind_uniform");
  ASSERT_GE(uniforms.size(), 2u);
  float sky_flag;
  // The first parameter lies 64 bytes into the 80-byte block.
  std::memcpy(&sky_flag, uniforms[0]->bytes.data() + 64, 4);
  EXPECT_EQ(uniforms[0]->a, 80u);
  EXPECT_EQ(sky_flag, 1.0f);
}

TEST_F(SceneBillboards, VertexBufferGrowsByDoublingFrom64KiB) {
  OstrelSceneBillboard q = Quad(a, 1);
  // 200 billboards of 624 bytes need 124,800 bytes. That is more than 65,536, and one doubling to
  // 131,072 is enough.
  for (int i = 0; i < 200; ++i) OstrelScene_AddBillboard(scene, &q);
  ASSERT_TRUE(Render());
  EXPECT_EQ(gpu.BufferNamed("scene.billboards.vertices")->size, 131072u) << "124,800 bytes";
  EXPECT_EQ(scene->billboards.velocity, 0) << "no previous corners, no motion vectors";
  // A later frame that fits keeps the buffer.
  int made = gpu.Count("create_buffer");
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelScene_AddBillboard(scene, &q);
  ASSERT_TRUE(Render());
  EXPECT_EQ(gpu.Count("create_buffer"), made);
}

TEST_F(SceneBillboards, LensBillboardsDrawOneByOneAtOutputResolution) {
  OstrelSceneBillboard lens = Quad(a, 2, 1);
  lens.lens_point[2] = 5;
  // The same billboard twice: in the sky or overlay stage equal texture and blend would join into
  // one draw of 24, but here two draws of 12 are expected.
  OstrelScene_AddBillboard(scene, &lens);
  OstrelScene_AddBillboard(scene, &lens);
  gpu.Clear();
  ASSERT_TRUE(Render());
  std::vector<std::string> seq = gpu.Sequence();
  auto at = std::find(seq.begin(), seq.end(), "pass Scene lens billboards");
  ASSERT_NE(at, seq.end());
  EXPECT_EQ(*(at + 1), "draw 12");
  EXPECT_EQ(*(at + 2), "draw 12");
  std::vector<uint8_t> params = gpu.LastUniform(1, 0);
  ASSERT_EQ(params.size(), 16u);
  float p[4];
  std::memcpy(p, params.data(), 16);
  EXPECT_EQ(p[0], 2.0f);
  EXPECT_EQ(p[1], 320.0f);
  // Missing lens shaders only skip the lens draw.
  OstrelScene_Destroy(scene);
  // Set before the scene is made again, so that the new scene meets the missing shader when it
  // creates its lens resources. The textures belong to the fixture and outlive the first scene.
  gpu.missing_shaders.insert("scene_billboard3d_lens.frag");
  MakeScene();
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelScene_AddBillboard(scene, &lens);
  // The frame still succeeds; the failure shows only in the log.
  EXPECT_TRUE(Render());
  EXPECT_TRUE(log.Contains("billboard3d lens shader/sampler creation failed"));
}
