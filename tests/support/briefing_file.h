// Briefing files (.BRF) for the briefing tests: icons with positions per set,
// layouts of five areas, pages of command words, the extended records,
// strings and texts with attribute runs, little-endian, built from plain
// fields. The counts are written from the vectors unless overridden, so a
// test can write a count the file does not honour.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

struct BriefingIcon {
  int16_t type = 1;
  int16_t colour = 0;
  std::string name;
  int16_t x[4] = {}, y[4] = {}, z[4] = {};  // per position set
  int16_t player_flag = 0;                  // extended record's player flag
};

struct BriefingArea {
  int16_t top = 0, left = 0, bottom = 0, right = 0;
  int16_t enabled = 0;
};

struct BriefingLayout {
  BriefingArea areas[5];
};

struct BriefingPage {
  int16_t duration = 200;
  int16_t position_set = 0;
  int16_t layout = 0;
  std::vector<int16_t> words;  // tick, code, arguments...
  int32_t word_count = -1;     // -1: the number of words
};

struct BriefingText {
  std::string text;
  std::vector<uint8_t> attributes;  // padded with zeros to the text's length
};

struct BriefingFileSpec {
  int16_t format = 1;
  int16_t position_sets = 1;
  std::vector<BriefingIcon> icons;
  std::vector<BriefingLayout> layouts{BriefingLayout{}};
  std::vector<BriefingPage> pages{BriefingPage{}};
  int16_t extended[3] = {};
  int16_t map_style = 0;
  std::string mission_texts[3];
  std::vector<std::string> strings;
  std::vector<BriefingText> texts;
  int32_t icon_count = -1, layout_count = -1, page_count = -1, string_count = -1, text_count = -1;

  std::vector<uint8_t> Bytes() const;
};

// A page's commands: tick, code and arguments, closed by the page end at
// tick 9999.
std::vector<int16_t> BriefingScript(std::initializer_list<std::vector<int16_t>> commands);

}  // namespace vantis_test
