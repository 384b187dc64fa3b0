/*
 * Checks how the shell leaves a flight, builds mission paths and names, keeps its menu selections
 * and reads or writes pilot files. The code under test works on global variables, so the fixture
 * copies the shell's exit state, the training craft and the pilot record before a test and puts
 * them back afterwards. The exit test feeds a table of scene, outcome, medal and film through one
 * call and compares both the returned scene and the globals left for later scenes. The pilot tests
 * compare whole files and records byte for byte.
 */
#include "game98/frontend/shipext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/world/flight.h"
#include "game98/world/pilot.h"
#include "port/config/config.h"
#include "shell_fixture.h"
#include "support/pilot_files.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

struct ShellState {
  uint16_t ship, outcome, tour_film, medal_scene, medal, post_award;
};
// The values are listed in the order of the struct's fields. All six have the same type, so a
// swapped pair would still compile and Restore would then write them to the wrong globals.
ShellState Snapshot() {
  return {g_shellMissionShip, g_shellMissionOutcome, g_pendingTourCutscene, g_pendingMedalScene, g_pendingMedalIndex,
          g_postAwardScene};
}
void Restore(const ShellState& s) {
  g_shellMissionShip = s.ship;
  g_shellMissionOutcome = s.outcome;
  g_pendingTourCutscene = s.tour_film;
  g_pendingMedalScene = s.medal_scene;
  g_pendingMedalIndex = s.medal;
  g_postAwardScene = s.post_award;
}

class Shipext : public ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    saved_ = Snapshot();
    saved_train_ = g_trainingSelectedShip;
    // The record is copied whole because the loading test fills all of it with 0x5A and the
    // reviving test changes fields in it.
    std::memcpy(&saved_record_, &g_RegisterPilotData, sizeof saved_record_);
  }
  void TearDown() override {
    Restore(saved_);
    g_trainingSelectedShip = saved_train_;
    std::memcpy(&g_RegisterPilotData, &saved_record_, sizeof saved_record_);
    ShellHost::TearDown();
  }
  // A file that cannot be read gives "<absent>", which keeps it apart from an empty file.
  std::string UserFile(const std::string& name) {
    std::string bytes;
    return ReadHostFile(folders_.User(name), &bytes) ? bytes : "<absent>";
  }
  ShellState saved_;
  uint16_t saved_train_ = 0;
  KsPilotRecord saved_record_;
};

}  // namespace

TEST_F(Shipext, MissionExitBySceneOutcomeMedalAndFilm) {
  // A film is shown before a medal. With outcome 3, medal 5 and film 0 the result is the film's
  // scene 190, while medal scene 240 and index 5 wait in the globals. Film 6 is the exception: the
  // same medal 5 is dropped, the index becomes 255 and the post-award scene is 29 instead of 117.
  const struct {
    const char* what;
    int scene, outcome, medal, film, ship;
    int result;
    int tour_film, medal_scene, medal_index, post_award;  // -1: not changed (70, 70, 1, 70 before)
  } cases[] = {
      {"in-flight map", 4, 10, 255, 255, 0, 360, -1, -1, -1, -1},
      {"in-flight 11", 3, 11, 255, 255, 0, 362, -1, -1, -1, -1},
      {"in-flight 12", 2, 12, 255, 255, 0, 361, -1, -1, -1, -1},
      {"in-flight 13", 4, 13, 255, 255, 0, 363, -1, -1, -1, -1},
      {"tour killed", 4, 0, 3, 2, 1, 230, -1, -1, -1, -1},
      {"tour captured", 4, 1, 255, 255, 3, 221, -1, -1, -1, -1},
      {"tour done, nothing owed", 4, 3, 255, 255, 1, 252, 117, 117, 255, 117},
      {"tour done, medal", 4, 3, 4, 255, 0, 240, 240, 240, 4, 117},
      {"rescued with a medal", 4, 2, 4, 255, 0, 220, 240, 240, 4, 117},
      {"tour done, film", 4, 3, 255, 2, 3, 180, 180, 117, 255, 117},
      {"tour done, film and medal", 4, 3, 5, 0, 0, 190, 190, 240, 5, 117},
      {"the last film of the third tour", 4, 3, 5, 6, 0, 170, 170, 117, 255, 29},
      {"rescued, film", 4, 2, 255, 7, 2, 220, 410, 117, 255, 117},
      {"unknown film index", 4, 3, 255, 40, 0, 251, 117, 117, 255, 117},
      {"unknown craft", 4, 3, 255, 255, 9, 251, 117, 117, 255, 117},
      {"replay to the film room", 350, 14, 255, 255, 0, 90, -1, -1, -1, -1},
      {"replay 16", 350, 16, 255, 255, 0, 90, -1, -1, -1, -1},
      {"replay to the concourse", 350, 15, 255, 255, 0, 30, -1, -1, -1, -1},
      {"resumed", 351, 3, 255, 255, 0, 30, -1, -1, -1, -1},
      {"historic combat lost", 3, 0, 255, 255, 1, 116, -1, -1, -1, -1},
      {"historic combat done", 3, 3, 255, 255, 3, 306, -1, -1, -1, -1},
      {"historic combat, unknown outcome", 3, 7, 255, 255, 1, 116, -1, -1, -1, -1},
      {"another scene", 5, 3, 255, 255, 0, 60, -1, -1, -1, -1},
      {"a scene above the flights", 352, 3, 255, 255, 0, 60, -1, -1, -1, -1},
  };
  for (const auto& c : cases) {
    // These start values appear nowhere among the table's expected changes, so a global that was
    // written by mistake shows up.
    g_pendingTourCutscene = g_pendingMedalScene = g_postAwardScene = 70;
    g_pendingMedalIndex = 1;
    g_shellMissionOutcome = 99;
    g_shellMissionShip = (uint16_t)c.ship;
    EXPECT_EQ(shipext_Mission_Exit((int16_t)c.scene, (int16_t)c.outcome, (int16_t)c.medal, (int16_t)c.film), c.result)
        << c.what;
    // Outcomes 10 to 13 leave the stored outcome at the marker 99. The others are stored one
    // higher, so 0 becomes 1 and 14 becomes 15.
    EXPECT_EQ(g_shellMissionOutcome, c.outcome >= 10 && c.outcome <= 13 ? 99 : c.outcome + 1) << c.what;
    EXPECT_EQ(g_pendingTourCutscene, c.tour_film < 0 ? 70 : c.tour_film) << c.what;
    EXPECT_EQ(g_pendingMedalScene, c.medal_scene < 0 ? 70 : c.medal_scene) << c.what;
    EXPECT_EQ(g_pendingMedalIndex, c.medal_index < 0 ? 1 : c.medal_index) << c.what;
    EXPECT_EQ(g_postAwardScene, c.post_award < 0 ? 70 : c.post_award) << c.what;
  }
  // Training always returns the selected craft's launch film.
  const int films[7] = {311, 312, 310, 313, 310, 310, 310};
  // Craft 4 to 6 share film 310 with craft 2. Outcomes 0 and 3 must agree; the table's scene 2 row
  // with outcome 12 goes to 361 instead.
  for (int ship = 0; ship < 7; ++ship) {
    g_trainingSelectedShip = (uint16_t)ship;
    for (int outcome : {0, 3}) EXPECT_EQ(shipext_Mission_Exit(2, (int16_t)outcome, 255, 255), films[ship]) << ship;
  }
}

TEST_F(Shipext, TheFlightExitReadsTheEndedFlight) {
  // The fixture does not save this state, so the test does. An ASSERT before the last line would
  // return early and skip the restore.
  const KsMissionRuntimeState saved = g_missionRuntimeState;
  g_missionRuntimeState.flightEndState = 3;
  g_missionRuntimeState.exitByte0 = 255;  // no medal
  g_missionRuntimeState.exitByte1 = 6;    // the tour film
  EXPECT_EQ(shipext_Flight_Exit(4), 170);
  g_missionRuntimeState = saved;
}

TEST_F(Shipext, MissionPathsAndNamesStayInTheirBuffers) {
  char path[32];
  ASSERT_EQ(shipext_Get_Mission_Path(path, sizeof path, "TOUR12", 1), 1);
  EXPECT_STREQ(path, ";mission\\TOUR12.ksi");
  ASSERT_EQ(shipext_Get_Mission_Path(path, sizeof path, "TOUR12", 0), 1);
  EXPECT_STREQ(path, ";mission\\TOUR12.brf");
  config_.WriteUser("version: 1\ngame:\n  classic_missions: 1\n");
  char message[1024] = "";
  ASSERT_EQ(KsConfig_Load(config_.vfs(), message, sizeof message), 1) << message;
  ASSERT_EQ(shipext_Get_Mission_Path(path, sizeof path, "HIST1", 1), 1);
  EXPECT_STREQ(path, ";classic\\HIST1.ksi");
  // The full path needs 23 characters and a terminator, more than the 16 bytes offered. The call
  // must fail with an empty string, not a shortened path.
  EXPECT_EQ(shipext_Get_Mission_Path(path, 16, "HISTORICAL", 1), 0);
  EXPECT_STREQ(path, "");

  // This has to stay longer than the name buffer, or the cut to its size less one is no longer
  // tested.
  const std::string longest(200, 'M');
  shipext_Set_Mission_Name(longest.c_str());
  EXPECT_EQ(std::string(g_shellMissionName), longest.substr(0, SHELL_MISSION_NAME_SIZE - 1));
  shipext_Set_Mission_Name(nullptr);
  EXPECT_STREQ(g_shellMissionName, "");
}

TEST_F(Shipext, SelectionsAndTheirReset) {
  // Each craft remembers its own mission: craft 2 still has 5 after craft 30, which has no slot
  // and reads 0, was selected in between.
  shipext_Set_Combat_Ship(2, 0);
  shipext_Set_Combat_Mission(5);
  shipext_Set_Combat_Ship(30, 1);  // past the cursors: nothing to keep
  shipext_Set_Combat_Mission(9);
  EXPECT_EQ(shipext_Get_Combat_Mission(), 0);
  shipext_Set_Combat_Ship(2, 0);
  EXPECT_EQ(shipext_Get_Combat_Mission(), 5);
  shipext_Set_Train_Ship(3);
  shipext_Set_Train_Level(4);
  EXPECT_EQ(shipext_ResetMissionSelections(), 0);
  EXPECT_EQ(shipext_Get_Train_Ship(), 0);
  EXPECT_EQ(shipext_Get_Train_Level(), 0);
  EXPECT_EQ(shipext_Get_Combat_Ship(), 0);
  EXPECT_EQ(shipext_Is_Combat_Ship_Tour(), 0);
  // Selecting craft 2 again shows that the reset also cleared its remembered mission, not just the
  // current selection.
  shipext_Set_Combat_Ship(2, 0);
  EXPECT_EQ(shipext_Get_Combat_Mission(), 0);
  EXPECT_EQ(shipext_IsTourAvailable(8), 0);
  EXPECT_EQ(shipext_IsShipAvailable(-1), 0);
}

TEST_F(Shipext, PilotFilesOfEveryAcceptedSizeLoad) {
  // Accepted sizes are one or two records of 1705 or 1706 bytes. So 3412 loads as twice 1706,
  // while 3411 fits neither form.
  const struct {
    size_t size;
    int loaded;
  } cases[] = {{1705, 1}, {3410, 1}, {1706, 1}, {3412, 1}, {1704, 0}, {3411, 0}, {0, 0}, {5000, 0}};
  const std::vector<uint8_t> first = PilotRecordPattern(0);
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = PilotFileBytes(c.size);
    ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(bytes.begin(), bytes.end())));
    // The fill shows that a refused file leaves the record in memory untouched and an accepted one
    // replaces all of it.
    std::memset(&g_RegisterPilotData, 0x5A, sizeof g_RegisterPilotData);
    EXPECT_EQ(shipext_Load_Pilot("ACE.PLT", 0), c.loaded) << c.size;
    const uint8_t* record = reinterpret_cast<const uint8_t*>(&g_RegisterPilotData);
    std::vector<uint8_t> got(record, record + KS_PILOT_RECORD_SIZE);
    EXPECT_EQ(got, c.loaded ? first : std::vector<uint8_t>(KS_PILOT_RECORD_SIZE, 0x5A)) << c.size;
  }
  EXPECT_EQ(shipext_Load_Pilot("NOBODY.PLT", 0), 0);
}

TEST_F(Shipext, RevivingWritesTheWholeRecordOrNothing) {
  std::vector<uint8_t> launch = PilotFileBytes(3410);
  ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(launch.begin(), launch.end())));
  ASSERT_EQ(shipext_Load_Pilot("ACE.PLT", 0), 1);
  g_RegisterPilotData.status = 2;
  g_RegisterPilotData.rank = 4;
  ASSERT_EQ(shipext_Revive_Pilot("ACE.PLT", 0), 1);
  std::string saved = UserFile("ACE.PLT");
  ASSERT_EQ(saved.size(), 1705u) << "one record after the flight, whatever the launch wrote";
  EXPECT_EQ(saved[2], 0);
  EXPECT_EQ(saved[3], 1);
  // Reviving changes the record in memory as well as the file, so the two must match.
  EXPECT_EQ(std::memcmp(saved.data(), &g_RegisterPilotData, 1705), 0);

  // The launch form: two copies.
  ASSERT_EQ(shipext_Save_Pilot("ACE.PLT", &g_RegisterPilotData, 2), 1);
  saved = UserFile("ACE.PLT");
  ASSERT_EQ(saved.size(), 3410u);
  EXPECT_EQ(saved.substr(0, 1705), saved.substr(1705));

  // A save that cannot complete keeps the old file as it was.
  ASSERT_TRUE(MakeHostDirectory(folders_.User("ACE.PLT.tmp")));
  g_RegisterPilotData.rank = 5;
  // Clearing the log first ties the message checked below to this failed save.
  log_.Clear();
  EXPECT_EQ(shipext_Revive_Pilot("ACE.PLT", 2), 0);
  // The old file holds two copies, so this also catches a file cut down to the single record that
  // reviving writes.
  EXPECT_EQ(UserFile("ACE.PLT"), saved);
  EXPECT_TRUE(log_.Contains("ACE.PLT could not be saved")) << "the failure names the file";
  // Names are confined to the user folder.
  for (const char* name : {"../ACE.PLT", "sub/ACE.PLT", "C:\\ACE.PLT", "/tmp/ACE.PLT"})
    EXPECT_EQ(shipext_Save_Pilot(name, &g_RegisterPilotData, 1), 0) << name;

  // A new pilot.
  ASSERT_EQ(shipext_Revive_Pilot("NEW.PLT", 1), 1);
  std::string fresh = UserFile("NEW.PLT");
  ASSERT_EQ(fresh.size(), 1705u);
  std::string expected(1705, '\0');
  // Bytes 743 to 750, one for each tour, hold 255 and the rest are zero. The other pilot's record
  // was in memory before the call, so the full comparison also proves that nothing of it is
  // carried over.
  for (int t = 0; t < 8; ++t) expected[743 + t] = '\xff';
  EXPECT_EQ(fresh, expected);
}
