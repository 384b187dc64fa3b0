/*
 * Builds the files of a small cockpit in memory, from sprite streams in which 0xFD opens a run,
 * 0xFE starts the next row and 0xFF ends the record. PanelFile joins a picture, a mask and a
 * palette through PanelVrfFile. CockpitPanelSet fills a view definition, has
 * PlaceCockpitInstruments set its layouts, and only then builds it into bytes beside the panels.
 * ReplayPanelSet makes its panels the same way but needs no definition.
 */
#include "support/cockpit_panel_files.h"

#include "support/byte_builder.h"

namespace vantis_test {

namespace {

void FixedText(ByteBuilder& out, const std::string& text, size_t width) {
  // Text that fills the field has no NUL after it, and longer text is cut, so the fields behind it
  // keep their offsets.
  for (size_t i = 0; i < width; ++i) out.U8(i < text.size() ? (uint8_t)text[i] : 0);
}

// A panel picture 640 wide that is transparent (empty rows) above `top` and
// of one colour from there to `bottom`.
std::vector<uint8_t> PanelBelow(int top, int bottom, uint8_t colour) {
  std::vector<uint8_t> out;
  for (int row = 0; row < bottom; ++row) {
    // The row mark goes between rows, so an empty row above `top` costs one byte and the last row
    // is closed by the end mark alone.
    if (row) out.push_back(0xFE);
    // A run stores its length less one and so reaches 256 pixels at most; the three runs make 256
    // + 256 + 128 = 640.
    if (row >= top) out.insert(out.end(), {0xFD, 255, colour, 0xFD, 255, colour, 0xFD, 127, colour});
  }
  out.push_back(0xFF);
  return out;
}

}  // namespace

std::vector<uint8_t> CockpitIntFile::Build() const {
  ByteBuilder out;
  // A view takes 1 + 9 + 8 + 12 = 30 bytes, so the file is 20 x 30 + 75 x 6 + 11 = 1,061 bytes.
  for (const CockpitViewRecord& v : views) {
    out.U8(v.kind);
    FixedText(out, v.name, 9);
    out.I16(v.left).I16(v.top).I16(v.width).I16(v.height);
    FixedText(out, v.label, 12);
  }
  for (const CockpitLayoutRecord& l : layouts) out.I16(l.x).I16(l.y).U8(l.sprite).U8(l.extra);
  FixedText(out, set_name, 9);
  out.U8(count_a).U8(count_b);
  return out.Take();
}

std::vector<uint8_t> PanelSpriteRecords(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& r : records) {
    out.insert(out.end(), r.begin(), r.end());
    // An empty record becomes a lone end mark, so it still holds its place and the records after
    // it keep their numbers.
    if (r.empty() || r.back() != 255) out.push_back(255);
  }
  return out;
}

std::vector<uint8_t> PanelSolidSprite(int width, int rows, uint8_t colour) {
  std::vector<uint8_t> out;
  for (int r = 0; r < rows; ++r) {
    if (r) out.push_back(0xFE);
    // Width 256 is stored as 255, the most the byte can hold.
    out.insert(out.end(), {0xFD, (uint8_t)(width - 1), colour});
  }
  out.push_back(0xFF);
  return out;
}

std::vector<uint8_t> PanelVrfFile(const std::vector<PanelResource>& resources) {
  ByteBuilder out;
  for (const PanelResource& r : resources) {
    FixedText(out, r.type, 4);
    FixedText(out, r.name, 8);
    // An override changes the header only; the data behind it is still written whole, so a test
    // can make the two disagree.
    out.I32(r.length >= 0 ? r.length : (int32_t)r.data.size());
    out.Bytes(r.data);
  }
  return out.Take();
}

std::vector<uint8_t> PanelPalette() {
  std::vector<uint8_t> out = {0, 63};
  // The last triple, for i = 63, is (252, 253, 254), so no component overflows its byte.
  for (int i = 0; i < 64; ++i) out.insert(out.end(), {(uint8_t)(4 * i), (uint8_t)(4 * i + 1), (uint8_t)(4 * i + 2)});
  return out;
}

std::vector<uint8_t> PanelMaskRows(int rows, const std::vector<uint8_t>& row) {
  std::vector<uint8_t> out;
  for (int r = 0; r < rows; ++r) out.insert(out.end(), row.begin(), row.end());
  return out;
}

std::vector<uint8_t> PanelFile(const std::vector<uint8_t>& picture, int rows, const std::vector<uint8_t>& row) {
  return PanelVrfFile({{"PANL", "PICTURE", picture}, {"MASK", "MASK", PanelMaskRows(rows, row)},
                       {"PLTT", "COLOURS", PanelPalette()}});
}

void PlaceCockpitInstruments(CockpitIntFile* definition) {
  // The element is the index into the 75 layouts, and the sprite and extra bytes are reset to 0.
  // Elements not placed below (31, 35 and 46 to 74) keep what the caller put there.
  auto at = [definition](int element, int x, int y) { definition->layouts[element] = {(int16_t)x, (int16_t)y, 0, 0}; };
  at(0, 110, 378);  // the fore radar's centre
  at(1, 530, 378);  // the aft radar's centre
  at(2, 236, 312);  // the target display
  for (int i = 0; i < 4; ++i) at(3 + i, 196 + 26 * i, 410);   // laser charge
  for (int i = 0; i < 4; ++i) at(7 + i, 196 + 26 * i, 426);   // laser readiness
  for (int i = 0; i < 4; ++i) at(38 + i, 196 + 26 * i, 438);  // fire set
  for (int i = 0; i < 4; ++i) at(42 + i, 196 + 26 * i, 446);  // on target
  for (int i = 0; i < 2; ++i) at(11 + i, 306 + 14 * i, 410);  // warheads
  for (int i = 0; i < 2; ++i) at(13 + i, 306 + 14 * i, 426);
  for (int i = 0; i < 4; ++i) at(15 + i, 346 + 26 * i, 410);  // shields
  at(19, 346, 426);
  at(20, 612, 316);  // hull
  at(21, 236, 380);  // speed
  at(22, 14, 316);   // throttle
  for (int i = 0; i < 4; ++i) at(23 + i, 300 + 10 * i, 302);  // lock warning
  at(27, 300, 380);
  for (int i = 0; i < 3; ++i) at(28 + i, 40 + 12 * i, 300);  // power
  at(32, 380, 380);  // clock
  at(33, 600, 300);  // recording lamp and field
  at(34, 470, 300);
  at(36, 320, 302);  // critical damage
  at(37, 320, 150);  // gun sight
}

std::vector<CockpitPanelFile> CockpitPanelSet(const std::string& cockpit, const std::string& set) {
  static const std::vector<uint8_t> kOpenRow = {1, 0, 0, 128};  // one open run of 640
  CockpitIntFile definition;
  // The forward view is 300 rows high, which the picture's 300 empty rows and the mask's 300 rows
  // below must match. The views not set here keep their zero defaults.
  definition.views[0] = {1, cockpit + "F", 0, 0, 640, 300, "FORWARD"};
  definition.views[18] = {2, cockpit + "B", 0, 0, 0, 0, "NONE"};
  definition.set_name = set;
  definition.count_a = 1, definition.count_b = 1;
  PlaceCockpitInstruments(&definition);
  return {
      {cockpit + ".INT", definition.Build()},
      {"PARTS.PNL", PanelSpriteRecords(std::vector<std::vector<uint8_t>>(111, PanelSolidSprite(2, 1, 9)))},
      {set + ".PNL", PanelSpriteRecords({PanelSolidSprite(3, 1, 4), PanelSolidSprite(4, 1, 5)})},
      {cockpit + "F.VRF", PanelFile(PanelBelow(300, 455, 20), 300, kOpenRow)},
      {cockpit + "B.VRF", PanelFile(PanelSolidSprite(8, 2, 24), 1, kOpenRow)},
  };
}

std::vector<CockpitPanelFile> ReplayPanelSet() {
  static const std::vector<uint8_t> kOpenRow = {1, 0, 0, 128};
  // Each picture starts where its view ends: 40 + 325 = 365 for the camera and 19 + 295 = 314 for
  // the film, while the mask has as many rows as the view is high.
  return {
      {"CAMERAP.PNL", PanelSpriteRecords(std::vector<std::vector<uint8_t>>(38, PanelSolidSprite(4, 2, 6)))},
      {"CAMERA.VRF", PanelFile(PanelBelow(365, 480, 23), 325, kOpenRow)},
      {"FILM.VRF", PanelFile(PanelBelow(314, 480, 24), 295, kOpenRow)},
  };
}

}  // namespace vantis_test
