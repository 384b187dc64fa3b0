/*
 * Stateless helpers for numbers, big-endian bytes, linked lists and jump hooks. The list functions
 * work on links inside the items and allocate nothing, so the caller owns the items.
 */
#include "sonary/core/utils.h"

#include "sonary/core/debug.h"

int32_t SnUtils_Clamp(int32_t value, int32_t low, int32_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

// Rounds up to whole octaves: 47 with a low of 60 gives (13 + 11) / 12 = 2 octaves, so 71. The
// range must span at least 12 values for the result to be sure to land in it.
int32_t SnUtils_WrapSemitones(int32_t value, int32_t low, int32_t high) {
  if (value < low) value += ((low - value + 11) / 12) * 12;
  if (value > high) value -= ((value - high + 11) / 12) * 12;
  return value;
}

uint32_t SnUtils_Swap32(const uint8_t* bytes) {
  return (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
}

void SnUtils_ListAddItem(SonaryInstance* instance, SnListItem** head, SnListItem* item) {
  if (!head || !item || item->prev || item->next) {
    SnDebug_LogMsg(instance, "ERR: list arg err on ListAddItem...");
    return;
  }
  item->next = *head;
  if (*head) (*head)->prev = item;
  *head = item;
}

int32_t SnUtils_ListRemoveItem(SonaryInstance* instance, SnListItem** head, SnListItem* item) {
  if (!head || !item || !*head) {
    SnDebug_LogMsg(instance, "ERR: list arg err on ListRemoveItem...");
    return -5;
  }
  // Membership is checked before any link changes, so a foreign item leaves the list intact.
  SnListItem* walk = *head;
  while (walk && walk != item) walk = walk->next;
  if (!walk) {
    SnDebug_LogMsg(instance, "ERR: item not on list...");
    return -3;
  }
  if (item->prev)
    item->prev->next = item->next;
  else
    *head = item->next;
  if (item->next) item->next->prev = item->prev;
  // Cleared links let SnUtils_ListAddItem accept the item again.
  item->prev = nullptr;
  item->next = nullptr;
  return 0;
}

// A jump with id 0 runs unless the hook is 128, which blocks it once and resets to 0. Any other id
// needs an equal hook and uses it up.
int32_t SnUtils_CheckHookValue(int32_t* hook, int32_t id) {
  if (id == 0) {
    if (*hook != 128) return 1;
    *hook = 0;
    return 0;
  }
  if (*hook != id) return 0;
  *hook = 0;
  return 1;
}
