/*
 * Checks how pilot files are created, read, revived, rewritten and removed in a test user folder,
 * and how bytes of a record are range-checked before they pick a text. The file tests put bytes on
 * disk or let the code under test write them, call an operation, then look at the file itself as
 * well as the return value. For refusals the message counts too.
 */
#include "dos94/frontend/dos94_pilotfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/frontend/shell_fixture.h"
#include "support/pilot_files.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

class Dos94PilotFileTest : public ShellHost {
 protected:
  // A fatal assertion that fails here returns from this helper only, so the test body goes on.
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(folders_.PutUser(name + ".PLT", std::string(bytes.begin(), bytes.end())));
  }
  // A file that cannot be read gives "<absent>", so a missing file is not mistaken for an empty
  // one.
  std::string UserFile(const std::string& name) {
    std::string bytes;
    return ReadHostFile(folders_.User(name), &bytes) ? bytes : "<absent>";
  }
  char message_[128] = {};
};

}  // namespace

// Bytes that pick a text from a table are checked: out of range reads -1
// and the caller's fallback is shown.
TEST_F(Dos94PilotFileTest, TableIndexesAreCheckedBeforeUse) {
  KsPilotRecord r;
  KsPilotRecord_New(&r);
  // The second row holds the highest values accepted: status 2, rank 5, tour 7. The third goes one
  // past each, and its tour status of 1 must still read -1 because tour 8 has no slot.
  const struct {
    uint8_t status, rank, tour, tour_status;
    int want_status, want_rank, want_tour, want_tour_status, under_way;
  } cases[] = {
      {0, 0, 0, 1, 0, 0, 0, 1, 1},     {2, 5, 7, 3, 2, 5, 7, 3, 0},
      {3, 6, 8, 1, -1, -1, -1, -1, 0}, {255, 255, 255, 4, -1, -1, -1, -1, 0},
  };
  for (const auto& c : cases) {
    r.status = c.status;
    r.rank = c.rank;
    r.current_tour = c.tour;
    // Filling every slot alike lets the lookup find the row's status whichever valid tour it
    // names.
    std::memset(r.tour_status, c.tour_status, sizeof r.tour_status);
    EXPECT_EQ(Dos94PilotFile_Status(&r), c.want_status) << int(c.status);
    EXPECT_EQ(Dos94PilotFile_Rank(&r), c.want_rank) << int(c.rank);
    EXPECT_EQ(Dos94PilotFile_Tour(&r), c.want_tour) << int(c.tour);
    EXPECT_EQ(Dos94PilotFile_TourStatus(&r, c.tour), c.want_tour_status) << int(c.tour);
    EXPECT_EQ(Dos94PilotFile_TourUnderWay(&r), c.under_way) << int(c.tour);
  }
  EXPECT_EQ(Dos94PilotFile_Rank(nullptr), -1);
  const char* const names[2] = {"a", "b"};
  EXPECT_STREQ(Dos94PilotFile_Text(names, 2, 1, "?"), "b");
  EXPECT_STREQ(Dos94PilotFile_Text(names, 2, 2, "?"), "?");
  EXPECT_STREQ(Dos94PilotFile_Text(names, 2, -1, "?"), "?");
}

// A new pilot is written whole; a file already there under that name, a
// pilot or not, is never zeroed over.
TEST_F(Dos94PilotFileTest, CreateNeverOverwritesAFileThatIsThere) {
  ASSERT_TRUE(folders_.ok());
  ASSERT_EQ(Dos94PilotFile_Create("ACE", message_, sizeof message_), 1) << message_;
  ASSERT_EQ(UserFile("ACE.PLT").size(), 1705u);
  KsPilotRecord read;
  ASSERT_EQ(Dos94PilotFile_Read("ACE", &read), 1);
  KsPilotRecord fresh;
  KsPilotRecord_New(&fresh);
  EXPECT_EQ(std::memcmp(&read, &fresh, sizeof read), 0);

  Put("VET", PilotFileOf(0, 4, 9000, 2));
  // At 100 bytes this is far short of the 1,705 of a whole pilot file, yet it must survive
  // untouched.
  Put("BROKEN", std::vector<uint8_t>(100, 7));
  for (const char* name : {"VET", "BROKEN"}) {
    const std::string before = UserFile(std::string(name) + ".PLT");
    EXPECT_EQ(Dos94PilotFile_Create(name, message_, sizeof message_), 0) << name;
    EXPECT_NE(std::string(message_).find("already there"), std::string::npos) << message_;
    EXPECT_EQ(UserFile(std::string(name) + ".PLT"), before) << name;
  }
  // Refused are an empty name, one with a space, the DOS device name CON and one of 17 letters.
  for (const char* bad : {"", "A B", "CON", "ABCDEFGHIJKLMNOPQ"}) {
    EXPECT_EQ(Dos94PilotFile_Create(bad, message_, sizeof message_), 0) << bad;
    EXPECT_STRNE(message_, "");
  }
}

// Revive brings a killed pilot back in place; remove takes the file away and
// says so when there is none to take.
TEST_F(Dos94PilotFileTest, ReviveRewritesAndRemoveReportsFailure) {
  ASSERT_TRUE(folders_.ok());
  Put("FALLEN", PilotFileOf(2, 3, 500));
  ASSERT_EQ(Dos94PilotFile_Revive("FALLEN", message_, sizeof message_), 1) << message_;
  KsPilotRecord r;
  ASSERT_EQ(Dos94PilotFile_Read("FALLEN", &r), 1);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Dos94PilotFile_Revive("NOBODY", message_, sizeof message_), 0);
  EXPECT_EQ(UserFile("NOBODY.PLT"), "<absent>");

  EXPECT_EQ(Dos94PilotFile_Remove("FALLEN", message_, sizeof message_), 1) << message_;
  EXPECT_EQ(UserFile("FALLEN.PLT"), "<absent>");
  EXPECT_EQ(Dos94PilotFile_Remove("FALLEN", message_, sizeof message_), 0);
  EXPECT_NE(std::string(message_).find("could not be removed"), std::string::npos) << message_;

  // r still holds the record read after the revival, so this write has to create the removed file
  // anew; byte 3 of the file is the rank.
  r.rank = 2;
  ASSERT_EQ(Dos94PilotFile_Write("FALLEN", &r, message_, sizeof message_), 1);
  EXPECT_EQ(UserFile("FALLEN.PLT").size(), 1705u);
  EXPECT_EQ(UserFile("FALLEN.PLT")[3], 2);
}
