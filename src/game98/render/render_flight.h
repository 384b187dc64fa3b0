// The flight as the renderer reaches it: the picture's bitmap queue and the
// objects' point lights, the mission's backdrop lists, and what the target
// box asks of the cockpit and the mission. The flight lies above the
// renderer, so the program registers it here once at start. A call with
// nothing registered is a binding fault: it stops the program with a
// message naming the entry, never passes silently.
#pragma once
#include <cstdint>

struct Backdrp2Lists;

struct KsRenderFlight {
  // The picture's bitmap queue: the queued bitmaps drawn farthest first, the
  // queue emptied, and a bitmap queued (reference, frame code, scale, x, y
  // from the viewport's bottom, depth, angle): a damaged craft's smoke.
  void (*draw_bitmaps)(void);
  void (*clear_bitmap_queue)(void);
  void (*add_bitmap_draw)(int16_t reference, uint16_t code, uint16_t scale, int16_t x, int16_t y, int32_t depth,
                          uint16_t angle);
  int32_t (*make_local_lights)(void* object);  // fills the object's point lights: their count
  // The mission's backdrop lists.
  void (*read_backdrop_lists)(Backdrp2Lists* out);
  // The target box: an input was acted on this frame (corner brackets); a
  // reference's world position, resolved into the mission's resolved point,
  // and that point written back with a component's offset added; an
  // object's local vector (side, up, forward) in world axes; a craft
  // definition's top speed; the cockpit's corner brackets.
  int (*ui_event_consumed)(void);
  void (*world_position)(uint16_t reference, int32_t position[3]);
  void (*set_resolved_position)(const int32_t position[3]);
  void (*rotate_local_to_world)(uint16_t slot, const int32_t local[3], int32_t world[3]);
  int32_t (*definition_max_speed)(int definition);
  void (*draw_corners)(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour);
};

// Puts the flight in place (copied; null: none).
void KsRenderFlight_Register(const KsRenderFlight* flight);
const KsRenderFlight* KsRenderFlight_Registered(void);  // null when none

// Logs the entry asked for with nothing (or no such entry) registered and
// stops the program.
[[noreturn]] void KsRenderFlight_Missing(const char* entry);
template <typename Entry>
Entry KsRenderFlight_Check(Entry entry, const char* name) {
  if (!entry) KsRenderFlight_Missing(name);
  return entry;
}
// An entry of the registered flight, to be called: KS_RENDER_FLIGHT(draw_bitmaps)().
#define KS_RENDER_FLIGHT(entry) \
  (KsRenderFlight_Check(KsRenderFlight_Registered() ? KsRenderFlight_Registered()->entry : nullptr, #entry))
