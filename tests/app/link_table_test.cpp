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

// Entries left empty on purpose until the module that fills them is built,
// each with the name of that module. Once it is bound, its entries come off
// this list (the test fails on a listed entry that is filled). None waits
// now.
struct Waiting {
  const char* entry;
  const char* filled_by;
};
const std::vector<Waiting> kWaiting = {};

// Entries the flight mode never reads from that engine: the DOS engine's
// buffers and models stand in for the 1998 engine's, and the 1998 flight
// state answers for both.
const char* const kNeverRead[] = {
    "KsFlightModeEngine[1998].reset_assets",  "KsFlightModeEngine[1998].invalidate_assets",
    "KsFlightModeEngine[1998].display_init",
    "KsFlightModeEngine[1998].set_replay_buffer", "KsFlightModeEngine[1998].load_species",
    "KsFlightModeEngine[1998].restore_hyperspace", "KsFlightModeEngine[DOS].init_buffers",
    "KsFlightModeEngine[DOS].load_resources", "KsFlightModeEngine[DOS].surface_active",
    "KsFlightModeEngine[DOS].training_course",
};

// Entries the program fills only once a flight draws: the radar tells the
// capture the identity of its front list as it draws it.
const char* const kFilledInFlight[] = {"KsCaptureSource.front_blips"};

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
// filled unless it waits for work not done yet, the flight mode never reads
// it from that engine, or only a flight fills it.
TEST_F(ProgramBinding, EveryEntryIsFilledOrWaitsForItsWork) {
  RunSetup();
  vantis_test::StartLinkedGame();

  std::set<std::string> waiting, never_read(std::begin(kNeverRead), std::end(kNeverRead)), seen;
  const std::set<std::string> in_flight(std::begin(kFilledInFlight), std::end(kFilledInFlight));
  for (const Waiting& w : kWaiting) EXPECT_TRUE(waiting.insert(w.entry).second) << w.entry << " is listed twice";
  const std::vector<KsLinkEntry> entries = Entries();
  ASSERT_GT(entries.size(), 300u);
  int filled = 0, unfilled_in_flight = 0;
  for (const KsLinkEntry& e : entries) {
    const std::string name = Name(e);
    seen.insert(name);
    filled += e.filled;
    if (in_flight.count(name)) {
      unfilled_in_flight += !e.filled;
      continue;
    }
    if (e.filled) {
      EXPECT_EQ(waiting.count(name), 0u) << name << " is filled: take it off the waiting list";
      EXPECT_EQ(never_read.count(name), 0u) << name << " is filled but never read";
    } else {
      EXPECT_TRUE(waiting.count(name) || never_read.count(name)) << name << " is empty";
    }
  }
  for (const std::string& name : waiting) EXPECT_EQ(seen.count(name), 1u) << name << " is no entry of any table";
  for (const std::string& name : never_read) EXPECT_EQ(seen.count(name), 1u) << name << " is no entry of any table";
  for (const std::string& name : in_flight) EXPECT_EQ(seen.count(name), 1u) << name << " is no entry of any table";
  EXPECT_EQ(filled + waiting.size() + never_read.size() + unfilled_in_flight, entries.size());
}

// The binder sets each table once: a second record for the same table would
// silently replace the first, entries and all.
TEST_F(ProgramBinding, EveryTableIsSetOnce) {
  KsGameLinks_Install();
  EXPECT_EQ(KsGameLinks_TablesSetTwice(), 0);
  KsGameLinks_Remove();
  EXPECT_EQ(KsGameLinks_TablesSetTwice(), 0);
}

// Taking the links out empties every table the binder fills again, so
// nothing of the game is reached after the program has let it go.
TEST_F(ProgramBinding, RemovingTheLinksEmptiesEveryTable) {
  KsGameLinks_Install();
  KsGameLinks_Remove();
  for (const KsLinkEntry& e : Entries()) {
    if (!e.program) {
      EXPECT_EQ(e.filled, 0) << Name(e);
    }
  }
}
