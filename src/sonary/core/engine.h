// The MIDI engine: starts and stops the slots, sustain and player modules,
// and runs the MIDI tick (the players' sequencers, the sustained notes and
// the back end's service) unless the lock or the pause flag holds it.
#pragma once

#include <cstdint>

struct SonaryInstance;

int32_t SnEngine_Init(SonaryInstance* instance);
int32_t SnEngine_Deinit(SonaryInstance* instance);
void SnEngine_Update(SonaryInstance* instance);
// Silences every player's parts and the back end's channels.
int32_t SnEngine_Panic(SonaryInstance* instance);
