/*
 * Writes a briefing description as bytes in one forward pass, section after section, most lists
 * preceded by their count. A count normally comes from its vector, but the description can
 * override it, which lets the stated number disagree with the entries that follow. A separate
 * helper flattens commands into the word list a page carries.
 */
#include "support/briefing_file.h"

#include "support/byte_builder.h"

namespace vantis_test {

namespace {
// A negative override means the real size: for 3 entries, -1 writes 3, while 7 writes 7 and still
// only 3 entries follow.
uint16_t Count(int32_t override_count, size_t actual) {
  return (uint16_t)(override_count >= 0 ? override_count : (int32_t)actual);
}
}  // namespace

std::vector<uint8_t> BriefingFileSpec::Bytes() const {
  ByteBuilder b;
  b.I16(format);
  const uint16_t n = Count(icon_count, icons.size());
  b.U16(n).I16(position_sets);
  // The count as written decides here, so an override of 0 drops the positions and both icon
  // blocks even if icons exist.
  if (n > 0) {
    // Positions are grouped by set, then by icon. The mask keeps the index within 0 to 3, so set 4
    // repeats set 0.
    for (int s = 0; s < position_sets; ++s)
      for (const BriefingIcon& icon : icons) b.I16(icon.x[s & 3]).I16(icon.y[s & 3]).I16(icon.z[s & 3]);
    for (const BriefingIcon& icon : icons) {
      b.I16(icon.type).I16(icon.colour).I16(0).I16(0);
      b.Text(icon.name, 16).Text("", 16).Text("", 16);
      b.I16(0).I16(0).I16(0).I16(0);
    }
  }
  b.U16(Count(layout_count, layouts.size()));
  for (const BriefingLayout& layout : layouts)
    for (const BriefingArea& a : layout.areas) b.I16(a.top).I16(a.left).I16(a.bottom).I16(a.right).I16(a.enabled);
  b.U16(Count(page_count, pages.size()));
  for (const BriefingPage& page : pages) {
    b.I16(page.duration).U16(Count(page.word_count, page.words.size())).I16(page.position_set).I16(page.layout);
    for (int16_t word : page.words) b.I16(word);
  }
  b.I16(extended[0]).I16(extended[1]).I16(extended[2]).I16(map_style);
  for (const std::string& text : mission_texts) b.Text(text, 64);
  if (n > 0) {
    for (const BriefingIcon& icon : icons) {
      b.Zeros(10);
      for (int k = 0; k < 4; ++k) b.Text("", 14);
      b.I16(0).I16(icon.player_flag).Zeros(18);
      b.I16(0);
    }
  }
  b.U16(Count(string_count, strings.size()));
  for (const std::string& s : strings) b.U16((uint16_t)s.size()).Bytes(s.data(), s.size());
  b.U16(Count(text_count, texts.size()));
  for (const BriefingText& t : texts) {
    b.U16((uint16_t)t.text.size()).Bytes(t.text.data(), t.text.size());
    std::vector<uint8_t> attributes = t.attributes;
    // Exactly one attribute per text byte: a short list is filled with 0, a long one cut.
    attributes.resize(t.text.size(), 0);
    b.Bytes(attributes);
  }
  return b.Take();
}

std::vector<int16_t> BriefingScript(std::initializer_list<std::vector<int16_t>> commands) {
  std::vector<int16_t> words;
  for (const std::vector<int16_t>& command : commands) words.insert(words.end(), command.begin(), command.end());
  // Every script ends with this pair, even one without commands: {10, 1} becomes 10, 1, 9999, 41.
  words.push_back(9999);
  words.push_back(41);
  return words;
}

}  // namespace vantis_test
