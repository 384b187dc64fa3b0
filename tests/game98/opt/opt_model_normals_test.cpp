#include "game98/opt/opt_model_normals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// An optimized face list: edge count, then the faces' records; room after
// them for the face normals, tangent pairs and vertex normals.
struct FaceList {
  std::vector<uint8_t> bytes;
  int count = 0;
  explicit FaceList(const std::vector<std::vector<int32_t>>& faces, const std::vector<std::vector<int32_t>>& coords = {}) {
    count = (int)faces.size();
    bytes.assign(4 + faces.size() * 100, 0);
    for (size_t f = 0; f < faces.size(); ++f) {
      int32_t record[16] = {-1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      for (size_t c = 0; c < faces[f].size(); ++c) record[c] = faces[f][c];
      if (f < coords.size())
        for (size_t c = 0; c < coords[f].size(); ++c) record[8 + c] = coords[f][c];
      std::memcpy(bytes.data() + 4 + f * 64, record, sizeof record);
    }
  }
};

class FaceNormals : public ::testing::Test {
 protected:
  void TearDown() override {
    OptModel_SetSourceVertices(nullptr, 0);
    OptModel_SetSourceTexCoords(nullptr, 0);
    g_optModelInvertFaceNormals = 0;
    g_generatedVertexNormalCount = 0;
  }
  // Runs the computation into the list's own output area (face normals,
  // tangent pairs, then a normal per vertex), first filled with -7, and
  // returns that area.
  std::vector<float> Build(FaceList list, const OptModelWalkScope* scope = nullptr) {
    size_t floats = (size_t)list.count * 9 + (size_t)g_optCurrentVertexCount * 3;
    list.bytes.resize(4 + (size_t)list.count * 64 + floats * 4);
    float* area = (float*)(list.bytes.data() + 4 + (size_t)list.count * 64);
    for (size_t i = 0; i < floats; ++i) area[i] = -7.0f;
    OptModel_BuildFaceNormalTangentData(area, list.bytes.data(), list.count, scope);
    return std::vector<float>(area, area + floats);
  }
  static std::vector<float> Slice(const std::vector<float>& v, size_t at, size_t n) {
    return std::vector<float>(v.begin() + (long)at, v.begin() + (long)(at + n));
  }
};

const float kSquare[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

TEST_F(FaceNormals, ACubesFacesPointOutOfIt) {
  const float cube[] = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
  OptModel_SetSourceVertices(cube, 8);
  // Corners in the winding of the built models, whose normals point out.
  FaceList list({{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 5, 6, 2}});
  std::vector<float> out = Build(list);
  const float want[] = {0, 0, -1, 0, 0, 1, 0, -1, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(out[i], want[i]) << i;
  // Every corner is shared by three faces: the plain mean, not renormalised.
  EXPECT_EQ(g_generatedVertexNormalCount, 8);
  const float third = (float)(1.0 / 3);
  EXPECT_EQ(Slice(out, 6 * 9, 3), (std::vector<float>{-1 * third, -1 * third, -1 * third}));
  EXPECT_EQ(Slice(out, 6 * 9 + 6 * 3, 3), (std::vector<float>{1 * third, 1 * third, 1 * third}));
}

TEST_F(FaceNormals, ASlopedFaceHasItsUnitNormal) {
  // A face rising 1 in z over 2 in y: (B - A) x (B - C) = (0, 1, -2), over sqrt(5).
  const float slope[] = {0, 0, 0, 1, 0, 0, 1, 2, 1, 0, 2, 1};
  OptModel_SetSourceVertices(slope, 4);
  std::vector<float> out = Build(FaceList({{0, 1, 2, 3}}));
  double length = std::sqrt(5.0);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], (float)(1.0 * (1.0 / length)));
  EXPECT_EQ(out[2], (float)(-2.0 * (1.0 / length)));
}

TEST_F(FaceNormals, FaceNormalCases) {
  const float points[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 2, 0, 0, 0, 1, 0};
  OptModel_SetSourceVertices(points, 5);
  struct Case {
    const char* what;
    std::vector<int32_t> corners;
    int invert;
    float x, y, z;
  } cases[] = {
      {"a triangle counter-clockwise seen from +z faces -z", {0, 1, 2}, 0, 0, 0, -1},
      {"inverted", {0, 1, 2}, 1, 0, 0, 1},
      {"three corners on a line", {0, 1, 3}, 0, 0, 0, 0},
      // (D - A) x (D - C) = (0, 1, 0) x (-2, 1, 0).
      {"a quad whose first three corners lie on a line", {0, 1, 3, 4}, 0, 0, 0, 1},
      {"an index past the vertices reads vertex 0", {0, 1, 9}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_optModelInvertFaceNormals = c.invert;
    std::vector<float> out = Build(FaceList({c.corners}));
    EXPECT_EQ(out[0], c.x);
    EXPECT_EQ(out[1], c.y);
    EXPECT_EQ(out[2], c.z);
  }
}

TEST_F(FaceNormals, TangentPairsFollowTheTextureCoordinates) {
  OptModel_SetSourceVertices(kSquare, 4);
  const float coords[] = {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0, 0.5f, 1, 0.25f, 0.25f};
  OptModel_SetSourceTexCoords(coords, 7);
  struct Case {
    const char* what;
    std::vector<int32_t> corners, uv;
    float pair[6];
  } cases[] = {
      // P - Q = (-1, 0, 0), P - R = (-1, -1, 0); du = (-1, -1), dv = (0, -1);
      // T = 0 x e2 - (-1) x e1 = e1; det = 0 x (-1) - (-1)(-1) = -1.
      {"u along x", {0, 1, 2}, {0, 1, 2}, {1, 0, 0, 0, 1, 0}},
      // The same corners with u and v swapped.
      {"u along y", {0, 1, 2}, {0, 3, 2}, {0, 1, 0, 1, 0, 0}},
      // Identical coordinates at every corner: e2 and e1 of corners 0, 1, 2.
      {"one coordinate", {0, 1, 2}, {6, 6, 6}, {-1, -1, 0, -1, 0, 0}},
      // A quad degenerate in every triple: those of corners 1, 2, 3.
      {"a quad of one coordinate", {0, 1, 2, 3}, {6, 6, 6, 6}, {1, -1, 0, 0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> out = Build(FaceList({c.corners}, {c.uv}));
    EXPECT_EQ(Slice(out, 3, 6), std::vector<float>(c.pair, c.pair + 6));
  }
}

TEST_F(FaceNormals, WithoutCoordinatesTheTangentsAreLeftAndTheNormalsStillFollowAtNineFloatsAFace) {
  OptModel_SetSourceVertices(kSquare, 4);
  std::vector<float> out = Build(FaceList({{0, 1, 2}, {0, 2, 3}}));
  for (size_t i = 6; i < 18; ++i) EXPECT_EQ(out[i], -7.0f) << i;
  EXPECT_EQ(g_generatedVertexNormalCount, 4);
  // Vertex 0 and 2 in both faces, 1 and 3 in one each.
  EXPECT_EQ(Slice(out, 18, 12), (std::vector<float>{0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1}));
}

TEST_F(FaceNormals, AVertexNormalArrayInScopeMeansNoneAreMade) {
  OptModel_SetSourceVertices(kSquare, 4);
  OptModelNode normals = {};
  normals.kind = OPT_NODE_VERTEX_NORMALS;
  OptModelWalkScope scope = {&normals};
  g_generatedVertexNormalCount = 99;
  std::vector<float> out = Build(FaceList({{0, 1, 2}}), &scope);
  EXPECT_EQ(g_generatedVertexNormalCount, 0);
  for (size_t i = 9; i < out.size(); ++i) EXPECT_EQ(out[i], -7.0f);
  // A vertex no face uses keeps its entry.
  out = Build(FaceList({{0, 1, 2}}));
  EXPECT_EQ(Slice(out, 9 + 9, 3), (std::vector<float>{-7, -7, -7}));
}

TEST_F(FaceNormals, NothingHappensWithoutVertices) {
  std::vector<float> out(20, -7.0f);
  FaceList list({{0, 1, 2}});
  OptModel_BuildFaceNormalTangentData(out.data(), list.bytes.data(), 1, nullptr);
  for (float v : out) EXPECT_EQ(v, -7.0f);
}

TEST_F(FaceNormals, TheMeanOfDifferingNormalsIsShorterThanOne) {
  // Three faces around vertex 0 with normals along each axis.
  const float corner[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  OptModel_SetSourceVertices(corner, 4);
  std::vector<float> out = Build(FaceList({{0, 2, 1}, {0, 3, 2}, {0, 1, 3}}));
  std::vector<float> mean = Slice(out, 27, 3);
  float length = std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]);
  EXPECT_LT(length, 0.6f);
  EXPECT_GT(length, 0.5f);
}

}  // namespace
