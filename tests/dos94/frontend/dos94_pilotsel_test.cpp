#include "dos94/frontend/dos94_pilotsel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos_screen_fixture.h"
#include "game98/flight/mission/create.h"
#include "game98/frontend/launch_roster.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "support/dos_frontend_libraries.h"
#include "support/mission_file.h"
#include "support/pilot_files.h"
#include "varnel/task.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"

using namespace vantis_test;

namespace {

MissionGroup Group(uint16_t type, uint16_t craft, uint16_t player, uint16_t formation) {
  MissionGroup g;
  g.name = "G";
  g.craft_type = type;
  g.craft_count = craft;
  g.player = player;
  g.formation = formation;
  g.status = 3;
  return g;
}

class Dos94PilotSelectionTest : public DosScreenHost {
 protected:
  void SetUp() override {
    DosScreenHost::SetUp();
    PutScreenLibrary("pilot.vrf", DosPilotSelectionLibraryVrf());
    std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
    mission_ship_ = shipext_Get_Mission_Ship();
  }
  void TearDown() override {
    LaunchRoster_ParseMission(nullptr, 0);
    shipext_Set_Mission_Ship(mission_ship_);
    DosScreenHost::TearDown();
  }
  void Parse(std::vector<MissionGroup> groups) {
    MissionFile mission;
    mission.groups = std::move(groups);
    const std::vector<uint8_t> bytes = mission.Bytes();
    LaunchRoster_ParseMission(bytes.data(), bytes.size());
    Dos94_PilotSelection_ClampGroups();
  }
  // The room with ACE and `wingmen`, the mission's groups set as the
  // briefing leaves them.
  void OpenRoom(int scene, std::vector<MissionGroup> groups) {
    ASSERT_EQ(Open(scene, Dos94_PilotSelection), 1);
    Parse(std::move(groups));
    Dos94_PilotSelection_PlaceOwnPilot();
    Frames(2);
  }
  int16_t mission_ship_ = 0;
};

}  // namespace

// Captured and killed pilots stay off the roster; 15 listed pilots make two
// pages of 14; the player's own pilot is highlighted on its page; the page
// arrows wrap.
TEST_F(Dos94PilotSelectionTest, TheRosterListsTheAlivePilotsFourteenAPage) {
  for (int i = 0; i < 14; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "W%02d", i);
    PutPilot(name, PilotFileOf(0));
  }
  PutPilot("ACE", PilotFileOf(0, 2));
  PutPilot("HELD", PilotFileOf(1));
  PutPilot("FALLEN", PilotFileOf(2));
  OpenRoom(122, {});
  EXPECT_EQ(Dos94_PilotSelection_PageCount(), 2);
  for (int p = 0; Dos94_PilotSelection_Pilot(p); ++p) {
    EXPECT_STRNE(Dos94_PilotSelection_Pilot(p)->name, "HELD");
    EXPECT_STRNE(Dos94_PilotSelection_Pilot(p)->name, "FALLEN");
  }
  ASSERT_GE(Dos94_PilotSelection_Own(), 0);
  EXPECT_STREQ(Dos94_PilotSelection_Pilot(Dos94_PilotSelection_Own())->name, "ACE");
  EXPECT_EQ(Dos94_PilotSelection_Highlight(), Dos94_PilotSelection_Own());
  const int16_t page = Dos94_PilotSelection_Page();
  ClickAt(232, 186);  // next page
  EXPECT_EQ(Dos94_PilotSelection_Page(), (page + 1) % 2);
  ClickAt(232, 186);
  EXPECT_EQ(Dos94_PilotSelection_Page(), page);
  EXPECT_GT(Count(14, 82, 124, 239, 174), 0) << "the highlighted name in colour 14";
  // The keyboard grid starts on the mission; arrows walk the pointer.
  const struct {
    int key;
    int16_t cell;
  } steps[] = {{SHELL_KEY_LEFT, 30}, {SHELL_KEY_LEFT, 29}, {SHELL_KEY_UP, 25}, {SHELL_KEY_LEFT, 24}};
  for (const auto& step : steps) {
    Press(step.key);
    Frames(2);
    EXPECT_EQ(xio_Mouse_X(), g_dos94PilotSelNavX[step.cell]) << step.cell;
    EXPECT_EQ(xio_Mouse_Y(), g_dos94PilotSelNavY[step.cell]) << step.cell;
  }
  EXPECT_STREQ(Dos94_PilotSelection_SkillLabel(0xFFFF), "Top Ace");
  EXPECT_STREQ(Dos94_PilotSelection_SkillLabel(0xC000), "Ace");
  EXPECT_STREQ(Dos94_PilotSelection_SkillLabel(0x8000), "Veteran");
  EXPECT_STREQ(Dos94_PilotSelection_SkillLabel(0x4000), "Officer");
  EXPECT_STREQ(Dos94_PilotSelection_SkillLabel(0x3FFF), "Rookie");
}

// The mission file's formation, craft count and player craft are held to
// the screen's tables.
TEST_F(Dos94PilotSelectionTest, GroupFieldsAreClampedAtLoad) {
  Parse({Group(1, 3, 1, 12), Group(2, 9, 9, 4), Group(3, 2, 3, 9)});
  ASSERT_EQ(g_launchGroupCount, 3);
  EXPECT_EQ(g_launchGroupFormations[0], 8);
  EXPECT_EQ(g_launchGroupCraftCounts[1], 6);
  EXPECT_EQ(g_launchGroupPlayerCraftOrdinals[1], 0);
  EXPECT_EQ(g_launchGroupPlayerCraftOrdinals[2], 0);
  EXPECT_EQ(g_launchGroupFormations[2], 9);
}

// The player sits in the player's craft; a craft picked in the formation
// takes the pilot clicked next, a second click takes him out again, and
// "Enter Mission" fills the flight's pilot slots and opens the launch.
TEST_F(Dos94PilotSelectionTest, PilotsAreAssignedToCraftAndLaunched) {
  PutPilot("ACE", PilotFileOf(0));
  PutPilot("WING", PilotFileOf(0));
  OpenRoom(122, {Group(1, 3, 1, 3)});
  ASSERT_EQ(Dos94_PilotSelection_Own(), 0);
  EXPECT_EQ(g_launchCraftPilotTokens[0][0], 0);
  EXPECT_EQ(g_launchAssignedPilotCount, 1);
  // Formation 3: craft 0, 1 and 2 at x 0, 1, -1 (8 pixels each), centred in
  // the diagram at (145, 17)-(231, 88): craft 1's icon at (193, 50).
  ClickAt(195, 52);
  EXPECT_EQ(g_launchSelectedCraftIndex, 1);
  EXPECT_EQ(Dos94_PilotSelection_Highlight(), -1);
  Dos94_PilotSelection_ClickPilot(1);
  EXPECT_EQ(g_launchCraftPilotTokens[0][1], 1);
  EXPECT_EQ(g_launchAssignedPilotCount, 2);
  Dos94_PilotSelection_ClickPilot(1);
  EXPECT_EQ(g_launchCraftPilotTokens[0][1], LAUNCH_NO_PILOT) << "a second click takes him out";
  EXPECT_EQ(g_launchAssignedPilotCount, 1);
  Dos94_PilotSelection_ClickPilot(1);
  ClickAt(80 + 28, 127);  // the own pilot: the highlight goes there, the craft keeps its pilot
  EXPECT_EQ(g_launchCraftPilotTokens[0][1], 1);
  shipext_Set_Mission_Ship(0);
  ClickAt(290, 150);  // Enter Mission
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 283);
  EXPECT_STREQ(g_PilotSlotNames[0], "ACE");
  EXPECT_STREQ(g_PilotSlotNames[1], "WING");
  EXPECT_EQ(g_pilotSlotCraftIndices[1], 1);
  Leave();
  EXPECT_EQ(varnel_task_depth(), depth_);
}

// Before a historic-combat mission the craft and mission are written into
// the pilot's file first; without a file to write the screen stays.
TEST_F(Dos94PilotSelectionTest, CombatLaunchWritesTheSelectionOrStays) {
  PutPilot("ACE", PilotFileOf(0));
  OpenRoom(120, {Group(2, 1, 1, 0)});
  shipext_Set_Mission_Ship(2);
  EXPECT_EQ(Dos94_PilotSelection_Exit(1), 272);
  const std::string file = UserFile("ACE.PLT");
  ASSERT_EQ(file.size(), 1705u);
  EXPECT_EQ((uint8_t)file[158], (uint8_t)shipext_Get_Combat_Ship());
  EXPECT_EQ((uint8_t)file[159], (uint8_t)shipext_Get_Combat_Mission());
  ASSERT_EQ(std::remove(folders_.User("ACE.PLT").c_str()), 0);
  EXPECT_EQ(Dos94_PilotSelection_Exit(1), -1);
  EXPECT_EQ(UserFile("ACE.PLT"), "<absent>");
}

// The hot spots show their hints over the roster and leave on release.
TEST_F(Dos94PilotSelectionTest, HotSpotsLeadToTheBriefingTheLogAndTheMedals) {
  PutPilot("ACE", PilotFileOf(0));
  const struct {
    int scene;
    int16_t x, y;
    int exit;
  } cases[] = {{122, 30, 50, 112}, {120, 30, 50, 111}, {122, 30, 110, 128}, {120, 30, 110, 127},
               {122, 30, 150, 126}, {120, 30, 150, 125}};
  for (const auto& c : cases) {
    OpenRoom(c.scene, {});
    MoveTo(c.x, c.y);
    EXPECT_GT(Count(23, 78, 120, 243, 190), 5000) << "the hint's panel in place of the roster";
    EXPECT_EQ(Count(1, 78, 120, 243, 190), 0) << "the roster's panel is hidden";
    ClickAt(c.x, c.y);
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.exit) << c.scene << " " << c.y;
    Leave();
    EXPECT_EQ(varnel_task_depth(), depth_);
  }
}
