// Keyboard bindings: the configured list of key sources bound to input
// actions, and the rules that keep the fixed shortcuts free.
#pragma once
#include <cstddef>
#include <cstdint>

struct OstrelInputSnapshot;
struct OstrelKeyEvent;

enum : int { KS_KEYBOARD_MAX_BINDINGS = 256 };

// A key source: bits 0..15 the host key code, bits 16..19 the modifiers.
enum : uint32_t {
  KS_KEY_SOURCE_SHIFT = 0x10000,
  KS_KEY_SOURCE_CTRL = 0x20000,
  KS_KEY_SOURCE_ALT = 0x40000,
  KS_KEY_SOURCE_SUPER = 0x80000,
};

enum : int {
  KS_KEY_TAB = 43,
  KS_KEY_ESCAPE = 41,
  KS_KEY_GRAVE = 53,
  KS_KEY_M = 16,
};

struct KsKeyboardBinding {
  uint16_t key;
  uint8_t modifiers;  // 1 Shift, 2 Ctrl, 4 Alt, 8 Super
  int32_t action;
};

struct KsKeyboardMapping {
  KsKeyboardBinding bindings[KS_KEYBOARD_MAX_BINDINGS];
  uint64_t count;
};

inline uint32_t KsKeyboardMapping_MakeSource(uint16_t key, uint8_t modifiers) {
  return (uint32_t)key | ((uint32_t)(modifiers & 15) << 16);
}

void KsKeyboardMapping_SetPolicy(int policy);
// 1 settings overlay, 2 debug menu, 3 mouse capture, 4 graphics switch, 0 none.
int KsKeyboardMapping_Shortcut(uint32_t source);
int KsKeyboardMapping_SourceValid(uint32_t source);
void KsKeyboardMapping_FormatSource(char* text, size_t size, uint32_t source);
int KsKeyboardMapping_Find(const KsKeyboardMapping* mapping, uint32_t source);
void KsKeyboardMapping_Sort(KsKeyboardMapping* mapping);
int KsKeyboardMapping_Equal(const KsKeyboardMapping* a, const KsKeyboardMapping* b);
void KsKeyboardMapping_Remove(KsKeyboardMapping* mapping, uint64_t index);

// The run-time engine: key events of gameplay become flight codes in a
// command queue and two held-button bits (bit 0 fire, bit 1 the roll /
// target modifier).
//
// The host key of the frame's first fresh key-down whose own modifiers make
// the given shortcut (1..4); -1 when none, without a snapshot or focus, or
// when the snapshot's key events overflowed.
int KsKeyboardMapping_Trigger(const OstrelInputSnapshot* snapshot, int shortcut);
// Rebuilds the lookup table, clears all run-time state and disables the
// engine.
void KsKeyboardMapping_Install(const KsKeyboardMapping* mapping);
// Keys down in the snapshot when enabling stay ignored until released.
void KsKeyboardMapping_Enable(int enabled, const OstrelInputSnapshot* snapshot);
int KsKeyboardMapping_Enabled(void);
void KsKeyboardMapping_Suspend(void);
void KsKeyboardMapping_BeginFrame(const OstrelInputSnapshot* snapshot);
void KsKeyboardMapping_Event(const OstrelKeyEvent* event, int withheld);
// Next queued flight code, 0 when empty.
uint8_t KsKeyboardMapping_ReadKey(void);
uint16_t KsKeyboardMapping_ReadButtons(void);
// Keyboard steering: the arrow keys held in gameplay as a stick at full
// deflection, axis 0 yaw (Right +127, Left -127) and axis 1 pitch (Up -127
// as a stick pushed forward, Down +127); 0 for other axes, for both keys of
// an axis held and for an arrow key that the bindings gave an action.
int KsKeyboardMapping_Axis(int axis);
