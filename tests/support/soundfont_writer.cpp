/*
 * Writes a minimal SoundFont 2 file in memory that holds one looping sine tone. SoundFontBytes
 * computes the samples, then builds the preset, instrument and sample tables that lead to them,
 * and wraps the lot in RIFF chunks through Chunk and List. The tables refer to each other by index
 * and end in a terminal record, so adding an entry means updating the indices and terminals too.
 */
#include "support/soundfont_writer.h"

#include <cmath>

#include "support/byte_builder.h"

namespace vantis_test {

namespace {

// Generator numbers of the format.
constexpr uint16_t kGenInstrument = 41;
constexpr uint16_t kGenSampleId = 53;
constexpr uint16_t kGenSampleModes = 54;
// Zero samples the format requires after each sample.
constexpr int kSampleTail = 46;

// The stored size leaves out the padding byte: a 5-byte body stores 5 but takes 8 + 5 + 1 = 14
// bytes.
std::vector<uint8_t> Chunk(const char* tag, const std::vector<uint8_t>& body) {
  ByteBuilder b;
  b.Tag(tag).U32((uint32_t)body.size()).Bytes(body);
  if (body.size() % 2) b.U8(0);
  return b.Take();
}

std::vector<uint8_t> List(const char* type, const std::vector<std::vector<uint8_t>>& chunks) {
  ByteBuilder body;
  body.Tag(type);
  for (const auto& chunk : chunks) body.Bytes(chunk);
  return Chunk("LIST", body.Data());
}

// A bag record: first generator and first modulator of the zone.
std::vector<uint8_t> Bags(uint16_t generators) { return ByteBuilder().U16(0).U16(0).U16(generators).U16(0).Take(); }

}  // namespace

// The period is in samples, so the tone sounds at sample_rate / period hertz. The amplitude must
// stay within 32767 to fit a 16-bit sample.
std::vector<uint8_t> SoundFontBytes(const SoundFontTone& tone) {
  const int length = tone.period * tone.cycles;
  const double pi = std::acos(-1.0);
  ByteBuilder samples;
  for (int i = 0; i < length; ++i)
    samples.I16((int16_t)std::lround(tone.amplitude * std::sin(2.0 * pi * i / tone.period)));
  samples.Zeros(2 * kSampleTail);

  ByteBuilder info_version;
  info_version.U16(2).U16(1);
  std::string name = tone.name;
  std::vector<uint8_t> info =
      List("INFO", {Chunk("ifil", info_version.Data()), Chunk("isng", ByteBuilder().Text("EMU8000").Data()),
                    Chunk("INAM", ByteBuilder().Text(name, (name.size() + 2) & ~size_t{1}).Data())});
  std::vector<uint8_t> sdta = List("sdta", {Chunk("smpl", samples.Data())});

  ByteBuilder phdr;
  // The preset's zones start at bag 0, and the "EOP" terminal's bag index 1 marks where they end.
  phdr.Text(name, 20).U16((uint16_t)tone.program).U16((uint16_t)tone.bank).U16(0).U32(0).U32(0).U32(0);
  phdr.Text("EOP", 20).U16(0).U16(0).U16(1).U32(0).U32(0).U32(0);
  ByteBuilder pgen;
  pgen.U16(kGenInstrument).U16(0).U16(0).U16(0);
  ByteBuilder inst;
  inst.Text(name, 20).U16(0).Text("EOI", 20).U16(1);
  ByteBuilder igen;
  // The sample ID must be the zone's last generator, so the loop mode comes first. These two
  // generators are why the instrument's bags end at 2.
  igen.U16(kGenSampleModes).U16(1);  // loop continuously
  igen.U16(kGenSampleId).U16(0);
  igen.U16(0).U16(0);
  ByteBuilder shdr;
  // The loop runs from the second cycle to the end of the sample. With a period of 100 and 10
  // cycles it spans 100 to 1000, nine whole cycles, so it joins without a click. It needs at least
  // 2 cycles, or the loop is empty.
  shdr.Text(name, 20)
      .U32(0)
      .U32((uint32_t)length)
      .U32((uint32_t)tone.period)
      .U32((uint32_t)length)
      .U32((uint32_t)tone.sample_rate)
      .U8((uint8_t)tone.root_key)
      .U8(0)
      .U16(0)
      .U16(1);  // mono
  shdr.Text("EOS", 20).Zeros(26);
  std::vector<uint8_t> no_modulators(10, 0);
  std::vector<uint8_t> pdta =
      List("pdta", {Chunk("phdr", phdr.Data()), Chunk("pbag", Bags(1)), Chunk("pmod", no_modulators),
                    Chunk("pgen", pgen.Data()), Chunk("inst", inst.Data()), Chunk("ibag", Bags(2)),
                    Chunk("imod", no_modulators), Chunk("igen", igen.Data()), Chunk("shdr", shdr.Data())});

  ByteBuilder body;
  body.Tag("sfbk").Bytes(info).Bytes(sdta).Bytes(pdta);
  return Chunk("RIFF", body.Data());
}

}  // namespace vantis_test
