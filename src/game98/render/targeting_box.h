// The box around the player's current target: a square sized from the
// target's extent and distance, drawn after the scene's bitmaps as corner
// brackets into the software picture or through the HUD box drawing, and
// reported to the frame capture. Also the projection of an object, one of its
// components or a mission point onto the screen. Main thread only.
#pragma once
#include <cstdint>

enum : uint32_t {
  TARGETING_BOX_COLOUR = 59,
  TARGETING_NO_COMPONENT = 0xFFFF,
};

// What the box asks of the flight above the renderer: the cockpit's input
// state and corner brackets, the mission's resolved point and the craft
// definitions' speeds. The application fills every entry before a flight
// (the link table checks it at start).
struct TargetingBoxLinks {
  int (*ui_event_consumed)(void);  // an input was acted on this frame: corner brackets
  // A reference's world position, resolved into the mission's resolved
  // point; and that point written back with a component's offset added.
  void (*world_position)(uint16_t reference, int32_t position[3]);
  void (*set_resolved_position)(const int32_t position[3]);
  // An object's local vector (side, up, forward) in world axes.
  void (*rotate_local_to_world)(uint16_t slot, const int32_t local[3], int32_t world[3]);
  int32_t (*definition_max_speed)(int definition);
  void (*draw_corners)(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour);
};
void Targeting_BindBoxLinks(const TargetingBoxLinks* links);  // null empties it
const TargetingBoxLinks* Targeting_BoxLinks(void);

// World position of a reference (with a component's centre unless the
// component is TARGETING_NO_COMPONENT), its eye depth, and when that is above
// 0 its screen position; otherwise the screen outputs are left unchanged.
void Targeting_ProjectObjectOrMissionPoint(uint16_t reference, uint16_t component, int32_t* screen_x,
                                           int32_t* screen_y, int32_t* depth);
void Targeting_w_DrawObjectBox(void);
