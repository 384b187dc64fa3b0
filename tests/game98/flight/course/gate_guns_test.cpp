// The proving-ground course's guns and readouts.
#include "game98/flight/course/gate_guns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/course/course_models.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/flight_drawing.h"
#include "game98/flight/flight_world_fixture.h"
#include "game98/maths/math2.h"
#include "game98/render/rtsvga2_draw.h"
#include "game98/sound/flight_cues_log.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "port/legacy/ddraw_present.h"
#include "port/present/display.h"
#include "port/run/run.h"
#include "support/ostrel_fixture.h"
#include "support/software_display.h"

using namespace vantis_test;

namespace {

std::vector<std::string>* g_log = nullptr;
// The lock count each glyph met: the lock is no part of the picture, so it
// is noted as each glyph reaches the real routine.
std::vector<int>* g_locks = nullptr;
void DrawNotingTheLock(int32_t ch) {
  if (g_locks) g_locks->push_back(FlightDisplay_GetSurfaceLockCount());
  rtsvga2_outchar32VGA(ch);
}

// An 8-bit picture of the test's own, 640 x 480, that the flight's 2D
// routines draw into while it lives; every pixel starts as 0.
class OwnPicture {
 public:
  OwnPicture()
      : base_(g_flightSwFramebufferBase), pitch_(g_surfacePitch), width_(g_surfaceWidth), height_(g_surfaceHeight) {
    g_flightSwFramebufferBase = pixels_.data();
    g_surfacePitch = 640, g_surfaceWidth = 640, g_surfaceHeight = 480;
  }
  ~OwnPicture() {
    g_flightSwFramebufferBase = base_;
    g_surfacePitch = pitch_, g_surfaceWidth = width_, g_surfaceHeight = height_;
  }
  uint8_t At(int32_t x, int32_t y) const { return pixels_[(size_t)y * 640 + (size_t)x]; }
  // The text drawn from (x, y).
  std::string Text(int32_t x, int32_t y) const {
    return ReadText([&](int32_t px, int32_t py) { return At(px, py); }, x, y, 640);
  }
  std::vector<uint8_t> pixels_ = std::vector<uint8_t>(640 * 480, 0);

 private:
  uint8_t* base_;
  int32_t pitch_, width_, height_;
};

void Note(const std::string& line) {
  if (g_log) g_log->push_back(line);
}

uint8_t* Lock(DDSurface* surface, int32_t* pitch) {
  DDSURFACEDESC description;
  *pitch = KsDisplay_LockRaw(surface, &description);
  return static_cast<uint8_t*>(description.lpSurface);
}

// Component 4 of a gate (type 203): a box around (3000, 0, 0) whose top
// is at z 200, in the model the gate's type loads.
const CourseBoxes kGateBoxes = {{{203, 4}, {{2800, -200, -200}, {3200, 200, 200}, {3000, 0, 0}}}};

class CourseGuns : public FlightWorldTest {
 protected:
  void SetUp() override {
    FlightWorldTest::SetUp();
    g_log = &log_;
    ASSERT_TRUE(models_.Load(kGateBoxes));
    saved_timer_ = g_gateGunTimer;
    saved_ticks_ = g_elapsedTicks;
    saved_char_ = g_flightDrawCharFn;
    saved_width_ = g_surfaceWidth;
    saved_replay_ = g_replayviewmode;
    // The readouts draw through the real text routine in fonts of the
    // test's own, read back from the picture.
    g_flightDrawCharFn = DrawNotingTheLock;
    saved_fonts_[0] = gTinyFntBuf, saved_fonts_[1] = gMicroFntBuf;
    saved_table_ = g_flightFontGlyphTableSw, saved_stride_ = g_flightFontGlyphStrideSw;
    gTinyFntBuf = tiny_.data(), gMicroFntBuf = micro_.data();
    g_flightFontGlyphTableSw = micro_.data(), g_flightFontGlyphStrideSw = 74;
    saved_shadow_ = g_flightTextShadowEnabled;
    g_flightTextShadowEnabled = 0;
    std::memset(g_missionObjects, 0, sizeof(KsMissionObject) * FLIGHTOBJ_MISSION_OBJECTS);
    std::memset(g_objectTable, 0, sizeof(KsFlightObject) * FLIGHTOBJ_SLOTS);
    g_missionRuntimeState = {};
    g_missionRuntimeState.courseActive = 1;
    g_playerFlightState.slot = 0;
    g_objectTable[0].type = 1;
    g_gateGunTimer = 0;
    g_elapsedTicks = 10;
    g_simStepScale = 24;
  }
  void TearDown() override {
    models_.Free();
    g_gateGunTimer = saved_timer_;
    g_elapsedTicks = saved_ticks_;
    g_flightDrawCharFn = saved_char_;
    gTinyFntBuf = saved_fonts_[0], gMicroFntBuf = saved_fonts_[1];
    g_flightFontGlyphTableSw = saved_table_, g_flightFontGlyphStrideSw = saved_stride_;
    g_flightTextShadowEnabled = saved_shadow_;
    g_surfaceWidth = saved_width_;
    g_replayviewmode = saved_replay_;
    g_log = nullptr;
    g_locks = nullptr;
    FlightWorldTest::TearDown();
  }

  // An armed gate at the origin with component 4 standing; its up axis is
  // world -y, its negated forward axis world -z.
  static void ArmedGate(uint8_t level) {
    KsMissionObject& o = g_missionObjects[0];
    o.missionGenus = GATE_GENUS;
    o.missionType = 203;
    o.missionFrame = 0x01 | GATE_ARMED;
    g_missionRuntimeState.courseLevel = level;
  }
  static void Player(int32_t x, int32_t y, int32_t z, uint16_t speed = 0) {
    KsFlightObject& p = g_objectTable[0];
    p.x = p.prevX = x;
    p.y = p.prevY = y;
    p.z = p.prevZ = z;
    p.speed = speed;
  }
  // The first shot slot of the other projectiles' range that holds a shot.
  static int ShotSlot() {
    for (int s = 44; s < 76; ++s)
      if (g_objectTable[s].type != 0) return s;
    return -1;
  }
  // A seed of the game generator whose first number satisfies `want`.
  static uint16_t SeedWhere(bool (*want)(uint16_t)) {
    for (uint16_t seed = 1; seed < 5000; ++seed) {
      Seed(seed, 1);
      if (want((uint16_t)math2_getrandom())) return seed;
    }
    ADD_FAILURE() << "no seed";
    return 1;
  }

  std::vector<std::string> log_;
  CourseModels models_;
  // The flight's sounds, in order with the other calls.
  FlightCueLog cues_{Note};
  std::vector<uint8_t> tiny_ = ReadableFont(170), micro_ = ReadableFont(74);
  uint8_t* saved_fonts_[2] = {};
  const uint8_t* saved_table_ = nullptr;
  uint16_t saved_stride_ = 0;
  uint8_t saved_shadow_ = 0;
  uint16_t saved_timer_ = 0, saved_ticks_ = 0, saved_replay_ = 0;
  void (*saved_char_)(int32_t) = nullptr;
  int32_t saved_width_ = 0;
};

TEST_F(CourseGuns, TheGunsActOnceTheirTimerHasRunDown) {
  ArmedGate(12);
  Player(3000, -5000, 0);
  uint16_t seed = SeedWhere([](uint16_t r) { return (r & 1) == 0; });
  g_gateGunTimer = 30;
  g_elapsedTicks = 20;
  Seed(seed, 1);
  gate_updategateguns();
  EXPECT_EQ(g_gateGunTimer, 10);
  EXPECT_EQ(ShotSlot(), -1);
  Seed(seed, 1);
  gate_updategateguns();
  EXPECT_EQ(g_gateGunTimer, GATE_GUN_INTERVAL);
  EXPECT_GE(ShotSlot(), 0);
}

TEST_F(CourseGuns, TheLevelSetsHowOftenAComponentFires) {
  // A first number that is even but not a multiple of 8.
  uint16_t seed = SeedWhere([](uint16_t r) { return (r & 1) == 0 && (r & 7) != 0; });
  struct Case {
    uint8_t level;
    bool fires;
  } cases[] = {{12, true}, {11, true}, {10, false}, {3, false}, {9, false}};
  // Level 10 fires on multiples of 4.
  Seed(seed, 1);
  cases[2].fires = (math2_getrandom() & 3) == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    std::memset(g_objectTable + 1, 0, sizeof(KsFlightObject) * (FLIGHTOBJ_SLOTS - 1));
    ArmedGate(c.level);
    Player(3000, -5000, 0);
    g_gateGunTimer = 0;
    Seed(seed, 1);
    gate_updategateguns();
    EXPECT_EQ(ShotSlot() >= 0, c.fires);
  }
  // A first number that is a multiple of 8 fires at level 3.
  std::memset(g_objectTable + 1, 0, sizeof(KsFlightObject) * (FLIGHTOBJ_SLOTS - 1));
  uint16_t multiple = SeedWhere([](uint16_t r) { return (r & 7) == 0; });
  ArmedGate(3);
  Player(3000, -5000, 0);
  g_gateGunTimer = 0;
  Seed(multiple, 1);
  gate_updategateguns();
  EXPECT_GE(ShotSlot(), 0);
}

TEST_F(CourseGuns, TheShotLeavesTheComponentsTopAsACourseGunsShot) {
  ArmedGate(12);
  Player(3000, -5000, 0);
  Seed(SeedWhere([](uint16_t r) { return (r & 1) == 0; }), 1);
  gate_updategateguns();
  int slot = ShotSlot();
  ASSERT_GE(slot, 0);
  const KsFlightObject& shot = g_objectTable[slot];
  EXPECT_EQ(shot.kind, 1);
  EXPECT_EQ(shot.genus, 6);
  EXPECT_EQ(shot.type, GATE_GUN_SHOT_TYPE);
  EXPECT_EQ(shot.iff, 1) << "the course gun's mark";
  EXPECT_EQ(shot.owner, 0x4000);
  EXPECT_EQ(shot.age, 1);
  EXPECT_EQ(shot.speed, 900);
  EXPECT_EQ(shot.impactDamage, 200);
  EXPECT_EQ(shot.timer, 2 * 236);
  EXPECT_EQ(shot.roll, 0);
  // The gun stands on the component's centre, 64 above its top: 264 along
  // the gate's up axis (world -y), less the frame's rounding.
  EXPECT_EQ(shot.prevX, 2999);
  EXPECT_EQ(shot.prevY, -264);
  EXPECT_EQ(shot.prevZ, 0);
  // It starts 2,048 along its direction, toward the player below.
  EXPECT_LT(shot.y, shot.prevY - 1900);
  EXPECT_EQ(shot.state, &g_warheadGuidanceTable[slot - 28]);
  EXPECT_EQ(g_warheadGuidanceTable[slot - 28].tier, 0);
  EXPECT_EQ(g_warheadGuidanceTable[slot - 28].target, 0);
  EXPECT_EQ(log_, std::vector<std::string>{"laser " + std::to_string(slot)});
}

TEST_F(CourseGuns, NoFireBehindTheGateBelowTheGunOrOutOfReach) {
  struct Case {
    const char* what;
    int32_t x, y, z;
    uint8_t mask;
  } cases[] = {
      {"behind the gate (negative up)", 3000, 5000, 0, 0x01 | GATE_ARMED},
      {"the gun's centre below the forward distance", 3000, -5000, -3000, 0x01 | GATE_ARMED},
      {"out of reach", 3000, -20000, 0, 0x01 | GATE_ARMED},
      {"not armed", 3000, -5000, 0, 0x01},
      {"the component gone", 3000, -5000, 0, GATE_ARMED},
  };
  uint16_t seed = SeedWhere([](uint16_t r) { return (r & 1) == 0; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArmedGate(12);
    g_missionObjects[0].missionFrame = c.mask;
    Player(c.x, c.y, c.z);
    g_gateGunTimer = 0;
    Seed(seed, 1);
    gate_updategateguns();
    EXPECT_EQ(ShotSlot(), -1);
  }
}

TEST_F(CourseGuns, TheFasterThePlayerTheMoreTheGunsMiss) {
  struct Case {
    uint16_t speed, factor;
  } cases[] = {{0, 65535}, {50, 65535}, {51, 65279}, {100, 52735}, {274, 8191}, {275, 8192}, {300, 8192}};
  for (const Case& c : cases) EXPECT_EQ(gate_GunSpeedFactor(c.speed), c.factor) << c.speed;
}

TEST_F(CourseGuns, NumbersAreRightAlignedInAFixedWidth) {
  struct Case {
    uint32_t value;
    int32_t digits, minimum;
    const char* text;
  } cases[] = {
      {7, 3, 2, " 07"},          {4205, 7, 1, "   4205"}, {0, 7, 1, "      0"},
      {123456, 5, 5, "93456"},   {5, 2, 2, "05"},        {0, 4, 1, "   0"},
      {1002, 4, 1, "1002"},
  };
  for (const Case& c : cases) {
    OwnPicture picture;
    festring_setbound(0, 0, 640, 480);
    festring_setbackcolor(29);
    festring_settextcolor(65);
    g_flightCursorX = g_flightCursorY = 0;
    gate_outdnum(c.value, c.digits, c.minimum);
    EXPECT_EQ(picture.Text(0, 0), c.text) << c.value;
  }
}

TEST_F(CourseGuns, TheCoursePanelWritesItsLabelsOnlyOnAFullRedraw) {
  // The panel clears its box through the flight's 8-bit routine (the
  // fixture's) into a picture of its own, read back below.
  auto own = std::make_unique<OwnPicture>();
  const std::vector<uint8_t>& picture = own->pixels_;
  auto at = [&](int x, int y) { return own->At(x, y); };
  KsMissionRuntimeState& c = g_missionRuntimeState;
  c.courseLevel = 3;
  c.courseGatesRemaining = 95;
  c.courseGatesMissed = 2;
  c.courseGatesPassed = 13;
  c.courseTargetHits = 4;
  c.courseScore = 4205;
  gate_trainingupdatecrt(10, 20);
  EXPECT_EQ(g_provingGroundsPanelWidth, 132);
  EXPECT_EQ(g_provingGroundsLineSpacing, 14);
  // Numbers only: x + 4 + 96 for the counters, lines of 14 from y + 1.
  // The glyphs' background is the panel's colour 29; those cells are all
  // that was drawn: the box is cleared only on a full redraw.
  std::map<std::pair<int, int>, std::string> numbers = {
      {{110, 35}, "  95"}, {{110, 49}, "   2"}, {{110, 63}, "  13"}, {{110, 77}, "   4"}, {{92, 91}, "   4205"}};
  size_t cells = 0;
  for (const auto& [at_pen, text] : numbers) {
    EXPECT_EQ(own->Text(at_pen.first, at_pen.second), text) << at_pen.first << "," << at_pen.second;
    cells += text.size() * kReadableCell * kReadableRows;
  }
  EXPECT_EQ(picture.size() - std::count(picture.begin(), picture.end(), 0), cells);

  std::fill(own->pixels_.begin(), own->pixels_.end(), 0);
  g_hudFullRedrawInProgress = 1;  // the cockpit panel is redrawn whole
  g_surfaceWidth = 320;
  gate_trainingupdatecrt(10, 20);
  g_hudFullRedrawInProgress = 0;
  // The box from (x + 4, y + 1), 60 x 41, in the panel's colour 29.
  EXPECT_EQ(at(14, 21), 29);
  EXPECT_EQ(at(14 + 59, 21 + 40), 29);
  EXPECT_EQ(at(13, 21), 0);
  EXPECT_EQ(at(14 + 60, 21), 0);
  EXPECT_EQ(at(14, 21 + 41), 0);
  EXPECT_EQ(g_provingGroundsPanelWidth, 60);
  EXPECT_EQ(own->Text(14 + 12, 21), "LEVEL:");
  EXPECT_EQ(own->Text(14 + 40, 21), "03");
  EXPECT_EQ(own->Text(14, 28), "REMAINING:");
  EXPECT_EQ(own->Text(14, 49), "TARGETS:");
  EXPECT_EQ(own->Text(14, 56), "SCORE:");
  EXPECT_EQ(own->Text(14 + 48, 28), "  95");
  EXPECT_EQ(own->Text(14 + 36, 56), "   4205");
  own.reset();
}

// The line is drawn on the locked flight display; the cockpit panel is
// updated (a target lost from the sensors is dropped) unless a recording
// plays back; the picture is blitted to the back buffer and presented.
TEST_F(CourseGuns, TheBonusLineShowsTheClockAndTheBonusAndUpdatesThePanel) {
  ResetOstrelState();
  ASSERT_TRUE(OpenSoftwareFlightDisplay());
  const int active = g_windowActive;
  g_windowActive = 1;
  std::vector<int> locks;
  g_locks = &locks;
  const DDSurface* presented = DDShim_LastPresented();
  int32_t pitch = 0;
  uint8_t* offscreen = Lock(g_flightOffscreenSurface, &pitch);
  offscreen[0] = 5;
  KsDisplay_UnlockRaw(g_flightOffscreenSurface, offscreen);
  g_playerFlightState.craft = &g_craftTable[0];
  g_craftTable[0].ionSystemFlags = KS_CRAFT_SYSTEM_TARGETING;
  g_playerFlightState.target = 9;  // an empty slot

  g_missionCountdownClock.minutes = 1;
  g_missionCountdownClock.seconds = 5;
  g_missionRuntimeState.courseBonus = 250;
  gate_updatebonuspoints();
  // The line as the display's picture shows it.
  FlightDisplay_LockSurface();
  const uint8_t* shown = g_flightSwFramebufferBase;
  const int32_t shown_pitch = g_surfacePitch;
  auto ink = [&](int32_t x, int32_t y) -> uint32_t { return shown[(size_t)y * shown_pitch + (size_t)x]; };
  EXPECT_EQ(ReadText(ink, 400, 458, 640), "01:05");
  EXPECT_EQ(ReadText(ink, 510, 458, 640), "00250");
  FlightDisplay_UnlockSurface();
  EXPECT_EQ(locks, std::vector<int>(locks.size(), 1)) << "every glyph is drawn on the locked display";
  EXPECT_FALSE(locks.empty());
  EXPECT_EQ(FlightDisplay_GetSurfaceLockCount(), 0);
  EXPECT_EQ(g_flightTextShadowEnabled, 0);
  EXPECT_EQ(g_playerFlightState.target, KS_FLIGHT_WORLD_NO_OBJECT) << "the panel was updated";
  uint8_t* back = Lock(g_flightBackBuffer, &pitch);
  EXPECT_EQ(back[0], 5) << "the picture was blitted";
  KsDisplay_UnlockRaw(g_flightBackBuffer, back);
  EXPECT_NE(DDShim_LastPresented(), presented) << "and presented";
  EXPECT_NE(DDShim_LastPresented(), nullptr);

  g_replayviewmode = 1;
  g_playerFlightState.target = 9;
  gate_updatebonuspoints();
  EXPECT_EQ(g_playerFlightState.target, 9) << "no panel while a recording plays back";
  g_locks = nullptr;
  g_playerFlightState = {};
  g_windowActive = active;
  CloseSoftwareFlightDisplay();
  ResetOstrelState();
}

}  // namespace
