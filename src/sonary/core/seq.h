// The sequencer: one record per player reads one track of its sound's MIDI
// data in musical time (a packed position of measure, beat and tick advanced
// by a tempo-derived increment every MIDI tick), hands its events to handler
// tables, and moves inside the sound by jumps and scans.
#pragma once
#include <cstdint>

#include "sonary/core/types.h"

struct SonaryInstance;
struct SnPlayer;

enum : int32_t {
  SN_FORMAT_MIDI = 0,     // "MIDI"
  SN_FORMAT_GENERAL = 1,  // "GMD "
  SN_FORMAT_ADLIB = 2,    // "ADL "
  SN_FORMAT_ROLAND = 3,   // "ROL "
};

// Packed position: bits 20-31 measure - 1, bits 16-19 beat - 1, bits 0-15 tick.
struct SnSequencer {
  SnPlayer* player;
  SonarySoundId sound;
  int32_t track;      // from 0
  int32_t track_end;  // offset of the end of the track data from the start of the sound data
  int32_t format;
  int32_t running_status;
  int32_t loop_count;
  int32_t loop_track;
  int32_t loop_start_beat;  // measure x 4 + beat, from 1
  int32_t loop_start_tick;
  int32_t loop_end_beat;
  int32_t loop_end_tick;
  int32_t scan_flag;
  int32_t track_start;
  uint32_t position;
  uint32_t next_event_position;
  int32_t next_event_offset;  // from the track start
  int32_t ticks_per_beat;
  uint32_t beats_per_measure;  // shifted left by 16
  uint32_t tick_fraction;      // 16 bits used
  int32_t tempo;               // microseconds per quarter note
  uint32_t increment;          // ticks per MIDI tick at speed 128, 16.16
  int32_t speed;
  int32_t effective_increment;
  // Set when the record is replaced (a jump or scan) or its player stops;
  // a parser pass over the record stops at once when it finds it set
  // after a handler, and clears it when it starts. Each record keeps its
  // own: a command that moves or stops another sound ends no pass but
  // that sound's.
  int32_t ended;
};

typedef void (*SnChannelHandler)(SonaryInstance* instance, SnPlayer* player, int32_t channel, int32_t data1,
                                 int32_t data2);
// `message` is the SysEx body after its length (0xF0 not included); `length` counts it whole.
typedef void (*SnSysExHandler)(SonaryInstance* instance, SnSequencer* record, const uint8_t* message, int32_t length);
typedef void (*SnMetaHandler)(SonaryInstance* instance, SnSequencer* record, int32_t type, const uint8_t* data,
                              int32_t length);

// One entry per channel-message kind 0x8n to 0xEn, then SysEx, then meta; null skips.
struct SonaryMidiHandlers {
  SnChannelHandler channel[7];
  SnSysExHandler sysex;
  SnMetaHandler meta;
};

struct SnSeqState {
  SnSequencer records[8];
  SnSequencer jump_old, jump_new, scan_old, scan_new;
};

int32_t SnSeq_Init(SonaryInstance* instance);
uint32_t SnSeq_Normalize(const SnSequencer* record, uint32_t position);
uint32_t SnSeq_TempoIncrement(SonaryInstance* instance, int32_t tempo);
int32_t SnSeq_StartSound(SonaryInstance* instance, SnSequencer* record, SonarySoundId sound);
int32_t SnSeq_GoToChunk(SonaryInstance* instance, SnSequencer* record, const uint8_t* data, int32_t track);
void SnSeq_Update(SonaryInstance* instance, SnSequencer* record);
int32_t SnSeq_Jump(SonaryInstance* instance, SnSequencer* record, int32_t track, int32_t measure, int32_t beat,
                   int32_t tick, int32_t sustain);
int32_t SnSeq_Scan(SonaryInstance* instance, SnSequencer* record, int32_t track, int32_t measure, int32_t beat,
                   int32_t tick);
int32_t SnSeq_SetSpeed(SonaryInstance* instance, SnSequencer* record, uint32_t speed);
int32_t SnSeq_GetTimeParam(const SnSequencer* record, int32_t id);
int32_t SnSeq_HandleMidiMsg(SonaryInstance* instance, SnSequencer* record, int32_t status, int32_t data1,
                            int32_t data2);
// Ends a parser pass running over the record (its player stopped).
void SnSeq_SetEndOfTrack(SnSequencer* record);
// The data and the bound of the sound the record plays: null when gone.
const uint8_t* SnSeq_SoundData(SonaryInstance* instance, const SnSequencer* record);
