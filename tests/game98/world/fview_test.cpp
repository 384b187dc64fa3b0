#include "game98/world/fview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/world/dos_engine.h"
#include "port/edition/flight_types.h"
#include "support/flight_types_stand_in.h"

namespace {

struct Matrix {
  int32_t m[9];
  bool operator==(const Matrix& o) const { return std::memcmp(m, o.m, sizeof m) == 0; }
};

Matrix Current() {
  return {{g_curMatR0_X, g_curMatR0_Y, g_curMatR0_Z, g_curMatR1_X, g_curMatR1_Y, g_curMatR1_Z, g_curMatR2_X,
           g_curMatR2_Y, g_curMatR2_Z}};
}

Matrix Camera() {
  return {{g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z, g_camMatR1_X, g_camMatR1_Y, g_camMatR1_Z, g_camMatR2_X,
           g_camMatR2_Y, g_camMatR2_Z}};
}

void SetCurrent(const Matrix& a) {
  g_curMatR0_X = a.m[0], g_curMatR0_Y = a.m[1], g_curMatR0_Z = a.m[2];
  g_curMatR1_X = a.m[3], g_curMatR1_Y = a.m[4], g_curMatR1_Z = a.m[5];
  g_curMatR2_X = a.m[6], g_curMatR2_Y = a.m[7], g_curMatR2_Z = a.m[8];
}

// Records what reaches the DOS engine's transforms.
std::vector<std::string> g_dosCalls;

class ViewTransforms : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override { Reset(); }
  void TearDown() override {
    KsDosEngine_Register(nullptr);
    KsFlightTypes_Select(KS_EDITION_98);
    Reset();
  }
  static void Reset() {
    SetCurrent({});
    g_camMatR0_X = g_camMatR0_Y = g_camMatR0_Z = g_camMatR1_X = g_camMatR1_Y = g_camMatR1_Z = 0;
    g_camMatR2_X = g_camMatR2_Y = g_camMatR2_Z = 0;
    g_modelLightDirectionX = g_modelLightDirectionY = g_modelLightDirectionZ = 0;
    g_transformLightDirectionToObjectSpace = 0;
    g_dosCalls.clear();
  }
};

// Pitch 0 and heading 0: the pitch angle is a quarter turn back, whose
// sine this flight's maths gives as -32,766 (its angle unit falls just short
// of a right angle) and its cosine as 0. R1's y is -(32,767 x 32,766) >> 15.
TEST_F(ViewTransforms, LevelAndNorthGivesTheAxesAndTheMovement) {
  ASSERT_EQ(trig2_getsignedsin(0xC000), -32766);
  ASSERT_EQ(trig2_getsignedcos(0xC000), 0);
  KsFlightObject object = {};
  object.moveStale = 1;
  fview_calcrotatemove(0, 0, &object);
  EXPECT_EQ(Current(), (Matrix{{32767, 0, 0, 0, -32765, 0, 0, 0, -32766}}));
  EXPECT_EQ(object.moveX, 0);
  EXPECT_EQ(object.moveY, 0);
  EXPECT_EQ(object.moveZ, 32766);
  EXPECT_EQ(object.moveStale, 0);
  EXPECT_EQ(g_craftMoveX, 0);
  EXPECT_EQ(g_craftMoveY, 32766);
  EXPECT_EQ(g_craftMoveZ, 0);
}

TEST_F(ViewTransforms, SumsPastQ15Saturate) {
  struct Case {
    int64_t sum;
    int32_t result;
  } cases[] = {{1073741823, 32767}, {1073741824, 32767}, {5000000000, 32767}, {-1073741823, -32768},
               {-1073741824, -32766}, {-5000000000, -32766}, {32768 * 5 + 32767, 5}, {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(fview_saturate(c.sum), c.result) << c.sum;
}

TEST_F(ViewTransforms, ATurnOfNothingChangesNothingAndAFullTurnStillRounds) {
  fview_calcrotatemove(0x1234, 0x5678, nullptr);
  Matrix before = Current();
  fview_transformaxes(g_curMatR1_X, g_curMatR1_Y, g_curMatR1_Z, 0);
  EXPECT_EQ(Current(), before);
  // Nearly a full turn: the saturating arithmetic moves the rows a little.
  fview_transformaxes(g_curMatR1_X, g_curMatR1_Y, g_curMatR1_Z, 0xFFFF);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(Current().m[i], before.m[i], 16) << i;
  EXPECT_FALSE(Current() == before);
}

// A turn about an axis and the turn back restore the rows to within what
// two turns lose: sums are shifted down by 15 bits while 1.0 is 32,767, and
// an axis taken from a row is a few units short of unit length, so the part
// of a row along it shrinks by up to (1 - cos) x 2 x 10^-4 a turn: at most
// 32 units of 32,767 for the two.
TEST_F(ViewTransforms, TurningThereAndBackRestoresTheAxes) {
  const uint16_t headings[] = {0, 0x2000, 0x7FFF, 0xC123};
  const uint16_t angles[] = {0x0100, 0x1000, 0x4000, 0x9000, 0xF000};
  for (uint16_t heading : headings) {
    for (uint16_t angle : angles) {
      for (int axis = 0; axis < 3; ++axis) {
        fview_calcrotatemove(0x3000, heading, nullptr);
        Matrix before = Current();
        int32_t x = before.m[axis * 3], y = before.m[axis * 3 + 1], z = before.m[axis * 3 + 2];
        fview_transformaxes(x, y, z, angle);
        EXPECT_FALSE(Current() == before);
        fview_transformaxes(x, y, z, (uint16_t)-angle);
        for (int i = 0; i < 9; ++i)
          EXPECT_NEAR(Current().m[i], before.m[i], 32) << heading << " " << angle << " " << axis << " " << i;
      }
    }
  }
}

// The camera built from a heading and pitch looks along the direction the
// flight code's own polar conversion gives for them: a point straight
// ahead lands on the view axis (within the 0.4% of the conversion's sine
// table between its entries).
TEST_F(ViewTransforms, TheViewLooksAlongTheDirectionOfItsAngles) {
  const uint16_t headings[] = {0, 0x1000, 0x4000, 0x9000, 0xE555};
  const uint16_t pitches[] = {0x4000, 0x2000, 0x6000, 0x3800};
  for (uint16_t heading : headings) {
    for (uint16_t pitch : pitches) {
      fview_newcalcview(0, pitch, heading, 0, 0, 0, nullptr);
      EXPECT_EQ(Camera(), Current());
      trig2_movexyz(10000, heading, pitch);
      int32_t x = transfm2_geteyex(g_moveDeltaX, g_moveDeltaY, g_moveDeltaZ);
      int32_t y = transfm2_geteyey(g_moveDeltaX, g_moveDeltaY, g_moveDeltaZ);
      int32_t z = transfm2_geteyez(g_moveDeltaX, g_moveDeltaY, g_moveDeltaZ);
      EXPECT_NEAR(x, 0, 40) << heading << " " << pitch;
      EXPECT_NEAR(y, 0, 40) << heading << " " << pitch;
      EXPECT_NEAR(z, 10000, 40) << heading << " " << pitch;
    }
  }
}

TEST_F(ViewTransforms, AnObjectKeepsItsOrientationUntilItGoesStale) {
  KsFlightObject object = {};
  object.orientStale = 1;
  fview_calcrotatemove(0, 0, nullptr);
  fview_newcalcview(0, 0x4000, 0, 0, 0, 0, nullptr);
  fview_newcalcrotate(0x0800, 0x3000, 0x2000, 0x0400, &object);
  EXPECT_EQ(object.orientStale, 0);
  Matrix first = Current();
  int32_t eye[9] = {g_objViewMat_R0_X, g_objViewMat_R0_Y, g_objViewMat_R0_Z, g_objViewMat_R1_X, g_objViewMat_R1_Y,
                    g_objViewMat_R1_Z, g_objViewMat_R2_X, g_objViewMat_R2_Y, g_objViewMat_R2_Z};
  EXPECT_EQ(object.forwardX, -first.m[6]);
  EXPECT_EQ(object.axis2Y, first.m[1]);
  EXPECT_EQ(object.axis3Z, first.m[5]);
  // Other angles, but the cache answers.
  fview_newcalcrotate(0x7000, 0x1000, 0x9000, 0, &object);
  EXPECT_EQ(Current(), first);
  int32_t again[9] = {g_objViewMat_R0_X, g_objViewMat_R0_Y, g_objViewMat_R0_Z, g_objViewMat_R1_X, g_objViewMat_R1_Y,
                      g_objViewMat_R1_Z, g_objViewMat_R2_X, g_objViewMat_R2_Y, g_objViewMat_R2_Z};
  EXPECT_EQ(std::memcmp(eye, again, sizeof eye), 0);
  object.orientStale = 1;
  fview_newcalcrotate(0x7000, 0x1000, 0x9000, 0, &object);
  EXPECT_FALSE(Current() == first);
}

TEST_F(ViewTransforms, TheObjectToEyeMatrixAndTheLightFollowTheRows) {
  // With the camera equal to the identity the object-to-eye rows are R0, R2, R1.
  g_camMatR0_X = g_camMatR1_Y = g_camMatR2_Z = 32767;
  fview_calcrotatemove(0x2345, 0x6789, nullptr);
  fview_calcrotateorient(0x0456, 0, nullptr);
  Matrix m = Current();
  g_modelLightDirectionX = 1000, g_modelLightDirectionY = -2000, g_modelLightDirectionZ = 3000;
  fview_calcrotworldeye();
  EXPECT_EQ(g_objectLightDirectionX, 1000) << "untransformed unless asked";
  EXPECT_NEAR(g_objViewMat_R0_X, m.m[0], 1);
  EXPECT_NEAR(g_objViewMat_R1_Z, m.m[8], 1);
  EXPECT_NEAR(g_objViewMat_R2_Y, m.m[4], 1);
  g_transformLightDirectionToObjectSpace = 1;
  fview_calcrotworldeye();
  int64_t expected = ((int64_t)m.m[6] * 1000 + (int64_t)m.m[7] * -2000 + (int64_t)m.m[8] * 3000) >> 15;
  EXPECT_EQ(g_objectLightDirectionY, expected);
}

TEST_F(ViewTransforms, ADosFlightHandsTheWorkToTheDosTransforms) {
  static const KsDosEngine engine = [] {
    KsDosEngine e = {};
    e.calcrotatemove = [](uint16_t, uint16_t, KsFlightObject*) { g_dosCalls.push_back("move"); };
    e.transformaxes = [](int32_t, int32_t, int32_t, uint16_t angle) {
      g_dosCalls.push_back("axes " + std::to_string(angle));
    };
    e.newcalcview = [](uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, KsFlightObject*) {
      g_dosCalls.push_back("view");
    };
    e.newcalcrotate = [](uint16_t, uint16_t, uint16_t, uint16_t, KsFlightObject*) { g_dosCalls.push_back("rotate"); };
    return e;
  }();
  KsDosEngine_Register(&engine);
  ASSERT_EQ(KsFlightTypes_Select(KS_EDITION_94), 1);
  ASSERT_EQ(KsFlightTypes_Dos(), 1);
  KsFlightObject object = {};
  object.orientStale = 1;
  SetCurrent({{1, 2, 3, 4, 5, 6, 7, 8, 9}});
  fview_calcrotatemove(1, 2, &object);
  fview_transformaxes(1, 2, 3, 0);
  fview_calcrotateorient(0, 0, &object);
  fview_newcalcview(1, 2, 3, 4, 5, 6, &object);
  fview_newcalcrotate(1, 2, 3, 4, &object);
  EXPECT_EQ(g_dosCalls, (std::vector<std::string>{"move", "axes 0", "axes 0", "axes 0", "view", "rotate"}));
  // The orientation is stored from the matrix the DOS engine left.
  EXPECT_EQ(object.orientStale, 0);
  EXPECT_EQ(object.forwardX, -7);
  EXPECT_EQ(object.axis3Z, 6);
}

}  // namespace
