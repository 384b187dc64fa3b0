// Writes the MIDI sound data of the music system: containers tagged "MIDI",
// "GMD ", "ADL " or "ROL " holding "MDhd" and "MTrk" chunks with big-endian
// sizes, and Standard MIDI File track bodies with running status, tempo and
// time-signature meta events, the 0x7D marker and hook SysEx, the game's
// nibble-coded SysEx commands, and deliberately malformed data.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vantis_test {

// A track body: each event is written after its delta time (in ticks).
class MidiTrackWriter {
 public:
  MidiTrackWriter& NoteOn(uint32_t delta, int channel, int note, int velocity);
  MidiTrackWriter& NoteOff(uint32_t delta, int channel, int note, int velocity = 0);
  MidiTrackWriter& Control(uint32_t delta, int channel, int controller, int value);
  MidiTrackWriter& Program(uint32_t delta, int channel, int program);
  MidiTrackWriter& PitchBend(uint32_t delta, int channel, int value14);
  // Data bytes that rely on the running status of the previous channel message.
  MidiTrackWriter& Running(uint32_t delta, std::initializer_list<uint8_t> data);
  MidiTrackWriter& Tempo(uint32_t delta, uint32_t microseconds_per_quarter);
  MidiTrackWriter& TimeSignature(uint32_t delta, int numerator, int denominator_power);
  MidiTrackWriter& Meta(uint32_t delta, int type, const std::vector<uint8_t>& data);
  // A SysEx event: 0xF0, the length, then `body` (which should end with 0xF7).
  MidiTrackWriter& SysEx(uint32_t delta, const std::vector<uint8_t>& body);
  // Marker m of plain MIDI sounds (0x7D 0x00 m), and the marker-128 form (0x7D 0x03).
  MidiTrackWriter& Marker(uint32_t delta, int marker);
  MidiTrackWriter& Marker128(uint32_t delta);
  // Hook jump of plain MIDI sounds (0x7D 0x01 ...).
  MidiTrackWriter& HookJump(uint32_t delta, int hook, int track, int measure, int beat, int tick, int sustain);
  // A game command: 0x7D, `command`, the plain bytes `prefix` (the part or
  // type bytes), then `data` written as nibble pairs, then 0xF7.
  MidiTrackWriter& GameCommand(uint32_t delta, int command, const std::vector<uint8_t>& prefix,
                               const std::vector<uint8_t>& data);
  // Game markers (0x7D 0x40 0 m...).
  MidiTrackWriter& GameMarkers(uint32_t delta, const std::vector<uint8_t>& markers);
  MidiTrackWriter& EndOfTrack(uint32_t delta);
  // Bytes written as they are, without a delta.
  MidiTrackWriter& Raw(const std::vector<uint8_t>& bytes);
  // A delta of four bytes that all have bit 7 set.
  MidiTrackWriter& MalformedDelta();
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  MidiTrackWriter& Delta(uint32_t ticks);
  std::vector<uint8_t> bytes_;
};

// A variable-length quantity of 1 to 4 bytes.
std::vector<uint8_t> MidiVarLength(uint32_t value);
// A four-byte tag, a big-endian size and the body.
std::vector<uint8_t> MidiChunk(const std::string& tag, const std::vector<uint8_t>& body);
// A container of the given tag holding its chunks back to back; the game's
// formats get an "MDhd" chunk first unless `with_header` is false.
std::vector<uint8_t> MidiContainer(const std::string& tag, const std::vector<std::vector<uint8_t>>& tracks,
                                   bool with_header = true);
// Each byte as two nibbles, high first.
std::vector<uint8_t> MidiNibbles(const std::vector<uint8_t>& bytes);

}  // namespace vantis_test
