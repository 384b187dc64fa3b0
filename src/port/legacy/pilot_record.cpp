#include "port/legacy/pilot_record.h"

#include <cstring>

size_t KsPilotRecord_BytesNeeded(size_t file_length) {
  if (file_length == 1705 || file_length == 3410) return KS_PILOT_RECORD_SIZE;
  if (file_length == 1706 || file_length == 3412) return KS_PILOT_RECORD_SIZE + 1;
  return 0;
}

int KsPilotRecord_Decode(const void* bytes, size_t length, KsPilotRecord* out) {
  size_t needed = KsPilotRecord_BytesNeeded(length);
  if (!bytes || !out || needed == 0) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  uint8_t* record = reinterpret_cast<uint8_t*>(out);
  std::memcpy(record, in, KS_PILOT_EXTRA_BYTE_OFFSET);
  size_t rest = needed - KS_PILOT_RECORD_SIZE;  // 1 when the extra byte is to be dropped
  std::memcpy(record + KS_PILOT_EXTRA_BYTE_OFFSET, in + KS_PILOT_EXTRA_BYTE_OFFSET + rest,
              KS_PILOT_RECORD_SIZE - KS_PILOT_EXTRA_BYTE_OFFSET);
  return 1;
}

void KsPilotRecord_New(KsPilotRecord* out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  std::memset(out->tour_last_mission, 255, sizeof out->tour_last_mission);
}
