#include "dos94/flight/dos94_anim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "dos94/flight/dos94_assets.h"
#include "game98/flight/flight_drawing.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/present/presentation.h"
#include "port/storage/game_version.h"
#include "support/active_flight.h"
#include "support/display_stand_in.h"

namespace {

// The animation step over the selected templates' slots; scripts of our own
// where a case needs one.
class DosAnimation : public ::testing::Test {
 protected:
  void SetUp() override {
    // A DOS flight presents the DOS display, whose message band draws
    // without the 1998 display's lock.
    flight_ = std::make_unique<vantis_test::ActiveFlight>(KS_EDITION_94, 0);
    Dos94Assets_Select(0);
    Clear();
  }
  void TearDown() override {
    Clear();
    Dos94Assets_Select(0);
    flight_.reset();
  }
  static void Clear() {
    std::memset(g_objectTable, 0, sizeof g_objectTable);
    std::memset(g_craftTable, 0, sizeof g_craftTable);
    std::memset(g_missionObjects, 0, sizeof g_missionObjects);
    g_grimholdSurfaceModeActive = 0;
    g_flightAudioMode = 0;
  }
  static void Step() {
    g_flightGlobalCountdownTimers[DOS94_ANIM_TIMER] = 0;
    Dos94_anim_updateanimation();
  }
  static KsCraftState& Craft(uint16_t slot, uint8_t type, uint8_t fold) {
    KsFlightObject& o = g_objectTable[slot];
    o.type = type, o.genus = 0, o.state = &g_craftTable[slot];
    g_craftTable[slot].foldState = fold;
    return g_craftTable[slot];
  }
  static int8_t Angle(const KsCraftState& c, int i) { return static_cast<int8_t>(c.componentAngle[i]); }

  // The wings' messages go to the band through the flight's real drawing.
  vantis_test::FlightDrawing drawing_;
  std::unique_ptr<vantis_test::ActiveFlight> flight_;
  vantis_test::QuietDisplayRegistered hosts_;  // the presentation's and the display's neighbours, quiet
};

TEST_F(DosAnimation, RunsOncePerPeriodOfItsCountdown) {
  KsCraftState& kestra = Craft(0, 1, 3);
  g_flightGlobalCountdownTimers[DOS94_ANIM_TIMER] = 5;
  Dos94_anim_updateanimation();
  EXPECT_EQ(kestra.componentAngle[2], 0);
  EXPECT_EQ(g_flightGlobalCountdownTimers[DOS94_ANIM_TIMER], 5);
  Step();
  EXPECT_EQ(kestra.componentAngle[2], 1);
  EXPECT_EQ(g_flightGlobalCountdownTimers[DOS94_ANIM_TIMER], DOS94_ANIM_PERIOD);
}

// The Kestra's wings open in 12 steps and report it on the 13th; closing
// takes them back the same way.
TEST_F(DosAnimation, TheKestraFoldsInTwelveSteps) {
  KsCraftState& kestra = Craft(0, 1, 3);
  for (int i = 0; i < 12; ++i) Step();
  EXPECT_EQ(Angle(kestra, 1), -8);
  EXPECT_EQ(Angle(kestra, 2), 12);
  EXPECT_EQ(Angle(kestra, 3), 8);
  EXPECT_EQ(Angle(kestra, 4), -12);
  EXPECT_EQ(Angle(kestra, 5), 0);
  EXPECT_EQ(kestra.foldState, 3) << "still moving after the last move";
  g_msgArgTable[0] = 0;
  Step();
  EXPECT_EQ(kestra.foldState, 2);
  EXPECT_EQ(g_msgArgTable[0], 92);

  kestra.foldState = 1;
  for (int i = 0; i < 12; ++i) Step();
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(Angle(kestra, c), 0) << c;
  EXPECT_EQ(kestra.foldState, 1);
  Step();
  EXPECT_EQ(kestra.foldState, 0);
  EXPECT_EQ(g_msgArgTable[0], 91);
}

// The Dorvan's five wing components move by three and land on 64 in 22
// steps; from 62 one step is enough.
TEST_F(DosAnimation, TheDorvanFoldsInTwentyTwoSteps) {
  KsCraftState& dorvan = Craft(1, 118, 3);
  for (int i = 0; i < 21; ++i) Step();
  EXPECT_EQ(dorvan.componentAngle[3], 63);
  Step();
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(dorvan.componentAngle[c], 64) << c;
  EXPECT_EQ(dorvan.foldState, 3);
  Step();
  EXPECT_EQ(dorvan.foldState, 2);

  for (int c = 1; c <= 5; ++c) dorvan.componentAngle[c] = 62;
  dorvan.foldState = 3;
  Step();
  EXPECT_EQ(dorvan.componentAngle[1], 64);
  dorvan.foldState = 1;
  for (int i = 0; i < 22; ++i) Step();
  EXPECT_EQ(dorvan.componentAngle[5], 0);
}

// Scripts advance while a code follows the position; the end code frees a
// flight object or a mission object.
TEST_F(DosAnimation, ScriptsStepToTheirEnd) {
  static const uint16_t kScript[] = {0x8001, 0x8002, 0xFFFF};
  static const uint16_t kShort[] = {0x8001, 0x8002};
  static const uint16_t kLoop[] = {0x8001, 0x8002, 0xFF00};
  static Dos94ComponentState components[2] = {};
  components[0].script = kScript, components[0].length = 3;
  components[1].script = kLoop, components[1].length = 3;
  Dos94ModelSlot* slot = Dos94Assets_Model(64);
  slot->components = components;
  slot->componentStates = 2;
  Dos94ModelSlot* still = Dos94Assets_Model(65);
  static Dos94ComponentState short_table[1] = {};
  short_table[0].script = kShort, short_table[0].length = 2;
  still->components = short_table;
  still->componentStates = 1;

  KsFlightObject& burst = g_objectTable[90];
  burst.type = 64, burst.genus = 13;
  KsFlightObject& rest = g_objectTable[91];
  rest.type = 65, rest.genus = 13, rest.frame = 1;
  KsMissionObject& m = g_missionObjects[7];
  m.missionType = 64, m.missionGenus = 8;
  KsMissionObject& skipped = g_missionObjects[8];
  skipped.missionType = 64, skipped.missionGenus = 14;

  Step();
  EXPECT_EQ(burst.frame, 1);
  EXPECT_EQ(burst.frame2, 1) << "the further components share one position";
  EXPECT_EQ(rest.frame, 1) << "the last code of a script is never passed";
  EXPECT_EQ(m.missionFrame, 1);
  EXPECT_EQ(skipped.missionFrame, 0) << "course objects have no scripts here";
  Step();
  EXPECT_EQ(burst.type, 0) << "freed by the end code";
  EXPECT_EQ(m.missionType, 0);
  EXPECT_EQ(skipped.missionType, 64);
}

}  // namespace
