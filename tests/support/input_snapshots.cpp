/*
 * Edits one snapshot in place through chained steps, each setting the held state, the edges and
 * the events it concerns, while Next hands it to the platform's own frame start. The pointer from
 * get() stays the same, so later steps change what its holder sees.
 */
#include "support/input_snapshots.h"

#include <cstring>

namespace vantis_test {

SnapshotScript::SnapshotScript() : snapshot_(new OstrelInputSnapshot()) {
  snapshot_->frame_counter = 1;
  snapshot_->focused = 1;
  snapshot_->window_width = 640;
  snapshot_->window_height = 480;
  snapshot_->pointer_inside = 1;
}

SnapshotScript& SnapshotScript::Next() {
  Ostrel_BeginInputFrame(snapshot_.get());
  return *this;
}

void SnapshotScript::Event(int key, uint16_t modifiers, uint8_t down, uint8_t repeat) {
  OstrelInputSnapshot& s = *snapshot_;
  // A full queue drops the event and raises the flag, while the key state set by the caller stays.
  if (s.key_event_count >= OSTREL_KEY_EVENT_CAPACITY) {
    s.key_events_overflowed = 1;
    return;
  }
  s.key_events[s.key_event_count++] = {(uint16_t)key, modifiers, down, repeat};
}

SnapshotScript& SnapshotScript::Press(int key, uint16_t modifiers) {
  snapshot_->key_down[key] = 1;
  snapshot_->key_pressed[key] = 1;
  snapshot_->key_press_count[key]++;
  Event(key, modifiers, 1, 0);
  return *this;
}

SnapshotScript& SnapshotScript::Repeat(int key, uint16_t modifiers) {
  // Adds an event alone: a held key's repeat is no new press, so the press count stays.
  Event(key, modifiers, 1, 1);
  return *this;
}

SnapshotScript& SnapshotScript::Release(int key, uint16_t modifiers) {
  snapshot_->key_down[key] = 0;
  snapshot_->key_released[key] = 1;
  Event(key, modifiers, 0, 0);
  return *this;
}

SnapshotScript& SnapshotScript::Text(const char* utf8) {
  OstrelInputSnapshot& s = *snapshot_;
  size_t n = std::strlen(utf8);
  // Cuts the text to keep one byte for the NUL: with three bytes left, a five-byte text adds two.
  if (s.text_length + n >= OSTREL_TEXT_CAPACITY) n = OSTREL_TEXT_CAPACITY - 1 - s.text_length;
  std::memcpy(s.text + s.text_length, utf8, n);
  s.text_length += (uint32_t)n;
  s.text[s.text_length] = '\0';
  return *this;
}

SnapshotScript& SnapshotScript::Pointer(int32_t x, int32_t y) {
  snapshot_->pointer_x = snapshot_->window_pointer_x = x;
  snapshot_->pointer_y = snapshot_->window_pointer_y = y;
  return *this;
}

SnapshotScript& SnapshotScript::ButtonDown(uint32_t mask) {
  snapshot_->buttons_down |= mask;
  snapshot_->buttons_pressed |= mask;
  return *this;
}

SnapshotScript& SnapshotScript::ButtonUp(uint32_t mask) {
  snapshot_->buttons_down &= ~mask;
  snapshot_->buttons_released |= mask;
  return *this;
}

SnapshotScript& SnapshotScript::Click(uint32_t mask) {
  // The held mask is left alone, so the click shows in the edges alone.
  snapshot_->buttons_pressed |= mask;
  snapshot_->buttons_released |= mask;
  return *this;
}

SnapshotScript& SnapshotScript::Focus(bool focused) {
  snapshot_->focused = focused ? 1 : 0;
  return *this;
}

OstrelControllerState& SnapshotScript::Controller(int slot) { return snapshot_->controllers[slot]; }

}  // namespace vantis_test
