#include "dos94/frontend/dos94_mainmenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos_screen_fixture.h"
#include "game98/frontend/mainmenu.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "support/dos_frontend_libraries.h"
#include "support/pilot_files.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

class Dos94MainMenuTest : public DosScreenHost {
 protected:
  void SetUp() override {
    DosScreenHost::SetUp();
    PutScreenLibrary("mainmenu.vrf", DosConcourseLibraryVrf());
    std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  }
  // A pilot whose current tour is `tour` with that tour's status `status`.
  void PutAce(uint8_t tour, uint8_t status) {
    std::vector<uint8_t> bytes = PilotFileOf(0, 0, 0, tour);
    if (tour < 8) bytes[735 + tour] = status;
    PutPilot("ACE", bytes);
  }
  void OpenHall() { ASSERT_EQ(Open(30, Dos94_MainMenu), 1); }
  // The caption shown now, read from the window: its id, or -1 when hidden.
  int CaptionShown() {
    VarnelActor* caption = Dos94_MainMenu_Caption();
    if (!caption || !xactor_Is_Actor_Visible(caption)) return -1;
    EXPECT_GT(Count(15, 140, 4, 180, 12), 0) << "the caption's text is drawn";
    return caption->user2;
  }
};

struct SpotCase {
  int16_t x, y;
  int id, exit;
  const char* caption;
};

}  // namespace

// With no tour under way there are six hot spots and the whole tour door
// is the desk's; each is captioned while the pointer rests on it and opens
// its door, a press alone does not leave, and a release leaves.
TEST_F(Dos94MainMenuTest, SixHotSpotsWithoutATourEachLeavingOnRelease) {
  PutAce(0, 0);
  const SpotCase cases[] = {{42, 51, 0, 40, "Pilot Proving Ground"}, {146, 57, 1, 50, "Historical Combat"},
                            {240, 55, 6, 70, "New Tour"},           {280, 55, 6, 70, "New Tour"},
                            {71, 121, 3, 95, "Tech Room"},          {227, 121, 4, 90, "Film Room"},
                            {295, 169, 5, 28, "Register"}};
  for (const SpotCase& c : cases) {
    SCOPED_TRACE(c.caption);
    OpenHall();
    Dos94MainMenuSpot spots[DOS94_MAINMENU_MAX_SPOTS];
    EXPECT_EQ(Dos94_MainMenu_Spots(spots), 6);
    MoveTo(c.x, c.y);
    EXPECT_EQ(CaptionShown(), c.id);
    char label[48];
    ASSERT_TRUE(mainmenu_Title_Label(c.id, label, sizeof label));
    EXPECT_STREQ(label, c.caption);
    if (c.id < 6) {
      EXPECT_GT(Dos94_MainMenu_Door(c.id)->state, 0) << "the door opens";
    }
    host_.mouse_buttons = 1;
    Frames(3);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), -1) << "a press alone stays";
    host_.mouse_buttons = 0;
    Frames(2);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.exit);
    if (c.exit == 90) {
      EXPECT_EQ(shipext_Get_Mission_Outcome(), 16);
    }
    Leave();
    EXPECT_EQ(varnel_task_depth(), depth_);
  }
}

// With a tour under way the tour door splits: the left 30 pixels go to the
// desk ("Change Tours"), the rest continues the tour with its numeral.
TEST_F(Dos94MainMenuTest, ATourUnderWaySplitsTheTourDoor) {
  PutAce(1, 1);
  const SpotCase cases[] = {{240, 55, 6, 70, "Change Tours"}, {275, 55, 2, 80, "Continue Tour II"}};
  for (const SpotCase& c : cases) {
    OpenHall();
    Dos94MainMenuSpot spots[DOS94_MAINMENU_MAX_SPOTS];
    EXPECT_EQ(Dos94_MainMenu_Spots(spots), 7);
    MoveTo(c.x, c.y);
    EXPECT_EQ(CaptionShown(), c.id);
    char label[48];
    mainmenu_Title_Label(c.id, label, sizeof label);
    EXPECT_STREQ(label, c.caption);
    ClickAt(c.x, c.y);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.exit);
    Leave();
  }
}

// A damaged current-tour byte is no tour (six hot spots); with every tour
// past status 1 the desk offers the cutscenes.
TEST_F(Dos94MainMenuTest, ABadTourByteIsNoTour) {
  std::vector<uint8_t> bytes = PilotFileOf(0, 0, 0, 9);
  for (int t = 0; t < 8; ++t) bytes[735 + t] = 3;
  PutPilot("ACE", bytes);
  OpenHall();
  Dos94MainMenuSpot spots[DOS94_MAINMENU_MAX_SPOTS];
  EXPECT_EQ(Dos94_MainMenu_Spots(spots), 6);
  char label[48];
  mainmenu_Title_Label(6, label, sizeof label);
  EXPECT_STREQ(label, "View TOD Cutscenes");
}

// Arrow keys move the pointer between the grid's cells; keys alone never
// choose a room, but Enter clicks where the pointer stands.
TEST_F(Dos94MainMenuTest, ArrowKeysMoveThePointerAndEnterClicks) {
  PutAce(0, 0);
  OpenHall();
  EXPECT_EQ(g_MainMenuFocus, 1);
  Press(SHELL_KEY_LEFT);
  Frames(2);
  EXPECT_EQ(g_MainMenuFocus, 0);
  EXPECT_EQ(xio_Mouse_X(), 34);
  EXPECT_EQ(xio_Mouse_Y(), 64);
  Press(SHELL_KEY_DOWN);
  Frames(2);
  EXPECT_EQ(g_MainMenuFocus, 4);
  EXPECT_EQ(xio_Mouse_X(), 71);
  EXPECT_EQ(xio_Mouse_Y(), 122);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  host_.keys.push_back(13);  // read by the view's own poll
  Frames(3);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 95);
}
