/*
 * Turns a mesh into visible faces and lit, projected vertices. The cull tests each face against
 * the camera in model space, appends those it keeps to g_visFaceList and records their range in
 * the mesh. The projection then walks that range, gives each vertex it meets one slot in
 * g_projVertList, and works out each face's depth range and texture planes. The cull must
 * therefore run first, with no other mesh culled in between, because the lighting reads the eye
 * position it leaves behind. Neither pass checks the shared lists for room.
 */
#include "game98/render/render_scene_project.h"

#include <algorithm>
#include <cmath>

#include "game98/maths/math3d.h"
#include "game98/maths/transfm2.h"
#include "game98/opt/ks_opt.h"
#include "game98/render/flight_light.h"
#include "game98/world/fview.h"
#include "port/session/startup.h"

float g_meshCullEyePosition[3] = {};

// A face is 16 indices in four groups of four, one entry per corner; these are the group offsets.
// Corner 2's normal index, for example, is f[14].
enum { kCornerVertex = 0, kCornerEdge = 4, kCornerTexCoord = 8, kCornerNormal = 12 };

static const int32_t* Face(const SceneMesh* mesh, int32_t face) { return mesh->faces + (size_t)face * 16; }

static bool Inside(int32_t index, int32_t count) { return index >= 0 && index < count; }

// Every index a drawn face will use lies inside its array: three corners,
// and a fourth unless vertex and edge both say "triangle".
static bool FaceIsWhole(const SceneMesh* mesh, const int32_t* f) {
  // If only one of the two fourth entries is -1 the face counts as a quad, and the loop then
  // rejects it because -1 is outside the array.
  bool quad = f[3] != -1 || f[kCornerEdge + 3] != -1;
  int32_t corners = quad ? 4 : 3;
  for (int32_t k = 0; k < corners; ++k) {
    if (!Inside(f[kCornerVertex + k], mesh->vertexCount)) return false;
    if (!Inside(f[kCornerEdge + k], mesh->edgeCount)) return false;
    if (mesh->texCoords && !Inside(f[kCornerTexCoord + k], mesh->texCoordCount)) return false;
    if (!Inside(f[kCornerNormal + k], mesh->vertexNormalCount)) return false;
  }
  return true;
}

int32_t RenderScene_CullMeshFacesFromView(SceneMesh* mesh) {
  const float* eye = mesh->cameraPosition;
  g_meshCullEyePosition[0] = eye[0], g_meshCullEyePosition[1] = eye[1], g_meshCullEyePosition[2] = eye[2];
  mesh->firstVisibleFace = g_visFaceCount;
  for (int32_t j = 0; j < mesh->faceCount; ++j) {
    const int32_t* f = Face(mesh, j);
    if (!FaceIsWhole(mesh, f)) continue;
    const float* v = mesh->vertices + (size_t)f[0] * 3;
    const float* n = mesh->faceNormals + (size_t)j * 3;
    float d = (eye[0] - v[0]) * n[0] + (eye[1] - v[1]) * n[1] + (eye[2] - v[2]) * n[2];
    // Written as a negated test so that a NaN distance also drops the face.
    if (!(d >= 0.0f)) continue;
    VisibleFace& face = g_visFaceList[g_visFaceCount];
    face.faceNumber = j;
    face.mesh = mesh;
    // The layer fills the high 16 bits and the face number the low ones: layer 2, face 5 gives
    // 131077.
    face.sortKey = (int32_t)((uint32_t)g_curLayerId * 65536u + (uint32_t)j);
    face.nearFlag = 0;
    face.intensityOrigin = nullptr;
    face.lightSampleCache = g_scenePhongData + (size_t)g_phongSlotIndex * (size_t)(g_phongSlotStride + 1);
    // The index stops at the last slot, so once the slots run out the remaining faces share that
    // one.
    if (g_phongSlotIndex <= RENDER_SCENE_LIGHT_SLOTS - 2) ++g_phongSlotIndex;
    ++g_visFaceCount;
  }
  mesh->visibleFaceCount = g_visFaceCount - mesh->firstVisibleFace;
  return mesh->visibleFaceCount;
}

void RenderScene_TransformFaceTextureGradients(VisibleFace* face, const float axes[6], const float rotation[9]) {
  for (int i = 0; i < 6; ++i) face->planes[i] = axes[i];
  // The axes are directions, so they are rotated but not translated.
  Math3D_RotateVec3(face->planes, rotation);
  Math3D_RotateVec3(face->planes + 3, rotation);
}

static void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// A float truncated into an i32: NaN gives 0, anything beyond the range its
// end.
static int32_t Truncate(double value) {
  // Converting NaN or an out-of-range value to an integer is undefined in C++, so these cases are
  // settled before the cast.
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return (int32_t)value;
}

// With O the face's point at texture coordinates (0, 0), a point at depth z along the ray D = (X,
// Y, 1) satisfies zD = O + sA + tB. Taking dot products with B x O, O x A and A x B leaves s/z,
// t/z and 1/z, each divided by O . (A x B), which is why all three planes share the factor m.
void RenderScene_ComputeFacePlanes(VisibleFace* face, const float corner[3], float t0, float t1, const float axisA[3],
                                   const float axisB[3], int32_t corners, float inverseDepthSum, int32_t textureWidth,
                                   int32_t textureHeight) {
  const float cx = (float)(g_flightVpWidth >> 1);
  const float cy = (float)(g_flightVpHeight / 2 + g_projOffsetY);
  float origin[3], normal[3], g[3], h[3];
  for (int i = 0; i < 3; ++i) origin[i] = corner[i] - t0 * axisA[i] - t1 * axisB[i];
  Cross(axisA, axisB, normal);
  // Parallel or zero axes have no cross product; the substitute normal makes m the reciprocal of
  // the origin's depth.
  if (normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f) normal[2] = 1.0f;
  float m = 1.0f / Math3D_Dot3(origin, normal);
  float k = m * g_invProjScale;
  auto plane = [&](float* p, const float v[3]) {
    p[0] = v[0] * k;
    p[1] = v[1] * k;
    // Moves the constant term so that a plane is evaluated directly as p[0] * x + p[1] * y + p[2]
    // in screen pixels, not relative to the centre.
    p[2] = v[2] * m - p[0] * cx - p[1] * cy;
  };
  Cross(axisB, origin, g);
  Cross(origin, axisA, h);
  plane(face->planes + 0, g);
  plane(face->planes + 3, h);
  plane(face->planes + 6, normal);
  // Each corner's w is scale / z, so this is the harmonic mean depth. With scale 500 and four
  // corners at depth 100, the sum is 20 and zm is 500 * 4 / 20 = 100.
  float zm = (float)g_projScaleInt * (float)corners / inverseDepthSum;
  float area = std::fabs(face->planes[0] * face->planes[4] - face->planes[1] * face->planes[3]);
  // The area is texture space per pixel over depth squared, hence zm twice. The result is texels
  // per pixel times 256, so 256 means one texel per pixel.
  face->minification = Truncate((double)(zm * zm * area * (float)(textureWidth * textureHeight * 256)));
}

void RenderScene_ComputeVertexLighting(const SceneMesh* mesh, ProjectedVertex* out, const float normal[3],
                                       const float position[3], const float eye[3]) {
  uint8_t genus = mesh->object ? ((const uint8_t*)mesh->object)[1] : 0;
  // These two genera skip all lighting and are drawn at full brightness.
  if (genus == 5 || genus == 6) {
    out->intensity = 1.0f;
    return;
  }
  float intensity = 0.0f;
  if (g_dirLightingEnabled) {
    // The direction is scaled by 32768, so a unit normal along a full-length direction gives 0.8.
    intensity = 0.8f *
                ((float)g_objectLightDirectionX * normal[0] + (float)g_objectLightDirectionY * normal[1] +
                 (float)g_objectLightDirectionZ * normal[2]) /
                32768.0f;
    if (!(intensity >= 0.0f)) intensity = 0.0f;
  }
  const bool hardware = g_useHardware3D != 0;
  int32_t count = std::clamp<int32_t>(g_objectPointLightCount, 0, FLIGHT_POINT_LIGHTS);
  for (int32_t k = 0; k < count && intensity < 1.0f; ++k) {
    const FlightPointLight& light = g_objectPointLights[k];
    float g[3] = {(float)light.x - position[0], (float)light.y - position[1], (float)light.z - position[2]};
    float l = Math3D_Dot3(normal, g);
    if (!hardware && l < 0.0f) continue;
    float ga = std::fabs(g[0]), gb = std::fabs(g[1]), gc = std::fabs(g[2]);
    float largest = std::max({ga, gb, gc});
    // Approximates the length without a square root: (3, 4, 0) gives 4 + 0.2941 * 3 = 4.88 instead
    // of 5.
    float m = largest + 0.2941f * (ga + gb + gc - largest);
    if (hardware) {
      if (l / m < -0.3f) continue;
      // In hardware mode the angle only decides rejection; the diffuse part then becomes 0.5 / m,
      // whereas software keeps the cosine over m.
      l = 0.5f * m;
    }
    float h[3] = {eye[0] - position[0] + g[0], eye[1] - position[1] + g[1], eye[2] - position[2] + g[2]};
    float ha = std::fabs(h[0]), hb = std::fabs(h[1]), hc = std::fabs(h[2]);
    float hl = std::max({ha, hb, hc});
    float t = 0.4632f * hl + 0.1936f * (ha + hb + hc - hl);
    float s = 0.5f * Math3D_Dot3(normal, h) / t;
    float specular = 0.0f;
    // The result is s to the 48th power. The threshold also keeps out negative values, which an
    // even power would turn into highlights.
    if (s >= 0.5f) {
      float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8;
      specular = s16 * s16 * s16;
    }
    float sum = specular + l / (m * m);
    // A light exactly at the vertex makes m zero and the sum NaN; the comparison fails and the
    // light adds nothing.
    if (sum > 0.0f) {
      intensity += (float)light.intensity * sum;
      if (intensity >= 1.0f) intensity = 1.0f;
    }
  }
  out->intensity = intensity;
}

int32_t RenderScene_ProjectMeshVertices(SceneMesh* mesh) {
  // The remap holds model vertex to projected slot for the current mesh only, so it is cleared for
  // each mesh.
  for (int32_t i = 0; i < mesh->vertexCount; ++i) g_vertexRemap[i] = -1;
  mesh->firstProjectedVertex = g_projVertCount;
  int32_t count = 0;
  const float scale = (float)g_projScaleInt;
  const float cx = (float)(g_flightVpWidth >> 1);
  const float cy = (float)(g_flightVpHeight / 2 + g_projOffsetY);
  for (int32_t i = 0; i < mesh->visibleFaceCount; ++i) {
    VisibleFace& face = g_visFaceList[mesh->firstVisibleFace + i];
    const int32_t* f = Face(mesh, face.faceNumber);
    RenderScene_TransformFaceTextureGradients(&face, mesh->faceTextureAxes + (size_t)face.faceNumber * 6,
                                              mesh->rotation);
    float axisA[3] = {face.planes[0], face.planes[1], face.planes[2]};
    float axisB[3] = {face.planes[3], face.planes[4], face.planes[5]};
    face.nearestW = 0.0f;
    face.farthestW = scale;
    float sum = 0.0f;
    float first[3] = {};
    int32_t corners = 0;
    for (int32_t k = 0; k < 4 && f[k] != -1; ++k, ++corners) {
      const int32_t index = f[k];
      const float* model = mesh->vertices + (size_t)index * 3;
      float w;
      float eye[3] = {model[0], model[1], model[2]};
      // The first corner is transformed even when its vertex is already projected, because the
      // texture planes need its eye-space position.
      if (k == 0 || g_vertexRemap[index] == -1) {
        Math3D_RotateVec3(eye, mesh->rotation);
        for (int c = 0; c < 3; ++c) eye[c] += mesh->translation[c];
        if (k == 0) first[0] = eye[0], first[1] = eye[1], first[2] = eye[2];
      }
      if (g_vertexRemap[index] == -1) {
        int32_t slot = mesh->firstProjectedVertex + count++;
        g_vertexRemap[index] = slot;
        ProjectedVertex& pv = g_projVertList[slot];
        if (eye[2] >= 1.0f) {
          w = scale / eye[2];
          pv.x = cx + eye[0] * w;
          pv.y = cy + eye[1] * w;
          pv.w = w;
        } else {
          // Nearer than depth 1 the vertex stays in eye space, and w is negative to mark it: depth
          // 0.25 stores -0.75. Projected vertices have positive w, so the sign tells the two forms
          // apart.
          pv.x = eye[0];
          pv.y = eye[1];
          pv.w = eye[2] - 1.0f;
          face.nearFlag = -1;
          // For the depth range the vertex counts as lying at depth 1, where w equals scale.
          w = scale;
        }
        // Lighting works in model space, so it gets the untransformed position. A shared vertex
        // keeps the normal of the first face that reaches it.
        RenderScene_ComputeVertexLighting(mesh, &pv, mesh->vertexNormals + (size_t)f[kCornerNormal + k] * 3, model,
                                          g_meshCullEyePosition);
        if (mesh->texCoords) {
          const float* t = mesh->texCoords + (size_t)f[kCornerTexCoord + k] * 2;
          pv.u = t[0];
          pv.v = t[1];
        } else {
          pv.u = pv.v = 0.0f;
        }
      } else {
        w = g_projVertList[g_vertexRemap[index]].w;
        // An earlier face stored this vertex unprojected, so this face must be flagged as near
        // too.
        if (!(w >= 0.0f)) {
          face.nearFlag = -1;
          w = scale;
        }
      }
      face.nearestW = std::max(face.nearestW, w);
      face.farthestW = std::min(face.farthestW, w);
      sum += w;
    }
    // Without texture coordinates the first two planes keep the rotated axes and no minification
    // is computed.
    if (mesh->texCoords) {
      const float* t = mesh->texCoords + (size_t)f[kCornerTexCoord] * 2;
      int32_t width = mesh->texture ? mesh->texture->width : 0, height = mesh->texture ? mesh->texture->height : 0;
      RenderScene_ComputeFacePlanes(&face, first, t[0], t[1], axisA, axisB, corners, sum, width, height);
    }
  }
  g_projVertCount += count;
  mesh->projectedVertexCount = count;
  return count;
}
