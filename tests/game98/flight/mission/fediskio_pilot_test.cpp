// The pilot record's update after a flight, over storage and a flight that
// the test describes through the update's links.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "game98/flight/mission/fediskio_pilot.h"
#include "game98/flight/mission/mission.h"
#include "game98/flight/storage_folders.h"
#include "game98/frontend/pilot_file.h"
#include "game98/frontend/shipext.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight.h"
#include "ostrel/platform/core.h"
#include "port/legacy/pilot_record.h"
#include "port/run/run.h"
#include "support/full_disk.h"
#include "support/ostrel_fixture.h"
#include "support/pilot_files.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

struct Flight {
  int allowed = 1;
  uint8_t objects[16];
  FediskioFlightState state = {};
};
Flight* g_flight = nullptr;

const FediskioPilotLinks kLinks = {
    [] { return g_flight->allowed; },
    [] { return g_flight->objects; },
    [](int slot) { return slot == 2 ? "ACE" : slot == 5 ? "WINGMAN" : ""; },
    [](uint16_t object, FediskioFlightState* out) {
      *out = g_flight->state;
      out->player = object == 7;
      return 1;
    },
};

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
  void SetUp() override {
    ResetOstrelState();
    ASSERT_TRUE(folders_.ok());
    std::memset(flight_.objects, 255, sizeof flight_.objects);
    flight_.objects[2] = 7;  // the player
    flight_.objects[5] = 9;  // a wingman
    flight_.state.mission_kind = 3;
    flight_.state.fate = 3;
    flight_.state.outcome = 1;
    flight_.state.tallies.static_destroyed = 3;
    // The flight's news starts empty in the runtime state, which the update
    // reads and tells the debriefing through.
    saved_runtime_ = g_missionRuntimeState;
    const PilotNews none = {0, 0, 0, 0, 255};
    Mission_WriteNews(&none);
    g_flight = &flight_;
    fediskio_BindPilotLinks(&kLinks);
    ASSERT_TRUE(folders_.PutUser("ACE.PLT", Pilot(3410)));
    ASSERT_TRUE(folders_.PutUser("WINGMAN.PLT", Pilot()));
  }
  void TearDown() override {
    for (const char* name : {"ACE.PLT", "WINGMAN.PLT", "NEW.PLT"}) KsPilotRecord_ForgetUnsaved(name);
    fediskio_BindPilotLinks(nullptr);
    g_flight = nullptr;
    g_missionRuntimeState = saved_runtime_;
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
  Flight flight_;
  KsMissionRuntimeState saved_runtime_ = {};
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

TEST_F(PilotUpdate, NothingHappensDuringAReplayOrForAnUnknownObject) {
  const std::string before = User("ACE.PLT");
  flight_.allowed = 0;
  EXPECT_EQ(fediskio_updatepilotrecord(7, 0, 0), 0);
  flight_.allowed = 1;
  EXPECT_EQ(fediskio_updatepilotrecord(8, 0, 0), 0);
  EXPECT_EQ(User("ACE.PLT"), before);
  EXPECT_EQ(fediskio_pilotobject(2), 7);
  fediskio_BindPilotLinks(nullptr);
  EXPECT_EQ(fediskio_updatepilotrecord(7, 0, 0), 0);
  EXPECT_EQ(fediskio_pilotobject(2), 255);
}

TEST_F(PilotUpdate, AfterCheatsOnlyThePlayersFileIsKept) {
  flight_.state.cheats_used = 1;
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
    std::memset(flight_.objects, 255, sizeof flight_.objects);
    flight_.objects[2] = 7;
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
    flight_.objects[2] = 7;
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
