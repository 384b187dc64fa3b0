/*
 * Turns a snapshot's appearance and objects into the scene's lights for one frame.
 * KsLighting_Begin sets the sun with its shadows and the clustering, then sends explosions and
 * bolts through KsLighting_AddPoint; KsLighting_Environment sets the environment map and pushes
 * the frame light. Both ask the hyperspace module whether its tunnel replaces the sun, so they
 * must run after the sky's preparation for the same scene and frame, or they would act on an
 * earlier answer.
 */
#include "remaster/world98/lighting.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "ostrel/scene/scene.h"
#include "port/config/render_settings.h"
#include "port/present/render_snapshot.h"
#include "remaster/core/camera.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/render_math.h"
#include "remaster/world98/hyperspace.h"

namespace {

// Explosion light levels by animation index; the intensity is the entry x 8.
const uint16_t kSmallExplosion[6] = {16, 16, 48, 96, 64, 32};
// The peak is entry 4: 480 x 8 = an intensity of 3840.
const uint16_t kLargeExplosion[12] = {16, 16, 192, 320, 480, 320, 320, 320, 320, 192, 96, 48};
// sRGB (0.9, 0.5, 0.2) in linear light.
const float kExplosionColour[3] = {0.7874123f, 0.2140411f, 0.0331048f};

// Objects of the mission class are skipped before their genus is looked at, so they add no light.
enum : uint8_t { kExplosionGenus = 13, kMissionObjectClass = 3 };

// The type range includes both ends. The ranges in kBolts do not overlap, so a type matches one
// entry at most, and a type outside them gets no light.
struct BoltLight {
  uint8_t first_type, last_type;
  float srgb[3];
  float intensity;
};
const BoltLight kBolts[] = {
    {143, 144, {1.0f, 0.2f, 0.0f}, 200.0f}, {145, 146, {0.0f, 1.0f, 0.2f}, 200.0f},
    {147, 148, {0.2f, 0.2f, 1.0f}, 200.0f}, {149, 149, {0.4f, 0.2f, 1.0f}, 250.0f},
    {150, 150, {1.0f, 0.4f, 0.2f}, 250.0f},
};

// Clears the result first, so after false the caller holds null pointers and zeros instead of
// stack garbage.
bool Hyperspace(const OstrelScene* scene, KsHyperspaceLight* out) {
  *out = {};
  return KsHyperspace_Lighting(scene, out);
}

// Explosion intensity by type and animation index.
float ExplosionIntensity(uint8_t type, uint8_t index, int32_t brightness) {
  // An index past the table falls back to 128, the same as its first entry (16 x 8), so the array
  // is not read out of bounds.
  if (type == 137 || type == 138) return index > 5 ? 128.0f : 8.0f * kSmallExplosion[index];
  if (type >= 133 && type <= 136) return index > 11 ? 128.0f : 8.0f * kLargeExplosion[index];
  // Other types follow the brightness above 256: 300 gives 44 x 8 = 352, while 256 or less gives
  // 0, which KsLighting_AddPoint drops.
  return 8.0f * (float)(brightness > 256 ? brightness - 256 : 0);
}

// Returns false and leaves the vector untouched when it is too short to have a direction. The
// negated test rejects NaN as well.
bool Normalise(float v[3], float minimum_squared) {
  const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (!(squared > minimum_squared)) return false;
  const float length = std::sqrt(squared);
  for (int i = 0; i < 3; ++i) v[i] /= length;
  return true;
}

}  // namespace

void KsLighting_AddPoint(OstrelScene* scene, const float position[3], const float colour[3], float intensity,
                         float minimum_range) {
  const KsRenderSettings* s = KsRemasterConfig_Effective();
  if (!scene || !s || !s->point_lights_enabled || !std::isfinite(intensity) || !(intensity > 0.0f) ||
      !(s->point_lights_scale > 0.0f))
    return;
  OstrelScenePointLight light = {};
  // An intensity of 200 reaches 50 x 200 = 10000 before the range scale; the minimum matters only
  // for weak lights.
  light.range = std::fmax(50.0f * intensity, minimum_range) * s->point_lights_range_scale;
  if (!std::isfinite(light.range) || !(light.range > 0.0f)) return;
  for (int i = 0; i < 3; ++i) {
    light.position[i] = position[i];
    light.color[i] = colour[i] * intensity * s->point_lights_scale;
    // Checked before the light is handed over, so one unusable component drops the whole light.
    if (!std::isfinite(light.position[i]) || !std::isfinite(light.color[i])) return;
  }
  OstrelScene_AddLight(scene, &light);
}

bool KsLighting_Begin(OstrelScene* scene, const KsRenderSnapshot* snapshot) {
  const KsRenderSettings* s = KsRemasterConfig_Effective();
  if (!scene || !snapshot || !s) return false;
  const KsRenderAppearance& look = snapshot->appearance;
  const KsRenderCamera& camera = snapshot->camera;

  OstrelSceneDirectionalShadow sun = {};
  sun.enabled = s->shadows.mode != 0 && look.directional_lighting != 0;
  // Signed 16-bit fixed point: 16384 becomes 0.5.
  sun.direction[0] = (float)look.light_x / 32768.0f;
  sun.direction[1] = (float)look.light_y / 32768.0f;
  sun.direction[2] = (float)look.light_z / 32768.0f;
  sun.origin[0] = camera.eye_x, sun.origin[1] = camera.eye_y, sun.origin[2] = camera.eye_z;
  // The twenty shadow fields after the mode, in the same order.
  static_assert(sizeof(OstrelSceneShadowSettings) - sizeof(int32_t) ==
                offsetof(OstrelSceneDirectionalShadow, debug_view) - offsetof(OstrelSceneDirectionalShadow, atlas_size));
  // Copies from atlas_size to the end of the settings, so the mode must stay their first field.
  // The assertion compares sizes only: swapping two fields of equal size in one struct would still
  // compile and mix up values.
  std::memcpy(&sun.atlas_size, &s->shadows.atlas_size, sizeof(OstrelSceneShadowSettings) - sizeof(int32_t));
  KsHyperspaceLight tunnel;
  // The tunnel's light ignores the snapshot's directional_lighting flag; only the shadow mode can
  // switch it off. Its direction is already a unit vector.
  if (Hyperspace(scene, &tunnel)) {
    std::memcpy(sun.direction, tunnel.direction, sizeof sun.direction);
    sun.enabled = s->shadows.mode != 0;
  } else if (!Normalise(sun.direction, 1e-10f)) {
    sun.enabled = 0;
  }
  OstrelScene_SetDirectionalShadow(scene, &sun);

  OstrelSceneClusteredLights clusters = {};
  clusters.enabled = s->point_lights_enabled && s->point_lights_clustered;
  clusters.depth_slices = s->point_lights_cluster_depth_slices;
  clusters.min_distance = s->point_lights_min_distance;
  clusters.contribution_cap = s->point_lights_contrib_cap;
  clusters.debug = s->point_lights_cluster_debug;
  if (!OstrelScene_SetClusteredLights(scene, &clusters)) return false;

  // Point lights being off is not a failure. The clustered settings have already been passed on,
  // so the scene knows they are disabled.
  if (!s->point_lights_enabled) return true;
  const int32_t eye[3] = {camera.eye_x, camera.eye_y, camera.eye_z};
  // Keeps the loop inside the snapshot's fixed object array.
  const uint32_t count = snapshot->object_count < KS_RENDER_OBJECT_CAPACITY ? snapshot->object_count
                                                                             : (uint32_t)KS_RENDER_OBJECT_CAPACITY;
  for (uint32_t i = 0; i < count; ++i) {
    const KsRenderObject& o = snapshot->objects[i];
    if (o.object_class == kMissionObjectClass) continue;
    const int32_t position[3] = {o.x, o.y, o.z};
    float local[3];
    KsRenderMath_Local(eye, position, local);
    if (o.genus == kExplosionGenus) {
      // The explosion's animation index is the object's frame byte.
      KsLighting_AddPoint(scene, local, kExplosionColour, ExplosionIntensity(o.type, o.spare, look.brightness_scale),
                          0.0f);
    } else if (o.genus == 5 || o.genus == 6) {
      for (const BoltLight& bolt : kBolts) {
        if (o.type < bolt.first_type || o.type > bolt.last_type) continue;
        const float colour[3] = {KsRenderMath_SrgbToLinear(bolt.srgb[0]), KsRenderMath_SrgbToLinear(bolt.srgb[1]),
                                 KsRenderMath_SrgbToLinear(bolt.srgb[2])};
        // The colours are stored as sRGB and converted above, because KsLighting_AddPoint expects
        // linear light.
        KsLighting_AddPoint(scene, local, colour, bolt.intensity, 1024.0f);
      }
    }
  }
  return true;
}

void KsLighting_Environment(OstrelScene* scene, const KsRenderAppearance* appearance) {
  const KsRenderSettings* s = KsRemasterConfig_Effective();
  if (!scene || !appearance || !s) return;
  OstrelScene_SetPbrDebugViews(scene, s->lighting_spec_geom_adapt == 0);
  // Removes the map first, so the tunnel's cube does not go on lighting the craft after the jump.
  OstrelScene_SetPbrEnvironmentMap(scene, nullptr, nullptr);
  // The frame light in the layout the mesh shading reads, at its fragment
  // uniform slot 0: ambient, the direction toward the sun, the sun's colour
  // (each four floats). Slot 1 is the shading's shadow block, and slot 0
  // must be pushed every frame: left alone it keeps whatever an earlier pass
  // pushed there (the sky's exposure, the ambient occlusion's parameters),
  // and the craft would take one flat colour that changes with the
  // occlusion setting.
  float block[KS_LIGHTING_UNIFORM_BYTES / 4] = {};
  float ambient = 1.0f;
  float sun[3] = {(float)appearance->light_x / 32768.0f, (float)appearance->light_y / 32768.0f,
                  (float)appearance->light_z / 32768.0f};
  // Outside the tunnel the sun is white; without directional lighting it is black and only the
  // ambient part remains.
  const float lit = appearance->directional_lighting ? s->lighting_intensity : 0.0f;
  float colour[3] = {lit, lit, lit};
  KsHyperspaceLight tunnel;
  if (Hyperspace(scene, &tunnel)) {
    std::memcpy(sun, tunnel.direction, sizeof sun);
    for (int k = 0; k < 3; ++k) colour[k] = tunnel.colour[k] * s->lighting_intensity;
    ambient = s->hyperspace_mesh_ambient_strength;
    OstrelScene_SetPbrEnvironmentMap(scene, tunnel.environment, tunnel.sampler);
  }
  const float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  // A direction of almost no length stays as it is, which avoids a division by zero.
  if (length > 0.00001f)
    for (float& v : sun) v /= length;
  block[0] = s->lighting_ambient_r * ambient;
  block[1] = s->lighting_ambient_g * ambient;
  block[2] = s->lighting_ambient_b * ambient;
  // The three groups start at floats 0, 4 and 8; floats 3, 7 and 11 stay 0.
  std::memcpy(&block[4], sun, sizeof sun);
  std::memcpy(&block[8], colour, sizeof colour);
  OstrelScene_SetFrameUniformData(scene, 1, 0, block, sizeof block);
}
