// The sky and the special world drawn on the GPU (lavapipe), one frame per
// world kind, read back from the scene's colour target at a few reviewed
// pixels: space with a backdrop and stars, the battle-station surface, the
// trench, and a proving-ground gate. The camera looks straight down the
// world's -z axis from above; images are built by the asset cache from
// synthetic ACT pictures (one solid 4 x 4 frame each) and models from
// synthetic OPT boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/draw2d/image_cache.h"
#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/render_pass.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_frame.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_mesh.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/core/camera.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "remaster/core/render_math.h"
#include "remaster/shared/world_fixture.h"
#include "remaster/world98/hyperspace.h"
#include "remaster/world98/sky.h"
#include "remaster/world98/world_meshes.h"
#include "support/act_writer.h"
#include "support/opt_writer.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

constexpr int kSize = 64;

float HalfToFloat(uint16_t h) {
  int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  float value = exponent == 0 ? std::ldexp((float)mantissa, -24) : std::ldexp((float)(mantissa | 0x400), exponent - 25);
  return (h & 0x8000) ? -value : value;
}

struct Color {
  float r, g, b;
};

// The device's own calls with the names of the compute passes begun through
// the scene's backend table written down, while one lives.
class ComputePassNames {
 public:
  ComputePassNames() {
    table_ = *OstrelSceneGpu_Real();
    table_.begin_compute_pass = [](const OstrelComputePassDesc* desc, const char* name) {
      names_.push_back(name ? name : "");
      return OstrelSceneGpu_Real()->begin_compute_pass(desc, name);
    };
    names_.clear();
    OstrelSceneGpu_Set(&table_);
  }
  ~ComputePassNames() { OstrelSceneGpu_Set(nullptr); }
  const std::vector<std::string>& names() const { return names_; }

 private:
  OstrelSceneGpu table_;
  static inline std::vector<std::string> names_;
};

// An ACT picture of one solid 4 x 4 frame (id 0) of `rgb` (0xRRGGBB): four
// rows of one four-pixel run of colour 0.
std::vector<uint8_t> SolidAct(uint32_t rgb) {
  ActFrame frame;
  frame.width = frame.height = 4;
  frame.palette = {rgb};
  frame.codes = {0x03, 0xFE, 0x03, 0xFE, 0x03, 0xFE, 0x03, 0xFE};
  return BuildActPayload({frame}).bytes;
}

// Ten boxes in a row 3,000 apart, one component each: a gate.
std::vector<uint8_t> TenBoxes() {
  OptModelSpec spec;
  const OptModelSpec box = OptScaledBoxSpec({1200, 1200, 1200});
  for (int k = 0; k < 10; ++k) {
    OptMeshSpec mesh = box.meshes[0];
    for (OptVec3& v : mesh.vertices) v.x += (float)(k - 5) * 3000.0f;
    spec.meshes.push_back(mesh);
  }
  return OptWriteOptimized(spec);
}

class WorldFrames : public OstrelRunning {
 protected:
  OstrelInitDesc Desc() override { return TestInitDesc(kSize, kSize); }
  void SetUp() override {
    OstrelRunning::SetUp();
    ASSERT_TRUE(settings.Load(""));
    StartMissionAssets();
    OstrelSceneDesc desc = {kSize, kSize, OSTREL_TEXTURE_RGBA16F, 0, 1, 0, 0, 0};
    scene = OstrelScene_Create(&desc);
    ASSERT_NE(scene, nullptr);
    const float black[4] = {0, 0, 0, 1};
    OstrelScene_SetClearColor(scene, black);
    set.reset(static_cast<KsRenderResourceSet*>(std::calloc(1, sizeof(KsRenderResourceSet))));
    set->edition = 98;
    set->type_count = KS_RENDER_TYPE_COUNT;
    snapshot->edition_code = 98;
    snapshot->camera.projection_scale = 256;
  }
  void TearDown() override {
    KsWorldMeshes_Shutdown();
    KsSky_Shutdown();
    OstrelScene_Destroy(scene);
    snapshot->resource_set = 0;
    StopMissionAssets();
    OstrelRunning::TearDown();
  }
  uint64_t Image(uint8_t r, uint8_t g, uint8_t b) {
    const std::vector<uint8_t> act = SolidAct((uint32_t)r << 16 | (uint32_t)g << 8 | b);
    const uint64_t handle =
        KsRenderAssets_RegisterBytes(KS_ASSET_IMAGE, 0, names[name_count++], 98, act.data(), act.size());
    set->handles[set->handle_count++] = handle;
    return handle;
  }
  uint64_t Model(const std::vector<uint8_t>& bytes) {
    const uint64_t handle = KsRenderAssets_RegisterBytes(KS_ASSET_OPT_MODEL, 0, names[name_count++], 98,
                                                         bytes.data(), bytes.size());
    set->handles[set->handle_count++] = handle;
    return handle;
  }
  // Registers the set and builds it in the asset cache.
  void Commit() {
    auto* owned = static_cast<KsRenderResourceSet*>(std::malloc(sizeof(KsRenderResourceSet)));
    std::memcpy(owned, set.get(), sizeof *owned);
    snapshot->resource_set =
        KsRenderAssets_RegisterOwned(KS_ASSET_RESOURCE_SET, "flight/set", 98, owned, sizeof *owned, nullptr);
    KsAssetBuildState state = KS_ASSETS_BUILDING;
    for (int i = 0; i < 8 && state == KS_ASSETS_BUILDING; ++i) state = KsAssetCache_Frame(snapshot.get());
    ASSERT_EQ(state, KS_ASSETS_READY);
  }
  // The camera at (x, y, z) looking down -z; the flight view record to match.
  void Camera(int32_t x, int32_t y, int32_t z) {
    KsRenderCamera& camera = snapshot->camera;
    camera.eye_x = x, camera.eye_y = y, camera.eye_z = z;
    const float rows[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    std::memcpy(camera.rotation, rows, sizeof rows);
    KsRenderView& v = view->main_view;
    v = {};
    v.scene.rotation[2] = 1.0f;  // half a turn about y: view z is world -z
    v.scene.half_angle_x = v.scene.half_angle_y = 0.7853982f;
    v.scene.near_plane = 1.0f;
    v.scene.viewport[2] = v.scene.viewport[3] = kSize;
    v.origin[0] = x, v.origin[1] = y, v.origin[2] = z;
    v.layout_scale[0] = v.layout_scale[1] = 4.0f;
    OstrelScene_ComputeViewProj(&v.scene, v.view_proj);
    view->advanced = 1;
  }
  // One frame: `fill` between the scene's begin and its render.
  template <typename Fill>
  void Frame(Fill fill) {
    ASSERT_TRUE(OstrelScene_Begin(scene, &view->main_view.scene));
    const float light[12] = {1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0};  // ambient white, no sun
    OstrelScene_SetFrameUniformData(scene, 1, 0, light, sizeof light);
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    ASSERT_NE(cb, nullptr);
    ASSERT_TRUE(fill(cb));
    ASSERT_TRUE(OstrelScene_Render(scene, cb)) << cb->failure_reason;
    ASSERT_TRUE(Ostrel_SubmitCommandBuffer(cb));
    OstrelRenderTarget* output = OstrelScene_SceneRt(scene);
    ASSERT_NE(output, nullptr);
    std::vector<uint16_t> texels((size_t)kSize * kSize * 4);
    ASSERT_TRUE(Ostrel_ReadRenderTargetRawPixels(output, texels.data(), texels.size() * 2, (uint64_t)kSize * 8));
    image.resize((size_t)kSize * kSize);
    for (size_t i = 0; i < image.size(); ++i)
      image[i] = {HalfToFloat(texels[i * 4]), HalfToFloat(texels[i * 4 + 1]), HalfToFloat(texels[i * 4 + 2])};
  }
  void Draw() {
    Frame([&](OstrelCommandBuffer* cb) { return KsWorldMeshes_Prepare(cb, scene, snapshot.get(), view.get(), 0); });
  }
  Color At(int x, int y) const { return image[(size_t)y * kSize + (size_t)x]; }
  static bool Black(Color c) { return c.r < 0.01f && c.g < 0.01f && c.b < 0.01f; }
  // The strongest channel: 0 red, 1 green, 2 blue.
  static int Hue(Color c) { return c.r > c.g && c.r > c.b ? 0 : c.g > c.b ? 1 : 2; }

  RemasterSettings settings;
  OstrelScene* scene = nullptr;
  std::unique_ptr<KsRenderSnapshot> snapshot{new KsRenderSnapshot()};
  std::unique_ptr<KsCameraFrame> view{new KsCameraFrame()};
  struct FreeSet {
    void operator()(KsRenderResourceSet* s) const { std::free(s); }
  };
  std::unique_ptr<KsRenderResourceSet, FreeSet> set;
  std::vector<Color> image;
  const char* names[8] = {"a/one", "a/two", "a/three", "a/four", "a/five", "a/six", "a/seven", "a/eight"};
  int name_count = 0;
};

TEST_F(WorldFrames, SpaceWithABackdropAndStars) {
  // Every star code 0 and black but star 561 (plane 0, row 17, column 17),
  // which lies straight below at (0, 0, -34).
  std::vector<uint8_t> stars(15360, 0);
  std::memset(&stars[3072 + 4 * 561], 0xFF, 3);
  snapshot->star_field = KsRenderAssets_RegisterBytes(KS_ASSET_STAR_FIELD, 0, "sky/stars", 98, stars.data(), stars.size());
  snapshot->sky.star_density = 1;
  // One red backdrop in the -z bucket towards (+4, +4, -8): up and to the left in the picture.
  set->bindings[5].image = Image(255, 0, 0);
  snapshot->appearance.backdrops = 1;
  snapshot->sky.backdrop_counts[5] = 1;
  snapshot->sky.backdrop_types[0] = 5;
  snapshot->sky.backdrop_directions[0] = 0x33;
  Commit();
  Camera(0, 0, 0);
  Frame([&](OstrelCommandBuffer* cb) { return KsSky_Prepare(cb, scene, snapshot.get(), &view->main_view); });
  // The star: white, 4 pixels wide around the centre.
  for (int p : {30, 31, 32, 33}) {
    EXPECT_GT(At(p, p).r, 0.5f) << p;
    EXPECT_NEAR(At(p, p).r, At(p, p).b, 0.01f);
  }
  EXPECT_TRUE(Black(At(35, 35)));
  // The backdrop at view direction (-0.5, 0.5): picture (16, 48).
  EXPECT_GT(At(16, 48).r, 0.5f);
  EXPECT_LT(At(16, 48).g, 0.05f);
  // Square to the view with no roll, centred there, 16 pixels across (the
  // size its depth gives it, as the classic picture sizes a backdrop): its
  // corners are red, the sky just past them black.
  for (auto [x, y] : {std::pair{8, 40}, {23, 40}, {8, 55}, {23, 55}}) EXPECT_GT(At(x, y).r, 0.5f) << x << "," << y;
  for (auto [x, y] : {std::pair{6, 48}, {25, 48}, {16, 38}, {16, 57}}) EXPECT_TRUE(Black(At(x, y))) << x << "," << y;
  EXPECT_TRUE(Black(At(48, 16))) << "empty sky";
  EXPECT_TRUE(Black(At(30, 48)));
  EXPECT_TRUE(Black(At(16, 34)));
}

TEST_F(WorldFrames, HyperspaceStreaksThenTheTunnel) {
  Commit();
  Camera(0, 0, 0);
  // One streak 2,000 below the eye, 4,000 long: 2,000 world units from its
  // position along world -y, towards the top of the picture.
  snapshot->sky.hyperspace_state = 3;
  snapshot->sky.streak_length = 4000;
  snapshot->sky.streak_count = 1;
  snapshot->sky.streaks[0].z = -2000;
  Frame([&](OstrelCommandBuffer* cb) { return KsSky_Prepare(cb, scene, snapshot.get(), &view->main_view); });
  const Color streak = At(32, 20).r > At(31, 20).r ? At(32, 20) : At(31, 20);
  EXPECT_GT(streak.r, 0.5f);
  EXPECT_NEAR(streak.r, streak.b, 0.01f) << "white";
  EXPECT_TRUE(Black(At(32, 50))) << "behind the streak's start";
  EXPECT_TRUE(Black(At(48, 20)));
  KsHyperspaceLight light = {};
  EXPECT_FALSE(KsHyperspace_Lighting(scene, &light)) << "no tunnel in a streak phase";

  snapshot->sky.hyperspace_state = 4;
  snapshot->sky.hyperspace_elapsed = 1700;
  {
    // The tunnel's environment is made in a compute pass a GPU capture names.
    ComputePassNames passes;
    Frame([&](OstrelCommandBuffer* cb) { return KsSky_Prepare(cb, scene, snapshot.get(), &view->main_view); });
    EXPECT_EQ(passes.names(), (std::vector<std::string>{"Hyperspace diffuse environment"}));
  }
  for (const auto& p : {std::pair<int, int>{32, 32}, {2, 2}, {61, 61}, {2, 61}}) {
    EXPECT_FALSE(Black(At(p.first, p.second))) << p.first << "," << p.second;
    EXPECT_LT(At(p.first, p.second).r, 100.0f);
  }
  ASSERT_TRUE(KsHyperspace_Lighting(scene, &light));
  EXPECT_NE(light.environment, nullptr);
  EXPECT_NE(light.sampler, nullptr);
  EXPECT_FLOAT_EQ(light.direction[1], 1.0f);
  EXPECT_GT(light.colour[2], 0.0f);
  EXPECT_FALSE(KsHyperspace_Lighting(nullptr, &light));
}

class WorldGround : public WorldFrames {
 protected:
  void SetUp() override {
    WorldFrames::SetUp();
    layout = WorldLayout();
    for (uint32_t r = 0; r < 13; ++r) SetWorldRecord(&layout, r, 8, (15 << 2) | 0, 10);
    SetWorldRecord(&layout, 13, 13, (15 << 2) | 0, 10);
    set->world_layout =
        KsRenderAssets_RegisterBytes(KS_ASSET_WORLD_LAYOUT, 0, "world/layout", 98, layout.data(), layout.size());
    set->station_texture = Image(0, 255, 0);
    set->trench_texture = Image(0, 0, 255);
    // The cell-centre and the record objects are small boxes.
    set->bindings[182].model = set->bindings[10].model = Model(OptBoxModel());
    snapshot->world.surface_mode = 1;
    Commit();
  }
  std::vector<uint8_t> layout;
};

TEST_F(WorldGround, TheBattleStationSurface) {
  // Far beside the trench, 6,000 above the surface: ground all over.
  Camera(200000, 0, 6000);
  Draw();
  for (const auto& p : {std::pair<int, int>{32, 32}, {2, 2}, {61, 3}, {5, 58}}) {
    EXPECT_EQ(Hue(At(p.first, p.second)), 1) << p.first << "," << p.second;
    EXPECT_FALSE(Black(At(p.first, p.second)));
  }
}

TEST_F(WorldGround, TheTrench) {
  // Over the trench: its floor 12,144 below fills the middle quarter of the
  // width (the walls run along y); the surface 6,000 below shows beside it.
  Camera(0, 0, 6000);
  Draw();
  EXPECT_EQ(Hue(At(32, 32)), 2);
  EXPECT_EQ(Hue(At(32, 4)), 2) << "the floor runs along y";
  EXPECT_EQ(Hue(At(2, 32)), 1);
  EXPECT_EQ(Hue(At(61, 32)), 1);
}

TEST_F(WorldFrames, AProvingGroundGate) {
  set->bindings[110].model = Model(TenBoxes());
  Commit();
  KsRenderObject& gate = snapshot->objects[0];
  gate.id = (uint64_t)2 << 48;  // a mission object, slot 0
  gate.genus = 14, gate.type = 110;
  gate.z = -20000;
  gate.mission_word = 0x3F;  // every extra component
  gate.matrix_stale = 1;
  snapshot->object_count = 1;
  Camera(0, 0, 0);
  view->object_count = 1;
  view->objects[0].is_new = 1;
  view->objects[0].previous_index = -1;
  KsRenderMath_ObjectMatrix(&gate, 98, view->main_view.origin, view->objects[0].matrix);
  std::memcpy(view->objects[0].previous_matrix, view->objects[0].matrix, sizeof view->objects[0].matrix);
  const float blue[4] = {0, 0, 1, 1};
  OstrelScene_SetClearColor(scene, blue);
  Draw();
  ASSERT_EQ(scene->instance_count, 10);
  // The ten boxes stand dark against a blue clear colour: a row 4 pixels
  // high across the picture (mirrored by the OPT axes: from x 10 to 59),
  // nothing above, below or beyond its ends.
  auto clear = [&](int x, int y) { return Hue(At(x, y)) == 2 && At(x, y).b > 0.5f; };
  for (int x : {11, 32, 45, 58}) EXPECT_FALSE(clear(x, 31)) << x;
  EXPECT_FALSE(clear(32, 33));
  for (int x : {5, 62}) EXPECT_TRUE(clear(x, 31)) << x;
  EXPECT_TRUE(clear(32, 28));
  EXPECT_TRUE(clear(32, 35));
}

}  // namespace
