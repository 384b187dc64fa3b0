#include "dos94/flight/dos94_projection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_lighting.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"
#include "support/dos_shape.h"

namespace {

class DosProjection : public ::testing::Test {
 protected:
  void SetUp() override {
    Dos94Assets_Select(0);
    g_flightVpWidth = 320, g_flightVpHeight = 190, g_flightVpCenterX = 160, g_flightVpCenterY = 95;
    g_projOffsetY = 0;
    w_ = std::make_unique<Dos94MeshWorkspace>();
    light_ = std::make_unique<Dos94LightBuffer>();
    std::memset(light_.get(), 0, sizeof *light_);
    Dos94Lighting_BeginMesh(light_.get());
  }
  void TearDown() override {
    Dos94Lighting_SetTables(nullptr);
    Dos94Assets_Select(0);
  }
  // A decoded 1994 mesh of the given bytes.
  Dos94Shape Decode(const std::vector<uint8_t>& bytes) {
    Dos94AssetRef ref = {};
    EXPECT_EQ(Dos94Assets_Allocate(bytes.size(), &ref), 1);
    std::memcpy(Dos94Assets_Data(ref), bytes.data(), bytes.size());
    Dos94Shape shape = {};
    EXPECT_EQ(Dos94Models_DecodeMesh(ref, 0, DOS94_ENCODING_1994, &shape), 1);
    return shape;
  }
  // The cube of DosCubeMesh(100) with its eye points at model + (0, 0, z0).
  Dos94Shape Cube(int32_t z0, std::vector<Dos94EyePoint>* eye) {
    const vantis_test::DosMeshSpec spec = vantis_test::DosCubeMesh(100);
    for (const auto& v : spec.vertices) eye->push_back({v[0], v[1], v[2] + z0});
    return Decode(vantis_test::DosMeshBytes(spec));
  }
  Dos94ShapeFace Face(const Dos94Shape& shape, uint32_t i) {
    Dos94ShapeFace f = {};
    EXPECT_EQ(Dos94Models_Face(&shape, i, &f), 1);
    return f;
  }
  int Screen(const Dos94Shape& shape, uint32_t i) {
    const Dos94ShapeFace f = Face(shape, i);
    return Dos94_TRANSFM2_getfacescreenxy(w_.get(), light_.get(), &f);
  }
  std::unique_ptr<Dos94MeshWorkspace> w_;
  std::unique_ptr<Dos94LightBuffer> light_;
};

TEST_F(DosProjection, ACubeInFrontSharesItsEdgesAndPoints) {
  std::vector<Dos94EyePoint> eye;
  const Dos94Shape cube = Cube(1000, &eye);
  ASSERT_EQ(Dos94Projection_BeginMesh(w_.get(), &cube, eye.data(), 0), 1);
  ASSERT_EQ(Screen(cube, 2), 4);  // y-: 0, 1, 5, 4
  const Dos94FaceEdge first = w_->edges[9];  // 1 -> 5, shared with face 3
  EXPECT_EQ(first.edgeClass, DOS94_EDGE_INSIDE);
  EXPECT_EQ(first.yDirection, 1);
  for (uint32_t f = 0; f < 6; ++f)
    if (f != 2) {
      EXPECT_EQ(Screen(cube, f), 4) << f;
    }
  EXPECT_EQ(w_->usedPoints, 8) << "each corner projected once";
  // The face toward +x met edge 9 the other way round.
  EXPECT_EQ(w_->edges[9].first, first.second);
  EXPECT_EQ(w_->edges[9].yDirection, -1);
  EXPECT_EQ(w_->error, 0);
  // A corner at (100, -100, 1100): 256 x 100 / 1100 right of the centre.
  EXPECT_EQ(w_->vertexPoints[5]->x, 160 + 23);
  EXPECT_EQ(w_->vertexPoints[5]->y, 95 - 21);
}

TEST_F(DosProjection, ACubeAcrossTheEyePlaneGivesTheEdgeClasses) {
  std::vector<Dos94EyePoint> eye;
  const Dos94Shape cube = Cube(0, &eye);  // corners 0-3 behind, 4-7 in front
  ASSERT_EQ(Dos94Projection_BeginMesh(w_.get(), &cube, eye.data(), 0), 1);
  // The bottom face lies wholly behind: rejected, nothing projected.
  EXPECT_EQ(Screen(cube, 0), 0);
  for (int e = 0; e < 4; ++e) EXPECT_EQ(w_->edges[e].edgeClass, DOS94_EDGE_BEHIND) << e;
  EXPECT_EQ(w_->usedPoints, 0);
  // The top face spans the view from left to right: a horizontal edge above,
  // one off the right side, one below and one off the left: drawn.
  EXPECT_EQ(Screen(cube, 1), 4);
  EXPECT_EQ(w_->edges[4].edgeClass, DOS94_EDGE_BAND);
  EXPECT_EQ(w_->edges[5].edgeClass, DOS94_EDGE_RIGHT);
  EXPECT_EQ(w_->edges[6].edgeClass, DOS94_EDGE_BAND);
  EXPECT_EQ(w_->edges[7].edgeClass, DOS94_EDGE_LEFT);
  // The face toward -y lies above the view: rejected; with the whole-face
  // test it is drawn, one of its corners being behind the eye.
  // (Met first: its edge behind the eye is new to it and counts nothing.)
  ASSERT_EQ(Dos94Projection_BeginMesh(w_.get(), &cube, eye.data(), 0), 1);
  EXPECT_EQ(Screen(cube, 2), 0);
  EXPECT_EQ(w_->edges[9].edgeClass, DOS94_EDGE_BAND);
  // An edge behind the eye that another face classified counts as skipped:
  // the bottom face, meeting face 2's edge 0, is now drawn.
  EXPECT_EQ(Screen(cube, 0), 4);
  ASSERT_EQ(Dos94Projection_BeginMesh(w_.get(), &cube, eye.data(), 1), 1);
  EXPECT_EQ(Screen(cube, 2), 4);
  EXPECT_EQ(Screen(cube, 0), 4);
  // Crossing points belong to the face: each face asking gets its own.
  const uint16_t used = w_->usedPoints;
  EXPECT_EQ(Screen(cube, 3), 4);
  EXPECT_GT(w_->usedPoints, used);
}

TEST_F(DosProjection, ATriangleCrossingCarriesItsShade) {
  vantis_test::DosMeshSpec spec;
  spec.vertices = {{-100, -50, 100}, {100, -50, 100}, {0, 60, -100}};
  spec.normals = {{0, 0, 32767}, {0, 0, 32767}, {0, 0, -32767}};
  vantis_test::DosMeshFace face;
  face.vertices = {0, 1, 2};
  face.flags = 0x40;  // vertex shaded
  spec.faces = {face};
  spec.edge_count = 3;
  const Dos94Shape tri = Decode(vantis_test::DosMeshBytes(spec));
  const std::vector<Dos94EyePoint> eye = {{-100, -50, 100}, {100, -50, 100}, {0, 60, -100}};
  light_->light[2] = 32767;
  ASSERT_EQ(Dos94Projection_BeginMesh(w_.get(), &tri, eye.data(), 0), 1);
  const Dos94ShapeFace f = Face(tri, 0);
  ASSERT_EQ(f.flag6, 1);
  EXPECT_EQ(Dos94_TRANSFM2_getfacescreenxy(w_.get(), light_.get(), &f), 4);
  // The crossings of 1 -> 2 and 2 -> 0 at depth 0: halfway, shade halfway
  // between the front corners' 32766 and the back corner's cached 0.
  EXPECT_EQ(w_->usedPoints, 4);
  EXPECT_EQ(light_->vertexLights[0], 32766);
  EXPECT_EQ(light_->vertexLights[2], 0) << "a negative light caches 0";
  const Dos94ProjectedPoint& crossing = w_->pool[2];
  EXPECT_EQ(crossing.x, 160 + (50 << 8));
  EXPECT_NEAR(crossing.shade, 16383, 1);
  // A line face: its two end points, the crossing from the other end.
  ASSERT_EQ(Dos94Projection_BeginMesh(w_.get(), &tri, eye.data(), 0), 1);
  Dos94ProjectedPoint* end = Dos94_TRANSFM2_calclinepts(w_.get(), light_.get(), 2, 0, nullptr);
  ASSERT_NE(end, nullptr);
  ASSERT_NE(w_->lineStart, nullptr);
  EXPECT_EQ(w_->lineStart->x, 160 + (-50 << 8));
  EXPECT_EQ(end->x, 160 - 256);
}

TEST_F(DosProjection, TheMeshLimits) {
  Dos94Shape big = {};
  big.vertexCount = 129;
  std::vector<Dos94EyePoint> eye(129);
  EXPECT_EQ(Dos94Projection_BeginMesh(w_.get(), &big, eye.data(), 0), 0) << "129 vertices";
  big.vertexCount = 128;
  EXPECT_EQ(Dos94Projection_BeginMesh(w_.get(), &big, eye.data(), 0), 1);
  // Vertex 0 behind, vertex 1 in front: every crossing takes a new point.
  eye[0] = {0, 0, -10};
  eye[1] = {0, 0, 10};
  ASSERT_EQ(Dos94Projection_BeginMesh(w_.get(), &big, eye.data(), 0), 1);
  for (int i = 0; i < 640; ++i) ASSERT_NE(Dos94Projection_Point(w_.get(), light_.get(), 0, 1, nullptr), nullptr) << i;
  EXPECT_EQ(w_->error, 0);
  EXPECT_EQ(Dos94Projection_Point(w_.get(), light_.get(), 0, 1, nullptr), nullptr) << "the 641st point";
  EXPECT_EQ(w_->error, 1);
  ASSERT_EQ(Dos94Projection_BeginMesh(w_.get(), &big, eye.data(), 0), 1);
  EXPECT_EQ(Dos94Projection_Point(w_.get(), light_.get(), 0, 128, nullptr), nullptr);
  EXPECT_EQ(w_->error, 1) << "a vertex past the count";
}

// Face colours pick a material's shade by the angle to the light.
TEST_F(DosProjection, LightingRampLevels) {
  uint8_t ramps[624], offsets[64] = {}, highlight[40];
  for (int i = 0; i < 624; ++i) ramps[i] = static_cast<uint8_t>(i % 251);
  for (int i = 0; i < 40; ++i) highlight[i] = static_cast<uint8_t>(39 - i);
  const Dos94LightingTables tables = {ramps, offsets, highlight};
  Dos94Lighting_SetTables(&tables);
  vantis_test::DosMeshSpec spec;
  spec.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  const int16_t normals[4][3] = {{0, 0, 32767}, {32767, 0, 0}, {0, 0, -32767}, {0, 23170, 23170}};
  for (const auto& n : normals) {
    vantis_test::DosMeshFace f;
    std::copy(n, n + 3, f.normal);
    f.vertices = {0, 1, 2};
    spec.faces.push_back(f);
  }
  const Dos94Shape shape = Decode(vantis_test::DosMeshBytes(spec));
  const std::vector<Dos94EyePoint> eye(3);
  ASSERT_EQ(Dos94Projection_BeginMesh(w_.get(), &shape, eye.data(), 0), 1);
  light_->light[2] = 32767;
  light_->lit = 1;
  light_->drawTag = 5, light_->highlightTag = 9;
  struct Case {
    uint32_t face, colour;
    uint8_t level;
    uint32_t ramp_index;
  };
  // Along the light: 15; edge-on and away: 0; at 45 degrees: 23170 x 32767 >> 26 = 11.
  const Case cases[] = {{0, 3, 15, 3 * 16 - 16}, {1, 3, 0, 3 * 16 - 1}, {2, 3, 0, 3 * 16 - 1}, {3, 2, 11, 2 * 16 - 12}};
  for (const Case& c : cases) {
    uint32_t out = 0;
    ASSERT_EQ(Dos94_DRAWPOL_getlightvalue(light_.get(), w_.get(), c.face, c.colour, &out), 1) << c.face;
    EXPECT_EQ(light_->level, c.level) << c.face;
    EXPECT_EQ(out, ramps[c.ramp_index]) << c.face;
  }
  uint32_t out = 0;
  EXPECT_EQ(Dos94_DRAWPOL_getlightvalue(light_.get(), w_.get(), 0, 40, &out), 0) << "no material 40";
  EXPECT_EQ(Dos94_DRAWPOL_getlightvalue(light_.get(), w_.get(), 0, 128, &out), 0) << "shading without a material";
  // On the highlighted object a colour code of 0 is not drawn; others take
  // their highlight material.
  light_->highlightTag = 5;
  EXPECT_EQ(Dos94_DRAWPOL_getlightvalue(light_.get(), w_.get(), 0, 0, &out), 0);
  ASSERT_EQ(Dos94_DRAWPOL_getlightvalue(light_.get(), w_.get(), 0, 3, &out), 1);
  EXPECT_EQ(out, ramps[36 * 16 - 16]);
  // Unlit meshes keep their colour codes; 1993 data: 255 unchanged, 28 none.
  light_->highlightTag = 9;
  light_->lit = 0;
  ASSERT_EQ(Dos94_DRAWPOL_getlightvalue(light_.get(), w_.get(), 0, 77, &out), 1);
  EXPECT_EQ(out, 77u);
  light_->lit = 1;
  Dos94Assets_Select(2);
  ASSERT_EQ(Dos94_DRAWPOL_getlightvalue(light_.get(), w_.get(), 0, 255, &out), 1);
  EXPECT_EQ(out, 255u);
  EXPECT_EQ(Dos94_DRAWPOL_getlightvalue(light_.get(), w_.get(), 0, 28, &out), 0);
}

TEST_F(DosProjection, VertexShadingFollowsTheDetailMask) {
  uint8_t ramps[624] = {}, offsets[64] = {};
  const Dos94LightingTables tables = {ramps, offsets, nullptr};
  Dos94Lighting_SetTables(&tables);
  vantis_test::DosMeshSpec spec;
  spec.vertices = {{0, 0, 0}, {10, 0, 0}};
  spec.normals = {{0, 0, -32767}, {0, 0, 32767}};
  vantis_test::DosMeshFace line;
  line.vertices = {0, 1};
  line.flags = 0x40 | 0x80;
  spec.faces = {line};
  const Dos94Shape shape = Decode(vantis_test::DosMeshBytes(spec));
  const std::vector<Dos94EyePoint> eye(2);
  ASSERT_EQ(Dos94Projection_BeginMesh(w_.get(), &shape, eye.data(), 0), 1);
  light_->light[2] = 32767;
  light_->lit = 1;
  light_->highlightTag = 0xFFFF;
  const uint16_t mask = g_gouraudEnableMask;
  g_gouraudEnableMask = 0x40;
  uint32_t out = 0;
  // A two-vertex face with the bit-7 flag keeps a negative light.
  ASSERT_EQ(Dos94_DRAWPOL_getlightvalue(light_.get(), w_.get(), 0, 5, &out), 1);
  EXPECT_EQ(light_->gouraud, 1);
  EXPECT_EQ(out, 5u) << "a colour code for the sweep";
  EXPECT_EQ(light_->vertexLights[0], -32767);
  g_gouraudEnableMask = 0;
  ASSERT_EQ(Dos94_DRAWPOL_getlightvalue(light_.get(), w_.get(), 0, 5, &out), 1);
  EXPECT_EQ(light_->gouraud, 0) << "flat shaded at low detail";
  g_gouraudEnableMask = mask;
}

// The face test against its formula over random inputs.
TEST_F(DosProjection, TheFaceTestFollowsItsFormula) {
  std::vector<uint8_t> list = {3, 0, 0, 1, 1, 2, 2, 0, 0, 0};
  Dos94AssetRef ref = {};
  ASSERT_EQ(Dos94Assets_Allocate(list.size(), &ref), 1);
  std::memcpy(Dos94Assets_Data(ref), list.data(), list.size());
  std::mt19937 rng(19);
  for (int i = 0; i < 50000; ++i) {
    Dos94ShapeFace face = {};
    face.list = ref;
    for (int16_t& n : face.normal) n = static_cast<int16_t>(rng());
    Dos94Matrix m;
    for (auto& row : m)
      for (int16_t& v : row) v = static_cast<int16_t>(rng());
    Dos94EyePoint eye[3];
    for (auto& p : eye) p = {static_cast<int32_t>(rng()), static_cast<int32_t>(rng()), static_cast<int32_t>(rng())};
    int64_t n[3];
    for (int r = 0; r < 3; ++r) {
      const int64_t dot = int64_t{face.normal[0]} * m[r][0] + int64_t{face.normal[1]} * m[r][1] +
                          int64_t{face.normal[2]} * m[r][2];
      n[r] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(dot * 2)));
    }
    const Dos94EyePoint& p = eye[1];
    const int64_t s = ((n[1] * p.y) >> 32) + ((n[0] * p.x) >> 32) + ((n[2] * p.z) >> 32);
    const int32_t s32 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(s)));
    ASSERT_EQ(Dos94_DRAWPOL_checknormal(m, &face, eye, 3), s32 >= 0 ? 2 : 0) << i;
  }
  Dos94ShapeFace face = {};
  face.list = ref;
  const Dos94Matrix zero = {};
  EXPECT_EQ(Dos94_DRAWPOL_checknormal(zero, &face, nullptr, 1), 2) << "a vertex past the count";
}

}  // namespace
