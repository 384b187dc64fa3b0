#include "game98/frontend/highscore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "support/high_score_files.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

namespace {

using vantis_test::CombatHighScoreFile;
using vantis_test::HighScoreMission;
using vantis_test::HighScoreRow;
using vantis_test::TrainHighScoreFile;

class HighScores : public vantis_test::ShellHost {
 protected:
  std::string User(const std::string& name) {
    std::string bytes;
    if (!vantis_test::ReadHostFile(folders_.User(name), &bytes)) return "<missing>";
    return bytes;
  }
  int Record(int source, const char* mission, const char* pilot, uint32_t score, uint16_t kills = 0) {
    char message[128] = "";
    return HighScore_RecordCombat(source, mission, pilot, score, kills, message, sizeof message);
  }
  std::vector<KsHighScoreRecord> Read(int source) {
    std::vector<KsHighScoreRecord> records(HIGH_SCORE_TOUR_LIMIT);
    records.resize((size_t)HighScore_ReadCombat(source, records.data(), HIGH_SCORE_TOUR_LIMIT));
    return records;
  }
};

// The first flight of a mission makes its record; a score of 0 into a new
// record writes nothing; the file has the documented bytes.
TEST_F(HighScores, TheFirstFlightOfAMissionMakesItsRecord) {
  EXPECT_EQ(Record(0, "HIST1", "ACE", 0), HIGH_SCORE_NOT_RECORDED);
  EXPECT_EQ(User("combat1.hgh"), "<missing>");
  EXPECT_EQ(Record(0, "HIST1", "ACE", 4321, 7), HIGH_SCORE_RECORDED);
  EXPECT_EQ(User("combat1.hgh"), CombatHighScoreFile({{"HIST1", {{"ACE", 4321, 7}}}}));
  const std::vector<KsHighScoreRecord> records = Read(0);
  ASSERT_EQ(records.size(), 1u);
  const KsHighScoreRecord* found = HighScore_FindRecord(records.data(), 1, "HIST1");
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->entries[0].name, "ACE");
  EXPECT_EQ(found->entries[1].name[0], '\0');
  EXPECT_EQ(HighScore_FindRecord(records.data(), 1, "hist1"), nullptr);  // the key is case-sensitive
}

// Equal scores never displace: the newcomer goes below, and a score equal
// to the eighth entry's is not recorded at all.
TEST_F(HighScores, AnEqualScoreGoesBelow) {
  std::vector<HighScoreRow> rows;
  for (int k = 0; k < 8; ++k) rows.push_back({"P" + std::to_string(k), (uint32_t)(800 - 100 * k), 1});
  const std::string before = CombatHighScoreFile({{"OTHER", {}}, {"HIST1", rows}});
  ASSERT_TRUE(folders_.PutUser("combat3.hgh", before));
  EXPECT_EQ(Record(2, "HIST1", "LAST", 100), HIGH_SCORE_NOT_RECORDED);
  EXPECT_EQ(User("combat3.hgh"), before);
  EXPECT_EQ(Record(2, "HIST1", "NEW", 600, 3), HIGH_SCORE_RECORDED);
  std::vector<HighScoreRow> after = rows;
  after.insert(after.begin() + 3, {"NEW", 600, 3});
  after.pop_back();
  EXPECT_EQ(User("combat3.hgh"), CombatHighScoreFile({{"OTHER", {}}, {"HIST1", after}}));
}

// A source's file holds 16 missions (a tour's 25); one more is never
// recorded and the file stays as it was. Tour source 6 is tour1.hgh.
TEST_F(HighScores, AFullFileRecordsNoNewMission) {
  struct Case {
    int source;
    const char* file;
    int limit;
  };
  for (const Case& c : {Case{5, "combat6.hgh", 16}, Case{6, "tour1.hgh", 25}}) {
    SCOPED_TRACE(c.file);
    std::vector<HighScoreMission> full;
    for (int i = 0; i < c.limit; ++i) full.push_back({"M" + std::to_string(i), {{"ACE", 10, 0}}});
    const std::string before = CombatHighScoreFile(full);
    ASSERT_TRUE(folders_.PutUser(c.file, before));
    EXPECT_EQ(Record(c.source, "EXTRA", "ACE", 999), HIGH_SCORE_NOT_RECORDED);
    EXPECT_EQ(User(c.file), before);
    EXPECT_EQ(Record(c.source, "M3", "TOP", 999), HIGH_SCORE_RECORDED);
    EXPECT_EQ(Read(c.source).size(), (size_t)c.limit);
  }
}

// A count that does not match the records in the file (out of range, too
// many, too few) is damage: it is logged, the records really there are
// read, and the next write keeps every one of them beside the new mission.
TEST_F(HighScores, ABadCountKeepsTheRecordsPresent) {
  const std::vector<HighScoreMission> old = {{"OLD", {{"ACE", 50, 0}}}, {"OLDER", {{"BEE", 40, 1}}}};
  for (int count : {17, 0xffff, 5, 1, 0}) {
    SCOPED_TRACE(count);
    ASSERT_TRUE(folders_.PutUser("combat1.hgh", CombatHighScoreFile(old, count)));
    log_.Clear();
    const std::vector<KsHighScoreRecord> records = Read(0);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_STREQ(records[1].mission, "OLDER");
    EXPECT_EQ(records[1].entries[0].score, 40u);
    EXPECT_TRUE(log_.Contains("combat1.hgh are damaged"));
    EXPECT_EQ(Record(0, "HIST2", "ACE", 20), HIGH_SCORE_RECORDED);
    std::vector<HighScoreMission> after = old;
    after.push_back({"HIST2", {{"ACE", 20, 0}}});
    EXPECT_EQ(User("combat1.hgh"), CombatHighScoreFile(after));
  }
  // A record cut off at the end: the whole ones are kept, and so logged.
  std::string cut = CombatHighScoreFile(old, 3) + std::string(100, 'Z');
  ASSERT_TRUE(folders_.PutUser("combat1.hgh", cut));
  log_.Clear();
  EXPECT_EQ(Read(0).size(), 2u);
  EXPECT_TRUE(log_.Contains("cut-off"));
}

// More whole records than the source takes: the first ones are shown, and
// the file is never rewritten (that would drop the rest); it is kept byte
// for byte and the refusal is said.
TEST_F(HighScores, AFileWithMoreRecordsThanTheLimitIsNotShrunk) {
  std::vector<HighScoreMission> many;
  for (int i = 0; i < 18; ++i) many.push_back({"M" + std::to_string(i), {{"ACE", 10, 0}}});
  const std::string before = CombatHighScoreFile(many, 16);
  ASSERT_TRUE(folders_.PutUser("combat1.hgh", before));
  EXPECT_EQ(Read(0).size(), 16u);
  char message[160] = "";
  EXPECT_EQ(HighScore_RecordCombat(0, "M1", "TOP", 999, 0, message, sizeof message), HIGH_SCORE_FAILED);
  EXPECT_NE(std::string(message).find("combat1.hgh"), std::string::npos) << message;
  EXPECT_EQ(User("combat1.hgh"), before);
  EXPECT_TRUE(log_.Contains("not rewritten"));
}

// Names that fill all 24 bytes are read terminated within their field, so
// neither the key nor a pilot's name runs into the next field.
TEST_F(HighScores, UnterminatedNamesStayInTheirField) {
  const std::string long_name(24, 'Q');
  ASSERT_TRUE(folders_.PutUser("combat1.hgh", CombatHighScoreFile({{long_name, {{long_name, 70, 2}}}})));
  const std::vector<KsHighScoreRecord> records = Read(0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(std::string(records[0].mission), std::string(23, 'Q'));
  EXPECT_EQ(std::string(records[0].entries[0].name), std::string(23, 'Q'));
  EXPECT_EQ(records[0].entries[0].score, 70u);
  EXPECT_NE(HighScore_FindRecord(records.data(), 1, long_name.c_str()), nullptr);
}

// A write that fails keeps the old file and says so.
// A table that cannot be written is said in a box where the score is
// recorded: the file and the system's reason, the debriefing to go on in.
TEST_F(HighScores, AFailedWriteIsReported) {
  vantis_test::MessageBoxRecorder boxes;
  std::filesystem::create_directories(folders_.User("combat1.hgh"));
  char message[128] = "";
  EXPECT_EQ(HighScore_RecordCombat(0, "HIST1", "ACE", 10, 0, message, sizeof message), HIGH_SCORE_FAILED);
  EXPECT_NE(std::string(message).find("combat1.hgh"), std::string::npos);
  std::filesystem::create_directories(folders_.User("train.hgh"));
  message[0] = '\0';
  EXPECT_EQ(HighScore_RecordTrain("ACE", 10, 1, message, sizeof message), HIGH_SCORE_FAILED);
  EXPECT_NE(std::string(message).find("train.hgh"), std::string::npos);
  ASSERT_EQ(boxes.boxes().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const std::string& text = boxes.boxes()[i].text;
    EXPECT_EQ(text.rfind(folders_.User(i == 0 ? "combat1.hgh" : "train.hgh") + "\nIt could not be saved: ", 0), 0u)
        << text;
    EXPECT_NE(text.find("The high scores keep their earlier entries.\n\nBack to the debriefing."), std::string::npos)
        << text;
  }
}

// The training file: the built-in table until a run is recorded, then the
// pilot's run and seven free entries; scores compare signed.
TEST_F(HighScores, TrainingRunsEnterTheTrainingFile) {
  TrainHighScoreEntry table[HIGH_SCORE_ENTRIES];
  HighScore_DefaultTrain(table);
  EXPECT_EQ(HighScore_ReadTrain(table), 0);
  EXPECT_EQ(table[7].score, 100);
  EXPECT_EQ(table[7].level, 1);
  EXPECT_NE(table[7].name[0], '\0');
  EXPECT_EQ(HighScore_RecordTrain("ACE", -5, 2, nullptr, 0), HIGH_SCORE_NOT_RECORDED);  // below the free entries' 0
  EXPECT_EQ(User("train.hgh"), "<missing>");
  EXPECT_EQ(HighScore_RecordTrain("ACE", 300, 2, nullptr, 0), HIGH_SCORE_RECORDED);
  EXPECT_EQ(User("train.hgh"), TrainHighScoreFile({{"ACE", 300, 2}}));
  EXPECT_EQ(HighScore_RecordTrain("TWO", 300, 4, nullptr, 0), HIGH_SCORE_RECORDED);
  EXPECT_EQ(HighScore_RecordTrain("NEG", -1, 1, nullptr, 0), HIGH_SCORE_NOT_RECORDED);
  ASSERT_EQ(HighScore_ReadTrain(table), 1);
  EXPECT_STREQ(table[0].name, "ACE");
  EXPECT_STREQ(table[1].name, "TWO");
  EXPECT_EQ(table[1].level, 4);
  EXPECT_EQ(table[2].name[0], '\0');
  EXPECT_EQ(table[2].score, 0);
}

// A training file cut short keeps the whole entries it has, says it is
// damaged, and a run entered afterwards keeps them too.
TEST_F(HighScores, AShortTrainingFileKeepsItsEntries) {
  const std::string whole = TrainHighScoreFile({{"ACE", 500, 3}, {"BEE", 400, 2}, {"CAT", 300, 1}});
  ASSERT_TRUE(folders_.PutUser("train.hgh", whole.substr(0, 75)));  // two entries and half of the third
  TrainHighScoreEntry table[HIGH_SCORE_ENTRIES] = {};
  ASSERT_EQ(HighScore_ReadTrain(table), 1);
  EXPECT_STREQ(table[1].name, "BEE");
  EXPECT_EQ(table[2].name[0], '\0');
  EXPECT_TRUE(log_.Contains("train.hgh are damaged"));
  EXPECT_EQ(HighScore_RecordTrain("NEW", 450, 5, nullptr, 0), HIGH_SCORE_RECORDED);
  EXPECT_EQ(User("train.hgh"), TrainHighScoreFile({{"ACE", 500, 3}, {"NEW", 450, 5}, {"BEE", 400, 2}}));
}

}  // namespace
