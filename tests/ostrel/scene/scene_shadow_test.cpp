// Directional shadows over the recording backend: the record's sanitising,
// the splits, texel-stable cascades and their shrink hysteresis, the caster
// rules and caps, the receiver-local map, the shadow passes and binding,
// and a frame that has shadows off costing nothing.
#include "ostrel/scene/scene_shadow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ostrel/scene/scene_frame.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_pbr.h"
#include "support/scene_fixture.h"

using namespace vantis_test;

namespace {

// Shadows from a sun above (view y points down, so toward the light is -y).
OstrelSceneDirectionalShadow Sun() {
  // Zero initialisation leaves every field not set here at 0: sphere fit, no explicit splits, no
  // transition or distance fade, and an origin at zero. The tests override single fields on top of
  // this, so a changed default here shifts the expected numbers in many of them.
  OstrelSceneDirectionalShadow s = {};
  s.enabled = 1;
  s.direction[1] = -1.0f;
  s.atlas_size = 2048;
  s.cascade_count = 1;
  s.max_distance = 50;
  s.split_lambda = 0.5f;
  // Fractions of the range from near plane to far end, read only when explicit_splits is on. They
  // have to ascend; the sanitising test pushes split_2 up when it does not.
  s.split_1 = 0.25f, s.split_2 = 0.5f, s.split_3 = 0.75f;
  s.filter_quality = 1;
  s.filter_radius = 1;
  s.max_filter_radius = 2;
  s.normal_bias_texels = 1;
  s.depth_bias_texels = 1;
  return s;
}

// Drives one scene through Begin, record, instances and Prepare. The scene and the view outlive a
// single Prepare call, so a test can run several frames in a row and see state carry over, which
// the snapping and hysteresis tests rely on.
class SceneShadow : public SceneLogic {
 protected:
  void SetUp() override { MakeScene(); }
  // Begins a frame with the record and the queued instances, then prepares.
  int Prepare(const OstrelSceneDirectionalShadow& record, const std::vector<OstrelSceneMeshInstance>& instances = {}) {
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this method
    // returns an int. Begin has to come before the record is set, since Begin resets the stored
    // record to disabled.
    EXPECT_TRUE(OstrelScene_Begin(scene, &view));
    OstrelScene_SetDirectionalShadow(scene, &record);
    for (const auto& in : instances) OstrelScene_AddMeshInstance(scene, &in);
    return OstrelSceneDirectionalShadow_Prepare(scene);
  }
  OstrelSceneDirectionalShadowStats Stats() const {
    OstrelSceneDirectionalShadowStats stats;
    OstrelScene_GetDirectionalShadowStats(scene, &stats);
    return stats;
  }
  // Copies the first 64 floats of the uniform block, which are four 4 x 4 light matrices at 16
  // floats each. A copy is needed because the next Prepare rewrites the block in place.
  std::vector<float> Matrices() const { return std::vector<float>(scene->shadow.block, scene->shadow.block + 64); }
  OstrelSceneView view = ForwardView();
};

// Each case changes one aspect of a valid record and checks what the scene stored after Prepare.
// Sizes round up to a power of two within 1,024 to 8,192, so 3,000 becomes 4,096. A cascade count
// of 0 becomes 1, but a negative one goes to the upper limit of 4.
TEST_F(SceneShadow, RecordIsSanitisedAndTheStoredCopyHoldsTheValuesUsed) {
  struct Case {
    void (*change)(OstrelSceneDirectionalShadow&);
    void (*check)(const OstrelSceneDirectionalShadow&);
  } cases[] = {
      {[](OstrelSceneDirectionalShadow& s) { s.atlas_size = 3000; },
       [](const OstrelSceneDirectionalShadow& s) { EXPECT_EQ(s.atlas_size, 4096); }},
      {[](OstrelSceneDirectionalShadow& s) { s.atlas_size = 100; },
       [](const OstrelSceneDirectionalShadow& s) { EXPECT_EQ(s.atlas_size, 1024); }},
      {[](OstrelSceneDirectionalShadow& s) { s.atlas_size = 20000; },
       [](const OstrelSceneDirectionalShadow& s) { EXPECT_EQ(s.atlas_size, 8192); }},
      {[](OstrelSceneDirectionalShadow& s) { s.cascade_count = 0; },
       [](const OstrelSceneDirectionalShadow& s) { EXPECT_EQ(s.cascade_count, 1); }},
      {[](OstrelSceneDirectionalShadow& s) { s.cascade_count = 7; },
       [](const OstrelSceneDirectionalShadow& s) { EXPECT_EQ(s.cascade_count, 4); }},
      {[](OstrelSceneDirectionalShadow& s) { s.cascade_count = -2; },
       [](const OstrelSceneDirectionalShadow& s) { EXPECT_EQ(s.cascade_count, 4); }},
      {[](OstrelSceneDirectionalShadow& s) { s.fit_mode = 9; },
       [](const OstrelSceneDirectionalShadow& s) { EXPECT_EQ(s.fit_mode, 0); }},
      {[](OstrelSceneDirectionalShadow& s) { s.explicit_splits = 5, s.split_1 = 0.5f, s.split_2 = 0.4f; },
       [](const OstrelSceneDirectionalShadow& s) {
         EXPECT_EQ(s.explicit_splits, 1);
         // split_2 was 0.4, below split_1 at 0.5, so it is raised to 0.5 + 0.001. split_3 at 0.75
         // is already above that and stays.
         EXPECT_FLOAT_EQ(s.split_2, 0.501f);
         EXPECT_FLOAT_EQ(s.split_3, 0.75f);
       }},
      {[](OstrelSceneDirectionalShadow& s) { s.cascade_count = 3, s.debug_cascade = 9; },
       [](const OstrelSceneDirectionalShadow& s) { EXPECT_EQ(s.debug_cascade, 2); }},
      {[](OstrelSceneDirectionalShadow& s) { s.debug_cascade = -5; },
       [](const OstrelSceneDirectionalShadow& s) { EXPECT_EQ(s.debug_cascade, -1); }},
      {[](OstrelSceneDirectionalShadow& s) { s.filter_quality = 8, s.filter_radius = 9, s.max_filter_radius = 1; },
       [](const OstrelSceneDirectionalShadow& s) {
         EXPECT_EQ(s.filter_quality, 3);
         EXPECT_EQ(s.filter_radius, 3.0f);
         EXPECT_EQ(s.max_filter_radius, 3.0f) << "at least the filter radius";
       }},
      {[](OstrelSceneDirectionalShadow& s) { s.pcss_min_filter_radius = 0.1f; },
       [](const OstrelSceneDirectionalShadow& s) { EXPECT_EQ(s.pcss_min_filter_radius, 0.5f); }},
      {[](OstrelSceneDirectionalShadow& s) { s.direction[0] = 3, s.direction[1] = 0, s.direction[2] = 4; },
       [](const OstrelSceneDirectionalShadow& s) {
         // The direction is normalised: (3, 0, 4) has length 5, which gives 0.6 and 0.8.
         EXPECT_FLOAT_EQ(s.direction[0], 0.6f);
         EXPECT_FLOAT_EQ(s.direction[2], 0.8f);
       }},
      {[](OstrelSceneDirectionalShadow& s) { s.origin[0] = INFINITY, s.origin[1] = NAN, s.origin[2] = 5; },
       [](const OstrelSceneDirectionalShadow& s) {
         // Components are handled one by one: the infinite and the NaN one become 0 while the
         // finite 5 survives.
         EXPECT_EQ(s.origin[0], 0.0);
         EXPECT_EQ(s.origin[1], 0.0);
         EXPECT_EQ(s.origin[2], 5.0);
       }},
  };
  // The backend's log is not cleared between cases, because the atlas count after the loop needs
  // the creations of all of them. The order of the cases matters for the same reason: the three
  // atlas sizes come first and every later case returns to 2,048.
  for (const Case& c : cases) {
    OstrelSceneDirectionalShadow record = Sun();
    c.change(record);
    ASSERT_EQ(Prepare(record), 1);
    c.check(scene->shadow.record);
    // The statistics have to report the sanitised values and not the ones asked for.
    EXPECT_EQ(Stats().atlas_size, (uint32_t)scene->shadow.record.atlas_size);
    EXPECT_EQ(Stats().cascade_count, (uint32_t)scene->shadow.record.cascade_count);
  }
  // The atlas follows the effective size: one target per size change.
  int atlases = 0;
  for (const GpuCall* call : gpu.Find("create_depth_target")) atlases += call->name == "scene.directional_shadow_atlas";
  EXPECT_EQ(atlases, 4) << "4,096, 1,024, 8,192, then 2,048 for every later case";
}

// Guards against state leaking between frames. The first frame must really be active, or the
// checks for zero after the second Begin would prove nothing.
TEST_F(SceneShadow, BeginClearsLastFramesSunShadowStateAndStatistics) {
  ASSERT_EQ(Prepare(Sun(), {InstanceAt(Cube(), 0, 0, 10)}), 1);
  ASSERT_EQ(Stats().active, 1u);
  ASSERT_EQ(scene->shadow.active, 1);
  // The next frame sets no sun: it has no directional light and the last
  // frame's statistics are gone before anything is prepared.
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  EXPECT_EQ(scene->shadow.record.enabled, 0);
  EXPECT_EQ(Stats().active, 0u);
  EXPECT_EQ(Stats().atlas_size, 0u);
  EXPECT_EQ(scene->shadow.active, 0);
  EXPECT_EQ(scene->shadow.counts[0], 0);
  // Preparing a frame without a sun counts as success, so the result is 1 although nothing becomes
  // active.
  ASSERT_EQ(OstrelSceneDirectionalShadow_Prepare(scene), 1);
  EXPECT_EQ(Stats().active, 0u);
}

// The three records take different ways to the same result: disabled, a zero vector that has no
// direction to normalise, and a NaN component. All return 1, because having no shadows is not a
// failure, and none may create a pipeline or shader.
TEST_F(SceneShadow, OffOrDegenerateDirectionPreparesNothingAndBindsZeros) {
  OstrelSceneDirectionalShadow off = Sun();
  off.enabled = 0;
  OstrelSceneDirectionalShadow zero = Sun();
  zero.direction[1] = 0;
  OstrelSceneDirectionalShadow nan = Sun();
  nan.direction[0] = NAN;
  for (const auto& record : {off, zero, nan}) {
    gpu.Clear();
    ASSERT_EQ(Prepare(record), 1);
    EXPECT_EQ(Stats().active, 0u);
    EXPECT_EQ(gpu.Count("create_pipeline"), 0);
    EXPECT_EQ(gpu.Count("create_shader"), 0);
  }
  // A pass still gets the shadow slots: 640 zero bytes and the 1 x 1 fallback.
  OstrelRenderPass pass = {};
  gpu.Clear();
  // Binding works with shadows inactive, so the mesh shader finds its slots filled in either case.
  // 640 bytes are 160 floats, and both texture slots are bound: 5 and 6.
  OstrelSceneDirectionalShadow_Bind(scene, &pass);
  std::vector<uint8_t> block = gpu.LastUniform(1, OSTREL_SHADOW_MESH_UNIFORM_SLOT);
  EXPECT_EQ(block, std::vector<uint8_t>(640, 0));
  auto textures = gpu.Find("bind_texture");
  ASSERT_EQ(textures.size(), 2u);
  EXPECT_EQ(textures[0]->slot, 5u);
  EXPECT_EQ(textures[1]->slot, 6u);
  EXPECT_EQ(textures[0]->object, (const void*)scene->shadow.fallback);
  EXPECT_EQ(scene->shadow.fallback->width, 1);
}

TEST_F(SceneShadow, SplitsBlendUniformAndLogarithmicOrFollowTheExplicitFractions) {
  // A near plane of 1 and a far end of 100 keep the sums easy. The uniform middle split is 1 + 99
  // / 2 = 50.5, the logarithmic one is 1 * 100^(1/2) = 10, and lambda 0.5 averages them to 30.25.
  // The explicit case ignores lambda and takes split_1: 1 + 99 * 0.25 = 25.75.
  view.near_plane = 1;
  OstrelSceneDirectionalShadow record = Sun();
  record.cascade_count = 2;
  record.max_distance = 100;
  struct Case {
    float lambda;
    int explicit_splits;
    float middle;
  } cases[] = {{0, 0, 50.5f}, {1, 0, 10.0f}, {0.5f, 0, 30.25f}, {0, 1, 1 + 99 * 0.25f}};
  for (const Case& c : cases) {
    record.split_lambda = c.lambda;
    record.explicit_splits = c.explicit_splits;
    ASSERT_EQ(Prepare(record), 1);
    OstrelSceneDirectionalShadowStats stats = Stats();
    EXPECT_FLOAT_EQ(stats.split_near[0], 1.0f);
    EXPECT_NEAR(stats.split_far[0], c.middle, 1e-3) << c.lambda << " " << c.explicit_splits;
    // The second cascade starts exactly where the first one ends, so no distance is left without a
    // cascade.
    EXPECT_NEAR(stats.split_near[1], c.middle, 1e-3);
    EXPECT_FLOAT_EQ(stats.split_far[1], 100.0f);
  }
  // The effective far end is at least the near plane + 1.
  record.max_distance = 0.5f;
  // A max_distance of 0.5 lies in front of the near plane at 1, so the far end becomes 1 + 1 = 2
  // and the range keeps a positive length.
  ASSERT_EQ(Prepare(record), 1);
  EXPECT_FLOAT_EQ(Stats().split_far[1], 2.0f);
}

// Without snapping the cascade centre to whole texels, shadow edges would shimmer as the camera
// moves. Both fit modes are checked, and the matrices are compared for exact equality, so even a
// rounding difference between frames counts as movement.
TEST_F(SceneShadow, CascadesHoldStillWhileTheCameraMovesWithinATexel) {
  for (int32_t fit : {0, 1}) {
    OstrelSceneDirectionalShadow record = Sun();
    record.fit_mode = fit;
    record.cascade_count = 2;
    record.origin[0] = 1000.25;  // a world origin far from the scene's
    view.position[0] = 0;
    ASSERT_EQ(Prepare(record), 1);
    // The step sizes below are taken from the texel width actually in use, so the test does not
    // depend on how large the fit makes the cascade.
    const float texel = Stats().texel_width[0];
    ASSERT_GT(texel, 0.0f);
    std::vector<float> first = Matrices();
    // A small fraction of a texel: the snapped centre stays.
    view.position[0] = texel * 0.01f;
    ASSERT_EQ(Prepare(record), 1);
    EXPECT_EQ(Matrices(), first) << "fit " << fit;
    // Several texels: the light matrices move.
    view.position[0] = texel * 5.3f;
    ASSERT_EQ(Prepare(record), 1);
    // Guards the check above: matrices that never changed would pass it as well.
    EXPECT_NE(Matrices(), first) << "fit " << fit;
  }
}

// Growing and shrinking the fit from frame to frame would change the texel size and make shadows
// swim, so a smaller size is taken only after it has been wanted for 30 frames in a row. The frame
// that swaps the angles counts as the first of them.
TEST_F(SceneShadow, AShrinkingFrustumFitKeepsItsSizeFor29FramesAndShrinksOnThe30th) {
  OstrelSceneDirectionalShadow record = Sun();
  record.fit_mode = 1;
  // Sun along the view axis of a camera that turns about it: the sphere
  // stays, the frustum's light-space box narrows on one axis.
  record.direction[1] = 0, record.direction[2] = 1;
  view.half_angle_x = 0.9f, view.half_angle_y = 0.3f;
  ASSERT_EQ(Prepare(record), 1);
  const float wide = Stats().texel_width[0];
  // Half-angles swapped: the box is narrower across the first axis.
  view.half_angle_x = 0.3f, view.half_angle_y = 0.9f;
  for (int frame = 1; frame <= 29; ++frame) {
    ASSERT_EQ(Prepare(record), 1);
    ASSERT_EQ(Stats().texel_width[0], wide) << "frame " << frame;
  }
  ASSERT_EQ(Prepare(record), 1);
  // The factor of 0.8 asks for a clear drop and not a rounding difference. tan(0.9) is about 1.26
  // and tan(0.3) about 0.31, so the swap narrows that axis a lot.
  EXPECT_LT(Stats().texel_width[0], wide * 0.8f) << "the 30th frame takes the smaller size";
}

// Separates two steps of caster selection: the flag decides who counts as found, and the cascade's
// bounds then decide who is listed. The far cube at z = 5,000 is found but not listed, as the
// shadows reach only 50.
TEST_F(SceneShadow, CastersSkipNoShadowInstancesAndEmptyMeshes) {
  const OstrelSceneMesh* cube = Cube();
  OstrelSceneMeshInstance caster = InstanceAt(cube, 0, 0, 10);
  OstrelSceneMeshInstance hidden = InstanceAt(cube, 2, 0, 10);
  hidden.flags = 1;  // casts no shadow
  OstrelSceneMeshInstance far_away = InstanceAt(cube, 0, 0, 5000);
  ASSERT_EQ(Prepare(Sun(), {caster, hidden, far_away}), 1);
  OstrelSceneDirectionalShadowStats stats = Stats();
  EXPECT_EQ(stats.casters_found, 2u) << "the no-shadow instance is a candidate but no caster";
  EXPECT_EQ(stats.caster_count[0], 1u) << "the far caster lies outside the cascade";
  // List entries are indices into the frame's mesh instances, so 0 is the first cube added.
  EXPECT_EQ(scene->shadow.lists[0][0], 0u);
  // A shadow-only caster is listed as 2,048 + its index.
  const OstrelSceneDirectionalShadow sun = Sun();
  // Prepare of the fixture queues mesh instances only, so this frame is built by hand. The offset
  // of 2,048 keeps both kinds of caster apart in one list of plain numbers.
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelScene_SetDirectionalShadow(scene, &sun);
  OstrelScene_AddShadowCaster(scene, &caster);
  ASSERT_EQ(OstrelSceneDirectionalShadow_Prepare(scene), 1);
  EXPECT_EQ(Stats().caster_count[0], 1u);
  EXPECT_EQ(scene->shadow.lists[0][0], 2048u);
}

TEST_F(SceneShadow, CandidatesStopAt4096AndDroppedShadowCastersAreReported) {
  const OstrelSceneMesh* cube = Cube();
  OstrelSceneMeshInstance caster = InstanceAt(cube, 0, 0, 10);
  OstrelScene_SetDirectionalShadow(scene, nullptr);
  OstrelSceneDirectionalShadow record = Sun();
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelScene_SetDirectionalShadow(scene, &record);
  // Both queues are filled to their caps, and the second loop uses <= to add one caster too many.
  // That one is refused when it is added and shows up as the single dropped caster, while the
  // 4,096 accepted ones all reach the cascade.
  for (int i = 0; i < OSTREL_SCENE_MAX_INSTANCES; ++i) OstrelScene_AddMeshInstance(scene, &caster);
  for (int i = 0; i <= OSTREL_SCENE_MAX_SHADOW_CASTERS; ++i) OstrelScene_AddShadowCaster(scene, &caster);
  ASSERT_EQ(OstrelSceneDirectionalShadow_Prepare(scene), 1);
  OstrelSceneDirectionalShadowStats stats = Stats();
  EXPECT_EQ(stats.casters_found, 4096u);
  EXPECT_EQ(stats.caster_count[0], 4096u);
  EXPECT_EQ(stats.casters_dropped, 1u) << "the scene's cap of shadow-only casters";
}

// The map needs a receiver (flag 8) and a marked caster (flag 4) in the same frame. The marked
// cube sits at y = -3, which is above the receiver and toward the sun because view y points down.
TEST_F(SceneShadow, ReceiverLocalMapNeedsFlaggedReceiversAndAMarkedCasterNearThem) {
  const OstrelSceneMesh* cube = Cube();
  OstrelSceneMeshInstance receiver = InstanceAt(cube, 0, 0, 10);
  receiver.flags = 8;
  OstrelSceneMeshInstance marked = InstanceAt(cube, 0, -3, 10);
  marked.flags = 4;  // seen by the map, not drawn into it
  OstrelSceneMeshInstance plain = InstanceAt(cube, 1, -3, 10);
  OstrelSceneMeshInstance excluded = InstanceAt(cube, 0, 0, 12);
  excluded.flags = 8 | 2;  // bit 1: never a receiver of the map
  struct Case {
    std::vector<OstrelSceneMeshInstance> instances;
    uint32_t active, casters;
  } cases[] = {
      {{receiver, plain}, 0, 0},               // nothing marked: off
      {{excluded, marked, plain}, 0, 0},       // no receiver: off
      {{receiver, marked, plain}, 1, 2},       // receiver and plain listed, marked one not
  };
  // The active case has to stay last: the block checks and the rendering after the loop use the
  // frame it leaves behind.
  for (const Case& c : cases) {
    ASSERT_EQ(Prepare(Sun(), c.instances), 1);
    OstrelSceneDirectionalShadowStats stats = Stats();
    EXPECT_EQ(stats.local_active, c.active);
    EXPECT_EQ(stats.local_casters, c.casters);
    EXPECT_EQ(stats.local_size, c.active ? 1024u : 0u);
  }
  // The block of the map: one cascade over the fixed 1,016-texel interior.
  const float* lb = scene->shadow.local_block;
  // The map has 1,024 texels with a border of 4 on each side, so the scale is 1,016 / 1,024 =
  // 0.9921875 and the offset 4 / 1,024 = 0.00390625. The clamp rectangle starts at the centre of
  // the first interior texel, 4.5 / 1,024, and element 146 is the size of one texel, 1 / 1,024.
  EXPECT_EQ(lb[64], 0.9921875f);
  EXPECT_EQ(lb[66], 0.00390625f);
  EXPECT_EQ(lb[80], 0.00439453125f);
  EXPECT_EQ(lb[129], 1.0f);
  EXPECT_EQ(lb[146], 0.0009765625f);
  EXPECT_EQ(lb[143], lb[144]) << "no distance fade";
  // Shading binds the map for the flagged instance and the atlas again after it.
  ASSERT_TRUE(OstrelScenePbr_Ensure(scene));
  // Cleared after the shading resources are ensured, so the log holds only what the frame itself
  // binds.
  gpu.Clear();
  ASSERT_TRUE(Render());
  std::vector<const void*> maps;
  for (const GpuCall* call : gpu.Find("bind_texture"))
    if (call->slot == 5) maps.push_back(call->object);
  const void* atlas = g_sceneGpu->depth_target_texture(scene->shadow.atlas);
  const void* local = g_sceneGpu->depth_target_texture(scene->shadow.local_map);
  // The order is the point: the atlas for the pass, the local map for the receiver that comes
  // first, then the atlas again. Without the last bind the two cubes drawn after the receiver
  // would sample the local map.
  EXPECT_EQ(maps, (std::vector<const void*>{atlas, local, atlas}));
}

// One cascade takes the whole atlas, while four share it in a 2 x 2 grid. All of them are drawn in
// a single pass that only moves the viewport.
TEST_F(SceneShadow, ShadowPassDrawsEachCascadeInItsTile) {
  const OstrelSceneMesh* cube = Cube();
  OstrelSceneMeshInstance caster = InstanceAt(cube, 0, 0, 4);
  caster.cull_mode = 7;  // out of range: the no-cull pipeline
  for (int32_t cascades : {1, 4}) {
    OstrelSceneDirectionalShadow record = Sun();
    record.cascade_count = cascades;
    record.max_distance = 8;
    ASSERT_EQ(Prepare(record, {caster}), 1);
    // The instance storage is prepared before the log is cleared, so the calls counted below come
    // from the shadow pass alone.
    ASSERT_TRUE(OstrelSceneStorage_Prepare(scene, &command_buffer));
    gpu.Clear();
    ASSERT_TRUE(OstrelSceneDirectionalShadow_Render(scene, &command_buffer));
    auto passes = gpu.Find("pass");
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0]->name, "Directional shadows");
    auto viewports = gpu.Find("viewport");
    ASSERT_EQ((int)viewports.size(), cascades);
    const uint32_t tile = cascades == 1 ? 2048 : 1024;
    for (int i = 0; i < cascades; ++i) {
      // Bit 0 of the index is the tile's column and the next bit its row. Cascade 3 in tiles of
      // 1,024 therefore starts at 1,028 on both axes and spans 1,016, leaving 4 texels of border
      // on each side.
      EXPECT_EQ(viewports[i]->a, (i & 1) * tile + 4) << i;
      EXPECT_EQ(viewports[i]->b, (i >> 1) * tile + 4) << i;
      EXPECT_EQ(viewports[i]->c, tile - 8);
    }
    // Only cascades that hold the caster draw it: 12 triangles each.
    OstrelSceneDirectionalShadowStats stats = Stats();
    uint32_t drawn = 0;
    for (int i = 0; i < cascades; ++i) {
      EXPECT_EQ(stats.triangles[i], stats.caster_count[i] * 12u);
      drawn += stats.caster_count[i];
    }
    EXPECT_EQ(gpu.Count("draw_indexed"), (int)drawn);
    for (const GpuCall* bind : gpu.Find("bind_pipeline"))
      EXPECT_EQ(bind->object, (const void*)scene->shadow.pipelines[0][0]);
    // The 144-byte caster block: light matrix, world matrix, table words.
    std::vector<uint8_t> block = gpu.LastUniform(0, 0);
    // Two matrices of 64 bytes and four words of 4 bytes make 144.
    ASSERT_EQ(block.size(), 144u);
  }
}

// The shadow shader's reads for a world point, as its GLSL takes them: the
// cascade by distance along the view (and the next one over the blend
// band), the point moved by the normal offset along `normal`, the filter's
// outermost taps clamped to the tile, and the two texels a row and column
// a filtered compare reads. `visit` gets each texel's atlas column and row.
template <typename Visit>
void ShadowReads(const float* block, const double world[3], const double normal[3], Visit visit) {
  // Layout of the block in floats: matrices from 0, tile scale and offset from 64, clamp
  // rectangles from 80, split distances from 96, texel sizes from 112, each with one entry per
  // cascade, then the shared values from 128 on. A change to the block has to be repeated here.
  const float* camera = block + 132;
  const float* forward = block + 136;
  double d = 0;
  for (int a = 0; a < 3; ++a) d += (world[a] - camera[a]) * forward[a];
  if (d > block[143]) return;  // beyond the far end: lit, nothing read
  const int count = (int)(block[129] + 0.5f);
  int i = 0;
  while (i < count - 1 && d > block[96 + i * 4 + 1]) ++i;
  const double atlas = 1.0 / block[146];
  // Visits the chosen cascade and at most the next one, which is read only inside the blend band.
  // The last cascade has no successor, so the count ends the loop there.
  for (int c = i; c <= i + 1 && c < count; ++c) {
    if (c > i && !(d > block[96 + i * 4 + 2])) break;  // outside the blend band
    const float* m = block + c * 16;
    const float* xform = block + 64 + c * 4;
    const float* rect = block + 80 + c * 4;
    // The larger side of the texel scales the normal offset, so the point moves far enough even
    // when the frustum fit makes texels that are not square.
    const double texel = std::max(block[112 + c * 4], block[112 + c * 4 + 1]);
    double p[3];
    for (int a = 0; a < 3; ++a) p[a] = world[a] + normal[a] * block[140] * texel;
    const double lx = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3];
    const double ly = m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7];
    // Maps light space from -1..1 to the tile. v is flipped because light-space y points up while
    // atlas rows run down.
    const double u = xform[2] + (lx * 0.5 + 0.5) * xform[0], v = xform[3] + (0.5 - ly * 0.5) * xform[1];
    const double reach = block[139] * block[146];
    // Only the four corners of the filter are visited. The scissor is an axis-aligned rectangle,
    // so if it contains the corners it contains every tap between them.
    for (int sy = -1; sy <= 1; sy += 2)
      for (int sx = -1; sx <= 1; sx += 2) {
        const double tu = std::clamp(u + sx * reach, (double)rect[0], (double)rect[2]);
        const double tv = std::clamp(v + sy * reach, (double)rect[1], (double)rect[3]);
        // Texel centres lie at half positions, so subtracting 0.5 before the floor finds the lower
        // of the two texels a filtered compare blends. A position of 10.2 gives 9, and texels 9
        // and 10 are read.
        const int x = (int)std::floor(tu * atlas - 0.5), y = (int)std::floor(tv * atlas - 0.5);
        visit(x, y), visit(x + 1, y + 1);
      }
  }
}

// Checks the scissor from the reader's side: it recomputes which atlas texels shading would fetch
// for random visible points and asks that each was open to drawing. A scissor that is too small
// would leave cleared texels where shadows belong, and the area check at the end catches one that
// is needlessly large.
TEST_F(SceneShadow, EachCascadeDrawsOnlyTheRectangleItsReadersSample) {
  // The shipped shadows: four cascades in a 4096 atlas, the wide filter.
  OstrelSceneDirectionalShadow record = Sun();
  record.atlas_size = 4096;
  record.cascade_count = 4;
  record.max_distance = 2000;
  record.split_lambda = 0.75f;
  record.filter_quality = 2;
  record.filter_radius = 1.5f;
  record.transition_fraction = 0.1f;
  record.distance_fade_fraction = 0.1f;
  const OstrelSceneMesh* cube = Cube();
  OstrelSceneMeshInstance caster = InstanceAt(cube, 0, 0, 4);
  const float lights[][3] = {{0, -1, 0}, {0.3f, -0.8f, 0.5f}, {-0.7f, -0.1f, 0.7f}, {0, 0, -1}, {0.6f, 0.6f, -0.5f}};
  // Unit quaternions, as the rotation needs: in the last one 0.64 + 0.1296 + 0.2304 = 1.
  const float turns[][4] = {{1, 0, 0, 0}, {0.92388f, 0, 0.38268f, 0}, {0.8f, 0.36f, 0, 0.48f}};
  const float offsets[][2] = {{0, 0}, {0.004f, -0.003f}};
  // A fixed seed makes every run test the same points, so a failure can be repeated. The low 8
  // bits of this kind of generator are the least random and are dropped; the other 24 give a value
  // from 0 up to but not including 1.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (double)(seed >> 8) / (double)(1u << 24);
  };
  int64_t area = 0, tiles = 0, reads = 0;
  for (int32_t fit : {0, 1})
    for (const auto& light : lights)
      for (const auto& turn : turns)
        for (const auto& offset : offsets) {
          std::memcpy(record.direction, light, sizeof light);
          record.fit_mode = fit;
          std::memcpy(view.rotation, turn, sizeof turn);
          view.offset_x = offset[0], view.offset_y = offset[1];
          view.position[0] = 3.5f, view.position[1] = -2.0f, view.position[2] = 40.0f;
          ASSERT_EQ(Prepare(record, {caster}), 1);
          ASSERT_TRUE(OstrelSceneStorage_Prepare(scene, &command_buffer));
          gpu.Clear();
          ASSERT_TRUE(OstrelSceneDirectionalShadow_Render(scene, &command_buffer));
          auto scissors = gpu.Find("scissor");
          ASSERT_EQ(scissors.size(), 4u);
          for (int i = 0; i < 4; ++i) {
            // Inside the cascade's own tile, less its border.
            EXPECT_GE((int)scissors[i]->a, (i & 1) * 2048 + 4);
            EXPECT_GE((int)scissors[i]->b, (i >> 1) * 2048 + 4);
            EXPECT_LE((int)(scissors[i]->a + scissors[i]->c), (i & 1) * 2048 + 2044);
            EXPECT_LE((int)(scissors[i]->b + scissors[i]->slot), (i >> 1) * 2048 + 2044);
            // For a recorded scissor, a and b are its origin, c is the width and slot holds the
            // height. The sum runs over 60 configurations of four cascades, and each is weighed
            // against the 2,040 x 2,040 interior of its tile.
            area += (int64_t)scissors[i]->c * scissors[i]->slot;
            tiles += 2040 * 2040;
          }
          float rot[9];
          OstrelSceneInternal_QuatToMat3(view.rotation, rot);
          const double tx = std::tan((double)view.half_angle_x), ty = std::tan((double)view.half_angle_y);
          for (int k = 0; k < 4000; ++k) {
            // A point the view shows (edges and the far end included), and
            // a normal in any direction.
            const double sx = next() * 2 - 1, sy = next() * 2 - 1;
            // Depths are spread evenly on a logarithmic scale, so the short near cascades get as
            // many points as the long far ones. Every 50th point uses the exponent 1 and lands on
            // the far end itself, which random values below 1 would not reach.
            const double z = view.near_plane * std::pow(2000.0 / view.near_plane, k % 50 == 0 ? 1.0 : next());
            // Undoes the projection with its off-centre shift, so sx and sy at -1 and 1 are the
            // screen's edges. The two offsets enter with opposite signs because screen y and view
            // y run in opposite directions.
            const double vx = z * (sx - view.offset_x) * tx, vy = z * (sy + view.offset_y) * ty;
            double world[3], normal[3], length = 0;
            for (int a = 0; a < 3; ++a) {
              world[a] = view.position[a] + rot[a] * vx + rot[3 + a] * vy + rot[6 + a] * z;
              normal[a] = next() * 2 - 1;
              length += normal[a] * normal[a];
            }
            for (double& c : normal) c /= std::sqrt(length);
            ShadowReads(scene->shadow.block, world, normal, [&](int x, int y) {
              // The tile is found from the texel itself, so a read that strays into a neighbouring
              // tile is checked against that neighbour's scissor.
              const int i = (x >= 2048 ? 1 : 0) + (y >= 2048 ? 2 : 0);
              const GpuCall& r = *scissors[i];
              ++reads;
              ASSERT_TRUE(x >= (int)r.a && x < (int)(r.a + r.c) && y >= (int)r.b && y < (int)(r.b + r.slot))
                  << "fit " << fit << " light " << light[0] << "," << light[1] << "," << light[2] << " turn " << turn[0]
                  << " cascade " << i << " texel " << x << "," << y << " at distance " << z;
            });
          }
        }
  // Every configuration was read, and the cascades draw well under their
  // whole tiles.
  EXPECT_GT(reads, 100000);
  EXPECT_LT((double)area / (double)tiles, 0.75) << area << " of " << tiles;
}

// The frame is rendered twice, once with the sun and once without. The debug view adds the third
// pass, so the first list fixes the order: shadows before the colour pass that samples them, the
// visualisation last.
TEST_F(SceneShadow, FrameRunsShadowsFirstAndNothingWhenTheyAreOff) {
  const OstrelSceneMesh* cube = Cube();
  OstrelSceneMeshInstance caster = InstanceAt(cube, 0, 0, 4);
  OstrelSceneDirectionalShadow record = Sun();
  record.debug_view = 1;
  ASSERT_EQ(Prepare(record, {caster}), 1);
  gpu.Clear();
  ASSERT_TRUE(Render());
  std::vector<std::string> passes;
  for (const GpuCall* p : gpu.Find("pass")) passes.push_back(p->name);
  EXPECT_EQ(passes, (std::vector<std::string>{"Directional shadows", "Scene main color",
                                              "Directional shadow atlas visualization"}));
  // Off: no shadow pass, no shadow resources made, the frame as before.
  OstrelScene_SetDirectionalShadow(scene, nullptr);
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelScene_AddMeshInstance(scene, &caster);
  gpu.Clear();
  ASSERT_TRUE(Render());
  passes.clear();
  for (const GpuCall* p : gpu.Find("pass")) passes.push_back(p->name);
  EXPECT_EQ(passes, (std::vector<std::string>{"Scene main color"}));
  // The atlas of the earlier frame may still exist, so the check is on new creations since the
  // clear and not on the scene's fields.
  EXPECT_EQ(gpu.Count("create_depth_target"), 0);
}

TEST_F(SceneShadow, FailuresFailTheFrameWithTheShadowStep) {
  const OstrelSceneMesh* cube = Cube();
  OstrelSceneMeshInstance caster = InstanceAt(cube, 0, 0, 4);
  // Makes the backend miss one fragment shader, so building the shadow pipelines fails. Prepare
  // reports it as 0, and Render runs the preparation again, stops the frame and names the step
  // that failed.
  gpu.missing_shaders.insert("scene_directional_shadow_mask.frag");
  ASSERT_EQ(Prepare(Sun(), {caster}), 0);
  ASSERT_FALSE(Render());
  EXPECT_EQ(gpu.LastFailure(), "Scene directional-shadow preparation failed");
}

}  // namespace
