/*
 * Builds MIDI track bodies and the tagged chunks that hold them. Each event method of
 * MidiTrackWriter appends a delta and its bytes to one shared buffer and returns the writer, so
 * calls chain in playing order. The SysEx commands all go through SysEx, and tempo, time signature
 * and end of track through Meta, which write the length. Finished bodies go to MidiContainer,
 * which wraps them in chunks; nothing adds an end of track by itself.
 */
#include "support/midi_sound_writer.h"

namespace vantis_test {

namespace {

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(value >> shift));
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

std::vector<uint8_t> MidiVarLength(uint32_t value) {
  std::vector<uint8_t> out;
  // Counts the 7-bit groups needed, at least one, so zero still gives a byte. Four groups hold 28
  // bits; higher bits are dropped.
  int groups = 1;
  while (groups < 4 && (value >> (7 * groups)) != 0) ++groups;
  // The highest group goes first, and bit 7 marks that more follow: 200 becomes 0x81 0x48.
  for (int g = groups - 1; g >= 0; --g) out.push_back((uint8_t)(((value >> (7 * g)) & 0x7F) | (g ? 0x80 : 0)));
  return out;
}

MidiTrackWriter& MidiTrackWriter::Delta(uint32_t ticks) {
  Append(bytes_, MidiVarLength(ticks));
  return *this;
}

// The channel is ORed into the status byte's low half, so it must be 0 to 15; a larger one would
// alter the message type.
MidiTrackWriter& MidiTrackWriter::NoteOn(uint32_t delta, int channel, int note, int velocity) {
  Delta(delta);
  Append(bytes_, {(uint8_t)(0x90 | channel), (uint8_t)note, (uint8_t)velocity});
  return *this;
}

MidiTrackWriter& MidiTrackWriter::NoteOff(uint32_t delta, int channel, int note, int velocity) {
  Delta(delta);
  Append(bytes_, {(uint8_t)(0x80 | channel), (uint8_t)note, (uint8_t)velocity});
  return *this;
}

MidiTrackWriter& MidiTrackWriter::Control(uint32_t delta, int channel, int controller, int value) {
  Delta(delta);
  Append(bytes_, {(uint8_t)(0xB0 | channel), (uint8_t)controller, (uint8_t)value});
  return *this;
}

MidiTrackWriter& MidiTrackWriter::Program(uint32_t delta, int channel, int program) {
  Delta(delta);
  Append(bytes_, {(uint8_t)(0xC0 | channel), (uint8_t)program});
  return *this;
}

// The low seven bits go first: the centre, 8192, is written as 0x00 0x40.
MidiTrackWriter& MidiTrackWriter::PitchBend(uint32_t delta, int channel, int value14) {
  Delta(delta);
  Append(bytes_, {(uint8_t)(0xE0 | channel), (uint8_t)(value14 & 0x7F), (uint8_t)((value14 >> 7) & 0x7F)});
  return *this;
}

// Writes no status byte, so it belongs after a channel message; in a Standard MIDI File a meta or
// SysEx event in between cancels running status.
MidiTrackWriter& MidiTrackWriter::Running(uint32_t delta, std::initializer_list<uint8_t> data) {
  Delta(delta);
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

MidiTrackWriter& MidiTrackWriter::Meta(uint32_t delta, int type, const std::vector<uint8_t>& data) {
  Delta(delta);
  bytes_.push_back(0xFF);
  bytes_.push_back((uint8_t)type);
  Append(bytes_, MidiVarLength((uint32_t)data.size()));
  Append(bytes_, data);
  return *this;
}

// Three bytes, highest first: 500000 becomes 0x07 0xA1 0x20. Bits above 24 are lost.
MidiTrackWriter& MidiTrackWriter::Tempo(uint32_t delta, uint32_t us) {
  return Meta(delta, 0x51, {(uint8_t)(us >> 16), (uint8_t)(us >> 8), (uint8_t)us});
}

// The denominator is a power of two, so 6/8 is passed as 6 and 3.
MidiTrackWriter& MidiTrackWriter::TimeSignature(uint32_t delta, int numerator, int denominator_power) {
  return Meta(delta, 0x58, {(uint8_t)numerator, (uint8_t)denominator_power, 24, 8});
}

MidiTrackWriter& MidiTrackWriter::SysEx(uint32_t delta, const std::vector<uint8_t>& body) {
  Delta(delta);
  bytes_.push_back(0xF0);
  Append(bytes_, MidiVarLength((uint32_t)body.size()));
  Append(bytes_, body);
  return *this;
}

// The closing 0xF7 is part of the body, so the length SysEx writes counts it.
MidiTrackWriter& MidiTrackWriter::Marker(uint32_t delta, int marker) {
  return SysEx(delta, {0x7D, 0x00, (uint8_t)marker, 0xF7});
}

MidiTrackWriter& MidiTrackWriter::Marker128(uint32_t delta) { return SysEx(delta, {0x7D, 0x03, 0x00, 0xF7}); }

MidiTrackWriter& MidiTrackWriter::HookJump(uint32_t delta, int hook, int track, int measure, int beat, int tick,
                                           int sustain) {
  // Measure and tick are split into two 7-bit bytes to stay below 0x80: measure 300 becomes 2 and
  // 44. The other values get one byte each.
  return SysEx(delta, {0x7D, 0x01, (uint8_t)hook, (uint8_t)track, (uint8_t)(measure / 128), (uint8_t)(measure % 128),
                       (uint8_t)beat, (uint8_t)(tick / 128), (uint8_t)(tick % 128), (uint8_t)sustain, 0xF7});
}

MidiTrackWriter& MidiTrackWriter::GameCommand(uint32_t delta, int command, const std::vector<uint8_t>& prefix,
                                              const std::vector<uint8_t>& data) {
  std::vector<uint8_t> body = {0x7D, (uint8_t)command};
  Append(body, prefix);
  // Nibbles keep arbitrary data below 0x80, as SysEx data bytes must be. The prefix is not split,
  // so its bytes have to be below 0x80 already.
  Append(body, MidiNibbles(data));
  body.push_back(0xF7);
  return SysEx(delta, body);
}

MidiTrackWriter& MidiTrackWriter::GameMarkers(uint32_t delta, const std::vector<uint8_t>& markers) {
  std::vector<uint8_t> body = {0x7D, 0x40, 0x00};
  Append(body, markers);
  body.push_back(0xF7);
  return SysEx(delta, body);
}

MidiTrackWriter& MidiTrackWriter::EndOfTrack(uint32_t delta) { return Meta(delta, 0x2F, {}); }

MidiTrackWriter& MidiTrackWriter::Raw(const std::vector<uint8_t>& bytes) {
  Append(bytes_, bytes);
  return *this;
}

// No byte clears bit 7, so the quantity has not ended after its four bytes.
MidiTrackWriter& MidiTrackWriter::MalformedDelta() { return Raw({0x81, 0x82, 0x83, 0x84}); }

std::vector<uint8_t> MidiChunk(const std::string& tag, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  // Short tags are padded with spaces, "GMD" giving "GMD ", and longer ones cut to four
  // characters.
  for (int i = 0; i < 4; ++i) out.push_back(i < (int)tag.size() ? (uint8_t)tag[i] : (uint8_t)' ');
  // The size covers the body only, not the eight bytes of tag and size.
  PutBigEndian32(out, (uint32_t)body.size());
  Append(out, body);
  return out;
}

std::vector<uint8_t> MidiContainer(const std::string& tag, const std::vector<std::vector<uint8_t>>& tracks,
                                   bool with_header) {
  std::vector<uint8_t> body;
  // The tag is compared unpadded, so plain "MIDI" never gets a header, whatever `with_header`
  // says.
  if (tag != "MIDI" && with_header) Append(body, MidiChunk("MDhd", {0, 0, 0, 0}));
  for (const std::vector<uint8_t>& track : tracks) Append(body, MidiChunk("MTrk", track));
  return MidiChunk(tag, body);
}

// Doubles the length: 0x5A becomes 0x05 0x0A.
std::vector<uint8_t> MidiNibbles(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  for (uint8_t byte : bytes) {
    out.push_back(byte >> 4);
    out.push_back(byte & 15);
  }
  return out;
}

}  // namespace vantis_test
