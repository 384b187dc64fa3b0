// Flight lighting on a queue-only scene: the sun and its shadow record, the
// clustered settings, explosion and bolt lights by their tables, the point
// light's own limits, and the frame uniform block at its offsets; on the GPU
// (lavapipe), the hyperspace tunnel's light in place of the sun.
#include "remaster/world98/lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "ostrel/gpu/compositor.h"
#include "port/config/render_settings.h"
#include "remaster/assets/flight_set_fixture.h"
#include "remaster/core/camera.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/remaster_settings_fixture.h"
#include "remaster/core/render_math.h"
#include "remaster/world98/hyperspace.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

class FlightLighting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(settings.Load("point_lights:\n  enabled: true\n  scale: 1.0\n  range_scale: 1.0\n"));
    s = std::make_unique<KsRenderSnapshot>();
    s->camera.eye_x = 1000, s->camera.eye_y = -2000, s->camera.eye_z = 300;
    s->appearance.light_z = 2 * 32768;
    s->appearance.directional_lighting = 1;
    s->appearance.brightness_scale = 256;
  }
  KsRenderObject& Add(uint8_t genus, uint8_t type, uint8_t index, int32_t x) {
    KsRenderObject& o = s->objects[s->object_count++];
    o = {};
    o.genus = genus, o.type = type, o.spare = index, o.object_class = 1;
    o.x = s->camera.eye_x + x, o.y = s->camera.eye_y, o.z = s->camera.eye_z;
    return o;
  }
  RemasterSettings settings;
  QueueScene scene;
  std::unique_ptr<KsRenderSnapshot> s;
};

TEST_F(FlightLighting, ExplosionsAndBoltsLightTheSceneByTheirTables) {
  Add(13, 134, 4, 100);   // large explosion, step 4: 480 x 8
  Add(13, 137, 9, 200);   // small explosion past its table: 128
  Add(13, 140, 0, 300);   // another type at normal brightness: none
  Add(5, 147, 0, 90000);  // blue bolt far away
  Add(6, 149, 0, 400);    // violet bolt
  Add(5, 151, 0, 500);    // a bolt type without light
  Add(2, 134, 4, 600);    // a craft: none
  Add(13, 134, 4, 700).object_class = 3;  // a mission object: none
  ASSERT_TRUE(KsLighting_Begin(scene.get(), s.get()));
  const OstrelScene* sc = scene.get();
  ASSERT_EQ(sc->light_count, 4);
  const OstrelScenePointLight& large = sc->lights[0];
  EXPECT_FLOAT_EQ(large.position[0], 100.0f) << "relative to the camera";
  EXPECT_FLOAT_EQ(large.position[1], 0.0f);
  EXPECT_FLOAT_EQ(large.range, 192000.0f);
  EXPECT_NEAR(large.color[0], 0.7874123f * 3840.0f, 0.01f);
  EXPECT_NEAR(large.color[2], 0.0331048f * 3840.0f, 0.01f);
  EXPECT_FLOAT_EQ(sc->lights[1].range, 50.0f * 128.0f);
  const OstrelScenePointLight& blue = sc->lights[2];
  EXPECT_FLOAT_EQ(blue.position[0], 90000.0f);
  EXPECT_FLOAT_EQ(blue.range, 10000.0f);
  EXPECT_NEAR(blue.color[2], 200.0f, 1e-3f) << "sRGB 1.0 stays 1.0";
  EXPECT_NEAR(blue.color[0], KsRenderMath_SrgbToLinear(0.2f) * 200.0f, 1e-3f);
  EXPECT_NEAR(sc->lights[3].color[0], KsRenderMath_SrgbToLinear(0.4f) * 250.0f, 1e-3f);
  EXPECT_TRUE(sc->clusters.settings.enabled);

  // Brighter than normal, the other explosion types light by the excess.
  s->appearance.brightness_scale = 300;
  scene.get()->light_count = 0;
  ASSERT_TRUE(KsLighting_Begin(scene.get(), s.get()));
  ASSERT_EQ(sc->light_count, 5);
  EXPECT_FLOAT_EQ(sc->lights[2].range, 50.0f * 8.0f * 44.0f);
}

TEST_F(FlightLighting, APointLightKeepsItsLimits) {
  const float at[3] = {1, 2, 3}, white[3] = {1, 1, 1};
  KsLighting_AddPoint(scene.get(), at, white, 0.0f, 100.0f);
  KsLighting_AddPoint(scene.get(), at, white, std::nanf(""), 100.0f);
  const float far[3] = {INFINITY, 0, 0};
  KsLighting_AddPoint(scene.get(), far, white, 10.0f, 0.0f);
  EXPECT_EQ(scene.get()->light_count, 0);
  KsLighting_AddPoint(scene.get(), at, white, 2.0f, 5000.0f);
  ASSERT_EQ(scene.get()->light_count, 1);
  EXPECT_FLOAT_EQ(scene.get()->lights[0].range, 5000.0f) << "the minimum range wins";
  EXPECT_FLOAT_EQ(scene.get()->lights[0].color[1], 2.0f);
}

TEST_F(FlightLighting, WithoutPointLightsNothingIsAddedAndClustersAreOff) {
  RemasterSettings off;
  ASSERT_TRUE(off.Load("point_lights:\n  enabled: false\n"));
  Add(13, 134, 4, 100);
  ASSERT_TRUE(KsLighting_Begin(scene.get(), s.get()));
  EXPECT_EQ(scene.get()->light_count, 0);
  EXPECT_FALSE(scene.get()->clusters.settings.enabled);
}

TEST_F(FlightLighting, TheSunFollowsTheSnapshot) {
  const KsRenderSettings* rs = KsRemasterConfig_Effective();
  ASSERT_TRUE(KsLighting_Begin(scene.get(), s.get()));
  const OstrelSceneDirectionalShadow& sun = scene.get()->shadow.record;
  EXPECT_EQ(sun.enabled, rs->shadows.mode != 0 ? 1 : 0);
  EXPECT_FLOAT_EQ(sun.direction[2], 1.0f) << "normalised";
  EXPECT_EQ(sun.origin[1], -2000.0);
  EXPECT_EQ(sun.atlas_size, rs->shadows.atlas_size);
  EXPECT_EQ(sun.debug_cascades, rs->shadows.debug_cascades);
  EXPECT_EQ(sun.debug_view, 0);
  EXPECT_EQ(sun.debug_cascade, 0);

  s->appearance.light_z = 0;
  ASSERT_TRUE(KsLighting_Begin(scene.get(), s.get()));
  EXPECT_EQ(scene.get()->shadow.record.enabled, 0) << "no direction, no sun";
}

// The frame light goes where the mesh shading reads it (fragment uniform
// slot 0: ambient, direction toward the sun, sun colour); at slot 1 the
// shading's own shadow block would overwrite it.
TEST_F(FlightLighting, TheFrameLightIsTheBlockTheShadingReads) {
  const KsRenderSettings* rs = KsRemasterConfig_Effective();
  s->appearance.light_x = 3 * 32768, s->appearance.light_z = 4 * 32768;
  KsLighting_Environment(scene.get(), &s->appearance);
  ASSERT_EQ(scene.get()->blob_count, 1);
  const OstrelSceneUniformBlob& blob = scene.get()->blobs[0];
  EXPECT_EQ(blob.stage, 1);
  EXPECT_EQ(blob.slot, 0);
  ASSERT_EQ(blob.size, 48u);
  auto at = [&](uint32_t offset) {
    float v;
    std::memcpy(&v, blob.data + offset, 4);
    return v;
  };
  EXPECT_EQ(at(0), rs->lighting_ambient_r);
  EXPECT_EQ(at(4), rs->lighting_ambient_g);
  EXPECT_EQ(at(8), rs->lighting_ambient_b);
  EXPECT_FLOAT_EQ(at(16), 0.6f) << "normalised";
  EXPECT_EQ(at(20), 0.0f);
  EXPECT_FLOAT_EQ(at(24), 0.8f);
  for (uint32_t offset : {32u, 36u, 40u}) EXPECT_EQ(at(offset), rs->lighting_intensity) << offset;
  EXPECT_EQ(scene.get()->environment, nullptr);

  // Without directional lighting the sun is dark.
  s->appearance.directional_lighting = 0;
  scene.get()->blob_count = 0;
  KsLighting_Environment(scene.get(), &s->appearance);
  ASSERT_EQ(scene.get()->blob_count, 1);
  EXPECT_EQ(at(32), 0.0f);
}

// The hyperspace tunnel prepared on the GPU for the scene: its light comes
// from +y and replaces the sun (shadows by the setting alone), and its
// light and environment replace the sun's in the frame light. Outside the
// tunnel, or for another scene, the sun is back.
class FlightLightingTunnel : public OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    ASSERT_TRUE(settings.Load(""));
    s = std::make_unique<KsRenderSnapshot>();
    s->appearance.light_z = 2 * 32768;
    s->appearance.directional_lighting = 0;
    s->sky.hyperspace_state = 4;
    s->sky.hyperspace_elapsed = 1700;
  }
  void TearDown() override {
    KsHyperspace_Shutdown();
    OstrelRunning::TearDown();
  }
  // Prepares the hyperspace phase of the snapshot for the scene.
  void Prepare(OstrelScene* for_scene) {
    KsRenderView view = {};
    view.scene.rotation[0] = 1.0f;
    view.scene.half_angle_x = view.scene.half_angle_y = 0.7853982f;
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    ASSERT_NE(cb, nullptr);
    ASSERT_TRUE(KsHyperspace_Prepare(cb, s.get(), for_scene, &view));
    ASSERT_TRUE(Ostrel_SubmitCommandBuffer(cb));
  }
  RemasterSettings settings;
  QueueScene scene, other;
  std::unique_ptr<KsRenderSnapshot> s;
};

TEST_F(FlightLightingTunnel, TheTunnelsLightReplacesTheSun) {
  const KsRenderSettings* rs = KsRemasterConfig_Effective();
  Prepare(scene.get());
  KsHyperspaceLight light = {};
  ASSERT_TRUE(KsHyperspace_Lighting(scene.get(), &light));
  ASSERT_NE(light.environment, nullptr);

  ASSERT_TRUE(KsLighting_Begin(scene.get(), s.get()));
  EXPECT_EQ(scene.get()->shadow.record.enabled, rs->shadows.mode != 0 ? 1 : 0);
  EXPECT_EQ(scene.get()->shadow.record.direction[1], 1.0f);

  KsLighting_Environment(scene.get(), &s->appearance);
  ASSERT_EQ(scene.get()->blob_count, 1);
  auto at = [](QueueScene& in, uint32_t offset) {
    float v;
    std::memcpy(&v, in.get()->blobs[0].data + offset, 4);
    return v;
  };
  EXPECT_EQ(at(scene, 20), 1.0f);
  EXPECT_GT(at(scene, 32), 0.0f) << "lit without directional lighting";
  EXPECT_EQ(at(scene, 32), light.colour[0] * rs->lighting_intensity);
  EXPECT_EQ(at(scene, 0), rs->lighting_ambient_r * rs->hyperspace_mesh_ambient_strength);
  EXPECT_EQ(scene.get()->environment, light.environment);

  // The tunnel was prepared for the first scene only.
  KsLighting_Environment(other.get(), &s->appearance);
  ASSERT_EQ(other.get()->blob_count, 1);
  EXPECT_EQ(other.get()->environment, nullptr);
  EXPECT_EQ(at(other, 32), 0.0f) << "no sun without directional lighting";

  // Past the tunnel the sun is back.
  s->sky.hyperspace_state = 6;
  s->appearance.directional_lighting = 1;
  Prepare(scene.get());
  ASSERT_TRUE(KsLighting_Begin(scene.get(), s.get()));
  EXPECT_FLOAT_EQ(scene.get()->shadow.record.direction[2], 1.0f);
  scene.get()->blob_count = 0;
  KsLighting_Environment(scene.get(), &s->appearance);
  EXPECT_EQ(scene.get()->environment, nullptr);
}

}  // namespace
