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

// World position of a reference (with a component's centre unless the
// component is TARGETING_NO_COMPONENT), its eye depth, and when that is above
// 0 its screen position; otherwise the screen outputs are left unchanged.
void Targeting_ProjectObjectOrMissionPoint(uint16_t reference, uint16_t component, int32_t* screen_x,
                                           int32_t* screen_y, int32_t* depth);
void Targeting_w_DrawObjectBox(void);
