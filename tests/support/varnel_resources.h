// Builders for the framework's resources (PLTT palettes and FILM scenes),
// to be stored in VRF libraries with VrfWriter.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_builder.h"

namespace vantis_test {

// A PLTT resource: first and last index, 8-bit colours, cycle records.
class PlttBuilder {
 public:
  PlttBuilder(uint8_t first, uint8_t last) : first_(first), last_(last) {}
  // Colours in 8-bit components (stored shifted down to 6 bits on load).
  PlttBuilder& Colour(uint8_t red, uint8_t green, uint8_t blue);
  // Fills the remaining entries with one colour.
  PlttBuilder& FillRest(uint8_t red, uint8_t green, uint8_t blue);
  PlttBuilder& Cycle(int16_t rate, uint8_t a, uint8_t b);
  std::vector<uint8_t> Build() const;

 private:
  uint8_t first_, last_;
  std::vector<uint8_t> colours_;
  ByteBuilder cycles_;
  int cycle_count_ = 0;
};

// One object's script: records of a length word, an opcode word and arguments.
class FilmScript {
 public:
  FilmScript& Stamp(int16_t frame) { return Record(3, {frame}); }
  FilmScript& End() { return Record(2, {}); }
  FilmScript& Record(int16_t opcode, std::vector<int16_t> words);
  // A record with byte arguments (opcodes 16 and 18).
  FilmScript& ByteRecord(int16_t opcode, std::vector<uint8_t> bytes);
  // Any bytes, for damaged scripts.
  FilmScript& Raw(std::vector<uint8_t> bytes);
  const std::vector<uint8_t>& Bytes() const { return bytes_.Data(); }

 private:
  ByteBuilder bytes_;
};

// A FILM resource: version 4, a length in frames and object blocks.
class FilmBuilder {
 public:
  explicit FilmBuilder(uint16_t frames, uint16_t version = 4) : frames_(frames), version_(version) {}
  // type: "VIEW", "PLTT", "DELT", ...; kind: 2 view, 3 actor, 4 palette, 5 sound.
  FilmBuilder& Object(const char* type, const std::string& name, int16_t kind, const FilmScript& script);
  // Overrides the object count written in the header.
  FilmBuilder& Count(uint16_t count) {
    count_override_ = count;
    return *this;
  }
  std::vector<uint8_t> Build() const;

 private:
  uint16_t frames_, version_;
  int count_override_ = -1;
  int count_ = 0;
  ByteBuilder blocks_;
};

}  // namespace vantis_test
