// Small helpers every module of the music system uses: clamping, octave
// wrapping, big-endian reads, intrusive lists and the hook test.
#pragma once
#include <cstdint>

struct SonaryInstance;

// Records on a list begin with this pair of links.
struct SnListItem {
  SnListItem* prev;
  SnListItem* next;
};

int32_t SnUtils_Clamp(int32_t value, int32_t low, int32_t high);
// Brings a value below `low` up by whole octaves to at least `low`, then one
// above `high` down by whole octaves to at most `high`.
int32_t SnUtils_WrapSemitones(int32_t value, int32_t low, int32_t high);
uint32_t SnUtils_Swap32(const uint8_t* bytes);
// Inserts at the head; a null or still-linked item is refused with a message.
void SnUtils_ListAddItem(SonaryInstance* instance, SnListItem** head, SnListItem* item);
// 0; -5 for a null item or an empty list; -3 when the item is not on the list.
int32_t SnUtils_ListRemoveItem(SonaryInstance* instance, SnListItem** head, SnListItem* item);
// The hook test of plain-MIDI hook jumps: 1 when the jump with hook id `id`
// may run, updating the player's hook `*hook`.
int32_t SnUtils_CheckHookValue(int32_t* hook, int32_t id);
