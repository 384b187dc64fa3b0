/*
 * Decodes MIDI track bytes without reading past a given end. A caller alternates SnTrack_ReadEvent
 * and SnTrack_ReadDelta, handing each the offset the other produced and keeping the running status
 * from event to event. SnTrack_TickDelta works on packed positions alone and reads no track data.
 */
#include "sonary/core/track.h"

#include <cstring>

#include "sonary/core/seq.h"

namespace {

// Data bytes of channel messages, indexed by bits 4-6 of the status.
const int32_t kMidiMsgSize[8] = {2, 2, 2, 2, 1, 1, 2, 0};

}  // namespace

int32_t SnTrack_ReadDelta(const uint8_t* data, int32_t offset, int32_t end, uint32_t* delta, int32_t* next_offset) {
  uint32_t value = 0;
  for (int32_t i = 0; i < 4; ++i) {
    if (offset < 0 || offset >= end) return -1;
    uint8_t byte = data[offset++];
    // Seven bits per byte, highest first: 0x81 0x00 gives 1, then 1 * 128 + 0 = 128. The outputs
    // are written only when the last byte is reached.
    value = value << 7 | (byte & 0x7F);
    if (!(byte & 0x80)) {
      *delta = value;
      *next_offset = offset;
      return 0;
    }
  }
  return -1;  // a fourth byte with bit 7 set
}

int32_t SnTrack_ReadEvent(const uint8_t* data, int32_t offset, int32_t end, int32_t* running_status,
                        SnMidiEventView* out) {
  memset(out, 0, sizeof *out);
  if (offset < 0 || offset >= end) return -1;
  int32_t status = data[offset];
  if (status & 0x80) {
    ++offset;
  } else {
    // A leading data byte reuses the status of the last channel message, and `offset` stays on
    // that byte.
    if (*running_status < 0x80 || *running_status > 0xEF) return -1;
    status = *running_status;
  }
  out->status = status;
  if (status < 0xF0) {
    // For 0xC0 the index is 4, so one data byte follows.
    int32_t size = kMidiMsgSize[(status >> 4) & 7];
    if (end - offset < size) return -1;
    out->data1 = data[offset];
    out->data2 = size == 2 ? data[offset + 1] : 0;
    if (out->data1 >= 0x80 || out->data2 >= 0x80) return -1;
    *running_status = status;
    out->next_offset = offset + size;
    return 0;
  }
  if (status == 0xFF) {
    if (offset >= end) return -1;
    out->meta_type = data[offset++];
  } else if (status != 0xF0 && status != 0xF7) {
    return -1;
  }
  // Lengths of SysEx and meta events are bounded by the track data.
  uint32_t length = 0;
  if (SnTrack_ReadDelta(data, offset, end, &length, &offset) != 0) return -1;
  // SnTrack_ReadDelta leaves `offset` at `end` at most, so the subtraction cannot turn negative
  // before the cast.
  if (length > (uint32_t)(end - offset)) return -1;
  *running_status = 0;
  out->payload = data + offset;
  out->length = (int32_t)length;
  out->next_offset = offset + (int32_t)length;
  return 0;
}

int32_t SnTrack_TickDelta(const SnSequencer* record, uint32_t a, uint32_t b) {
  // A position holds ticks in bits 0-15, beats in bits 16-19 and measures above. With 480 ticks
  // per beat and 4 beats, from measure 1 beat 3 tick 0 to measure 2 beat 1 tick 10 is 10 - 960 +
  // 1920 = 970.
  int32_t ticks_per_beat = record->ticks_per_beat;
  int32_t beats = (int32_t)(record->beats_per_measure >> 16);
  return ((int32_t)(a & 0xFFFF) - (int32_t)(b & 0xFFFF)) +
         ticks_per_beat * ((int32_t)((a >> 16) & 0xF) - (int32_t)((b >> 16) & 0xF)) +
         ticks_per_beat * beats * ((int32_t)(a >> 20) - (int32_t)(b >> 20));
}
