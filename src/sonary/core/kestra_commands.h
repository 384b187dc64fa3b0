// The game's own layer of the music system, its upper half: the game's
// SysEx commands inside its sounds (markers, jumps, loops, part settings,
// instruments and MT-32 timbres), and the hooks and part volumes the game
// sets on a playing sound.
#pragma once
#include <cstdint>

#include "sonary/core/types.h"

struct SonaryInstance;
struct SnSequencer;

// 1 when `data` (of `size` bytes) is a well-formed "GMD ", "ROL " or "ADL " container.
int32_t sonary_kestra_validate_sound(const uint8_t* data, int64_t size);
int32_t sonary_kestra_set_hook(SonaryInstance* instance, SonarySoundId sound, int32_t hook_class, int32_t value,
                               int32_t index);
int32_t sonary_kestra_set_part_volume(SonaryInstance* instance, SonarySoundId sound, int32_t part, int32_t volume);
// A SysEx message of the game's formats; `message` is its body after the length.
void SnKestraCommands_SysEx(SonaryInstance* instance, SnSequencer* record, const uint8_t* message, int32_t length);
