// The scene core over the recording backend: sample-count fallback, targets,
// the camera matrices, the per-frame caps and the temporal-mode fallback.
#include "ostrel/scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ostrel/scene/scene_gpu.h"
#include "support/scene_fixture.h"

using namespace vantis_test;

namespace {

// Drives the scene's C interface against a recording device and a captured log, so results are
// judged by returned values, the scene's own fields, the device calls made and the warnings
// written. A typical test makes a scene, hands it a view or a temporal request, then calls
// OstrelScene_Begin, which starts the frame and carries out a pending mode change. Failures are
// armed on the recorder by operation name before the step that should meet them. The fixture's
// scene, gpu and log are shared by the steps of a test, so loops clear or replace them between
// cases.
class SceneCore : public SceneLogic {};

// Searches the recorded colour target calls first, then the depth ones, and takes the first with
// this name. The result of -1 means no such target was recorded, which the caller uses to prove
// that a scene without MSAA makes no multisampled targets.
int TargetSamples(const SceneGpuRecorder& gpu, const std::string& name) {
  for (const GpuCall* c : gpu.Find("create_render_target"))
    if (c->name == name) return (int)c->c;
  for (const GpuCall* c : gpu.Find("create_depth_target"))
    if (c->name == name) return (int)c->c;
  return -1;
}

}  // namespace

TEST_F(SceneCore, SampleCountFallsBackToWhatTheDeviceTakesWithOneWarning) {
  // An unsupported request is not simply clamped to the device limit: 8 on a device that takes 4
  // steps down to 4, but 16 on a device that takes 8 goes to 1, as does the odd count 3. A request
  // of 0 means 1 and is no fallback, so it carries no warning.
  struct Case {
    int device, requested, used;
    const char* warning;
  } cases[] = {
      {4, 8, 4, "requested 8x MSAA unsupported for scene color/depth; using 4x"},
      {8, 3, 1, "requested 3x MSAA unsupported for scene color/depth; using 1x"},
      {1, 2, 1, "requested 2x MSAA unsupported for scene color/depth; using 1x"},
      {8, 16, 1, "requested 16x MSAA unsupported for scene color/depth; using 1x"},
      {8, 8, 8, nullptr},
      {8, 0, 1, nullptr},
  };
  for (const Case& c : cases) {
    gpu.max_samples = c.device;
    // The records of the case before must go: the first case makes 4x targets, and the second
    // expects to find none under the same names.
    gpu.Clear();
    log.Clear();
    MakeScene(320, 240, c.requested);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(OstrelScene_SampleCount(scene), c.used) << c.requested;
    EXPECT_EQ(log.Count("MSAA unsupported"), c.warning ? 1 : 0);
    if (c.warning) {
      EXPECT_TRUE(log.Contains(c.warning));
    }
    // Under MSAA the scene keeps multisampled colour and depth and a normal target.
    EXPECT_EQ(TargetSamples(gpu, "scene.msaa_color"), c.used > 1 ? c.used : -1);
    EXPECT_EQ(TargetSamples(gpu, "scene.msaa_depth"), c.used > 1 ? c.used : -1);
    EXPECT_EQ(OstrelScene_NormalRt(scene) != nullptr, c.used > 1);
    OstrelScene_Destroy(scene);
    scene = nullptr;
  }
}

TEST_F(SceneCore, DescriptorDefaultsAndTemporalModeUnderMsaa) {
  // A null descriptor is accepted and stands for the defaults: a 3840 by 2160 output without MSAA
  // and without a normal target.
  scene = OstrelScene_Create(nullptr);
  ASSERT_NE(scene, nullptr);
  int32_t w = 0, h = 0;
  OstrelScene_RtDims(scene, &w, &h);
  EXPECT_EQ(w, 3840);
  EXPECT_EQ(h, 2160);
  EXPECT_EQ(Ostrel_TextureGetFormat(OstrelScene_ColorTexture(scene)), 17);
  EXPECT_EQ(OstrelScene_NormalRt(scene), nullptr);
  OstrelScene_Destroy(scene);

  // This asks for MSAA and a temporal mode together. MSAA wins: the mode drops to 0 with one
  // warning and the render size stays at the full 640 by 480. The sharpness of 3.0 is out of range
  // and is stored as 1.0.
  OstrelSceneDesc desc = {640, 480, OSTREL_TEXTURE_RGBA16F, 0, 4, 2, 3.0f, 0};
  scene = OstrelScene_Create(&desc);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(log.Count("temporal upscaling disabled while MSAA is active"), 1);
  EXPECT_EQ(scene->active_mode, 0);
  EXPECT_FLOAT_EQ(scene->temporal.sharpness, 1.0f);
  OstrelScene_RenderDims(scene, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);

  // A null scene answers with nothing.
  EXPECT_EQ(OstrelScene_SampleCount(nullptr), 1);
  // The width still holds 640 from above, so reading 0 afterwards proves that the call writes it
  // even without a scene. The null height pointer shows that either output may be left out.
  OstrelScene_RtDims(nullptr, &w, nullptr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(OstrelScene_ViewProj(nullptr), nullptr);
  EXPECT_EQ(OstrelScene_SceneRt(nullptr), nullptr);
  EXPECT_FALSE(OstrelScene_Begin(nullptr, nullptr));
}

TEST_F(SceneCore, FailedTargetsOrSamplersLeaveNoScene) {
  // Each operation fails on its first call, so creation stops at a different depth each time.
  // Allow lifts the failure before the next one is armed, so that only one operation is at fault
  // in each pass.
  for (const char* op : {"create_render_target", "create_depth_target", "create_sampler"}) {
    gpu.FailNth(op, 1);
    EXPECT_EQ(MakeScene(), nullptr) << op;
    gpu.Allow(op);
  }
  // Checked once after the three failures: anything made before a failing step and not released
  // would still be counted here.
  EXPECT_EQ(gpu.Live(), 0u);
}

TEST_F(SceneCore, ViewProjectionMatchesHandValues) {
  MakeScene();
  OstrelSceneView view = {};
  view.position[0] = 1, view.position[1] = 2, view.position[2] = 3;
  // A quarter turn about y: q = (cos 45, 0, sin 45, 0).
  view.rotation[0] = view.rotation[2] = std::sqrt(0.5f);
  // The projection scales are the reciprocals of the half-angle tangents: 1 / 0.5 = 2 for x and 1
  // / 0.25 = 4 for y, with y negated because clip space points the other way.
  view.half_angle_x = std::atan(0.5f);
  view.half_angle_y = std::atan(0.25f);
  view.near_plane = 0.5f;
  // The offsets are multiplied by view depth and added to clip x and y. Row 0 is 2 * (0, 0, 1, -3)
  // + 0.1 * (-1, 0, 0, 1) = (-0.1, 0, 2, -5.9); row 1 is -4 * (0, 1, 0, -2) - 0.2 * (-1, 0, 0, 1)
  // = (0.2, -4, 0, 7.8).
  view.offset_x = 0.1f, view.offset_y = -0.2f;
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  // V = [R | -R p] with R rows (0 0 1), (0 1 0), (-1 0 0); P reverse-Z infinite.
  const float expected[16] = {-0.1f, 0, 2, -5.9f, 0.2f, -4, 0, 7.8f, 0, 0, 0, 0.5f, -1, 0, 0, 1};
  const float* vp = OstrelScene_ViewProj(scene);
  float computed[16];
  // The free function must agree with what Begin stored in the scene, so callers can compute the
  // matrix without starting a frame.
  OstrelScene_ComputeViewProj(&view, computed);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(vp[i], expected[i], 1e-5f) << i;
    EXPECT_FLOAT_EQ(computed[i], vp[i]) << i;
    EXPECT_FLOAT_EQ(OstrelScene_JitteredViewProj(scene)[i], vp[i]) << "no jitter without temporal upscaling";
  }
  // A point five units ahead lands at depth near / distance.
  const float p[4] = {-4, 2, 3, 1};
  float clip[4] = {};
  // The matrix is row-major and multiplies a column vector, so the translation sits in elements 3,
  // 7, 11 and 15.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) clip[r] += vp[r * 4 + c] * p[c];
  // Clip w is the distance along the view direction, here -(-4) + 1 = 5. Clip z is the near plane,
  // 0.5, for any point, so the depth is 0.5 / 5 = 0.1 and falls with distance.
  EXPECT_NEAR(clip[3], 5.0f, 1e-5f);
  EXPECT_NEAR(clip[2] / clip[3], 0.1f, 1e-6f);

  // A viewport of width 0 is the whole output, in render pixels.
  view.viewport[0] = 10, view.viewport[2] = 0, view.viewport[3] = 100;
  // The width of 0 alone decides: the x of 10 and the height of 100 are ignored, and the 320 by
  // 240 render size is used.
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  EXPECT_EQ(scene->render_viewport[0], 0);
  EXPECT_EQ(scene->render_viewport[2], 320);
  EXPECT_EQ(scene->render_viewport[3], 240);
}

// The near edges round down and the far edges round up, and the size is their difference. For {1,
// 1, 3, 3} at two thirds, 0.67 becomes 0 and 4 * 2 / 3 = 2.67 becomes 3, giving a size of 3.
// Scaling the size by itself would give 2 and lose the last pixel.
TEST(SceneViewport, ScalesToRenderPixelsRoundingOutward) {
  struct Case {
    int32_t in[4];
    int32_t w, h, rw, rh;
    int32_t out[4];
  } cases[] = {
      {{100, 50, 640, 480}, 1920, 1080, 960, 540, {50, 25, 320, 240}},
      {{0, 0, 1920, 1080}, 1920, 1080, 1280, 720, {0, 0, 1280, 720}},
      {{1, 1, 3, 3}, 1920, 1080, 1280, 720, {0, 0, 3, 3}},
      {{5, 7, 11, 13}, 640, 480, 640, 480, {5, 7, 11, 13}},
  };
  for (const Case& c : cases) {
    int32_t out[4];
    OstrelSceneInternal_ScaleViewport(c.in, c.w, c.h, c.rw, c.rh, out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]) << i;
  }
}

TEST_F(SceneCore, QueuesDropPastTheirCapsWarningOncePerFrame) {
  MakeScene();
  const OstrelSceneMesh* cube = Cube();
  OstrelSceneView view = ForwardView();
  // The second pass proves that Begin empties the queues and rearms the once-per-frame warnings;
  // otherwise the counts would carry over and the cleared log would stay without its warnings.
  for (int frame = 0; frame < 2; ++frame) {
    log.Clear();
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
    OstrelSceneMeshInstance instance = InstanceAt(cube, 0, 0, 5);
    for (int i = 0; i < 2050; ++i) OstrelScene_AddMeshInstance(scene, &instance);
    EXPECT_EQ(scene->instance_count, 2048);
    EXPECT_EQ(scene->instances_dropped, 2);
    EXPECT_EQ(log.Count("instance cap (2048) hit; dropping"), 1);

    OstrelSceneMeshInstance no_shadow = instance;
    // Flag value 1 keeps an instance out of the caster queue, and it is turned away before it
    // takes a slot.
    no_shadow.flags = 1;
    OstrelScene_AddShadowCaster(scene, &no_shadow);
    EXPECT_EQ(scene->caster_count, 0) << "an instance that casts no shadow is no caster";
    for (int i = 0; i < 2049; ++i) OstrelScene_AddShadowCaster(scene, &instance);
    EXPECT_EQ(log.Count("shadow-only caster cap (2048) hit; dropping"), 1);

    OstrelScenePointLight light = LightAt(0, 0, 5, 2);
    // Unlike the mesh calls, adding a light reports the drop through its return value, so both
    // calls past the cap return false although only the first is logged.
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(OstrelScene_AddLight(scene, &light));
    EXPECT_FALSE(OstrelScene_AddLight(scene, &light));
    EXPECT_FALSE(OstrelScene_AddLight(scene, &light));
    EXPECT_EQ(log.Count("point-light cap (256) hit; dropping"), 1);

    uint8_t blob[1025] = {};
    // One byte over the limit. This blob, the empty one and the null one below must take no slot.
    OstrelScene_SetFrameUniformData(scene, 1, 0, blob, 1025);
    EXPECT_TRUE(log.Contains("frame uniform blob too large (1025 > 1024)"));
    OstrelScene_SetFrameUniformData(scene, 1, 0, blob, 0);
    OstrelScene_SetFrameUniformData(scene, 1, 0, nullptr, 16);
    // Four of the six fit and two are dropped. The stored count would read 4 even if a rejected
    // blob had taken a slot, so it is the count of exactly two warnings that shows none did.
    for (int i = 0; i < 6; ++i) OstrelScene_SetFrameUniformData(scene, 1, i, blob, 16);
    EXPECT_EQ(scene->blob_count, 4);
    EXPECT_EQ(log.Count("frame uniform cap (4) hit; dropping"), 2) << "uniform blobs warn every time";
  }
  OstrelSceneMeshInstance no_mesh = InstanceAt(nullptr, 0, 0, 0);
  // The loop leaves the instance count at the cap, so a new frame is begun to bring it to 0 before
  // the instance without a mesh is offered.
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelScene_AddMeshInstance(scene, &no_mesh);
  EXPECT_EQ(scene->instance_count, 0);
}

TEST_F(SceneCore, SkyCubeIsPerFrameWhileItsOrientationPersists) {
  MakeScene();
  OstrelTextureDesc cube_desc = {1, 1, 1, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED, 1};
  OstrelTexture* sky = g_sceneGpu->create_texture(&cube_desc, "sky");
  const float turn[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  // Set before Begin on purpose: Begin drops the cube but keeps orientation and exposure, so a
  // caller has to hand over the cube after Begin in every frame that shows a sky.
  OstrelScene_SetSkyCube(scene, sky, turn, 2.0f);
  OstrelSceneView view = ForwardView();
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  EXPECT_EQ(scene->sky_cube, nullptr);
  EXPECT_EQ(scene->sky_orientation[2], 1.0f);
  EXPECT_EQ(scene->sky_exposure, 2.0f);
  g_sceneGpu->destroy_texture(sky);
}

TEST_F(SceneCore, MeshSamplerVariantsReplaceTheBuiltInOnesOrKeepThemOnFailure) {
  MakeScene();
  OstrelSampler* builtin = scene->current_sampler;
  OstrelSamplerDesc desc = {};
  desc.mip_lod_bias = -0.5f;
  OstrelSampler* caller = g_sceneGpu->create_sampler(&desc);
  // The count starts when the failure is armed, so the caller's sampler above is not included. Two
  // variants succeed before the third fails, which checks that a partly built set never replaces
  // the built-in one.
  gpu.FailNth("create_sampler", 3);
  EXPECT_FALSE(OstrelScene_SetMeshSampler(scene, caller));
  EXPECT_TRUE(log.Contains("failed to create temporal mesh sampler variants"));
  EXPECT_EQ(OstrelSceneInternal_MeshSampler(scene), builtin);
  // The armed failure struck once and is spent, so the same request now succeeds; the failed
  // attempt must not have been remembered as the current sampler.
  ASSERT_TRUE(OstrelScene_SetMeshSampler(scene, caller));
  // The scene draws with a sampler derived from the caller's description, not with the caller's
  // object. The caller keeps ownership and destroys its own at the end, after null has brought the
  // built-in one back.
  OstrelSampler* derived = OstrelSceneInternal_MeshSampler(scene);
  ASSERT_NE(derived, builtin);
  EXPECT_FLOAT_EQ(derived->desc.mip_lod_bias, -0.5f) << "mode 0 adds no bias";
  EXPECT_TRUE(OstrelScene_SetMeshSampler(scene, caller));
  EXPECT_EQ(OstrelSceneInternal_MeshSampler(scene), derived) << "the same sampler again changes nothing";
  EXPECT_TRUE(OstrelScene_SetMeshSampler(scene, nullptr));
  EXPECT_EQ(OstrelSceneInternal_MeshSampler(scene), builtin);
  g_sceneGpu->destroy_sampler(caller);
}

TEST_F(SceneCore, FailedModeRebuildFallsBackToModeZeroWithOneWarning) {
  // A scene of one pixel has no render size at half its width.
  MakeScene(1, 1);
  OstrelSceneView view = ForwardView();
  // Mode 4 halves each side, and 1 / 2 truncates to 0, which is no valid render size.
  OstrelSceneTemporal small = {4, 16.0f, 0.5f, 0, 0};
  OstrelScene_SetTemporal(scene, &small);
  EXPECT_EQ(scene->history_reset, 1);
  // Begin succeeds even though the mode cannot be set up: a missing upscaler costs quality, not
  // the frame. The log gets the cause and then the fallback.
  EXPECT_TRUE(OstrelScene_Begin(scene, &view));
  EXPECT_TRUE(log.Contains("failed to configure temporal mode performance"));
  EXPECT_EQ(log.Count("temporal mode performance unavailable; rendering without temporal upscaling"), 1);
  EXPECT_EQ(scene->active_mode, 0);
  EXPECT_EQ(scene->temporal.mode, 0);
  OstrelScene_Destroy(scene);
  scene = nullptr;

  // A rebuild whose targets fail falls back as well, and later frames run
  // without a further word.
  MakeScene(640, 480);
  OstrelSceneTemporal temporal = {2, 16.0f, 0.5f, 0, 0};
  OstrelScene_SetTemporal(scene, &temporal);
  log.Clear();
  // Armed after SetTemporal and still met, because the rebuild happens in Begin. Only the first
  // target fails, so the fallback can make its full-size targets in the same call.
  gpu.FailNth("create_render_target", 1);
  EXPECT_TRUE(OstrelScene_Begin(scene, &view));
  EXPECT_EQ(log.Count("temporal mode quality unavailable; rendering without temporal upscaling"), 1);
  EXPECT_EQ(scene->active_mode, 0);
  int32_t w = 0, h = 0;
  OstrelScene_RenderDims(scene, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  ASSERT_NE(OstrelScene_ColorRt(scene), nullptr);
  log.Clear();
  EXPECT_TRUE(OstrelScene_Begin(scene, &view));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SceneCore, AModeThatFailedStaysOffWhileTheCallerKeepsAskingForIt) {
  // The flight pipeline's order: the configured mode is set before every
  // Begin, the first frame a cut. The upscaler cannot be made (no compute
  // pipeline): one attempt, one failure and one warning, and no later frame
  // releases or rebuilds anything.
  MakeScene(640, 480, 1, 1);
  gpu.FailAlways("create_compute_pipeline");
  log.Clear();
  OstrelSceneView view = ForwardView();
  // Every batch starts with a history reset, as its first frame is a cut. A failed ASSERT inside a
  // lambda leaves only the lambda, so the test itself would go on to the counts below.
  auto frames = [&](int32_t mode, int count) {
    for (int frame = 0; frame < count; ++frame) {
      OstrelSceneTemporal temporal = {mode, 16.0f, 0.5f, frame == 0, 0};
      OstrelScene_SetTemporal(scene, &temporal);
      ASSERT_TRUE(OstrelScene_Begin(scene, &view)) << frame;
      EXPECT_EQ(scene->active_mode, 0) << frame;
    }
  };
  frames(2, 1);
  // Taken after the first frame, so these totals already contain the failed attempt and the
  // fallback. The next batch begins with another cut, which must not trigger a retry either.
  const int targets = gpu.Count("create_render_target"), pipelines = gpu.Count("create_compute_pipeline");
  frames(2, 9);
  EXPECT_EQ(gpu.Count("create_render_target"), targets) << "no target rebuilt after the first frame";
  EXPECT_EQ(gpu.Count("create_compute_pipeline"), pipelines) << "no further upscaler attempt";
  EXPECT_EQ(log.Count("temporal upscaling initialization failed"), 1);
  EXPECT_EQ(log.Count("temporal mode quality unavailable; rendering without temporal upscaling"), 1);

  // Asking for another mode and back tries once more.
  frames(0, 1);
  frames(2, 3);
  EXPECT_EQ(log.Count("temporal upscaling initialization failed"), 2);
  EXPECT_EQ(log.Count("temporal mode quality unavailable; rendering without temporal upscaling"), 2);
  // The device can make pipelines again, but a retry depends on the request changing, not on the
  // device recovering.
  gpu.Allow("create_compute_pipeline");
  frames(2, 1);
  EXPECT_EQ(scene->active_mode, 0) << "still asked for the same mode: still off";
  frames(0, 1);
  // Set by hand because the helper expects the active mode to be 0, and this time the mode must
  // come on.
  OstrelSceneTemporal temporal = {2, 16.0f, 0.5f, 0, 0};
  OstrelScene_SetTemporal(scene, &temporal);
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  EXPECT_EQ(scene->active_mode, 2) << "asked for again once the upscaler can be made";
}

TEST_F(SceneCore, ModeThatCannotRunRendersNativelyWithoutJitterSayingSoOnce) {
  // The real mode functions give the render size and jitter; the mode still
  // cannot run when the upscaler cannot be made (no compute pipeline) or
  // when the scene has no normal target for the temporal prepass.
  struct Case {
    int32_t normal_target;
    const char* fail_always;
    const char* reason;
  } cases[] = {
      {1, "create_compute_pipeline", "FSR 3.1.4 quality initialization failed"},
      {0, nullptr, "temporal velocity rendering is unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    OstrelScene_Destroy(scene);
    MakeScene(640, 480, 1, c.normal_target);
    if (c.fail_always) gpu.FailAlways(c.fail_always);
    log.Clear();
    OstrelSceneView view = ForwardView();
    OstrelSceneTemporal temporal = {2, 16.0f, 0, 0, 0};
    OstrelScene_SetTemporal(scene, &temporal);
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_TRUE(OstrelScene_Begin(scene, &view)) << frame;
      EXPECT_EQ(scene->active_mode, 0);
      EXPECT_EQ(scene->jitter[0], 0.0f);
      EXPECT_EQ(scene->jitter[1], 0.0f);
      // Exact equality is meant: without an active mode the jittered matrix has to be the plain
      // one, not merely close to it.
      for (int i = 0; i < 16; ++i) EXPECT_EQ(OstrelScene_JitteredViewProj(scene)[i], OstrelScene_ViewProj(scene)[i]);
      int32_t w = 0, h = 0;
      OstrelScene_RenderDims(scene, &w, &h);
      EXPECT_EQ(w, 640);
      EXPECT_EQ(h, 480);
    }
    EXPECT_EQ(log.Count(c.reason), 1);
    EXPECT_EQ(log.Count("temporal mode quality unavailable; rendering without temporal upscaling"), 1);
    EXPECT_EQ(scene->fsr.upscaler, nullptr) << "the fallback releases what was made";
    // Lifted so that the next case fails for want of a normal target and not because of the
    // pipeline.
    if (c.fail_always) gpu.Allow(c.fail_always);
  }
}
