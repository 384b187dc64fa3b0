#include "game98/frontend/inflight_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game98/frontend/brief_player.h"
#include "game98/frontend/inflight_flight.h"
#include "game98/world/flightobj.h"
#include "support/briefing_file.h"
#include "support/mission_file.h"

using namespace vantis_test;

namespace {

// The flight's objects are written into its own tables (InflightFlight);
// the player's slot and subsystems are the player's flight state.
class InflightMap : public ::testing::Test {
 protected:
  void SetUp() override {
    flight_.reset(new InflightFlight);
    saved_player_ = g_playerFlightState;
    g_playerFlightState = {};
    for (int i = 0; i < 8; ++i) g_inflightRepairOrder[i] = (uint8_t)i;
    g_inflightRepairSelectionIndex = 0;
    g_inflightMapCenterX = g_inflightMapCenterY = 0;
    InflightMap_SetZoomLevel(10);
    g_inflightMapSelectedShipIndex = -1;
    g_inflightShipDetailsIndexPlusOne = 0;
    g_inflightViewMode = 0;
    runtime_.reset(new BriefRuntime);
    std::memset(runtime_.get(), 0, sizeof *runtime_);
    BriefPlayer_InflightInit(runtime_.get());
    g_inflightMapState = runtime_.get();
  }
  void TearDown() override {
    flight_.reset();
    g_playerFlightState = saved_player_;
    InflightMap_ParseMissionRecords(nullptr, 0);
    g_inflightMapState = nullptr;
    for (int i = 0; i < 8; ++i) g_inflightRepairOrder[i] = (uint8_t)i;
    g_inflightRepairSelectionIndex = 0;
    InflightMap_SetZoomLevel(10);
    g_inflightMapCenterX = g_inflightMapCenterY = 0;
    g_inflightMapSelectedShipIndex = -1;
    g_inflightShipDetailsIndexPlusOne = 0;
    g_inflightViewMode = 0;
  }
  static KsCraftState& Put(int slot, uint8_t map_class, int32_t x, int32_t y, uint8_t iff = 0, uint16_t type = 0) {
    return InflightFlight::Put(slot, map_class, x, y, iff, type);
  }
  std::unique_ptr<InflightFlight> flight_;
  std::unique_ptr<BriefRuntime> runtime_;
  KsPlayerFlightState saved_player_ = {};
};

TEST_F(InflightMap, VisibleObjectsAreNumberedInSlotOrder) {
  Put(0, 1, 0, 0);
  Put(2, 9, 256 * 10, 0);
  Put(3, 4, 0, 0);
  InflightFlight::Destroy(3, 3);  // dying
  Put(4, 4, 0, 0);
  InflightFlight::Destroy(4, 4);  // exploded
  Put(5, 0, 0, 0);  // a type never shown
  Put(27, 12, 0, 0);
  Put(28, 12, 0, 0);  // beyond the map's slots
  EXPECT_EQ(InflightMap_CountVisible(), 3);
  EXPECT_EQ(InflightMap_VisibleIndexToObject(0), 0);
  EXPECT_EQ(InflightMap_VisibleIndexToObject(1), 2);
  EXPECT_EQ(InflightMap_VisibleIndexToObject(2), 27);
  EXPECT_EQ(InflightMap_VisibleIndexToObject(3), -1);
  EXPECT_EQ(InflightMap_IsObjectVisible(28), 0);
  EXPECT_EQ(InflightMap_HasCargoReadout(2), 1);
  EXPECT_EQ(InflightMap_HasCargoReadout(0), 0);
  // The player is selected and the map centred on it (y mirrored).
  g_playerFlightState.slot = 2;
  g_objectTable[2].y = 256 * 4;
  InflightMap_SelectPlayerShip();
  EXPECT_EQ(g_inflightMapSelectedShipIndex, 1);
  EXPECT_EQ(g_inflightShipDetailsIndexPlusOne, 2);
  EXPECT_EQ(g_inflightMapCenterX, 10);
  EXPECT_EQ(g_inflightMapCenterY, -4);
}

TEST_F(InflightMap, ScreenToMapInvertsTheProjectionAtEveryZoomLevel) {
  const VarnelRect rect = {71, 25, 398, 446};
  for (int level = 0; level < INFLIGHT_ZOOM_LEVELS; ++level) {
    InflightMap_SetZoomLevel(level);
    g_inflightMapCenterX = 1000, g_inflightMapCenterY = -300;
    const int32_t tolerance = 256 / g_inflightMapZoomScales[level] + 1;
    for (int dx : {-40, 0, 17, 120}) {
      int32_t mx = 0, my = 0;
      InflightMap_ScreenToMap(&rect, 235 + dx, 234 + dx / 2, &mx, &my);
      int sx = 0, sy = 0;
      InflightMap_MapToScreen(&rect, mx, my, &sx, &sy);
      // One map unit is scale / 256 pixels: the round trip lands inside it.
      const int pixels = g_inflightMapZoomScales[level] / 256 + 1;
      EXPECT_NEAR(sx, 235 + dx, pixels) << "level " << level;
      EXPECT_NEAR(sy, 234 + dx / 2, pixels) << "level " << level;
      int32_t back_x = 0, back_y = 0;
      InflightMap_ScreenToMap(&rect, sx, sy, &back_x, &back_y);
      EXPECT_NEAR(back_x, mx, tolerance) << "level " << level;
    }
  }
}

TEST_F(InflightMap, PickingTakesTheNearestWithinTwelvePixels) {
  const VarnelRect rect = {0, 0, 200, 200};  // centre (100, 100)
  InflightMap_SetZoomLevel(27);             // 1024: 4 pixels per map unit
  Put(0, 1, 256 * 5, 0);                    // (120, 100)
  Put(1, 2, 256 * 5, -256 * 2);             // (120, 108)
  Put(4, 3, -256 * 20, 0);                  // (20, 100)
  const struct {
    int x, y, hit, index;
  } picks[] = {{120, 101, 1, 0}, {121, 107, 1, 1}, {120, 104, 1, 0}, {131, 100, 1, 0}, {132, 100, 0, -1},
               {20, 111, 1, 2},  {60, 100, 0, -1}};
  for (const auto& p : picks) {
    int index = -1;
    EXPECT_EQ(InflightMap_FindShipOnScreen(&rect, p.x, p.y, &index), p.hit) << p.x << "," << p.y;
    EXPECT_EQ(index, p.index) << p.x << "," << p.y;
  }
}

TEST_F(InflightMap, ZoomStopsAtItsEdgesAndTheArrowsMoveByTheScale) {
  InflightMap_SetZoomLevel(29);
  InflightMap_MapButton(10, 0);
  EXPECT_EQ(g_inflightMapZoomLevel, 29);
  EXPECT_EQ(g_inflightMapScaleX, 3072);
  InflightMap_SetZoomLevel(0);
  InflightMap_MapButton(10, 1);
  EXPECT_EQ(g_inflightMapZoomLevel, 0);
  EXPECT_EQ(g_inflightMapScaleY, 4);
  InflightMap_MapButton(10, 0);
  EXPECT_EQ(g_inflightMapZoomLevel, 1);
  InflightMap_SetZoomLevel(10);  // scale 16
  InflightMap_MapButton(6, 0);
  EXPECT_EQ(g_inflightMapCenterY, -(512 / 16 + 1));
  InflightMap_MapButton(8, 1);
  EXPECT_EQ(g_inflightMapCenterX, 2048 / 16 + 1);
  // Item buttons wrap over the visible craft; with none they do nothing.
  InflightMap_MapButton(4, 0);
  EXPECT_EQ(g_inflightMapSelectedShipIndex, -1);
  Put(0, 1, 0, 0);
  Put(1, 1, 0, 0);
  InflightMap_MapButton(4, 0);
  EXPECT_EQ(g_inflightMapSelectedShipIndex, 1);
  InflightMap_MapButton(5, 0);
  EXPECT_EQ(g_inflightMapSelectedShipIndex, 0);
}

TEST_F(InflightMap, RepairOrder) {
  int16_t* seconds = g_playerFlightState.repairTimers;
  seconds[1] = 30, seconds[4] = 5, seconds[6] = 90;
  InflightMap_OrderPendingRepairsFirst();
  EXPECT_EQ(std::vector<int>(g_inflightRepairOrder, g_inflightRepairOrder + 8),
            (std::vector<int>{1, 4, 6, 0, 2, 3, 5, 7}));
  g_inflightRepairSelectionIndex = 5;
  InflightMap_DragRepairTo(InflightMap_RepairRowAt(10));  // above the list: the top
  EXPECT_EQ(std::vector<int>(g_inflightRepairOrder, g_inflightRepairOrder + 8),
            (std::vector<int>{3, 1, 4, 6, 0, 2, 5, 7}));
  EXPECT_EQ(g_inflightRepairSelectionIndex, 0);
  InflightMap_DragRepairTo(InflightMap_RepairRowAt(400));  // below: the bottom
  EXPECT_EQ(g_inflightRepairOrder[7], 3);
  EXPECT_EQ(g_inflightRepairOrder[6], 7);
  InflightMap_RepairLater();  // already last
  EXPECT_EQ(g_inflightRepairSelectionIndex, 7);
  InflightMap_RepairSooner();
  EXPECT_EQ(g_inflightRepairOrder[6], 3);
  EXPECT_EQ(g_inflightRepairSelectionIndex, 6);
  EXPECT_EQ(InflightMap_RepairRowAt(24), 0);
  EXPECT_EQ(InflightMap_RepairRowAt(24 + 22 * 3 + 5), 3);
  EXPECT_EQ(InflightMap_RepairRowAt(24 + 175), 7);
}

TEST_F(InflightMap, MissionRecordsStayWithinSixteenAndTheFile) {
  MissionFile mission;
  for (int g = 0; g < 20; ++g) mission.groups.push_back(PlayerGroup());
  std::vector<uint8_t> bytes = mission.Bytes();
  EXPECT_EQ(InflightMap_ParseMissionRecords(bytes.data(), bytes.size()), 16);
  mission.groups.resize(2);
  mission.group_count = 40000;
  bytes = mission.Bytes();
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
  std::memcpy(exact.get(), bytes.data(), bytes.size());
  EXPECT_EQ(InflightMap_ParseMissionRecords(exact.get(), bytes.size()), 2);
  EXPECT_EQ(InflightMap_ParseMissionRecords(exact.get(), 205), 0);
}

TEST_F(InflightMap, DetailsNamesAndLabels) {
  MissionFile mission;
  MissionGroup wing = PlayerGroup();
  wing.name = "Wing";
  wing.craft_count = 3;
  MissionGroup hauler = PlayerGroup();
  hauler.name = "Hauler";
  mission.groups = {wing, hauler};
  std::vector<uint8_t> bytes = mission.Bytes();
  InflightMap_ParseMissionRecords(bytes.data(), bytes.size());
  Put(0, 1, 0, 0).ordinal = 1;
  Put(1, 9, 0, 0, 1).flightGroup = 1;  // a hostile freighter not identified
  Put(2, 9, 0, 0, 0).flightGroup = 1;
  Put(3, 1, 0, 0).flightGroup = 7;  // no record
  char text[48];
  const struct {
    int index;
    const char* name;
  } names[] = {{0, "Wing 2"}, {1, "UNKNOWN"}, {2, "Hauler"}, {3, ""}};
  for (const auto& n : names) {
    InflightMap_DetailsName(n.index, text, sizeof text);
    EXPECT_STREQ(text, n.name) << n.index;
  }
  g_inflightMapShipCount = 4;
  InflightMap_SelectionLabel(text, sizeof text);
  EXPECT_STREQ(text, "No Ship Selected");
  g_inflightMapSelectedShipIndex = 2;
  InflightMap_SelectionLabel(text, sizeof text);
  EXPECT_STREQ(text, "Spacecraft 3 of 4");
  g_inflightViewMode = 1;
  InflightMap_SelectionLabel(text, sizeof text);
  EXPECT_STREQ(text, "No Briefing");
  g_inflightViewMode = 2;
  g_inflightRepairOrder[0] = 6;
  InflightMap_SelectionLabel(text, sizeof text);
  EXPECT_STREQ(text, "Shields (Fwd/Rear)");
}

TEST_F(InflightMap, TheBriefingViewStepsThroughPagesAfterTheFirst) {
  BriefingFileSpec spec;
  BriefingPage p;
  p.words = BriefingScript({{0, 11, 2}});
  spec.pages = {p, p};
  std::vector<uint8_t> bytes = spec.Bytes();
  ASSERT_EQ(BriefFile_Decode(bytes.data(), bytes.size(), runtime_.get(), nullptr, nullptr, 0), 1);
  g_inflightViewMode = 0;
  InflightMap_SwitchView(1);
  EXPECT_EQ(g_inflightViewMode, 1);
  EXPECT_EQ(runtime_->currentPage, 1);
  EXPECT_EQ(runtime_->textSlotText[0], 2);
  InflightMap_StepBriefingPage(1);
  EXPECT_EQ(runtime_->currentPage, 1);  // two pages: stays on page 1
  InflightMap_StepBriefingPage(-1);
  EXPECT_EQ(runtime_->currentPage, 1);
  char text[32];
  InflightMap_SelectionLabel(text, sizeof text);
  EXPECT_STREQ(text, "Page 1 of 1");
  InflightMap_SwitchView(-1);
  EXPECT_EQ(g_inflightViewMode, 0);
  EXPECT_EQ(runtime_->currentPage, 0);
  InflightMap_SwitchView(-1);
  EXPECT_EQ(g_inflightViewMode, 2);
}

}  // namespace

#include "game98/frontend/shellext.h"
#include "shell_fixture.h"
#include "varnel/task.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xio.h"
#include "support/varnel_images.h"
#include "support/varnel_resources.h"
#include "support/vrf_writer.h"
#include "varnel/xcanvas.h"
#include "varnel/xview.h"

namespace {

class InflightScreen : public ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    PutLibrary();
    PutSceneLibrary("inflight.vrf");  // tests that draw the room put their own
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
    flight_.reset(new InflightFlight);
    InflightFlight::Put(3, 1, 256 * 7, 0);
    // The player in slot 3, subsystem 5 under repair for 40 seconds, the
    // flight repairing in reverse order.
    saved_player_ = g_playerFlightState;
    g_playerFlightState = {};
    g_playerFlightState.slot = 3;
    g_playerFlightState.repairTimers[5] = 40;
    for (int i = 0; i < 8; ++i) g_playerFlightState.repairOrder[i] = (uint8_t)(7 - i);
  }
  void TearDown() override {
    varnel_task_clear_all();
    shellext_Close_Varnel();
    flight_.reset();
    g_playerFlightState = saved_player_;
    for (int i = 0; i < 8; ++i) g_inflightRepairOrder[i] = (uint8_t)i;
    g_inflightMapPreferencesInitialized = 0;
    ShellHost::TearDown();
  }
  void Frame() {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 10 && xview_Get_View_Time() == time; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  }
  // Opens the screen (scene 360) and runs its first frames; the task depth
  // before it, for Leave.
  int Open() {
    shellext_Open_Varnel_Scene(360);
    xerror_Clear_Varnel_Exit();
    const int depth = varnel_task_depth();
    InflightUI_Show(&shell_);
    for (int i = 0; i < 3; ++i) Frame();
    return depth;
  }
  // Opens the screen over a picture whose side panel is all colour 3.
  int OpenOverAPlainPanel() {
    FilmScript still;
    still.Stamp(0).Record(4, {0, 0, 0, 0}).Record(13, {1}).End();
    VrfWriter vrf;
    vrf.Add("DELT", "inflight", DeltFromPicture(491, 95, std::vector<std::string>(358, std::string(137, '3'))));
    vrf.Add("FILM", "inflight", FilmBuilder(2).Object("DELT", "inflight", 3, still).Build());
    host_.PutFile(0, "Kestra Data/RESOURCE/inflight.vrf", vrf.Build());
    return Open();
  }
  // Leaves the screen for the flight: its tasks end.
  void Leave(int depth) {
    xerror_Set_Varnel_Exit(351);
    for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) Frame();
    EXPECT_EQ(varnel_task_depth(), depth);
  }
  // The drawn pixel at (x, y).
  static uint8_t Pixel(int x, int y) { return xcanvas_Get_Draw_Buffer()[y * xcanvas_Get_Draw_Width() + x]; }
  std::unique_ptr<InflightFlight> flight_;
  KsPlayerFlightState saved_player_ = {};
};

TEST_F(InflightScreen, OpensOnThePlayerWithPendingRepairsFirstAndExitsToTheFlight) {
  shellext_Open_Varnel_Scene(362);
  xerror_Clear_Varnel_Exit();
  const int depth = varnel_task_depth();
  InflightUI_Show(&shell_);
  ASSERT_EQ(varnel_task_depth(), depth + 2);
  EXPECT_EQ(g_inflightViewMode, 2);
  EXPECT_EQ(g_inflightMapShipCount, 1);
  EXPECT_EQ(g_inflightMapSelectedShipIndex, 0);
  EXPECT_EQ(g_inflightMapCenterX, 7);
  EXPECT_EQ(g_inflightRepairOrder[0], 5);  // the flight's order, the pending repair first
  EXPECT_EQ(g_inflightRepairOrder[1], 7);
  EXPECT_EQ(g_inflightMapZoomLevel, 10);
  host_.mouse_dx = (int16_t)(560 - 235);
  host_.mouse_dy = (int16_t)(460 - 234);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(xio_Mouse_X(), 560);
  host_.mouse_buttons = 1;
  Frame();
  host_.mouse_buttons = 0;
  for (int i = 0; i < 3 && xerror_Get_Varnel_Exit() == -1; ++i) Frame();
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 351);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) {
    host_.now_us += 100000;
    varnel_task_run_frame();
  }
  EXPECT_EQ(varnel_task_depth(), depth);
  EXPECT_EQ(g_inflightMapState, nullptr);
  EXPECT_FALSE(xcursor_Is_Cursor_Visible()) << "the screen's end hides the pointer";
}

// Leaving for the flight the screen fades out before its tasks end; the
// music plays on and the pointer is hidden.
TEST_F(InflightScreen, LeavingFadesTheScreenOut) {
  shellext_Open_Varnel_Scene(360);
  xerror_Clear_Varnel_Exit();
  const int depth = varnel_task_depth();
  InflightUI_Show(&shell_);
  Frame();
  xerror_Set_Varnel_Exit(351);
  bool faded = false;
  for (int i = 0; i < 100 && varnel_task_depth() > depth; ++i) {
    host_.now_us += 20000;
    varnel_task_run_frame();
    faded = faded || xfade_Trans_Fade_Active();
  }
  EXPECT_EQ(varnel_task_depth(), depth);
  EXPECT_TRUE(faded);
  EXPECT_FALSE(xcursor_Is_Cursor_Visible());
  EXPECT_EQ(xview_Get_View_Update_Function(), nullptr);
}

// The bottom bar below the viewport: its arrows step through the craft,
// its label centres the map on the selected one, and the map above it picks.
TEST_F(InflightScreen, TheBottomBarStepsTheCraftAndItsLabelCentresTheMap) {
  InflightFlight::Put(5, 2, 256 * 20, 0);
  shellext_Open_Varnel_Scene(360);
  xerror_Clear_Varnel_Exit();
  const int depth = varnel_task_depth();
  InflightUI_Show(&shell_);
  ASSERT_EQ(g_inflightMapShipCount, 2);
  ASSERT_EQ(g_inflightMapSelectedShipIndex, 0);  // the player
  auto click = [this](int x, int y) {
    host_.mouse_dx = (int16_t)(x - xio_Mouse_X());
    host_.mouse_dy = (int16_t)(y - xio_Mouse_Y());
    Frame();
    host_.mouse_dx = host_.mouse_dy = 0;
    Frame();
    ASSERT_EQ(xio_Mouse_X(), x);
    host_.mouse_buttons = 1;
    Frame();
    host_.mouse_buttons = 0;
    Frame();
    Frame();  // the release seen by the screen's update
  };
  const struct {
    int x, y;
    int selected;
    int32_t centre_x;
  } clicks[] = {
      {395, 457, 1, 7},    // next craft
      {250, 457, 1, 20},   // the label: centred on it
      {105, 457, 0, 20},   // previous craft
      {105, 118, -1, 20},  // the map there: nothing to pick, the selection clears
  };
  for (const auto& c : clicks) {
    click(c.x, c.y);
    EXPECT_EQ(g_inflightMapSelectedShipIndex, c.selected) << c.x << "," << c.y;
    EXPECT_EQ(g_inflightMapCenterX, c.centre_x) << c.x << "," << c.y;
  }
  xerror_Set_Varnel_Exit(351);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) Frame();
  EXPECT_EQ(varnel_task_depth(), depth);
}

// Arrow keys move the focus over the current view's grid, cells sharing a
// place counting as one, and the pointer goes onto the control there.
TEST_F(InflightScreen, ArrowKeysMoveThePointerOverTheViewsControls) {
  const uint16_t up = SHELL_KEY_UP, down = SHELL_KEY_DOWN, left = SHELL_KEY_LEFT, right = SHELL_KEY_RIGHT;
  const struct {
    int scene;
    std::vector<uint16_t> keys;
    std::vector<std::pair<int, int>> pointer;  // after each key
  } cases[] = {
      // The map view starts on the up button's row (cell 8).
      {360,
       {up, right, right, down, down, right, down, down, 'a'},
       {{250, 20}, {395, 20}, {105, 20}, {564, 275}, {530, 298}, {596, 298}, {564, 322}, {395, 20}, {395, 20}}},
      // The briefing view has one row: the focus starts from its first cell.
      {361, {right, right, left, down}, {{250, 20}, {395, 20}, {250, 20}, {250, 20}}},
      // Damage control starts on the second repair row.
      {362, {down, up, up, up, up}, {{235, 150}, {235, 128}, {235, 106}, {105, 20}, {235, 172}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    shellext_Open_Varnel_Scene(c.scene);
    xerror_Clear_Varnel_Exit();
    const int depth = varnel_task_depth();
    InflightUI_Show(&shell_);
    EXPECT_EQ(g_inflightFocusIndex, 8);
    Frame();
    for (size_t i = 0; i < c.keys.size(); ++i) {
      Press(c.keys[i]);
      Frame();
      Frame();  // the pointer placed in the frame before shows in this one
      EXPECT_EQ(std::make_pair((int)xio_Mouse_X(), (int)xio_Mouse_Y()), c.pointer[i]) << "key " << i;
    }
    xerror_Set_Varnel_Exit(351);
    for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) Frame();
    EXPECT_EQ(varnel_task_depth(), depth);
  }
}

}  // namespace

namespace {

TEST(InflightRepeatButton, FiresWhileHeldFromTheFourthCountOrOnceOnAQuickRelease) {
  struct Step {
    int event, inside, fires;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"quick click", {{INFLIGHT_PRESS, 1, 0}, {INFLIGHT_DRAG, 1, 0}, {INFLIGHT_RELEASE, 1, 1}}},
      {"held",
       {{INFLIGHT_PRESS, 1, 0},
        {INFLIGHT_DRAG, 1, 0},
        {INFLIGHT_DRAG, 1, 0},
        {INFLIGHT_DRAG, 1, 0},
        {INFLIGHT_DRAG, 1, 1},
        {INFLIGHT_DRAG, 1, 1},
        {INFLIGHT_RELEASE, 1, 0}}},
      {"four counts then release",
       {{INFLIGHT_PRESS, 1, 0},
        {INFLIGHT_DRAG, 1, 0},
        {INFLIGHT_DRAG, 1, 0},
        {INFLIGHT_DRAG, 1, 0},
        {INFLIGHT_DRAG, 1, 1},
        {INFLIGHT_RELEASE, 1, 1}}},
      {"leaving resets",
       {{INFLIGHT_PRESS, 1, 0},
        {INFLIGHT_DRAG, 1, 0},
        {INFLIGHT_DRAG, 1, 0},
        {INFLIGHT_DRAG, 1, 0},
        {INFLIGHT_DRAG, 0, 0},
        {INFLIGHT_DRAG, 1, 0},
        {INFLIGHT_RELEASE, 1, 1}}},
      {"released outside", {{INFLIGHT_PRESS, 1, 0}, {INFLIGHT_RELEASE, 0, 0}}},
      {"never armed", {{INFLIGHT_DRAG, 1, 0}, {INFLIGHT_RELEASE, 1, 0}}},
  };
  for (const auto& c : cases) {
    InflightRepeat repeat = {};
    for (size_t i = 0; i < c.steps.size(); ++i)
      EXPECT_EQ(InflightMap_RepeatEvent(&repeat, c.steps[i].event, c.steps[i].inside, 1), c.steps[i].fires)
          << c.what << " step " << i;
    EXPECT_EQ(repeat.armed, 0) << c.what;
  }
}

}  // namespace

namespace {

// Damage control frames its list in a raised bevel inset 4 and 3 into the
// viewport (25, 71 to 446, 398): colour 50 above, 48 at the sides and below,
// and the viewport's colour 0 outside it and inside it.
TEST_F(InflightScreen, TheDamageListIsFramedInARaisedBevel) {
  shellext_Open_Varnel_Scene(362);
  xerror_Clear_Varnel_Exit();
  const int depth = varnel_task_depth();
  InflightUI_Show(&shell_);
  for (int i = 0; i < 3; ++i) Frame();
  const uint8_t* pixels = xcanvas_Get_Draw_Buffer();
  ASSERT_NE(pixels, nullptr);
  const int width = xcanvas_Get_Draw_Width();
  const struct {
    int x, y, colour;
  } points[] = {
      {29, 74, 50},  {200, 74, 50}, {441, 74, 50},  // the top edge
      {29, 390, 48}, {441, 390, 48},                // the sides, below the rows
      {200, 394, 48},                               // the bottom edge
      {28, 390, 0},  {442, 390, 0}, {200, 73, 0}, {200, 395, 0},  // outside
      {200, 390, 0},                                              // inside
  };
  for (const auto& p : points) EXPECT_EQ(pixels[p.y * width + p.x], p.colour) << p.x << "," << p.y;
  xerror_Set_Varnel_Exit(351);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) Frame();
  EXPECT_EQ(varnel_task_depth(), depth);
}

TEST_F(InflightScreen, DraggingARepairRowAboveTheListMovesItToTheTop) {
  shellext_Open_Varnel_Scene(362);
  xerror_Clear_Varnel_Exit();
  InflightUI_Show(&shell_);
  ASSERT_EQ(g_inflightRepairOrder[5], 2);  // 5 7 6 4 3 2 1 0
  host_.mouse_dx = (int16_t)(200 - 235);
  host_.mouse_dy = (int16_t)(71 + 24 + 22 * 5 + 5 - 234);
  for (int i = 0; i < 3; ++i) Frame();
  host_.mouse_buttons = 1;
  Frame();
  Frame();
  EXPECT_EQ(g_inflightRepairSelectionIndex, 5);
  EXPECT_EQ(g_inflightRepairDragActive, 1);
  host_.mouse_dy = -150;
  for (int i = 0; i < 3; ++i) Frame();
  host_.mouse_buttons = 0;
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(g_inflightRepairDragActive, 0);
  EXPECT_EQ(std::vector<int>(g_inflightRepairOrder, g_inflightRepairOrder + 8),
            (std::vector<int>{2, 5, 7, 6, 4, 3, 1, 0}));
  EXPECT_EQ(g_inflightRepairSelectionIndex, 0);
  xerror_Set_Varnel_Exit(351);
}

}  // namespace

namespace {

// The details panel: the category's abbreviation before the name, the
// cargo readout of the carrying classes, the distance and the status.
TEST_F(InflightMap, DetailsShowCategoryCargoDistanceAndStatus) {
  MissionFile mission;
  MissionGroup hauler = PlayerGroup();
  hauler.name = "Hauler";
  mission.groups = {hauler};
  std::vector<uint8_t> bytes = mission.Bytes();
  InflightMap_ParseMissionRecords(bytes.data(), bytes.size());
  // The category is the flight's own for the type: its map class less one,
  // but 17 and 18 for the two types that have those.
  auto object = [](int slot, uint8_t map_class, uint8_t iff, uint8_t identified, const char* cargo, uint16_t distance,
                   uint8_t status, uint16_t type = 0) {
    Put(slot, map_class, 0, 0, iff, type).identified = identified;
    InflightFlight::Cargo(slot, cargo);
    InflightFlight::Report(slot, distance, status);
  };
  object(0, 1, 0, 1, "", 0, 0);              // a fighter (K-R), no cargo readout
  object(1, 12, 0, 1, "Spares", 1234, 1);    // a freighter (FRT) with cargo
  object(2, 12, 0, 1, "", 5, 12);            // empty hold; a status past the table
  object(3, 9, 1, 0, "Spares", 34465, 8, 51);  // hostile, not identified, of category 18 (INT)
  object(4, 26, 0, 1, "", 99, 3);            // a mine: past the categories
  object(5, 2, 0, 1, "", 100, 2, 4);         // the type of category 17 (D-V)
  const struct {
    int index;
    const char* first;
    int has_cargo;
    const char* cargo;
    const char* distance;
    const char* status;
  } cases[] = {
      {0, "K-R: Hauler", 0, "", "DIS:0.00", "      OK"},
      {1, "FRT: Hauler", 1, "Spares", "DIS:12.34", " STOPPED"},
      {2, "FRT: Hauler", 1, "NONE", "DIS:0.05", ""},
      {3, "INT: UNKNOWN", 1, "UNKNOWN", "DIS:344.65", " WAITING"},
      {4, "???: Hauler", 0, "", "DIS:0.99", "CAPTURED"},
      {5, "D-V: Hauler", 0, "", "DIS:1.00", "DISABLED"},
  };
  InflightDetails d;
  for (const auto& c : cases) {
    ASSERT_EQ(InflightMap_Details(c.index, &d), 1) << c.index;
    EXPECT_STREQ(d.first, c.first) << c.index;
    EXPECT_EQ(d.has_cargo, c.has_cargo) << c.index;
    EXPECT_STREQ(d.cargo, c.cargo) << c.index;
    EXPECT_STREQ(d.distance, c.distance) << c.index;
    EXPECT_STREQ(d.status, c.status) << c.index;
  }
  EXPECT_EQ(InflightMap_Details(6, &d), 0) << "past the visible objects";
  EXPECT_STREQ(InflightMap_CraftAbbreviation(17), "D-V");
  EXPECT_STREQ(InflightMap_CraftAbbreviation(5), "V/B");
  EXPECT_STREQ(InflightMap_CraftAbbreviation(-1), "???");
}

}  // namespace

namespace {

// The details panel shows the radar picture of the craft's class; classes
// past the pictures show the last one, 7 pixels higher.
TEST_F(InflightScreen, TheDetailsPanelShowsTheRadarPictureOfTheCraftsClass) {
  VrfWriter vrf;
  vrf.Add("ANIM", "radar640",
          BuildAnim({DeltFromPicture(0, 0, {"5"}), DeltFromPicture(0, 0, {"6"}), DeltFromPicture(0, 0, {"7"})}));
  host_.PutFile(0, "Kestra Data/RESOURCE/inflight.vrf", vrf.Build());
  const struct {
    uint8_t map_class;
    int x, y, colour;
  } cases[] = {{1, 494, 111, 5}, {2, 494, 111, 6}, {30, 494, 104, 7}};
  for (const auto& c : cases) {
    InflightFlight::Put(3, c.map_class, 256 * 7, 0);
    const int depth = Open();
    ASSERT_EQ(g_inflightShipDetailsIndexPlusOne, 1);
    ASSERT_NE(xcanvas_Get_Draw_Buffer(), nullptr);
    EXPECT_EQ(Pixel(c.x, c.y), c.colour) << (int)c.map_class;
    Leave(depth);
  }
}

// The side panel shows the screen's picture: the details box is filled
// (colour 18) only while a craft is shown in it, and the picture comes back
// there in another view. (The whole panel was filled with 18 on every
// redraw, in every view.)
TEST_F(InflightScreen, TheSidePanelShowsThePictureAndTheDetailsBoxOnlyWithACraft) {
  const int depth = OpenOverAPlainPanel();
  ASSERT_EQ(g_inflightShipDetailsIndexPlusOne, 1);
  ASSERT_NE(xcanvas_Get_Draw_Buffer(), nullptr);
  EXPECT_EQ(Pixel(495, 180), 18) << "the details box";
  EXPECT_EQ(Pixel(560, 420), 3) << "the panel below the box and its buttons";
  EXPECT_EQ(Pixel(626, 450), 3) << "the panel's corner";
  InflightMap_SwitchView(1);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Pixel(495, 180), 3) << "the box in the briefing view";
  Leave(depth);
}

// The side panel's press-and-hold buttons are drawn for the view that has
// them (a border round each: its corner is no longer the picture's colour),
// and the picture comes back where a view has none.
TEST_F(InflightScreen, ThePanelsButtonsShowInTheViewsThatHaveThem) {
  const int depth = OpenOverAPlainPanel();
  ASSERT_NE(xcanvas_Get_Draw_Buffer(), nullptr);
  // The corners of "Up" (the damage view's "Sooner"), "Left" and "Zoom".
  const int up_x = 491 + 41, up_y = 95 + 170, left_x = 491 + 7, left_y = 95 + 193, zoom_x = 491 + 41, zoom_y = 95 + 257;
  const struct {
    const char* view;
    bool up, left, zoom;
  } kViews[3] = {{"map", true, true, true}, {"briefing", false, false, false}, {"damage", true, false, false}};
  for (const auto& view : kViews) {
    EXPECT_EQ(Pixel(up_x, up_y) != 3, view.up) << view.view << ": Up / Sooner";
    EXPECT_EQ(Pixel(left_x, left_y) != 3, view.left) << view.view << ": Left";
    EXPECT_EQ(Pixel(zoom_x, zoom_y) != 3, view.zoom) << view.view << ": Zoom";
    InflightMap_SwitchView(1);
    for (int i = 0; i < 3; ++i) Frame();
  }
  Leave(depth);
}

// The player's craft is drawn in the remap colour, 14, every pixel of its
// icon; the others in their own colours, selected or not.
TEST_F(InflightScreen, ThePlayersCraftIsDrawnInOneColour) {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 110; ++i) frames.push_back(DeltFromPicture(0, 0, {"99"}));
  VrfWriter vrf;
  vrf.Add("ANIM", "iconsg64", BuildAnim(frames));
  host_.PutFile(0, "Kestra Data/RESOURCE/inflight.vrf", vrf.Build());
  InflightFlight::Put(5, 1, 256 * (7 + 160), 0);  // 10 pixels right of the player at scale 16
  for (int selected : {0, 1}) {
    shellext_Open_Varnel_Scene(360);
    xerror_Clear_Varnel_Exit();
    const int depth = varnel_task_depth();
    InflightUI_Show(&shell_);
    g_inflightMapSelectedShipIndex = (int16_t)selected;
    for (int i = 0; i < 3; ++i) Frame();
    const uint8_t* pixels = xcanvas_Get_Draw_Buffer();
    ASSERT_NE(pixels, nullptr);
    const int width = xcanvas_Get_Draw_Width(), mid = 234 * width;
    EXPECT_EQ(pixels[mid + 235], 14) << "selected " << selected;
    EXPECT_EQ(pixels[mid + 236], 14) << "selected " << selected;
    EXPECT_EQ(pixels[mid + 245], 9) << "selected " << selected;
    Leave(depth);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The screen's music, over the films' recording host.

#include "game98/films/film_fixture.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"

namespace {

class InflightMusic : public FilmHost {
 protected:
  void SetUp() override {
    FilmHost::SetUp();
    PutSceneLibrary("inflight.vrf");
  }
  void TearDown() override {
    xsound_PurgeGmidSounds();
    g_inflightMapPreferencesInitialized = 0;
    FilmHost::TearDown();
  }
};

// "patrol" plays on at 95, kept, with the screen's user function in place
// of one it carried from elsewhere; that function leaves it alone here.
TEST_F(InflightMusic, ThePieceCarriesTheScreensOwnUserFunction) {
  SetPreferences(1, 0);
  PutMusicLibrary("ifmusic.vrf", {"patrol"});
  VarnelResFile* library = xres_Open_Resource(":Kestra Data\\RESOURCE\\ifmusic.vrf");
  ASSERT_NE(library, nullptr);
  VarnelSound* patrol = xsound_Res_Music(library, "patrol");
  xres_Close_Resource(library);
  ASSERT_NE(patrol, nullptr);
  static int s_stray;
  s_stray = 0;
  xsound_Set_Sound_User_Function(patrol, [](VarnelSound*, int32_t) { ++s_stray; });
  calls_.clear();
  Open(360, InflightUI_Show);
  EXPECT_EQ(xsound_Find_Gmid("patrol"), patrol) << "the loaded piece is taken";
  EXPECT_EQ(xsound_Get_Sound_User_Function(patrol), InflightUI_user_Music);
  EXPECT_NE(std::find(calls_.begin(), calls_.end(), "fade patrol 95 300"), calls_.end());
  calls_.clear();
  InflightUI_user_Music(patrol, 5);
  EXPECT_TRUE(calls_.empty());
  xerror_Set_Varnel_Exit(351);
  EXPECT_LT(RunToEnd(10), 10);
  EXPECT_EQ(xsound_Find_Gmid("patrol"), patrol) << "back to the flight, the music plays on";
  EXPECT_EQ(s_stray, 0);
}

}  // namespace
