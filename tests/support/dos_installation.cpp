#include "support/dos_installation.h"

#include "support/dos_shape.h"

namespace vantis_test {

static std::string Str(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<uint8_t> DosFontFile(bool tiny) {
  const int glyphs = tiny ? 64 : 63, stride = tiny ? 16 : 12, height = tiny ? 5 : 4;
  std::vector<uint8_t> out(static_cast<size_t>(glyphs * stride), 0);
  for (int g = 0; g < glyphs; ++g) {
    uint8_t* glyph = &out[static_cast<size_t>(g * stride)];
    glyph[0] = static_cast<uint8_t>(3 + g % 4);
    glyph[1] = static_cast<uint8_t>(height);
    for (int r = 0; r < height; ++r) {
      const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - glyph[0]));
      glyph[2 + 2 * r] = static_cast<uint8_t>(((g + 1) * (r + 1)) & mask);
    }
  }
  return out;
}

std::vector<uint8_t> DosPalettePack() {
  std::vector<uint8_t> out;
  for (int i = 0; i < 192; ++i)
    out.insert(out.end(), {static_cast<uint8_t>(i % 64), static_cast<uint8_t>(63 - i % 64), static_cast<uint8_t>((3 * i) % 64)});
  return out;
}

void AddDosFlightFiles(FileTree* tree, const std::vector<int>& slots, const std::vector<bool>& polygon, bool edition93) {
  tree->Put("TINY.FNT", Str(DosFontFile(true)));
  tree->Put("MICRO.FNT", Str(DosFontFile(false)));
  tree->Put("VGA.PAC", Str(DosPalettePack()));
  tree->Put("RESOURCE/SPECIES.VRF", Str(SpeciesLibrary(slots, polygon, edition93)));
  tree->Put("RESOURCE/DORVAN.CFT", Str(DorvanFile(DosSmallPolygonModel(edition93))));
}

}  // namespace vantis_test
