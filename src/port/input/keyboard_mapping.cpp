/*
 * Works on key bindings whose source is one packed number, and on the table that holds them. A
 * source is judged against the reserved shortcuts and the grave-key policy, and can be printed or
 * looked up in a table. The policy is shared by the whole file, so the answers for the grave key
 * change with it. Sorting and removal edit the caller's table in place.
 */
#include "port/input/keyboard_mapping.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ostrel/platform/input.h"

static int g_keyboardPolicy = 0;

void KsKeyboardMapping_SetPolicy(int policy) { g_keyboardPolicy = policy ? 1 : 0; }

// The low 16 bits hold the key and the high 16 the modifiers: 0x00020010 is key 16 with modifier
// bits 2.
static unsigned SourceKey(uint32_t source) { return source & 0xffffu; }
static unsigned SourceModifiers(uint32_t source) { return source >> 16; }

// Escape matches under any modifiers and Ctrl+Alt+M also with Shift or Super added, but Tab only
// when bare, so Ctrl+Tab gives 0.
int KsKeyboardMapping_Shortcut(uint32_t source) {
  unsigned key = SourceKey(source), mods = SourceModifiers(source);
  if (key == KS_KEY_ESCAPE) return 1;
  if (key == KS_KEY_GRAVE && g_keyboardPolicy == 1) return 2;
  if (key == KS_KEY_M && (mods & OSTREL_MOD_CTRL) && (mods & OSTREL_MOD_ALT)) return 3;
  if (key == KS_KEY_TAB && mods == 0) return 4;
  return 0;
}

// Refuses what KsKeyboardMapping_Shortcut claims, so that no binding can take a reserved key; the
// two lists must change together.
int KsKeyboardMapping_SourceValid(uint32_t source) {
  unsigned key = SourceKey(source), mods = SourceModifiers(source);
  if (key < 1 || key > 511 || mods >= 16) return 0;
  const char* name = OstrelKey_Name((int)key);
  if (!name || !*name) return 0;
  if (OstrelKey_Modifier((int)key) && mods != 0) return 0;
  if (key == KS_KEY_TAB && mods == 0) return 0;
  if (key == KS_KEY_ESCAPE) return 0;
  if (key == KS_KEY_GRAVE && g_keyboardPolicy != 0) return 0;
  if (key == KS_KEY_M && (mods & OSTREL_MOD_CTRL) && (mods & OSTREL_MOD_ALT)) return 0;
  return 1;
}

void KsKeyboardMapping_FormatSource(char* text, size_t size, uint32_t source) {
  if (!text || size == 0) return;
  unsigned mods = SourceModifiers(source);
  std::snprintf(text, size, "%s%s%s%s%s", (mods & OSTREL_MOD_CTRL) ? "Ctrl+" : "", (mods & OSTREL_MOD_ALT) ? "Alt+" : "",
                (mods & OSTREL_MOD_SHIFT) ? "Shift+" : "", (mods & OSTREL_MOD_GUI) ? "Super+" : "",
                OstrelKey_Name((int)SourceKey(source)));
}

int KsKeyboardMapping_Find(const KsKeyboardMapping* mapping, uint32_t source) {
  if (!mapping) return -1;
  for (uint64_t i = 0; i < mapping->count && i < KS_KEYBOARD_MAX_BINDINGS; i++) {
    const KsKeyboardBinding& b = mapping->bindings[i];
    if (b.key == SourceKey(source) && b.modifiers == SourceModifiers(source)) return (int)i;
  }
  return -1;
}

void KsKeyboardMapping_Sort(KsKeyboardMapping* mapping) {
  if (!mapping) return;
  uint64_t count = std::min<uint64_t>(mapping->count, KS_KEYBOARD_MAX_BINDINGS);
  std::stable_sort(mapping->bindings, mapping->bindings + count, [](const KsKeyboardBinding& a, const KsKeyboardBinding& b) {
    if (a.action != b.action) return a.action < b.action;
    if (a.key != b.key) return a.key < b.key;
    return a.modifiers < b.modifiers;
  });
}

// Compares position by position, so the same bindings in another order differ; sort both first.
// Two nulls are equal.
int KsKeyboardMapping_Equal(const KsKeyboardMapping* a, const KsKeyboardMapping* b) {
  if (!a || !b) return a == b;
  if (a->count != b->count) return 0;
  for (uint64_t i = 0; i < a->count && i < KS_KEYBOARD_MAX_BINDINGS; i++) {
    const KsKeyboardBinding &x = a->bindings[i], &y = b->bindings[i];
    if (x.action != y.action || x.key != y.key || x.modifiers != y.modifiers) return 0;
  }
  return 1;
}

// Closes the gap by moving the later entries down, which keeps a sorted table sorted.
void KsKeyboardMapping_Remove(KsKeyboardMapping* mapping, uint64_t index) {
  if (!mapping || index >= mapping->count || mapping->count > KS_KEYBOARD_MAX_BINDINGS) return;
  for (uint64_t i = index + 1; i < mapping->count; i++) mapping->bindings[i - 1] = mapping->bindings[i];
  mapping->count--;
}
