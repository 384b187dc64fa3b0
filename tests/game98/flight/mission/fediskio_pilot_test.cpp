// The pilot record's update after a flight, over storage and the flight's
// own roster, runtime record and craft records.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "game98/flight/mission/create.h"
#include "game98/flight/mission/fediskio_pilot.h"
#include "game98/flight/mission/mission.h"
#include "game98/flight/storage_folders.h"
#include "game98/frontend/pilot_file.h"
#include "game98/frontend/shipext.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "ostrel/platform/core.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/pilot_record.h"
#include "port/run/run.h"
#include "support/flight_types_stand_in.h"
#include "support/full_disk.h"
#include "support/ostrel_fixture.h"
#include "support/pilot_files.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

// The player flies object 7 from roster slot 2, a wingman object 9 from slot 5.
constexpr uint16_t kPlayer = 7, kWingman = 9;

// What the flight keeps that the update reads: saved when made, put back
// when it goes.
class FlightState {
 public:
  FlightState() {
    for (const Place& p : kPlaces) bytes_.insert(bytes_.end(), (uint8_t*)p.at, (uint8_t*)p.at + p.size);
  }
  ~FlightState() {
    size_t at = 0;
    for (const Place& p : kPlaces) std::memcpy(p.at, bytes_.data() + at, p.size), at += p.size;
  }

 private:
  struct Place {
    void* at;
    size_t size;
  };
  static inline const Place kPlaces[] = {
      {g_PilotObjectRefs, sizeof g_PilotObjectRefs},
      {g_PilotSlotNames, sizeof g_PilotSlotNames},
      {g_objectTable, sizeof g_objectTable},
      {g_craftTable, sizeof g_craftTable},
      {&g_playerFlightState, sizeof g_playerFlightState},
      {&g_missionRuntimeState, sizeof g_missionRuntimeState},
      {&g_flightDisplaySurfaceMode, sizeof g_flightDisplaySurfaceMode},
      {&g_replayviewmode, sizeof g_replayviewmode},
      {&g_missionCheatOptionsUsed, sizeof g_missionCheatOptionsUsed},
      {&g_grimholdSurfaceModeActive, sizeof g_grimholdSurfaceModeActive},
  };
  std::vector<uint8_t> bytes_;
};

// A craft in `slot` with its craft record, which destroyed three static objects.
void Craft(uint16_t slot) {
  g_objectTable[slot] = {};
  g_craftTable[slot] = {};
  g_objectTable[slot].type = 1;
  g_objectTable[slot].state = &g_craftTable[slot];
  g_craftTable[slot].killsNoObject[0] = 3;
}

// A pilot on the first tour, flying its third operation, as a file of one
// record or of the two a launch writes.
std::string Pilot(size_t size = 1705) {
  KsPilotRecord r;
  KsPilotRecord_New(&r);
  r.tour_operation = 2;
  r.tour_mission = 2;
  r.operation_first = 2;
  r.operation_second = 255;
  r.tour_status[0] = 1;
  std::vector<uint8_t> bytes = PilotFileBytes(&r, size);
  return std::string(bytes.begin(), bytes.end());
}

class PilotUpdate : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override {
    ResetOstrelState();
    ASSERT_TRUE(folders_.ok());
    saved_.emplace();
    // The launch roster: the player and a wingman; a completed tour mission
    // the pilots returned from, flown on the flight display.
    std::memset(g_PilotObjectRefs, 255, sizeof g_PilotObjectRefs);
    std::memset(g_PilotSlotNames, 0, sizeof g_PilotSlotNames);
    g_PilotObjectRefs[2] = kPlayer;
    g_PilotObjectRefs[5] = kWingman;
    std::snprintf(g_PilotSlotNames[2], sizeof g_PilotSlotNames[2], "ACE");
    std::snprintf(g_PilotSlotNames[5], sizeof g_PilotSlotNames[5], "WINGMAN");
    Craft(kPlayer);
    Craft(kWingman);
    g_playerFlightState.slot = kPlayer;
    g_playerFlightState.object = &g_objectTable[kPlayer];
    g_missionRuntimeState = {};
    g_missionRuntimeState.flightKind = 3;
    g_missionRuntimeState.flightEndState = 3;
    g_missionRuntimeState.missionComplete = 1;
    g_missionCheatOptionsUsed = 0;
    g_grimholdSurfaceModeActive = 0;
    g_flightDisplaySurfaceMode = 1;
    g_replayviewmode = 0;
    // The flight's news starts empty in the runtime state, which the update
    // reads and tells the debriefing through.
    const PilotNews none = {0, 0, 0, 0, 255};
    Mission_WriteNews(&none);
    ASSERT_TRUE(folders_.PutUser("ACE.PLT", Pilot(3410)));
    ASSERT_TRUE(folders_.PutUser("WINGMAN.PLT", Pilot()));
  }
  void TearDown() override {
    for (const char* name : {"ACE.PLT", "WINGMAN.PLT", "NEW.PLT"}) KsPilotRecord_ForgetUnsaved(name);
    saved_.reset();
    ResetOstrelState();
  }
  std::string User(const std::string& name) {
    std::string bytes;
    return ReadHostFile(folders_.User(name), &bytes) ? bytes : "<absent>";
  }
  static PilotNews News() {
    PilotNews news = {};
    Mission_ReadNews(&news);
    return news;
  }
  KsPilotRecord Saved(const std::string& name) {
    KsPilotRecord r;
    std::string bytes = User(name);
    EXPECT_EQ(bytes.size(), sizeof r) << name;
    std::memcpy(&r, bytes.data(), std::min(bytes.size(), sizeof r));
    return r;
  }

  StorageFolders folders_;
  MessageBoxRecorder boxes_;
  LogCapture log_;
  std::optional<FlightState> saved_;
};

}  // namespace

TEST_F(PilotUpdate, ACompletedTourMissionReachesThePilotFileOnce) {
  EXPECT_EQ(fediskio_pilotobject(2), 7);
  ASSERT_EQ(fediskio_updatepilotrecord(7, 0, 0), 1);
  KsPilotRecord r = Saved("ACE.PLT");  // one record, though the launch wrote two
  // 3 static objects: 150, and 1,500 for the completed mission.
  EXPECT_EQ(+r.points, 1650u);
  EXPECT_EQ(+r.victories, 3);
  EXPECT_EQ(+r.tour_operation, 3);
  EXPECT_EQ(+r.tour_best[0][2], 1650u);
  EXPECT_EQ(News().mission_score, 1650u);
  EXPECT_EQ(fediskio_pilotobject(2), 255);
  EXPECT_EQ(fediskio_updatepilotrecord(7, 0, 0), 0) << "each slot once a flight";
  // A wingman's file takes the tallies but no tour progress.
  ASSERT_EQ(fediskio_updatepilotrecord(9, 2, 1), 1);
  r = Saved("WINGMAN.PLT");
  EXPECT_EQ(+r.status, 2);
  EXPECT_EQ(+r.craft_lost, 1);
  EXPECT_EQ(+r.points, 0u) << "lost craft: 150 + 1,500 - 5,000 is 0";
  EXPECT_EQ(+r.tour_operation, 2);
}

// A pilot's record reads the flight it flew: the course or mission, how it
// ended, its craft's tallies, and the mission's counts by category from the
// array that goes with the player's side; an object without a craft record
// brings the flight without tallies, and a slot past the table nothing.
TEST_F(PilotUpdate, ThePilotsFlightIsReadFromTheMissionAndItsCraft) {
  KsMissionRuntimeState& r = g_missionRuntimeState;
  r = {};
  r.courseActive = 1, r.courseCraft = 2, r.courseLevel = 4, r.courseScore = 1234;
  r.flightKind = 3, r.flightEndState = 2, r.missionComplete = 1;
  for (int i = 0; i < 24; ++i) r.categoryTallies[i] = (uint8_t)(100 + i), r.tallyBlocks[i] = (uint8_t)(i + 1);
  g_missionCheatOptionsUsed = 3;
  g_grimholdSurfaceModeActive = 1;
  g_objectTable[kPlayer].iff = 1;
  KsCraftState& c = g_craftTable[kPlayer];
  c.laserShotsFired = 40, c.statLaser[0] = 12, c.statLaser[1] = 3;
  c.warheadsFired = 4, c.statWarhead[0] = 2, c.statWarhead[1] = 1;
  c.killsByCategory[7] = 6;
  c.killsNoObject[0] = 9, c.killsNoObject[1] = 8;

  FediskioFlightState flight = {};
  ASSERT_EQ(fediskio_readflight(kPlayer, &flight), 1);
  EXPECT_EQ(flight.course_mode, 1);
  EXPECT_EQ(flight.course_craft, 2);
  EXPECT_EQ(flight.course_level, 4);
  EXPECT_EQ(flight.mission_score, 1234u);
  EXPECT_EQ(flight.mission_kind, 3);
  EXPECT_EQ(flight.fate, 2);
  EXPECT_EQ(flight.outcome, 1);
  EXPECT_EQ(flight.surface_mode, 1);
  EXPECT_EQ(flight.cheats_used, 1);
  EXPECT_EQ(flight.player, 1);
  const PilotTallies& t = flight.tallies;
  EXPECT_EQ(t.lasers_fired, 40);
  EXPECT_EQ(t.laser_hits, 12);
  EXPECT_EQ(t.laser_surface_hits, 3);
  EXPECT_EQ(t.warheads_fired, 4);
  EXPECT_EQ(t.warhead_hits, 2);
  EXPECT_EQ(t.warhead_surface_hits, 1);
  EXPECT_EQ(t.kills[7], 6);
  EXPECT_EQ(t.static_destroyed, 9);
  EXPECT_EQ(t.surface_destroyed, 8);
  EXPECT_EQ(t.counts[3], 103) << "a player of side 1 counts the first array";
  g_objectTable[kPlayer].iff = 0;
  ASSERT_EQ(fediskio_readflight(kPlayer, &flight), 1);
  EXPECT_EQ(flight.tallies.counts[3], 4) << "a player of side 0 counts the second array";

  // Another pilot's object whose craft record is gone.
  g_objectTable[6] = {};
  ASSERT_EQ(fediskio_readflight(6, &flight), 1);
  EXPECT_EQ(flight.player, 0);
  EXPECT_EQ(flight.tallies.lasers_fired, 0);
  EXPECT_EQ(flight.tallies.counts[3], 4);
  EXPECT_EQ(fediskio_readflight(FLIGHTOBJ_SLOTS, &flight), 0);
}

// A pilot's record takes the flight only while the flight display is up
// (the high byte of the display switch is another screen's) and the flight
// is flown rather than viewed from a recording; an object no roster slot
// flies takes nothing.
TEST_F(PilotUpdate, NothingHappensDuringAReplayOffTheFlightDisplayOrForAnUnknownObject) {
  const std::string before = User("ACE.PLT");
  const struct {
    uint16_t display, replay;
  } refused[] = {{0, 0}, {0x0100, 0}, {1, 1}, {0x0101, 1}};
  for (const auto& c : refused) {
    g_flightDisplaySurfaceMode = c.display;
    g_replayviewmode = c.replay;
    EXPECT_EQ(fediskio_updatepilotrecord(kPlayer, 0, 0), 0) << "display " << c.display << " replay " << c.replay;
  }
  g_flightDisplaySurfaceMode = 0x0101;
  g_replayviewmode = 0;
  EXPECT_EQ(fediskio_updatepilotrecord(8, 0, 0), 0);
  EXPECT_EQ(User("ACE.PLT"), before);
  EXPECT_EQ(fediskio_pilotobject(2), kPlayer);
  EXPECT_EQ(fediskio_pilotobject(CREATE_ROSTER), 255) << "past the roster";
  EXPECT_EQ(fediskio_updatepilotrecord(kPlayer, 0, 0), 1) << "the flight display up beside another screen";
  EXPECT_EQ(+Saved("ACE.PLT").points, 1650u);
}

TEST_F(PilotUpdate, AfterCheatsOnlyThePlayersFileIsKept) {
  g_missionCheatOptionsUsed = 3;  // bit 0: cheats were used
  const std::string before = User("ACE.PLT");
  EXPECT_EQ(fediskio_updatepilotrecord(7, 0, 0), 1);
  EXPECT_EQ(User("ACE.PLT"), before);
  EXPECT_EQ(fediskio_pilotobject(2), 255);
  EXPECT_EQ(fediskio_updatepilotrecord(9, 0, 0), 1);
  EXPECT_EQ(Saved("WINGMAN.PLT").points, 1650u);
}

// A file whose own indexes point past the tables is left alone and the
// slot stays assigned; the reason is logged.
TEST_F(PilotUpdate, AnOutOfRangeFileIsSkippedAndLogged) {
  std::string damaged = Pilot();
  damaged[640] = 9;  // tour 10
  ASSERT_TRUE(folders_.PutUser("ACE.PLT", damaged));
  EXPECT_EQ(fediskio_updatepilotrecord(7, 0, 0), 0);
  EXPECT_EQ(User("ACE.PLT"), damaged);
  EXPECT_EQ(fediskio_pilotobject(2), 7);
  EXPECT_TRUE(log_.Contains("ACE.PLT: Pilot record not updated: tour 9 is out of range"));
  EXPECT_EQ(News().mission_score, 0u);
}

using vantis_test::FullDisk;

// A save that fails after the flight (the disk full; a folder in its way)
// keeps the old file whole and the run going, with a box that names the
// file and says what failed and why. The flight's result stays in memory:
// the front end reads it in place of the file, the next flight adds to it,
// and the next save writes it.
TEST_F(PilotUpdate, AFailedSaveKeepsTheOldFileAndTheFlightsResult) {
  struct Case {
    const char* name;
    bool full;  // else a folder stands where the temporary file goes
    const char* reason;
  };
  const Case cases[] = {{"disk full", true, "File too large"}, {"blocked", false, "Is a directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(folders_.PutUser("ACE.PLT", Pilot(3410)));
    std::memset(g_PilotObjectRefs, 255, sizeof g_PilotObjectRefs);
    g_PilotObjectRefs[2] = kPlayer;
    KsRun_Begin();
    const size_t boxes = boxes_.boxes().size();
    const std::string before = User("ACE.PLT");
    const std::string temporary = folders_.User("ACE.PLT.tmp");
    if (!c.full) {
      ASSERT_TRUE(MakeHostDirectory(temporary));
    }
    {
      std::optional<FullDisk> full;
      if (c.full) full.emplace(1000);  // less than a pilot record
      EXPECT_EQ(fediskio_updatepilotrecord(7, 0, 0), 1);
    }
    EXPECT_EQ(User("ACE.PLT"), before);
    EXPECT_FALSE(Ostrel_FatalErrorRequested());
    EXPECT_EQ(KsRun_ExitCode(), 0);
    ASSERT_EQ(boxes_.boxes().size(), boxes + 1);
    const std::string& text = boxes_.boxes().back().text;
    EXPECT_NE(text.find(folders_.User("ACE.PLT") + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("It could not be saved: "), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_NE(text.find("the old file is kept"), std::string::npos) << text;
    KsPilotRecord held;
    ASSERT_EQ(PilotFile_ReadPath("ACE.PLT", &held), PILOT_FILE_READ);
    EXPECT_EQ(+held.points, 1650u) << "the front end sees the flight";
    std::remove(temporary.c_str());
    // The next flight adds to the held record, and its save writes both.
    g_PilotObjectRefs[2] = kPlayer;
    ASSERT_EQ(fediskio_updatepilotrecord(7, 0, 0), 1);
    EXPECT_EQ(Saved("ACE.PLT").points, 3300u);
    EXPECT_EQ(KsPilotRecord_Unsaved("ACE.PLT", nullptr), 0);
    EXPECT_EQ(boxes_.boxes().size(), boxes + 1) << "no box for a save that worked";
  }
}

// A new pilot's first save that fails says there was no old file, and the
// front end's save writes the record once it can.
TEST_F(PilotUpdate, AFrontEndSaveThatFailsIsWrittenByTheNextOne) {
  KsPilotRecord fresh;
  KsPilotRecord_New(&fresh);
  fresh.points = 77;
  {
    FullDisk full(1000);
    EXPECT_EQ(shipext_Save_Pilot("NEW.PLT", &fresh, 1), 0);
  }
  EXPECT_EQ(User("NEW.PLT"), "<absent>");
  EXPECT_TRUE(log_.Contains("Pilot file " + folders_.User("NEW.PLT") + " could not be saved: "));
  EXPECT_TRUE(log_.Contains("File too large; there was no old file"));
  KsPilotRecord held;
  ASSERT_EQ(PilotFile_ReadPath("NEW.PLT", &held), PILOT_FILE_READ);
  EXPECT_EQ(+held.points, 77u);
  ASSERT_EQ(shipext_Save_Pilot("NEW.PLT", &held, 1), 1);
  EXPECT_EQ(Saved("NEW.PLT").points, 77u);
  EXPECT_EQ(KsPilotRecord_Unsaved("NEW.PLT", nullptr), 0);
}

// A pilot file found damaged when the flight ends is kept as it is, and
// the player is told once, in a box naming the file, that the flight's
// result was not saved; the run goes on.
TEST_F(PilotUpdate, AMissingOrForeignFileIsNotUpdated) {
  ASSERT_TRUE(folders_.PutUser("WINGMAN.PLT", "not a pilot"));
  const size_t boxes = boxes_.boxes().size();
  EXPECT_EQ(fediskio_updatepilotrecord(9, 0, 0), 0);
  EXPECT_EQ(User("WINGMAN.PLT"), "not a pilot");
  EXPECT_TRUE(log_.Contains("WINGMAN.PLT is damaged"));
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
  EXPECT_EQ(KsRun_ExitCode(), 0);
  ASSERT_EQ(boxes_.boxes().size(), boxes + 1);
  const std::string& text = boxes_.boxes().back().text;
  EXPECT_EQ(text.rfind(folders_.User("WINGMAN.PLT") + "\n", 0), 0u) << text;
  for (const char* part : {"damaged", "was not saved", "Back to the front end."})
    EXPECT_NE(text.find(part), std::string::npos) << text;
  EXPECT_EQ(fediskio_updatepilotrecord(9, 0, 0), 0);
  EXPECT_EQ(boxes_.boxes().size(), boxes + 1) << "said once";
}

// A pilot file that vanishes while its pilot flies is not the program's
// end. With a record saved in this run, the flight is added to it and the
// file written again, with a box that says so; with none, a box says the
// flight could not be added. Either way the run goes on.
TEST_F(PilotUpdate, APilotFileThatVanishedInFlightIsWrittenAgainFromTheLastSave) {
  const size_t boxes = boxes_.boxes().size();
  std::remove(folders_.User("ACE.PLT").c_str());
  EXPECT_EQ(fediskio_updatepilotrecord(7, 0, 0), 0);
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
  ASSERT_EQ(boxes_.boxes().size(), boxes + 1);
  EXPECT_NE(boxes_.boxes().back().text.find("could not be added"), std::string::npos) << boxes_.boxes().back().text;

  KsPilotRecord launched;
  const std::string bytes = Pilot(3410);
  std::memcpy(&launched, bytes.data(), sizeof launched);
  ASSERT_EQ(shipext_Save_Pilot("ACE.PLT", &launched, 1), 1);
  std::remove(folders_.User("ACE.PLT").c_str());
  KsRun_Begin();
  EXPECT_EQ(fediskio_updatepilotrecord(7, 0, 0), 1);
  EXPECT_FALSE(Ostrel_FatalErrorRequested());
  EXPECT_EQ(KsRun_ExitCode(), 0);
  ASSERT_EQ(boxes_.boxes().size(), boxes + 2);
  const std::string& text = boxes_.boxes().back().text;
  EXPECT_EQ(text.rfind(folders_.User("ACE.PLT") + "\n", 0), 0u) << text;
  EXPECT_NE(text.find("written again"), std::string::npos) << text;
  const KsPilotRecord written = Saved("ACE.PLT");
  EXPECT_GT(written.points, launched.points) << "the flight is added to the record last saved";
}
