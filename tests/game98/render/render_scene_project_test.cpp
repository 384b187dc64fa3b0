/*
 * Checks how a scene mesh becomes visible faces, projected vertices and light values, using small
 * hand-built meshes in the scene pools. The cull appends a mesh's visible faces to g_visFaceList;
 * projection follows for the same mesh, and the tests find a vertex's result through
 * g_vertexRemap. The cull therefore runs before projection and before a face is sampled for light.
 * Vertex lighting is called directly, fed by global light settings that the fixture clears
 * afterwards.
 */
#include "game98/render/render_scene_project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game98/maths/transfm2.h"
#include "game98/opt/ks_opt.h"
#include "game98/render/flight_light.h"
#include "game98/render/render_flight.h"
#include "game98/world/fview.h"
#include "port/session/startup.h"
#include "scene_fixture.h"

using namespace vantis_test;

namespace {

class MeshProjection : public ScenePools {
 protected:
  void SetUp() override {
    ScenePools::SetUp();
    Allocate();
    RenderScene_Initialize(1);
    g_curLayerId = 0;
  }
  // The sample cache keeps an object's lights until it is reset, so without the reset a later test
  // could be given lights from this one.
  void TearDown() override {
    g_objectLightDirectionX = g_objectLightDirectionY = g_objectLightDirectionZ = 0;
    g_objectPointLightCount = 0;
    FlightLight_ResetSoftwareFaceSampleCache();
    ScenePools::TearDown();
  }
  // Reads the range that the cull stored in the mesh, so the mesh must have been culled first.
  static std::vector<int32_t> Visible(const SceneMesh* mesh) {
    std::vector<int32_t> faces;
    for (int32_t i = 0; i < mesh->visibleFaceCount; ++i) {
      const VisibleFace& f = g_visFaceList[mesh->firstVisibleFace + i];
      EXPECT_EQ(f.mesh, mesh);
      faces.push_back(f.faceNumber);
    }
    return faces;
  }
};

TEST_F(MeshProjection, TheCullKeepsFacesTowardOrEdgeOnToTheEyeAndNoBrokenOnes) {
  TestMesh m;
  int a = m.Vertex(-1, -1, 0), b = m.Vertex(1, -1, 0), c = m.Vertex(1, 1, 0), d = m.Vertex(-1, 1, 0);
  m.Face(a, b, c, d, 0, 0, -1);  // toward the eye at z = -10
  m.Face(a, d, c, b, 0, 0, 1);   // away
  // From the eye at (0, 0, -10) to e at (0, 0, 5) the offset has no x part, so its dot product
  // with the normal (1, 0, 0) is 0: the edge-on case, which is kept.
  int e = m.Vertex(0, 0, 5), f = m.Vertex(0, 3, 5);
  m.Face(e, f, d, -1, 1, 0, 0);  // its plane x = 0 holds the eye
  m.Face(a, b, c, -1, 0, 0, -1);
  m.Face(a, b, d, -1, 0, 0, -1);
  SceneMesh* mesh = m.Mesh(0, 0, 10);
  // A face takes 16 integers, so this is the second index of face 3. The vertices are numbered 0
  // to 5; the bad face is dropped and face 4 after it is still kept.
  const_cast<int32_t*>(mesh->faces)[3 * 16 + 1] = 6;  // a vertex past the array
  mesh->faceCount = 5;
  g_curLayerId = 3;
  // Two entries count as taken, so the three kept faces go to entries 2, 3 and 4.
  g_visFaceCount = 2;

  EXPECT_EQ(RenderScene_CullMeshFacesFromView(mesh), 3);
  EXPECT_EQ(mesh->firstVisibleFace, 2);
  EXPECT_EQ(Visible(mesh), (std::vector<int32_t>{0, 2, 4}));
  EXPECT_EQ(g_visFaceList[2].sortKey, 3 * 65536 + 0);
  EXPECT_EQ(g_visFaceList[4].sortKey, 3 * 65536 + 4);
  EXPECT_EQ(g_meshCullEyePosition[2], -10.0f);

  // 0x8000 * 65536 is 2^31, one past the largest int32_t. The second cull appends, so its first
  // face is entry 5.
  g_curLayerId = 0x8000;  // the key wraps
  RenderScene_CullMeshFacesFromView(mesh);
  EXPECT_EQ(g_visFaceList[5].sortKey, INT32_MIN);
}

TEST_F(MeshProjection, TheTwoHundredthAndLaterFacesShareTheLastLightSampleSlot) {
  TestMesh m;
  for (int i = 0; i < 205; ++i) {
    int a = m.Vertex(0, 0, 0), b = m.Vertex(1, 0, 0), c = m.Vertex(0, 1, 0);
    m.Face(a, b, c, -1);
  }
  SceneMesh* mesh = m.Mesh(0, 0, 10);
  ASSERT_EQ(RenderScene_CullMeshFacesFromView(mesh), 205);
  ASSERT_EQ(g_phongSlotStride, 40);
  // Slots lie 41 elements apart, one more than the stride. From face 199 on the offset stays at 41
  // * 199 = 8159.
  for (int i = 0; i < 205; ++i)
    EXPECT_EQ(g_visFaceList[i].lightSampleCache, g_scenePhongData + 41 * std::min(i, 199)) << i;
  EXPECT_EQ(g_phongSlotIndex, 199);
}

struct LightCase {
  const char* name;
  int hardware;
  uint8_t genus;
  int32_t light[3];  // Q15 direction
  float normal[3], position[3], eye[3];
  std::vector<FlightPointLight> points;
  float expected;
};

TEST_F(MeshProjection, VertexLightingFollowsItsCases) {
  // The estimate adds 0.2941 of the smaller part to the largest, giving 10.5882 here and 10.2941
  // for (10, 0, 1).
  const float m_side = 10.0f + 0.2941f * 2.0f;  // the distance estimate of (10, 0, -2)
  const float m_glance = 10.0f + 0.2941f * 1.0f;
  const LightCase cases[] = {
      {"opposite the light starts at 0", 0, 0, {0, 0, 32767}, {0, 0, -1}, {}, {}, {}, 0.0f},
      {"along the light", 0, 0, {0, 0, 16384}, {0, 0, 1}, {}, {}, {}, 0.4f},
      {"projectile", 0, 5, {0, 0, 32767}, {0, 0, -1}, {}, {}, {{0, 0, -10, 50}}, 1.0f},
      {"other projectile", 1, 6, {0, 0, -32767}, {0, 0, 1}, {}, {}, {}, 1.0f},
      {"point light in front", 0, 0, {}, {0, 0, 1}, {}, {0, 0, -100}, {{0, 0, 10, 2}}, 0.2f},
      {"point light behind, software", 0, 0, {}, {0, 0, 1}, {}, {0, 0, -100}, {{0, 0, -10, 2}}, 0.0f},
      {"far behind, Direct3D", 1, 0, {}, {0, 0, 1}, {}, {0, 0, -100}, {{0, 0, -10, 2}}, 0.0f},
      {"slightly behind, Direct3D", 1, 0, {}, {0, 0, 1}, {}, {0, 0, -100}, {{10, 0, -2, 1}}, 0.5f / m_side},
      {"half vector below 0.5", 0, 0, {}, {0, 0, 1}, {}, {}, {{10, 0, 1, 1}}, 1.0f / (m_glance * m_glance)},
      {"highlight saturates", 0, 0, {}, {0, 0, 1}, {}, {0, 0, 10}, {{0, 0, 10, 1}, {0, 0, 10, -1000}}, 1.0f},
  };
  for (const LightCase& c : cases) {
    g_useHardware3D = c.hardware;
    g_objectLightDirectionX = c.light[0];
    g_objectLightDirectionY = c.light[1];
    g_objectLightDirectionZ = c.light[2];
    g_objectPointLightCount = (int32_t)c.points.size();
    for (size_t k = 0; k < c.points.size(); ++k) g_objectPointLights[k] = c.points[k];
    TestMesh m;
    // The genus goes in byte 1 of the object. Both projectile cases expect full light although
    // their normals face against the light direction.
    m.object[1] = c.genus;
    ProjectedVertex v = {};
    RenderScene_ComputeVertexLighting(m.Mesh(), &v, c.normal, c.position, c.eye);
    EXPECT_NEAR(v.intensity, c.expected, 1e-6f) << c.name;
    // Full light comes from a limit, so it must be exactly 1, not just near it.
    if (c.expected == 1.0f) {
      EXPECT_EQ(v.intensity, 1.0f) << c.name;
    }
  }
}

// A quad facing the eye at depth 10, 2 units wide, texture coordinates
// equal to its model x and y, and a triangle reaching behind the near plane.
struct TwoFaces {
  // The faces share c and d, so their seven corners use five vertices.
  TwoFaces() {
    a = m.Vertex(0, 0, 0, 0, 0), b = m.Vertex(2, 0, 0, 2, 0), c = m.Vertex(2, 2, 0, 2, 2), d = m.Vertex(0, 2, 0, 0, 2);
    e = m.Vertex(1, 2, -9.5f, 7, 7);
    m.Face(a, b, c, d);
    m.Face(d, c, e, -1);
  }
  TestMesh m;
  int a, b, c, d, e;
};

TEST_F(MeshProjection, TheDirect3DProjectionPlacesLightsAndRangesEachVertexOnce) {
  g_useHardware3D = 1;
  TwoFaces scene;
  SceneMesh* mesh = scene.m.Mesh(1, 2, 10);
  ASSERT_EQ(RenderScene_CullMeshFacesFromView(mesh), 2);
  EXPECT_EQ(RenderScene_ProjectMeshVertices(mesh), 5);
  EXPECT_EQ(g_projVertCount, 5);
  EXPECT_EQ(mesh->firstProjectedVertex, 0);

  // Vertex a is at (1, 2, 10) in eye space. With scale 512 and screen centre (320, 240), w = 512 /
  // 10 = 51.2, x = 320 + 1 * 51.2 and y = 240 + 2 * 51.2.
  const ProjectedVertex& a = g_projVertList[g_vertexRemap[scene.a]];
  EXPECT_FLOAT_EQ(a.w, 51.2f);
  EXPECT_FLOAT_EQ(a.x, 320.0f + 51.2f);
  EXPECT_FLOAT_EQ(a.y, 240.0f + 102.4f);
  // A vertex this close is not divided by its depth: it keeps its eye-space x and y, and w holds
  // the negated depth.
  const ProjectedVertex& e = g_projVertList[g_vertexRemap[scene.e]];  // at depth 0.5
  EXPECT_FLOAT_EQ(e.x, 2.0f);
  EXPECT_FLOAT_EQ(e.y, 4.0f);
  EXPECT_FLOAT_EQ(e.w, -0.5f);
  EXPECT_EQ(e.u, 7.0f);

  const VisibleFace& quad = g_visFaceList[0];
  const VisibleFace& triangle = g_visFaceList[1];
  EXPECT_NE(quad.nearFlag, -1);
  EXPECT_EQ(triangle.nearFlag, -1);
  EXPECT_FLOAT_EQ(quad.nearestW, 51.2f);
  EXPECT_FLOAT_EQ(quad.farthestW, 51.2f);
  EXPECT_FLOAT_EQ(triangle.nearestW, 512.0f);  // the vertex behind counts as the near plane
  EXPECT_FLOAT_EQ(triangle.farthestW, 51.2f);
}

TEST_F(MeshProjection, TheFacePlanesGiveDepthAndTextureAtEveryCorner) {
  g_useHardware3D = 1;
  TwoFaces scene;
  SceneMesh* mesh = scene.m.Mesh(-1, -1, 10);
  ASSERT_EQ(RenderScene_CullMeshFacesFromView(mesh), 2);
  RenderScene_ProjectMeshVertices(mesh);
  const VisibleFace& quad = g_visFaceList[0];
  for (int corner : {scene.a, scene.b, scene.c, scene.d}) {
    const ProjectedVertex& v = g_projVertList[g_vertexRemap[corner]];
    // Each plane is three coefficients over screen x and y. Those at 0 and 3 give u / depth and v
    // / depth, the one at 6 gives 1 / depth, so dividing by it returns the texture coordinates.
    auto at = [&](int plane) { return quad.planes[plane] * v.x + quad.planes[plane + 1] * v.y + quad.planes[plane + 2]; };
    float w = at(6);
    EXPECT_NEAR(w, 0.1f, 1e-6f) << corner;
    EXPECT_NEAR(at(0) / w, v.u, 1e-4f) << corner;
    EXPECT_NEAR(at(3) / w, v.v, 1e-4f) << corner;
  }
}

TEST_F(MeshProjection, MinificationGrowsWithTheSquareOfTheDepth) {
  // Texels per pixel along each axis are W z / scale: squared, times 256,
  // for a 64 x 64 texture at depth 10 and 20 with scale 512.
  OptModelTexture texture = {};
  texture.width = texture.height = 64;
  for (float depth : {10.0f, 20.0f}) {
    RenderScene_Initialize(1);
    TwoFaces scene;
    SceneMesh* mesh = scene.m.Mesh(-1, -1, depth);
    mesh->texture = &texture;
    RenderScene_CullMeshFacesFromView(mesh);
    RenderScene_ProjectMeshVertices(mesh);
    // Depth 10 gives 64 * 10 / 512 = 1.25, squared and times 256 that is 400; depth 20 gives 2.5
    // and 1600.
    double expected = 64.0 * depth / 512.0 * 64.0 * depth / 512.0 * 256.0;
    EXPECT_NEAR(g_visFaceList[0].minification, expected, 1.0) << depth;
  }
}

// Face light samples: the object's lights are fetched once per object and
// kept until the cache is reset.
TEST_F(MeshProjection, FaceSamplesCacheTheObjectsLightsAndAddTheirDiffuseLight) {
  // Static so that the callback, a lambda without captures, can count its calls here.
  static int fetched = 0;
  KsRenderFlight picture = {};
  picture.make_local_lights = [](void*) {
    ++fetched;
    g_objectPointLights[0] = {20, 0, 5, 10};
    g_objectPointLights[1] = {0, 0, 20, 10};  // behind the face
    return 2;
  };
  KsRenderFlight_Register(&picture);
  fetched = 0;
  TestMesh m;
  int a = m.Vertex(-1, -1, 10), b = m.Vertex(1, -1, 10), c = m.Vertex(0, 1, 10);
  m.Face(a, b, c, -1);
  m.Face(a, c, b, -1);
  SceneMesh* mesh = m.Mesh();
  ASSERT_EQ(RenderScene_CullMeshFacesFromView(mesh), 2);

  // A face without a mesh gives 0 and must not cause a fetch.
  VisibleFace none = {};
  EXPECT_EQ(FlightLight_ComputeSoftwareFaceSampleIntensity(&none, 320, 240, 0.1f), 0.0f);
  EXPECT_EQ(fetched, 0);

  float first = FlightLight_ComputeSoftwareFaceSampleIntensity(&g_visFaceList[0], 320, 240, 0.1f);
  // Screen point (320, 240) at 1 / depth 0.1 is (0, 0, 10) in eye space. The first light is 20 to
  // the side and 5 nearer the eye: 10 * 5 / 21.4705^2 is about 0.108. The light behind adds
  // nothing.
  const float m_light = 20.0f + 0.2941f * 5.0f;
  EXPECT_NEAR(first, 10.0f * 5.0f / (m_light * m_light), 1e-5f);
  FlightLight_ComputeSoftwareFaceSampleIntensity(&g_visFaceList[1], 300, 200, 0.1f);
  FlightLight_ComputeSoftwareFaceSampleIntensity(&g_visFaceList[0], 320, 240, 0.1f);
  EXPECT_EQ(fetched, 1);
  FlightLight_ResetSoftwareFaceSampleCache();
  EXPECT_EQ(FlightLight_ComputeSoftwareFaceSampleIntensity(&g_visFaceList[0], 320, 240, 0.1f), first);
  EXPECT_EQ(fetched, 2);
  TestMesh other;
  other.Vertex(0, 0, 0);
  SceneMesh* second = other.Mesh();
  // The entry is pointed at another object's mesh by hand, to show that a change of object fetches
  // the lights again.
  g_visFaceList[1].mesh = second;
  g_visFaceList[1].faceNumber = 0;
  other.faceNormals = {0, 0, -1};
  // Assigning faceNormals can move its storage, so the mesh is given the pointer again.
  second->faceNormals = other.faceNormals.data();
  FlightLight_ComputeSoftwareFaceSampleIntensity(&g_visFaceList[1], 320, 240, 0.1f);
  EXPECT_EQ(fetched, 3);
}

}  // namespace
