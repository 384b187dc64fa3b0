// The byte layouts shared with the shaders, read back from the compiled
// shaders' SPIR-V and compared with the records the C++ side uploads.
#include "ostrel/scene/scene_layouts.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "ostrel/scene/scene_mesh.h"
#include "ostrel/scene/scene_post.h"
#include "support/spirv_reflection.h"

using vantis_test::ReadSpirvBlock;
using vantis_test::SpirvBlock;

namespace {

std::string ShaderPath(const char* name) { return std::string(SDL_GetBasePath()) + "shaders/" + name + ".spv"; }

std::vector<uint32_t> Offsets(const std::vector<vantis_test::SpirvMember>& members) {
  std::vector<uint32_t> out;
  for (const auto& m : members) out.push_back(m.offset);
  return out;
}

}  // namespace

TEST(SceneLayouts, InstanceBlockMatchesTheMeshShaders) {
  typedef OstrelSceneInstanceBlock B;
  const std::vector<uint32_t> expected = {
      offsetof(B, view_proj_jittered), offsetof(B, view_proj),          offsetof(B, world),
      offsetof(B, variant_offset),     offsetof(B, variant_stride),     offsetof(B, material_count),
      offsetof(B, motion),             offsetof(B, emissive_strength),  offsetof(B, receives_shadow),
      offsetof(B, screen_shadow),      offsetof(B, table_index),        offsetof(B, previous_table_index),
      offsetof(B, first_local_light),  offsetof(B, local_light_count),  offsetof(B, zero),
      offsetof(B, previous_view_proj), offsetof(B, previous_world),
  };
  for (const char* shader : {"scene_pbr_mesh.vert", "scene_pbr_prepass.vert", "scene_pbr_prepass_mask.vert",
                             "scene_pbr_prepass_stamp.vert"}) {
    SpirvBlock block = ReadSpirvBlock(ShaderPath(shader), 1, 0);
    ASSERT_TRUE(block.found) << shader;
    EXPECT_EQ(Offsets(block.members), expected) << shader;
    EXPECT_EQ(block.size, sizeof(B)) << shader;
  }
}

TEST(SceneLayouts, ComponentTableMatchesEveryShaderThatReadsIt) {
  typedef OstrelSceneComponentTable T;
  const std::vector<uint32_t> expected = {offsetof(T, transforms), offsetof(T, visibility), offsetof(T, reserved),
                                          offsetof(T, factors), offsetof(T, tail)};
  for (const char* shader :
       {"scene_pbr_mesh.vert", "scene_pbr_prepass.vert", "scene_pbr_prepass_mask.vert", "scene_pbr_prepass_stamp.vert",
        "scene_mesh_overlay.vert"}) {
    SpirvBlock block = ReadSpirvBlock(ShaderPath(shader), 0, 0);
    ASSERT_TRUE(block.found) << shader;
    EXPECT_EQ(block.element_stride, sizeof(T)) << shader;
    EXPECT_EQ(Offsets(block.element_members), expected) << shader;
    ASSERT_EQ(block.element_members.size(), 5u);
    EXPECT_EQ(block.element_members[0].size, sizeof(((T*)nullptr)->transforms)) << shader;
  }
}

TEST(SceneLayouts, ClusterBlockAndLightEntriesMatchTheShaders) {
  typedef OstrelSceneClusterBlock C;
  const std::vector<uint32_t> expected = {
      offsetof(C, camera_position), offsetof(C, near_plane), offsetof(C, view_z),       offsetof(C, slice_scale),
      offsetof(C, tan_x),           offsetof(C, offset_x),   offsetof(C, viewport),     offsetof(C, tiles_x),
      offsetof(C, slices),          offsetof(C, light_count), offsetof(C, min_distance), offsetof(C, contribution_cap),
      offsetof(C, tile_size),       offsetof(C, flags),      offsetof(C, global_lights),
  };
  struct Use {
    const char* shader;
    uint32_t set, binding;
  } uses[] = {{"scene_pbr_mesh.frag", 3, 2}, {"scene_clustered_lights.comp", 2, 0}};
  for (const Use& use : uses) {
    SpirvBlock block = ReadSpirvBlock(ShaderPath(use.shader), use.set, use.binding);
    ASSERT_TRUE(block.found) << use.shader;
    EXPECT_EQ(Offsets(block.members), expected) << use.shader;
    EXPECT_EQ(block.size, sizeof(C)) << use.shader;
  }
  SpirvBlock lights = ReadSpirvBlock(ShaderPath("scene_pbr_mesh.frag"), 2, 10);
  ASSERT_TRUE(lights.found);
  EXPECT_EQ(lights.element_stride, sizeof(OstrelScenePointLightEntry));
  EXPECT_EQ(Offsets(lights.element_members), (std::vector<uint32_t>{0, offsetof(OstrelScenePointLightEntry, color)}));
  SpirvBlock cluster_lights = ReadSpirvBlock(ShaderPath("scene_clustered_lights.comp"), 0, 0);
  ASSERT_TRUE(cluster_lights.found);
  EXPECT_EQ(cluster_lights.element_stride, sizeof(OstrelSceneClusterLightEntry));
  EXPECT_EQ(Offsets(cluster_lights.element_members),
            (std::vector<uint32_t>{0, offsetof(OstrelSceneClusterLightEntry, light_index)}));
  struct MaterialUse {
    const char* shader;
    uint32_t binding;
  } material_uses[] = {{"scene_pbr_mesh.frag", 8},
                       {"scene_pbr_mesh_mask.frag", 8},
                       {"scene_pbr_prepass_mask.frag", 1},
                       {"scene_pbr_prepass_stamp.frag", 1}};
  for (const MaterialUse& use : material_uses) {
    SpirvBlock materials = ReadSpirvBlock(ShaderPath(use.shader), 2, use.binding);
    ASSERT_TRUE(materials.found) << use.shader;
    typedef OstrelSceneMaterialRecord M;
    EXPECT_EQ(materials.element_stride, sizeof(M)) << use.shader;
    EXPECT_EQ(Offsets(materials.element_members),
              (std::vector<uint32_t>{offsetof(M, atlas_rects), offsetof(M, base_color_factor),
                                     offsetof(M, emissive_factor), offsetof(M, metallic_factor), offsetof(M, flags)}))
        << use.shader;
  }
}

// The blocks the effects push, against the shaders that read them: the
// 640-byte shadow block of the mesh passes, the 144-byte caster block and
// the present chain's 80-byte block.
TEST(SceneLayouts, ShadowAndPresentBlocksMatchTheirShaders) {
  struct Use {
    const char* shader;
    uint32_t set, binding, size;
    std::vector<uint32_t> offsets;
  } uses[] = {
      {"scene_pbr_mesh.frag", 3, 1, 640, {0, 256, 320, 384, 448, 512, 528, 544, 560, 576, 592, 608, 624}},
      {"scene_pbr_mesh_mask.frag", 3, 1, 640, {0, 256, 320, 384, 448, 512, 528, 544, 560, 576, 592, 608, 624}},
      {"scene_directional_shadow.vert", 1, 0, 144, {0, 64, 128}},
      {"scene_directional_shadow_mask.vert", 1, 0, 144, {0, 64, 128}},
      {"scene_tonemap.frag", 3, 0, 80, {0, 16, 32, 48, 64}},
      {"scene_tonemap_hdr.frag", 3, 0, 80, {0, 16, 32, 48, 64}},
  };
  for (const Use& use : uses) {
    SpirvBlock block = ReadSpirvBlock(ShaderPath(use.shader), use.set, use.binding);
    ASSERT_TRUE(block.found) << use.shader;
    EXPECT_EQ(Offsets(block.members), use.offsets) << use.shader;
    EXPECT_EQ(block.size, use.size) << use.shader;
  }
}

// The ambient-occlusion and motion-blur blocks against their shaders, and
// the screen pass's shadow block in its own slot.
TEST(SceneLayouts, AmbientOcclusionAndMotionBlurBlocksMatchTheirShaders) {
  typedef OstrelSceneSsaoBlock S;
  typedef OstrelSceneSsaoBlurBlock B;
  typedef OstrelSceneMbReconstructBlock R;
  struct Use {
    const char* shader;
    uint32_t set, binding, size;
    std::vector<uint32_t> offsets;
  } uses[] = {
      {"scene_ssao.frag",
       3,
       0,
       sizeof(S),
       {offsetof(S, tan_half_x), offsetof(S, near_plane), offsetof(S, offset_y), offsetof(S, radius_view),
        offsetof(S, bias_view), offsetof(S, one), offsetof(S, low_quality), offsetof(S, offset_x),
        offsetof(S, min_screen_frac), offsetof(S, max_screen_frac), offsetof(S, sample_jitter), offsetof(S, rotation)}},
      {"scene_ssao.frag", 3, 1, 640, {0, 256, 320, 384, 448, 512, 528, 544, 560, 576, 592, 608, 624}},
      {"scene_ssao_blur.frag", 3, 0, sizeof(B),
       {offsetof(B, step), offsetof(B, near_plane), offsetof(B, zero), offsetof(B, scale), offsetof(B, zeros)}},
      {"scene_ssao_blur_lq.frag", 3, 0, sizeof(B),
       {offsetof(B, step), offsetof(B, near_plane), offsetof(B, zero), offsetof(B, scale), offsetof(B, zeros)}},
      {"scene_mb_reconstruct.frag",
       3,
       0,
       sizeof(R),
       {offsetof(R, shutter_scale), offsetof(R, tile_radius), offsetof(R, max_radius), offsetof(R, simple),
        offsetof(R, output_width), offsetof(R, zeros), offsetof(R, velocity_width), offsetof(R, direct),
        offsetof(R, direct_simple)}},
      {"scene_mb_camera_fill.frag", 3, 0, 128, {0, 16, 64}},
      {"scene_mb_tilemax.comp", 2, 0, 16, {0}},
      {"scene_mb_temporal_velocity.frag", 3, 0, sizeof(OstrelSceneMbTemporalVelocityBlock),
       {offsetof(OstrelSceneMbTemporalVelocityBlock, inv_render_width),
        offsetof(OstrelSceneMbTemporalVelocityBlock, same_size), offsetof(OstrelSceneMbTemporalVelocityBlock, zero)}},
      {"scene_mb_temporal_tilemax.comp", 2, 0, sizeof(OstrelSceneMbTemporalTileBlock),
       {offsetof(OstrelSceneMbTemporalTileBlock, inv_render_width),
        offsetof(OstrelSceneMbTemporalTileBlock, inv_render_height),
        offsetof(OstrelSceneMbTemporalTileBlock, output_width), offsetof(OstrelSceneMbTemporalTileBlock, output_height),
        offsetof(OstrelSceneMbTemporalTileBlock, same_size), offsetof(OstrelSceneMbTemporalTileBlock, tile_size),
        offsetof(OstrelSceneMbTemporalTileBlock, zeros), offsetof(OstrelSceneMbTemporalTileBlock, zeros) + 4}},
      {"scene_mb_fsr_tilemax.comp", 2, 0, sizeof(OstrelSceneMbFsrTileBlock),
       {offsetof(OstrelSceneMbFsrTileBlock, render_width), offsetof(OstrelSceneMbFsrTileBlock, tile_size)}},
      {"scene_mb_neighbormax.frag", 3, 0, 32, {0, 8, 16}},
      {"scene_billboard3d_vel.vert", 1, 0, 208, {0, 64, 128, 192}},
  };
  for (const Use& use : uses) {
    SpirvBlock block = ReadSpirvBlock(ShaderPath(use.shader), use.set, use.binding);
    ASSERT_TRUE(block.found) << use.shader << " " << use.binding;
    EXPECT_EQ(Offsets(block.members), use.offsets) << use.shader;
    EXPECT_EQ(block.size, use.size) << use.shader;
  }
}
