// Hand-built input snapshots for the port's input tests: a script of frames
// with keys pressed, held and released with their modifiers, typed text, the
// pointer and its buttons, window focus and controller slots.
#pragma once
#include <cstdint>
#include <memory>

#include "ostrel/platform/input.h"

namespace vantis_test {

class SnapshotScript {
 public:
  SnapshotScript();
  // Starts the next frame: the counter advances and the per-frame fields
  // (presses, releases, events, text, button edges) empty; held keys,
  // buttons, pointer and focus carry over.
  SnapshotScript& Next();
  // Key down (with its event); the modifiers are the event's OSTREL_MOD_* bits.
  SnapshotScript& Press(int key, uint16_t modifiers = 0);
  SnapshotScript& Repeat(int key, uint16_t modifiers = 0);
  SnapshotScript& Release(int key, uint16_t modifiers = 0);
  SnapshotScript& Text(const char* utf8);
  SnapshotScript& Pointer(int32_t x, int32_t y);
  // Host button masks: 1 left, 2 middle, 4 right.
  SnapshotScript& ButtonDown(uint32_t mask);
  SnapshotScript& ButtonUp(uint32_t mask);
  SnapshotScript& Click(uint32_t mask);  // pressed and released in this frame
  SnapshotScript& Focus(bool focused);
  OstrelControllerState& Controller(int slot);

  const OstrelInputSnapshot* get() const { return snapshot_.get(); }
  OstrelInputSnapshot* mutable_snapshot() { return snapshot_.get(); }

 private:
  void Event(int key, uint16_t modifiers, uint8_t down, uint8_t repeat);
  std::unique_ptr<OstrelInputSnapshot> snapshot_;
};

}  // namespace vantis_test
