/*
 * Checks the corner-normal builder, which takes indexed triangles and writes one normal for each
 * triangle corner. Meshes are collected in Mesh and handed over by Build, which turns a refusal
 * into an empty vector. The answers are compared with Face, a separate cross-product calculation
 * from the winding, or with values known in closed form. The tests for refusals and for strides
 * call the builder directly, because they need the return value, the error record or a layout that
 * Mesh cannot hold.
 */
#include "ostrel/model/mesh_normals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Vec = std::array<float, 3>;

// Positions are packed x, y, z floats and triangles are index triples; Build relies on both when
// it divides the sizes by three.
struct Mesh {
  std::vector<float> positions;
  std::vector<uint32_t> triangles;
  // Returns the index of the position just added: after the first call the vector holds 3 floats,
  // so the result is 3 / 3 - 1 = 0.
  uint32_t Add(Vec p) {
    positions.insert(positions.end(), p.begin(), p.end());
    return (uint32_t)(positions.size() / 3 - 1);
  }
};

// The corner normals, or an empty vector with the error.
std::vector<Vec> Build(const Mesh& mesh, float angle, OstrelMeshNormalsError* error = nullptr) {
  // The stride of 12 is three packed 4-byte floats. The input only borrows the mesh's arrays, so
  // the mesh must outlive the call.
  OstrelMeshNormalsInput input{mesh.positions.data(), 12, (uint32_t)(mesh.positions.size() / 3),
                               mesh.triangles.data(), (uint32_t)(mesh.triangles.size() / 3), angle};
  // A unit normal cannot have a component of -7, so a corner the builder failed to write shows up
  // in the comparisons.
  std::vector<float> out(mesh.triangles.size() * 3, -7.0f);
  if (!Ostrel_MeshNormalsBuildCorners(&input, out.data(), error)) return {};
  std::vector<Vec> corners;
  for (size_t i = 0; i < out.size(); i += 3) corners.push_back({out[i], out[i + 1], out[i + 2]});
  return corners;
}

void ExpectNear(const Vec& actual, const Vec& expected) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-5) << "component " << k;
}

float Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A cube of side 2 whose six faces share the eight corner positions, every
// face two triangles wound outwards. Position i has the signs of bits 2, 1, 0.
Mesh Cube() {
  Mesh m;
  // Position 6 is binary 110 and so lies at (1, 1, -1); the index lambda below is the inverse of
  // this numbering.
  for (int i = 0; i < 8; ++i) m.Add({i & 4 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 1 ? 1.0f : -1.0f});
  auto index = [](Vec p) { return (uint32_t)((p[0] > 0 ? 4 : 0) | (p[1] > 0 ? 2 : 0) | (p[2] > 0 ? 1 : 0)); };
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {1.0f, -1.0f}) {
      // Taking the next two axes in cyclic order makes u x v point along +axis, for example y x z
      // = x. Swapping them for the negative face turns the winding round, so that face also points
      // outwards.
      int u = (axis + 1) % 3, v = (axis + 2) % 3;
      if (sign < 0) std::swap(u, v);
      uint32_t q[4];
      const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
      for (int c = 0; c < 4; ++c) {
        Vec p{};
        p[axis] = sign;
        p[u] = su[c];
        p[v] = sv[c];
        q[c] = index(p);
      }
      m.triangles.insert(m.triangles.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
  }
  return m;
}

// The unit normal by the right-hand rule of the winding. It divides by the cross product's length,
// so it must not be given a triangle without area.
Vec Face(const Mesh& m, size_t t) {
  auto p = [&](uint32_t i) { return Vec{m.positions[3 * i], m.positions[3 * i + 1], m.positions[3 * i + 2]}; };
  const Vec a = p(m.triangles[3 * t]), b = p(m.triangles[3 * t + 1]), c = p(m.triangles[3 * t + 2]);
  const Vec e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  Vec n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const float l = std::sqrt(Dot(n, n));
  return {n[0] / l, n[1] / l, n[2] / l};
}

TEST(MeshNormals, FlatSquareIsOneNormalAtAnyAngle) {
  Mesh m;
  m.Add({0, 0, 0}), m.Add({1, 0, 0}), m.Add({1, 1, 0}), m.Add({0, 1, 0});
  m.triangles = {0, 1, 2, 0, 2, 3};
  for (float angle : {0.0f, 30.0f, 180.0f}) {
    const std::vector<Vec> n = Build(m, angle);
    ASSERT_EQ(n.size(), 6u);
    for (const Vec& v : n) ExpectNear(v, {0, 0, 1});
  }
}

TEST(MeshNormals, CubeKeepsHardEdgesAndAveragesAtFullAngle) {
  const Mesh cube = Cube();
  // Neighbouring cube faces are 90 degrees apart, well over the limit of 30, so each corner must
  // keep its own face's normal although the positions are shared.
  const std::vector<Vec> hard = Build(cube, 30.0f);
  ASSERT_EQ(hard.size(), 36u);
  for (size_t corner = 0; corner < 36; ++corner) ExpectNear(hard[corner], Face(cube, corner / 3));
  const std::vector<Vec> soft = Build(cube, 180.0f);
  // At (1, 1, 1) the three face normals add up to (1, 1, 1), whose length is the root of 3. This
  // needs weighting by corner angle: a face split by its diagonal there brings two triangles of 45
  // degrees, and counting triangles would favour that face.
  const float k = 1.0f / std::sqrt(3.0f);
  for (size_t corner = 0; corner < 36; ++corner) {
    const uint32_t p = cube.triangles[corner];
    // Each face adds 90 degrees of corner angle at the position.
    ExpectNear(soft[corner], {p & 4 ? k : -k, p & 2 ? k : -k, p & 1 ? k : -k});
  }
}

// Two triangles on the edge (0,0,0)-(1,0,0) whose normals are 40 degrees apart.
TEST(MeshNormals, HingeMergesOnlyWithinTheAngle) {
  const float theta = 40.0f * 3.14159265f / 180.0f;
  Mesh m;
  m.Add({0, 0, 0}), m.Add({1, 0, 0}), m.Add({0.5f, 1, 0});
  m.Add({0.5f, -std::cos(theta), -std::sin(theta)});
  // The second triangle runs along the shared edge the other way, from 1 to 0, so both fronts lie
  // on the same side. Its normal is (0, -sin, cos) of theta, which is theta away from the first
  // one's (0, 0, 1).
  m.triangles = {0, 1, 2, 1, 0, 3};
  const Vec a = Face(m, 0), b = Face(m, 1);
  EXPECT_NEAR(Dot(a, b), std::cos(theta), 1e-5);

  const std::vector<Vec> apart = Build(m, 30.0f);
  for (int c = 0; c < 3; ++c) ExpectNear(apart[c], a), ExpectNear(apart[3 + c], b);

  const std::vector<Vec> merged = Build(m, 45.0f);
  // Shared positions 0 and 1: corners 0, 1 of the first and 1, 0 of the second.
  ExpectNear(merged[0], merged[4]);
  ExpectNear(merged[1], merged[3]);
  // Both triangles have the same corner angle at the shared positions, so the merged normal lies
  // halfway, 20 degrees from each: the dot product is about 0.94, between the two bounds.
  EXPECT_GT(Dot(merged[0], a), 0.9f);
  EXPECT_GT(Dot(merged[0], b), 0.9f);
  EXPECT_LT(Dot(merged[0], a), 0.999f);
  // The positions only one triangle uses keep its face normal.
  ExpectNear(merged[2], a);
  ExpectNear(merged[5], b);
}

TEST(MeshNormals, DegenerateTriangleGetsUpAndIsNeverMerged) {
  Mesh m;
  m.Add({0, 0, 0}), m.Add({1, 0, 0}), m.Add({0, 0, 1}), m.Add({2, 0, 0});
  m.triangles = {0, 1, 2, 0, 1, 3};  // the second lies on the x axis
  // At 180 degrees the angle limit keeps nothing apart, so only the missing area can stop the
  // second triangle from merging at positions 0 and 1.
  const std::vector<Vec> n = Build(m, 180.0f);
  ASSERT_EQ(n.size(), 6u);
  for (int c = 0; c < 3; ++c) ExpectNear(n[c], {0, -1, 0});
  for (int c = 3; c < 6; ++c) ExpectNear(n[c], {0, 0, 1});
}

TEST(MeshNormals, RefusesBadInput) {
  Mesh m;
  m.Add({0, 0, 0}), m.Add({1, 0, 0}), m.Add({0, 1, 0}), m.Add({1, 1, 0});
  m.triangles = {0, 1, 2, 1, 3, 2};
  std::vector<float> out(18);
  struct Case {
    const char* name;
    // Fields in order: positions, stride in bytes, position count, indices, triangle count, angle.
    // The triangle count 1431655766 is the smallest whose triple, 4294967298, no longer fits 32
    // bits, and a stride of 2^63 times 4 positions overflows 64 bits.
    OstrelMeshNormalsInput input;
    int32_t code;
    const char* message;
  } cases[] = {
      {"angle above 180", {m.positions.data(), 12, 4, m.triangles.data(), 2, 180.5f}, 1, "invalid normal-builder input"},
      {"negative angle", {m.positions.data(), 12, 4, m.triangles.data(), 2, -1.0f}, 1, "invalid normal-builder input"},
      {"NaN angle", {m.positions.data(), 12, 4, m.triangles.data(), 2, NAN}, 1, "invalid normal-builder input"},
      {"stride 8", {m.positions.data(), 8, 4, m.triangles.data(), 2, 30.0f}, 1, "invalid normal-builder input"},
      {"no triangles", {m.positions.data(), 12, 4, m.triangles.data(), 0, 30.0f}, 1, "invalid normal-builder input"},
      {"no positions", {m.positions.data(), 12, 0, m.triangles.data(), 2, 30.0f}, 1, "invalid normal-builder input"},
      {"null positions", {nullptr, 12, 4, m.triangles.data(), 2, 30.0f}, 1, "invalid normal-builder input"},
      {"triangle count", {m.positions.data(), 12, 4, m.triangles.data(), 1431655766u, 30.0f}, 1,
       "normal-builder input size overflow"},
      {"stride overflow", {m.positions.data(), UINT64_MAX / 2 + 1, 4, m.triangles.data(), 2, 30.0f}, 1,
       "normal-builder input size overflow"},
      {"index equal to the count", {m.positions.data(), 12, 3, m.triangles.data(), 2, 30.0f}, 2,
       "triangle 1 corner 1 has position index 3, count is 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OstrelMeshNormalsError error;
    // Filling the record with 'x' leaves no terminator in it, so the code and the whole message
    // must come from the call.
    std::memset(&error, 'x', sizeof error);
    EXPECT_EQ(Ostrel_MeshNormalsBuildCorners(&c.input, out.data(), &error), 0);
    EXPECT_EQ(error.code, c.code);
    EXPECT_STREQ(error.message, c.message);
  }
  OstrelMeshNormalsInput good{m.positions.data(), 12, 4, m.triangles.data(), 2, 30.0f};
  EXPECT_EQ(Ostrel_MeshNormalsBuildCorners(&good, nullptr, nullptr), 0);
  EXPECT_EQ(Ostrel_MeshNormalsBuildCorners(nullptr, out.data(), nullptr), 0);
  OstrelMeshNormalsError error;
  std::memset(&error, 'x', sizeof error);
  // Success must clear the record as well: code 0 and an empty message replace the filler.
  EXPECT_EQ(Ostrel_MeshNormalsBuildCorners(&good, out.data(), &error), 1);
  EXPECT_EQ(error.code, 0);
  EXPECT_STREQ(error.message, "");
}

// Positions inside a larger record (a stride of 20 bytes).
TEST(MeshNormals, ReadsPositionsAtTheStride) {
  const float records[] = {0, 0, 0, 9, 9, 1, 0, 0, 9, 9, 0, 1, 0, 9, 9};
  const uint32_t tri[] = {0, 1, 2};
  // Each record is five floats, 20 bytes. A builder that assumed 12 would read the second position
  // as (9, 9, 1) and miss the expected normal.
  OstrelMeshNormalsInput input{records, 20, 3, tri, 1, 60.0f};
  float out[9];
  ASSERT_EQ(Ostrel_MeshNormalsBuildCorners(&input, out, nullptr), 1);
  for (int c = 0; c < 3; ++c) ExpectNear({out[3 * c], out[3 * c + 1], out[3 * c + 2]}, {0, 0, 1});
}

}  // namespace
