// Normalised DOS models (the capture's 64-byte KsDosModel records) built in
// code for the DOS mesh, craft and draw tests: components with vertices,
// normals and faces as the DOS shapes give them, the model's ranges and
// component-node tree, and the raw shape bytes that markings and extra line
// lists are read from. Also the component table (kind 9) of a model slot.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "port/present/render_assets.h"
#include "port/present/render_dos_assets.h"

namespace vantis_test {

struct DosFaceSpec {
  std::array<int16_t, 3> normal = {0, 0, 32767};
  uint8_t colour = 1;
  std::vector<uint8_t> vertices;  // two make a line
  uint8_t double_sided = 0, smooth = 0;
  uint16_t record = 0;  // offset of the face's raw record in the raw bytes
  uint16_t width = 0;   // lines
};

struct DosComponentSpec {
  uint8_t type = 0x81;
  uint8_t fill = 0;         // one-polygon shapes (type 0xFF)
  uint8_t extra_lines = 0;  // 0x40/0x41: entries of the extra line list
  uint16_t line_list = 0;   // its offset in the raw bytes
  uint16_t markings = 0;    // markings directory offset, 0 none
  uint8_t scale = 0;        // the byte after the vertex count (0xFF: scale exponent)
  std::vector<std::array<int16_t, 3>> vertices;
  std::vector<std::array<int16_t, 3>> normals;  // empty: none
  std::vector<DosFaceSpec> faces;
};

struct DosModelSpec {
  std::vector<DosComponentSpec> components;
  std::vector<std::array<int32_t, 2>> ranges;  // empty: one range per component
  std::vector<std::array<int16_t, 8>> nodes;
  std::vector<uint8_t> raw = std::vector<uint8_t>(1, 0);
  uint16_t bitmap_frames = 0;
  uint8_t flag = 0;  // use the last range past the end
};

// A heap model and its release (the registry's free function).
KsDosModel* MakeDosModel(const DosModelSpec& spec);
void FreeDosModel(void* model);

// A kind-8 source record over a model, not registered.
struct DosSource {
  DosSource(const DosModelSpec& spec, uint8_t edition = 94);
  ~DosSource();
  DosSource(const DosSource&) = delete;
  DosSource& operator=(const DosSource&) = delete;
  KsRenderAssetSource source = {};
  KsDosModel* model;
};

// Registers the model as a kind-8 source (the registry owns it); 0 on failure.
uint64_t RegisterDosModel(const DosModelSpec& spec, uint8_t edition, const char* name);

// A component table of parts {first word, word count, bitmap base, offsets,
// next part, chain length} over the frame words, with its order count.
struct DosPartSpec {
  std::vector<uint16_t> words;
  uint16_t base = 0;
  std::array<int16_t, 3> offset = {0, 0, 0};
  uint8_t next = 0, chain = 0;
};
std::vector<uint8_t> DosComponentTable(const std::vector<DosPartSpec>& parts, uint16_t order_count);

// A square face of side 2 * half in the plane z = 0 as one component.
DosComponentSpec DosSquareComponent(int16_t half, uint8_t colour = 3);

}  // namespace vantis_test
