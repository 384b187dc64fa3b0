// The game's own layer of the music system: the container check of its
// General MIDI, AdLib and Roland sounds, hooks and part volumes set by the
// game, the game's SysEx commands, the instrument library and the pool of
// the MT-32's 32 logical parts.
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
int32_t sonary_kestra_validate_sound(const uint8_t* data, int64_t size);
int32_t sonary_kestra_set_hook(SonaryInstance* instance, SonarySoundId sound, int32_t hook_class, int32_t value,
                               int32_t index);
int32_t sonary_kestra_set_part_volume(SonaryInstance* instance, SonarySoundId sound, int32_t part, int32_t volume);

int32_t SnKestra_SetPackedHook(SnPlayer* player, uint32_t packed);
void SnKestra_ApplyInstrument(SonaryInstance* instance, SnPart* part);
void SnKestra_SetRolandProgram(SonaryInstance* instance, SnPlayer* player, int32_t part_index, int32_t program);
void SnKestra_SelectRolandPart(SonaryInstance* instance, SnPlayer* player, SnPart* part);
// Builds a Roland DT1 message (count + 10 bytes) for a 21-bit address and sends it through `sysex`.
void SnKestra_WriteMt32(SonaryInstance* instance, uint32_t address, const uint8_t* bytes, int32_t count);
// Builds the DT1 message into `out` (room for count + 10 bytes): its length, or 0 for a bad count.
int32_t SnKestra_BuildDt1(uint32_t address, const uint8_t* bytes, int32_t count, uint8_t* out);
void SnKestra_SysEx(SonaryInstance* instance, SnSequencer* record, const uint8_t* message, int32_t length);
