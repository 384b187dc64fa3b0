#include "game98/render/sw3d_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "game98/render/sw3d_spanbuffer.h"
#include "scene_fixture.h"
#include "support/raster_scene.h"

using namespace vantis_test;

namespace {

ProjectedVertex V(float x, float y, float w, float intensity) { return {x, y, w, intensity, 0, 0}; }

class Sw3dSetup : public ::testing::Test {
 protected:

  // Every pixel the listed faces show, by face.
  static std::set<std::pair<int, int>> Shown(const RasterScene& scene, int32_t face) {
    std::set<std::pair<int, int>> pixels;
    for (int y = 0; y < g_flightVpHeight; ++y)
      for (int x = 0; x < g_flightVpWidth; ++x)
        if (scene.ShownAt(x, y) == face) pixels.insert({x, y});
    return pixels;
  }
};

// A mesh of camera-space corners (facing the eye) and faces over them;
// edges shared between faces get one number.
void Build(TestMesh& mesh, const std::vector<std::vector<float>>& corners,
           const std::vector<std::vector<int>>& faces) {
  for (const auto& c : corners) mesh.Vertex(c[0], c[1], c[2], c.size() > 3 ? c[3] : 0, c.size() > 4 ? c[4] : 0);
  for (const auto& f : faces) mesh.Face(f[0], f[1], f[2], f.size() > 3 ? f[3] : -1);
}

TEST_F(Sw3dSetup, AnEdgeCoversTheRowsFromTheCeilingOfItsUpperEndToThatOfItsLowerEnd) {
  RasterScene scene(64, 16, 100);
  const struct {
    ProjectedVertex a, b;
    int32_t start, end;
    float x, x_step, intensity;
  } cases[] = {
      {V(10, 1.5f, 1, 0), V(20, 3.0f, 1, 0), 2, 3, 10 + 0.5f * 10 / 1.5f, 10 / 1.5f, 0},  // ends above a vertex on row 3
      {V(20, 3.0f, 1, 0), V(30, 5.5f, 1, 0), 3, 6, 20, 4, 0},                            // and the next starts on it
      {V(30, 5.5f, 1, 1), V(20, 3.0f, 1, 0), 3, 6, 20, 4, 0},                            // either way round
      {V(0, 0.5f, 1, 0), V(10, 10.5f, 1, 1), 1, 11, 0.5f, 1, 0.05f},                    // pre-stepped to row 1
      {V(0, 2.2f, 1, 0), V(5, 2.8f, 1, 0), -1, 0, 0, 0, 0},                              // within one row
      {V(0, -3, 1, 0), V(5, -0.5f, 1, 0), -1, 0, 0, 0, 0},                               // above the view
      {V(0, 16, 1, 0), V(5, 20, 1, 0), -1, 0, 0, 0, 0},                                  // below it
      {V(0, 4, 1, 0), V(12, 40, 1, 0), 4, 16, 0, 1.0f / 3, 0},                           // cut at the last row
      // Far above the view with the lower end near row 0: row 0 is
      // reached back from the lower end.
      {V(0, -1000, 1, 0), V(10, 2, 1, 1), 0, 2, 10 - 2 * (10 / 1002.0f), 10 / 1002.0f, 1 - 2 * (1 / 1002.0f)},
  };
  for (const auto& c : cases) {
    SceneEdge edge = {};
    const int32_t start = sw3d_SetupEdge(&edge, &c.a, &c.b);
    EXPECT_EQ(start, c.start) << c.a.y << " to " << c.b.y;
    if (start < 0) continue;
    EXPECT_EQ(edge.startRow, c.start);
    EXPECT_EQ(edge.endRow, c.end);
    EXPECT_FLOAT_EQ(edge.at.x, c.x);
    EXPECT_FLOAT_EQ(edge.xStep, c.x_step);
    EXPECT_NEAR(edge.at.intensity, c.intensity, 1e-6);
    EXPECT_EQ(edge.clipVertex, nullptr);
  }
}

TEST_F(Sw3dSetup, TwoTrianglesSharingAnEdgeCoverTheirQuadExactlyOnce) {
  RasterScene scene(64, 48, 100);
  // Corners in camera space at depths 8 to 12, so the split is a skewed
  // line on the screen.
  const std::vector<std::vector<float>> corners = {
      {-2.1f, -1.3f, 8}, {2.3f, -1.7f, 10}, {2.6f, 1.9f, 12}, {-1.9f, 1.1f, 9}};
  TestMesh quad;
  Build(quad, corners, {{0, 1, 2, 3}});
  scene.DrawMesh(quad.Mesh());
  const std::set<std::pair<int, int>> whole = Shown(scene, 0);
  ASSERT_GT(whole.size(), 200u);

  scene.BeginPicture();
  TestMesh split;
  Build(split, corners, {{0, 1, 2}, {0, 2, 3}});
  scene.DrawMesh(split.Mesh());
  EXPECT_EQ(g_meshQueue[0].sceneEdgeCount, 5);  // the shared edge is set up once
  const std::set<std::pair<int, int>> first = Shown(scene, 0), second = Shown(scene, 1);
  std::set<std::pair<int, int>> both;
  for (const auto& p : first) {
    EXPECT_EQ(second.count(p), 0u) << p.first << "," << p.second;
    both.insert(p);
  }
  both.insert(second.begin(), second.end());
  EXPECT_EQ(both, whole);
}

TEST_F(Sw3dSetup, AFaceAcrossTheNearPlaneIsClosedAlongItWithFiveEdges) {
  RasterScene scene(64, 48, 100);
  // Corner 2 lies behind the near plane (z < 1).
  TestMesh mesh;
  Build(mesh, {{-0.5f, -0.4f, 2}, {0.5f, -0.3f, 2}, {0.05f, 0.05f, 0.25f}, {-0.5f, 0.3f, 2}}, {{0, 1, 2, 3}});
  scene.DrawMesh(mesh.Mesh());
  const VisibleFace& face = g_visFaceList[0];
  EXPECT_EQ(face.edgeCount, 5);
  EXPECT_EQ(g_meshQueue[0].projectedVertexCount, 6);  // two made on the near plane
  EXPECT_EQ(face.nearFlag, g_flightVpHeight);    // read and reset
  EXPECT_LT(face.topRow, face.bottomRow);
  EXPECT_EQ(face.nearestW, 100.0f);  // the corner behind counts at the near plane
  // The clipped face stays convex: one run a row, with no gaps.
  int rows = 0;
  for (int y = face.topRow; y < face.bottomRow; ++y) {
    int runs = 0;
    for (int x = 0; x < 64; ++x)
      if (scene.ShownAt(x, y) == 0 && (x == 0 || scene.ShownAt(x - 1, y) != 0)) ++runs;
    EXPECT_LE(runs, 1) << y;
    rows += runs;
  }
  EXPECT_GT(rows, 20);

  // Every corner behind: no edges, no rows.
  scene.BeginPicture();
  TestMesh behind;
  Build(behind, {{-2, -2, 0.5f}, {2, -2, 0.5f}, {0, 2, 0.2f}}, {{0, 1, 2}});
  scene.DrawMesh(behind.Mesh());
  ASSERT_EQ(g_visFaceCount, 1);
  EXPECT_EQ(g_visFaceList[0].edgeCount, 0);
  EXPECT_EQ(g_visFaceList[0].topRow, g_visFaceList[0].bottomRow);
  EXPECT_EQ(scene.SpanCount(24), 0);
}

TEST_F(Sw3dSetup, AFaceWithoutTextureVerticesStillGetsItsInverseDepthPlane) {
  RasterScene scene(64, 48, 100);
  // A face tilted in depth: z = 10 + x.
  TestMesh mesh;
  Build(mesh, {{-2, -2, 8}, {2, -2, 12}, {2, 2, 12}, {-2, 2, 8}}, {{0, 1, 2, 3}});
  mesh.Mesh()->texCoords = nullptr;
  scene.DrawMesh(&mesh.mesh);
  const VisibleFace& face = g_visFaceList[0];
  // At the screen point of camera (x, y, z), W is 1 / z.
  for (const auto& p : std::vector<std::vector<float>>{{0, 0, 10}, {1, 1, 11}, {-1.5f, 0.5f, 8.5f}}) {
    const float sx = 32 + 100 * p[0] / p[2], sy = 24 + 100 * p[1] / p[2];
    const float* w = face.planes + SW3D_PLANE_W;
    EXPECT_NEAR(w[0] * sx + w[1] * sy + w[2], 1 / p[2], 1e-6) << p[0] << "," << p[1];
  }
  EXPECT_EQ(face.planes[SW3D_PLANE_V + 2], 0);
}

TEST_F(Sw3dSetup, TexturedPlanesGiveTheCoordinatesOverDepthAndTheMinification) {
  RasterScene scene(64, 48, 100);
  SceneTexture texture = BuildSceneTexture(64, 64, [](int32_t, int32_t x, int32_t y) { return (uint8_t)(x ^ y); });
  // A square at depth 10, its texture 16 units a side.
  TestMesh mesh;
  Build(mesh, {{-8, -8, 10, 0, 0}, {8, -8, 10, 1, 0}, {8, 8, 10, 1, 1}, {-8, 8, 10, 0, 1}}, {{0, 1, 2, 3}});
  mesh.axes = {16, 0, 0, 0, 16, 0};
  texture.Apply(mesh.Mesh());
  scene.DrawMesh(&mesh.mesh);
  const VisibleFace& face = g_visFaceList[0];
  auto at = [&](int plane, float x, float y) {
    const float* p = face.planes + plane;
    return p[0] * x + p[1] * y + p[2];
  };
  const float corners[4][2] = {{32 - 80, 24 - 80}, {32 + 80, 24 - 80}, {32 + 80, 24 + 80}, {32 - 80, 24 + 80}};
  for (int k = 0; k < 4; ++k) {
    const float w = at(SW3D_PLANE_W, corners[k][0], corners[k][1]);
    EXPECT_NEAR(w, 0.1f, 1e-6);
    EXPECT_NEAR(at(SW3D_PLANE_V, corners[k][0], corners[k][1]) / w, mesh.texCoords[2 * k], 1e-5) << k;
    EXPECT_NEAR(at(SW3D_PLANE_U, corners[k][0], corners[k][1]) / w, mesh.texCoords[2 * k + 1], 1e-5) << k;
  }
  // A pixel is 0.1 units, 0.4 texels each way: 0.16 texels an area, x 256.
  EXPECT_EQ(face.minification, 40);
}

TEST_F(Sw3dSetup, ANarrowFirstRowTakesItsGradientFromWhereTheFirstPairEnds) {
  RasterScene scene(64, 16, 100);
  const float w[3] = {0, 0, 0.1f};
  // Sides from row 0.95 down to row 10.5: the left one from x 10 to 0 at
  // intensity 0, the right one from x `top_right` to 20, its intensity from
  // `light` to `bottom_light`. Both reach row 11, where the pair ends.
  auto side = [](double top, double bottom, double row) { return top + (bottom - top) * (row - 0.95) / 9.55; };
  auto gradient = [&](double top_right, double light, double bottom_light, double row) {
    return (side(light, bottom_light, row) - 0) / (side(top_right, 20, row) - side(10, 0, row));
  };

  // The top corners 0.8 apart: row 1 is under a pixel wide, so the
  // gradient is the one at row 11, for every row.
  scene.AddScreenFace({{10, 0.95f, 0}, {10.8f, 0.95f, 1}, {20, 10.5f, 0}, {0, 10.5f, 0}}, w);
  const VisibleFace& face = g_visFaceList[0];
  ASSERT_EQ(face.topRow, 1);
  ASSERT_NE(face.rowSpans[0], nullptr);
  EXPECT_GT(gradient(10.8, 1, 0, 1), 1.0);  // what row 1 alone would give
  EXPECT_NEAR(face.rowSpans[0]->intensityStep, gradient(10.8, 1, 0, 11), 1e-5);
  EXPECT_EQ(face.rowSpans[6]->intensityStep, face.rowSpans[0]->intensityStep);

  // A wide first row: computed anew on every row.
  scene.BeginPicture();
  scene.AddScreenFace({{10, 0.95f, 0}, {14, 0.95f, 1}, {20, 10.5f, 1}, {0, 10.5f, 0}}, w);
  for (int row : {1, 5, 10})
    EXPECT_NEAR(g_visFaceList[0].rowSpans[row - 1]->intensityStep, gradient(14, 1, 1, row), 1e-4) << row;
}

TEST_F(Sw3dSetup, FacesLaterThanTheLastRowPointersAreNotDrawn) {
  RasterScene scene(64, 16, 100);
  const float w[3] = {0, 0, 0.1f};
  g_sceneSpanPtrAvail = 15;
  scene.AddScreenFace({{2, 0, 1}, {20, 0, 1}, {20, 10, 1}, {2, 10, 1}}, w);   // takes 10
  scene.AddScreenFace({{30, 0, 1}, {50, 0, 1}, {50, 10, 1}, {30, 10, 1}}, w); // 10 more do not fit
  scene.AddScreenFace({{30, 0, 1}, {50, 0, 1}, {50, 4, 1}, {30, 4, 1}}, w);   // 4 still do
  EXPECT_EQ(g_visFaceList[0].bottomRow - g_visFaceList[0].topRow, 10);
  EXPECT_EQ(g_visFaceList[1].bottomRow, g_visFaceList[1].topRow);
  EXPECT_EQ(g_visFaceList[2].bottomRow - g_visFaceList[2].topRow, 4);
  EXPECT_EQ(scene.ShownAt(5, 5), 0);
  EXPECT_EQ(scene.ShownAt(40, 5), -1);
  EXPECT_EQ(scene.ShownAt(40, 2), 2);
}

}  // namespace
