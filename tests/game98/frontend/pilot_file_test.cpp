#include "game98/frontend/pilot_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "support/pilot_files.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

class PilotFiles : public ShellHost {
 protected:
  void Put(const std::string& file, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(folders_.PutUser(file, std::string(bytes.begin(), bytes.end())));
  }
  std::string UserFile(const std::string& file) {
    std::string bytes;
    return ReadHostFile(folders_.User(file), &bytes) ? bytes : "<absent>";
  }
  static std::string Bytes(const KsPilotRecord& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
  }
  static std::string NewPilot() {
    KsPilotRecord record;
    KsPilotRecord_New(&record);
    return Bytes(record);
  }
  KsPilotRecord copy_;
};

// Every file state under both policies: what the copy holds, whether it can
// be saved, and that a file which is there but does not read is never
// touched. The copy starts out holding another pilot's career each time.
TEST_F(PilotFiles, TheCopyIsThePilotsOwnRecordOrANewPilotAndOnlyAReadableOrAbsentFileIsSaved) {
  const std::vector<uint8_t> own = PilotRecordPattern(0);
  const std::vector<uint8_t> other = PilotFileOf(0, 4, 90000, 2);
  const struct Case {
    const char* what;
    int size;  // the file's size, -1 none
    int policy;
    int status;
    bool own_record;  // else a new pilot's
    bool saved;
  } cases[] = {
      {"one copy", 1705, PILOT_FILE_REFUSE, PILOT_FILE_READ, true, true},
      {"two copies", 3410, PILOT_FILE_NEW_PILOT, PILOT_FILE_READ, true, true},
      {"one byte short", 1704, PILOT_FILE_NEW_PILOT, PILOT_FILE_DAMAGED, false, false},
      {"one byte short, refused", 1704, PILOT_FILE_REFUSE, PILOT_FILE_DAMAGED, false, false},
      {"empty", 0, PILOT_FILE_NEW_PILOT, PILOT_FILE_DAMAGED, false, false},
      {"too long", 4000, PILOT_FILE_NEW_PILOT, PILOT_FILE_DAMAGED, false, false},
      {"none, new pilot", -1, PILOT_FILE_NEW_PILOT, PILOT_FILE_MISSING, false, true},
      {"none, refused", -1, PILOT_FILE_REFUSE, PILOT_FILE_MISSING, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(folders_.User("ACE.PLT"));
    if (c.size >= 0) Put("ACE.PLT", PilotFileBytes((size_t)c.size));
    const std::string before = UserFile("ACE.PLT");
    std::memcpy(&copy_, other.data(), sizeof copy_);
    char message[160] = "x";
    log_.Clear();
    EXPECT_EQ(PilotFile_Load("ACE", &copy_, c.policy, message, sizeof message), c.status);
    EXPECT_EQ(Bytes(copy_), c.own_record ? std::string(own.begin(), own.end()) : NewPilot());
    EXPECT_EQ(message[0] != '\0', !c.saved) << message;
    if (c.status == PILOT_FILE_DAMAGED) {
      EXPECT_NE(std::string(message).find("damaged"), std::string::npos) << message;
      EXPECT_TRUE(log_.Contains("ACE.PLT is damaged"));
    }
    copy_.points = 1234;
    EXPECT_EQ(PilotFile_Save("ACE", &copy_, 1, message, sizeof message), c.saved ? 1 : 0);
    if (c.saved) {
      EXPECT_EQ(UserFile("ACE.PLT"), Bytes(copy_));
    } else {
      EXPECT_EQ(UserFile("ACE.PLT"), before) << "kept byte for byte";
      EXPECT_NE(std::string(message).find("ACE"), std::string::npos) << message;
    }
  }
}

// A copy goes out only under the name it was loaded for: the previous
// pilot's record is never written as the current pilot's file, whether that
// file is missing, damaged or a good one; names that are no pilot's are
// refused before storage.
TEST_F(PilotFiles, AnotherPilotsRecordIsNeverWrittenUnderTheCurrentName) {
  Put("ALPHA.PLT", PilotFileOf(0, 3, 5000, 1));
  Put("BRAVO.PLT", PilotFileBytes(1704));
  Put("CHARLIE.PLT", PilotFileOf(0, 1, 10));
  const std::string bravo = UserFile("BRAVO.PLT"), charlie = UserFile("CHARLIE.PLT");
  ASSERT_EQ(PilotFile_Load("ALPHA", &copy_, PILOT_FILE_NEW_PILOT, nullptr, 0), PILOT_FILE_READ);
  EXPECT_EQ(copy_.points, 5000u);
  char message[160];
  for (const char* name : {"BRAVO", "CHARLIE", "DELTA", "", "A/B", "CON"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(PilotFile_Save(name, &copy_, 2, message, sizeof message), 0);
  }
  EXPECT_EQ(UserFile("BRAVO.PLT"), bravo);
  EXPECT_EQ(UserFile("CHARLIE.PLT"), charlie);
  EXPECT_EQ(UserFile("DELTA.PLT"), "<absent>");
  EXPECT_TRUE(log_.Contains("not loaded for this pilot"));
  // A copy never loaded at all saves nothing either.
  KsPilotRecord stray;
  KsPilotRecord_New(&stray);
  EXPECT_EQ(PilotFile_Save("ALPHA", &stray, 1, message, sizeof message), 0);
  EXPECT_EQ(PilotFile_Save("ALPHA", &copy_, 1, message, sizeof message), 1);
}

// The file may change between the load and the save: one that has turned
// damaged is kept, and a new pilot made for a missing file never replaces a
// file that has appeared since. Once saved, the copy saves again.
TEST_F(PilotFiles, ASaveChecksTheFileAgain) {
  Put("ACE.PLT", PilotFileOf(0, 2, 70));
  ASSERT_EQ(PilotFile_Load("ACE", &copy_, PILOT_FILE_REFUSE, nullptr, 0), PILOT_FILE_READ);
  Put("ACE.PLT", PilotFileBytes(1000));
  const std::string damaged = UserFile("ACE.PLT");
  EXPECT_EQ(PilotFile_Save("ACE", &copy_, 1, nullptr, 0), 0);
  EXPECT_EQ(UserFile("ACE.PLT"), damaged);

  ASSERT_EQ(PilotFile_Load("NEWCOMER", &copy_, PILOT_FILE_NEW_PILOT, nullptr, 0), PILOT_FILE_MISSING);
  Put("NEWCOMER.PLT", PilotFileOf(0, 5, 99999));
  const std::string appeared = UserFile("NEWCOMER.PLT");
  EXPECT_EQ(PilotFile_Save("NEWCOMER", &copy_, 1, nullptr, 0), 0);
  EXPECT_EQ(UserFile("NEWCOMER.PLT"), appeared);

  ASSERT_EQ(PilotFile_Load("FRESH", &copy_, PILOT_FILE_NEW_PILOT, nullptr, 0), PILOT_FILE_MISSING);
  EXPECT_EQ(PilotFile_Save("FRESH", &copy_, 1, nullptr, 0), 1);
  EXPECT_EQ(UserFile("FRESH.PLT"), NewPilot());
  copy_.rank = 1;
  EXPECT_EQ(PilotFile_Save("FRESH", &copy_, 2, nullptr, 0), 1);
  EXPECT_EQ(UserFile("FRESH.PLT").size(), 3410u);
}

}  // namespace
