/*
 * Appends fixed-width fields to a byte string, low byte first, so the result depends on neither
 * the host's byte order nor struct padding. Both builders share the eight-row writer.
 */
#include "support/high_score_files.h"

#include <cstring>

namespace vantis_test {

namespace {

void Name(std::string& out, const std::string& name) {
  std::string field = name.substr(0, 24);
  field.resize(24, '\0');
  out += field;
}
void Long(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += (char)(uint8_t)(v >> 8 * i);
}
void Word(std::string& out, uint16_t v) {
  out += (char)(uint8_t)v;
  out += (char)(uint8_t)(v >> 8);
}
void Rows(std::string& out, const std::vector<HighScoreRow>& rows) {
  for (size_t k = 0; k < 8; ++k) {
    HighScoreRow row = k < rows.size() ? rows[k] : HighScoreRow{};
    Name(out, row.name);
    Long(out, row.score);
    Word(out, row.value);
  }
}

}  // namespace

std::string CombatHighScoreFile(const std::vector<HighScoreMission>& records, int count) {
  std::string out;
  // The count is stored apart from the loop below: a count of 5 over one record still writes that
  // one record, which gives a file shorter than it claims.
  Word(out, (uint16_t)(count >= 0 ? count : (int)records.size()));
  for (const HighScoreMission& r : records) {
    Name(out, r.mission);
    Rows(out, r.rows);
  }
  return out;
}

std::string TrainHighScoreFile(const std::vector<HighScoreRow>& rows) {
  std::string out;
  Rows(out, rows);
  return out;
}

}  // namespace vantis_test
