// Frame recording over the recording backend: the pass and hook order for
// each kind of frame, the storage step's table map and buffers, and the
// failures that abandon a frame.
#include "ostrel/scene/scene_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ostrel/scene/scene_billboards.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_pbr.h"
#include "ostrel/scene/temporal_upscaler.h"
#include "support/scene_fixture.h"

using namespace vantis_test;

namespace {

// Fixture for recording whole frames. A test makes a scene, calls Begin with the view, adds
// instances or sets a sky, then calls Render() and inspects what the recording gpu captured.
// Whatever is used here without a declaration, such as Cube() and InstanceAt(), comes from the
// support fixture.
class SceneFrame : public SceneLogic {
 protected:
  // Passes each slot's own number as the hook's user pointer, so a recorded "note hook 3"
  // identifies the slot that fired. The hooks belong to the scene, so this has to follow
  // MakeScene().
  void SetHooks() {
    for (int slot = 0; slot < OSTREL_SCENE_HOOK_SLOTS; ++slot)
      OstrelScene_SetPassHook(scene, slot, NoteHook, (void*)(intptr_t)slot);
  }
  // The sequence without markers and debug groups.
  std::vector<std::string> Passes() const {
    std::vector<std::string> out;
    // rfind with position 0 can match only at the start of the line, so it works as a starts-with
    // test. "end_pass" therefore stays in the list, while "pop" is compared whole.
    for (const std::string& line : gpu.Sequence())
      if (line.rfind("marker", 0) != 0 && line.rfind("push", 0) != 0 && line != "pop") out.push_back(line);
    return out;
  }
  // GoogleTest builds a new fixture object for each test, so a change made to this view in one
  // test does not reach the next.
  OstrelSceneView view = ForwardView();
};

}  // namespace

TEST_F(SceneFrame, EmptyFrameRecordsOnlyTheMainPassWithItsHooks) {
  MakeScene(320, 240);
  SetHooks();
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  // Drops whatever was recorded before Render(), so that the sequence, the compute pass count and
  // the first "pass" entry below belong to the frame alone.
  gpu.Clear();
  ASSERT_TRUE(Render());
  // Slots run in the order 3, 0, 1 inside the main pass, 5 inside the overlay pass, and 2 last
  // with a null pass, after every pass has ended. The overlay pass is absent from the next test,
  // which sets only slots 0 to 3.
  const std::vector<std::string> expected = {
      "pass Scene main color",       "note hook 3 pass 320x240", "note hook 0 pass 320x240",
      "note hook 1 pass 320x240",    "end_pass",                 "pass Scene output-resolution overlays",
      "note hook 5 pass 320x240",    "end_pass",                 "note hook 2 null 320x240",
  };
  EXPECT_EQ(Passes(), expected);
  // Without upscaling there is no separate output image: the finished scene is the colour target
  // itself.
  EXPECT_EQ(OstrelScene_SceneRt(scene), OstrelScene_ColorRt(scene));
  EXPECT_EQ(gpu.Count("compute_pass"), 0);
  // The main pass clears colour to the clear colour and depth to 0 (reverse Z).
  const GpuCall* pass = gpu.Find("pass")[0];
  OstrelRenderPassDesc desc;
  std::memcpy(&desc, pass->bytes.data(), sizeof desc);
  EXPECT_TRUE(desc.clear_color && desc.clear_depth);
  EXPECT_EQ(desc.clear_depth_value, 0.0f);
  EXPECT_FLOAT_EQ(desc.clear_color_value[2], 0.03f);
  // No lights: one zeroed point-light entry, and no cluster-light buffer.
  EXPECT_EQ(gpu.BufferNamed("scene.point_lights")->size, 256u);
  EXPECT_EQ(gpu.BufferNamed("scene.cluster_lights"), nullptr);
}

// Records the same cube at one and at four samples. With four, a prepass draws its 36 indices once
// before the forward pass draws them again, while the order of hooks and callback within the
// colour pass stays the same.
TEST_F(SceneFrame, MeshFrameOrderWithAndWithoutMsaa) {
  struct Case {
    int samples;
    std::vector<std::string> passes;
  } cases[] = {
      {1,
       {"pass Scene main color", "note hook 3 pass 160x120", "draw_indexed 36", "note hook 0 pass 160x120",
        "note after meshes", "note hook 1 pass 160x120", "end_pass", "note hook 2 null 160x120"}},
      {4,
       {"pass Scene prepass (depth + normal + velocity)", "draw_indexed 36", "end_pass", "pass Scene forward color",
        "note hook 3 pass 160x120", "draw_indexed 36", "note hook 0 pass 160x120", "note after meshes",
        "note hook 1 pass 160x120", "end_pass", "note hook 2 null 160x120"}},
  };
  for (const Case& c : cases) {
    MakeScene(160, 120, c.samples);
    for (int slot : {0, 1, 2, 3}) OstrelScene_SetPassHook(scene, slot, NoteHook, (void*)(intptr_t)slot);
    const OstrelSceneMesh* cube = Cube();
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
    OstrelSceneMeshInstance instance = InstanceAt(cube, 0, 0, 5);
    OstrelScene_AddMeshInstance(scene, &instance);
    // The callback is a plain function pointer, so the lambda cannot capture anything and reaches
    // the recorder through its static current pointer.
    OstrelScene_SetAfterMeshes(
        scene, [](OstrelCommandBuffer*, OstrelRenderPass*, OstrelRenderTarget*, void*) {
          SceneGpuRecorder::current->Note("after meshes");
        },
        nullptr);
    gpu.Clear();
    ASSERT_TRUE(Render()) << gpu.LastFailure();
    EXPECT_EQ(Passes(), c.passes) << c.samples;
    // The after-meshes callback leaves the render viewport restored.
    ASSERT_EQ(gpu.Count("viewport"), 1);
    // The viewport call's c operand is its width: 160, not the height of 120.
    EXPECT_EQ(gpu.Find("viewport")[0]->c, 160u);
    // The callback is for one frame only.
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
    EXPECT_EQ(scene->after_meshes, nullptr);
    OstrelScene_Destroy(scene);
    scene = nullptr;
  }
}

TEST_F(SceneFrame, InstanceBlockCarriesMatricesTablesAndVariant) {
  MakeScene();
  // The variant counts must be set before Cube(), which builds the mesh from this source.
  cube_source.data.declared_variant_count = 3;
  cube_source.data.variant_rows = 3;
  cube_source.data.variant_materials = 5;
  const OstrelSceneMesh* cube = Cube();
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelSceneComponentTable table = *OstrelScenePbr_IdentityTable();
  table.transforms[0][3] = 2.0f;
  OstrelSceneMeshInstance instance = InstanceAt(cube, 0, 0, 5);
  // Rows run from 0 to 2, so 5 is out of range and falls back to row 2. Five materials round up to
  // a stride of 8, which puts the offset at 2 * 8 = 16.
  instance.variant = 5;
  instance.emissive_strength = 0.25f;
  instance.component_table = &table;
  instance.flags = 2;
  OstrelScene_AddMeshInstance(scene, &instance);
  ASSERT_TRUE(Render());
  // The first argument is the shader stage, 0 for vertex and 1 for fragment, as in the sky test.
  // With a single instance, the last vertex uniform is that instance's block.
  std::vector<uint8_t> bytes = gpu.LastUniform(0, 0);
  ASSERT_EQ(bytes.size(), sizeof(OstrelSceneInstanceBlock));
  OstrelSceneInstanceBlock block;
  std::memcpy(&block, bytes.data(), sizeof block);
  EXPECT_EQ(std::memcmp(block.view_proj, OstrelScene_ViewProj(scene), 64), 0);
  // Matrices are stored by rows with the translation in the fourth column, so element 11 is z, the
  // 5 given to InstanceAt.
  EXPECT_EQ(block.world[11], 5.0f);
  EXPECT_EQ(block.variant_stride, 8u) << "five materials per row: two groups of four";
  EXPECT_EQ(block.variant_offset, 2u * 8u) << "variant 5 of 3 uses the last one";
  // Index 0 is the identity table, so the first table an instance brings gets index 1.
  EXPECT_EQ(block.table_index, 1u);
  EXPECT_EQ(block.receives_shadow, 0u);
  EXPECT_FLOAT_EQ(block.emissive_strength, 0.25f);
  // Equal matrices mean the instance contributes no motion of its own.
  EXPECT_EQ(std::memcmp(block.previous_world, block.world, 64), 0);
}

TEST_F(SceneFrame, StorageSharesTablesByAddressAndGathersLocalLights) {
  MakeScene();
  const OstrelSceneMesh* cube = Cube();
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  // Both tables are copies of the identity, so all three hold the same contents. Three uploaded
  // tables can then come only from telling them apart by address.
  OstrelSceneComponentTable shared = *OstrelScenePbr_IdentityTable(), other = shared;
  // 20 local lights: a count, padding to 16 bytes, then 32-byte entries.
  std::vector<uint8_t> lights(16 + 20 * 32);
  uint32_t count = 20;
  std::memcpy(lights.data(), &count, 4);
  // Marks each entry's first byte with its position plus one, so an entry can be recognised after
  // the upload.
  for (uint32_t i = 0; i < 20; ++i) lights[16 + i * 32] = (uint8_t)(i + 1);
  for (int i = 0; i < 100; ++i) {
    OstrelSceneMeshInstance instance = InstanceAt(cube, 0, 0, 5);
    instance.component_table = &shared;
    // The one use of the third address, and only as a previous table. It checks that previous
    // tables go through the same map as current ones.
    if (i == 50) instance.previous_component_table = &other;
    if (i == 7) instance.local_lights = lights.data();
    // The comma puts both assignments under the if. This instance points at the same lights as
    // number 7 but has them switched off, so it must add no entries: 16 in total, not 32.
    if (i == 8) instance.local_lights = lights.data(), instance.local_lights_off = 1;
    OstrelScene_AddMeshInstance(scene, &instance);
  }
  OstrelSceneMeshInstance plain = InstanceAt(cube, 0, 0, 5);
  OstrelScene_AddMeshInstance(scene, &plain);
  ASSERT_TRUE(Render());
  std::vector<const GpuCall*> uploads = gpu.Find("upload");
  auto upload_of = [&](const std::string& name) -> const GpuCall* {
    // Searches from the end, so the latest upload of a name wins over any recorded earlier.
    for (auto it = uploads.rbegin(); it != uploads.rend(); ++it)
      if ((*it)->name == name) return *it;
    return nullptr;
  };
  ASSERT_NE(upload_of("scene.mesh_tables"), nullptr);
  EXPECT_EQ(upload_of("scene.mesh_tables")->a, 3u * OSTREL_SCENE_TABLE_BYTES) << "identity, shared, other";
  EXPECT_EQ(upload_of("scene.local_lights")->a, 16u * 32u) << "16 of the 20 local lights, once";
  // The last entry kept is number 15, at byte 480, and its mark is 15 + 1 = 16. The upload holds
  // entries only, without the 16-byte header of the source block.
  EXPECT_EQ(upload_of("scene.local_lights")->bytes[15 * 32], 16);
  // Tables are numbered by first use: identity 0, shared 1, other 2.
  EXPECT_EQ(scene->storage.refs[0].table_index, 1u);
  EXPECT_EQ(scene->storage.refs[50].previous_table_index, 2u);
  EXPECT_EQ(scene->storage.refs[7].local_light_count, 16u);
  EXPECT_EQ(scene->storage.refs[8].local_light_count, 0u);
  EXPECT_EQ(OstrelSceneStorage_ShadowTableIndex(scene, 100), 0u) << "identity for an instance without a table";
  EXPECT_EQ(OstrelSceneStorage_ShadowTableIndex(scene, 3), 1u);
  EXPECT_EQ(OstrelSceneStorage_ShadowTableIndex(scene, 2048), 0u) << "past the casters";
  // The map's slot of an address.
  EXPECT_EQ(OstrelSceneStorage_Slot((const void*)(uintptr_t)0x12345678), 716u);
  // Buffers grow by doubling from 256 bytes: 3 tables = 9,696 bytes in 16,384.
  EXPECT_EQ(gpu.BufferNamed("scene.mesh_tables")->size, 16384u);
}

// Three failing frames each report their failure on the command buffer but log one line between
// them. A successful frame re-arms the log, so the next failure brings the count to 2.
TEST_F(SceneFrame, StorageFailureLogsOnceUntilASuccess) {
  MakeScene();
  gpu.FailAlways("upload_buffer_batch");
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
    EXPECT_FALSE(Render());
    EXPECT_EQ(gpu.LastFailure(), "Scene storage preparation failed");
    // An abandoned frame leaves no scene target, so a caller must expect null here.
    EXPECT_EQ(OstrelScene_SceneRt(scene), nullptr);
  }
  EXPECT_EQ(log.Count("scene.dynamic_storage preparation failed"), 1);
  gpu.Allow("upload_buffer_batch");
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  EXPECT_TRUE(Render());
  gpu.FailAlways("upload_buffer_batch");
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  EXPECT_FALSE(Render());
  EXPECT_EQ(log.Count("scene.dynamic_storage preparation failed"), 2);
}

TEST_F(SceneFrame, FailedStepsMarkTheCommandBufferWithTheirMessage) {
  struct Case {
    const char* op;
    bool mesh;
    const char* message;
  } cases[] = {
      {"pass", false, "Scene main pass creation failed"},
      {"create_pipeline", true, "Scene PBR resource preparation failed"},
      {"create_compute_pipeline", true, "Scene clustered-light preparation failed"},
  };
  for (const Case& c : cases) {
    MakeScene();
    const OstrelSceneMesh* cube = Cube();
    // Set after the scene and cube exist, so that setup succeeds and the failure strikes while the
    // frame is being prepared or recorded.
    gpu.FailAlways(c.op);
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
    OstrelSceneMeshInstance instance = InstanceAt(cube, 0, 0, 5);
    if (c.mesh) OstrelScene_AddMeshInstance(scene, &instance);
    EXPECT_FALSE(Render()) << c.op;
    EXPECT_EQ(gpu.LastFailure(), c.message);
    EXPECT_EQ(gpu.Count("pass"), gpu.Count("end_pass")) << "an open pass is ended first";
    // Lifted before the next round, whose setup would otherwise run with this operation still
    // failing.
    gpu.Allow(c.op);
    OstrelScene_Destroy(scene);
    scene = nullptr;
  }
  // An instance whose cull byte is past 2 abandons the frame.
  MakeScene();
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelSceneMeshInstance bad = InstanceAt(meshes[0], 0, 0, 5);
  // Valid cull modes are 0 to 2. The bad value surfaces as a failed Render(), not when the
  // instance is added.
  bad.cull_mode = 3;
  OstrelScene_AddMeshInstance(scene, &bad);
  EXPECT_FALSE(Render());
  EXPECT_EQ(gpu.LastFailure(), "Scene PBR mesh recording failed");
}

TEST_F(SceneFrame, SkyCubeDrawsFirstWithItsRotationAndExposure) {
  MakeScene();
  OstrelTextureDesc cube_desc = {1, 1, 1, OSTREL_TEXTURE_RGBA8, OSTREL_TEXTURE_USAGE_SAMPLED, 1};
  OstrelTexture* sky = g_sceneGpu->create_texture(&cube_desc, "sky");
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelScene_SetSkyCube(scene, sky, nullptr, 0.0f);
  ASSERT_TRUE(Render());
  // Meshes are drawn with draw_indexed and this frame has none, so the single plain draw is the
  // sky.
  ASSERT_EQ(gpu.Count("draw"), 1);
  std::vector<uint8_t> vertex = gpu.LastUniform(0, 0), fragment = gpu.LastUniform(1, 0);
  ASSERT_EQ(vertex.size(), 64u);
  ASSERT_EQ(fragment.size(), 16u);
  float rows[16], exposure;
  std::memcpy(rows, vertex.data(), 64);
  std::memcpy(&exposure, fragment.data(), 4);
  EXPECT_FLOAT_EQ(rows[0], 1.0f);
  EXPECT_FLOAT_EQ(rows[5], 1.0f);
  EXPECT_FLOAT_EQ(rows[12], 1.0f) << "tan of 45 degrees";
  EXPECT_FLOAT_EQ(exposure, 1.0f) << "an exposure of 0 or below draws at 1";
  // Setting a sky does not hand over ownership: the test created the texture and destroys it.
  g_sceneGpu->destroy_texture(sky);

  // A sky whose shaders are missing fails the frame.
  OstrelScene_Destroy(scene);
  // Marked missing before a new scene is made, because the first scene had already loaded its sky
  // shaders in order to draw.
  gpu.missing_shaders.insert("scene_sky_cube.frag");
  MakeScene();
  sky = g_sceneGpu->create_texture(&cube_desc, "sky");
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelScene_SetSkyCube(scene, sky, nullptr, 1.0f);
  EXPECT_FALSE(Render());
  EXPECT_EQ(gpu.LastFailure(), "Scene sky recording failed");
  EXPECT_TRUE(log.Contains("shader load failed: scene_sky_cube.frag"));
  g_sceneGpu->destroy_texture(sky);
}

TEST_F(SceneFrame, PrepareResourcesMakesThePipelinesOfACullMode) {
  MakeScene();
  EXPECT_FALSE(OstrelScene_PrepareResources(scene, 3));
  ASSERT_TRUE(OstrelScene_PrepareResources(scene, 2));
  // The first index is the pipeline kind and the second the cull mode. Preparing mode 2 must also
  // leave the mode 0 pipelines ready.
  for (int kind : {0, 1, 2, 8, 9}) {
    EXPECT_NE(scene->pbr.pipelines[kind][2], nullptr) << kind;
    EXPECT_NE(scene->pbr.pipelines[kind][0], nullptr) << kind;
  }
  EXPECT_NE(scene->billboards.color[0], nullptr);
  EXPECT_NE(scene->clusters.pipeline, nullptr);
  // A single-sample scene's forward kind tests depth for equality without writing it.
  int equal_no_write = 0;
  // Each comparison adds 0 or 1, so this counts the matching pipelines. The check is a lower
  // bound, which lets further pipelines of that sort be added.
  for (const GpuCall* c : gpu.Find("create_pipeline")) equal_no_write += c->c == 3u;
  EXPECT_GE(equal_no_write, 2);
}

// Each instance draws its opaque range, then its alpha-masked range with the
// masked pipelines, then (among the transparent ones) its blend range.
TEST_F(SceneFrame, OpaqueMaskAndBlendRangesDrawWithTheirKinds) {
  for (int samples : {1, 4}) {
    MakeScene(160, 120, samples);
    SceneMeshSource s = CubeMesh();
    s.indices.resize(90);
    // The cube has 24 vertices, so the remainder keeps the 54 added indices within them.
    for (size_t i = 36; i < 90; ++i) s.indices[i] = (uint16_t)(i % 24);
    // Has to follow the resize, since growing a vector can move its storage and leave earlier
    // pointers into it stale.
    s.Bind();
    // Splits the 90 indices into three ranges of 30: opaque from 0, masked from 30 and blended
    // from 60.
    s.data.opaque_count = s.data.mask_start = 30;
    s.data.mask_count = 30;
    s.data.blend_start = 60;
    s.data.blend_count = 30;
    int32_t status = -1;
    OstrelSceneMesh* mesh = OstrelScene_MeshCreate(&command_buffer, &s.data, "ranged", &status);
    ASSERT_NE(mesh, nullptr);
    meshes.push_back(mesh);
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
    OstrelSceneMeshInstance instance = InstanceAt(mesh, 0, 0, 5);
    OstrelScene_AddMeshInstance(scene, &instance);
    gpu.Clear();
    ASSERT_TRUE(Render()) << gpu.LastFailure();
    std::vector<std::pair<uint32_t, uint32_t>> draws;
    std::vector<const void*> pipelines;
    for (const GpuCall& c : gpu.calls) {
      // For an indexed draw, a is the index count and b the first index.
      if (c.op == "draw_indexed") draws.emplace_back(c.a, c.b);
      if (c.op == "bind_pipeline") pipelines.push_back(c.object);
    }
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{30, 0}, {30, 30}, {30, 60}};
    // The prepass leaves out the blend range, so four samples give five draws: two in the prepass,
    // then all three in the forward pass.
    if (samples > 1) expected.insert(expected.begin(), {{30, 0}, {30, 30}});  // the prepass and its masked twin
    EXPECT_EQ(draws, expected) << samples;
    const OstrelScenePbrState& p = scene->pbr;
    // A masked kind is its opaque kind plus 4: 2 and 6 for the prepass, 1 and 5 for multisampled
    // forward, 0 and 4 for single-sampled. Blending uses 9 or 8. The second index is cull mode 0.
    std::vector<const void*> kinds =
        samples > 1 ? std::vector<const void*>{p.pipelines[2][0], p.pipelines[6][0], p.pipelines[1][0],
                                               p.pipelines[5][0], p.pipelines[9][0]}
                    : std::vector<const void*>{p.pipelines[0][0], p.pipelines[4][0], p.pipelines[8][0]};
    // Each pass binds its kind's pipeline once before the loop and again for
    // the first instance; only the changes matter here.
    std::vector<const void*> changes;
    for (const void* pipeline : pipelines)
      if (changes.empty() || changes.back() != pipeline) changes.push_back(pipeline);
    EXPECT_EQ(changes, kinds) << samples;
    OstrelScene_Destroy(scene);
    scene = nullptr;
  }
}

TEST_F(SceneFrame, TemporalFrameUpscalesAfterTheForwardPassAndCopiesABorrowedOutputBeforeDrawingIntoIt) {
  // RGBA16F output: the upscaler writes its history directly, which the
  // scene borrows as its output when neither sharpening nor the debug view
  // asks for a separate image.
  struct Case {
    float sharpness;
    int32_t hook_2;
    // Borrowed means the scene's output is the upscaler's own image. Copied means that image is
    // first copied to fsr.output, so hook 2 does not draw into the history. Both are false with
    // sharpening, which already needs a separate image.
    bool borrowed, copied;
  } cases[] = {{0.0f, 0, true, false}, {0.0f, 1, false, true}, {0.5f, 1, false, false}};
  for (const Case& c : cases) {
    // Labels the cases 0, 10 and 10.5 in a failure message.
    SCOPED_TRACE(c.sharpness + 10.0f * (float)c.hook_2);
    OstrelScene_Destroy(scene);
    MakeScene(192, 108, 1, 1);
    OstrelSceneTemporal temporal = {2, 0.0f, c.sharpness, 0, 0};
    OstrelScene_SetTemporal(scene, &temporal);
    if (c.hook_2) OstrelScene_SetPassHook(scene, 2, NoteHook, (void*)(intptr_t)2);
    // The second frame has history to build on, hence a cleared reset flag and a frame index of 2
    // below. Clearing inside the loop leaves only that frame's calls recorded.
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_TRUE(OstrelScene_Begin(scene, &view));
      ASSERT_EQ(scene->active_mode, 2);
      gpu.Clear();
      ASSERT_TRUE(Render());
    }
    int32_t w = 0, h = 0;
    OstrelScene_RenderDims(scene, &w, &h);
    // Mode 2 renders at two thirds of the output size: 192 gives 128 and 108 gives 72.
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 72);
    EXPECT_EQ(scene->temporal_frame_index, 2u);
    EXPECT_EQ(scene->history_reset, 0);
    // Frame 1's jitter is the Halton (2, 3) point of index 2, less one half.
    EXPECT_FLOAT_EQ(scene->jitter[0], 0.25f - 0.5f);
    // In base 2 the index 2 is written 10, mirrored to 0.01, or 1/4. In base 3 it is 2, mirrored
    // to 0.2, or 2/3. Less one half, the jitter is -0.25 and about 0.167.
    EXPECT_FLOAT_EQ(scene->jitter[1], 2.0f / 3.0f - 0.5f);
    std::vector<std::string> passes = Passes();
    ASSERT_GE(passes.size(), 2u);
    // A single-sample frame has no prepass otherwise; the upscaler needs one for its velocity and
    // depth.
    EXPECT_EQ(passes[0], "pass Scene prepass (depth + normal + velocity)");
    OstrelRenderPassDesc prepass;
    std::memcpy(&prepass, gpu.Find("pass")[0]->bytes.data(), sizeof prepass);
    EXPECT_EQ(prepass.extra_color_target_count, 2u) << "velocity and the upscaler's depth";
    EXPECT_GT(gpu.Count("compute_pass"), 0) << "the upscale runs as compute passes";
    OstrelRenderTarget* output = OstrelScene_SceneRt(scene);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->width, 192);
    EXPECT_EQ(output->height, 108);
    // Together with the next check, this shows the output is exactly one of the two images, never
    // a third.
    EXPECT_EQ(output == scene->fsr.output, !c.borrowed);
    EXPECT_EQ(output == OstrelTemporalUpscaler_OutputTarget(scene->fsr.upscaler), c.borrowed);
    EXPECT_EQ(std::count(passes.begin(), passes.end(), "pass Materialize FSR internal history"), c.copied ? 1 : 0);
  }
}
