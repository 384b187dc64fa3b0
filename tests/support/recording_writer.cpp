/*
 * Writes recordings field by field through ByteBuilder, without checking that the header agrees
 * with the body, so a test can produce both well-formed and inconsistent files.
 */
#include "support/recording_writer.h"

#include "support/byte_builder.h"

namespace vantis_test {

std::vector<uint8_t> RecordingFile(const RecordingSpec& spec, const std::vector<uint8_t>& state,
                                   const std::vector<uint8_t>& records) {
  // Zero selects the default, so a film header always states a non-zero record size.
  uint16_t record_size = spec.record_size ? spec.record_size : (spec.kind == 2 ? 13 : 0);
  // An explicit 0 is kept, since only negative values mean "derive it". The division drops a
  // partial record: 30 bytes count as 2.
  uint32_t count = spec.count >= 0 ? (uint32_t)spec.count : (uint32_t)(records.size() / 13);
  uint32_t state_length = spec.state_length >= 0 ? (uint32_t)spec.state_length : (uint32_t)state.size();
  ByteBuilder b;
  // The fields add up to 24 bytes. The spec's header_size is only written, never used for padding,
  // so another value does not move the state.
  b.Tag("VKSR").U16(spec.version).U8(spec.kind).U8(spec.edition).U32(state_length).U32(count).U16(spec.seed);
  b.U16(record_size).U16(spec.flags).U16(spec.header_size).Bytes(state).Bytes(records);
  return b.Take();
}

std::vector<uint8_t> LegacyCheckpointFile(const std::vector<uint8_t>& state) { return state; }

std::vector<uint8_t> LegacyFilmFile(uint16_t seed, const std::vector<uint8_t>& state,
                                    const std::vector<uint8_t>& legacy_records) {
  ByteBuilder b;
  b.U32((uint32_t)(legacy_records.size() / 8)).U16(seed).Bytes(state).Bytes(legacy_records);
  return b.Take();
}

std::vector<uint8_t> InputRecord(uint16_t key, int16_t yaw, int16_t pitch, uint8_t buttons, uint8_t ticks,
                                 int16_t roll, uint8_t throttle_command, int16_t throttle) {
  ByteBuilder b;
  b.U16(key).I16(yaw).I16(pitch).U8(buttons).U8(ticks).I16(roll).U8(throttle_command).I16(throttle);
  return b.Take();
}

std::vector<uint8_t> InputRecords(uint32_t count, uint32_t salt) {
  std::vector<uint8_t> out;
  out.reserve((size_t)count * 13);
  for (uint32_t i = 0; i < count; ++i) {
    // The product wraps at 32 bits, and the modulo keeps ticks within 1 to 255. Odd records carry
    // a throttle command with a throttle forced odd, hence never 0. With salt 0, record 1 has v =
    // 0x9E3779B1, giving key 0x31 and 3 ticks.
    uint32_t v = i * 2654435761u + salt;
    std::vector<uint8_t> r = InputRecord((uint16_t)(v & 0x7F), (int16_t)(v >> 8), (int16_t)(v >> 12),
                                         (uint8_t)(v >> 20), (uint8_t)(1 + (v + i) % 255), (int16_t)(v >> 4),
                                         (uint8_t)(i & 1), (int16_t)((i & 1) ? (v >> 16) | 1 : 0));
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

std::vector<uint8_t> StateBytes(size_t length, uint8_t salt) {
  std::vector<uint8_t> out(length);
  // Wraps at 256, so with salt 0 byte 9 is 279 - 256 = 23, and the pattern repeats every 256
  // bytes.
  for (size_t i = 0; i < length; ++i) out[i] = (uint8_t)(i * 31 + salt);
  return out;
}

}  // namespace vantis_test
