/*
 * Turns key events into flight key codes, button bits and digital steering, through a table from
 * key and modifiers to action. Install fills the table and leaves the engine off, and Enable turns
 * it on. Within a frame BeginFrame comes first, then Event for the key events, and ReadKey,
 * ReadButtons and Axis fetch the results. These share one state, g_keyboard, while the functions
 * for finding, sorting, comparing and removing bindings touch only the mapping they are given.
 */
#include "port/bindings/keyboard_mapping.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ostrel/platform/input.h"
#include "ostrel/platform/log.h"
#include "port/bindings/input_actions.h"

// Either 0 or 1; with 1 the grave key is a shortcut and cannot be bound. Install filters by the
// value at that moment, so set the policy before reading and installing a mapping.
static int g_keyboardPolicy = 0;

void KsKeyboardMapping_SetPolicy(int policy) { g_keyboardPolicy = policy ? 1 : 0; }

// A source holds the key in the low 16 bits and the modifiers above them: 0x30009 is key 9 with
// modifiers 3.
static unsigned SourceKey(uint32_t source) { return source & 0xffffu; }
static unsigned SourceModifiers(uint32_t source) { return source >> 16; }

// Classifies a source: 1 for Escape with any modifiers, 2 for grave under policy 1, 3 for M with
// at least Ctrl and Alt, 4 for Tab alone, and 0 for none. The same conditions stand in
// KsKeyboardMapping_SourceValid and ShortcutKey, so change all three together.
int KsKeyboardMapping_Shortcut(uint32_t source) {
  unsigned key = SourceKey(source), mods = SourceModifiers(source);
  if (key == KS_KEY_ESCAPE) return 1;
  if (key == KS_KEY_GRAVE && g_keyboardPolicy == 1) return 2;
  if (key == KS_KEY_M && (mods & OSTREL_MOD_CTRL) && (mods & OSTREL_MOD_ALT)) return 3;
  if (key == KS_KEY_TAB && mods == 0) return 4;
  return 0;
}

int KsKeyboardMapping_SourceValid(uint32_t source) {
  unsigned key = SourceKey(source), mods = SourceModifiers(source);
  // Modifiers must be below 16 to match the 16 columns of the engine's table.
  if (key < 1 || key > 511 || mods >= 16) return 0;
  const char* name = OstrelKey_Name((int)key);
  if (!name || !*name) return 0;
  // A modifier key can be bound only on its own. Event removes the key's own modifier bit before
  // its lookup, so such a binding is found in column 0.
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

// Modifiers must match exactly. The index is good only until the mapping is sorted or an entry is
// removed.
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
  // Orders by action, then key, then modifiers, so two mappings with the same bindings end up in
  // the same order.
  std::stable_sort(mapping->bindings, mapping->bindings + count, [](const KsKeyboardBinding& a, const KsKeyboardBinding& b) {
    if (a.action != b.action) return a.action < b.action;
    if (a.key != b.key) return a.key < b.key;
    return a.modifiers < b.modifiers;
  });
}

// Compares position by position, so both mappings should be sorted first. Two null pointers are
// equal, and null never equals a mapping.
int KsKeyboardMapping_Equal(const KsKeyboardMapping* a, const KsKeyboardMapping* b) {
  if (!a || !b) return a == b;
  if (a->count != b->count) return 0;
  for (uint64_t i = 0; i < a->count && i < KS_KEYBOARD_MAX_BINDINGS; i++) {
    const KsKeyboardBinding &x = a->bindings[i], &y = b->bindings[i];
    if (x.action != y.action || x.key != y.key || x.modifiers != y.modifiers) return 0;
  }
  return 1;
}

void KsKeyboardMapping_Remove(KsKeyboardMapping* mapping, uint64_t index) {
  if (!mapping || index >= mapping->count || mapping->count > KS_KEYBOARD_MAX_BINDINGS) return;
  // Shifts the later entries down instead of swapping in the last one, which keeps a sorted
  // mapping sorted.
  for (uint64_t i = index + 1; i < mapping->count; i++) mapping->bindings[i - 1] = mapping->bindings[i];
  mapping->count--;
}

namespace {

struct KeyboardEngine {
  uint16_t table[OSTREL_KEY_COUNT][16];
  // The action picked when the key went down. Repeat and release use it, so letting go of a
  // modifier first still ends the right action.
  int32_t chosen[OSTREL_KEY_COUNT];
  uint8_t down[OSTREL_KEY_COUNT];
  // Set for a key whose events are to be dropped until it is released.
  uint8_t ignored[OSTREL_KEY_COUNT];
  int enabled;
  // Number of keys holding each action, since several keys may be bound to the same one.
  uint16_t holds[KS_INPUT_ACTION_COUNT];
  uint8_t queue[256];
  uint32_t read, write;
  // Bits of actions 1 and 2 pressed lately, and which of them ReadButtons has already returned.
  uint16_t pressed, observed;
};

KeyboardEngine g_keyboard;

// Per-key state, hold counts, queue and latch; the table stays.
void ClearRunTime() {
  // Keys that were held are forgotten without a release code being queued, and enabled is left for
  // the caller to set.
  KeyboardEngine& k = g_keyboard;
  std::memset(k.chosen, 0, sizeof k.chosen);
  std::memset(k.down, 0, sizeof k.down);
  std::memset(k.ignored, 0, sizeof k.ignored);
  std::memset(k.holds, 0, sizeof k.holds);
  k.read = k.write = 0;
  k.pressed = k.observed = 0;
}

// A key already down when the engine starts over must go up once before it can act.
void IgnoreHeld(const OstrelInputSnapshot* s) {
  if (!s) return;
  for (int key = 0; key < OSTREL_KEY_COUNT; key++)
    if (s->key_down[key]) g_keyboard.ignored[key] = 1;
}

void Queue(uint16_t code) {
  KeyboardEngine& k = g_keyboard;
  // One slot stays free so that a full ring differs from an empty one. With read 0 and write 255
  // the next write index is 0, so the queue is full at 255 codes and the new code is dropped.
  if (((k.write + 1) & 255) == k.read) {
    Ostrel_LogWarn("ks.input", "Keyboard command queue is full");
    return;
  }
  k.queue[k.write] = (uint8_t)code;
  k.write = (k.write + 1) & 255;
}

enum Phase { kPress, kRepeat, kRelease };

void Dispatch(int action, Phase phase) {
  KeyboardEngine& k = g_keyboard;
  if (action < 1 || action > KS_INPUT_ACTION_LAST) return;
  uint16_t& hold = k.holds[action];
  // Fire and the roll modifier are polled through ReadButtons, so they only count holds and queue
  // no code.
  if (action == 1 || action == 2) {
    if (phase == kPress) hold++;
    if (phase == kRelease && hold) hold--;
    return;
  }
  uint16_t release = KsInputActions_ReleaseKey(action);
  if (release) {
    if (phase == kPress) {
      // Only the first key down and the last key up queue a code. With two keys on hold_view_rear,
      // the presses queue 180 once and the releases queue 186 once.
      if (hold++ == 0) Queue(KsInputActions_Key(action));
    } else if (phase == kRelease) {
      if (hold && --hold == 0) Queue(release);
    } else {
      Queue(KsInputActions_Key(action));
    }
    return;
  }
  // Actions without a release code queue on press and again on repeat, except pause (74) and
  // escape (75), which a held key queues once.
  if (phase == kPress || (phase == kRepeat && action != 74 && action != 75)) Queue(KsInputActions_Key(action));
}

// Keys whose roles belong to the shortcut trigger choose no action.
int ShortcutKey(unsigned key, unsigned mods) {
  if (key == KS_KEY_TAB && mods == 0) return 1;
  if (key == KS_KEY_ESCAPE) return 1;
  if (key == KS_KEY_GRAVE && g_keyboardPolicy == 1) return 1;
  return key == KS_KEY_M && (mods & OSTREL_MOD_CTRL) && (mods & OSTREL_MOD_ALT);
}

// The numbers are the USB HID usages of the modifier keys, 224 to 227 on the left and 228 to 231
// on the right.
unsigned OwnModifierBit(int key) {
  switch (key) {
    case 224: case 228: return OSTREL_MOD_CTRL;
    case 225: case 229: return OSTREL_MOD_SHIFT;
    case 226: case 230: return OSTREL_MOD_ALT;
    case 227: case 231: return OSTREL_MOD_GUI;
    default: return 0;
  }
}

}  // namespace

// Returns the scancode of the first fresh press that matches the shortcut, or -1. It reads only
// the snapshot and the policy, so it works while the engine is disabled.
int KsKeyboardMapping_Trigger(const OstrelInputSnapshot* s, int shortcut) {
  if (!s || !s->focused || s->key_events_overflowed) return -1;
  for (uint16_t i = 0; i < s->key_event_count && i < OSTREL_KEY_EVENT_CAPACITY; i++) {
    const OstrelKeyEvent& e = s->key_events[i];
    if (!e.down || e.repeat) continue;
    if (KsKeyboardMapping_Shortcut(KsKeyboardMapping_MakeSource(e.scancode, (uint8_t)e.modifiers)) == shortcut)
      return e.scancode;
  }
  return -1;
}

void KsKeyboardMapping_Install(const KsKeyboardMapping* mapping) {
  KeyboardEngine& k = g_keyboard;
  std::memset(k.table, 0, sizeof k.table);
  ClearRunTime();
  // Left off so that the next Enable is a real change and marks the keys held at that time as
  // ignored.
  k.enabled = 0;
  if (!mapping) return;
  for (uint64_t i = 0; i < mapping->count && i < KS_KEYBOARD_MAX_BINDINGS; i++) {
    const KsKeyboardBinding& b = mapping->bindings[i];
    // A plain Tab binding passes the reader but never acts: it fails here.
    if (!KsKeyboardMapping_SourceValid(KsKeyboardMapping_MakeSource(b.key, b.modifiers))) continue;
    k.table[b.key][b.modifiers & 15] = (uint16_t)b.action;
  }
}

void KsKeyboardMapping_Enable(int enabled, const OstrelInputSnapshot* s) {
  enabled = enabled ? 1 : 0;
  // Repeating the current state does nothing, so calling this every frame does not drop held keys
  // or queued codes.
  if (enabled == g_keyboard.enabled) return;
  ClearRunTime();
  g_keyboard.enabled = enabled;
  if (enabled) IgnoreHeld(s);
}

int KsKeyboardMapping_Enabled(void) { return g_keyboard.enabled; }

// Unlike Enable with 0, this clears the state even when the engine is already off.
void KsKeyboardMapping_Suspend(void) {
  ClearRunTime();
  g_keyboard.enabled = 0;
}

void KsKeyboardMapping_BeginFrame(const OstrelInputSnapshot* s) {
  KeyboardEngine& k = g_keyboard;
  // Drops only the presses ReadButtons has returned. A short tap thus survives until it is read
  // once, and repeated reads within a frame agree.
  k.pressed &= (uint16_t)~k.observed;
  k.observed = 0;
  // Lost events may include releases, which would leave keys stuck down. The state starts over,
  // and keys still held wait for their release.
  if (k.enabled && s && s->key_events_overflowed) {
    ClearRunTime();
    IgnoreHeld(s);
  }
}

// Feeds one key event to the engine. A withheld press ends the action the key was holding and
// silences the key until it is released.
void KsKeyboardMapping_Event(const OstrelKeyEvent* e, int withheld) {
  KeyboardEngine& k = g_keyboard;
  if (!k.enabled || !e || e->scancode >= OSTREL_KEY_COUNT) return;
  int key = e->scancode;
  if (!e->down) {
    if (k.down[key] && k.chosen[key]) Dispatch(k.chosen[key], kRelease);
    // The release also ends the ignored state, so the next press acts normally.
    k.down[key] = k.ignored[key] = 0;
    k.chosen[key] = 0;
    return;
  }
  if (k.ignored[key]) return;
  if (withheld) {
    if (k.down[key] && k.chosen[key]) Dispatch(k.chosen[key], kRelease);
    k.down[key] = 0;
    k.chosen[key] = 0;
    k.ignored[key] = 1;
    return;
  }
  if (e->repeat) {
    if (k.down[key] && k.chosen[key]) Dispatch(k.chosen[key], kRepeat);
    return;
  }
  k.down[key] = 1;
  k.chosen[key] = 0;
  unsigned mods = e->modifiers & 15;
  // The key stays marked as down but gets no action.
  if (ShortcutKey((unsigned)key, mods)) return;
  // The lookup is exact: a key bound without modifiers does not act while Ctrl is held. Left Shift
  // reported with the Shift modifier looks in column 0, where its own binding is.
  int action = k.table[key][mods & ~OwnModifierBit(key)];
  if (!action) return;
  k.chosen[key] = action;
  // Latched here because a press and release between two reads would leave the hold count at zero.
  if (action == 1) k.pressed |= 1;
  if (action == 2) k.pressed |= 2;
  Dispatch(action, kPress);
}

uint8_t KsKeyboardMapping_ReadKey(void) {
  KeyboardEngine& k = g_keyboard;
  if (k.read == k.write) return 0;
  uint8_t code = k.queue[k.read];
  k.read = (k.read + 1) & 255;
  return code;
}

// Bit 1 is action 1 and bit 2 is action 2, each set while held or when pressed since it was last
// consumed.
uint16_t KsKeyboardMapping_ReadButtons(void) {
  KeyboardEngine& k = g_keyboard;
  k.observed |= k.pressed;
  uint16_t bits = k.pressed;
  if (k.holds[1]) bits |= 1;
  if (k.holds[2]) bits |= 2;
  return bits;
}

// The input actions have no steering, so with the shipped bindings a player
// without a controller could not turn the craft. The arrow keys are left
// unbound by those bindings and steer as a digital stick; an arrow key that
// the player binds to an action acts as that action and steers no more.
// Modifiers do not matter: with the roll modifier held, Left and Right roll.
int KsKeyboardMapping_Axis(int axis) {
  static const int kKeys[2][2] = {{80, 79}, {82, 81}};  // {negative, positive}: Left, Right; Up, Down
  if (axis < 0 || axis > 1) return 0;
  const KeyboardEngine& k = g_keyboard;
  // A key that chose an action on its press does not steer.
  auto steers = [&k](int key) { return k.enabled && k.down[key] && !k.ignored[key] && !k.chosen[key]; };
  // Right alone gives 127, Left alone -127, and both together cancel to 0.
  return (steers(kKeys[axis][1]) ? 127 : 0) - (steers(kKeys[axis][0]) ? 127 : 0);
}
