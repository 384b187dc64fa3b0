#include "dos94/frontend/dos94_register.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos_screen_fixture.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "support/dos_frontend_libraries.h"
#include "support/pilot_files.h"
#include "varnel/task.h"
#include "varnel/xbtnpush.h"
#include "varnel/xdialog.h"
#include "varnel/xerror.h"
#include "varnel/xinpattr.h"
#include "varnel/xio.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

class Dos94RegisterTest : public DosScreenHost {
 protected:
  void SetUp() override {
    DosScreenHost::SetUp();
    PutScreenLibrary("register.vrf", DosRegistrationLibraryVrf());
  }
  void OpenRoom(int scene = 26) { ASSERT_EQ(Open(scene, Dos94_Register), 1); }
  static bool Shown(VarnelInput* input) { return input && xinpattr_Is_Input_Visible(input); }
  std::vector<std::string> Listed() {
    std::vector<std::string> names;
    RegisterFastPilotRecord r;
    for (int n = 0; register_Index_To_Pilot_Record(n, &r); ++n) names.push_back(r.name);
    return names;
  }
};

constexpr int16_t kDoorX = 12, kDoorY = 160;

}  // namespace

// An empty name and a killed pilot are refused at the door, each with its
// message; a typed new name walks through it and becomes a new pilot file.
TEST_F(Dos94RegisterTest, TheDoorRefusesAndATypedNameBecomesANewPilot) {
  PutPilot("ALIVE", PilotFileOf(0, 1, 300));
  PutPilot("FALLEN", PilotFileOf(2));
  OpenRoom();
  EXPECT_EQ(xview_Get_View_Update_Function(), Dos94_register_end_View);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"ALIVE", "FALLEN"}));
  MoveTo(kDoorX, kDoorY);
  EXPECT_EQ(Dos94_register_Message(), 1) << "You MUST Register!";
  ClickAt(kDoorX, kDoorY);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  Type("fallen");
  EXPECT_STREQ(g_RegisterNameField, "FALLEN");
  EXPECT_EQ(g_RegisterActivePilot, 1);
  ClickAt(kDoorX, kDoorY);
  EXPECT_EQ(Dos94_register_Message(), 3) << "This Pilot is Dead!";
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  MoveTo(150, 130);
  EXPECT_EQ(Dos94_register_Message(), -1) << "the list again";
  Type(std::string(6, '\b') + "ace");
  EXPECT_EQ(g_RegisterActivePilot, -1);
  ClickAt(kDoorX, kDoorY);
  HostFrames(5);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 30);
  EXPECT_STREQ(g_RegisterShellPilot.name, "ACE");
  EXPECT_EQ(UserFile("ACE.PLT").size(), 1705u);
  Leave();
  EXPECT_EQ(varnel_task_depth(), depth_);
  EXPECT_EQ(g_RegisterPageSize, REGISTER_PAGE_SIZE) << "the 1998 page size is back";
}

// The name field takes eight letters, digits, '-' and '_', upper-cased;
// spaces and other punctuation are refused. Typing a listed name selects it.
TEST_F(Dos94RegisterTest, TheNameFieldTakesEightTypableCharacters) {
  char text[REGISTER_NAME_MAX + 1] = "";
  for (int key : {'a', 'B', '7', '-', '_', ' ', '.', '!', 'c', 'd', 'e', 'f', 'g'}) Dos94_register_Edit_Name(text, (uint16_t)key);
  EXPECT_STREQ(text, "AB7-_CDE");
  EXPECT_EQ(Dos94_register_Edit_Name(text, 8), 1);
  EXPECT_EQ(Dos94_register_Edit_Name(text, 0x5300), 1);
  EXPECT_STREQ(text, "AB7-_C");

  PutPilot("ZED", PilotFileOf(0));
  OpenRoom();
  Type("zed!");
  EXPECT_STREQ(g_RegisterNameField, "ZED");
  EXPECT_EQ(g_RegisterActivePilot, 0);
  Frames(20);
  EXPECT_GT(Count(47, 207, 93, 279, 194), 0) << "the panel shows the name";
  EXPECT_TRUE(Shown(Dos94_register_Button(2)) && Shown(Dos94_register_Button(3)) && Shown(Dos94_register_Button(4)));
}

// 21 pilots make two pages of 20 in two columns; the arrows wrap; a click
// picks a pilot; deleting one goes back to one page and keeps the typed
// name, and the door then makes a new pilot of it.
TEST_F(Dos94RegisterTest, TwentyOnePilotsMakeTwoPagesAndDeletingOneMakesOne) {
  for (int i = 0; i < 21; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%02d", i);
    PutPilot(name, PilotFileOf(0));
  }
  OpenRoom(28);
  EXPECT_EQ(g_RegisterPilotCount, 21);
  EXPECT_EQ(g_RegisterPageCount, 2);
  EXPECT_GT(Count(15, 111, 94, 148, 166), 0) << "the left column";
  EXPECT_GT(Count(15, 148, 94, 185, 166), 0) << "the right column";
  ClickAt(175, 176);  // next page
  EXPECT_EQ(g_RegisterCurrentPage, 1);
  EXPECT_EQ(g_RegisterPilotOffset, 20);
  EXPECT_EQ(Count(15, 148, 94, 185, 166), 0) << "one name on the second page";
  ClickAt(175, 176);  // wraps to the first
  EXPECT_EQ(g_RegisterCurrentPage, 0);
  ClickAt(115, 176);  // back wraps to the last
  EXPECT_EQ(g_RegisterCurrentPage, 1);
  ClickAt(120, 96);  // the only name of page 2
  EXPECT_STREQ(g_RegisterNameField, "P20");
  EXPECT_EQ(g_RegisterActivePilot, 20);
  EXPECT_GT(Count(14, 111, 94, 148, 102), 0) << "the selected name in colour 14";

  ClickAt(243, 191);  // Delete Pilot
  ASSERT_TRUE(xdialog_Is_Sub_Dialog_Pending() || xdialog_Is_Active_Dialog());
  ClickAt(99, 111);  // the dialog's Delete
  HostFrames(5);
  EXPECT_EQ(UserFile("P20.PLT"), "<absent>");
  EXPECT_EQ(g_RegisterPilotCount, 20);
  EXPECT_EQ(g_RegisterPageCount, 1);
  EXPECT_EQ(g_RegisterCurrentPage, 0);
  EXPECT_STREQ(g_RegisterNameField, "P20") << "the typed name stays";
  EXPECT_EQ(g_RegisterActivePilot, -1);
  ClickAt(kDoorX, kDoorY);
  HostFrames(5);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 30);
  EXPECT_EQ(UserFile("P20.PLT").size(), 1705u) << "a new pilot of that name";
}

// A delete that storage cannot carry out keeps the pilot on the list and
// says so over it.
TEST_F(Dos94RegisterTest, AFailedDeleteKeepsThePilot) {
  PutPilot("GONE", PilotFileOf(0));
  PutPilot("KEPT", PilotFileOf(0));
  OpenRoom(28);
  Type("gone");
  ASSERT_EQ(g_RegisterActivePilot, 0);
  ASSERT_EQ(std::remove(folders_.User("GONE.PLT").c_str()), 0);  // gone behind the room's back
  ClickAt(243, 191);
  ClickAt(99, 111);
  HostFrames(3);
  EXPECT_EQ(g_RegisterPilotCount, 2);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"GONE", "KEPT"}));
  EXPECT_EQ(Dos94_register_Message(), DOS94_REGISTER_DELETE_FAILED);
  EXPECT_GT(Count(4, 111, 94, 185, 166), 0) << "the failure in colour 4";
}

// A captured pilot is listed in colour 4, cannot pass the door, is offered
// "Modify Pilot" with Revive, and Revive makes the file an active pilot.
TEST_F(Dos94RegisterTest, ACapturedPilotIsRevived) {
  PutPilot("HELD", PilotFileOf(1, 2, 700));
  OpenRoom(28);
  EXPECT_GT(Count(4, 111, 94, 148, 102), 0);
  Type("held");
  ClickAt(kDoorX, kDoorY);
  EXPECT_EQ(Dos94_register_Message(), 2) << "This Pilot is Captured!";
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  ASSERT_NE(Dos94_register_Button(4), nullptr);
  const VarnelButton* button = xbtnpush_Get_Button(Dos94_register_Button(4));
  ASSERT_NE(button, nullptr);
  EXPECT_STREQ(xbtnpush_Get_Button_Label(Dos94_register_Button(4)), "Modify Pilot");
  ClickAt(243, 191);
  ClickAt(160, 111);  // Revive, shown for a captured pilot only
  HostFrames(3);
  const std::string file = UserFile("HELD.PLT");
  ASSERT_EQ(file.size(), 1705u);
  EXPECT_EQ(file[2], 0) << "alive again";
  RegisterFastPilotRecord entry;
  ASSERT_TRUE(register_Index_To_Pilot_Record(0, &entry));
  EXPECT_EQ(entry.status_rank & 0xff, 0);
  ClickAt(kDoorX, kDoorY);
  HostFrames(5);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 30);
}

// Log and Merits with a name that is not listed write its new pilot file
// and leave; a file of that name that did not list is kept and refused.
TEST_F(Dos94RegisterTest, LogAndMeritsMakeANewPilotButNeverOverAFile) {
  PutPilot("BROKEN", std::vector<uint8_t>(40, 9));
  OpenRoom(28);
  Type("broken");
  ClickAt(219, 179);  // Log
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  EXPECT_EQ(UserFile("BROKEN.PLT"), std::string(40, '\x09'));
  EXPECT_EQ(Dos94_register_Message(), REGISTER_DOOR_DAMAGED - 2) << "the file is damaged";
  Type(std::string(6, '\b') + "newbie");
  ClickAt(256, 179);  // Merits
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 130);
  EXPECT_EQ(UserFile("NEWBIE.PLT").size(), 1705u);
  EXPECT_STREQ(g_RegisterShellPilot.name, "NEWBIE");
}

// Arrow keys walk the grid: the pointer jumps to each cell's position.
TEST_F(Dos94RegisterTest, ArrowKeysMoveThePointerOverTheGrid) {
  OpenRoom(28);
  EXPECT_EQ(g_RegisterNavigationIndex, 54);
  const struct {
    int key;
    int16_t cell;
  } steps[] = {{SHELL_KEY_UP, 49}, {SHELL_KEY_LEFT, 48}, {SHELL_KEY_LEFT, 47}, {SHELL_KEY_DOWN, 52}, {SHELL_KEY_LEFT, 51}, {SHELL_KEY_LEFT, 50}};
  for (const auto& step : steps) {
    Press(step.key);
    Frames(2);
    EXPECT_EQ(g_RegisterNavigationIndex, step.cell);
    EXPECT_EQ(xio_Mouse_X(), g_dos94RegisterNavX[step.cell]) << step.cell;
    EXPECT_EQ(xio_Mouse_Y(), g_dos94RegisterNavY[step.cell]) << step.cell;
  }
}
