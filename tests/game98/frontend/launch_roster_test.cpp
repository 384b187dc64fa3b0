/*
 * Tests drive the launch roster through its global tables: a mission image is parsed into launch
 * groups, the local pilot takes the player's craft, and the pilot slots are then built from that
 * assignment. That order matters, since each step reads what the one before it left. The later
 * tests cover the pilot record instead, loading it from the user folder, committing the mission
 * choice and writing it back. They check both return values and file bytes, including cases where
 * the old file must survive.
 */
#include "game98/frontend/launch_roster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game98/flight/mission/create.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shipext.h"
#include "shell_fixture.h"
#include "support/mission_file.h"
#include "support/pilot_files.h"

using namespace vantis_test;

namespace {

// Status and formation are fixed at 3 and 2 so a test can recognise them in the parsed tables. The
// player argument is a craft number counted from one, and zero means the group has no player
// craft.
MissionGroup Group(const char* name, uint16_t type, uint16_t side, uint16_t craft, uint16_t player = 0) {
  MissionGroup g;
  g.name = name;
  g.craft_type = type;
  g.side_override = side;
  g.craft_count = craft;
  g.player = player;
  g.status = 3;
  g.formation = 2;
  return g;
}

// The roster code works on process-wide globals, so the fixture saves the ones it changes before
// each test and puts them back afterwards.
class LaunchRoster : public ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    saved_shell_ = g_RegisterShellPilot;
    saved_record_.reset(new KsPilotRecord(g_briefingPilotRecord));
    saved_register_.reset(new KsPilotRecord(g_RegisterPilotData));
    std::memset(&g_RegisterShellPilot, 0, sizeof g_RegisterShellPilot);
    std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
    g_RegisterShellPilot.rating = 77;
  }
  void TearDown() override {
    g_RegisterShellPilot = saved_shell_;
    g_briefingPilotRecord = *saved_record_;
    g_RegisterPilotData = *saved_register_;
    g_briefingMissionChoice = 0;
    // An empty mission is parsed and the slots rebuilt only after the globals are restored, so
    // groups and slots from this test do not carry into the next one.
    LaunchRoster_ParseMission(nullptr, 0);
    LaunchRoster_BuildLaunchPilotRoster();
    ShellHost::TearDown();
  }
  void Parse(const MissionFile& mission) {
    std::vector<uint8_t> bytes = mission.Bytes();
    LaunchRoster_ParseMission(bytes.data(), bytes.size());
  }
  // The marker text keeps a missing file distinct from an empty one, which lets a before-and-after
  // comparison also prove that no file was created.
  std::string UserFile(const std::string& name) {
    std::string bytes;
    return ReadHostFile(folders_.User(name), &bytes) ? bytes : "<absent>";
  }
  RegisterFastPilotRecord saved_shell_;
  std::unique_ptr<KsPilotRecord> saved_record_, saved_register_;
};

TEST_F(LaunchRoster, FlyableGroupsAreTypesOneToThreeOfSidesZeroAndOne) {
  MissionFile mission;
  // Blocked fails on side 2, Big on type 4 and Zero on type 0. Gold therefore has mission index 3
  // but launch index 1, which lets the checks below tell the two numberings apart.
  mission.groups = {Group("Red", 1, 0, 2), Group("Blocked", 1, 2, 2), Group("Big", 4, 0, 1),
                    Group("Gold", 3, 1, 3, 2), Group("Zero", 0, 0, 1)};
  Parse(mission);
  ASSERT_EQ(g_launchGroupCount, 2);
  EXPECT_STREQ(g_launchGroupNames[0], "Red");
  EXPECT_STREQ(g_launchGroupNames[1], "Gold");
  EXPECT_EQ(g_launchGroupMissionIndices[1], 3);
  EXPECT_EQ(g_launchGroupCraftTypes[1], 3);
  EXPECT_EQ(g_launchGroupCraftCounts[1], 3);
  EXPECT_EQ(g_launchGroupInitialStatus[1], 3);
  EXPECT_EQ(g_launchGroupFormations[1], 2);
  EXPECT_EQ(g_launchGroupPlayerCraftOrdinals[1], 2);
  // Parsing alone seats nobody; the token appears only after the assign step.
  EXPECT_EQ(g_launchCraftPilotTokens[0][0], LAUNCH_NO_PILOT);

  LaunchRoster_AssignLocalPilot();
  EXPECT_EQ(g_launchAssignedPilotCount, 1);
  EXPECT_EQ(g_launchSelectedGroupIndex, 1);
  // Gold's player number 2 counts from one, so it becomes craft index 1.
  EXPECT_EQ(g_launchSelectedCraftIndex, 1);
  EXPECT_EQ(g_launchCraftPilotTokens[1][1], g_localPilotAssignmentToken);
  LaunchRoster_BuildLaunchPilotRoster();
  EXPECT_STREQ(g_PilotSlotNames[0], "ACE");
  EXPECT_EQ(g_pilotSlotCraftIndices[0], 1);
  // The slot carries the group's index in the mission, 3, and not its launch index, 1.
  EXPECT_EQ(g_pilotSlotFlightGroupIndices[0], 3);
  EXPECT_EQ(g_pilotSlotSkillValues[0], 77);
  EXPECT_STREQ(g_PilotSlotNames[1], "");
}

TEST_F(LaunchRoster, NoPlayerCraftFillsNoSlot) {
  MissionFile mission;
  mission.groups = {Group("Red", 1, 0, 2, 0)};
  Parse(mission);
  g_launchAssignedPilotCount = 0;
  LaunchRoster_AssignLocalPilot();
  LaunchRoster_BuildLaunchPilotRoster();
  EXPECT_EQ(g_launchAssignedPilotCount, 0);
  EXPECT_STREQ(g_PilotSlotNames[0], "");
}

TEST_F(LaunchRoster, GroupCountsBeyondTheTablesAndShortFilesStayInBounds) {
  MissionFile mission;
  // Only the twentieth group has a player craft, and it lies past the sixteen the tables take.
  for (int g = 0; g < 20; ++g) mission.groups.push_back(Group("G", 1, 0, 1, g == 19 ? 1 : 0));
  Parse(mission);
  EXPECT_EQ(g_launchGroupCount, 16);  // the twentieth group is never read
  EXPECT_EQ(g_launchGroupMissionIndices[15], 15);

  mission.groups.resize(3);
  mission.group_count = 9000;  // claims more records than the file has
  std::vector<uint8_t> bytes = mission.Bytes();
  // Two of the three records stay whole, so the parse below must return 2 despite the claimed
  // 9000.
  bytes.resize(bytes.size() - 70);  // the last record cut short
  // Shrinking a vector keeps its capacity, so the bytes move to a block of exactly their size,
  // where a memory checker can catch a read past the end.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
  std::memcpy(exact.get(), bytes.data(), bytes.size());
  EXPECT_EQ(LaunchRoster_ParseMission(exact.get(), bytes.size()), 2);
  EXPECT_EQ(LaunchRoster_ParseMission(exact.get(), 100), 0);
  // A player craft number beyond six takes no token.
  mission.groups = {Group("Red", 1, 0, 6, 7)};
  mission.group_count = -1;
  Parse(mission);
  LaunchRoster_AssignLocalPilot();
  for (int c = 0; c < LAUNCH_CRAFT_PER_GROUP; ++c) EXPECT_EQ(g_launchCraftPilotTokens[0][c], LAUNCH_NO_PILOT);
}

TEST_F(LaunchRoster, LaunchWritesTwoCopiesWithTheCombatChoiceOrKeepsTheOldFile) {
  // The combat ship and mission settings are not covered by the fixture, so this test saves and
  // restores them itself.
  const int16_t ship = shipext_Get_Combat_Ship(), tour = shipext_Is_Combat_Ship_Tour();
  const int16_t combat_mission = shipext_Get_Combat_Mission();
  shipext_Set_Combat_Ship(2, 0);
  shipext_Set_Combat_Mission(5);
  const std::vector<uint8_t> file = PilotFileOf(0);
  ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(file.begin(), file.end())));
  ASSERT_EQ(LaunchRoster_LoadPilotRecord(nullptr, 0), 1);  // only a record read from the pilot's file is launched
  // Starting with text in the buffer shows that a successful launch empties the message.
  char message[160] = "x";
  // No mission file here: no groups, and the pilot file is still written.
  ASSERT_EQ(LaunchRoster_PrepareLaunchAndSavePilot(message, sizeof message), 1);
  EXPECT_STREQ(message, "");
  EXPECT_EQ(g_launchGroupCount, 0);
  std::string saved = UserFile("ACE.PLT");
  ASSERT_EQ(saved.size(), 3410u);
  // The 3410 bytes are two identical records of 1705, so checking offsets 158 and 159 in the first
  // covers the second too.
  EXPECT_EQ(saved.substr(0, 1705), saved.substr(1705));
  EXPECT_EQ(saved[158], 2);
  EXPECT_EQ(saved[159], 5);

  // A write that cannot complete: 0 with a message, the old file kept.
  ASSERT_TRUE(MakeHostDirectory(folders_.User("ACE.PLT.tmp")));
  // With mission 6 now chosen, a rewritten file would differ from the saved bytes, which hold 5.
  shipext_Set_Combat_Mission(6);
  EXPECT_EQ(LaunchRoster_PrepareLaunchAndSavePilot(message, sizeof message), 0);
  EXPECT_NE(std::string(message).find("ACE"), std::string::npos);
  EXPECT_EQ(UserFile("ACE.PLT"), saved);
  shipext_Set_Combat_Ship(ship, tour);
  shipext_Set_Combat_Mission(combat_mission);
}

TEST_F(LaunchRoster, PilotRecordReadWriteAndTheMissionChoice) {
  std::vector<uint8_t> file = PilotFileOf(0, 2, 100, 1);
  // Bytes 647 and 648 hold the values for choices 0 and 1. Committing choice 0 returns 4, and the
  // saved file then has that 4 at offset 642.
  file[647] = 4, file[648] = 9;
  ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(file.begin(), file.end())));
  // The fill pattern would expose a load that wrote into this second record.
  std::memset(&g_RegisterPilotData, 0x11, sizeof g_RegisterPilotData);
  ASSERT_EQ(LaunchRoster_LoadPilotRecord(nullptr, 0), 1);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&g_RegisterPilotData)[5], 0x11);  // left as it was
  g_briefingMissionChoice = 1;
  EXPECT_EQ(LaunchRoster_CommitMissionChoice(), 9);
  g_briefingMissionChoice = 0;
  EXPECT_EQ(LaunchRoster_CommitMissionChoice(), 4);
  ASSERT_EQ(LaunchRoster_WritePilotRecord(nullptr, 0), 1);
  const std::string saved = UserFile("ACE.PLT");
  // A plain write stores one record, where a launch stores two.
  ASSERT_EQ(saved.size(), 1705u);
  EXPECT_EQ(saved[642], 4);
  g_RegisterShellPilot.name[0] = '\0';
  EXPECT_EQ(LaunchRoster_LoadPilotRecord(nullptr, 0), 0);
  EXPECT_EQ(LaunchRoster_WritePilotRecord(nullptr, 0), 0);
}

// The room still holds the previous pilot's record when the current
// pilot's file does not read: the load leaves a new pilot's record in its
// place and says why, and neither write puts anything under the current
// pilot's name. A damaged file is kept byte for byte; a missing one is not
// created.
TEST_F(LaunchRoster, APilotWhoseFileDoesNotReadIsNeverLaunchedWithAnotherPilotsRecord) {
  const std::vector<uint8_t> alpha = PilotFileOf(0, 4, 250000, 3);
  ASSERT_TRUE(folders_.PutUser("ALPHA.PLT", std::string(alpha.begin(), alpha.end())));
  // One byte short of the 1705-byte record, which is enough for the load to call it damaged.
  const std::vector<uint8_t> damaged = PilotFileBytes(1704);
  ASSERT_TRUE(folders_.PutUser("BRAVO.PLT", std::string(damaged.begin(), damaged.end())));
  const struct {
    const char* name;
    const char* said;
  } cases[] = {{"BRAVO", "damaged"}, {"NOFILE", "missing"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ALPHA is loaded again on each pass, so there is always another pilot's record to displace.
    std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ALPHA");
    ASSERT_EQ(LaunchRoster_LoadPilotRecord(nullptr, 0), 1);
    ASSERT_EQ(g_briefingPilotRecord.points, 250000u);
    std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "%s", c.name);
    const std::string before = UserFile(std::string(c.name) + ".PLT");
    char message[160] = "";
    EXPECT_EQ(LaunchRoster_LoadPilotRecord(message, sizeof message), 0);
    EXPECT_NE(std::string(message).find(c.said), std::string::npos) << message;
    EXPECT_EQ(g_briefingPilotRecord.points, 0u) << "the previous pilot's record is gone";
    EXPECT_EQ(g_briefingPilotRecord.rank, 0);
    EXPECT_EQ(LaunchRoster_WritePilotRecord(nullptr, 0), 0);
    EXPECT_EQ(LaunchRoster_PrepareLaunchAndSavePilot(message, sizeof message), 0);
    EXPECT_NE(std::string(message).find(c.name), std::string::npos) << message;
    EXPECT_EQ(UserFile(std::string(c.name) + ".PLT"), before);
  }
  EXPECT_EQ(UserFile("ALPHA.PLT"), std::string(alpha.begin(), alpha.end()));
  EXPECT_TRUE(log_.Contains("BRAVO.PLT is damaged"));
}

}  // namespace
