/*
 * Carries out the SysEx commands embedded in a playing sound. SnKestraCommands_SysEx sends
 * messages starting with 0x41 to RolandMessage and switches on the second byte of those starting
 * with 0x7D. Jump, transpose and part commands carry a hook value that must match one stored in
 * the player, which sonary_kestra_set_hook sets beforehand. Instruments come straight from a
 * message or from a library entry that an earlier message filled, and both ways end in
 * SetInstrument.
 */
#include "sonary/core/kestra_commands.h"

#include <cstring>

#include "sonary/core/backend.h"
#include "sonary/core/debug.h"
#include "sonary/core/instance.h"
#include "sonary/core/kestra.h"
#include "sonary/core/midi.h"
#include "sonary/core/parts.h"
#include "sonary/core/players.h"
#include "sonary/core/seq.h"
#include "sonary/core/slots.h"
#include "sonary/core/triggers.h"
#include "sonary/core/utils.h"

namespace {

constexpr uint32_t kTimbreMemory = 0x22000;  // timbre memory entry 32 + n lies at kTimbreMemory + 256 n

// A command with hook 0 always passes. Others must equal the stored value, and a match below 128
// uses it up: a stored 5 lets one command through, while a stored 200 keeps matching.
bool HookPasses(uint8_t* stored, int32_t hook) {
  if (hook == 0) return true;
  if (hook != *stored) return false;
  if (hook < 128) *stored = 0;
  return true;
}

// Decodes `count` bytes sent as nibble pairs from message[from]; false for a
// bad nibble or a pair past the message's last data byte.
bool Nibbles(const uint8_t* message, int32_t length, int32_t from, int32_t count, uint8_t* out) {
  // The last byte is the closing 0xF7, so it cannot be part of a pair: length 8 from index 3 has
  // room for exactly two pairs.
  if (from + 2 * count > length - 1) return false;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t high = message[from + 2 * i];
    uint8_t low = message[from + 2 * i + 1];
    if (high > 15 || low > 15) return false;
    out[i] = (uint8_t)(high << 4 | low);
  }
  return true;
}

int32_t Word(const uint8_t* bytes) { return bytes[0] << 8 | bytes[1]; }

void SetInstrument(SonaryInstance* instance, SnSequencer* record, int32_t index, const uint8_t* bytes, int32_t length) {
  SnPlayer* player = record->player;
  SnPart* part = &player->parts[index & 15];
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  memcpy(part->instrument, bytes, (size_t)length);
  part->instrument_length = (uint16_t)length;
  part->enabled = 1;
  bool roland = record->format == SN_FORMAT_ROLAND;
  // The timbre goes to the logical part even when the part has no slot yet.
  if (roland && length == SN_INSTRUMENT_BYTES && backend && backend->roland_instrument) {
    int32_t logical = SnKestra_TakeLogicalPart(instance, player, part);
    if (logical >= 0) backend->roland_instrument(backend, logical, part->instrument, SN_INSTRUMENT_BYTES);
  }
  // Kept to tell whether the setup below changes the slot; a Roland part is selected again here
  // only if it still has the same one.
  SnSlot* before = part->slot;
  SnParts_MidiSetupParts(instance);
  if (!roland) {
    if (part->slot && backend && backend->instrument)
      backend->instrument(backend, part->slot->channel, part->instrument, length);
  } else if (part->slot && part->slot == before) {
    SnKestra_SelectRolandPart(instance, player, part);
  }
}

void SetLibraryEntry(SonaryInstance* instance, int32_t entry, const uint8_t* bytes, int32_t length) {
  memcpy(instance->library.entries[entry], bytes, (size_t)length);
  instance->library.lengths[entry] = (uint16_t)length;
  // Only 246-byte timbres are also written to the MT-32, entry 2 at 0x22200. Shorter entries just
  // wait in the library for command 0x60.
  if (length == SN_INSTRUMENT_BYTES)
    SnKestra_WriteMt32(instance, kTimbreMemory + 256u * (uint32_t)entry, bytes, length);
}

void RolandMessage(SonaryInstance* instance, SnSequencer* record, const uint8_t* b, int32_t n) {
  // Seven bytes come before the data and two after it, so n - 9 data bytes remain: 255 means a
  // full 246-byte timbre, 10 or 11 an edit of one or two bytes.
  if (record->format != SN_FORMAT_ROLAND || n <= 9) return;
  int32_t a = b[1];
  // The address chooses the target, and b[1] the part or entry: address 0 is a part's timbre, 246
  // (bytes 0, 1, 118) a library entry.
  int32_t address = (b[4] << 14 | b[5] << 7 | b[6]) & 0xFFFF;
  if (n == 255 && address == 0 && a <= 15) {
    SetInstrument(instance, record, a, b + 7, SN_INSTRUMENT_BYTES);
  } else if (n == 255 && address == SN_INSTRUMENT_BYTES && a <= 31) {
    SetLibraryEntry(instance, a, b + 7, SN_INSTRUMENT_BYTES);
  } else if ((n == 10 || n == 11) && a <= 15 && address <= 245) {
    SnPart* part = &record->player->parts[a];
    // Edits apply only to a part that already holds a complete timbre.
    if (part->instrument_length != SN_INSTRUMENT_BYTES) return;
    part->instrument[address] = b[7];
    if (n == 11 && address <= 244) part->instrument[address + 1] = b[8];
    SonaryMidiBackend* backend = SnMidi_Backend(instance);
    if (backend && backend->roland_edit && SnKestra_LogicalValid(part))
      backend->roland_edit(backend, part->roland_part, part->slot ? part->slot->channel : -1, address, b + 7, n - 9);
  }
}

}  // namespace

int32_t sonary_kestra_validate_sound(const uint8_t* data, int64_t size) { return SnKestra_ValidSound(data, size); }

// Classes 0 and 1 are the jump and transpose hooks. Classes 2 to 5 are the rows of part hooks
// tested by commands 0x32 to 0x35, where index 16 sets every part. The index must be in range even
// for classes that ignore it.
int32_t sonary_kestra_set_hook(SonaryInstance* instance, SonarySoundId sound, int32_t hook_class, int32_t value,
                               int32_t index) {
  if (!instance) return -4;
  SnPlayer* player = SnPlayers_GetSoundPlayer(instance, sound);
  if (!player || hook_class < 0 || hook_class > 5 || value < 0 || value > 255 || index < 0 || index > 16) return -5;
  SnGameHooks* hooks = &player->game_hooks;
  if (hook_class == 0)
    hooks->jump = (uint8_t)value;
  else if (hook_class == 1)
    hooks->transpose = (uint8_t)value;
  else if (index == 16)
    memset(hooks->part[hook_class - 2], value, SN_PART_COUNT);
  else
    hooks->part[hook_class - 2][index] = (uint8_t)value;
  return 0;
}

// Here -4 means the sound has no player and -5 covers a null instance; sonary_kestra_set_hook uses
// the two codes the other way round.
int32_t sonary_kestra_set_part_volume(SonaryInstance* instance, SonarySoundId sound, int32_t part, int32_t volume) {
  if (!instance || part < 0 || part > 15 || volume < 0 || volume > 127) return -5;
  if (!SnPlayers_GetSoundPlayer(instance, sound)) return -4;
  return SnPlayers_SetParam(instance, sound, SONARY_PARAM_PART_TRIM + part, volume);
}

void SnKestraCommands_SysEx(SonaryInstance* instance, SnSequencer* record, const uint8_t* b, int32_t n) {
  if (!record || !record->player || n <= 2 || b[n - 1] != 0xF7) return;
  if (b[0] == 0x41) {
    RolandMessage(instance, record, b, n);
    return;
  }
  if (b[0] != 0x7D) return;
  SnPlayer* player = record->player;
  int32_t format = record->format;
  uint8_t data[SN_INSTRUMENT_BYTES];
  int32_t pairs = (n - 4) / 2;  // nibble pairs from b[3] to the last data byte
  switch (b[1]) {
    case 0x40: {
      // Markers, jumps and loop starts are ignored while scan_flag is set; instrument and part
      // commands still take effect.
      if (record->scan_flag) return;
      SonarySoundId sound = record->sound;
      for (int32_t i = 3; i <= n - 2; ++i) {
        player->last_marker = b[i];
        SnTriggers_ProcessMarker(instance, sound, b[i]);
        // A trigger may replay public calls that shut the system down or give the player another
        // sound, so both are checked after each marker, against the sound id saved before the
        // loop.
        if (!instance->initialised || player->sound != sound) return;
      }
      return;
    }
    case 0x10: {
      int32_t type = format == SN_FORMAT_ADLIB ? 1 : format == SN_FORMAT_ROLAND ? 2 : 3;
      // Four bytes before the pairs and one after make the length odd: 65 for 30 bytes, 497 for
      // 246.
      if (n <= 4 || b[3] != type || n % 2 == 0) return;
      int32_t count = (n - 5) / 2;
      if ((count != 30 && count != SN_INSTRUMENT_BYTES) || !Nibbles(b, n, 4, count, data)) return;
      SetInstrument(instance, record, b[2] & 15, data, count);
      return;
    }
    case 0x11: {
      int32_t type = format == SN_FORMAT_ADLIB ? 1 : 2;
      // The entry number adds one byte to the layout of 0x10, so the length here is even: 66 or
      // 498.
      if (n <= 5 || b[3] != type || n % 2 != 0 || b[4] > 31) return;
      int32_t count = (n - 6) / 2;
      if ((count != 30 && count != SN_INSTRUMENT_BYTES) || !Nibbles(b, n, 5, count, data)) return;
      SetLibraryEntry(instance, b[4], data, count);
      return;
    }
    case 0x60: {
      if (n != 8 || !Nibbles(b, n, 3, 2, data)) return;
      int32_t entry = Word(data);
      if (entry > 31) return;
      int32_t length = instance->library.lengths[entry];
      // An entry that was never filled has length 0 and leaves the part as it is.
      if (length != 30 && length != SN_INSTRUMENT_BYTES) return;
      SetInstrument(instance, record, b[2] & 15, instance->library.entries[entry], length);
      return;
    }
    case 0x30: {
      if (record->scan_flag || n % 2 != 0 || pairs < 7 || n - 4 > 493 || !Nibbles(b, n, 3, 7, data)) return;
      // Tested only after the message has proved well formed, because a match can use up the hook.
      if (!HookPasses(&player->game_hooks.jump, data[0])) return;
      int32_t beat = Word(data + 3);
      // Beats are counted from 1 with four to a measure: beat 6 is measure 2, beat 2. Beat 0 is
      // taken as beat 1.
      int32_t measure = beat == 0 ? 1 : (beat - 1) / 4 + 1;
      int32_t beat_in_measure = beat == 0 ? 1 : (beat - 1) % 4 + 1;
      SnSeq_Jump(instance, record, Word(data + 1) + 1, measure, beat_in_measure, Word(data + 5), 1);
      return;
    }
    case 0x31: {
      if (pairs < 3 || !Nibbles(b, n, 3, 3, data)) return;
      if (!HookPasses(&player->game_hooks.transpose, data[0])) return;
      // The shift is a signed byte, so 0xFB is -5. A nonzero data[1] adds it to the present
      // transposition; 0 replaces that.
      int32_t shift = (int8_t)data[2];
      player->transpose = SnUtils_WrapSemitones(data[1] ? player->transpose + shift : shift, -12, 12);
      for (SnPart& part : player->parts) SnParts_HandleChannelDetuneChange(instance, player, &part);
      return;
    }
    case 0x32:
    case 0x33:
    case 0x34:
    case 0x35: {
      int32_t p = b[2] & 15;
      int32_t needed = b[1] == 0x35 ? 3 : 2;
      if (pairs < needed || !Nibbles(b, n, 3, needed, data)) return;
      if (!HookPasses(&player->game_hooks.part[b[1] - 0x32][p], data[0])) return;
      SnPart* part = &player->parts[p];
      if (b[1] == 0x32) {
        part->part_on = data[1] != 0;
        // Controller 123 is MIDI's All Notes Off, which ends notes still sounding on the part just
        // switched off.
        if (!part->part_on) SnParts_Controller(instance, player, p, 123, 0);
      } else if (b[1] == 0x33) {
        SnParts_Controller(instance, player, p, 7, data[1] & 0x7F);
      } else if (b[1] == 0x34) {
        // An AdLib sound ignores the program, though its hook may already have been used up above.
        if (format != SN_FORMAT_ADLIB) SnParts_ProgramChange(instance, player, p, data[1] & 0x7F, 0);
      } else {
        int32_t shift = (int8_t)data[2];
        part->part_transpose = (int8_t)SnUtils_WrapSemitones(data[1] ? part->part_transpose + shift : shift, -12, 12);
        SnParts_HandleChannelDetuneChange(instance, player, part);
      }
      return;
    }
    case 0x50: {
      if (record->scan_flag || n % 2 != 0 || pairs < 10 || !Nibbles(b, n, 3, 10, data)) return;
      int32_t w[5];
      for (int32_t i = 0; i < 5; ++i) w[i] = Word(data + 2 * i);
      // The end must lie at least two beats after the start: a loop from beat 4 needs an end of 6
      // or later.
      if (w[1] + 1 >= w[3]) return;
      record->loop_count = w[0];
      record->loop_track = record->track;
      record->loop_start_beat = w[1];
      record->loop_start_tick = w[2];
      record->loop_end_beat = w[3];
      record->loop_end_tick = w[4];
      return;
    }
    case 0x51:
      // Only the count is cleared; the loop's track and positions keep their values.
      record->loop_count = 0;
      return;
    default:
      return;
  }
}
