#include "port/run/safe_screen.h"

#include <cstddef>

#include "port/run/run.h"

namespace {

struct Row {
  int16_t first, last;  // the scenes of the screen
  KsSafeScreen safe;
};

// The 1998 front end: a room of the concourse goes back to it, the
// concourse to the registration; a historic mission's briefing and
// debriefing to the combat room; the medal case, the award box and the
// pilot log to where their own Exit leads (the briefing room they were
// opened from, or the registration); the in-flight screen to its flight.
// The registration is the first screen: without it nothing is safe and the
// run ends. The first row that holds a scene counts; a scene in no row has
// no safe screen.
const Row k98[] = {
    {26, 26, {0, nullptr}},  // the registration (at the start
    {28, 28, {0, nullptr}},  // and after it)
    {30, 30, {28, "the pilot registration"}},  // the concourse
    {45, 45, {30, "the concourse"}},           // the training simulator
    {60, 60, {30, "the concourse"}},           // the combat room
    {70, 70, {30, "the concourse"}},           // the tour desk
    {90, 90, {30, "the concourse"}},           // the film room
    {95, 95, {30, "the concourse"}},           // the tech room
    {111, 111, {60, "the combat room"}},       // a historic mission's briefing
    {110, 112, {30, "the concourse"}},         // the tour's briefings
    {116, 116, {60, "the combat room"}},       // a historic mission's debriefing
    {115, 117, {30, "the concourse"}},         // the other debriefings
    {125, 125, {111, "the briefing room"}},    // the medal case and the award
    {135, 135, {111, "the briefing room"}},    // box
    {126, 126, {112, "the briefing room"}},
    {136, 136, {112, "the briefing room"}},
    {130, 130, {28, "the pilot registration"}},
    {137, 137, {28, "the pilot registration"}},
    {127, 127, {111, "the briefing room"}},    // the pilot log
    {128, 128, {112, "the briefing room"}},
    {131, 131, {28, "the pilot registration"}},
    {129, 129, {30, "the concourse"}},
    {360, 363, {351, "the flight"}},  // the in-flight screen
};

// The DOS front end: the registration has none, the main menu goes back to
// it; the medal case, the award box and the pilot log to where their own
// Exit leads (the pilot selection they were opened from, or the
// registration); the in-flight screen to its flight; every other room to
// the main menu.
const Row kDos[] = {
    {26, 26, {0, nullptr}},
    {28, 28, {0, nullptr}},
    {30, 30, {28, "the pilot registration"}},
    {125, 125, {120, "the pilot selection"}},  // the medal case and the
    {135, 135, {120, "the pilot selection"}},  // award box
    {126, 126, {122, "the pilot selection"}},
    {136, 136, {122, "the pilot selection"}},
    {130, 130, {28, "the pilot registration"}},
    {137, 137, {28, "the pilot registration"}},
    {127, 127, {120, "the pilot selection"}},  // the pilot log
    {128, 128, {122, "the pilot selection"}},
    {131, 131, {28, "the pilot registration"}},
    {360, 363, {351, "the flight"}},  // the in-flight screens
    {0, 32767, {30, "the main menu"}},
};

template <std::size_t N>
KsSafeScreen Find(const Row (&rows)[N], int scene) {
  for (const Row& row : rows)
    if (scene >= row.first && scene <= row.last) return row.safe;
  return {0, nullptr};
}

}  // namespace

KsSafeScreen KsSafeScreen_Of(KsSafeScreenFrontEnd front_end, int scene) {
  return front_end == KS_SAFE_SCREEN_DOS ? Find(kDos, scene) : Find(k98, scene);
}

int16_t KsSafeScreen_FileFailure(KsSafeScreenFrontEnd front_end, int scene, const char* path, const char* problem) {
  const KsSafeScreen safe = KsSafeScreen_Of(front_end, scene);
  return KsRun_FileFailure(path, problem, safe.scene ? safe.name : nullptr) ? safe.scene : 0;
}
