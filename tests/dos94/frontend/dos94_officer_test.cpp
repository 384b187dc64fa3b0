#include "dos94/frontend/dos94_officer.h"

#include <gtest/gtest.h>

#include <vector>

#include "port/legacy/crt_random.h"

namespace {

constexpr int16_t H = DOS94_OFFICER_HIDDEN;

struct Parts {
  int head, body, hand, arm, turn;
};

void Expect(const Dos94OfficerTargets& t, const Parts& p, const char* what) {
  EXPECT_EQ(t.head, p.head) << what;
  EXPECT_EQ(t.body, p.body) << what;
  EXPECT_EQ(t.hand, p.hand) << what;
  EXPECT_EQ(t.arm, p.arm) << what;
  EXPECT_EQ(t.turn, p.turn) << what;
}

TEST(Dos94Officer, VeliskoTargets) {
  struct Case {
    int mode, f, pause;
    Parts parts;
  };
  const Case cases[] = {
      {0, 0, 1, {5, 1, H, 0, 0}},     {3, 0, 1, {24, 0, H, 0, 0}},    {2, 0, 1, {27, 3, H, 0, 0}},
      {0, 3, 0, {8, 1, H, 0, 0}},     {0, 17, 0, {17, 3, H, 0, 0}},   {0, 22, 0, {16, 3, H, 0, 0}},
      {0, 30, 0, {8, 2, H, 0, 0}},    {0, 39 + 35, 0, {3, 0, H, 0, 0}}, {2, 9, 0, {18, 2, H, 0, 0}},
      {2, 20, 0, {12, 1, H, 0, 0}},   {2, 26, 0, {18, 2, H, 0, 0}},   {2, 31, 0, {11, 2, H, 0, 0}},
      {2, 35, 0, {15, 3, H, 0, 0}},   {1, 16, 0, {8, 2, H, 0, 0}},    {3, 25, 0, {27, 3, H, 0, 0}},
      {1, 33, 0, {25, 4, 1, 0, 0}},   {1, 37, 0, {21, 4, 4, 0, 0}},   {1, 50, 0, {24, 3, H, 0, 0}},
  };
  for (const Case& c : cases) Expect(Dos94Officer_VeliskoTargets(c.mode, c.f, c.pause), c.parts, "velisko");
  // The wandering look picks heads 21-27 from the random numbers.
  KsCrtRandom_Seed(7);
  for (int f : {40, 45}) {
    const Dos94OfficerTargets t = Dos94Officer_VeliskoTargets(1, f, 0);
    EXPECT_GE(t.head, 21);
    EXPECT_LE(t.head, 27);
    EXPECT_EQ(t.hand, f == 40 ? 4 : 2);
  }
}

TEST(Dos94Officer, OruunTargets) {
  struct Case {
    int mode, f, pause;
    Parts parts;
  };
  const Case cases[] = {
      {1, 0, 1, {17, 0, H, 0, 0}},  {2, 0, 1, {0, 0, H, 0, 0}},    {0, 5, 0, {5, 0, H, 0, 0}},
      {0, 25, 0, {13, 0, H, 0, 0}}, {0, 32, 0, {6, 0, H, 3, 0}},   {0, 34, 0, {4, 0, H, 1, 0}},
      {1, 1, 0, {18, 0, H, 0, 1}},  {3, 10, 0, {18, 0, H, 0, 3}},  {1, 7, 0, {18, 0, H, 1, 3}},
      {1, 18, 0, {17, 0, H, 0, 1}}, {2, 5, 0, {5, 0, H, 3, 0}},    {2, 15, 0, {9, 0, H, 3, 0}},
      {2, 23, 0, {1, 0, H, 1, 0}},
  };
  for (const Case& c : cases) Expect(Dos94Officer_OruunTargets(c.mode, c.f, c.pause), c.parts, "oruun");
}

// The pose's timing: set up at view time 0, the pause running out only
// while the page plays, a cycle ending on its position 0 with a new mode
// and pause drawn from the seeded random numbers.
TEST(Dos94Officer, PausesRunOnlyWhilePlayingAndCyclesEnd) {
  KsCrtRandom_Seed(1234);
  const int first = KsCrtRandom_Next() % 4;
  const int second = KsCrtRandom_Next() % 4;
  const int pause = KsCrtRandom_Next() % 32;
  KsCrtRandom_Seed(1234);
  Dos94OfficerPose pose = {};
  Dos94OfficerTargets t = Dos94Officer_Step(&pose, 111, 0, 1);
  EXPECT_EQ(t.shown, 0);
  EXPECT_EQ(pose.tick, -12);
  EXPECT_EQ(pose.next_mode, first);
  for (int i = 1; i <= 5; ++i) Dos94Officer_Step(&pose, 111, i, 0);
  EXPECT_EQ(pose.tick, -12) << "stopped: the pause holds";
  EXPECT_EQ(pose.speech_phase, 1) << "three odd view times";
  for (int i = 6; i < 6 + 13; ++i) Dos94Officer_Step(&pose, 111, i, 1);
  EXPECT_EQ(pose.tick, 1);
  // A running cycle goes on while stopped; mode 0 ends at f = 39.
  int frame = 19;
  while (pose.tick < 78) Dos94Officer_Step(&pose, 111, frame++, 0);
  EXPECT_EQ(pose.mode, 0);
  t = Dos94Officer_Step(&pose, 111, frame++, 0);
  EXPECT_EQ(t.shown, 0);
  EXPECT_EQ(pose.mode, first);
  EXPECT_EQ(pose.next_mode, second);
  EXPECT_EQ(pose.tick, -pause);
}

TEST(Dos94Officer, HeadAndMouth) {
  // Without a mouth mode the head simply steps toward its target.
  EXPECT_EQ(Dos94Officer_MoveHead(3, 9, 0, g_dos94VeliskoPoses, 32), 4);
  EXPECT_EQ(Dos94Officer_MoveHead(9, 3, 0, g_dos94VeliskoPoses, 32), 8);
  // A wanted mouth: the candidate when it has it, else the first state on
  // the way that has it, else the target's alternate.
  EXPECT_EQ(Dos94Officer_MoveHead(3, 9, 1, g_dos94VeliskoPoses, 32), 4) << "4 is closed";
  EXPECT_EQ(Dos94Officer_MoveHead(3, 9, 2, g_dos94VeliskoPoses, 32), 5) << "5 is the first open one";
  EXPECT_EQ(Dos94Officer_MoveHead(7, 8, 2, g_dos94VeliskoPoses, 32), 10) << "8 is closed: its alternate";
  EXPECT_EQ(Dos94Officer_MoveHead(5, 5, 1, g_dos94VeliskoPoses, 32), 4);
  struct Case {
    int on, volume, narrating, phase, mouth;
  };
  for (const Case& c : {Case{0, 100, 1, 1, 0}, Case{1, 0, 1, 1, 0}, Case{1, 100, 0, 1, 1}, Case{1, 100, 1, 0, 1},
                        Case{1, 100, 1, 1, 2}})
    EXPECT_EQ(Dos94Officer_MouthMode(c.on, c.volume, c.narrating, c.phase), c.mouth);
  // While the narration plays the mouth opens and closes every two frames.
  Dos94OfficerPose pose = {};
  int head = 5;
  std::vector<int> flags;
  for (int t = 1; t <= 8; ++t) {
    Dos94Officer_Step(&pose, 111, t, 0);
    head = Dos94Officer_MoveHead(head, 5, Dos94Officer_MouthMode(1, 100, 1, pose.speech_phase), g_dos94VeliskoPoses,
                                 32);
    flags.push_back(g_dos94VeliskoPoses[head][0]);
  }
  EXPECT_EQ(flags, (std::vector<int>{1, 1, 0, 0, 1, 1, 0, 0}));
}

TEST(Dos94Officer, OnlyTheTwoBriefingsHaveAnOfficer) {
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 320, 200);
  Dos94Officer_Create(nullptr, &canvas, 110);
  VarnelRect r = Dos94Officer_Region();
  EXPECT_TRUE(xrect_Empty_Rect(&r));
  Dos94Officer_Create(nullptr, &canvas, 111);
  r = Dos94Officer_Region();
  EXPECT_EQ(r.left, 16);
  EXPECT_EQ(r.bottom, 92);
  Dos94Officer_Create(nullptr, &canvas, 112);
  r = Dos94Officer_Region();
  EXPECT_EQ(r.left, 236);
  EXPECT_EQ(r.top, 34);
  Dos94Officer_Destroy();
  r = Dos94Officer_Region();
  EXPECT_TRUE(xrect_Empty_Rect(&r));
}

}  // namespace
