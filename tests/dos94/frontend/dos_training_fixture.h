// The DOS training room over the film host: its library "train.vrf" (a film
// of 20 frames with the background, both doors, the panel, the monitor's
// screen and the robot; the craft icons, the logos and the three presented
// craft beside it), the level list of "missions.vrf", the DOS shell library
// with its fonts and stars, the music "concord", craft 0-3 installed and the
// pilot "ACE".
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "../films/dos_film_fixture.h"

namespace vantis_test {

class DosTrainingHost : public DosFilmHost {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The pilot's file with these training levels passed, by craft.
  void PutAce(const std::vector<uint8_t>& levels);
  void Ships(std::initializer_list<int> installed);
  // Opens scene 45 and runs `frames` view frames.
  void OpenRoom(int frames = 2);
  // Presses the left button at (x, y) and lets it go, a few frames each.
  void ClickAt(int16_t x, int16_t y);
  // Runs view frames until the room's tasks are gone: the exit code, or -1.
  int Leave(int limit = 60);
  uint16_t saved_ships_[6] = {};
  uint16_t saved_tours_[8] = {};
};

}  // namespace vantis_test
