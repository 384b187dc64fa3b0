// Music archives for tests (the flight music catalogues and the front-end
// music archives): 16-byte resource headers (type, name, little-endian size)
// each followed by its data, and tiny "GMD " cues that reach marker 1 one
// beat after they start.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

struct MusicArchiveEntry {
  std::string type;  // four characters, e.g. "GMID"
  std::string name;  // up to eight characters
  std::vector<uint8_t> data;
  int64_t declared_size = -1;  // -1: the data's size
};

std::vector<uint8_t> MusicArchive(const std::vector<MusicArchiveEntry>& entries);
// A cue playing `note` with marker 1 (0x7D 0x40) after one beat, four beats long.
std::vector<uint8_t> FlightCue(int note);
// The cues the flight music's script names (its state banks and its
// sequence), sorted; with a `count`, padded with names of our own (`filler`
// and a number) or cut to that many: a catalogue's names.
std::vector<std::string> FlightScriptCues(size_t count = 0, const char* filler = "VN");

}  // namespace vantis_test
