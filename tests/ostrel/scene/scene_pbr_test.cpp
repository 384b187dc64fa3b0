// The mesh pipelines over the recording backend: every kind's description
// for each cull mode, the no-cull fallback and its warning, what Ensure
// needs, the instance block's motion fields and the velocity stamp loop.
#include "ostrel/scene/scene_pbr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ostrel/scene/scene_frame.h"
#include "ostrel/scene/scene_gpu.h"
#include "support/scene_fixture.h"

using namespace vantis_test;

namespace {

class ScenePbr : public SceneLogic {
 protected:
  // The creation call of a kind's pipeline for a cull mode.
  const GpuCall* Create(int32_t kind, int32_t cull) {
    gpu.Clear();
    EXPECT_NE(OstrelScenePbr_Pipeline(scene, kind, cull), nullptr) << kind << " " << cull;
    std::vector<const GpuCall*> made = gpu.Find("create_pipeline");
    return made.size() == 1 ? made[0] : nullptr;
  }
  OstrelSceneInstanceBlock Block(int32_t index, int32_t motion, int32_t screen) {
    OstrelSceneInstanceBlock block;
    OstrelScenePbr_FillInstanceBlock(scene, index, motion, screen, &block);
    return block;
  }
  OstrelSceneView view = ForwardView();
};

}  // namespace

// Colour targets as "format/write mask": 18 the scene colour, 15 the RG16
// snorm normals, 14 the RG16F velocity, 12 the R32F upscaler depth (red only).
TEST_F(ScenePbr, ThirteenKindsByThreeCullModes) {
  struct Kind {
    int32_t kind;
    const char* targets;
    uint32_t compare_single, compare_msaa;  // depth compare | write << 8
    bool scene_samples;
    bool blended;
  } kinds[] = {
      {0, "18/f", 0x105, 0x105, true, false},
      {1, "18/f", 0x003, 0x105, true, false},
      {2, "15/f", 0x105, 0x105, false, false},
      {3, "15/f 14/f", 0x105, 0x105, false, false},
      {4, "18/f", 0x105, 0x105, true, false},
      {5, "18/f", 0x003, 0x105, true, false},
      {6, "15/f", 0x105, 0x105, false, false},
      {7, "15/f 14/f", 0x105, 0x105, false, false},
      {8, "18/f", 0x005, 0x005, true, true},
      {9, "18/f", 0x005, 0x005, true, true},
      {10, "15/0 14/f", 0x005, 0x005, false, false},
      {11, "15/f 14/f 12/1", 0x105, 0x105, false, false},
      {12, "15/f 14/f 12/1", 0x105, 0x105, false, false},
  };
  for (int32_t samples : {1, 4}) {
    MakeScene(160, 120, samples);
    ASSERT_TRUE(OstrelScenePbr_Ensure(scene));
    for (const Kind& k : kinds) {
      // Ensure made every kind's cull-0 pipeline; the cull variants are made here.
      for (int32_t cull = 1; cull < 3; ++cull) {
        const GpuCall* made = Create(k.kind, cull);
        ASSERT_NE(made, nullptr) << k.kind;
        SCOPED_TRACE("kind " + std::to_string(k.kind) + " cull " + std::to_string(cull) + " samples " +
                     std::to_string(samples));
        EXPECT_EQ(made->name, k.targets);
        EXPECT_EQ(made->a, (uint32_t)cull);
        EXPECT_EQ(made->b, (uint32_t)(k.scene_samples ? samples : 1));
        EXPECT_EQ(made->c, samples == 1 ? k.compare_single : k.compare_msaa);
        OstrelBlendState blend;
        std::memcpy(&blend, made->bytes.data(), sizeof blend);
        EXPECT_EQ(blend.enabled != 0, k.blended);
        if (k.blended) {
          // colour: source x alpha + destination x (1 - alpha); alpha: source + destination x (1 - alpha)
          EXPECT_EQ(blend.src_color, 6);
          EXPECT_EQ(blend.dst_color, 7);
          EXPECT_EQ(blend.src_alpha, 1);
          EXPECT_EQ(blend.dst_alpha, 7);
        }
      }
      EXPECT_NE(scene->pbr.pipelines[k.kind][0], nullptr);
    }
    EXPECT_EQ(OstrelScenePbr_Pipeline(scene, 13, 0), nullptr);
    EXPECT_EQ(OstrelScenePbr_Pipeline(scene, 0, 3), nullptr);
    EXPECT_EQ(OstrelScenePbr_Pipeline(scene, -1, 0), nullptr);
    OstrelScene_Destroy(scene);
    scene = nullptr;
  }
}

// A cull variant that cannot be made falls back to the kind's no-cull
// pipeline with a warning; the failure stays cached as null, so every later
// request tries again and warns again.
TEST_F(ScenePbr, CullVariantFallsBackToNoCullWithAWarningEachTime) {
  MakeScene();
  ASSERT_TRUE(OstrelScenePbr_Ensure(scene));
  gpu.FailAlways("create_pipeline");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    gpu.Clear();
    EXPECT_EQ(OstrelScenePbr_Pipeline(scene, 3, 2), scene->pbr.pipelines[3][0]);
    EXPECT_EQ(gpu.Count("create_pipeline"), 1) << "tried again";
    EXPECT_EQ(log.Count("PBR pipeline creation failed (kind 3, cull 2); using no-cull variant"), attempt);
  }
  gpu.Allow("create_pipeline");
  EXPECT_NE(OstrelScenePbr_Pipeline(scene, 3, 2), scene->pbr.pipelines[3][0]) << "made once it can be";
  EXPECT_EQ(log.Count("using no-cull variant"), 2);
}

TEST_F(ScenePbr, VariantOffsetClampsToTheLastVariantOrZero) {
  OstrelSceneMesh mesh = {};
  mesh.variant_row_stride = 2;  // eight words a variant
  uint32_t words = 0;
  mesh.declared_variant_count = 3;
  EXPECT_EQ(OstrelScenePbr_VariantOffset(&mesh, 1, &words), 8u);
  EXPECT_EQ(words, 8u);
  EXPECT_EQ(OstrelScenePbr_VariantOffset(&mesh, 5, &words), 16u) << "variant 5 of 3 uses variant 2";
  mesh.declared_variant_count = 0;
  EXPECT_EQ(OstrelScenePbr_VariantOffset(&mesh, 5, &words), 0u) << "no variants: offset 0";
}

// Ensure needs the opaque kind and the masked and upscaler-prepass kinds; a
// missing stamp shader is logged but leaves the rest usable.
TEST_F(ScenePbr, EnsureNeedsKindZeroAndTheMaskedKinds) {
  MakeScene();
  gpu.missing_shaders = {"scene_pbr_prepass_stamp.frag"};
  EXPECT_TRUE(OstrelScenePbr_Ensure(scene));
  EXPECT_TRUE(log.Contains("PBR shader load failed: scene_pbr_prepass_stamp.frag"));
  EXPECT_EQ(scene->pbr.pipelines[10][0], nullptr);
  EXPECT_EQ(gpu.Count("create_shader"), 9);
  OstrelScene_Destroy(scene);

  // The thirteenth pipeline made is kind 12's cull-0 one (kinds 0-12 in order).
  log.Clear();
  gpu.Clear();
  gpu.missing_shaders.clear();
  MakeScene();
  gpu.FailNth("create_pipeline", 13);
  EXPECT_FALSE(OstrelScenePbr_Ensure(scene));
  EXPECT_EQ(scene->pbr.pipelines[12][0], nullptr);
  EXPECT_NE(scene->pbr.pipelines[0][0], nullptr);
  EXPECT_EQ(log.Count("PBR pipeline creation failed"), 1);
  EXPECT_FALSE(OstrelScenePbr_Ensure(scene)) << "shaders are not loaded again, the pipeline is still missing";
  EXPECT_EQ(gpu.Count("create_shader"), 9);
  EXPECT_NE(OstrelScenePbr_Pipeline(scene, 12, 0), nullptr);
  EXPECT_TRUE(OstrelScenePbr_Ensure(scene));
}

// With motion asked for, a moving instance's block carries the previous
// camera, world matrix and table; one marked as not moving repeats its
// current ones. The motion flag follows the camera-blur setting.
TEST_F(ScenePbr, InstanceBlockMotionFieldsAndScreenShadow) {
  MakeScene();
  const OstrelSceneMesh* cube = Cube();
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  float previous[16] = {};
  for (int i = 0; i < 16; ++i) previous[i] = (float)(i + 1);
  OstrelScene_SetMotionContext(scene, previous, 1);
  OstrelSceneComponentTable before = *OstrelScenePbr_IdentityTable();
  OstrelSceneMeshInstance moving = InstanceAt(cube, 0, 0, 5);
  moving.previous_world[3] = -1.0f;
  moving.previous_component_table = &before;
  OstrelScene_AddMeshInstance(scene, &moving);
  OstrelSceneMeshInstance still = moving;
  still.no_motion = 1;
  still.flags = 8;  // in the receiver-local shadow group
  OstrelScene_AddMeshInstance(scene, &still);
  ASSERT_TRUE(OstrelSceneStorage_Prepare(scene, &command_buffer));

  OstrelSceneInstanceBlock b = Block(0, 1, 1);
  EXPECT_EQ(std::memcmp(b.previous_view_proj, previous, 64), 0);
  EXPECT_EQ(b.previous_world[3], -1.0f);
  EXPECT_EQ(b.previous_table_index, 1u);
  EXPECT_EQ(b.table_index, 0u);
  EXPECT_EQ(b.motion, 0u) << "camera blur off, no temporal upscaling";
  EXPECT_EQ(b.screen_shadow, 1u);

  b = Block(1, 1, 1);
  EXPECT_EQ(std::memcmp(b.previous_view_proj, OstrelScene_ViewProj(scene), 64), 0);
  EXPECT_EQ(std::memcmp(b.previous_world, b.world, 64), 0);
  EXPECT_EQ(b.previous_table_index, b.table_index);
  EXPECT_EQ(b.screen_shadow, 0u) << "the receiver-local group keeps its own map";

  b = Block(0, 0, 0);
  EXPECT_EQ(std::memcmp(b.previous_view_proj, OstrelScene_ViewProj(scene), 64), 0) << "no motion asked";
  EXPECT_EQ(b.previous_table_index, 0u);
  EXPECT_EQ(b.screen_shadow, 0u);

  OstrelScenePost post = {};
  post.camera_blur = 1;
  scene->post_settings = post;
  EXPECT_EQ(Block(0, 1, 0).motion, 1u);
  EXPECT_EQ(Block(1, 1, 0).motion, 1u) << "the flag is computed for a still instance too";
  EXPECT_EQ(Block(0, 0, 0).motion, 0u);
}

// In a prepass with motion, instances whose blend range takes part in the
// prepass stamp their velocity with kind 10 after the opaque and masked
// loops; without motion, or without the mark, there is no stamp. A cull
// byte above 2 ends the draw with false.
TEST_F(ScenePbr, VelocityStampLoopAndBadCullByte) {
  MakeScene();
  cube_source.indices.resize(72);
  for (size_t i = 36; i < 72; ++i) cube_source.indices[i] = cube_source.indices[i - 36];
  cube_source.Bind();
  cube_source.data.opaque_count = cube_source.data.mask_start = cube_source.data.blend_start = 36;
  cube_source.data.blend_count = 36;
  const OstrelSceneMesh* cube = Cube();
  ASSERT_TRUE(OstrelScenePbr_Ensure(scene));
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelSceneMeshInstance stamped = InstanceAt(cube, 0, 0, 5);
  stamped.blend_prepass = 1;
  stamped.cull_mode = 2;
  OstrelScene_AddMeshInstance(scene, &stamped);
  OstrelSceneMeshInstance plain = InstanceAt(cube, 0, 0, 9);
  OstrelScene_AddMeshInstance(scene, &plain);
  ASSERT_TRUE(OstrelSceneStorage_Prepare(scene, &command_buffer));
  OstrelRenderPass* pass = (OstrelRenderPass*)&command_buffer;  // never dereferenced by the recorder

  for (int motion = 0; motion <= 1; ++motion) {
    gpu.Clear();
    ASSERT_TRUE(OstrelScenePbr_DrawInstances(scene, pass, 3, 1, motion, nullptr));
    std::vector<std::pair<uint32_t, uint32_t>> draws;
    for (const GpuCall* c : gpu.Find("draw_indexed")) draws.emplace_back(c->a, c->b);
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{36, 0}, {36, 0}};
    if (motion) expected.push_back({36, 36});  // the stamped instance's blend range
    EXPECT_EQ(draws, expected) << motion;
    const GpuCall* last_pipeline = gpu.Find("bind_pipeline").back();
    if (motion) {
      EXPECT_EQ(last_pipeline->object, scene->pbr.pipelines[10][2]) << "the stamp kind with the instance's cull";
      OstrelSceneInstanceBlock block;
      std::vector<uint8_t> bytes = gpu.LastUniform(0, 0);
      ASSERT_EQ(bytes.size(), sizeof block);
      std::memcpy(&block, bytes.data(), sizeof block);
      EXPECT_EQ(block.world[11], 5.0f);
    }
  }

  scene->instances[1].cull_mode = 3;
  EXPECT_FALSE(OstrelScenePbr_DrawInstances(scene, pass, 1, 0, 0, nullptr));
  EXPECT_FALSE(OstrelScenePbr_DrawInstances(scene, pass, 13, 0, 0, nullptr));
}
