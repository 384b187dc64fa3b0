// The level a craft reaches on screen: a mid-grey texel on a cube, lit by the
// shipped sun and ambient through the flight lighting's frame block, shaded
// by the mesh shading and tone-mapped by the present chain with the shipped
// tone-map settings, read back as the window would show it: drawn straight
// onto a window that stores encoded values, and composed by the flight
// pipeline into its float target, which the window's compositor takes as
// linear light and encodes once (encoded twice on that road, a sunlit mid
// grey would read near white). The classic
// Direct3D frame is the yardstick: it multiplies a texel by the grey
// 48 + 320 x intensity (at most 255), the intensity 0.8 x the cosine toward
// the sun, so a face turned to the sun shows its texel as it is and one
// turned away shows 48/255 of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/render_pass.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_frame.h"
#include "ostrel/scene/scene_mesh.h"
#include "ostrel/scene/scene_present.h"
#include "port/config/render_settings.h"
#include "port/present/render_snapshot.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "remaster/world98/flight_pipeline.h"
#include "remaster/world98/lighting.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"
#include "support/scene_fixture.h"
#include "support/scene_meshes.h"

using namespace vantis_test;

namespace {

// The texel the test lights: middle grey as a palette stores it.
constexpr uint8_t kGrey = 128;
// The classic frame's vertex grey at full light over the grey at none.
constexpr double kClassicRatio = 255.0 / 48.0;

std::vector<uint8_t> RawTexel(uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t rgba[4] = {r, g, b, 255};
  return SolidAtlas(1, 1, rgba, true);
}

struct Pixel {
  int r, g, b;
  int Max() const { return std::max({r, g, b}); }
};

class FlightLightLevels : public OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    ASSERT_TRUE(settings.Load(""));
    OstrelScenePresent_ApplySettings(&KsRemasterConfig_Effective()->tonemap);
    OstrelSceneDesc desc = {kSize, kSize, OSTREL_TEXTURE_RGBA16F, 0, 1, 0, 0, 0};
    scene = OstrelScene_Create(&desc);
    ASSERT_NE(scene, nullptr);
    const float clear[4] = {0, 0, 0, 1};
    OstrelScene_SetClearColor(scene, clear);
    SceneMeshSource cube = CubeMesh();
    cube.atlases = {RawTexel(kGrey, kGrey, kGrey), RawTexel(0, 0, 0), RawTexel(0, 0, 0), RawTexel(0, 0, 0)};
    cube.Bind();
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    ASSERT_NE(cb, nullptr);
    int32_t status = -1;
    mesh = OstrelScene_MeshCreate(cb, &cube.data, "grey cube", &status);
    ASSERT_EQ(status, 0) << Ostrel_RenderLastError();
    ASSERT_TRUE(Ostrel_SubmitCommandBuffer(cb));
    OstrelSamplerDesc nearest = {};
    sampler = Ostrel_CreateSampler(&nearest);
    ASSERT_NE(sampler, nullptr);
    chain = OstrelScenePresentChain_Create(OSTREL_TEXTURE_RGBA8);
    ASSERT_NE(chain, nullptr) << Ostrel_RenderLastError();
    output = MakeRenderTarget(kSize, kSize, OSTREL_TEXTURE_RGBA8);
    ASSERT_NE(output, nullptr);
  }
  void TearDown() override {
    KsFlightPipeline_Shutdown();
    Ostrel_DestroyRenderTarget(output);
    OstrelScenePresentChain_Destroy(chain);
    Ostrel_DestroySampler(sampler);
    OstrelScene_Destroy(scene);
    OstrelScene_MeshDestroy(mesh);
    OstrelSceneInternal_ReleaseSharedTextures();
    OstrelScenePresent_ResetSettings();
    OstrelRunning::TearDown();
  }
  // The cube 5 units ahead (its face toward the camera fills the centre),
  // lit by a sun in the given direction (toward the sun, 1.0 = 32,768) as the
  // flight lighting sets it: the centre pixel as a window shows it, drawn
  // straight onto a window that stores encoded values (`direct`) and
  // composed through the flight pipeline (`composed`).
  struct Shown {
    Pixel direct, composed;
  };
  Shown Centre(int32_t x, int32_t y, int32_t z) {
    const OstrelSceneView view = ForwardView();
    EXPECT_TRUE(OstrelScene_Begin(scene, &view));
    OstrelSceneMeshInstance instance = InstanceAt(mesh, 0, 0, 5);
    OstrelScene_AddMeshInstance(scene, &instance);
    KsRenderAppearance appearance = {};
    appearance.light_x = x, appearance.light_y = y, appearance.light_z = z;
    appearance.directional_lighting = 1;
    appearance.brightness_scale = 256;
    KsLighting_Environment(scene, &appearance);
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    EXPECT_NE(cb, nullptr);
    if (!cb) return {};
    EXPECT_TRUE(OstrelScene_Render(scene, cb)) << cb->failure_reason;
    OstrelTexture* picture = Ostrel_RenderTargetGetTexture(OstrelScene_SceneRt(scene));
    OstrelRenderPassDesc desc = {};
    desc.color_target = output;
    desc.command_buffer = cb;
    desc.viewport_width = desc.scissor_width = kSize;
    desc.viewport_height = desc.scissor_height = kSize;
    desc.clear_color = 1;
    OstrelRenderPass* pass = Ostrel_BeginRenderPass(&desc);
    EXPECT_NE(pass, nullptr) << Ostrel_RenderLastError();
    if (!pass) return {};
    Ostrel_SetViewport(pass, 0, 0, kSize, kSize);
    Ostrel_SetScissor(pass, 0, 0, kSize, kSize);
    OstrelScenePresentChain_Draw(chain, pass, picture, sampler, nullptr, 0, kSize, kSize, 1.0f, nullptr, 0);
    Ostrel_EndRenderPass(pass);
    // The flight pipeline's own composition (no bloom: one pixel is judged).
    EXPECT_TRUE(KsFlightPipeline_Resolve(cb, picture, kSize, kSize, false));
    EXPECT_TRUE(KsFlightPipeline_Commit(Ostrel_SubmitCommandBuffer(cb) != 0)) << Ostrel_RenderLastError();
    Shown shown;
    std::vector<uint8_t> texels((size_t)kSize * kSize * 4);
    EXPECT_TRUE(Ostrel_ReadRenderTargetRawPixels(output, texels.data(), texels.size(), (uint64_t)kSize * 4));
    const size_t at = ((size_t)kSize / 2 * kSize + kSize / 2) * 4;
    shown.direct = {texels[at], texels[at + 1], texels[at + 2]};
    OstrelTexture* composed = KsFlightPipeline_Output();
    EXPECT_NE(composed, nullptr);
    if (!composed) return shown;
    std::vector<uint16_t> halves((size_t)kSize * kSize * 4);
    EXPECT_TRUE(Ostrel_ReadRenderTargetRawPixels(static_cast<OstrelRenderTarget*>(composed), halves.data(),
                                                 halves.size() * 2, (uint64_t)kSize * 8));
    // The window's compositor encodes linear content with the sRGB curve.
    int* channels[3] = {&shown.composed.r, &shown.composed.g, &shown.composed.b};
    for (int k = 0; k < 3; ++k) *channels[k] = Encoded(HalfToFloat(halves[at + (size_t)k]));
    return shown;
  }
  static float HalfToFloat(uint16_t h) {
    int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    return exponent == 0 ? std::ldexp((float)mantissa, -24) : std::ldexp((float)(mantissa | 0x400), exponent - 25);
  }
  static int Encoded(float linear) {
    const float c = std::clamp(linear, 0.0f, 1.0f);
    const float e = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    return (int)std::lround(e * 255.0f);
  }

  static constexpr int kSize = 64;
  RemasterSettings settings;
  OstrelScene* scene = nullptr;
  OstrelSceneMesh* mesh = nullptr;
  OstrelSampler* sampler = nullptr;
  OstrelScenePresentChain* chain = nullptr;
  OstrelRenderTarget* output = nullptr;
};

TEST_F(FlightLightLevels, AMidGreyTexelLitByTheShippedSunShowsItsLevelAndItsShadedSideFallsAsTheClassics) {
  // The face toward the camera, turned to the sun (toward -z), away from it,
  // and half turned (60 degrees).
  const Shown lit = Centre(0, 0, -32768), away = Centre(0, 0, 32768), half = Centre(0, 28378, -16384);
  for (const auto& [road, pick] : {std::pair{"direct", &Shown::direct}, std::pair{"composed", &Shown::composed}}) {
    const Pixel l = lit.*pick, a = away.*pick, h = half.*pick;
    std::printf("%s: mid grey %d lit %d %d %d, half turned %d %d %d, turned away %d %d %d\n", road, kGrey, l.r, l.g,
                l.b, h.r, h.g, h.b, a.r, a.g, a.b);
    // Lit: the classic frame shows the texel at its own level. Tolerance 16:
    // the tone curve puts middle grey at about half its output, and the
    // texel's 128 is a little brighter than middle grey once the ambient
    // adds to the sun. A picture washed out toward white (the faults this
    // guards against put this texel at 200 and above) lies far outside.
    for (int channel : {l.r, l.g, l.b}) EXPECT_NEAR(channel, kGrey, 16) << road;
    // Neutral: the ambient's slight blue stays a tint.
    EXPECT_LE(l.b - l.r, 6) << road;
    // Turned away: only the ambient remains; the shape still shows (above 8)
    // but the lit face is brighter by at least the classic ratio, in every
    // channel.
    EXPECT_GT(a.Max(), 8) << road;
    for (auto [lc, ac] : {std::pair{l.r, a.r}, std::pair{l.g, a.g}, std::pair{l.b, a.b}})
      EXPECT_GE(lc, kClassicRatio * ac) << road << ": lit " << lc << ", turned away " << ac;
    // Half turned lies well between the two.
    EXPECT_GT(h.Max(), a.Max() + 16) << road;
    EXPECT_LT(h.Max(), l.Max() - 8) << road;
  }
  // Both roads show the same picture (the composed one rounds through a
  // half float and the sRGB curve: one level).
  for (const Shown* s : {&lit, &away, &half}) {
    EXPECT_NEAR(s->composed.r, s->direct.r, 1);
    EXPECT_NEAR(s->composed.g, s->direct.g, 1);
    EXPECT_NEAR(s->composed.b, s->direct.b, 1);
  }
}

}  // namespace
