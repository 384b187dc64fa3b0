// High-score files built in code: combat and tour files (a u16 count and
// 264-byte records of a mission name and eight 30-byte entries) and the
// 240-byte training file, all little-endian.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

struct HighScoreRow {
  std::string name;  // written as given, cut or padded to 24 bytes (24 bytes: no NUL)
  uint32_t score = 0;
  uint16_t value = 0;  // kills (combat) or level (training)
};
struct HighScoreMission {
  std::string mission;
  std::vector<HighScoreRow> rows;  // at most 8; the rest are free
};

// A combat or tour file; `count` overrides the stored record count when >= 0.
std::string CombatHighScoreFile(const std::vector<HighScoreMission>& records, int count = -1);
// The training file: eight entries, the missing ones free.
std::string TrainHighScoreFile(const std::vector<HighScoreRow>& rows);

}  // namespace vantis_test
