#include "app/link_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/game_links.h"
#include "linked_game.h"
#include "port/present/render_snapshot.h"
#include "port/session/port.h"
#include "session_fixture.h"

namespace {

// Entries that wait for a subsystem this program does not have yet, each
// with the number of the work that will fill it. When that work lands, its
// entries come off this list (the test fails on a listed entry that is
// filled).
struct Waiting {
  const char* entry;
  const char* filled_by;
};
const Waiting kWaiting[] = {
    // The front ends and the shell.
    // The flight's species and resource loaders.
    // A flight's tallies count the kills of the side the pilot flew for.
    // The display surfaces' view of the flight and the recording.
    // The cockpit instruments: the picture step's layout record, the last
    // shield hit, the guns' range test, the DOS display and the recording;
    // the radar's distances, the course's own display and the layout record.
    // The flight session.
    // The flight frame.
    // The flight input.
    // The course bonus.
    // What the flight music and the flight's sound effects read of the flight.
    // The music's view of the flight measures its distances with the AI's helpers.
    // The port's view of the flight: the engine routines it calls.
    // What the making of the flight reaches in the rest of the flight.
    // Movement: the course's recovery positions.
    // Movement: explosions, a large ship's last explosion, the course's recovery positions.
    // Weapons: the sights.
    // The battle station's built-in surface and trench models.
    // Weapons: the sights, turret gunners, mine guns and messages.
    // The craft AI: its look-ahead for starships in its path, and the
    // target display after a boarding.
    // Weapons: turret gunners and mine guns.
    // What the models ask of the software renderer and the flight's types.
    // What the flight scene asks of the Direct3D layer, the rasteriser and
    // the picture step.
    // What the flight scene asks of the rasteriser and the picture step,
    // and the software target box of the span buffer.
    // The picture step: the local lights' option, which the picture step
    // names and nothing sets yet.
    // The backdrops: the mission's lists, and the Direct3D path's quad.
    // The damaged craft's bitmaps and the target box.
    // The modern renderer: the driver's modules (settings, view and blend,
    // presented frame, flight camera, cockpit images, HUD renderer, flight
    // scene), what the asset cache builds beside OPT models, and what the
    // flight pipeline draws with.
    // The DOS scene's and DOS sky's sprites.
    {"KsDosSceneLinks.sprites_begin", "15.134"},
    {"KsDosSceneLinks.sprites_effects", "15.134"},
    {"KsDosSceneLinks.sprites_upload", "15.134"},
    {"KsDosSceneLinks.sprites_draw", "15.134"},
    {"KsDosSceneLinks.sprites_shutdown", "15.134"},
    {"KsDosSkyLinks.sprites_draw", "15.134"},
};

// Entries the flight mode never reads from that engine: the DOS engine's
// buffers and models stand in for the 1998 engine's, and the 1998 flight
// state answers for both.
const char* const kNeverRead[] = {
    "KsFlightModeEngine[1998].reset_assets",  "KsFlightModeEngine[1998].display_init",
    "KsFlightModeEngine[1998].set_replay_buffer", "KsFlightModeEngine[1998].load_species",
    "KsFlightModeEngine[1998].restore_hyperspace", "KsFlightModeEngine[DOS].init_buffers",
    "KsFlightModeEngine[DOS].load_resources", "KsFlightModeEngine[DOS].surface_active",
    "KsFlightModeEngine[DOS].training_course",
};

std::vector<KsLinkEntry> Entries() {
  std::vector<KsLinkEntry> entries((size_t)KsLinkTable_Entries(nullptr, 0));
  EXPECT_EQ(KsLinkTable_Entries(entries.data(), (int)entries.size()), (int)entries.size());
  return entries;
}

std::string Name(const KsLinkEntry& e) { return std::string(e.table) + "." + e.field; }

class ProgramBinding : public vantis_test::GameHost {
 protected:
  void TearDown() override {
    vantis_test::StopLinkedGame();
    GameHost::TearDown();
  }
};

}  // namespace

// The program's own binding, with the port started over it: every entry is
// filled unless it waits for a subsystem this program does not have yet.
TEST_F(ProgramBinding, EveryEntryIsFilledOrWaitsForItsSubsystem) {
  RunSetup();
  vantis_test::StartLinkedGame();

  std::set<std::string> waiting, never_read(std::begin(kNeverRead), std::end(kNeverRead)), seen;
  for (const Waiting& w : kWaiting) EXPECT_TRUE(waiting.insert(w.entry).second) << w.entry << " is listed twice";
  const std::vector<KsLinkEntry> entries = Entries();
  ASSERT_GT(entries.size(), 300u);
  int filled = 0;
  for (const KsLinkEntry& e : entries) {
    const std::string name = Name(e);
    seen.insert(name);
    filled += e.filled;
    if (e.filled) {
      EXPECT_EQ(waiting.count(name), 0u) << name << " is filled: take it off the waiting list";
      EXPECT_EQ(never_read.count(name), 0u) << name << " is filled but never read";
    } else {
      EXPECT_TRUE(waiting.count(name) || never_read.count(name)) << name << " is empty";
    }
  }
  for (const std::string& name : waiting) EXPECT_EQ(seen.count(name), 1u) << name << " is no entry of any table";
  for (const std::string& name : never_read) EXPECT_EQ(seen.count(name), 1u) << name << " is no entry of any table";
  EXPECT_EQ(filled + waiting.size() + never_read.size(), entries.size());
}

// The binder sets each table once: a second record for the same table would
// silently replace the first, entries and all.
TEST_F(ProgramBinding, EveryTableIsSetOnce) {
  KsGameLinks_Install();
  EXPECT_EQ(KsGameLinks_TablesSetTwice(), 0);
  KsGameLinks_Remove();
  EXPECT_EQ(KsGameLinks_TablesSetTwice(), 0);
}

// Taking the links out empties every table again, so nothing of the game
// is reached after the program has let it go.
TEST_F(ProgramBinding, RemovingTheLinksEmptiesEveryTable) {
  KsGameLinks_Install();
  KsGameLinks_Remove();
  for (const KsLinkEntry& e : Entries()) EXPECT_EQ(e.filled, 0) << Name(e);
}
