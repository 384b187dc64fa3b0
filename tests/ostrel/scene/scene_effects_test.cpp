// Ambient occlusion and motion blur over the recording backend, through the
// scene's frame: the sizes of their targets and tiles, the blocks they push,
// the passes a frame records with each effect on and none with it off, the
// SSAO debug view, and their failures.
#include "ostrel/scene/scene_post.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ostrel/scene/scene_billboards.h"
#include "ostrel/scene/scene_frame.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_pbr.h"
#include "ostrel/scene/scene_temporal.h"
#include "ostrel/scene/temporal_upscaler.h"
#include "support/scene_fixture.h"

using namespace vantis_test;

namespace {

OstrelScenePost Ssao(int32_t quality) {
  OstrelScenePost post = {};
  post.quality = quality;
  post.intensity = 1.0f;
  post.radius_view = 0.5f;
  post.bias_view = 0.02f;
  post.min_screen_frac = 0.01f;
  post.max_screen_frac = 0.1f;
  post.sample_jitter = 0.75f;
  return post;
}

OstrelScenePost Blur(int32_t quality) {
  OstrelScenePost post = {};
  post.motion_blur_quality = quality;
  post.shutter_scale = 0.5f;
  post.camera_blur = 1;
  return post;
}

class SceneEffects : public SceneLogic {
 protected:
  // A scene with a cube queued and the resources made for cull mode 0.
  void Start(const OstrelScenePost& post, int32_t width = 320, int32_t height = 240) {
    ASSERT_NE(MakeScene(width, height, 1, 1), nullptr);
    OstrelScene_SetPost(scene, &post);
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
    ASSERT_TRUE(OstrelScene_PrepareResources(scene, 0)) << gpu.LastFailure();
    cube = Cube();
  }
  // Begins a frame with the cube, a motion context and (optionally) a turned camera.
  void Frame(int motion = 1, bool turned = false) {
    OstrelSceneView v = view;
    if (turned) v.rotation[0] = 0.9986295f, v.rotation[2] = 0.0523360f;  // 6 degrees about y
    ASSERT_TRUE(OstrelScene_Begin(scene, &v));
    OstrelSceneMeshInstance instance = InstanceAt(cube, 0, 0, 5);
    instance.previous_world[3] = -0.5f;
    OstrelScene_AddMeshInstance(scene, &instance);
    float previous[16];
    std::memcpy(previous, OstrelScene_ViewProj(scene), sizeof previous);
    previous[3] += 0.1f;
    OstrelScene_SetMotionContext(scene, previous, motion);
    gpu.Clear();
  }
  // Passes and compute passes in order, by name.
  std::vector<std::string> Passes() const {
    std::vector<std::string> out;
    for (const GpuCall& c : gpu.calls)
      if (c.op == "pass" || c.op == "compute_pass") out.push_back(c.name);
    return out;
  }
  // The uniform bytes pushed to a fragment slot inside the named pass.
  std::vector<uint8_t> UniformIn(const std::string& pass, uint32_t slot) const {
    bool inside = false;
    std::vector<uint8_t> found;
    for (const GpuCall& c : gpu.calls) {
      if (c.op == "pass" || c.op == "compute_pass") inside = c.name == pass;
      if (inside && c.op == "bind_uniform" && c.stage == 1 && c.slot == slot) found = c.bytes;
      if (inside && c.op == "bind_compute_uniform" && c.slot == slot) found = c.bytes;
    }
    return found;
  }
  template <typename T>
  T As(const std::vector<uint8_t>& bytes) {
    T value;
    EXPECT_EQ(bytes.size(), sizeof value);
    std::memset(&value, 0, sizeof value);
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
    return value;
  }
  // The object bound by `op` at `slot` inside the named pass (the last such bind).
  const void* BoundIn(const std::string& pass, const std::string& op, uint32_t slot) const {
    bool inside = false;
    const void* found = nullptr;
    for (const GpuCall& c : gpu.calls) {
      if (c.op == "pass" || c.op == "compute_pass") inside = c.name == pass;
      if (inside && c.op == op && c.slot == slot) found = c.object;
    }
    return found;
  }
  // The passes from the first motion-blur pass on (after the upscaler's own).
  std::vector<std::string> PassesFromBlur() const {
    std::vector<std::string> all = Passes(), out;
    for (const std::string& name : all)
      if (!out.empty() || name.rfind("Motion blur", 0) == 0 || name == "Materialize FSR internal history")
        out.push_back(name);
    return out;
  }
  const GpuCall* PassNamed(const std::string& name) const {
    for (const GpuCall& c : gpu.calls)
      if ((c.op == "pass" || c.op == "compute_pass") && c.name == name) return &c;
    return nullptr;
  }

  OstrelSceneView view = ForwardView();
  const OstrelSceneMesh* cube = nullptr;
};

}  // namespace

TEST(ScenePostSizes, VisibilityIsHalfSizeAndTilesAre32PixelsPer2160Lines) {
  int32_t w = 0, h = 0;
  OstrelScenePost_VisibilitySize(1921, 1081, &w, &h);
  EXPECT_EQ(w, 961);
  EXPECT_EQ(h, 541);
  EXPECT_EQ(OstrelScenePost_TileSize(2160), 32);
  EXPECT_EQ(OstrelScenePost_TileSize(1080), 16);
  EXPECT_EQ(OstrelScenePost_TileSize(720), 11);
  EXPECT_EQ(OstrelScenePost_TileSize(1), 1);
  const float* noise = OstrelScenePost_Noise();
  EXPECT_FLOAT_EQ(noise[0], 0.5436872f);
  EXPECT_FLOAT_EQ(noise[31], 0.0918303f);
}

// The targets as made for a 1,921 x 1,081 scene: half-size visibility, the
// velocity at render size, tiles over the grid.
TEST_F(SceneEffects, TargetsFollowTheRenderAndOutputSizes) {
  OstrelScenePost post = Ssao(2);
  post.motion_blur_quality = 2;
  Start(post, 1921, 1081);
  const OstrelScenePostState& p = scene->post;
  ASSERT_NE(p.visibility, nullptr);
  EXPECT_EQ(p.visibility->width, 961);
  EXPECT_EQ(p.visibility->height, 541);
  EXPECT_EQ(p.visibility->format, 9) << "RG8";
  EXPECT_EQ(p.velocity->width, 1921);
  EXPECT_EQ(p.velocity->format, 14) << "RG16F";
  EXPECT_EQ(p.tile_size, 17) << "ceil(32 x 1081 / 2160)";
  EXPECT_EQ(p.tiles_x, 113);
  EXPECT_EQ(p.tiles_y, 64);
  EXPECT_EQ(p.tile->width, 113);
  EXPECT_EQ(p.motion_blur->width, 1921);
  OstrelScene_Destroy(scene);

  Start(Blur(2), 1920, 1080);
  EXPECT_EQ(scene->post.tile_size, 16);
  EXPECT_EQ(scene->post.tiles_x, 120);
  EXPECT_EQ(scene->post.tiles_y, 68);
  EXPECT_EQ(gpu.Count("fatal"), 0);
}

// An effect switched off by its setting costs nothing: the frame records
// exactly the passes of a frame without a post record.
TEST_F(SceneEffects, EffectsSwitchedOffRecordNoPasses) {
  Start(OstrelScenePost{});
  Frame();
  ASSERT_TRUE(Render()) << gpu.LastFailure();
  const std::vector<std::string> plain = Passes();
  EXPECT_EQ(plain, (std::vector<std::string>{"Scene main color"}));
  OstrelScenePost off[4] = {Ssao(0), Ssao(2), Blur(0), {}};
  off[1].intensity = 0;  // quality without intensity
  off[3] = Ssao(0);
  off[3].motion_blur_quality = 0;
  off[3].camera_blur = 1;
  off[3].velocity_view = 1;
  for (const OstrelScenePost& post : off) {
    OstrelScene_SetPost(scene, &post);
    Frame();
    ASSERT_TRUE(Render()) << gpu.LastFailure();
    EXPECT_EQ(Passes(), plain);
    EXPECT_EQ(gpu.Count("create_render_target"), 0);
  }
  EXPECT_EQ(scene->post.visibility, nullptr);
  EXPECT_EQ(scene->post.motion_blur, nullptr);
}

// Ambient occlusion: prepass, evaluate with the shadow in the screen slots,
// the two blurs (low-quality ones for quality 1), then the forward pass
// reading the visibility texture.
TEST_F(SceneEffects, AmbientOcclusionPassesAndBlocks) {
  for (int32_t quality : {1, 2}) {
    Start(Ssao(quality));
    OstrelSceneDirectionalShadow shadow = {};
    shadow.enabled = 1;
    shadow.direction[1] = -1;
    shadow.atlas_size = 1024;
    shadow.cascade_count = 1;
    shadow.max_distance = 30;
    OstrelScene_SetDirectionalShadow(scene, &shadow);
    Frame();
    OstrelScene_SetDirectionalShadow(scene, &shadow);
    ASSERT_TRUE(Render()) << gpu.LastFailure();
    const char* h = quality == 1 ? "SSAO low blur horizontal" : "SSAO blur horizontal";
    const char* v = quality == 1 ? "SSAO low blur vertical" : "SSAO blur vertical";
    EXPECT_EQ(Passes(), (std::vector<std::string>{"Directional shadows", "Scene prepass (depth + normal + velocity)",
                                                  "AO and directional shadow evaluate", h, v, "Scene forward color"}));
    const OstrelScenePostState& p = scene->post;
    EXPECT_EQ(PassNamed("AO and directional shadow evaluate")->object, p.visibility);
    EXPECT_EQ(PassNamed(h)->object, p.visibility_blur);
    EXPECT_EQ(PassNamed(v)->object, p.visibility) << "the result stays in scene.visibility";

    OstrelSceneSsaoBlock block = As<OstrelSceneSsaoBlock>(UniformIn("AO and directional shadow evaluate", 0));
    EXPECT_FLOAT_EQ(block.tan_half_x, 1.0f);
    EXPECT_FLOAT_EQ(block.near_plane, 0.1f);
    EXPECT_FLOAT_EQ(block.radius_view, 0.5f);
    EXPECT_FLOAT_EQ(block.bias_view, 0.02f);
    EXPECT_FLOAT_EQ(block.one, 1.0f);
    EXPECT_FLOAT_EQ(block.low_quality, quality == 1 ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(block.max_screen_frac, 0.1f);
    EXPECT_FLOAT_EQ(block.sample_jitter, 0.75f);
    EXPECT_FLOAT_EQ(block.rotation[0][0], 1.0f);
    EXPECT_FLOAT_EQ(block.rotation[2][2], 1.0f);
    std::vector<uint8_t> screen_shadow = UniformIn("AO and directional shadow evaluate", 1);
    ASSERT_EQ(screen_shadow.size(), 640u);
    EXPECT_NE(std::vector<uint8_t>(640, 0), screen_shadow) << "shadows active: the real block";

    OstrelSceneSsaoBlurBlock across = As<OstrelSceneSsaoBlurBlock>(UniformIn(h, 0));
    OstrelSceneSsaoBlurBlock down = As<OstrelSceneSsaoBlurBlock>(UniformIn(v, 0));
    EXPECT_FLOAT_EQ(across.step[0], 1.0f / 160);
    EXPECT_FLOAT_EQ(across.step[1], 0);
    EXPECT_FLOAT_EQ(down.step[0], 0);
    EXPECT_FLOAT_EQ(down.step[1], 1.0f / 120);
    EXPECT_FLOAT_EQ(down.near_plane, 0.1f);
    EXPECT_FLOAT_EQ(down.scale[0], 2.0f / 160);
    EXPECT_FLOAT_EQ(down.scale[1], 2.0f / 120);

    // The forward pass reads the visibility texture at sampler 4, and the
    // kind-1 instance block takes the sun's shadow from it.
    bool bound = false;
    for (const GpuCall* c : gpu.Find("bind_texture")) bound |= c->slot == 4 && c->object == p.visibility;
    EXPECT_TRUE(bound);
    OstrelSceneInstanceBlock instance = As<OstrelSceneInstanceBlock>(gpu.LastUniform(0, 0));
    EXPECT_EQ(instance.screen_shadow, 1u);
    OstrelScene_Destroy(scene);
    scene = nullptr;
  }
}

// The SSAO debug view is a user setting, and a frame with it on
// succeeds: the visibility texture is drawn over the frame output. The
// evaluation sees no shadow while the mesh passes keep theirs. Without the
// view's shader the frame still succeeds and draws nothing more.
TEST_F(SceneEffects, SsaoDebugViewDrawsTheVisibilityAndTheFrameSucceeds) {
  for (int missing = 0; missing <= 1; ++missing) {
    if (missing) gpu.missing_shaders = {"scene_ssao_debug.frag"};
    OstrelScenePost post = Ssao(2);
    post.debug_viz = 1;
    Start(post);
    OstrelSceneDirectionalShadow shadow = {};
    shadow.enabled = 1;
    shadow.direction[1] = -1;
    shadow.atlas_size = 1024;
    shadow.cascade_count = 1;
    shadow.max_distance = 30;
    for (int frame = 0; frame < 2; ++frame) {
      Frame();
      OstrelScene_SetDirectionalShadow(scene, &shadow);
      ASSERT_TRUE(Render()) << gpu.LastFailure();
      EXPECT_EQ(OstrelScene_SceneRt(scene), scene->color) << "the frame has its output";
      const GpuCall* view_pass = PassNamed("SSAO visualization");
      if (missing) {
        EXPECT_EQ(view_pass, nullptr);
      } else {
        ASSERT_NE(view_pass, nullptr);
        EXPECT_EQ(view_pass->object, scene->color);
        EXPECT_EQ(Passes().back(), "SSAO visualization");
      }
      EXPECT_EQ(UniformIn("AO and directional shadow evaluate", 1), std::vector<uint8_t>(640, 0))
          << "the evaluation sees shadows as off";
      EXPECT_NE(UniformIn("Scene forward color", 1), std::vector<uint8_t>(640, 0)) << "the meshes keep them";
    }
    EXPECT_EQ(log.Count("SSAO visualization unavailable"), missing) << "said once";
    OstrelScene_Destroy(scene);
    scene = nullptr;
  }
}

// Motion blur with motion vectors and history: the velocity prepass (with
// the camera fill when the camera turned), then after the forward pass the
// tile passes (quality 2) and the reconstruction, whose output becomes the
// frame's; hook 1 draws sharp in a pass of its own over the blurred image.
TEST_F(SceneEffects, MotionBlurPassesBlocksAndFrameOutput) {
  const float s = 240.0f / 2160;
  for (int32_t quality : {1, 2}) {
    Start(Blur(quality));
    OstrelScene_SetPassHook(scene, 1, NoteHook, (void*)(intptr_t)1);
    for (int turned = 0; turned <= 1; ++turned) {
      Frame(1, turned != 0);
      ASSERT_TRUE(Render()) << gpu.LastFailure();
      std::vector<std::string> expected = {"Scene prepass (depth + normal + velocity)", "Scene forward color"};
      if (quality == 2) expected.insert(expected.end(), {"Motion blur TileMax", "Motion blur NeighborMax"});
      expected.insert(expected.end(), {"Motion blur reconstruct", "Scene sharp overlays after motion blur"});
      EXPECT_EQ(Passes(), expected) << quality;
      const OstrelScenePostState& p = scene->post;
      EXPECT_EQ(OstrelScene_SceneRt(scene), p.motion_blur);
      OstrelRenderPassDesc prepass;
      std::memcpy(&prepass, PassNamed("Scene prepass (depth + normal + velocity)")->bytes.data(), sizeof prepass);
      ASSERT_EQ(prepass.extra_color_target_count, 1);
      int fills = 0;
      for (const std::string& line : gpu.Sequence()) fills += line == "marker Motion blur camera velocity";
      EXPECT_EQ(fills, turned) << "the fill runs only when the camera turned";
      // The prepass draws the velocity kind with the previous matrices.
      OstrelSceneInstanceBlock instance = {};
      for (const GpuCall& c : gpu.calls) {
        if (c.op == "pass" && c.name != "Scene prepass (depth + normal + velocity)") break;
        if (c.op == "bind_uniform" && c.stage == 0 && c.a == sizeof instance) std::memcpy(&instance, c.bytes.data(), sizeof instance);
      }
      EXPECT_EQ(instance.motion, 1u) << "camera blur on";
      EXPECT_FLOAT_EQ(instance.previous_world[3], -0.5f);

      OstrelSceneMbReconstructBlock block = As<OstrelSceneMbReconstructBlock>(UniformIn("Motion blur reconstruct", 0));
      EXPECT_FLOAT_EQ(block.shutter_scale, 0.5f);
      EXPECT_FLOAT_EQ(block.tile_radius, quality == 2 ? 24.0f : 16 * s);
      EXPECT_FLOAT_EQ(block.max_radius, quality == 2 ? 96 * s : 32 * s);
      EXPECT_EQ(block.simple, quality == 2 ? 0u : 1u);
      EXPECT_FLOAT_EQ(block.output_width, 320);
      EXPECT_EQ(block.velocity_width, 320);
      EXPECT_EQ(block.velocity_height, 240);
      EXPECT_EQ(block.direct, 0u);
      if (quality == 2) {
        const std::vector<uint8_t> bytes = UniformIn("Motion blur TileMax", 0);
        ASSERT_EQ(bytes.size(), 16u);
        int32_t tiles[4];
        std::memcpy(tiles, bytes.data(), sizeof tiles);
        EXPECT_EQ(tiles[0], 320);
        EXPECT_EQ(tiles[2], 4) << "ceil(32 x 240 / 2160)";
        const GpuCall* dispatch = gpu.Find("dispatch").back();
        EXPECT_EQ(dispatch->a, 80u);
        EXPECT_EQ(dispatch->b, 60u);
        EXPECT_EQ(PassNamed("Motion blur TileMax")->object, p.tile);
      }
      bool hooked = false;
      for (const std::string& line : gpu.Sequence()) hooked |= line.rfind("note hook 1 pass", 0) == 0;
      EXPECT_TRUE(hooked);
    }
    OstrelScene_Destroy(scene);
    scene = nullptr;
  }
}

// Without history, with the velocity view on, or with a shutter of 0 the
// blur is not resolved; the velocity view draws in the forward pass. Called
// directly, a shutter of 0 is passed through unchanged and still reconstructs.
TEST_F(SceneEffects, MotionBlurWithoutResolveAndAZeroShutter) {
  OstrelScenePost post = Blur(1);
  Start(post);
  Frame(0);
  ASSERT_TRUE(Render()) << gpu.LastFailure();
  EXPECT_EQ(Passes(), (std::vector<std::string>{"Scene prepass (depth + normal + velocity)", "Scene forward color"}));
  OstrelRenderPassDesc prepass;
  std::memcpy(&prepass, PassNamed("Scene prepass (depth + normal + velocity)")->bytes.data(), sizeof prepass);
  EXPECT_EQ(prepass.extra_color_target_count, 0) << "no motion this frame: no velocity target";
  EXPECT_EQ(OstrelScene_SceneRt(scene), scene->color);

  post.velocity_view = 1;
  OstrelScene_SetPost(scene, &post);
  Frame(1);
  ASSERT_TRUE(Render()) << gpu.LastFailure();
  EXPECT_EQ(Passes().size(), 2u);
  std::vector<uint8_t> viz = UniformIn("Scene forward color", 0);
  ASSERT_EQ(viz.size(), 16u);
  float scale;
  std::memcpy(&scale, viz.data(), sizeof scale);
  EXPECT_FLOAT_EQ(scale, 20.0f);

  post.velocity_view = 0;
  post.shutter_scale = 0;
  OstrelScene_SetPost(scene, &post);
  Frame(1);
  ASSERT_TRUE(Render());
  EXPECT_EQ(Passes().size(), 2u) << "a zero shutter leaves the frame unblurred";
  gpu.Clear();
  ASSERT_TRUE(OstrelScenePost_MbResolve(scene, &command_buffer, scene->color, scene->post.velocity, 0));
  EXPECT_FLOAT_EQ(As<OstrelSceneMbReconstructBlock>(UniformIn("Motion blur reconstruct", 0)).shutter_scale, 0.0f);
}

// A stage whose resources cannot be made says so once and fails every frame
// that asks for it; a change of the direct upscaler-motion field releases
// the post resources; the noise texture's failures are fatal.
TEST_F(SceneEffects, FailuresReleaseAndTheNoiseTexture) {
  // A scene made without the normal target cannot evaluate occlusion.
  MakeScene();
  const OstrelScenePost ao = Ssao(2);
  OstrelScene_SetPost(scene, &ao);
  cube = Cube();
  Frame();
  EXPECT_FALSE(Render());
  EXPECT_EQ(gpu.LastFailure(), "Scene SSAO resource preparation failed");
  OstrelScene_Destroy(scene);

  gpu.missing_shaders = {"scene_ssao.frag"};
  MakeScene(320, 240, 1, 1);
  OstrelScenePost post = Ssao(2);
  OstrelScene_SetPost(scene, &post);
  cube = Cube();
  for (int frame = 0; frame < 2; ++frame) {
    Frame();
    EXPECT_FALSE(Render());
    EXPECT_EQ(gpu.LastFailure(), "Scene SSAO resource preparation failed");
  }
  EXPECT_EQ(log.Count("SSAO initialization failed"), 1);
  EXPECT_EQ(OstrelScene_SceneRt(scene), nullptr);
  OstrelScene_Destroy(scene);

  gpu.missing_shaders.clear();
  Start(Blur(2));
  size_t live = gpu.Live();
  scene->history_reset = 0;
  post = Blur(2);
  post.direct_upscaler_motion = 1;
  OstrelScene_SetPost(scene, &post);
  EXPECT_LT(gpu.Live(), live) << "released";
  EXPECT_EQ(scene->post.motion_blur, nullptr);
  EXPECT_EQ(scene->history_reset, 1);
  OstrelScene_Destroy(scene);

  for (const char* op : {"create_texture", "upload_textures"}) {
    MakeScene(320, 240, 1, 1);
    OstrelScene_SetPost(scene, &post);
    gpu.Clear();
    gpu.FailNth(op, 1);
    EXPECT_TRUE(OstrelScenePost_EnsureMb(scene)) << "the blur itself does not need the noise to be made";
    const std::vector<const GpuCall*> fatal = gpu.Find("fatal");
    ASSERT_EQ(fatal.size(), 1u) << op;
    EXPECT_EQ(fatal[0]->name, std::string(op) == "create_texture" ? "SSAO noise texture creation"
                                                                   : "SSAO noise texture upload");
    OstrelScene_Destroy(scene);
  }
  scene = nullptr;
}

// In a prepass that writes motion vectors, the overlay billboards with
// previous corners draw their velocity (in runs of one texture) and hook 4
// runs after them; billboards without previous corners are not drawn there.
TEST_F(SceneEffects, BillboardVelocityAndThePrepassHookJoinTheVelocityPrepass) {
  Start(Blur(1));
  OstrelScene_SetPassHook(scene, 4, NoteHook, (void*)(intptr_t)4);
  Frame();
  OstrelSceneBillboard b = {};
  b.texture = OstrelSceneInternal_WhiteTexture();
  b.stage = 1;
  const float corners[4][3] = {{-1, -1, 4}, {1, -1, 4}, {1, 1, 4}, {-1, 1, 4}};
  std::memcpy(b.corners, corners, sizeof corners);
  float previous[4][3];
  std::memcpy(previous, corners, sizeof previous);
  for (auto& corner : previous) corner[0] -= 0.5f;
  OstrelScene_AddBillboard(scene, &b);  // still: no previous corners
  b.previous_corners = previous;
  OstrelScene_AddBillboard(scene, &b);
  OstrelScene_AddBillboard(scene, &b);
  ASSERT_TRUE(Render()) << gpu.LastFailure();
  std::vector<std::string> prepass;
  bool inside = false;
  for (const GpuCall& c : gpu.calls) {
    if (c.op == "pass") inside = c.name == "Scene prepass (depth + normal + velocity)";
    if (!inside) continue;
    if (c.op == "marker" || c.op == "note") prepass.push_back(c.name);
    if (c.op == "draw") prepass.push_back("draw " + std::to_string(c.a) + " from " + std::to_string(c.b));
    if (c.op == "bind_pipeline" && c.object == scene->billboards.velocity_pipelines[0]) prepass.push_back("velocity");
    if (c.op == "bind_uniform" && c.stage == 0 && c.a == 208) {
      float flag;
      std::memcpy(&flag, c.bytes.data() + 192, sizeof flag);
      prepass.push_back("block " + std::to_string((int)flag));
    }
  }
  EXPECT_EQ(prepass, (std::vector<std::string>{"Billboard and game velocity", "velocity", "block 1", "draw 24 from 12",
                                               "Game hook: prepass", "hook 4 pass 320x240"}));
}

// Motion blur in a temporal frame (quality mode, 192 x 108 drawn at 128 x 72):
// after the upscale the blur takes the upscaler's motion, rebuilt at output
// size from its dilated depth and motion into "scene.mb_temporal_velocity"
// (with TileMax in the same compute pass when tiled), or, with direct
// upscaler motion, its retained motion as it is (tiled straight from it).
// The reconstruction blurs the upscaled image into "scene.motion_blur",
// which becomes the frame output. The velocity view draws into a copy of
// the borrowed output instead.
TEST_F(SceneEffects, TemporalFrameBlursTheUpscaledImageWithTheUpscalersMotion) {
  const std::string rebuild = "Motion blur reconstruct temporal velocity";
  const std::string rebuild_tiles = "Motion blur reconstruct velocity + TileMax";
  const std::string direct_tiles = "Motion blur direct FSR TileMax";
  const std::string view_pass = "Motion blur temporal velocity visualization";
  struct Case {
    int32_t quality, direct, view;
    std::vector<std::string> passes;
  } cases[] = {
      {1, 0, 0, {rebuild, "Motion blur reconstruct"}},
      {2, 0, 0, {rebuild_tiles, "Motion blur NeighborMax", "Motion blur reconstruct"}},
      {1, 1, 0, {"Motion blur reconstruct"}},
      {2, 1, 0, {direct_tiles, "Motion blur NeighborMax", "Motion blur reconstruct"}},
      {1, 0, 1, {rebuild, "Materialize FSR internal history", view_pass}},
      {2, 1, 1, {direct_tiles, "Materialize FSR internal history", view_pass}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality * 100 + c.direct * 10 + c.view);
    ASSERT_NE(MakeScene(192, 108, 1, 1), nullptr);
    cube = Cube();
    OstrelScenePost post = Blur(c.quality);
    post.direct_upscaler_motion = c.direct;
    post.velocity_view = c.view;
    OstrelScene_SetPost(scene, &post);
    OstrelSceneTemporal temporal = {2, 0.0f, 0.0f, 0, 0};
    OstrelScene_SetTemporal(scene, &temporal);
    for (int frame = 0; frame < 2; ++frame) {
      Frame();
      ASSERT_TRUE(Render()) << gpu.LastFailure();
    }
    ASSERT_EQ(scene->active_mode, 2);
    EXPECT_EQ(PassesFromBlur(), c.passes);
    const OstrelScenePostState& p = scene->post;
    OstrelTemporalUpscaler* upscaler = scene->fsr.upscaler;
    OstrelTexture* retained = OstrelTemporalUpscaler_RetainedDilatedMotionVectors(upscaler);
    EXPECT_EQ(p.direct_motion_in_use, c.direct);
    EXPECT_EQ(retained != nullptr, c.direct != 0) << "retained motion only when the blur reads it";
    EXPECT_EQ(p.temporal_velocity_target != nullptr, c.direct == 0) << "rebuilt velocity only without it";
    OstrelTexture* velocity = c.direct ? retained : p.temporal_velocity_target;
    ASSERT_NE(velocity, nullptr);
    if (!c.direct) {
      EXPECT_EQ(p.temporal_velocity_target->width, 192);
      EXPECT_EQ(p.temporal_velocity_target->height, 108);
      EXPECT_EQ(p.temporal_velocity_target->format, 14) << "RG16F";
      EXPECT_TRUE(p.temporal_velocity_target->usage & OSTREL_TEXTURE_USAGE_COMPUTE_WRITE);
    }
    // The inputs are the upscaler's results of this frame.
    OstrelTexture* depth = OstrelTemporalUpscaler_DilatedDepth(upscaler);
    OstrelTexture* motion = OstrelTemporalUpscaler_DilatedMotionVectors(upscaler);
    ASSERT_NE(depth, nullptr);
    if (c.quality == 1 && !c.direct) {
      EXPECT_EQ(PassNamed(rebuild)->object, p.temporal_velocity_target);
      EXPECT_EQ(BoundIn(rebuild, "bind_texture", 0), depth);
      EXPECT_EQ(BoundIn(rebuild, "bind_texture", 1), motion);
      OstrelSceneMbTemporalVelocityBlock block = As<OstrelSceneMbTemporalVelocityBlock>(UniformIn(rebuild, 0));
      EXPECT_FLOAT_EQ(block.inv_render_width, 1.0f / 128);
      EXPECT_FLOAT_EQ(block.inv_render_height, 1.0f / 72);
      EXPECT_EQ(block.same_size, 0.0f);
    }
    // Tiles of ceil(32 x 108 / 2160) = 2 pixels: 96 x 54 of them.
    if (c.quality == 2 && !c.direct) {
      const GpuCall* pass = PassNamed(rebuild_tiles);
      EXPECT_EQ(pass->object, p.temporal_velocity_target);
      EXPECT_EQ(pass->b, 2u) << "velocity and tiles written";
      EXPECT_EQ(BoundIn(rebuild_tiles, "bind_compute_texture", 0), depth);
      EXPECT_EQ(BoundIn(rebuild_tiles, "bind_compute_texture", 1), motion);
      OstrelSceneMbTemporalTileBlock block = As<OstrelSceneMbTemporalTileBlock>(UniformIn(rebuild_tiles, 0));
      EXPECT_FLOAT_EQ(block.inv_render_width, 1.0f / 128);
      EXPECT_EQ(block.output_width, 192);
      EXPECT_EQ(block.output_height, 108);
      EXPECT_EQ(block.same_size, 0);
      EXPECT_EQ(block.tile_size, 2);
    }
    if (c.quality == 2 && c.direct) {
      EXPECT_EQ(PassNamed(direct_tiles)->object, p.tile);
      EXPECT_EQ(BoundIn(direct_tiles, "bind_compute_storage_texture", 0), retained);
      OstrelSceneMbFsrTileBlock block = As<OstrelSceneMbFsrTileBlock>(UniformIn(direct_tiles, 0));
      EXPECT_EQ(block.render_width, 128);
      EXPECT_EQ(block.render_height, 72);
      EXPECT_EQ(block.output_width, 192);
      EXPECT_EQ(block.output_height, 108);
      EXPECT_EQ(block.tile_size, 2);
    }
    if (c.quality == 2) {
      const std::string tiles = c.direct ? direct_tiles : rebuild_tiles;
      bool seen = false;
      for (const GpuCall& call : gpu.calls) {
        if (call.op == "compute_pass") seen = call.name == tiles;
        if (seen && call.op == "dispatch") {
          EXPECT_TRUE(call.a == 96u && call.b == 54u) << call.a << "x" << call.b;
        }
      }
    }
    if (c.view) {
      // The view draws into the scene's own copy of the upscaled image.
      EXPECT_EQ(PassNamed(view_pass)->object, scene->fsr.output);
      EXPECT_EQ(OstrelScene_SceneRt(scene), scene->fsr.output);
      EXPECT_EQ(BoundIn(view_pass, "bind_texture", 0), velocity);
      OstrelSceneMbVisualizeBlock block = As<OstrelSceneMbVisualizeBlock>(UniformIn(view_pass, 0));
      EXPECT_FLOAT_EQ(block.scale, 20.0f);
      EXPECT_EQ(block.render_resolution, c.direct);
      EXPECT_EQ(block.width, c.direct ? 128 : 192);
      EXPECT_EQ(block.height, c.direct ? 72 : 108);
    } else {
      const std::string resolve = "Motion blur reconstruct";
      EXPECT_EQ(PassNamed(resolve)->object, p.motion_blur);
      EXPECT_EQ(OstrelScene_SceneRt(scene), p.motion_blur) << "the blurred image is the frame output";
      EXPECT_EQ(scene->fsr.output_borrowed, 0);
      EXPECT_EQ(BoundIn(resolve, "bind_texture", 0), OstrelTemporalUpscaler_OutputTarget(upscaler))
          << "the upscaled image is blurred";
      EXPECT_EQ(BoundIn(resolve, "bind_texture", 1), velocity);
      OstrelSceneMbReconstructBlock block = As<OstrelSceneMbReconstructBlock>(UniformIn(resolve, 0));
      EXPECT_FLOAT_EQ(block.output_width, 192);
      EXPECT_EQ(block.velocity_width, c.direct ? 128 : 192);
      EXPECT_EQ(block.direct, (uint32_t)c.direct);
      EXPECT_EQ(block.direct_simple, (uint32_t)(c.direct && c.quality == 1));
    }
    OstrelScene_Destroy(scene);
    scene = nullptr;
  }
}

// A camera cut drops the upscaler's retained motion (the next frame's
// dispatch makes it again), and the scene reports the upscaler's profile
// only while it has one.
TEST_F(SceneEffects, CameraCutDropsTheRetainedMotionAndTheProfileComesFromTheUpscaler) {
  ASSERT_NE(MakeScene(192, 108, 1, 1), nullptr);
  cube = Cube();
  OstrelScenePost post = Blur(2);
  post.direct_upscaler_motion = 1;
  OstrelScene_SetPost(scene, &post);
  OstrelTemporalProfileInfo info = {};
  EXPECT_FALSE(OstrelScene_GetTemporalProfileInfo(nullptr, &info));
  EXPECT_FALSE(OstrelScene_GetTemporalProfileInfo(scene, &info)) << "no upscaler yet";
  OstrelSceneTemporal temporal = {2, 0.0f, 0.0f, 0, 0};
  OstrelScene_SetTemporal(scene, &temporal);
  Frame();
  ASSERT_TRUE(Render()) << gpu.LastFailure();
  OstrelTemporalUpscaler* upscaler = scene->fsr.upscaler;
  ASSERT_NE(OstrelTemporalUpscaler_RetainedDilatedMotionVectors(upscaler), nullptr);
  EXPECT_EQ(scene->post.direct_motion_in_use, 1);

  OstrelScene_SetMotionContext(scene, nullptr, 1);
  EXPECT_EQ(OstrelTemporalUpscaler_RetainedDilatedMotionVectors(upscaler), nullptr) << "the cut drops it";
  EXPECT_EQ(scene->post.direct_motion_in_use, 0);
  EXPECT_EQ(scene->post.tilemax_done, 0);

  ASSERT_TRUE(OstrelScene_GetTemporalProfileInfo(scene, &info));
  OstrelTemporalProfileInfo direct = {};
  ASSERT_TRUE(OstrelTemporalUpscaler_GetProfileInfo(upscaler, &direct));
  ASSERT_NE(info.profile_name, nullptr);
  EXPECT_STREQ(info.profile_name, direct.profile_name);
  EXPECT_EQ(info.creation_attempts, direct.creation_attempts);
  EXPECT_GE(info.creation_attempts, 1);
  EXPECT_EQ(info.uses_direct_history, OstrelTemporalUpscaler_UsesDirectHistory(upscaler));

  OstrelScene_SetTemporal(scene, nullptr);
  Frame();
  ASSERT_TRUE(Render()) << gpu.LastFailure();
  EXPECT_FALSE(OstrelScene_GetTemporalProfileInfo(scene, &info)) << "mode 0 frees the upscaler";
}

// While temporal upscaling is active the blur needs its temporal pipelines:
// without the rebuild's shader the stage is off and says so once.
TEST_F(SceneEffects, TemporalBlurWithoutItsShaderFailsItsFramesSayingSoOnce) {
  gpu.missing_shaders = {"scene_mb_temporal_velocity.frag"};
  ASSERT_NE(MakeScene(192, 108, 1, 1), nullptr);
  cube = Cube();
  const OstrelScenePost post = Blur(1);
  OstrelScene_SetPost(scene, &post);
  OstrelSceneTemporal temporal = {2, 0.0f, 0.0f, 0, 0};
  OstrelScene_SetTemporal(scene, &temporal);
  for (int frame = 0; frame < 2; ++frame) {
    Frame();
    EXPECT_FALSE(Render());
    EXPECT_EQ(gpu.LastFailure(), "Scene motion-blur resource preparation failed");
  }
  EXPECT_EQ(log.Count("motion-blur initialization failed"), 1);
}
