// DOS sprites: the queue's pipelines, its cap and its order, backdrops as
// sky quads and the sprite requests of a craft list placed, scaled and given
// their bitmap set as the DOS engine would blit them, all on the recording
// backend; the request tests build their bitmap atlases through the asset
// cache on lavapipe. One frame is drawn on lavapipe and read back.
#include "remaster/dos/dos_sprites.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_rotscale.h"
#include "ostrel/draw2d/runtime_atlas.h"
#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_billboards.h"
#include "ostrel/scene/scene_frame.h"
#include "port/present/render_assets.h"
#include "port/present/render_dos_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/assets/dos_images.h"
#include "remaster/assets/flight_set_fixture.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "remaster/core/render_math.h"
#include "remaster/dos/dos_craft.h"
#include "remaster/dos/dos_draw.h"
#include "support/dos_shape.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"
#include "support/scene_gpu_recorder.h"

namespace {

using vantis_test::FlightSet;
using vantis_test::SceneGpuRecorder;

OstrelRenderPass* Pass() {
  static char pass[64];
  return reinterpret_cast<OstrelRenderPass*>(pass);
}

OstrelCommandBuffer* FakeCb() {
  static OstrelCommandBuffer cb;
  return &cb;
}

// A remap source of kind 4: colour code i -> palette index base + i.
std::vector<uint8_t> Remap(uint8_t base) {
  std::vector<uint8_t> r(16);
  for (int i = 0; i < 16; ++i) r[i] = (uint8_t)(base + i);
  return r;
}

// A backdrop billboard whose corners are the four given directions.
OstrelSceneBillboard Billboard(float depth) {
  OstrelSceneBillboard b = {};
  const float corners[4][3] = {{1, 1, depth}, {-1, 1, depth}, {-1, -1, depth}, {1, -1, depth}};
  const float uv[4][2] = {{0.5f, 0}, {0, 0}, {0, 0.25f}, {0.5f, 0.25f}};
  std::memcpy(b.corners, corners, sizeof corners);
  std::memcpy(b.uv, uv, sizeof uv);
  return b;
}

class DosSprites : public ::testing::Test {
 protected:
  void SetUp() override {
    KsDosSprites_Shutdown();
    remap_source.kind = KS_ASSET_FLIGHT_DATA;
    remap_source.data = remap.data();
    remap_source.size = remap.size();
    page.texture = reinterpret_cast<OstrelTexture*>(&fake_texture);
    page.width = 64, page.height = 32;
    for (int i = 0; i < 4; ++i) view.view_proj[5 * i] = 1.0f;
    // A 640 x 480 output of the 320 x 200 DOS frame: 2 x 2.4 output pixels
    // a DOS pixel.
    view.scene.viewport[2] = 640, view.scene.viewport[3] = 480;
    view.layout_scale[0] = 2.0f, view.layout_scale[1] = 2.4f;
  }
  void TearDown() override {
    KsDosSprites_Shutdown();
    KsDosDraw_Shutdown();
  }
  bool Sky(float depth = 1.0f) {
    const OstrelSceneBillboard b = Billboard(depth);
    return KsDosSprites_Backdrop(&view, &page, rect, &remap_source, &b);
  }

  SceneGpuRecorder gpu;
  std::vector<uint8_t> remap = Remap(100);
  KsRenderAssetSource remap_source = {};
  OstrelRuntimeAtlasPage page = {};
  uint64_t fake_texture = 0;
  const float rect[4] = {2, 4, 8, 6};
  KsRenderView view = {};
};

TEST_F(DosSprites, PipelinesAreMadeOncePerSampleCount) {
  gpu.missing_shaders.insert("dos_sprite.frag");
  EXPECT_FALSE(KsDosSprites_Begin(1)) << "no fragment shader";
  EXPECT_EQ(gpu.Count("create_pipeline"), 0);
  gpu.missing_shaders.clear();
  ASSERT_TRUE(KsDosSprites_Begin(1));
  const std::vector<const vantis_test::GpuCall*> shaders = gpu.Find("create_shader");
  ASSERT_EQ(shaders.size(), 3u) << "the vertex shader is kept, the fragment one made again";
  EXPECT_EQ(shaders[0]->name, "dos_sprite.vert");
  EXPECT_EQ(shaders[2]->name, "dos_sprite.frag");
  EXPECT_EQ(shaders[2]->a, 2u) << "page and palette samplers";
  EXPECT_EQ(shaders[2]->b, 1u) << "one uniform block";
  EXPECT_EQ(gpu.Count("create_sampler"), 1);
  const std::vector<const vantis_test::GpuCall*> pipelines = gpu.Find("create_pipeline");
  ASSERT_EQ(pipelines.size(), 2u);
  for (const auto* p : pipelines) {
    EXPECT_EQ(p->c, 5u) << "greater-or-equal depth test, no depth writes";
    EXPECT_EQ(p->a, 0u) << "no culling";
    EXPECT_EQ(p->name, "18/0") << "one RGBA16F target";
  }
  OstrelBlendState world, sky;
  std::memcpy(&world, pipelines[0]->bytes.data(), sizeof world);
  std::memcpy(&sky, pipelines[1]->bytes.data(), sizeof sky);
  EXPECT_EQ(world.enabled, 0);
  EXPECT_EQ(sky.enabled, 1);
  EXPECT_EQ(sky.src_color, 1);
  EXPECT_EQ(sky.dst_color, 7);
  EXPECT_EQ(sky.src_alpha, 1);
  EXPECT_EQ(sky.dst_alpha, 7);

  ASSERT_TRUE(KsDosSprites_Begin(1));
  EXPECT_EQ(gpu.Count("create_pipeline"), 2) << "kept for the same sample count";
  ASSERT_TRUE(KsDosSprites_Begin(4));
  EXPECT_EQ(gpu.Count("create_pipeline"), 4);
  EXPECT_EQ(gpu.Find("create_pipeline")[3]->b, 4u);
  // A failed rebuild of either pipeline keeps the pair in use.
  gpu.FailNth("create_pipeline", 2);
  EXPECT_FALSE(KsDosSprites_Begin(8));
  EXPECT_TRUE(KsDosSprites_Begin(4));
  gpu.FailNth("create_pipeline", 1);
  EXPECT_FALSE(KsDosSprites_Begin(2));
  EXPECT_TRUE(KsDosSprites_Begin(4));
  EXPECT_EQ(gpu.Count("create_pipeline"), 7);
  KsDosSprites_Shutdown();
  EXPECT_EQ(gpu.Live(), 0u);
}

TEST_F(DosSprites, BackdropsAreSkyQuadsAtInfinity) {
  ASSERT_TRUE(KsDosSprites_Begin(1));
  // Rows 0, 1 and 3 of the view-projection, with a translation that a
  // direction at infinity must not pick up.
  const float m[16] = {2, 0, 0, 50, 0, 3, 0, 60, 0, 0, 1, 70, 0, 0, 4, 80};
  std::memcpy(view.view_proj, m, sizeof m);
  ASSERT_TRUE(Sky(2.0f));
  ASSERT_EQ(KsDosSprites_Count(), 1u);
  const KsDosSprite& s = KsDosSprites_Queue()[0];
  EXPECT_EQ(s.page, page.texture);
  EXPECT_EQ(s.sky, 1);
  EXPECT_EQ(s.depth, 0.0f);
  EXPECT_EQ(s.first_vertex, 0u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.uniform.remap[i], 100.0f + i);
  EXPECT_EQ(s.uniform.rect[0], 2.0f);
  EXPECT_EQ(s.uniform.rect[1], 4.0f);
  EXPECT_EQ(s.uniform.rect[2], 9.0f) << "inclusive";
  EXPECT_EQ(s.uniform.rect[3], 9.0f);
  EXPECT_EQ(s.uniform.sky, 1.0f);
  const float grid[4] = {2.0f, 2.4f, 0.0f, 0.0f};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(s.uniform.grid[k], grid[k]) << "the DOS pixel grid, " << k;
  const KsDosSpriteVertex* v = KsDosSprites_Vertices();
  // Corner order A, B, C, A, C, D. The billboard (+-1, +-1) reaches a texel
  // past the 8 x 6 frame on every side: an eighth of its width across, a
  // sixth of its height along, its texture coordinates with it.
  const float xs[6] = {2.5f, -2.5f, -2.5f, 2.5f, -2.5f, 2.5f}, ys[6] = {4, 4, -4, 4, -4, -4};
  // The billboard's rows run up its face, the DOS images' rows down the
  // screen: each corner takes the row coordinate of the corner across.
  const float left = -0.0625f, right = 0.5625f, top = -0.25f / 6.0f, bottom = 0.25f + 0.25f / 6.0f;
  const float us[6] = {right, left, left, right, left, right}, vs[6] = {bottom, bottom, top, bottom, top, top};
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(v[k].clip[0], xs[k]) << k;
    EXPECT_FLOAT_EQ(v[k].clip[1], ys[k]) << k;
    EXPECT_EQ(v[k].clip[2], 0.0f) << k;
    EXPECT_EQ(v[k].clip[3], 8.0f) << k;
    EXPECT_FLOAT_EQ(v[k].uv[0], us[k]) << k;
    EXPECT_FLOAT_EQ(v[k].uv[1], vs[k]) << k;
  }

  // Drawn only in the sky sweep: pipeline, vertex buffer and palette once,
  // then per sprite its page, its uniform and six vertices.
  ASSERT_TRUE(KsDosDraw_PrepareResources(1));
  ASSERT_TRUE(Sky());
  ASSERT_TRUE(KsDosSprites_Upload(FakeCb()));
  gpu.Clear();
  KsDosSprites_Draw(Pass(), false);
  EXPECT_EQ(gpu.Count("draw"), 0) << "no world sprites";
  gpu.Clear();
  KsDosSprites_Draw(Pass(), true);
  ASSERT_EQ(gpu.Count("draw"), 2);
  std::vector<std::string> ops;
  for (const auto& c : gpu.calls) ops.push_back(c.op + (c.op == "bind_texture" ? std::to_string(c.slot) : ""));
  const std::vector<std::string> expected = {"bind_pipeline", "bind_vertex", "bind_texture1", "bind_texture0",
                                             "bind_uniform",  "draw",        "bind_texture0", "bind_uniform",
                                             "draw"};
  EXPECT_EQ(ops, expected);
  EXPECT_EQ(gpu.Find("bind_texture")[0]->object, KsDosDraw_Palette());
  EXPECT_EQ(gpu.Find("bind_texture")[1]->object, page.texture);
  EXPECT_EQ(gpu.Find("bind_uniform")[0]->stage, 1);
  EXPECT_EQ(gpu.Find("bind_uniform")[0]->a, (uint32_t)sizeof(KsDosSpriteUniform));
  EXPECT_EQ(gpu.Find("draw")[1]->b, 6u) << "the second quad's first vertex";
  EXPECT_EQ(gpu.Find("draw")[1]->a, 6u);
}

TEST_F(DosSprites, TheQueueHoldsAtMost46144Sprites) {
  ASSERT_TRUE(KsDosSprites_Begin(1));
  ASSERT_TRUE(KsDosSprites_Upload(FakeCb())) << "an empty queue uploads nothing";
  EXPECT_EQ(gpu.Count("create_buffer"), 0);
  for (uint32_t i = 0; i < KS_DOS_SPRITE_CAPACITY; ++i) ASSERT_TRUE(Sky()) << i;
  EXPECT_FALSE(Sky()) << "the 46,145th sprite";
  ASSERT_EQ(KsDosSprites_Count(), KS_DOS_SPRITE_CAPACITY);
  ASSERT_TRUE(KsDosSprites_Upload(FakeCb()));
  const std::vector<const vantis_test::GpuCall*> buffers = gpu.Find("create_buffer");
  ASSERT_EQ(buffers.size(), 1u);
  EXPECT_EQ(buffers[0]->name, "ks.dos.sprites");
  EXPECT_GE(buffers[0]->a, 6u * KS_DOS_SPRITE_CAPACITY * 24u);
  EXPECT_EQ(buffers[0]->b, (uint32_t)OSTREL_BUFFER_USAGE_VERTEX);
  const std::vector<const vantis_test::GpuCall*> uploads = gpu.Find("upload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0]->a, 144u * KS_DOS_SPRITE_CAPACITY);
  EXPECT_EQ(uploads[0]->b, 0u);
  for (uint32_t i = 0; i < KS_DOS_SPRITE_CAPACITY; i += 997)
    EXPECT_EQ(KsDosSprites_Queue()[i].sequence, i) << "sky sprites stay in queue order";

  // The next frame starts empty and keeps the buffer while it is big enough.
  ASSERT_TRUE(KsDosSprites_Begin(1));
  EXPECT_EQ(KsDosSprites_Count(), 0u);
  ASSERT_TRUE(Sky());
  ASSERT_TRUE(KsDosSprites_Upload(FakeCb()));
  EXPECT_EQ(gpu.Count("create_buffer"), 1);
  // A failed upload or buffer creation fails the frame.
  gpu.FailNth("upload_buffer", 1);
  EXPECT_FALSE(KsDosSprites_Upload(FakeCb()));
  KsDosSprites_Shutdown();
  ASSERT_TRUE(KsDosSprites_Begin(1));
  ASSERT_TRUE(Sky());
  gpu.FailNth("create_buffer", 1);
  EXPECT_FALSE(KsDosSprites_Upload(FakeCb()));
}

// ---- Sprite requests over bitmap atlases built by the asset cache ----

// Corner j (A, B, C, D) of a w x h frame on a world sprite's quad (vertices
// A, B, C, A, C, D), which reaches `reach` texels past the frame on every
// side: clip x, clip y, u and v, taken along the quad's top and left edges.
std::array<float, 4> FrameCorner(const KsDosSpriteVertex* v, int j, float w, float h, float reach) {
  const float s = ((j == 1 || j == 2 ? w : 0.0f) + reach) / (w + 2.0f * reach);
  const float t = ((j >= 2 ? h : 0.0f) + reach) / (h + 2.0f * reach);
  const KsDosSpriteVertex &a = v[0], &b = v[1], &d = v[5];
  return {a.clip[0] + s * (b.clip[0] - a.clip[0]) + t * (d.clip[0] - a.clip[0]),
          a.clip[1] + s * (b.clip[1] - a.clip[1]) + t * (d.clip[1] - a.clip[1]),
          a.uv[0] + s * (b.uv[0] - a.uv[0]) + t * (d.uv[0] - a.uv[0]),
          a.uv[1] + s * (b.uv[1] - a.uv[1]) + t * (d.uv[1] - a.uv[1])};
}

enum : uint32_t { kMain = 5, kBoth = 6, kAltOnly = 7, kNoRemap = 8, kNoBitmaps = 9, kShortRemap = 10, kHalves = 11 };

// The bitmap sets of a DOS mission on lavapipe: bitmap models (kind 8) and
// alternate blocks (kind 1) built into atlases by the asset cache.
class DosSpriteAssets : public vantis_test::OstrelRunning {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(64, 64); }
  void SetUp() override {
    OstrelRunning::SetUp();
    KsDosSprites_Shutdown();
    set.reset(new FlightSet(94));
    ASSERT_TRUE(settings.Load(""));

    // Main frames: 0 is 4 x 3 (x -2..1, y 1..-1), 1 is 2 x 2. Alternate
    // frame 0 is 6 x 1, so that the set in use shows in a quad's width.
    // Frame 2 in the installations' form, its rows running down from y -2
    // to 2, each row its own code.
    main_frames = {vantis_test::DosSpriteImage(-2, 1, 1, -1, 0, {{1, 2, 3, 4}, {5, 5, 5, 5}, {6, 0, 0, 6}}),
                   vantis_test::DosSpriteImage(0, 0, 1, -1, 0, {{1, 1}, {1, 1}}),
                   vantis_test::DosSpriteImage(-3, -2, 3, 2, 0,
                                               {std::vector<uint8_t>(7, 1), std::vector<uint8_t>(7, 2),
                                                std::vector<uint8_t>(7, 3), std::vector<uint8_t>(7, 4),
                                                std::vector<uint8_t>(7, 5)})};
    std::vector<uint8_t> alternate = vantis_test::DosBitmapSet({vantis_test::DosSpriteImage(-3, 0, 2, 0, 0, {{7}})});
    const uint64_t model = Model();
    const uint64_t alt = Register(KS_ASSET_IMAGE, "dos/alternate/6", alternate);
    const uint64_t alt7 = Register(KS_ASSET_IMAGE, "dos/alternate/7", alternate);
    Bind(kMain, model, 0, Register(KS_ASSET_FLIGHT_DATA, "dos/remap/5", Remap(100)));
    Bind(kBoth, model, alt, Register(KS_ASSET_FLIGHT_DATA, "dos/remap/6", Remap(120)));
    Bind(kAltOnly, 0, alt7, Register(KS_ASSET_FLIGHT_DATA, "dos/remap/7", Remap(140)));
    Bind(kNoRemap, model, 0, 0);
    Bind(kNoBitmaps, 0, 0, Register(KS_ASSET_FLIGHT_DATA, "dos/remap/9", Remap(160)));
    std::vector<uint8_t> short_remap(15, 1);
    Bind(kShortRemap, model, 0, Register(KS_ASSET_FLIGHT_DATA, "dos/remap/10", short_remap));
    // Slot 11: a 16 x 8 frame, its left half code 1, its right half the
    // transparent code 2, drawn in the frame test with slot 5's remap.
    std::vector<std::vector<uint8_t>> rows(8, std::vector<uint8_t>(16, 2));
    for (auto& row : rows)
      for (int x = 0; x < 8; ++x) row[x] = 1;
    const std::vector<uint8_t> halves =
        vantis_test::DosBitmapSet({vantis_test::DosSpriteImage(-8, 4, 7, -3, 2, rows)});
    Bind(kHalves, Register(KS_ASSET_IMAGE, "dos/alternate/11", halves), 0, set->set->bindings[kMain].dos_remap,
         60000);
    std::vector<uint8_t> table(780, 0);
    table[779] = 39;
    set->set->dos_materials = Register(KS_ASSET_DOS_MATERIALS, "dos/materials", table);

    snapshot->edition_code = 94;
    snapshot->resource_set = set->handle;
    KsAssetBuildState state = KS_ASSETS_BUILDING;
    for (int i = 0; i < 4 && state == KS_ASSETS_BUILDING; ++i) state = KsAssetCache_Frame(snapshot.get());
    ASSERT_EQ(state, KS_ASSETS_READY);
    main_atlas = KsAssetCache_Image(model);
    alt_atlas = KsAssetCache_Image(alt);
    ASSERT_NE(main_atlas, nullptr);
    ASSERT_NE(alt_atlas, nullptr);
    ASSERT_NE(KsAssetCache_Image(alt7), nullptr);

    // The DOS camera: a 320 x 200 screen centred at (160, 100), shown in a
    // 640 x 480 output (2 and 2.4 output pixels a DOS pixel).
    KsRenderCamera& c = snapshot->camera;
    c.viewport_width = 320, c.viewport_height = 200;
    c.centre_x = 160, c.centre_y = 100;
    c.aspect = 59578;
    c.projection_scale = 256;
    c.screen_width = 320, c.screen_height = 200;
    view.scene.viewport[2] = 640, view.scene.viewport[3] = 480;
    view.layout_scale[0] = 2.0f, view.layout_scale[1] = 2.4f;
    view.scene.near_plane = 1.0f;
  }
  void TearDown() override {
    KsDosSprites_Shutdown();
    KsDosDraw_Shutdown();
    KsAssetCache_Shutdown();
    set.reset();
    OstrelRunning::TearDown();
  }
  uint64_t Register(KsRenderAssetKind kind, const char* name, const std::vector<uint8_t>& bytes) {
    const uint64_t h = KsRenderAssets_RegisterBytes(kind, 0, name, 94, bytes.data(), bytes.size());
    KsRenderAssets_Retain(h);
    set->set->handles[set->set->handle_count++] = h;
    return h;
  }
  // The main frames as a normalised bitmap model.
  uint64_t Model() {
    raw.clear();
    for (const auto& f : main_frames) {
      offsets.push_back((uint16_t)raw.size());
      raw.insert(raw.end(), f.begin(), f.end());
    }
    KsDosModel m = {};
    m.extra_count = (uint16_t)offsets.size();
    m.extra_words = offsets.data();
    m.raw = raw.data();
    m.raw_size = raw.size();
    return Register(KS_ASSET_DOS_MODEL, "dos/bitmaps/5", std::vector<uint8_t>((uint8_t*)&m, (uint8_t*)&m + sizeof m));
  }
  void Bind(uint32_t slot, uint64_t image, uint64_t alternate, uint64_t remap, uint32_t size = 600) {
    KsRenderTypeBinding& b = set->set->bindings[slot];
    b.image = image, b.dos_alternate = alternate, b.dos_remap = remap, b.size_words = size;
  }
  void Size(uint32_t slot, uint32_t size) { set->set->bindings[slot].size_words = size; }
  // One request of slot kHalves's frame (its left half code 1, remapped to
  // palette index 101, green) at (x, 0, z), drawn on the GPU into a black
  // scene of width x height output pixels that shows the 320 x 200 DOS
  // screen as the flight does, read back into `image`.
  void DrawHalves(int width, int height, uint16_t parameter, float x, float z, vantis_test::HalfImage* image) {
    snapshot->dos_palette[101] = 0xFF00FF00u;
    OstrelSceneDesc desc = {width, height, OSTREL_TEXTURE_RGBA16F, 0, 1, 0, 0, 0};
    OstrelScene* scene = OstrelScene_Create(&desc);
    ASSERT_NE(scene, nullptr);
    const float black[4] = {0, 0, 0, 1};
    OstrelScene_SetClearColor(scene, black);
    view.scene.rotation[0] = 1.0f;
    view.scene.half_angle_x = view.scene.half_angle_y = 0.7853982f;
    view.scene.viewport[2] = width, view.scene.viewport[3] = height;
    KsRenderLayout layout;
    ASSERT_TRUE(KsRenderMath_Layout(320.0f, 200.0f, (float)width, (float)height, &layout));
    view.layout_scale[0] = layout.scale_x, view.layout_scale[1] = layout.scale_y;
    OstrelScene_ComputeViewProj(&view.scene, view.view_proj);
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    ASSERT_NE(cb, nullptr);
    ASSERT_TRUE(OstrelScene_Begin(scene, &view.scene));
    ASSERT_TRUE(KsDosDraw_Begin(cb, snapshot.get(), &view, OstrelScene_SampleCount(scene)));
    ASSERT_TRUE(KsDosSprites_Begin(OstrelScene_SampleCount(scene)));
    ASSERT_TRUE(Request(kHalves, 0, parameter, x, 0.0f, z));
    ASSERT_EQ(KsDosSprites_Count(), 1u);
    ASSERT_TRUE(KsDosSprites_Upload(cb));
    OstrelScene_SetPassHook(
        scene, 0,
        [](OstrelCommandBuffer*, OstrelRenderPass* pass, int32_t, int32_t, void*) { KsDosSprites_Draw(pass, false); },
        nullptr);
    ASSERT_TRUE(OstrelScene_Render(scene, cb)) << cb->failure_reason;
    ASSERT_TRUE(Ostrel_SubmitCommandBuffer(cb));
    *image = vantis_test::ReadHalfTarget(OstrelScene_SceneRt(scene), width, height);
    ASSERT_EQ(image->width, width);
    KsDosSprites_Shutdown();
    KsDosDraw_Shutdown();
    OstrelScene_Destroy(scene);
    OstrelSceneInternal_ReleaseSharedTextures();
  }
  // One request of frame `frame` of `slot`.
  bool Request(uint32_t slot, uint32_t frame, uint16_t parameter, float x, float y, float z, float angle = 0.0f) {
    list->bitmap_count = 1;
    list->bitmaps[0] = {(uint16_t)(0x8000 | slot << 8 | frame), parameter, 0, 0, {x, y, z}, angle};
    return KsDosSprites_Effects(snapshot.get(), &view, list.get());
  }

  vantis_test::RemasterSettings settings;
  std::unique_ptr<FlightSet> set;
  std::vector<std::vector<uint8_t>> main_frames;
  std::vector<uint8_t> raw;
  std::vector<uint16_t> offsets;
  const OstrelRuntimeAtlas* main_atlas = nullptr;
  const OstrelRuntimeAtlas* alt_atlas = nullptr;
  std::unique_ptr<KsRenderSnapshot> snapshot{new KsRenderSnapshot()};
  std::unique_ptr<KsDosCraftList> list{new KsDosCraftList()};
  KsRenderView view = {};
};

// The same on the recording backend once the atlases exist.
class DosSpriteRequests : public DosSpriteAssets {
 protected:
  void SetUp() override {
    DosSpriteAssets::SetUp();
    gpu.reset(new SceneGpuRecorder());
    ASSERT_TRUE(KsDosSprites_Begin(1));
  }
  void TearDown() override {
    KsDosSprites_Shutdown();
    KsDosDraw_Shutdown();
    gpu.reset();
    DosSpriteAssets::TearDown();
  }
  // The last queued quad's scale: its top edge in DOS pixels per frame pixel
  // x 256, less the DOS pixel the quad reaches past the frame on each side.
  float Scale(uint32_t width) const {
    const KsDosSpriteVertex* v = KsDosSprites_Vertices() + 6 * (KsDosSprites_Count() - 1);
    return ((v[1].clip[0] - v[0].clip[0]) * 320.0f / 2.0f - 2.0f) * 256.0f / (float)width;
  }
  OstrelTexture* Page(const OstrelRuntimeAtlas* atlas, int32_t frame) const {
    return atlas->pages[atlas->atlas.pages[frame]].texture;
  }
  std::unique_ptr<SceneGpuRecorder> gpu;
};

TEST_F(DosSpriteRequests, TheApparentSizeChoosesBitmapSetAndScale) {
  const struct {
    const char* what;
    uint32_t slot, size;
    uint16_t parameter;
    float z;
    bool alternate;
    float scale;
  } cases[] = {
      // h = 3000 >> 8 = 11, f = (600 / 11) x 64 >> 8 = 13.
      {"small, with alternates", kBoth, 600, 64, 3000.0f, true, 26.0f},
      {"small, main only", kMain, 600, 64, 3000.0f, false, 13.0f},
      {"at 128, main set", kBoth, 128, 256, 300.0f, false, 128.0f},
      {"near: capped at 1024", kMain, 60000, 255, 256.0f, false, 1024.0f},
      {"near, alternates only", kAltOnly, 60000, 255, 256.0f, true, 2048.0f},
      {"own size", kMain, 256, 256, 300.0f, false, 256.0f},
      // z >= 2^24: h = ((z >> 8) mod 65536) | 0xFF00 = 65280, f = 1.
      {"far beyond 2^24", kMain, 65280, 256, 33554432.0f, false, 1.0f},
      // z >= 2^31: h = 65535.
      {"farther than 2^31", kMain, 65535, 512, 4.0e9f, false, 2.0f},
  };
  uint32_t queued = 0;
  for (const auto& c : cases) {
    Size(c.slot, c.size);
    ASSERT_TRUE(Request(c.slot, 0, c.parameter, 0.0f, 0.0f, c.z)) << c.what;
    ASSERT_EQ(KsDosSprites_Count(), ++queued) << c.what;
    const KsDosSprite& s = KsDosSprites_Queue()[queued - 1];
    const OstrelRuntimeAtlas* atlas = c.alternate ? alt_atlas : main_atlas;
    if (c.slot == kAltOnly) atlas = KsAssetCache_Image(set->set->bindings[kAltOnly].dos_alternate);
    EXPECT_EQ(s.page, Page(atlas, 0)) << c.what;
    EXPECT_NEAR(Scale(c.alternate ? 6 : 4), c.scale, 0.01f * c.scale) << c.what;
    EXPECT_EQ(s.depth, c.z) << c.what;
    EXPECT_EQ(s.sky, 0) << c.what;
    const float remap0 = c.slot == kMain ? 100.0f : c.slot == kBoth ? 120.0f : 140.0f;
    EXPECT_EQ(s.uniform.remap[3], remap0 + 3) << c.what;
  }
}

TEST_F(DosSpriteRequests, SkippedAndRefusedRequests) {
  const struct {
    const char* what;
    uint32_t slot, frame, size;
    uint16_t parameter;
    float x, z;
    bool result;
  } cases[] = {
      {"at depth 0", kMain, 0, 600, 256, 0.0f, 0.0f, true},
      {"behind the camera", kMain, 0, 600, 256, 0.0f, -50.0f, true},
      {"depth not a number", kMain, 0, 600, 256, 0.0f, NAN, true},
      {"zero size, main only", kMain, 0, 10, 1, 0.0f, 300.0f, true},
      {"zero size, with alternates", kBoth, 0, 10, 1, 0.0f, 300.0f, true},
      {"frame not in the atlas", kMain, 7, 600, 256, 0.0f, 300.0f, true},
      {"wholly off screen", kMain, 0, 600, 256, 5000.0f, 300.0f, true},
      {"no remap", kNoRemap, 0, 600, 256, 0.0f, 300.0f, false},
      {"remap of 15 bytes", kShortRemap, 0, 600, 256, 0.0f, 300.0f, false},
      {"no bitmaps at all", kNoBitmaps, 0, 600, 256, 0.0f, 300.0f, false},
  };
  for (const auto& c : cases) {
    Size(c.slot, c.size);
    EXPECT_EQ(Request(c.slot, c.frame, c.parameter, c.x, 0.0f, c.z), c.result) << c.what;
    EXPECT_EQ(KsDosSprites_Count(), 0u) << c.what;
  }
  // A slot outside the set's types, and a snapshot without a set, fail.
  set->set->type_count = 100;
  EXPECT_FALSE(Request(110, 0, 256, 0.0f, 0.0f, 300.0f));
  set->set->type_count = KS_RENDER_TYPE_COUNT;
  EXPECT_TRUE(Request(kMain, 0, 256, 0.0f, 0.0f, 300.0f)) << "in sight again";
  snapshot->resource_set = 0;
  EXPECT_FALSE(Request(kMain, 0, 256, 0.0f, 0.0f, 300.0f));
  EXPECT_EQ(KsDosSprites_Count(), 1u);
}

TEST_F(DosSpriteRequests, QuadsArePlacedAndDrawnBackToFront) {
  // Scale 256 (S = 256, parameter 256, h = 1) at (100, -30, 300): the anchor
  // at sx = 160 + 256 x 100 / 300 = 245.333, sy = 99 + 59578 / 65536 x 256 x
  // -30 / 300 = 75.727. Frame 0's corner A (origin -2, 1: its first row lies
  // above the anchor) lies at px = sx - 2 = 243.333, py = sy - 1.1015625 x
  // 0.91015625 = 74.725; in the 640 x 480 output 486.667, 179.339: clip
  // (0.52083, 0.25275). Depth 1 / (300 - 128).
  Size(kMain, 256);
  ASSERT_TRUE(Request(kMain, 0, 256, 100.0f, -30.0f, 300.0f));
  ASSERT_TRUE(Request(kMain, 0, 256, 100.0f, -30.0f, 300.0f, 1.5707963f));
  ASSERT_EQ(KsDosSprites_Count(), 2u);
  const KsDosSpriteVertex* v = KsDosSprites_Vertices();
  const float* rect = main_atlas->atlas.rects;
  const float pw = (float)main_atlas->pages[0].width, ph = (float)main_atlas->pages[0].height;
  // The frame's corners on the quads (which reach a DOS pixel, one texel at
  // this scale, past it on every side).
  const struct {
    int sprite, corner;
    float x, y, u, v;
  } corners[] = {
      {0, 0, 0.52083f, 0.25275f, rect[0] / pw, rect[1] / ph},              // A
      {0, 1, 0.54583f, 0.25275f, (rect[0] + 4) / pw, rect[1] / ph},        // B
      {0, 2, 0.54583f, 0.22267f, (rect[0] + 4) / pw, (rect[1] + 3) / ph},  // C
      {0, 3, 0.52083f, 0.22267f, rect[0] / pw, (rect[1] + 3) / ph},        // D
      // A quarter turn: px = sx + b, py = sy - a x 0.91015625.
      {1, 0, 0.52645f, 0.22452f, rect[0] / pw, rect[1] / ph},
      {1, 2, 0.54710f, 0.26093f, (rect[0] + 4) / pw, (rect[1] + 3) / ph},
  };
  for (const auto& c : corners) {
    const std::array<float, 4> p = FrameCorner(v + 6 * c.sprite, c.corner, 4.0f, 3.0f, 1.0f);
    EXPECT_NEAR(p[0], c.x, 1e-4f) << c.sprite << " " << c.corner;
    EXPECT_NEAR(p[1], c.y, 1e-4f) << c.sprite << " " << c.corner;
    EXPECT_NEAR(p[2], c.u, 1e-6f) << c.sprite << " " << c.corner;
    EXPECT_NEAR(p[3], c.v, 1e-6f) << c.sprite << " " << c.corner;
  }
  for (int k = 0; k < 12; ++k) {
    EXPECT_FLOAT_EQ(v[k].clip[2], 1.0f / 172.0f) << k;
    EXPECT_EQ(v[k].clip[3], 1.0f) << k;
  }
  // The upright quad reaches a DOS pixel (2 output pixels) left of the
  // frame's corner A and a texel's height (1.0026 DOS rows) above it.
  EXPECT_NEAR(v[0].clip[0], 0.52083f - 2.0f / 320.0f, 1e-4f);
  EXPECT_NEAR(v[0].clip[1], 0.25275f + 1.1015625f * 0.91015625f * 2.4f / 240.0f, 1e-4f);
  EXPECT_FLOAT_EQ(v[0].uv[0], (rect[0] - 1.0f) / pw);
  EXPECT_EQ(std::memcmp(&v[3], &v[0], sizeof v[0]), 0) << "A again";
  EXPECT_EQ(std::memcmp(&v[4], &v[2], sizeof v[0]), 0) << "C again";
  const KsDosSprite& s = KsDosSprites_Queue()[0];
  EXPECT_EQ(s.uniform.rect[0], rect[0]);
  EXPECT_EQ(s.uniform.rect[3], rect[1] + 2);
  EXPECT_EQ(s.uniform.sky, 0.0f);

  // Order: sky sprites first in queue order, then world sprites far to near,
  // equal depths the later one first.
  ASSERT_TRUE(KsDosSprites_Begin(1));
  Size(kMain, 600);
  const OstrelSceneBillboard billboard = Billboard(1.0f);
  const KsRenderAssetSource* remap = KsRenderAssets_Source(set->set->bindings[kMain].dos_remap);
  const float* frame_rect = main_atlas->atlas.rects;
  ASSERT_TRUE(Request(kMain, 0, 256, 0, 0, 300.0f));  // 0
  ASSERT_TRUE(Request(kMain, 1, 256, 0, 0, 500.0f));  // 1
  ASSERT_TRUE(Request(kMain, 0, 256, 0, 0, 300.0f));  // 2
  ASSERT_TRUE(KsDosSprites_Backdrop(&view, &main_atlas->pages[0], frame_rect, remap, &billboard));  // 3
  ASSERT_TRUE(Request(kMain, 0, 256, 0, 0, 400.0f));  // 4
  ASSERT_TRUE(KsDosSprites_Backdrop(&view, &main_atlas->pages[0], frame_rect, remap, &billboard));  // 5
  ASSERT_TRUE(KsDosSprites_Upload(FakeCb()));
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < KsDosSprites_Count(); ++i) order.push_back(KsDosSprites_Queue()[i].sequence);
  EXPECT_EQ(order, (std::vector<uint32_t>{3, 5, 1, 4, 2, 0}));
  KsDosDraw_PrepareResources(1);
  gpu->Clear();
  KsDosSprites_Draw(Pass(), false);
  std::vector<uint32_t> firsts;
  for (const auto* d : gpu->Find("draw")) firsts.push_back(d->b);
  EXPECT_EQ(firsts, (std::vector<uint32_t>{6, 24, 12, 0}));
  EXPECT_EQ(gpu->Find("bind_texture")[1]->object, Page(main_atlas, 1)) << "frame 1's page";
  gpu->Clear();
  KsDosSprites_Draw(Pass(), true);
  firsts.clear();
  for (const auto* d : gpu->Find("draw")) firsts.push_back(d->b);
  EXPECT_EQ(firsts, (std::vector<uint32_t>{18, 30}));
  KsDosDraw_Shutdown();
}

// Frame 2 is stored as the installations store their frames, its rows
// running down from its top row. Turned and scaled, every corner of its quad
// lies where the DOS engine's drawer puts the same image point (within the
// drawer's whole-pixel rounding): its first row on top, turned the same way.
TEST_F(DosSpriteRequests, CornersLieWhereTheDosDrawerPutsThem) {
  auto workspace = std::make_unique<Dos94DisplayWorkspace>();
  Dos94DisplayWorkspace* const display = Dos94_display;
  Dos94_display = workspace.get();
  Size(kMain, 256);
  const int32_t frame = Ostrel_SpriteAtlasFindById(&main_atlas->atlas, 2);
  ASSERT_GE(frame, 0);
  const float* rect = main_atlas->atlas.rects + 4 * frame;
  ASSERT_EQ(rect[2], 7.0f);
  ASSERT_EQ(rect[3], 5.0f);
  const float deltas[4][2] = {{0, 0}, {7, 0}, {7, 5}, {0, 5}};
  for (uint16_t scale : {256, 512})
    for (uint16_t angle : {0x0000, 0x2000, 0x4000, 0x8000, 0xD000}) {
      ASSERT_TRUE(KsDosSprites_Begin(1));
      ASSERT_TRUE(Request(kMain, 2, scale, 0.0f, 0.0f, 200.0f, (float)angle * 6.2831853f / 65536.0f));
      ASSERT_EQ(KsDosSprites_Count(), 1u);
      Dos94_ROTSCALE_preparefastdraw(angle, 2);
      const KsDosSpriteVertex* v = KsDosSprites_Vertices();
      for (int j = 0; j < 4; ++j) {
        // The drawer's offset of the image point (x, y down) from the
        // anchor, y up; the anchor is (160, 99) on the DOS screen.
        int32_t dos_x = 0, dos_y = 0;
        Dos94_ROTSCALE_adjustedcorner(Dos94_ROTSCALE_currentblock(), scale, -3 + (int32_t)deltas[j][0],
                                      -2 + (int32_t)deltas[j][1], &dos_x, &dos_y);
        // The quad reaches a DOS pixel (256 / scale texels) past the frame.
        const std::array<float, 4> corner = FrameCorner(v, j, 7.0f, 5.0f, 256.0f / (float)scale);
        const float px = (corner[0] + 1.0f) * 160.0f, py = (1.0f - corner[1]) * 100.0f;
        EXPECT_NEAR(px - 160.0f, (float)dos_x, 1.5f) << "scale " << scale << " angle " << angle << " corner " << j;
        EXPECT_NEAR(99.0f - py, (float)dos_y, 1.5f) << "scale " << scale << " angle " << angle << " corner " << j;
      }
    }
  Dos94_display = display;
}

// ---- One frame on the GPU ----

// A 16 x 8 frame drawn at four times its size in the middle of a 64 x 64
// picture: its left half colour code 1 (remapped to palette index 101,
// green), its right half the frame's transparent code.
TEST_F(DosSpriteAssets, ASpriteIsDrawnInItsRemappedColours) {
  // Scale 1,024 at the screen's centre (160, 99): 64 x 35 DOS pixels, in
  // the 64 x 48 picture area (0.2 x 0.24 a DOS pixel, 8 rows down) x 25.6 to
  // 38.4, y 27.9 to 35.6.
  vantis_test::HalfImage image;
  DrawHalves(64, 64, 255, 0.0f, 256.0f, &image);
  if (HasFatalFailure()) return;
  auto at = [&](int x, int y, int channel) { return image.At(x, y, channel); };
  EXPECT_GT(at(27, 29, 1), 0.5f) << "the left half is green";
  EXPECT_GT(at(31, 34, 1), 0.5f);
  EXPECT_LT(at(29, 31, 0), 0.05f);
  EXPECT_LT(at(35, 31, 1), 0.05f) << "the transparent half shows the clear colour";
  EXPECT_LT(at(23, 31, 1), 0.05f) << "left of the sprite";
  EXPECT_LT(at(29, 38, 1), 0.05f) << "below the sprite";
  EXPECT_LT(at(29, 25, 1), 0.05f) << "above the sprite";
}

// The DOS engine paints a sprite in whole pixels of its 320 x 200 frame,
// each from the image point under the pixel's centre. Shown at 2 x 2.4
// output pixels a DOS pixel, the same frame at one and a half times its size
// (a DOS pixel and a half a texel) anchored a third of a DOS pixel off the
// grid: its green half covers the DOS pixels whose centres lie on it, each
// whole, and no other output pixel. It fails where an output pixel takes the
// texel under its own centre (a DOS pixel cut where the quad's edge falls)
// and where the quad stops at the frame's edge (a DOS pixel whose centre
// lies on the frame is painted only in part).
TEST_F(DosSpriteAssets, ASpriteIsPaintedInWholeDosPixels) {
  // S = 256 and parameter 384 at depth 200: scale 384. The anchor at sx =
  // 160 + 256 x 0.234375 / 200 = 160.3, sy = 99. The green half (texels 0..7
  // of the 16 x 8 frame, origin -8, 4) spans DOS x 160.3 - 12 = 148.3 to
  // 160.3 and DOS y 99 - 4 x 1.50390625 = 92.98 to 105.02: the DOS pixels
  // whose centres lie there are columns 148 to 159 and rows 93 to 104.
  Size(kHalves, 256);
  vantis_test::HalfImage image;
  DrawHalves(640, 480, 384, 0.234375f, 200.0f, &image);
  if (HasFatalFailure()) return;
  int wrong = 0, green = 0;
  std::string first;
  for (int y = 200; y < 280; ++y)
    for (int x = 280; x < 340; ++x) {
      // The DOS pixel under the output pixel's centre.
      const int column = (int)std::floor((x + 0.5) / 2.0), row = (int)std::floor((y + 0.5) / 2.4);
      const bool expected = column >= 148 && column <= 159 && row >= 93 && row <= 104;
      const bool painted = image.At(x, y, 1) > 0.5f;
      green += painted;
      if (painted != expected && wrong++ == 0)
        first = std::to_string(x) + "," + std::to_string(y) + (painted ? " painted" : " not painted");
    }
  EXPECT_EQ(wrong, 0) << "output pixels off the DOS pixels the frame covers, first at " << first;
  EXPECT_GT(green, 12 * 2 * 12 * 2) << "12 x 12 DOS pixels painted";
}

}  // namespace
