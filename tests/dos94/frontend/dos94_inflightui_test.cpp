#include "dos94/frontend/dos94_inflightui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos_screen_fixture.h"
#include "game98/frontend/inflight_flight.h"
#include "game98/frontend/inflight_map.h"
#include "game98/world/flightobj.h"
#include "support/dos_frontend_libraries.h"
#include "varnel/task.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"

using namespace vantis_test;

namespace {

// The pointer helpers of the screen's tests: presses and drags with either
// button, through the host.
class Dos94InflightTest : public DosScreenHost {
 protected:
  void SetUp() override {
    DosScreenHost::SetUp();
    PutScreenLibrary("inflight.vrf", DosInflightLibraryVrf());
    // The suspended flight's craft are written into its own tables; the
    // player's slot and systems are the player's flight state.
    flight_.reset(new InflightFlight);
    // The player in slot 0, every system whole, repairs in their own order.
    saved_player_ = g_playerFlightState;
    g_playerFlightState = {};
    for (int i = 0; i < INFLIGHT_SUBSYSTEMS; ++i) {
      g_playerFlightState.subsystemHealth[i] = 100;
      g_playerFlightState.repairOrder[i] = (uint8_t)i;
    }
    for (int i = 0; i < INFLIGHT_SUBSYSTEMS; ++i) g_inflightRepairOrder[i] = (uint8_t)i;
    g_inflightMapPreferencesInitialized = 0;
  }
  void TearDown() override {
    varnel_task_clear_all();
    flight_.reset();
    g_playerFlightState = saved_player_;
    g_inflightMapPreferencesInitialized = 0;
    g_inflightViewMode = 0;
    DosScreenHost::TearDown();
  }
  static void Put(int slot, uint8_t icon_type, int32_t map_x, uint8_t group, uint16_t distance = 0) {
    InflightFlight::Put(slot, icon_type, map_x * 256, 0, group).identified = 1;
    InflightFlight::Report(slot, distance, 0);
  }
  // Presses a button at a point, moves while holding it, lets it go.
  void Drag(int16_t x, int16_t y, int16_t to_x, int16_t to_y, uint8_t buttons = 1) {
    MoveTo(x, y);
    host_.mouse_buttons = buttons;
    Frames(3);
    MoveTo(to_x, to_y);
    host_.mouse_buttons = 0;
    Frames(3);
  }
  // A short click with the given buttons (2: the right one).
  void ClickWith(int16_t x, int16_t y, uint8_t buttons) {
    MoveTo(x, y);
    host_.mouse_buttons = buttons;
    for (int i = 0; i < 20 && !xio_Any_Button(); ++i) HostFrames(1);
    host_.mouse_buttons = 0;
    for (int i = 0; i < 20 && !xio_Any_Button_Release(); ++i) HostFrames(1);
    Frames(2);
  }
  std::unique_ptr<InflightFlight> flight_;
  KsPlayerFlightState saved_player_ = {};
};

}  // namespace

// The texts and tables of the screen: the distance with two digits of
// hundredths, the repair time, the map icon frames and the repair rows.
TEST(Dos94InflightTexts, DistanceTimeIconsAndRows) {
  char text[32];
  Dos94_InflightUI_DistanceText(1205, text, sizeof text);
  EXPECT_STREQ(text, "DIS:\x02" "12\x01.\x02" "05");
  Dos94_InflightUI_DistanceText(1234, text, sizeof text);
  EXPECT_STREQ(text, "DIS:\x02" "12\x01.\x02" "34");
  Dos94_InflightUI_RepairTimeText(0, text, sizeof text);
  EXPECT_STREQ(text, "Done");
  Dos94_InflightUI_RepairTimeText(305, text, sizeof text);
  EXPECT_STREQ(text, "3:05");
  Dos94_InflightUI_RepairTimeText(1230, text, sizeof text);
  EXPECT_STREQ(text, "12:30");
  const struct {
    int type, group, scale, frame;
  } icons[] = {{3, 0, 16, 2 + 108}, {3, 1, 16, 2 + 25}, {3, 2, 31, 2 + 25}, {3, 0, 32, 2},
               {30, 1, 64, 24},     {26, 0, 4, 24 + 108}, {0, 0, 16, -1}};
  for (const auto& c : icons)
    EXPECT_EQ(Dos94_InflightUI_IconFrame(c.type, c.group, c.scale), c.frame) << c.type << " " << c.scale;
  const struct {
    int y, press, held;
  } rows[] = {{0, -1, 0}, {4, -1, 0}, {15, -1, 0}, {16, 0, 0}, {27, 0, 0}, {28, 1, 1},
              {111, 7, 7}, {112, -1, 7}, {200, -1, 7}};
  for (const auto& r : rows) {
    EXPECT_EQ(Dos94_InflightUI_RepairRowAt(r.y), r.press) << r.y;
    EXPECT_EQ(Dos94_InflightUI_RepairDragTarget(r.y), r.held) << r.y;
  }
}

// The map: the player's craft selected and centred on opening; a press on
// another craft selects it and shows its details, a press where no craft
// is near clears both; the arrows pan by 512 / scale + 1 and zoom moves one
// level in with the left button and out with the right; the zoom and
// centre survive to the next opening, the selection does not.
TEST_F(Dos94InflightTest, MapSelectionPanAndZoom) {
  Put(0, 1, 0, 0);
  Put(1, 9, 1000, 1, 1205);
  ASSERT_EQ(Open(360, Dos94_InflightUI_Show), 1);
  EXPECT_EQ(g_inflightViewMode, 0);
  EXPECT_EQ(g_inflightMapZoomLevel, 10);
  EXPECT_EQ(g_inflightMapShipCount, 2);
  EXPECT_EQ(g_inflightMapSelectedShipIndex, 0);
  EXPECT_GT(Count(8, 225, 0, 320, 28), 0) << "the background";
  EXPECT_GT(Count(15, 63, 1, 193, 17), 0) << "the view's title";
  // At scale 16, 1,000 map units lie 62 pixels right of the centre.
  ClickAt(118 + 62, 98);
  EXPECT_EQ(g_inflightMapSelectedShipIndex, 1);
  EXPECT_EQ(g_inflightShipDetailsIndexPlusOne, 2);
  EXPECT_GT(Count(54, 244, 39, 317, 86), 0) << "the details box's distance";
  ClickAt(40, 150);
  EXPECT_EQ(g_inflightMapSelectedShipIndex, -1);
  EXPECT_EQ(g_inflightShipDetailsIndexPlusOne, 0);
  EXPECT_EQ(Count(54, 244, 39, 317, 86), 0) << "no details";

  const int16_t scale = g_inflightMapScaleY;
  ClickAt(280, 105);  // "Up"
  EXPECT_EQ(g_inflightMapCenterY, -(512 / scale + 1));
  ClickAt(300, 161);  // "Zoom"
  EXPECT_EQ(g_inflightMapZoomLevel, 11);
  EXPECT_EQ(g_inflightMapScaleX, g_inflightMapZoomScales[11]);
  ClickWith(300, 161, 2);
  ClickWith(300, 161, 2);
  EXPECT_EQ(g_inflightMapZoomLevel, 9) << "out with the right button";
  // A press of the right button recentres the map on the point under it.
  const int32_t centre_x = g_inflightMapCenterX;
  ClickWith(118 + 28, 98, 2);
  EXPECT_EQ(g_inflightMapCenterX, centre_x + 28 * 256 / g_inflightMapScaleX);
  // Held, "Up" goes on panning from the fourth held frame.
  const int32_t centre = g_inflightMapCenterY;
  Drag(280, 105, 280, 106);
  EXPECT_LT(g_inflightMapCenterY, centre - (512 / g_inflightMapScaleY + 1));
  ClickAt(287, 192);  // "Exit"
  EXPECT_EQ(xerror_Get_Varnel_Exit(), DOS94_INFLIGHT_EXIT_SCENE);
  Leave();
  EXPECT_EQ(varnel_task_depth(), depth_);

  ASSERT_EQ(Open(360, Dos94_InflightUI_Show), 1);
  EXPECT_EQ(g_inflightMapZoomLevel, 9) << "kept from the last opening";
  EXPECT_EQ(g_inflightMapSelectedShipIndex, 0) << "the player's craft again";
  Leave();
}

// Damage control: dragging the first entry below the list's last row moves
// it to row 7 and shifts the others up; "Sooner" moves the selection back
// one place; the views step round through the arrows, and a mission without
// a briefing says so.
TEST_F(Dos94InflightTest, RepairDragAndViews) {
  Put(0, 1, 0, 0);
  g_playerFlightState.repairTimers[3] = 250;
  ASSERT_EQ(Open(362, Dos94_InflightUI_Show), 1);
  EXPECT_EQ(g_inflightViewMode, 2);
  EXPECT_EQ(g_inflightRepairOrder[0], 3) << "pending repairs first";
  const uint8_t before[INFLIGHT_SUBSYSTEMS] = {3, 0, 1, 2, 4, 5, 6, 7};
  ASSERT_EQ(std::memcmp(g_inflightRepairOrder, before, sizeof before), 0);
  Drag(100, 29 + 20, 100, 29 + 130);
  const uint8_t dragged[INFLIGHT_SUBSYSTEMS] = {0, 1, 2, 4, 5, 6, 7, 3};
  EXPECT_EQ(std::memcmp(g_inflightRepairOrder, dragged, sizeof dragged), 0);
  EXPECT_EQ(g_inflightRepairSelectionIndex, 7);
  EXPECT_EQ(g_inflightRepairDragActive, 0);
  ClickAt(280, 147);  // "Sooner"
  EXPECT_EQ(g_inflightRepairOrder[6], 3);
  EXPECT_EQ(g_inflightRepairSelectionIndex, 6);
  EXPECT_GT(Count(28, 12, 29, 224, 167), 0) << "the selection's bar";
  ClickAt(203, 9);  // next view
  EXPECT_EQ(g_inflightViewMode, 0);
  ClickAt(203, 9);
  EXPECT_EQ(g_inflightViewMode, 1);
  ClickAt(53, 9);  // previous view
  ClickAt(53, 9);
  EXPECT_EQ(g_inflightViewMode, 2);
  Leave();

  ASSERT_EQ(Open(361, Dos94_InflightUI_Show), 1);
  char label[64];
  InflightMap_SelectionLabel(label, sizeof label);
  EXPECT_STREQ(label, "No Briefing");
  EXPECT_GT(Count(15, 63, 181, 193, 197), 0) << "the label at the bottom";
  Leave();
}
