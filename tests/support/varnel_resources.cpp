/*
 * Each builder appends to byte buffers as its methods are called, and the finished resource is put
 * together only in Build. Palette colours and cycle records collect in separate buffers, so their
 * calls may be interleaved, while the order within each kind is the order stored. A FilmScript is
 * a run of length-prefixed records that FilmBuilder copies into an object block.
 */
#include "support/varnel_resources.h"

namespace vantis_test {

PlttBuilder& PlttBuilder::Colour(uint8_t red, uint8_t green, uint8_t blue) {
  colours_.insert(colours_.end(), {red, green, blue});
  return *this;
}

PlttBuilder& PlttBuilder::FillRest(uint8_t red, uint8_t green, uint8_t blue) {
  // Both ends are inclusive: first 2 and last 5 give 4 entries, so one earlier Colour call leaves
  // 3 to fill.
  int total = (int)last_ + 1 - (int)first_;
  while ((int)colours_.size() / 3 < total) Colour(red, green, blue);
  return *this;
}

PlttBuilder& PlttBuilder::Cycle(int16_t rate, uint8_t a, uint8_t b) {
  cycles_.I16(rate).U8(a).U8(b);
  cycle_count_++;
  return *this;
}

std::vector<uint8_t> PlttBuilder::Build() const {
  ByteBuilder out;
  out.U8(first_).U8(last_).Bytes(colours_).U8((uint8_t)cycle_count_).Bytes(cycles_.Data());
  return out.Take();
}

FilmScript& FilmScript::Record(int16_t opcode, std::vector<int16_t> words) {
  // The length covers its own word and the opcode word, so Stamp(0) writes 6, 3, 0 and End writes
  // 4, 2.
  bytes_.I16((int16_t)(4 + 2 * words.size())).I16(opcode);
  for (int16_t w : words) bytes_.I16(w);
  return *this;
}

FilmScript& FilmScript::ByteRecord(int16_t opcode, std::vector<uint8_t> bytes) {
  bytes_.I16((int16_t)(4 + bytes.size())).I16(opcode).Bytes(bytes);
  return *this;
}

FilmScript& FilmScript::Raw(std::vector<uint8_t> bytes) {
  bytes_.Bytes(bytes);
  return *this;
}

FilmBuilder& FilmBuilder::Object(const char* type, const std::string& name, int16_t kind, const FilmScript& script) {
  blocks_.Tag(type).Text(name, 8).U32(0).I16(kind).U16(0).U16((uint16_t)script.Bytes().size()).Bytes(script.Bytes());
  count_++;
  return *this;
}

std::vector<uint8_t> FilmBuilder::Build() const {
  ByteBuilder out;
  // The override is tested against -1 rather than 0, so a header can claim zero objects while
  // blocks follow.
  out.U16(version_).U16(frames_).U16(count_override_ >= 0 ? (uint16_t)count_override_ : (uint16_t)count_);
  out.Bytes(blocks_.Data());
  return out.Take();
}

}  // namespace vantis_test
