#include "dos94/flight/dos94_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "dos94/flight/dos93_math.h"
#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_rotate.h"
#include "game98/maths/transfm2.h"
#include "game98/world/fview.h"
#include "port/world/flight_world.h"

namespace {

class DosTransforms : public ::testing::Test {
 protected:
  void SetUp() override {
    Dos94Assets_Select(0);
    g_flightVpCenterX = 160, g_flightVpCenterY = 95, g_projOffsetY = 0;
    std::memset(&workspace_, 0, sizeof workspace_);
    Dos94_display = &workspace_;
  }
  void TearDown() override {
    Dos94_display = nullptr;
    Dos94Assets_Select(0);
  }
  Dos94DisplayWorkspace workspace_;
};

int64_t Dot(const int16_t* a, const int16_t* b) { return int64_t{a[0]} * b[0] + int64_t{a[1]} * b[1] + int64_t{a[2]} * b[2]; }

// Built matrices are rotations: orthogonal rows of length 1 in Q15, within
// the rounding of the fixed-point steps; every element within -0x7FFE..0x7FFF.
TEST_F(DosTransforms, BuiltMatricesStayRotations) {
  std::mt19937 rng(3);
  for (int i = 0; i < 20000; ++i) {
    const uint16_t a[6] = {static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()),
                           static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng())};
    KsFlightObject object = {};
    Dos94_fview_newcalcview(a[0], a[1], a[2], a[3], a[4], a[5], &object);
    const Dos94Matrix& m = workspace_.transform.camera.matrix;
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) ASSERT_GE(m[r][k], -0x7FFE);
      ASSERT_NEAR(static_cast<double>(Dot(m[r], m[r])) / (32768.0 * 32768.0), 1.0, 0.01) << i;
      ASSERT_NEAR(static_cast<double>(Dot(m[r], m[(r + 1) % 3])) / (32768.0 * 32768.0), 0.0, 0.01) << i;
    }
    EXPECT_EQ(g_camMatR2_Z, m[2][2]);
    EXPECT_EQ(g_curMatR1_X, m[1][0]);
    ASSERT_EQ(object.orientStale, 0);
    ASSERT_EQ(object.forwardX, g_fviewForwardX_Q15);
  }
}

TEST_F(DosTransforms, TheBaseOrientationAndItsMoveVector) {
  KsFlightObject object = {};
  object.moveStale = 1;
  Dos94_fview_calcrotatemove(0, 0, &object);
  // Pitch 0 points up: the move is the third component.
  EXPECT_EQ(object.moveZ, 0x7FFE);
  EXPECT_EQ(g_craftMoveY, 0x7FFE);
  // Level (pitch 0x4000) and heading 0: side (1, 0, 0), the move along +y.
  Dos94_fview_calcrotatemove(0x4000, 0, &object);
  EXPECT_EQ(g_curMatR0_X, 0x7FFE);
  EXPECT_EQ(g_curMatR0_Y, 0);
  EXPECT_EQ(object.moveStale, 0);
  EXPECT_EQ(object.moveY, g_craftMoveZ);
  EXPECT_NEAR(object.moveY, 0x7FFE, 4);
  EXPECT_NEAR(g_craftMoveY, 0, 2);
  // Turning about an axis by 0 leaves the matrix; by a quarter turn about
  // row 2 turns row 0 into row 1.
  Dos94_fview_transformaxes(g_curMatR2_X, g_curMatR2_Y, g_curMatR2_Z, 0);
  EXPECT_EQ(g_curMatR0_X, 0x7FFE);
  const int32_t row1[3] = {g_curMatR1_X, g_curMatR1_Y, g_curMatR1_Z};
  Dos94_fview_transformaxes(g_curMatR2_X, g_curMatR2_Y, g_curMatR2_Z, 0x4000);
  EXPECT_NEAR(std::abs(g_curMatR0_X), std::abs(row1[0]), 4);
  EXPECT_NEAR(std::abs(g_curMatR0_Y), std::abs(row1[1]), 4);
}

TEST_F(DosTransforms, ScreenXAndYAsStated) {
  for (int32_t x : {-1000, -1, 0, 5, 65535, 0xFFFFFF})
    EXPECT_EQ(Dos94_TRANSFM2_getscreenx(x, 0), static_cast<int32_t>(160u + 256u * static_cast<uint32_t>(x))) << x;
  EXPECT_EQ(Dos94_TRANSFM2_getscreenx(0x1000000, 0), static_cast<int32_t>(160u + 0x7FFFFFFFu)) << "saturated, wrapping";
  EXPECT_EQ(Dos94_TRANSFM2_getscreenx(-0x1000000, 0), static_cast<int32_t>(160u + 0x80000001u));
  EXPECT_EQ(Dos94_TRANSFM2_getscreeny(1000, 256), 95 + 909);
  g_projOffsetY = -30;
  EXPECT_EQ(Dos94_TRANSFM2_getscreeny(-1000, 256), 95 - 30 - 909);
  EXPECT_EQ(Dos94_TRANSFM2_getscreeny(0x1000000, 0), static_cast<int32_t>(95u - 30u + 0x745CFFFFu));
  // Over random inputs, near 256 x / z and 256 x 59578 / 65536 y / z.
  std::mt19937 rng(5);
  for (int i = 0; i < 100000; ++i) {
    const int32_t x = static_cast<int32_t>(rng()) >> 8, z = static_cast<int32_t>(rng() % 100000) + 1;
    ASSERT_NEAR(Dos94_TRANSFM2_getscreenx(x, z) - 160, 256.0 * x / z, 1.0);
    ASSERT_NEAR(Dos94_TRANSFM2_getscreeny(x, z) - 65, 256.0 * x / z * 59578 / 65536, 1.5);
    Dos94_TRANSFM2_getscreenx(static_cast<int32_t>(rng()), static_cast<int32_t>(rng()));
    Dos94_TRANSFM2_getscreeny(static_cast<int32_t>(rng()), static_cast<int32_t>(rng()));
  }
  // The 1993 assets take the 1993 twins.
  Dos94Assets_Select(2);
  for (int i = 0; i < 1000; ++i) {
    const int32_t x = static_cast<int32_t>(rng()), z = static_cast<int32_t>(rng());
    ASSERT_EQ(Dos94_TRANSFM2_getscreenx(x, z), Dos93_TRANSFM2_getscreenx(x, z));
    ASSERT_EQ(Dos94_TRANSFM2_getscreeny(x, z), Dos93_TRANSFM2_getscreeny(x, z));
    ASSERT_EQ(Dos94_trig2_arctan(x, z), Dos93_trig2_arctan(x, z));
  }
}

TEST_F(DosTransforms, EyePlaneCrossingsAndPolygons) {
  // Behind as far as in front: the midpoint.
  const Dos94EyePoint p = {0, 0, -100}, q = {200, -40, 100};
  const uint64_t mid = Dos94_TRANSFM2_calczintersect(&p, &q);
  EXPECT_EQ(Dos94_PointX(mid), 160 + (100 << 8));
  EXPECT_EQ(Dos94_PointY(mid), 95 - (((20 * 59578 + 0x8000) >> 16) << 8));
  // A triangle with one vertex behind: four points; all behind: none.
  const Dos94EyePoint tri[3] = {{-100, 0, 200}, {100, 0, 200}, {0, 50, -100}};
  uint64_t out[8];
  Dos94ScreenBounds bounds;
  Dos94_TRANSFM2_resetbounds(&bounds);
  EXPECT_EQ(Dos94_TRANSFM2_getscreencoords(tri, 3, out, &bounds), 4u);
  EXPECT_EQ(bounds.started, 1);
  const Dos94EyePoint behind[3] = {{0, 0, -1}, {5, 0, -2}, {0, 5, -3}};
  Dos94_TRANSFM2_resetbounds(&bounds);
  EXPECT_EQ(Dos94_TRANSFM2_getscreencoords(behind, 3, out, &bounds), 0u);
  EXPECT_EQ(bounds.started, 0);
  EXPECT_EQ(bounds.minY, 0x7FFFFFFF);
  // Two vertices on the topmost row: a repeat count of 2, the later index.
  const Dos94EyePoint flat[4] = {{-10, -10, 100}, {10, -10, 100}, {10, 10, 100}, {-10, 10, 100}};
  Dos94_TRANSFM2_resetbounds(&bounds);
  EXPECT_EQ(Dos94_TRANSFM2_getscreencoords(flat, 4, out, &bounds), 4u);
  EXPECT_EQ(bounds.minYRepeats, 2);
  EXPECT_EQ(bounds.minYIndex, 1);
  EXPECT_EQ(bounds.maxXIndex, 2);
}

// Vertices turned into eye space; a back-reference copies the products of
// an earlier vertex from the cache; an odd one fails the mesh.
TEST_F(DosTransforms, TheProductCacheServesBackReferences) {
  std::vector<uint8_t> mesh = {0x41, 0, 3, 0};
  const int16_t words[9] = {100, -200, 300, 40, 50, 60, 0x7F04, 70, 0x7F02};
  for (int16_t w : words) mesh.insert(mesh.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(static_cast<uint16_t>(w) >> 8)});
  Dos94AssetRef ref = {};
  ASSERT_EQ(Dos94Assets_Allocate(mesh.size(), &ref), 1);
  std::memcpy(Dos94Assets_Data(ref), mesh.data(), mesh.size());
  Dos94Shape shape = {};
  ASSERT_EQ(Dos94Models_DecodeMesh(ref, 0, DOS94_ENCODING_FLAT, &shape), 1);
  Dos94TransformBlock block = {};
  for (int i = 0; i < 3; ++i) block.matrix[i][i] = 0x4000;  // half: model units to world units
  block.eye[2] = 1000;
  Dos94EyePoint eye[3];
  ASSERT_EQ(Dos94_TRANSFM2_geteyecoords(&block, &shape, 0, eye), 1);
  EXPECT_EQ(eye[0].x, 25);  // (100 x 0x4000) >> 16
  EXPECT_EQ(eye[0].y, -50);
  EXPECT_EQ(eye[0].z, 1075);
  EXPECT_EQ(eye[2].x, eye[0].x) << "x: two places back";
  EXPECT_EQ(eye[2].y, 17);
  EXPECT_EQ(eye[2].z, eye[1].z) << "z: one place back";
  EXPECT_EQ(block.front, 3);
  ASSERT_EQ(Dos94_TRANSFM2_geteyecoords(&block, &shape, 1, eye), 1);
  EXPECT_EQ(eye[0].x, 100) << "large: four times";
  // An odd back-reference.
  Dos94Assets_Data(ref)[4 + 12] = 0x03;
  EXPECT_EQ(Dos94_TRANSFM2_geteyecoords(&block, &shape, 0, eye), 0);
  // The flat mesh: rounded, shifted.
  EXPECT_EQ(Dos94_TRANSFM2_geteyecoordsZ0(&block, &shape, 4, eye), 0);
}

TEST_F(DosTransforms, AnObjectsAxesInCameraAxes) {
  Dos94_fview_newcalcview(0, 0, 0, 0, 0, 0, nullptr);
  g_modelLightDirectionX = 0, g_modelLightDirectionY = 0, g_modelLightDirectionZ = 0x4000;
  g_transformLightDirectionToObjectSpace = 1;
  KsFlightObject object = {};
  object.orientStale = 1;
  Dos94_fview_newcalcrotate(0, 0, 0x4000, 0, &object);
  EXPECT_EQ(object.orientStale, 0);
  // The object block is (R0 . Ck, R2 . Ck, R1 . Ck) for camera row k.
  const Dos94TransformState& t = workspace_.transform;
  const int16_t r0[3] = {object.axis2X, object.axis2Y, object.axis2Z};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(t.object.matrix[k][0], Dos94_math2_dot3Q15(r0, t.camera.matrix[k])) << k;
  EXPECT_EQ(g_objViewMat_R1_X, t.object.matrix[0][1]);
  EXPECT_EQ(t.columns[0][0], r0[0]);
  EXPECT_EQ(t.objectLight[2], g_objectLightDirectionZ);
  // A cached orientation is used as it stands.
  const Dos94TransformState before = t;
  Dos94_fview_newcalcrotate(1234, 4321, 999, 77, &object);
  EXPECT_EQ(std::memcmp(before.object.matrix, t.object.matrix, sizeof before.object.matrix), 0);
}

}  // namespace
