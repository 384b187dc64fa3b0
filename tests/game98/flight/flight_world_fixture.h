// A flight world made by the flight's own code: a mission file written into
// a 1998 installation, loaded by the real mission loader over storage, with
// the real object-type tables bound, and its groups created by the real
// mission start, which runs the flight's own AI plan start, orientation,
// messages and model queries; every global the making touches is put back
// afterwards.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game98/flight/mission/create.h"
#include "game98/flight/flight_drawing.h"
#include "game98/flight/mission/species.h"
#include "game98/sound/flight_cues_log.h"
#include "storage_folders.h"
#include "support/flight_session_stand_in.h"
#include "support/mission_file.h"

namespace vantis_test {

// A small mission: the player's group of one craft (craft type 1) at the
// origin heading for point 1, a wingman group of three in formation 0, and
// a group that arrives 30 seconds into the flight.
MissionFile SmallMission();

// Installs the port's view of the flight's own tables and variables, as the
// program does when it binds the flight; null takes it away again.
void InstallPortView(bool install);
// The port's flight world with only the frame's ticks and a view routine
// that keeps the camera matrix a test sets by hand (the program's routine
// would turn it back to the camera's angles).
void InstallHeldView();

class FlightWorldTest : public ::testing::Test {
 public:
  FlightWorldTest();
  ~FlightWorldTest() override;
  // Writes the mission as "MISSION\<name>" into the installation, makes it
  // the current mission file and loads it: the loader's answer.
  int Load(const MissionFile& mission, const std::string& name = "KTEST1.KSI");
  // Loads and, when that worked, starts the mission.
  int LoadAndStart(const MissionFile& mission, const std::string& name = "KTEST1.KSI");
  // Both generators from the same seeds.
  static void Seed(uint16_t game, uint32_t library);
  // The live objects of a group in slots 0..27.
  static std::vector<int> CraftOf(int group);

 protected:
  void SetUp() override;
  void TearDown() override;

  StorageFolders folders_;
  QuietFlightModeBound flight_mode_;
  // The flight's sounds (a fixture that listens to them makes a log of its own).
  FlightCueLog flight_cues_;
  // What the flight draws (the message band, the course's counters).
  FlightDrawing flight_drawing_;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace vantis_test
