/*
 * Estimates how much light a face receives at one screen sample by rebuilding the view-space point
 * and summing a directional highlight and the point lights. The object's lights and the face's
 * normal are turned into view space once and kept until a sample arrives with another object or
 * face pointer. The pointers are the only keys, so FlightLight_ResetSoftwareFaceSampleCache has to
 * run when lights or rotation change behind the same pointers.
 */
#include "game98/render/flight_light.h"

#include <algorithm>
#include <cmath>

#include "game98/maths/math3d.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_flight.h"
#include "game98/render/render_scene.h"
#include "game98/world/fview.h"

FlightPointLight g_objectPointLights[FLIGHT_POINT_LIGHTS] = {};
int32_t g_objectPointLightCount = 0;
int32_t g_dirLightingEnabled = 1;
int32_t g_localLightsLevel = 1;

static int32_t g_swFaceLightObjectCached = 0;
static const void* g_swFaceLightCachedObject = nullptr;
static int32_t g_swFaceLightCachedPointLightCount = 0;
static float g_swFaceLightPointPositions[FLIGHT_POINT_LIGHTS][3];
static float g_swFaceLightPointIntensities[FLIGHT_POINT_LIGHTS];
static float g_swFaceLightDir[3];
static const VisibleFace* g_swFaceLightCachedFace = nullptr;
static float g_swFaceLightFaceNormal[3];

void FlightLight_ResetSoftwareFaceSampleCache(void) {
  g_swFaceLightObjectCached = 0;
  g_swFaceLightCachedObject = nullptr;
  g_swFaceLightCachedFace = nullptr;
}

// The largest absolute component times `major` plus the other two times
// `minor`: a length without a square root.
static float Estimate(const float v[3], float major, float minor) {
  // (3, -4, 0) with factors 1.0 and 0.2941 gives 4 + 0.2941 * 3 = 4.88, against a true length of
  // 5.
  float a = std::fabs(v[0]), b = std::fabs(v[1]), c = std::fabs(v[2]);
  float largest = std::max({a, b, c});
  return major * largest + minor * (a + b + c - largest);
}

// An even power loses the sign, so callers test for a negative s first. 0.9 gives about 0.006,
// which keeps highlights narrow.
static float Power48(float s) {
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8, s32 = s16 * s16;
  return s32 * s16;
}

static void CacheObjectLights(const VisibleFace* face) {
  const SceneMesh* mesh = face->mesh;
  g_swFaceLightObjectCached = 1;
  g_swFaceLightCachedObject = mesh->object;
  int32_t count = KS_RENDER_FLIGHT(make_local_lights)(mesh->object);
  // The count also bounds the fixed cache arrays filled below.
  count = std::clamp<int32_t>(count, 0, FLIGHT_POINT_LIGHTS);
  g_swFaceLightCachedPointLightCount = count;
  for (int32_t k = 0; k < count; ++k) {
    const FlightPointLight& light = g_objectPointLights[k];
    float* p = g_swFaceLightPointPositions[k];
    p[0] = (float)light.x, p[1] = (float)light.y, p[2] = (float)light.z;
    // Positions are rotated and then moved; the light direction further down is only rotated.
    Math3D_RotateVec3(p, mesh->rotation);
    for (int i = 0; i < 3; ++i) p[i] += mesh->translation[i];
    g_swFaceLightPointIntensities[k] = (float)light.intensity;
  }
  const float q15 = 1.0f / 32768.0f;
  g_swFaceLightDir[0] = (float)g_objectLightDirectionX * q15;
  g_swFaceLightDir[1] = (float)g_objectLightDirectionY * q15;
  g_swFaceLightDir[2] = (float)g_objectLightDirectionZ * q15;
  Math3D_RotateVec3(g_swFaceLightDir, mesh->rotation);
}

float FlightLight_ComputeSoftwareFaceSampleIntensity(VisibleFace* face, int32_t x, int32_t y, float reciprocalDepth) {
  if (!face || !face->mesh) return 0.0f;
  const SceneMesh* mesh = face->mesh;
  if (!g_swFaceLightObjectCached || mesh->object != g_swFaceLightCachedObject) CacheObjectLights(face);
  if (face != g_swFaceLightCachedFace) {
    g_swFaceLightCachedFace = face;
    const float* n = mesh->faceNormals + (size_t)face->faceNumber * 3;
    g_swFaceLightFaceNormal[0] = n[0], g_swFaceLightFaceNormal[1] = n[1], g_swFaceLightFaceNormal[2] = n[2];
    Math3D_RotateVec3(g_swFaceLightFaceNormal, mesh->rotation);
  }
  const float* n = g_swFaceLightFaceNormal;

  float z = 1.0f / reciprocalDepth;
  float position[3] = {(float)(x - g_flightVpWidth / 2) * g_invProjScale * z,
                       (float)(y - g_flightVpHeight / 2 - g_projOffsetY) * g_invProjScale * z, z};

  float intensity = 0.0f;
  float e = Estimate(position, 0.9264f, 0.3872f);
  float h[3];
  // The sum of the light direction and the direction back to the eye. For a face square to both, a
  // is about 2, so halving it brings the power's base to about 1 and the highlight to about 0.7.
  for (int i = 0; i < 3; ++i) h[i] = g_swFaceLightDir[i] - position[i] / e;
  float a = Math3D_Dot3(n, h);
  if (a > 0.0f) {
    float highlight = 0.7f * Power48(0.5f * a);
    if (highlight > 0.0f) {
      intensity = highlight;
      if (intensity >= 1.0f) return 1.0f;
    }
  }
  for (int32_t k = 0; k < g_swFaceLightCachedPointLightCount; ++k) {
    const float* q = g_swFaceLightPointPositions[k];
    float g[3] = {q[0] - position[0], q[1] - position[1], q[2] - position[2]};
    float b = Math3D_Dot3(n, g);
    if (!(b > 0.0f)) continue;
    float m = Estimate(g, 1.0f, 0.2941f);
    // b still holds the distance once, so the term falls with the distance: a light 4 units
    // straight off the face gives 4 / 16 = 0.25.
    float diffuse = b / (m * m);
    float half[3] = {g[0] - position[0], g[1] - position[1], g[2] - position[2]};
    // These factors are half those used for the sample's distance, so t is about half the length
    // and s comes out as the cosine.
    float t = Estimate(half, 0.4632f, 0.1936f);
    float s = 0.5f * Math3D_Dot3(n, half) / t;
    float specular = s >= 0.0f ? Power48(s) / t : 0.0f;
    float sum = diffuse + specular;
    if (sum > 0.0f) {
      intensity += g_swFaceLightPointIntensities[k] * sum;
      if (intensity >= 1.0f) return 1.0f;
    }
  }
  return intensity;
}
