// The DOS flight's files of a 1994 or 1993 installation, for the DOS engine's
// tests: the two HUD fonts (TINY.FNT, 64 glyphs of 16 bytes for characters
// 32..95; MICRO.FNT, 63 glyphs of 12 bytes for 32..94), the flight palette
// pack VGA.PAC (192 colours for indices 64..255), the shape catalogue
// (SpeciesLibrary, dos_shape.h) and the expansion craft. One builder for the
// DOS installation: tests add their cockpit files to the same tree.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/installations.h"

namespace vantis_test {

// Glyph g of a DOS font: width 3 + g % 4, height 5 (TINY) or 4 (MICRO), its
// rows the bits of (g + 1) * (row + 1), leftmost pixel in bit 7.
std::vector<uint8_t> DosFontFile(bool tiny);
// Colour i (index 64 + i): (i % 64, 63 - i % 64, (3 i) % 64).
std::vector<uint8_t> DosPalettePack();

// Puts the fonts, the palette pack, the species library (its entries' owners
// and kinds given) and a small expansion craft into `tree` (paths as the
// installation keeps them).
void AddDosFlightFiles(FileTree* tree, const std::vector<int>& slots, const std::vector<bool>& polygon, bool edition93);

}  // namespace vantis_test
