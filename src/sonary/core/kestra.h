// The game's own layer of the music system, its lower half: the container
// check of its General MIDI, AdLib and Roland sounds, the instruments a
// part plays, the pool of the MT-32's 32 logical parts and the MT-32's
// messages. The game's SysEx commands and the hooks and part volumes the
// game sets are in kestra_commands.
#pragma once
#include <cstdint>

#include "sonary/core/types.h"

struct SonaryInstance;
struct SnPlayer;
struct SnPart;
struct SnSequencer;

enum : int32_t { SN_LIBRARY_ENTRIES = 32, SN_LOGICAL_PARTS = 32 };

struct SnKestraLibrary {
  uint8_t entries[SN_LIBRARY_ENTRIES][246];
  uint16_t lengths[SN_LIBRARY_ENTRIES];  // 30 AdLib instrument, 246 MT-32 timbre, 0 empty
};

// 1 when `data` (of `size` bytes) is a well-formed "GMD ", "ROL " or "ADL " container.
int32_t SnKestra_ValidSound(const uint8_t* data, int64_t size);

int32_t SnKestra_SetPackedHook(SnPlayer* player, uint32_t packed);
void SnKestra_ApplyInstrument(SonaryInstance* instance, SnPart* part);
void SnKestra_SetRolandProgram(SonaryInstance* instance, SnPlayer* player, int32_t part_index, int32_t program);
void SnKestra_SelectRolandPart(SonaryInstance* instance, SnPlayer* player, SnPart* part);
// Builds a Roland DT1 message (count + 10 bytes) for a 21-bit address and sends it through `sysex`.
void SnKestra_WriteMt32(SonaryInstance* instance, uint32_t address, const uint8_t* bytes, int32_t count);
// Builds the DT1 message into `out` (room for count + 10 bytes): its length, or 0 for a bad count.
int32_t SnKestra_BuildDt1(uint32_t address, const uint8_t* bytes, int32_t count, uint8_t* out);
// 1 when the part holds one of the MT-32's logical parts.
bool SnKestra_LogicalValid(const SnPart* part);
// The part's logical part, taking the lowest one no playing part holds; -1 when all are taken.
int32_t SnKestra_TakeLogicalPart(SonaryInstance* instance, SnPlayer* player, SnPart* part);
