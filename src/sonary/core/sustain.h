// Sustained jumps: when a jump with sustain moves a player inside its track,
// the notes that were sounding ring on until the point where the old position
// would have ended them, counted in ticks of the player's tempo.
#pragma once
#include <cstdint>

#include "sonary/core/utils.h"

struct SonaryInstance;
struct SnPlayer;
struct SnSequencer;

enum : int32_t { SN_SUSTAIN_ENTRIES = 24 };

struct SnSustainEntry {
  SnListItem link;
  SnPlayer* player;
  int32_t note;
  int32_t part;
  int32_t remaining;
  uint16_t fraction;
};

struct SnSustainState {
  SnSustainEntry entries[SN_SUSTAIN_ENTRIES];
  SnListItem* free_list;
  SnListItem* used;
};

int32_t SnSustain_Init(SonaryInstance* instance);
int32_t SnSustain_Deinit(SonaryInstance* instance);
void SnSustain_Update(SonaryInstance* instance);
void SnSustain_ClearForPlayer(SonaryInstance* instance, SnPlayer* player);
void SnSustain_Jump(SonaryInstance* instance, SnPlayer* player, const uint8_t* data, const SnSequencer* old_copy,
                    const SnSequencer* new_copy);
