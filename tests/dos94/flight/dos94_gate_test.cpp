#include "dos94/flight/dos94_gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_emit.h"
#include "dos_loaded_models.h"
#include "dos_workspace.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/flight_drawing.h"
#include "game98/maths/transfm2.h"
#include "game98/render/frame_fixture.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"

namespace {

int Cross(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2, uint16_t type = 110) {
  g_gateLocalEndX = x1, g_gateLocalEndY = y1, g_gateLocalEndZ = z1;
  g_gateLocalStartX = x2, g_gateLocalStartY = y2, g_gateLocalStartZ = z2;
  return Dos94_gate_TestGatePlaneCollision(type);
}

TEST(DosGate, APathPassesThroughTheOpeningOnly) {
  EXPECT_EQ(Cross(0, 5, 0, 0, 5, 0), 0) << "both ends on one side";
  EXPECT_EQ(Cross(100, 10, 0, 100, -10, 0), 1);
  EXPECT_EQ(g_gateIntersectionX, 100);
  EXPECT_EQ(g_gateIntersectionZ, 0);
  EXPECT_EQ(Cross(0, -10, 0, 400, 30, 800), 1);
  EXPECT_EQ(g_gateIntersectionX, 100) << "three quarters of the way from the positive end";
  EXPECT_EQ(g_gateIntersectionZ, 200);
  // The pointed top of the opening and its closed foot.
  EXPECT_EQ(Cross(960, 10, 8000, 960, -10, 8000), 1);
  EXPECT_EQ(Cross(961, 10, 8000, 961, -10, 8000), 0);
  EXPECT_EQ(Cross(0, 10, -8000, 0, -10, -8000), 0);
  EXPECT_EQ(Cross(2401, 10, 0, 2401, -10, 0), 0);
  // The single-frame gate.
  EXPECT_EQ(Cross(1919, 0, 2258, 0, -5, 0, DOS94_GATE_FINISH), 1);
  EXPECT_EQ(Cross(1920, 0, 0, 0, -5, 0, DOS94_GATE_FINISH), 0);
}

// Whatever the eye's place, every gate type draws each of its ten parts
// exactly once.
TEST(DosGate, EveryOrderIsAPermutationOfTheParts) {
  std::vector<uint16_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, DOS94_GATE_NO_PART};
  const int32_t across[] = {-4000, -1808, -1500, -1216, -1072, -624, -592, -100, 0, 100, 560, 592, 600, 1152, 1744, 4000};
  const int32_t along[] = {-9000, -7040, -1232, -300, -208, -176, 0, 100, 300, 500, 1000, 6112, 9000};
  const int32_t heights[] = {-1000, -1, 0, 416, 417, 2000};
  for (uint16_t type = DOS94_GATE_FIRST; type <= DOS94_GATE_LAST; ++type)
    for (int32_t s : {0, 1, 4})
      for (int32_t a : across)
        for (int32_t g : along)
          for (int32_t h : heights) {
            uint16_t out[DOS94_GATE_ORDER];
            Dos94_gate_Order(type, a >> s, g >> s, h >> s, s, out);
            std::vector<uint16_t> got(out, out + DOS94_GATE_ORDER);
            EXPECT_EQ(h >= 0 ? out[10] : out[0], 0);
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got, expected) << type << " " << a << " " << g << " " << h << " " << s;
          }
}

TEST(DosGate, TheOrderFollowsTheEyesSide) {
  uint16_t out[DOS94_GATE_ORDER];
  // Type 110 seen from far left and far ahead, above it: base last, the
  // first three gun and frame parts first.
  Dos94_gate_Order(110, -1000, 1000, 100, 0, out);
  const uint16_t left[DOS94_GATE_ORDER] = {0xFFFF, 4, 1, 5, 6, 2, 7, 8, 3, 9, 0};
  EXPECT_TRUE(std::equal(out, out + DOS94_GATE_ORDER, left));
  // Behind the gate (along below u): the last triple comes first.
  Dos94_gate_Order(110, -1000, -1000, -100, 0, out);
  const uint16_t behind[DOS94_GATE_ORDER] = {0, 8, 3, 9, 6, 2, 7, 4, 1, 5, 0xFFFF};
  EXPECT_TRUE(std::equal(out, out + DOS94_GATE_ORDER, behind));
}

}  // namespace

namespace {

// A course object level with the eye's axes: side x, forward y, up z. The
// component last asked for (the solid index) tells the part drawn last.
class DosCourseObject : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(storage_.ok());
    ASSERT_EQ(vantis_test::LoadDosModels(storage_, KS_EDITION_94, {109, 110}, 0, 1), "");
    std::memset(g_missionObjects, 0, sizeof g_missionObjects);
    g_fviewSideX_Q15 = 0x7FFF, g_fviewSideY_Q15 = 0, g_fviewSideZ_Q15 = 0;
    g_fviewForwardX_Q15 = 0, g_fviewForwardY_Q15 = 0x7FFF, g_fviewForwardZ_Q15 = 0;
    g_fviewUpX_Q15 = 0, g_fviewUpY_Q15 = 0, g_fviewUpZ_Q15 = 0x7FFF;
    g_flightGraphicsDetailPreset = 1;
  }
  void TearDown() override {
    std::memset(g_missionObjects, 0, sizeof g_missionObjects);
    Dos94Assets_Select(0);
  }
  // The gate at eye depth `depth`, `rel` the gate's place less the eye's;
  // the part drawn last (77 when none).
  int16_t Draw(uint8_t type, int32_t depth, int32_t rel_y, int32_t rel_z) {
    KsMissionObject& m = g_missionObjects[3];
    m.missionType = type, m.missionGenus = 14, m.missionFrame = 0x3F;
    g_objectViewX = 0, g_objectViewY = 0, g_objectViewZ = depth;
    g_camRelWorldX = 0, g_camRelWorldY = rel_y, g_camRelWorldZ = rel_z;
    Dos94_solidindex = 77;
    view_.Reset();
    Dos94_gate_DrawCourseObject(3);
    EXPECT_EQ(view_.raster().control.drawTag, DOS94_GATE_TAG + 3);
    return Dos94_solidindex;
  }
  vantis_test::DosStorage storage_;
  vantis_test::DosWorkspace view_;
};

TEST_F(DosCourseObject, TheFinishGateDrawsItsFarPartFirst) {
  EXPECT_EQ(Draw(DOS94_GATE_FINISH, 3000, 3000, -500), 0) << "seen from above: part 1, then part 0";
  EXPECT_EQ(Draw(DOS94_GATE_FINISH, 3000, 3000, 500), 1) << "seen from below: part 0, then part 1";
}

TEST_F(DosCourseObject, DistantGatesShowTheirBaseOrNothing) {
  EXPECT_NE(Draw(110, 3000, 2000, 100), 0) << "near, just below: the base first, a gun or frame part last";
  EXPECT_EQ(Draw(110, 0x18000, 2000, 100), 0) << "beyond 0x10000 the base alone";
  g_flightGraphicsDetailPreset = 0;
  EXPECT_EQ(Draw(110, 0x28000, 2000, 100), 77) << "beyond the preset's reach nothing";
}

}  // namespace

namespace {

// The readouts' text is drawn in a font whose glyphs carry their
// characters' bits, read back from the picture.
const std::vector<uint8_t> g_micro = vantis_test::ReadableFont(74);

// The course readouts drawn by the flight's real routines into a 320 x 200
// picture of the test's own.
class DosCourseReadout : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_micro_ = gMicroFntBuf, saved_shadow_ = g_flightTextShadowEnabled;
    gMicroFntBuf = const_cast<uint8_t*>(g_micro.data());
    g_flightTextShadowEnabled = 0;
    saved_state_ = g_missionRuntimeState;
    g_missionRuntimeState.courseLevel = 3, g_missionRuntimeState.courseGatesRemaining = 42;
    g_missionRuntimeState.courseScore = 1234;
  }
  void TearDown() override {
    gMicroFntBuf = saved_micro_, g_flightTextShadowEnabled = saved_shadow_;
    g_missionRuntimeState = saved_state_;
    g_hudFullRedrawInProgress = 0;
  }
  // The text at (x, y), read up to the picture's edge.
  std::string TextAt(int32_t x, int32_t y) const {
    return vantis_test::ReadText([&](int32_t px, int32_t py) { return frame_.At(px, py); }, x, y, frame_.width_);
  }
  vantis_test::FlightDrawing drawing_;
  vantis_test::TestFrame frame_{320, 200, 1};
  uint8_t* saved_micro_ = nullptr;
  uint8_t saved_shadow_ = 0;
  KsMissionRuntimeState saved_state_ = {};
};

// At (10, 20): the box from (14, 21), labels at x 14 (the level's at 26),
// numbers at x 62 (the level's at 54, the score's at 50), rows 7 apart.
TEST_F(DosCourseReadout, LabelsOnlyInAFullRedrawNumbersAlways) {
  g_hudFullRedrawInProgress = 0;
  Dos94_gate_trainingupdatecrt(10, 20);
  EXPECT_EQ(frame_.At(26, 21), frame_.fill_) << "no label";
  EXPECT_EQ(frame_.At(14, 21), frame_.fill_) << "the box is not cleared";
  EXPECT_EQ(TextAt(62, 28), " 42");
  EXPECT_EQ(TextAt(50, 56), "  1234");
  std::fill(frame_.pixels_.begin(), frame_.pixels_.end(), frame_.fill_);
  g_hudFullRedrawInProgress = 1;
  Dos94_gate_trainingupdatecrt(10, 20);
  EXPECT_EQ(frame_.At(14, 21), 29u) << "the box cleared in its colour";
  const struct {
    int32_t x, y;
    const char* text;
  } shown[] = {{26, 21, "LEVEL:"},    {54, 21, "03"},       {14, 28, "REMAINING:"}, {62, 28, " 42"},
               {14, 35, "MISSED:"},   {14, 42, "PASSED:"},  {14, 49, "TARGETS:"},   {14, 56, "SCORE:"},
               {50, 56, "  1234"}};
  for (const auto& s : shown) EXPECT_EQ(TextAt(s.x, s.y), s.text) << s.x << ", " << s.y;
}

}  // namespace
