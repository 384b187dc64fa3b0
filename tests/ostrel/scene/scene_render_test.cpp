// The scene renderer on the software Vulkan driver: a lit textured cube, a
// point light on the face it faces (directly and through the cluster lists)
// and billboards blended over the mesh, read back from the colour target.
#include "ostrel/scene/scene_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_billboards.h"
#include "ostrel/scene/scene_mesh.h"
#include "ostrel/scene/scene_overlays.h"
#include "ostrel/scene/scene_post.h"
#include "ostrel/scene/scene_temporal.h"
#include "ostrel/scene/temporal_upscaler.h"
#include "support/ostrel_fixture.h"
#include "support/scene_fixture.h"
#include "support/scene_meshes.h"

using namespace vantis_test;

namespace {

float HalfToFloat(uint16_t h) {
  int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  float value = exponent == 0 ? std::ldexp((float)mantissa, -24) : std::ldexp((float)(mantissa | 0x400), exponent - 25);
  return (h & 0x8000) ? -value : value;
}

struct Color {
  float r, g, b, a;
};

struct FrameLight {
  float ambient[4];
  float sun_direction[4];
  float sun_color[4];
};

class SceneRender : public OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    OstrelSceneDesc desc = {64, 64, OSTREL_TEXTURE_RGBA16F, 0, 1, 0, 0, 0};
    scene = OstrelScene_Create(&desc);
    ASSERT_NE(scene, nullptr);
    const float clear[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    OstrelScene_SetClearColor(scene, clear);
    const uint8_t texel[4] = {200, 100, 50, 255}, black[4] = {0, 0, 0, 255};
    SceneMeshSource cube = CubeMesh();
    cube.atlases = {SolidAtlas(2, 2, texel), SolidAtlas(1, 1, black), SolidAtlas(1, 1, black), SolidAtlas(1, 1, black)};
    cube.Bind();
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    ASSERT_NE(cb, nullptr);
    int32_t status = -1;
    mesh = OstrelScene_MeshCreate(cb, &cube.data, "cube", &status);
    ASSERT_EQ(status, 0) << Ostrel_RenderLastError();
    ASSERT_TRUE(Ostrel_SubmitCommandBuffer(cb));
    view.half_angle_x = view.half_angle_y = 0.5235988f;  // 30 degrees
  }
  void TearDown() override {
    OstrelScene_Destroy(scene);
    OstrelScene_MeshDestroy(mesh);
    OstrelSceneInternal_ReleaseSharedTextures();
    OstrelRunning::TearDown();
  }
  // Begins a frame with the cube 5 units ahead and the given frame light.
  void Begin(const FrameLight& light) {
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
    OstrelSceneMeshInstance instance = InstanceAt(mesh, 0, 0, 5);
    OstrelScene_AddMeshInstance(scene, &instance);
    OstrelScene_SetFrameUniformData(scene, 1, 0, &light, sizeof light);
  }
  // Renders the frame, submits it and reads the colour target back.
  void Finish() {
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    ASSERT_NE(cb, nullptr);
    ASSERT_TRUE(OstrelScene_Render(scene, cb)) << cb->failure_reason;
    ASSERT_TRUE(Ostrel_SubmitCommandBuffer(cb)) << Ostrel_RenderLastError();
    OstrelRenderTarget* output = OstrelScene_SceneRt(scene);
    ASSERT_NE(output, nullptr);
    size = output->width;
    ASSERT_EQ(output->height, size);
    std::vector<uint16_t> texels((size_t)size * size * 4);
    ASSERT_TRUE(Ostrel_ReadRenderTargetRawPixels(output, texels.data(), texels.size() * 2, (uint64_t)size * 8))
        << Ostrel_RenderLastError();
    image.resize((size_t)size * size);
    for (size_t i = 0; i < image.size(); ++i)
      image[i] = {HalfToFloat(texels[i * 4]), HalfToFloat(texels[i * 4 + 1]), HalfToFloat(texels[i * 4 + 2]),
                  HalfToFloat(texels[i * 4 + 3])};
  }
  Color At(int x, int y) const { return image[(size_t)y * size + (size_t)x]; }
  static void ExpectNear(Color c, float r, float g, float b, const char* where, float tolerance = 0.01f) {
    EXPECT_NEAR(c.r, r, tolerance) << where;
    EXPECT_NEAR(c.g, g, tolerance) << where;
    EXPECT_NEAR(c.b, b, tolerance) << where;
  }

  OstrelScene* scene = nullptr;
  OstrelSceneMesh* mesh = nullptr;
  OstrelSceneView view = ForwardView();
  std::vector<Color> image;
  int size = 64;  // the square output's edge
};

const FrameLight kLit = {{0.25f, 0.25f, 0.25f, 0}, {0, 0, -1, 0}, {0.75f, 0.75f, 0.75f, 0}};
const FrameLight kDark = {};

}  // namespace

TEST_F(SceneRender, LitTexturedCubeOverTheClearColour) {
  Begin(kLit);
  Finish();
  // The face toward the camera and the sun: the texel under full light.
  ExpectNear(At(32, 32), 200 / 255.0f, 100 / 255.0f, 50 / 255.0f, "centre");
  for (int corner : {0, 63}) {
    ExpectNear(At(corner, corner), 0.1f, 0.2f, 0.3f, "corner");
    ExpectNear(At(63 - corner, corner), 0.1f, 0.2f, 0.3f, "corner");
  }
  // The sun alone from behind leaves the ambient part.
  const FrameLight behind = {{0.25f, 0.25f, 0.25f, 0}, {0, 0, 1, 0}, {0.75f, 0.75f, 0.75f, 0}};
  Begin(behind);
  Finish();
  ExpectNear(At(32, 32), 0.25f * 200 / 255.0f, 0.25f * 100 / 255.0f, 0.25f * 50 / 255.0f, "ambient only");
}

TEST_F(SceneRender, PointLightBrightensTheFaceItFaces) {
  // In front of the cube: range 5 at distance 2 gives (1 - 2/5)^2 = 0.36.
  Begin(kDark);
  OstrelScenePointLight front = LightAt(0, 0, 2, 5, 2, 2, 2);
  ASSERT_TRUE(OstrelScene_AddLight(scene, &front));
  Finish();
  const float lit = 2 * 0.36f;
  ExpectNear(At(32, 32), lit * 200 / 255.0f, lit * 100 / 255.0f, lit * 50 / 255.0f, "lit from the front", 0.02f);

  // Behind the cube the same light leaves the front face dark.
  Begin(kDark);
  OstrelScenePointLight back = LightAt(0, 0, 7, 5, 2, 2, 2);
  ASSERT_TRUE(OstrelScene_AddLight(scene, &back));
  Finish();
  ExpectNear(At(32, 32), 0, 0, 0, "lit from behind");
}

TEST_F(SceneRender, ClusteredLightsAddTheirShareThroughTheClusterLists) {
  // Four lights around the cube's front are global; a fifth goes through the
  // cluster lists built on the GPU.
  OstrelSceneClusteredLights debug = {1, 24, 1.0f, 0.0f, 1};
  ASSERT_TRUE(OstrelScene_SetClusteredLights(scene, &debug));
  float centre[2][3];
  for (int lights = 4; lights <= 5; ++lights) {
    Begin(kDark);
    for (int i = 0; i < lights; ++i) {
      OstrelScenePointLight light = LightAt(0, 0, 2, 5, 0.5f, 0.5f, 0.5f);
      ASSERT_TRUE(OstrelScene_AddLight(scene, &light));
    }
    Finish();
    OstrelSceneClusteredLightStats stats;
    OstrelScene_GetClusteredLightStats(scene, &stats);
    EXPECT_EQ(stats.clustering_active, 1u);
    EXPECT_EQ(stats.global_lights, 4u);
    centre[lights - 4][0] = At(32, 32).r;
    centre[lights - 4][1] = At(32, 32).g;
  }
  const float one = 0.5f * 0.36f * 200 / 255.0f;
  EXPECT_NEAR(centre[0][0], 4 * one, 0.02f);
  EXPECT_NEAR(centre[1][0], 5 * one, 0.02f) << "the clustered light adds its share";
}

TEST_F(SceneRender, BillboardsBlendOverTheMesh) {
  struct Case {
    int32_t blend;
    float color[4];
    float expected[3];
  } cases[] = {
      // alpha: source x alpha + destination x (1 - alpha)
      {0, {0, 1, 0, 0.5f}, {0.5f * 200 / 255.0f, 0.5f + 0.5f * 100 / 255.0f, 0.5f * 50 / 255.0f}},
      // additive: source + destination
      {1, {0.5f, 0, 0, 1}, {0.5f + 200 / 255.0f, 100 / 255.0f, 50 / 255.0f}},
      // premultiplied: source + destination x (1 - alpha)
      {2, {0.25f, 0, 0, 0.5f}, {0.25f + 0.5f * 200 / 255.0f, 0.5f * 100 / 255.0f, 0.5f * 50 / 255.0f}},
  };
  for (const Case& c : cases) {
    Begin(kLit);
    OstrelSceneBillboard b = {};
    b.texture = OstrelSceneInternal_WhiteTexture();
    b.blend = c.blend;
    b.stage = 1;
    const float corners[4][3] = {{-0.5f, -0.5f, 3}, {0.5f, -0.5f, 3}, {0.5f, 0.5f, 3}, {-0.5f, 0.5f, 3}};
    std::memcpy(b.corners, corners, sizeof corners);
    for (auto& color : b.colors) std::memcpy(color, c.color, sizeof color);
    OstrelScene_AddBillboard(scene, &b);
    // A billboard behind the cube stays hidden by its depth.
    for (auto& corner : b.corners) corner[2] = 8;
    OstrelScene_AddBillboard(scene, &b);
    Finish();
    ExpectNear(At(32, 32), c.expected[0], c.expected[1], c.expected[2], "over the cube", 0.02f);
    ExpectNear(At(20, 32), 200 / 255.0f, 100 / 255.0f, 50 / 255.0f, "beside the billboard, hidden one unseen");
  }
}

// A 4x multisampled scene draws the cube through the depth-and-normal
// prepass and the resolving forward pass.
TEST_F(SceneRender, MultisampledSceneResolvesTheSameCube) {
  OstrelScene_Destroy(scene);
  OstrelSceneDesc desc = {64, 64, OSTREL_TEXTURE_RGBA16F, 0, 4, 0, 0, 0};
  scene = OstrelScene_Create(&desc);
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(OstrelScene_SampleCount(scene), 4) << "the software driver takes 4 samples";
  Begin(kLit);
  Finish();
  ExpectNear(At(32, 32), 200 / 255.0f, 100 / 255.0f, 50 / 255.0f, "centre");
  ExpectNear(At(0, 0), 0.01f, 0.015f, 0.03f, "corner: the default clear colour");
}

// An instance's own lights light it (per vertex) unless it turns them off.
TEST_F(SceneRender, LocalLightsLightOnlyTheirInstance) {
  struct alignas(16) Block {
    uint32_t count, pad[3];
    float entries[1][8];
  } block = {1, {}, {{0, 0, 2, 5, 2, 2, 2, 0}}};
  // At each corner of the front face: distance sqrt(6), falloff (1 - sqrt(6)/5)^2, facing 2/sqrt(6).
  const float d = std::sqrt(6.0f), lit = 2 * (2 / d) * (1 - d / 5) * (1 - d / 5);
  for (int off = 0; off <= 1; ++off) {
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
    OstrelSceneMeshInstance instance = InstanceAt(mesh, 0, 0, 5);
    instance.local_lights = &block;
    instance.local_lights_off = off;
    OstrelScene_AddMeshInstance(scene, &instance);
    OstrelScene_SetFrameUniformData(scene, 1, 0, &kDark, sizeof kDark);
    Finish();
    const float f = off ? 0.0f : lit;
    ExpectNear(At(32, 32), f * 200 / 255.0f, f * 100 / 255.0f, f * 50 / 255.0f, off ? "lights off" : "lit", 0.02f);
  }
}

// A converted model's vertex carries its component (a float at byte 48) and
// its primitive (a u32 at byte 52), and the primitive's row of the material
// table names its material. Three strips of one component, the middle one
// blue and the outer two red, the last a primitive past the material count:
// each strip shows its own material's texel, not the material of the
// component's number or of a clamped index.
TEST_F(SceneRender, ModelPrimitivesDrawWithTheirOwnMaterials) {
  std::vector<OstrelFlightVertex> vertices;
  std::vector<uint16_t> indices;
  for (uint32_t strip = 0; strip < 3; ++strip) {
    const float left = -1.5f + (float)strip;
    const float corners[4][2] = {{left, -1}, {left + 1, -1}, {left + 1, 1}, {left, 1}};
    const uint16_t base = (uint16_t)vertices.size();
    for (const auto& c : corners) {
      OstrelFlightVertex v = {};
      v.position[0] = c[0], v.position[1] = c[1];
      v.normal[2] = -1;
      v.tangent[0] = v.tangent[3] = 1;
      v.texCoord[0] = c[0] - left, v.texCoord[1] = (c[1] + 1) * 0.5f;
      v.component = 0.0f;
      v.primitive = strip;
      vertices.push_back(v);
    }
    for (uint16_t q : {0, 1, 2, 0, 2, 3}) indices.push_back((uint16_t)(base + q));
  }
  // A 4 x 1 base-colour atlas: two red texels, then two blue; each material
  // one half, so that filtering round a strip's centre stays in its colour.
  const uint8_t red[4] = {220, 20, 20, 255}, blue[4] = {20, 20, 220, 255}, black[4] = {0, 0, 0, 255};
  std::vector<uint8_t> texels;
  for (const uint8_t* texel : {red, red, blue, blue}) texels.insert(texels.end(), texel, texel + 4);
  std::vector<uint8_t> base_color = AtlasImage(4, 1, texels);
  std::vector<uint8_t> plain = SolidAtlas(1, 1, black);
  std::vector<uint8_t> others[3] = {plain, plain, plain};
  OstrelFlightMaterial materials[2] = {Ostrel_FlightMaterialDefaults(), Ostrel_FlightMaterialDefaults()};
  for (int m = 0; m < 2; ++m) {
    const float rect[4] = {0.5f * (float)m, 0, 0.5f, 1};
    std::memcpy(materials[m].baseColorTransform, rect, sizeof rect);
  }
  uint32_t rows[3] = {0, 1, 0};  // primitive -> material
  OstrelFlightModel model = {};
  model.vertices = vertices.data();
  model.vertexCount = (uint32_t)vertices.size();
  model.indices = indices.data();
  model.indexCount = model.opaqueCount = model.maskFirst = model.blendFirst = (uint32_t)indices.size();
  model.atlases[0] = {base_color.data(), base_color.size()};
  for (int a = 1; a < 4; ++a) model.atlases[a] = {others[a - 1].data(), others[a - 1].size()};
  model.materialCount = 2;
  model.materials = materials;
  model.variantSlots = 1;
  model.primitiveCount = 3;
  model.primitiveMaterials = rows;
  const float low[3] = {-1.5f, -1, 0}, high[3] = {1.5f, 1, 0};
  std::memcpy(model.boundsMin, low, sizeof low);
  std::memcpy(model.boundsMax, high, sizeof high);
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_NE(cb, nullptr);
  int32_t status = -1;
  OstrelSceneMesh* strips = OstrelScene_MeshCreateFlight(cb, &model, "strips", &status);
  ASSERT_EQ(status, 0) << Ostrel_RenderLastError();
  ASSERT_TRUE(Ostrel_SubmitCommandBuffer(cb));
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelSceneMeshInstance instance = InstanceAt(strips, 0, 0, 5);
  OstrelScene_AddMeshInstance(scene, &instance);
  OstrelScene_SetFrameUniformData(scene, 1, 0, &kLit, sizeof kLit);
  Finish();
  OstrelScene_MeshDestroy(strips);
  // A strip is 1 unit wide at 5 units under a 30-degree half angle: its
  // centre lies 32 / (5 tan 30) = 11 pixels from the next one's.
  const struct {
    int x;
    const uint8_t* texel;
    const char* where;
  } kStrips[] = {{21, red, "outer strip"}, {32, blue, "middle strip"}, {43, red, "outer strip"}};
  for (const auto& s : kStrips)
    ExpectNear(At(s.x, 32), s.texel[0] / 255.0f, s.texel[1] / 255.0f, s.texel[2] / 255.0f, s.where, 0.03f);
}

// A face in the alpha-masked range whose alpha is below the material's
// cutoff is cut away, showing the inside of the cube's back face, which faces
// away from the sun and keeps only the ambient light.
TEST_F(SceneRender, AlphaMaskedFaceIsCutAway) {
  const uint8_t texel[4] = {200, 100, 50, 255}, black[4] = {0, 0, 0, 255};
  SceneMeshSource cube = CubeMesh();
  cube.atlases = {SolidAtlas(2, 2, texel), SolidAtlas(1, 1, black), SolidAtlas(1, 1, black), SolidAtlas(1, 1, black)};
  cube.materials[0].base_color_factor[3] = 0.2f;
  cube.materials[0].alpha_cutoff = 0.5f;
  cube.materials[0].mask = 1;
  cube.Bind();
  // The face toward the camera (-z, the sixth) is the masked range.
  cube.data.opaque_count = cube.data.mask_start = 30;
  cube.data.mask_count = 6;
  cube.data.blend_start = 36;
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  int32_t status = -1;
  OstrelSceneMesh* masked = OstrelScene_MeshCreate(cb, &cube.data, "masked", &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(Ostrel_SubmitCommandBuffer(cb));
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelSceneMeshInstance instance = InstanceAt(masked, 0, 0, 5);
  OstrelScene_AddMeshInstance(scene, &instance);
  OstrelScene_SetFrameUniformData(scene, 1, 0, &kLit, sizeof kLit);
  Finish();
  ExpectNear(At(32, 32), 0.25f * 200 / 255.0f, 0.25f * 100 / 255.0f, 0.25f * 50 / 255.0f, "back face inside");
  OstrelScene_MeshDestroy(masked);
}

// A cube held above a wide flat box casts the sun's shadow onto it: a
// point of the floor under the cube (along the sun) is darker than its
// mirror image beside it by the sun's share of the light.
TEST_F(SceneRender, CubeCastsTheSunsShadowOnTheFloor) {
  // The sun up and to the left (view y points down): toward the light is (-1, -1, 0).
  const float s = 0.70710678f;
  const FrameLight sun = {{0.25f, 0.25f, 0.25f, 0}, {-s, -s, 0, 0}, {0.75f, 0.75f, 0.75f, 0}};
  OstrelSceneDirectionalShadow shadow = {};
  shadow.enabled = 1;
  shadow.direction[0] = shadow.direction[1] = -1;
  shadow.atlas_size = 1024;
  shadow.cascade_count = 1;
  shadow.max_distance = 30;
  shadow.filter_quality = 1;
  shadow.filter_radius = 1;
  shadow.normal_bias_texels = 1;
  shadow.depth_bias_texels = 1;
  for (int shadows = 0; shadows <= 1; ++shadows) {
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
    OstrelScene_SetDirectionalShadow(scene, shadows ? &shadow : nullptr);
    // Floor: the cube flattened to 20 x 0.2 x 20, its top at y = 1.9.
    OstrelSceneMeshInstance floor = InstanceAt(mesh, 0, 2, 8);
    floor.world[0] = 10, floor.world[5] = 0.1f, floor.world[10] = 10;
    OstrelScene_AddMeshInstance(scene, &floor);
    // The caster: a unit cube (half size 0.5) at y = -1, 2.9 above the floor top.
    OstrelSceneMeshInstance cube = InstanceAt(mesh, 0, -1, 8);
    cube.world[0] = cube.world[5] = cube.world[10] = 0.5f;
    OstrelScene_AddMeshInstance(scene, &cube);
    OstrelScene_SetFrameUniformData(scene, 1, 0, &sun, sizeof sun);
    Finish();
    // The floor under the cube along the sun: x = +2.9 at depth 8, and its
    // mirror at x = -2.9; screen: 32 + 32 x (x / 8) / tan(30 degrees).
    const int y = 32 + (int)std::lround(32 * (1.9 / 8) / 0.57735);
    const int shaded_x = 32 + (int)std::lround(32 * (2.9 / 8) / 0.57735);
    const int lit_x = 63 - shaded_x;
    const float lit = At(lit_x, y).r, under = At(shaded_x, y).r;
    const float albedo = 200 / 255.0f, full = albedo * (0.25f + 0.75f * s);
    EXPECT_NEAR(lit, full, 0.03f) << "the floor beside the shadow (shadows " << shadows << ")";
    if (shadows) {
      EXPECT_NEAR(under, albedo * 0.25f, 0.05f) << "under the cube only the ambient light is left";
      EXPECT_GT(lit - under, 0.3f) << "the shadow is darker by the sun's share";
      OstrelSceneDirectionalShadowStats stats;
      OstrelScene_GetDirectionalShadowStats(scene, &stats);
      EXPECT_EQ(stats.active, 1u);
      EXPECT_GT(stats.triangles[0], 0u);
    } else {
      EXPECT_NEAR(under, full, 0.03f) << "without shadows both points are lit alike";
    }
  }
}

// The sun behind the camera mirrors in a black dielectric wall facing it:
// what the camera sees is the specular lobe alone, centred in the image. A
// rougher material spreads it: its peak is dimmer and more pixels of the
// centre row hold at least half of its own peak.
TEST_F(SceneRender, RougherMaterialHasAWiderDimmerHighlight) {
  const FrameLight sun = {{0, 0, 0, 0}, {0, 0, -1, 0}, {4, 4, 4, 0}};
  struct Lobe {
    float peak;
    int width;
  } lobes[2];
  const float roughness[2] = {0.3f, 0.5f};
  for (int i = 0; i < 2; ++i) {
    SceneMeshSource wall = CubeMesh();
    wall.materials[0].base_color_factor[0] = wall.materials[0].base_color_factor[1] = 0;
    wall.materials[0].base_color_factor[2] = 0;
    wall.materials[0].roughness_factor = roughness[i];
    wall.Bind();
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    int32_t status = -1;
    OstrelSceneMesh* made = OstrelScene_MeshCreate(cb, &wall.data, "wall", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(Ostrel_SubmitCommandBuffer(cb));
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
    // A cube of half size 4 whose front face (z = 2) fills the view.
    OstrelSceneMeshInstance instance = InstanceAt(made, 0, 0, 6);
    instance.world[0] = instance.world[5] = instance.world[10] = 4;
    OstrelScene_AddMeshInstance(scene, &instance);
    OstrelScene_SetFrameUniformData(scene, 1, 0, &sun, sizeof sun);
    Finish();
    OstrelScene_MeshDestroy(made);
    lobes[i].peak = std::max(At(31, 31).r, At(32, 32).r);
    lobes[i].width = 0;
    for (int x = 0; x < 64; ++x) lobes[i].width += At(x, 32).r >= 0.5f * lobes[i].peak;
    EXPECT_NEAR(At(32, 32).r, At(32, 32).b, 1e-3f) << "a dielectric's highlight has the light's colour";
    EXPECT_LT(At(0, 32).r, 0.5f * lobes[i].peak) << "the lobe falls off toward the edge";
  }
  EXPECT_GT(lobes[0].peak, 0.1f) << "the smoother wall shows a highlight";
  EXPECT_LT(lobes[1].peak, 0.5f * lobes[0].peak) << "the rougher highlight is dimmer";
  EXPECT_GT(lobes[1].width, lobes[0].width + 4) << "and wider";
}

// Image-based specular from the environment map: with no light at all, a
// smooth metal face mirrors the environment tinted by its base colour, a
// rough dielectric reflects far less, and a frame without a map reflects
// nothing (the white stand-in cube is not an environment).
TEST_F(SceneRender, EnvironmentMapIsReflectedByRoughnessAndMetalness) {
  OstrelTextureDesc desc = {1, 1, 1, OSTREL_TEXTURE_RGBA8,
                           OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD, 1};
  OstrelTexture* environment = Ostrel_CreateTexture(&desc);
  ASSERT_NE(environment, nullptr);
  const uint8_t orange[4] = {255, 128, 0, 255};
  OstrelTextureUpload uploads[6] = {};
  for (int32_t face = 0; face < 6; ++face) {
    uploads[face].texture = environment;
    uploads[face].width = uploads[face].height = 1;
    uploads[face].encoded = orange;
    uploads[face].encoded_size = 4;
    uploads[face].array_layer = face;
  }
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_TRUE(Ostrel_UploadTextureBatchCmd(cb, uploads, 6));
  ASSERT_TRUE(Ostrel_SubmitCommandBuffer(cb));
  OstrelSamplerDesc sd = {};
  sd.min_filter = sd.mag_filter = 1;
  OstrelSampler* sampler = Ostrel_CreateSampler(&sd);
  ASSERT_NE(sampler, nullptr);

  struct Case {
    float metallic, roughness;
    int with_map;
    Color centre;
  } cases[] = {
      // Metal: f0 = base colour (200, 100, 50) / 255, dimmed by (1 - 0.045).
      {1.0f, 0.0f, 1, {0.955f * 200 / 255.0f, 0.955f * (128 / 255.0f) * (100 / 255.0f), 0.0f, 1}},
      // Dielectric at half roughness: 4 % of the map, halved.
      {0.0f, 0.5f, 1, {0.02f, 0.02f * 128 / 255.0f, 0.0f, 1}},
      {1.0f, 0.0f, 0, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SceneMeshSource source = CubeMesh();
    const uint8_t texel[4] = {200, 100, 50, 255}, black[4] = {0, 0, 0, 255};
    source.atlases = {SolidAtlas(1, 1, texel), SolidAtlas(1, 1, black), SolidAtlas(1, 1, black),
                      SolidAtlas(1, 1, black)};
    source.materials[0].metallic_factor = c.metallic;
    source.materials[0].roughness_factor = c.roughness;
    source.Bind();
    cb = Ostrel_AcquireCommandBuffer();
    int32_t status = -1;
    OstrelSceneMesh* made = OstrelScene_MeshCreate(cb, &source.data, "mirror", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(Ostrel_SubmitCommandBuffer(cb));
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
    OstrelSceneMeshInstance instance = InstanceAt(made, 0, 0, 5);
    OstrelScene_AddMeshInstance(scene, &instance);
    OstrelScene_SetFrameUniformData(scene, 1, 0, &kDark, sizeof kDark);
    if (c.with_map) OstrelScene_SetPbrEnvironmentMap(scene, environment, sampler);
    Finish();
    OstrelScene_MeshDestroy(made);
    ExpectNear(At(32, 32), c.centre.r, c.centre.g, c.centre.b, "centre", 0.006f);
  }
  Ostrel_DestroySampler(sampler);
  Ostrel_DestroyTexture(environment);
}

// Ambient occlusion on the software driver: a small cube against a wall
// darkens the wall's ambient light beside it, not farther away; the SSAO
// debug view shows the same occlusion as grey while the frame succeeds.
TEST_F(SceneRender, AmbientOcclusionDarkensTheCreaseAndItsDebugViewShowsIt) {
  OstrelScene_Destroy(scene);
  OstrelSceneDesc desc = {64, 64, OSTREL_TEXTURE_RGBA16F, 1, 1, 0, 0, 0};
  scene = OstrelScene_Create(&desc);
  ASSERT_NE(scene, nullptr);
  OstrelScenePost post = {};
  post.quality = 2;
  post.intensity = 1;
  post.radius_view = 1.0f;
  post.bias_view = 0.01f;
  post.max_screen_frac = 0.2f;
  const FrameLight ambient = {{1, 1, 1, 0}, {0, 0, -1, 0}, {0, 0, 0, 0}};
  float near_crease[2], far_away[2];
  for (int debug = 0; debug <= 1; ++debug) {
    post.debug_viz = debug;
    for (int on = 0; on <= 1; ++on) {
      post.quality = on ? 2 : 0;
      OstrelScene_SetPost(scene, &post);
      ASSERT_TRUE(OstrelScene_Begin(scene, &view));
      // The wall: a cube of half size 4 whose front face is at z = 4.
      OstrelSceneMeshInstance wall = InstanceAt(mesh, 0, 0, 8);
      wall.world[0] = wall.world[5] = wall.world[10] = 4;
      OstrelScene_AddMeshInstance(scene, &wall);
      // A cube of half size 0.5 standing against it (z 3 to 4).
      OstrelSceneMeshInstance block = InstanceAt(mesh, 0, 0, 3.5f);
      block.world[0] = block.world[5] = block.world[10] = 0.5f;
      OstrelScene_AddMeshInstance(scene, &block);
      OstrelScene_SetFrameUniformData(scene, 1, 0, &ambient, sizeof ambient);
      Finish();
      if (!on) {
        if (!debug) ExpectNear(At(45, 32), 200 / 255.0f, 100 / 255.0f, 50 / 255.0f, "the wall without occlusion");
        continue;
      }
      // The block covers about x 23-41 at row 32; the wall beside it and far from it.
      near_crease[debug] = At(44, 32).r;
      far_away[debug] = At(61, 32).r;
    }
  }
  EXPECT_NEAR(far_away[0], 200 / 255.0f, 0.03f) << "open wall keeps its ambient light";
  EXPECT_LT(near_crease[0], 0.85f * far_away[0]) << "the crease is darker";
  EXPECT_NEAR(far_away[1], 1.0f, 0.03f) << "debug view: open wall unoccluded";
  EXPECT_LT(near_crease[1], 0.85f) << "debug view: the crease's occlusion";
  EXPECT_NEAR(near_crease[1] * 200 / 255.0f, near_crease[0], 0.05f) << "the view shows what shading used";
}

// Motion blur on the software driver, 256 pixels square (the blur's reach
// scales with the output height): a cube that moved to the right since the
// last frame. The simple path blurs each pixel along its own motion, so the
// cube's colour near its right edge mixes with the background; the tile
// path gathers along the neighbourhood's motion, so the background just
// beside the edge takes some of the cube's colour. Background far from the
// cube stays sharp either way.
TEST_F(SceneRender, MotionBlurSmearsAMovingCubeAlongItsMotion) {
  OstrelScene_Destroy(scene);
  OstrelSceneDesc desc = {256, 256, OSTREL_TEXTURE_RGBA16F, 1, 1, 0, 0, 0};
  scene = OstrelScene_Create(&desc);
  ASSERT_NE(scene, nullptr);
  const float clear[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  OstrelScene_SetClearColor(scene, clear);
  // The front face (z = 4, x within 1) covers x up to 183.4 at row 128.
  float inside[3], beside[3], far_away[3];
  for (int quality = 0; quality <= 2; ++quality) {
    OstrelScenePost post = {};
    post.motion_blur_quality = quality;
    post.shutter_scale = 1.0f;
    OstrelScene_SetPost(scene, &post);
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
    OstrelSceneMeshInstance instance = InstanceAt(mesh, 0, 0, 5);
    instance.previous_world[3] = -1.0f;  // it was one unit to the left
    OstrelScene_AddMeshInstance(scene, &instance);
    OstrelScene_SetFrameUniformData(scene, 1, 0, &kLit, sizeof kLit);
    OstrelScene_SetMotionContext(scene, OstrelScene_ViewProj(scene), 1);
    Finish();
    inside[quality] = At(182, 128).r;
    beside[quality] = At(185, 128).r;
    far_away[quality] = At(240, 128).r;
  }
  const float cube = 200 / 255.0f;
  EXPECT_NEAR(inside[0], cube, 0.01f) << "unblurred";
  EXPECT_NEAR(beside[0], 0.1f, 0.01f) << "unblurred";
  EXPECT_LT(inside[1], cube - 0.08f) << "simple path: the edge mixes with the background";
  EXPECT_NEAR(beside[1], 0.1f, 0.01f) << "simple path: the still background stays";
  EXPECT_GT(beside[2], 0.1f + 0.1f) << "tile path: the cube's colour spreads over the background";
  for (int quality = 0; quality <= 2; ++quality) EXPECT_NEAR(far_away[quality], 0.1f, 0.01f) << quality;
}

namespace {

// An RGBA16F target's texels as floats, row by row.
std::vector<float> ReadHalfTarget(OstrelRenderTarget* target) {
  std::vector<uint16_t> texels((size_t)target->width * target->height * 4);
  std::vector<float> out;
  if (!Ostrel_ReadRenderTargetRawPixels(target, texels.data(), texels.size() * 2, (uint64_t)target->width * 8))
    return out;
  out.resize(texels.size());
  for (size_t i = 0; i < texels.size(); ++i) out[i] = HalfToFloat(texels[i]);
  return out;
}

// Bilinear upscale (texel centres at half pixels, edges clamped).
std::vector<float> BilinearUp(const std::vector<float>& low, int lw, int lh, int width, int height) {
  std::vector<float> out((size_t)width * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float fx = ((float)x + 0.5f) * lw / width - 0.5f, fy = ((float)y + 0.5f) * lh / height - 0.5f;
      int x0 = (int)std::floor(fx), y0 = (int)std::floor(fy);
      float tx = fx - (float)x0, ty = fy - (float)y0;
      auto at = [&](int px, int py, int c) {
        px = std::clamp(px, 0, lw - 1), py = std::clamp(py, 0, lh - 1);
        return low[((size_t)py * lw + px) * 4 + c];
      };
      for (int c = 0; c < 4; ++c) {
        float top = at(x0, y0, c) * (1 - tx) + at(x0 + 1, y0, c) * tx;
        float bottom = at(x0, y0 + 1, c) * (1 - tx) + at(x0 + 1, y0 + 1, c) * tx;
        out[((size_t)y * width + x) * 4 + c] = top * (1 - ty) + bottom * ty;
      }
    }
  return out;
}

// PSNR of the colour channels, values clamped to [0, 1].
double PsnrRgb(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (i % 4 == 3) continue;
    double d = std::clamp(a[i], 0.0f, 1.0f) - std::clamp(b[i], 0.0f, 1.0f);
    sum += d * d, ++n;
  }
  return n == 0 ? 0.0 : sum <= 0 ? 99.0 : 10.0 * std::log10((double)n / sum);
}

}  // namespace

// Temporal upscaling through the scene renderer on the software driver: a
// finely textured, turned cube at 192 x 108. At the quality mode (1.5x) the
// scene draws at 128 x 72 with a jittered projection, the upscaler
// accumulates the jittered frames into the output size, and after 8 frames
// the result is close to a native drawing of the same scene and beats a
// bilinear upscale of the low-resolution drawing by at least 2 dB (measured
// on lavapipe: 24.5 dB against 21.2 dB). With the mode off the
// projection is not jittered.
TEST_F(SceneRender, QualityModeUpscalesTheJitteredSceneCloseToANativeDrawing) {
  const int kW = 192, kH = 108;
  OstrelScene_Destroy(scene);
  OstrelSceneDesc desc = {kW, kH, OSTREL_TEXTURE_RGBA16F, 1, 1, 0, 0, 0};
  scene = OstrelScene_Create(&desc);
  ASSERT_NE(scene, nullptr);
  OstrelScene_SetClearColor(scene, std::array<float, 4>{0.1f, 0.2f, 0.3f, 1.0f}.data());

  // Stripes, rings and a checker of two-texel cells: detail finer than the
  // render pixels over the cube's faces.
  std::vector<uint8_t> texels;
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) {
      int checker = ((x / 2) + (y / 2)) & 1;
      float stripe = 0.5f + 0.5f * std::sin(0.9f * (float)x + 0.3f * (float)y);
      float ring = 0.5f + 0.5f * std::cos(0.02f * (float)((x - 48) * (x - 48) + (y - 48) * (y - 48)));
      texels.push_back((uint8_t)(60 + 150 * checker));
      texels.push_back((uint8_t)(30 + 200 * stripe));
      texels.push_back((uint8_t)(40 + 180 * ring));
      texels.push_back(255);
    }
  const uint8_t black[4] = {0, 0, 0, 255};
  SceneMeshSource source = CubeMesh();
  source.atlases = {AtlasImage(96, 96, texels), SolidAtlas(1, 1, black), SolidAtlas(1, 1, black),
                    SolidAtlas(1, 1, black)};
  source.Bind();
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  ASSERT_NE(cb, nullptr);
  int32_t status = -1;
  OstrelSceneMesh* detailed = OstrelScene_MeshCreate(cb, &source.data, "detailed cube", &status);
  ASSERT_EQ(status, 0) << Ostrel_RenderLastError();
  ASSERT_TRUE(Ostrel_SubmitCommandBuffer(cb));

  OstrelSceneView wide = ForwardView();
  wide.half_angle_y = 0.4f;
  wide.half_angle_x = std::atan(std::tan(0.4f) * (float)kW / (float)kH);
  // Turned 0.5 rad about y and 0.35 about x, 4 units ahead: three faces show.
  OstrelSceneMeshInstance instance = InstanceAt(detailed, 0, 0, 4);
  const float cy = std::cos(0.5f), sy = std::sin(0.5f), cx = std::cos(0.35f), sx = std::sin(0.35f);
  const float turn[9] = {cy, sy * sx, sy * cx, 0, cx, -sx, -sy, cy * sx, cy * cx};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) instance.world[r * 4 + c] = instance.previous_world[r * 4 + c] = turn[r * 3 + c];
  const FrameLight light = {{0.3f, 0.3f, 0.3f, 0}, {0.3f, -0.4f, -0.866f, 0}, {0.8f, 0.8f, 0.8f, 0}};
  auto run_frame = [&]() -> bool {
    if (!OstrelScene_Begin(scene, &wide)) return false;
    OstrelScene_AddMeshInstance(scene, &instance);
    OstrelScene_SetFrameUniformData(scene, 1, 0, &light, sizeof light);
    OstrelScene_SetMotionContext(scene, OstrelScene_ViewProj(scene), 1);
    OstrelCommandBuffer* frame = Ostrel_AcquireCommandBuffer();
    if (!frame) return false;
    bool ok = OstrelScene_Render(scene, frame);
    EXPECT_TRUE(ok) << frame->failure_reason;
    return Ostrel_SubmitCommandBuffer(frame) && ok;
  };

  // Native: mode 0, no jitter.
  ASSERT_TRUE(run_frame());
  EXPECT_EQ(scene->jitter[0], 0.0f);
  EXPECT_EQ(scene->jitter[1], 0.0f);
  const std::vector<float> native = ReadHalfTarget(OstrelScene_SceneRt(scene));
  ASSERT_EQ(native.size(), (size_t)kW * kH * 4);

  OstrelSceneTemporal temporal = {2, 0.0f, 0.0f, 0, 0};
  OstrelScene_SetTemporal(scene, &temporal);
  const int kFrames = 8;
  float largest_jitter = 0;
  for (int frame = 0; frame <= kFrames; ++frame) {
    ASSERT_TRUE(run_frame()) << "frame " << frame;
    ASSERT_EQ(scene->active_mode, 2) << "the quality mode runs";
    largest_jitter = std::max(largest_jitter, std::fabs(scene->jitter[0]) + std::fabs(scene->jitter[1]));
  }
  int32_t rw = 0, rh = 0;
  OstrelScene_RenderDims(scene, &rw, &rh);
  EXPECT_EQ(rw, 128);
  EXPECT_EQ(rh, 72);
  EXPECT_GT(largest_jitter, 0.3f) << "the frames were jittered";
  OstrelRenderTarget* output = OstrelScene_SceneRt(scene);
  ASSERT_NE(output, nullptr);
  ASSERT_EQ(output->width, kW);
  ASSERT_EQ(output->height, kH);
  EXPECT_NE(output, OstrelScene_ColorRt(scene)) << "the output is the upscaled image";
  const std::vector<float> upscaled = ReadHalfTarget(output);
  const std::vector<float> low = ReadHalfTarget(OstrelScene_ColorRt(scene));
  ASSERT_EQ(upscaled.size(), native.size());
  ASSERT_EQ(low.size(), (size_t)rw * rh * 4);
  const double temporal_psnr = PsnrRgb(upscaled, native);
  const double bilinear_psnr = PsnrRgb(BilinearUp(low, rw, rh, kW, kH), native);
  std::printf("[ measure  ] scene upscaled %.2f dB, bilinear %.2f dB against native\n", temporal_psnr,
              bilinear_psnr);
  EXPECT_GE(temporal_psnr, 23.0);
  EXPECT_GE(temporal_psnr - bilinear_psnr, 2.0);

  // The RGBA16F output is the upscaler's own history, lent to the scene; a
  // pass that draws into it first gets a copy of its colour.
  ASSERT_EQ(output, OstrelTemporalUpscaler_OutputTarget(scene->fsr.upscaler));
  OstrelCommandBuffer* copy = Ostrel_AcquireCommandBuffer();
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(OstrelSceneTemporal_EnsureMutableOutput(scene, copy));
  ASSERT_TRUE(Ostrel_SubmitCommandBuffer(copy));
  ASSERT_EQ(OstrelScene_SceneRt(scene), scene->fsr.output);
  const std::vector<float> copied = ReadHalfTarget(OstrelScene_SceneRt(scene));
  ASSERT_EQ(copied.size(), upscaled.size());
  float largest = 0;
  for (size_t i = 0; i < copied.size(); ++i)
    if (i % 4 != 3) largest = std::max(largest, std::fabs(copied[i] - upscaled[i]));
  EXPECT_LE(largest, 0.001f) << "the colour is copied texel for texel (within a half-float step)";

  OstrelScene_Destroy(scene);
  scene = nullptr;
  OstrelScene_MeshDestroy(detailed);
}

// Motion blur in an upscaled frame on the software driver: the cube moved
// one unit to the right since last frame, drawn at the quality mode (96 x 96
// upscaled to 144 x 144). The blur takes its motion from the upscaler (the
// velocity rebuilt from its dilated motion, or its retained motion read
// directly) and blurs the upscaled image: the background just right of the
// cube's edge takes some of the cube's colour, unlike the unblurred frame,
// and background far from the cube stays as it was. Each case is the first
// frame of a new scene, so the upscaler's history holds only that frame.
TEST_F(SceneRender, MovingCubeBlursInAnUpscaledFrame) {
  struct Case {
    int32_t quality, direct;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}};
  const int kSize = 144;
  std::vector<float> images[4];
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    OstrelScene_Destroy(scene);
    OstrelSceneDesc desc = {kSize, kSize, OSTREL_TEXTURE_RGBA16F, 1, 1, 0, 0, 0};
    scene = OstrelScene_Create(&desc);
    ASSERT_NE(scene, nullptr);
    OstrelScene_SetClearColor(scene, std::array<float, 4>{0.1f, 0.2f, 0.3f, 1.0f}.data());
    OstrelScenePost post = {};
    post.motion_blur_quality = cases[i].quality;
    post.shutter_scale = 1.0f;
    post.direct_upscaler_motion = cases[i].direct;
    OstrelScene_SetPost(scene, &post);
    OstrelSceneTemporal temporal = {2, 0.0f, 0.0f, 0, 0};
    OstrelScene_SetTemporal(scene, &temporal);
    ASSERT_TRUE(OstrelScene_Begin(scene, &view));
    ASSERT_EQ(scene->active_mode, 2);
    OstrelSceneMeshInstance instance = InstanceAt(mesh, 0, 0, 5);
    instance.previous_world[3] = -1.0f;
    OstrelScene_AddMeshInstance(scene, &instance);
    OstrelScene_SetFrameUniformData(scene, 1, 0, &kLit, sizeof kLit);
    OstrelScene_SetMotionContext(scene, OstrelScene_ViewProj(scene), 1);
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    ASSERT_NE(cb, nullptr);
    ASSERT_TRUE(OstrelScene_Render(scene, cb)) << cb->failure_reason;
    ASSERT_TRUE(Ostrel_SubmitCommandBuffer(cb)) << Ostrel_RenderLastError();
    OstrelRenderTarget* output = OstrelScene_SceneRt(scene);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output == scene->post.motion_blur, cases[i].quality != 0) << "the blurred image is the output";
    EXPECT_EQ(scene->post.direct_motion_in_use, cases[i].direct);
    images[i] = ReadHalfTarget(output);
    ASSERT_EQ(images[i].size(), (size_t)kSize * kSize * 4);
  }
  // Red along the middle row; the front face (z = 4, x within 1) ends near
  // x = 103.4 (measured on lavapipe, unblurred / simple / tiles / direct
  // tiles: x 102 0.787 0.685 0.560 0.560, x 105 0.100 0.100 0.267 0.289).
  auto red = [&](int image, int x) { return images[image][((size_t)(kSize / 2) * kSize + x) * 4]; };
  const float cube = 200 / 255.0f;
  EXPECT_NEAR(red(0, 102), cube, 0.01f) << "unblurred";
  EXPECT_NEAR(red(0, 105), 0.1f, 0.01f) << "unblurred: the upscale leaves no trail";
  EXPECT_LT(red(1, 102), cube - 0.05f) << "simple path: the edge mixes with the background";
  EXPECT_GT(red(2, 105), 0.1f + 0.1f) << "tile path: the cube's colour spreads over the background";
  EXPECT_GT(red(3, 105), 0.1f + 0.1f) << "direct motion: the same spread";
  for (int x = 98; x < 110; ++x)
    EXPECT_NEAR(red(3, x), red(2, x), 0.05f) << "the retained motion points the same way, x " << x;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(red(i, 135), 0.1f, 0.01f) << "far from the cube, case " << i;
}

// A transparent mesh drawn after a mesh overlay is still lit by the frame's
// light: the overlay pushes its own block to the fragment uniform slot the
// shading reads its light from, so the shading pushes the frame's blocks
// again before it draws.
TEST_F(SceneRender, TransparentMeshesAfterAnOverlayKeepTheFrameLight) {
  const uint8_t texel[4] = {200, 100, 50, 255}, black[4] = {0, 0, 0, 255};
  SceneMeshSource cube = CubeMesh();
  cube.atlases = {SolidAtlas(2, 2, texel), SolidAtlas(1, 1, black), SolidAtlas(1, 1, black), SolidAtlas(1, 1, black)};
  cube.materials[0].blend = 1;
  cube.Bind();
  cube.data.opaque_count = cube.data.mask_start = cube.data.mask_count = 0;
  cube.data.blend_start = 0;
  cube.data.blend_count = 36;
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  int32_t status = -1;
  OstrelSceneMesh* glass = OstrelScene_MeshCreate(cb, &cube.data, "glass", &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(Ostrel_SubmitCommandBuffer(cb));
  // One triangle far off to the side, whose fragment block would read as a
  // bright green ambient light.
  const float vertices[3][6] = {{90, 90, 5, 0, 0, 0}, {91, 90, 5, 0, 0, 0}, {90, 91, 5, 0, 0, 0}};
  OstrelSceneMeshOverlay overlay = {};
  overlay.vertices = vertices;
  overlay.vertex_count = 3;
  overlay.texture = OstrelSceneInternal_WhiteTexture();
  for (int i = 0; i < 4; ++i) overlay.world[i * 5] = 1;
  overlay.fragment_params[0][1] = 8.0f;
  ASSERT_TRUE(OstrelScene_Begin(scene, &view));
  OstrelSceneMeshInstance instance = InstanceAt(glass, 0, 0, 5);
  OstrelScene_AddMeshInstance(scene, &instance);
  OstrelScene_AddMeshOverlay(scene, &overlay);
  OstrelScene_SetFrameUniformData(scene, 1, 0, &kLit, sizeof kLit);
  Finish();
  ExpectNear(At(32, 32), 200 / 255.0f, 100 / 255.0f, 50 / 255.0f, "the lit texel");
  OstrelScene_MeshDestroy(glass);
}
