/*
 * Checks sound containers and brings a part's instrument to the MIDI back end. Roland parts need
 * one of 32 logical parts first, taken from a pool that is not stored anywhere but worked out from
 * the parts of the playing players. Timbres and programs are sent to the logical part, which is
 * then tied to the channel of the part's slot. MT-32 memory writes are built as complete SysEx
 * messages before sending.
 */
#include "sonary/core/kestra.h"

#include <cstring>

#include "sonary/core/backend.h"
#include "sonary/core/debug.h"
#include "sonary/core/instance.h"
#include "sonary/core/midi.h"
#include "sonary/core/players.h"
#include "sonary/core/slots.h"
#include "sonary/core/utils.h"

bool SnKestra_LogicalValid(const SnPart* part) { return part->roland_part >= 0 && part->roland_part < SN_LOGICAL_PARTS; }

// The lowest logical part no part of a playing player holds; -1 when all are taken.
int32_t SnKestra_TakeLogicalPart(SonaryInstance* instance, SnPlayer* player, SnPart* part) {
  // A part that already has a valid number keeps it, so repeated calls give the same result.
  if (SnKestra_LogicalValid(part)) return part->roland_part;
  // One bit per logical part; the 32 parts fill the word exactly.
  uint32_t held = 0;
  for (SnListItem* link = instance->players.playing; link; link = link->next)
    for (const SnPart& other : SnPlayers_FromLink(link)->parts)
      if (SnKestra_LogicalValid(&other)) held |= 1u << other.roland_part;
  for (int32_t n = 0; n < SN_LOGICAL_PARTS; ++n) {
    if (held & (1u << n)) continue;
    part->roland_part = (int16_t)n;
    return n;
  }
  SnDebug_LogWarn(instance, "MT-32 logical part pool exhausted for sound %lld", (long long)player->sound);
  return -1;
}

int32_t SnKestra_ValidSound(const uint8_t* data, int64_t size) {
  if (!data || size <= 7) return 0;
  if (memcmp(data, "GMD ", 4) != 0 && memcmp(data, "ROL ", 4) != 0 && memcmp(data, "ADL ", 4) != 0) return 0;
  int64_t length = SnUtils_Swap32(data + 4);
  // The length leaves out the 8-byte header, so a size of 100 allows at most 92.
  if (length < 8 || length > size - 8) return 0;
  int64_t end = length + 8;
  int64_t at = 8;
  int32_t tracks = 0;
  int32_t headers = 0;
  while (at < end) {
    // One to seven stray bytes after the last chunk make the container invalid.
    if (end - at < 8) return 0;
    int64_t chunk = SnUtils_Swap32(data + at + 4);
    if (chunk > end - at - 8) return 0;
    if (memcmp(data + at, "MTrk", 4) == 0) {
      if (chunk == 0) return 0;
      ++tracks;
    } else if (memcmp(data + at, "MDhd", 4) == 0) {
      ++headers;
    }
    at += 8 + chunk;
  }
  return at == end && tracks > 0 && headers > 0 ? 1 : 0;
}

// Values up to 255 set the jump hook. Above that, the high part picks a MIDI part plus one and the
// low byte is the hook: 0x0305 gives part 2 the value 5, and 0x1105 gives all parts the value 5.
int32_t SnKestra_SetPackedHook(SnPlayer* player, uint32_t packed) {
  if (!player) return -5;
  if (packed <= 255) {
    player->game_hooks.jump = (uint8_t)packed;
    return 0;
  }
  uint32_t part = packed / 256 - 1;
  if (part > 16) return -5;
  if (part == 16)
    memset(player->game_hooks.part[0], (int)(packed & 255), SN_PART_COUNT);
  else
    player->game_hooks.part[0][part] = (uint8_t)(packed & 255);
  return 0;
}

void SnKestra_ApplyInstrument(SonaryInstance* instance, SnPart* part) {
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  if (part->slot && part->instrument_length && backend && backend->instrument)
    backend->instrument(backend, part->slot->channel, part->instrument, part->instrument_length);
}

void SnKestra_SetRolandProgram(SonaryInstance* instance, SnPlayer* player, int32_t part_index, int32_t program) {
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  if (!backend || !backend->roland_program) return;
  int32_t logical = SnKestra_TakeLogicalPart(instance, player, &player->parts[part_index & 15]);
  if (logical >= 0) backend->roland_program(backend, logical, program);
}

void SnKestra_SelectRolandPart(SonaryInstance* instance, SnPlayer* player, SnPart* part) {
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  if (!backend || !backend->roland_select || !part->slot) return;
  if (!SnKestra_LogicalValid(part)) {
    // A newly taken logical part gets its timbre or program before the channel is tied to it
    // below. A program above 127 sends nothing, but the part is still selected.
    int32_t logical = SnKestra_TakeLogicalPart(instance, player, part);
    if (logical < 0) return;
    if (part->instrument_length == SN_INSTRUMENT_BYTES && backend->roland_instrument)
      backend->roland_instrument(backend, logical, part->instrument, SN_INSTRUMENT_BYTES);
    else if (backend->roland_program && part->program <= 127)
      backend->roland_program(backend, logical, part->program);
  }
  backend->roland_select(backend, part->slot->channel, part->roland_part);
}

int32_t SnKestra_BuildDt1(uint32_t address, const uint8_t* bytes, int32_t count, uint8_t* out) {
  if (!bytes || !out || count < 1 || count > SN_INSTRUMENT_BYTES) return 0;
  const uint8_t head[] = {0xF0, 0x41, 0x10, 0x16, 0x12};
  memcpy(out, head, sizeof head);
  // The address goes out as three 7-bit bytes: 0x22000 becomes 0x08, 0x40, 0x00.
  out[5] = (uint8_t)((address >> 14) & 0x7F);
  out[6] = (uint8_t)((address >> 7) & 0x7F);
  out[7] = (uint8_t)(address & 0x7F);
  uint32_t sum = out[5] + out[6] + out[7];
  for (int32_t i = 0; i < count; ++i) {
    out[8 + i] = bytes[i];
    sum += bytes[i];
  }
  // The checksum brings the sum of address, data and checksum to a multiple of 128: a sum of 72
  // gives 56.
  out[8 + count] = (uint8_t)((0u - sum) & 0x7F);
  out[9 + count] = 0xF7;
  return count + 10;
}

void SnKestra_WriteMt32(SonaryInstance* instance, uint32_t address, const uint8_t* bytes, int32_t count) {
  SonaryMidiBackend* backend = SnMidi_Backend(instance);
  if (!backend || !backend->sysex) return;
  // Sized for the largest count, 246; SnKestra_BuildDt1 refuses a larger one before it writes.
  uint8_t message[SN_INSTRUMENT_BYTES + 10];
  int32_t length = SnKestra_BuildDt1(address, bytes, count, message);
  if (length) backend->sysex(backend, message, length);
}

