/*
 * Plays a sound's MIDI track by moving a position forward in tempo-scaled steps and sending the
 * events it passes to a table of handlers. SnSeq_StartSound checks the container and goes to its
 * first track; each SnSeq_Update moves the position and lets AdvanceMidi read up to it. Jumps and
 * scans run the same reader over a work copy with other tables, and replace the record only once
 * the target is reached. Positions pack the measure from bit 20 up, the beat in bits 16 to 19 and
 * the tick below, so normalised ones compare as plain integers.
 */
#include "sonary/core/seq.h"

#include <cstring>

#include "sonary/core/debug.h"
#include "sonary/core/files.h"
#include "sonary/core/instance.h"
#include "sonary/core/kestra.h"
#include "sonary/core/midi.h"
#include "sonary/core/parts.h"
#include "sonary/core/players.h"
#include "sonary/core/slots.h"
#include "sonary/core/sustain.h"
#include "sonary/core/track.h"
#include "sonary/core/triggers.h"
#include "sonary/core/utils.h"

namespace {

// Limits one pass, so a track full of zero deltas cannot hold the caller for good. What is left
// over stays due for the next update.
constexpr int32_t kEventsPerPass = 65536;
// Divided by the tempo, these give the ticks per update. At tempo 500000 that is about 3.3 here
// and about 7.7 for timing mode 0.
constexpr uint32_t kTempoScaleFast = 3433 * 480;
constexpr uint32_t kTempoScaleMode0 = 8060 * 480;

void AftertouchMessage(SonaryInstance* instance, SnPlayer*, int32_t, int32_t, int32_t) {
  SnDebug_LogMsg(instance, "ERROR: hey, quit the aftertouch...");
}

void SetTempo(SonaryInstance* instance, SnSequencer* record, int32_t tempo) {
  // A tempo of 0 is ignored and the old one stays.
  if (tempo == 0) return;
  record->tempo = tempo;
  record->increment = SnSeq_TempoIncrement(instance, tempo);
  SnMidi_Lock(instance);
  // Speed 128 is normal, so the shift by 7 leaves the increment unchanged there and halves it at
  // 64.
  if ((uint32_t)record->speed <= 255)
    record->effective_increment = (int32_t)(((uint64_t)record->increment * (uint32_t)record->speed) >> 7);
  SnMidi_Unlock(instance);
}

// Tempo and time signature act in every table that has a meta entry.
void TimingMeta(SnSequencer* record, SonaryInstance* instance, int32_t type, const uint8_t* data, int32_t length) {
  // Meta type 0x51 holds the microseconds per quarter note in three bytes, highest first: 07 A1 20
  // is 500000, or 120 beats a minute.
  if (type == 0x51 && length == 3) {
    SetTempo(instance, record, (int32_t)((uint32_t)data[0] << 16 | (uint32_t)data[1] << 8 | data[2]));
  } else if (type == 0x58 && length > 1 && record->format == SN_FORMAT_MIDI && data[0] >= 1 && data[0] <= 16 &&
             data[1] <= 8) {
    // The count sits in the upper 16 bits, where SnSeq_Normalize reads it. The second byte is the
    // beat's note value as a power of two, and 1920 is a whole note at 480 ticks per quarter: 6/8
    // arrives as 6 and 3 and gives 240 ticks per beat.
    record->beats_per_measure = (uint32_t)data[0] << 16;
    record->ticks_per_beat = 1920 >> data[1];
  }
}

void PlayMeta(SonaryInstance* instance, SnSequencer* record, int32_t type, const uint8_t* data, int32_t length) {
  // Type 0x2F is the end of the track, which in normal play ends the sound.
  if (type == 0x2F) {
    instance->stop_player(instance, record->player);
    return;
  }
  TimingMeta(record, instance, type, data, length);
}

void JumpMeta(SonaryInstance* instance, SnSequencer* record, int32_t type, const uint8_t* data, int32_t length) {
  // Reaching the end of the track during a jump or scan means the target lies beyond it. The flag
  // tells the caller so, and the sound is not stopped for it.
  if (type == 0x2F) {
    record->ended = 1;
    return;
  }
  TimingMeta(record, instance, type, data, length);
}

// Markers and hook jumps of plain MIDI sounds; the game's formats have their own commands.
void HandleSysEx(SonaryInstance* instance, SnSequencer* record, const uint8_t* message, int32_t length) {
  if (record->format != SN_FORMAT_MIDI) {
    instance->game_sysex(instance, record, message, length);
    return;
  }
  // 0x7D is the manufacturer id that MIDI sets aside for non-commercial use. Messages with another
  // id are ignored.
  if (length < 3 || message[0] != 0x7D) return;
  SnPlayer* player = record->player;
  // Type 0 carries its marker number; type 3 carries none that is used and counts as marker 128,
  // which no 7-bit byte can hold.
  if (message[1] == 0x00 || message[1] == 0x03) {
    int32_t marker = message[1] == 0x00 ? message[2] : 128;
    player->last_marker = marker;
    SnTriggers_ProcessMarker(instance, record->sound, marker);
  } else if (message[1] == 0x01 && length > 9) {
    // The bytes after the hook value are track, measure, beat, tick and sustain, with measure and
    // tick each split into two 7-bit halves: tick bytes 1 and 112 make 240.
    if (SnUtils_CheckHookValue(&player->hook, message[2]))
      SnSeq_Jump(instance, record, message[3], message[4] * 128 + message[5], message[6], message[7] * 128 + message[8],
                 message[9]);
  }
}

// The channel entries stand in the order of the status bytes 0x80 to 0xE0, since a handler is
// found by (status >> 4) - 8.
const SonaryMidiHandlers kPlayTable = {
    {SnParts_NoteOff, SnParts_NoteOn, AftertouchMessage, SnParts_Controller, SnParts_ProgramChange,
     AftertouchMessage, SnParts_PitchBend},
    HandleSysEx,
    PlayMeta,
};
// Channel messages still run, so the parts hold at the target what they would hold after playing
// up to it. The empty sysex entry keeps the markers and hook jumps of plain MIDI sounds from
// firing on the way.
const SonaryMidiHandlers kScanTable = {
    {SnParts_NoteOff, SnParts_NoteOn, nullptr, SnParts_Controller, SnParts_ProgramChange, nullptr,
     SnParts_PitchBend},
    nullptr,
    JumpMeta,
};
// A jump follows only tempo, time signature and the end of the track; notes and controllers on the
// way are skipped.
const SonaryMidiHandlers kJumpTable = {{}, nullptr, JumpMeta};

void Malformed(SonaryInstance* instance, SnSequencer* record) {
  SnDebug_LogError(instance, "Malformed MIDI track");
  if (record->player && record->player->sound) instance->stop_player(instance, record->player);
  // Set on the given record whether or not a player was stopped, so a jump or scan sees that its
  // work copy failed.
  record->ended = 1;
}

// One parser pass up to the record's position. Where the next event
// stands is stored before each handler runs: a handler may jump or scan
// this record, which starts from what the record holds, or end the pass.
void AdvanceMidi(SonaryInstance* instance, SnSequencer* record, const uint8_t* data, const SonaryMidiHandlers* table) {
  // The flag only reports what happens during this pass, so whatever an earlier stop or jump left
  // there is cleared.
  record->ended = 0;
  if (record->next_event_position >= record->position) return;
  // Offsets are kept relative to the track's start and turned into offsets within the sound for
  // reading.
  int32_t offset = record->track_start + record->next_event_offset;
  uint32_t next_position = record->next_event_position;
  for (int32_t events = 1;; ++events) {
    SnMidiEventView event;
    if (SnTrack_ReadEvent(data, offset, record->track_end, &record->running_status, &event) != 0) {
      Malformed(instance, record);
      return;
    }
    // The last event of a track has no delta after it; that is malformed
    // only when the pass would go on.
    uint32_t delta = 0;
    int32_t after = 0;
    bool has_delta = SnTrack_ReadDelta(data, event.next_offset, record->track_end, &delta, &after) == 0;
    if (has_delta) {
      record->next_event_position = SnSeq_Normalize(record, next_position + delta);
      record->next_event_offset = after - record->track_start;
    }
    if (event.status < 0xF0) {
      SnChannelHandler handler = table->channel[(event.status >> 4) - 8];
      if (handler) handler(instance, record->player, event.status & 0x0F, event.data1, event.data2);
      // The handler may have replaced or stopped this record, so nothing more of this pass may be
      // written to it.
      if (record->ended) return;
    } else {
      if (event.status == 0xFF) {
        if (table->meta) table->meta(instance, record, event.meta_type, event.payload, event.length);
      } else if (table->sysex) {
        table->sysex(instance, record, event.payload, event.length);
      } else if (record->format != SN_FORMAT_MIDI && record->scan_flag) {
        instance->game_sysex(instance, record, event.payload, event.length);
      }
      if (record->ended) return;
      // The pointer is fetched again instead of being kept across a meta or sysex handler. If the
      // sound is gone, the pass simply ends.
      data = SnSeq_SoundData(instance, record);
      if (!data) return;
    }
    if (!has_delta) {
      Malformed(instance, record);
      return;
    }
    // A time signature just read changes how the delta is normalised.
    next_position = SnSeq_Normalize(record, next_position + delta);
    offset = after;
    record->next_event_position = next_position;
    // An event exactly at the position is not run yet. After a jump or scan, the events on the
    // target itself therefore still lie ahead and play normally.
    if (next_position >= record->position || events >= kEventsPerPass) return;
  }
}

// Track, measure and beat count from 1, the tick from 0. The limits keep every value inside its
// field of the packed position.
bool PositionArgumentsValid(int32_t track, int32_t measure, int32_t beat, int32_t tick) {
  return track >= 1 && measure >= 1 && measure <= 1000 && beat >= 1 && beat <= 12 && tick >= 0 && tick <= 479;
}

// Measure 3, beat 2, tick 100 packs as 2, 1 and 100. A beat past the end of the measure carries
// over: beat 5 of measure 1 in 4/4 becomes the first beat of measure 2.
uint32_t PackPosition(const SnSequencer* record, int32_t measure, int32_t beat, int32_t tick) {
  return SnSeq_Normalize(record, (uint32_t)(measure - 1) << 20 | (uint32_t)(beat - 1) << 16 | (uint32_t)tick);
}

// Copies the record into the work copy and moves the copy to the start of
// the target track when it lies elsewhere or behind; -1 when that fails.
int32_t PrepareWorkCopy(SonaryInstance* instance, const SnSequencer* record, SnSequencer* copy, const uint8_t* data,
                        int32_t track, uint32_t target) {
  *copy = *record;
  if (track - 1 != record->track || target < record->position) {
    if (SnSeq_GoToChunk(instance, copy, data, track - 1) != 0) return -1;
  }
  // Set after SnSeq_GoToChunk, which puts the position back to 0.
  copy->position = target;
  return 0;
}

}  // namespace

// Clears the sequencer records as well, so it must run before SnPlayers_Init, which stores the
// links to the players in them.
int32_t SnSeq_Init(SonaryInstance* instance) {
  SnSeqState* seq = &instance->seq;
  memset(seq, 0, sizeof *seq);
  return 0;
}

// Carries excess ticks into beats and excess beats into measures. In 4/4 with 480 ticks, measure
// 0, beat 3, tick 500 becomes measure 1, beat 0, tick 20. Missing time signature values count as
// 480 ticks and 4 beats, so the divisions never meet a zero.
uint32_t SnSeq_Normalize(const SnSequencer* record, uint32_t position) {
  uint32_t ticks_per_beat = record->ticks_per_beat > 0 ? (uint32_t)record->ticks_per_beat : 480;
  uint32_t beats = record->beats_per_measure >> 16;
  if (beats == 0) beats = 4;
  uint32_t beat = (position >> 16) & 0xF;
  uint32_t tick = position & 0xFFFF;
  beat += tick / ticks_per_beat;
  tick %= ticks_per_beat;
  uint32_t measures = beat / beats;
  beat %= beats;
  return ((position & 0xFFF00000u) + (measures << 20)) | beat << 16 | tick;
}

// Answers the ticks per update with 16 fraction bits. Both numbers are shifted down until they fit
// 16 bits, so the later shift by 16 stays within 32: at tempo 500000 in the faster mode k is 5,
// and (51495 << 16) / 15625 = 215985, about 3.3 ticks.
uint32_t SnSeq_TempoIncrement(SonaryInstance* instance, int32_t tempo) {
  uint32_t scale = instance->settings.timing_mode == 0 ? kTempoScaleMode0 : kTempoScaleFast;
  uint32_t t = (uint32_t)tempo;
  int32_t k = 1;
  while ((scale >> k) > 0xFFFF || (t >> k) > 0xFFFF) ++k;
  uint32_t divisor = t >> k;
  // A tempo below 2^k microseconds would divide by zero: take the fastest increment instead.
  if (divisor == 0) divisor = 1;
  return ((scale >> k) << 16) / divisor;
}

const uint8_t* SnSeq_SoundData(SonaryInstance* instance, const SnSequencer* record) {
  return SnFiles_GetSoundPtr(instance, record->sound);
}

// Answers -4 when the sound is missing, too short, of an unknown type or refused by its check, and
// -1 when it has no usable first track.
int32_t SnSeq_StartSound(SonaryInstance* instance, SnSequencer* record, SonarySoundId sound) {
  const uint8_t* data = SnFiles_GetSoundPtr(instance, sound);
  if (!data) return -4;
  int64_t size = SnFiles_GetSoundSize(instance, sound);
  // The tag and the length read below take up these 8 bytes.
  if (size < 8) return -4;
  int32_t format;
  if (memcmp(data, "MIDI", 4) == 0)
    format = SN_FORMAT_MIDI;
  else if (memcmp(data, "GMD ", 4) == 0)
    format = SN_FORMAT_GENERAL;
  else if (memcmp(data, "ADL ", 4) == 0)
    format = SN_FORMAT_ADLIB;
  else if (memcmp(data, "ROL ", 4) == 0)
    format = SN_FORMAT_ROLAND;
  else
    return -4;
  // Plain MIDI sounds are checked too: a container whose length runs past
  // the data the host holds is refused rather than trusted.
  if (format == SN_FORMAT_MIDI ? 8 + (int64_t)SnUtils_Swap32(data + 4) > size
                               : !SnKestra_ValidSound(data, size))
    return -4;
  // Must be set before SnSeq_GoToChunk, which looks up the size through the record's sound.
  record->sound = sound;
  record->format = format;
  record->loop_count = 0;
  record->scan_flag = 0;
  record->tick_fraction = 0;
  // Until the track says otherwise it plays at 120 beats a minute in 4/4, as MIDI files do by
  // default.
  record->tempo = 500000;
  record->increment = SnSeq_TempoIncrement(instance, record->tempo);
  record->speed = 128;
  record->effective_increment = (int32_t)record->increment;
  SnMidi_Lock(instance);
  record->ticks_per_beat = 480;
  record->beats_per_measure = 4u << 16;
  SnMidi_Unlock(instance);
  return SnSeq_GoToChunk(instance, record, data, 0) == 0 ? 0 : -1;
}

// The track number counts from 0 here. The record is written only after every check has passed, so
// a failure leaves it as it was. Tempo, speed and time signature carry over from the track before.
int32_t SnSeq_GoToChunk(SonaryInstance* instance, SnSequencer* record, const uint8_t* data, int32_t track) {
  int64_t size = SnFiles_GetSoundSize(instance, record->sound);
  const uint8_t* chunk = SnFiles_GotoChunk(data, size, "MTrk", track);
  if (!chunk) return -1;
  // Skips the chunk's tag and length, 4 bytes each.
  int64_t start = (chunk - data) + 8;
  int64_t length = SnUtils_Swap32(chunk + 4);
  if (length < 1 || start + length > 0x7FFFFFFF) return -1;
  int32_t end = (int32_t)(start + length);
  uint32_t delta = 0;
  int32_t after = 0;
  if (SnTrack_ReadDelta(data, (int32_t)start, end, &delta, &after) != 0) return -1;
  record->track = track;
  record->track_end = end;
  record->track_start = (int32_t)start;
  // Running status must not carry over from another track, or the first event could be read with
  // the wrong status.
  record->running_status = 0;
  record->position = 0;
  record->next_event_position = SnSeq_Normalize(record, delta);
  record->next_event_offset = after - (int32_t)start;
  return 0;
}

void SnSeq_Update(SonaryInstance* instance, SnSequencer* record) {
  // The fraction left over is carried on, so no time is lost to rounding. An increment of 215985
  // is 3 ticks and 19377 / 65536: three updates move 3 ticks each and the fourth moves 4.
  uint32_t fraction = record->tick_fraction + (uint32_t)record->effective_increment;
  record->position = SnSeq_Normalize(record, record->position + (fraction >> 16));
  record->tick_fraction = fraction & 0xFFFF;

  if (record->format != SN_FORMAT_MIDI && record->loop_count > 0) {
    // Loop points count beats from 1 through the whole track, four to a measure: the third
    // measure's second beat is 1 + 4 * 2 + 1 = 10.
    int32_t beat_number = (int32_t)((record->position >> 16) & 0xF) + 4 * (int32_t)(record->position >> 20) + 1;
    if (beat_number >= record->loop_end_beat && (int32_t)(record->position & 0xFFFF) >= record->loop_end_tick) {
      // Lowered before the jump, so the copy that replaces the record carries the new count.
      --record->loop_count;
      int32_t start = record->loop_start_beat;
      // Undoes the beat count above: start beat 10 gives measure 3, beat 2. A start of 0 is taken
      // as the very first beat.
      int32_t measure = start == 0 ? 1 : (start - 1) / 4 + 1;
      int32_t beat = start == 0 ? 1 : (start - 1) % 4 + 1;
      SnSeq_Jump(instance, record, record->loop_track + 1, measure, beat, record->loop_start_tick, 1);
    }
  }
  if (record->next_event_position < record->position) {
    const uint8_t* data = SnSeq_SoundData(instance, record);
    if (!data) {
      SnDebug_LogMsg(instance, "ERR: sq int handler got null addr...");
      instance->stop_player(instance, record->player);
      return;
    }
    AdvanceMidi(instance, record, data, &kPlayTable);
  }
}

// Answers -4 without sound data, -5 for arguments out of range and -1 when the target cannot be
// reached. The target is packed with the time signature in force at the time of the call.
int32_t SnSeq_Jump(SonaryInstance* instance, SnSequencer* record, int32_t track, int32_t measure, int32_t beat,
                   int32_t tick, int32_t sustain) {
  const uint8_t* data = SnSeq_SoundData(instance, record);
  if (!data) return -4;
  if (!PositionArgumentsValid(track, measure, beat, tick)) return -5;
  SnMidi_Lock(instance);
  SnSeqState* seq = &instance->seq;
  // SnSustain_Jump below needs the state from before the jump as well as the new one.
  seq->jump_old = *record;
  uint32_t target = PackPosition(record, measure, beat, tick);
  if (PrepareWorkCopy(instance, record, &seq->jump_new, data, track, target) != 0) {
    SnMidi_Unlock(instance);
    return -1;
  }
  AdvanceMidi(instance, &seq->jump_new, data, &kJumpTable);
  // A failure ends the work copy's pass only: a pass over the record that
  // ran the jump (a hook, a trigger) goes on past it.
  if (seq->jump_new.ended) {
    SnDebug_LogMsg(instance, "ERR: Sq jump to invalid pos...");
    SnMidi_Unlock(instance);
    return -1;
  }
  SnPlayer* player = record->player;
  // With sustain, pedal and modulation go to 0 and the wheel to its centre, and the sounding notes
  // are left to SnSustain_Jump. Without it, all notes stop at once.
  if (sustain) {
    for (int32_t part = 0; part < SN_PART_COUNT; ++part) {
      SnParts_Controller(instance, player, part, 64, 0);
      SnParts_Controller(instance, player, part, 1, 0);
      SnParts_PitchBend(instance, player, part, 0, 64);
    }
    SnSustain_Jump(instance, player, data, &seq->jump_old, &seq->jump_new);
  } else {
    SnParts_StopAllNotes(instance, player);
  }
  *record = seq->jump_new;
  // Set after the copy, whose own flag is clear. If a handler asked for this jump, the pass that
  // called it must stop here, because its local offset belongs to the old position.
  record->ended = 1;
  SnMidi_Unlock(instance);
  return 0;
}

// Unlike a jump, a scan runs the channel messages up to the target. The driver ignores notes
// meanwhile, and those still held at the target are started afterwards.
int32_t SnSeq_Scan(SonaryInstance* instance, SnSequencer* record, int32_t track, int32_t measure, int32_t beat,
                   int32_t tick) {
  const uint8_t* data = SnSeq_SoundData(instance, record);
  if (!data) return -4;
  if (!PositionArgumentsValid(track, measure, beat, tick)) return -5;
  SnMidi_Lock(instance);
  SnSeqState* seq = &instance->seq;
  seq->scan_old = *record;
  uint32_t target = PackPosition(record, measure, beat, tick);
  if (PrepareWorkCopy(instance, record, &seq->scan_new, data, track, target) != 0) {
    SnDebug_LogMsg(instance, "ERR: Sq scan to invalid pos...");
    SnMidi_Unlock(instance);
    return -1;
  }
  SnPlayer* player = record->player;
  SnParts_StopAllNotes(instance, player);
  SnSlots_SetDrvIgnoreNotes(instance);
  // Lets AdvanceMidi pass sysex on to the game's formats. It is cleared again before the copy
  // becomes the record, so normal play does not see it.
  seq->scan_new.scan_flag = 1;
  AdvanceMidi(instance, &seq->scan_new, data, &kScanTable);
  if (seq->scan_new.ended) {
    SnDebug_LogMsg(instance, "ERR: Sq scan to invalid pos...");
    // Drops the notes gathered on the way while the driver still ignores them.
    SnParts_StopAllNotes(instance, player);
    SnSlots_ClearDrvIgnoreNotes(instance);
    SnMidi_Unlock(instance);
    return -1;
  }
  seq->scan_new.scan_flag = 0;
  SnSlots_ClearDrvIgnoreNotes(instance);
  SnSlots_RestartPlayerNotes(instance, player);
  *record = seq->scan_new;
  record->ended = 1;
  SnMidi_Unlock(instance);
  return 0;
}

int32_t SnSeq_SetSpeed(SonaryInstance* instance, SnSequencer* record, uint32_t speed) {
  if (speed > 255) return -5;
  SnMidi_Lock(instance);
  record->speed = (int32_t)speed;
  // The product is formed in 64 bits, as increment times speed can exceed 32. Speed 64 turns
  // 215985 into 107992, and speed 0 holds the position still.
  record->effective_increment = (int32_t)(((uint64_t)record->increment * speed) >> 7);
  SnMidi_Unlock(instance);
  return 0;
}

// Track, measure and beat count from 1, as in the arguments of SnSeq_Jump, so an answer can be
// passed back to it.
int32_t SnSeq_GetTimeParam(const SnSequencer* record, int32_t id) {
  switch (id) {
    case SONARY_PARAM_TRACK:
      return record->track + 1;
    case SONARY_PARAM_MEASURE:
      return (int32_t)(record->position >> 20) + 1;
    case SONARY_PARAM_BEAT:
      return (int32_t)((record->position >> 16) & 0xF) + 1;
    case SONARY_PARAM_TICK:
      return (int32_t)(record->position & 0xFFFF);
    case SONARY_PARAM_SPEED:
      return record->speed;
    default:
      return -5;
  }
}

int32_t SnSeq_HandleMidiMsg(SonaryInstance* instance, SnSequencer* record, int32_t status, int32_t data1,
                            int32_t data2) {
  // Only channel messages are taken, which also keeps the table index within 0 to 6.
  if (status < 0x80 || status > 0xEF) return -5;
  SnChannelHandler handler = kPlayTable.channel[(status >> 4) - 8];
  // The message runs through the same handlers as one from the track, so the part's state changes
  // with it. Data bytes are cut to the 7 bits MIDI allows.
  if (handler) handler(instance, record->player, status & 0x0F, data1 & 0x7F, data2 & 0x7F);
  return 0;
}

// Stops a running pass after its current handler. The next pass clears the flag, so this alone
// does not keep a record silent.
void SnSeq_SetEndOfTrack(SnSequencer* record) {
  if (record) record->ended = 1;
}
