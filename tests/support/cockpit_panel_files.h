// Builds the cockpit's panel files for tests: the view definition file
// (.INT: 20 views of 30 bytes, 75 instrument layouts of 6 bytes and the
// 11-byte sprite set record, 1,061 bytes in all), sprite record files
// (.PNL: records each ending in 255) and panel files (.VRF: resources in
// order, each behind a 16-byte header of type, name and signed length),
// with small pictures, masks and palettes for them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

struct CockpitViewRecord {
  uint8_t kind = 0;
  std::string name;  // up to 9 bytes are written; a 9-byte name has no NUL
  int16_t left = 0, top = 0, width = 0, height = 0;
  std::string label;
};

struct CockpitLayoutRecord {
  int16_t x = 0, y = 0;
  uint8_t sprite = 0, extra = 0;
};

struct CockpitIntFile {
  CockpitViewRecord views[20];
  CockpitLayoutRecord layouts[75];
  std::string set_name = "CRAFT";
  uint8_t count_a = 0, count_b = 0;
  std::vector<uint8_t> Build() const;  // 1,061 bytes
};

// Records each ending in 255 (added where a record lacks it).
std::vector<uint8_t> PanelSpriteRecords(const std::vector<std::vector<uint8_t>>& records);
// A sprite of `width` x `rows` pixels of one colour (width 1..256).
std::vector<uint8_t> PanelSolidSprite(int width, int rows, uint8_t colour);

struct PanelResource {
  std::string type;  // four characters
  std::string name;
  std::vector<uint8_t> data;
  int32_t length = -1;  // the header's length; -1: the data's size
};
std::vector<uint8_t> PanelVrfFile(const std::vector<PanelResource>& resources);

// A PLTT resource: its first and last index, then 64 triples, colour i
// being (4 i, 4 i + 1, 4 i + 2) in 8-bit components.
std::vector<uint8_t> PanelPalette();
// A view mask in the panel file's form: per row the start byte and runs.
std::vector<uint8_t> PanelMaskRows(int rows, const std::vector<uint8_t>& row);
// A panel file with a picture, a mask of `rows` rows of `row` and a palette.
std::vector<uint8_t> PanelFile(const std::vector<uint8_t>& picture, int rows, const std::vector<uint8_t>& row);

// Places the 640-wide cockpit's instruments in the panel below a 640 x 300
// view, each apart from the others (the positions are our own), as a
// cockpit's are: instruments stacked at one place would draw over one
// another, and what the classic frame then shows of them depends on the
// order of draws rather than on what each instrument shows. The gun sight
// sits at the view's centre.
void PlaceCockpitInstruments(CockpitIntFile* definition);

// A whole small cockpit for a flight, as the files of its CP640 folder
// (names without the folder): "<cockpit>.INT" with a forward view
// "<cockpit>F" (640x300, open mask, its panel of colour 20 filling the
// cockpit area below it, rows 300 to 454; its instruments placed as
// PlaceCockpitInstruments does) and a bare view 18 "<cockpit>B", the
// shared "PARTS.PNL" (111 sprites), the craft's sprite set "<set>.PNL" and
// the two view panels.
struct CockpitPanelFile {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<CockpitPanelFile> CockpitPanelSet(const std::string& cockpit, const std::string& set);
// The replay screen's panels in the CP640 folder: "CAMERAP.PNL" (38 button
// sprites of colour 6), "CAMERA.VRF" (the camera panel of colour 23 below a
// 640 x 325 view from row 40) and "FILM.VRF" (the film panel of colour 24
// below a 640 x 295 view from row 19), each with an open mask.
std::vector<CockpitPanelFile> ReplayPanelSet();

}  // namespace vantis_test
