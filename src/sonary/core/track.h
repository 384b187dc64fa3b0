// The track reader: delta times and events of MIDI track data, read with
// running status and bounded by the track's end, and the distance in ticks
// between two packed positions of a sequencer record. It calls nothing of
// the music system.
#pragma once
#include <cstdint>

struct SnSequencer;

// One event of track data as the reader sees it.
struct SnMidiEventView {
  int32_t status;  // 0x80..0xEF channel message, 0xF0/0xF7 SysEx, 0xFF meta
  int32_t data1, data2;
  int32_t meta_type;
  const uint8_t* payload;  // SysEx or meta bytes
  int32_t length;
  int32_t next_offset;  // the byte after the event
};

// Reads a delta time (at most four bytes, bounded by `end`): 0, or -1 when malformed.
int32_t SnTrack_ReadDelta(const uint8_t* data, int32_t offset, int32_t end, uint32_t* delta, int32_t* next_offset);
// Reads one event at `offset` (no delta) with running status: 0, or -1 when malformed.
int32_t SnTrack_ReadEvent(const uint8_t* data, int32_t offset, int32_t end, int32_t* running_status,
                        SnMidiEventView* out);

// Ticks from packed position b to a in the record's time signature.
int32_t SnTrack_TickDelta(const SnSequencer* record, uint32_t a, uint32_t b);
