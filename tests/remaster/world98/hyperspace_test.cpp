// Hyperspace without a GPU: which phases own the background, the streak
// quads (placement, width, the halved length, the widening of wide views)
// and the tunnel block the shaders read.
#include "remaster/world98/hyperspace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/scene/scene_gpu.h"
#include "port/config/render_settings.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/flight_set_fixture.h"
#include "remaster/core/render_math.h"
#include "remaster/shared/remaster_sky_stars.h"
#include "support/ostrel_fixture.h"
#include "support/scene_gpu_recorder.h"

namespace {

const float kIdentityRows[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

std::unique_ptr<KsRenderSnapshot> StreakSnapshot(uint32_t length) {
  std::unique_ptr<KsRenderSnapshot> s(new KsRenderSnapshot());
  s->sky.hyperspace_state = 3;
  s->sky.streak_length = length;
  s->sky.streak_count = 1;
  s->camera.eye_x = 1000;
  s->sky.streaks[0].x = 1000 + 4096;
  return s;
}

TEST(Hyperspace, PhasesThatOwnTheBackground) {
  std::unique_ptr<KsRenderSnapshot> s(new KsRenderSnapshot());
  for (int phase = 0; phase < 10; ++phase) {
    s->sky.hyperspace_state = (uint8_t)phase;
    EXPECT_EQ(KsHyperspace_Active(s.get()), phase >= 3 && phase <= 5) << phase;
  }
  // Outside a jump the preparation touches nothing and succeeds.
  s->sky.hyperspace_state = 6;
  EXPECT_TRUE(KsHyperspace_Prepare(nullptr, s.get(), nullptr, nullptr));
  EXPECT_EQ(KsHyperspace_StreakVertexCount(), 0u);
}

TEST(Hyperspace, StreakQuads) {
  // Lengths 2 and 3 both draw one world unit; the quad is 128 units wide,
  // runs from the streak position along world -y, 4:3 leaves it as built.
  for (uint32_t length : {2u, 3u}) {
    auto s = StreakSnapshot(length);
    std::vector<float> v(6 * 7);
    ASSERT_EQ(KsHyperspace_StreakVertices(s.get(), kIdentityRows, 640, 480, v.data()), 6);
    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < 6; ++i)
      for (int k = 0; k < 3; ++k) low[k] = std::fmin(low[k], v[7 * i + k]), high[k] = std::fmax(high[k], v[7 * i + k]);
    EXPECT_NEAR(high[0] - low[0], 128.0f, 1e-3f);
    EXPECT_NEAR(high[1] - low[1], 1.0f, 1e-4f) << length;
    EXPECT_NEAR(high[1], 0.0f, 1e-4f);
    EXPECT_NEAR((high[0] + low[0]) / 2, 4096.0f, 1e-3f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    EXPECT_FLOAT_EQ(v[6], 1.0f);
  }
  // 16:9: the horizontal view component is stretched by 16/9 / 4/3.
  auto s = StreakSnapshot(2);
  std::vector<float> narrow(6 * 7), wide(6 * 7);
  KsHyperspace_StreakVertices(s.get(), kIdentityRows, 640, 480, narrow.data());
  KsHyperspace_StreakVertices(s.get(), kIdentityRows, 1280, 720, wide.data());
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(wide[7 * i], narrow[7 * i] * 1.3333334f, 1e-2f);
    EXPECT_FLOAT_EQ(wide[7 * i + 1], narrow[7 * i + 1]);
  }
  s->sky.streak_count = 193;
  EXPECT_EQ(KsHyperspace_StreakVertices(s.get(), kIdentityRows, 640, 480, wide.data()), -1);
  s->sky.streak_count = 0;
  EXPECT_EQ(KsHyperspace_StreakVertices(s.get(), kIdentityRows, 640, 480, wide.data()), 0);
}

TEST(Hyperspace, TunnelBlock) {
  std::unique_ptr<KsRenderSnapshot> s(new KsRenderSnapshot());
  s->sky.hyperspace_state = 4;
  KsRenderView view = {};
  view.scene.rotation[0] = 1.0f;  // identity
  view.scene.half_angle_x = 0.5f;
  view.scene.half_angle_y = 0.25f;
  view.scene.offset_x = 0.125f;
  view.scene.offset_y = -0.25f;
  KsRenderSettings settings = {};
  settings.hyperspace_travel_speed = 2;
  settings.hyperspace_rotation_speed = -3;
  settings.hyperspace_noise_scale = 4;
  settings.hyperspace_brightness = 5;
  settings.hyperspace_highlight_strength = 6;
  settings.hyperspace_focal_length = 0.5f;
  settings.hyperspace_twist = 1;
  settings.hyperspace_cap_radius = 0.25f;
  settings.hyperspace_cap_falloff = 8;
  settings.hyperspace_cap_color[2] = 0.75f;
  settings.hyperspace_dark_color[0] = 0.5f;
  float block[48];
  for (const auto& c : {std::pair<uint16_t, float>{1652, 0.0f}, {1888, 1.0f}, {1416, -1.0f}}) {
    s->sky.hyperspace_elapsed = c.first;
    KsHyperspace_TunnelBlock(s.get(), &view, &settings, 1280, 720, block);
    EXPECT_FLOAT_EQ(block[8], c.second) << c.first;
  }
  const float expected[][2] = {{0, 1280},  {1, 720},   {2, 0},   {4, std::tan(0.5f)}, {5, std::tan(0.25f)},
                               {6, 0.125f}, {7, -0.25f}, {9, 2},   {10, -3},            {11, 4},
                               {12, 5},     {13, 6},     {14, 0},  {16, 0.5f},          {17, 1},
                               {18, 0.25f}, {19, 8},     {20, 1},  {21, 0},             {25, 0},
                               {26, 1},     {29, 1},     {32, 0.5f}, {46, 0.75f},       {47, 0}};
  for (const auto& e : expected) EXPECT_FLOAT_EQ(block[(int)e[0]], e[1]) << "float " << e[0];
}

}  // namespace

namespace {

// The names a GPU capture shows for the modern renderer's own objects: the
// hyperspace environment's two textures and the streak buffer (a streak
// phase prepared on the recording backend), and the star field's instance
// buffer (the star field gives up without its shaders and releases it).
// The tunnel's compute pass is named in the world frames' hyperspace test.
TEST(HyperspaceAndStars, GpuObjectsCarryTheirDebugNames) {
  vantis_test::ResetOstrelState();
  vantis_test::SceneGpuRecorder gpu;
  vantis_test::QueueScene scene;
  std::unique_ptr<KsRenderSnapshot> snapshot = StreakSnapshot(4096);
  KsRenderView view = {};
  OstrelCommandBuffer* cb = g_sceneGpu->acquire_command_buffer();
  EXPECT_TRUE(KsHyperspace_Prepare(cb, snapshot.get(), scene.get(), &view));
  EXPECT_EQ(KsHyperspace_StreakVertexCount(), 6u);
  std::vector<std::string> textures;
  for (const vantis_test::GpuCall* call : gpu.Find("create_texture")) textures.push_back(call->name);
  EXPECT_EQ(textures, (std::vector<std::string>{"ks.hyperspace.environment_atlas", "ks.hyperspace.environment"}));
  EXPECT_EQ(KsRemasterSkyStars_Create(), nullptr);
  std::vector<std::string> buffers;
  for (const vantis_test::GpuCall* call : gpu.Find("create_buffer")) buffers.push_back(call->name);
  EXPECT_EQ(buffers, (std::vector<std::string>{"ks.hyperspace.streak_vertices", "ks.sky.stars.instances"}));
  KsHyperspace_Shutdown();
  EXPECT_EQ(gpu.Live(), 0u) << "released again";
}

}  // namespace
