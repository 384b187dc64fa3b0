// The captured special world: the battle station's surface cell damage, the
// training course's checkpoint lights, and the station's immutable layout
// ("world/layout", 1,252 bytes), registered once per edition for the modern
// renderer.
#pragma once
#include <cstdint>

struct KsRenderSnapshot;

enum : uint32_t {
  KS_WORLD_LAYOUT_BYTES = 1252,
  KS_WORLD_PLACEMENT_LIST_BYTES = 58,
  KS_WORLD_PLACEMENTS = 19,
  KS_WORLD_FACE_BYTES = 92,
};

int KsRenderWorld_Capture(KsRenderSnapshot* view);
// Builds the layout from the engines' station tables into 1,252 bytes; 0
// when a list is missing, a count exceeds 19 or a face names a vertex or
// texture coordinate the tables do not have.
int KsRenderWorld_BuildLayout(uint8_t* out);
// The training course lights one of a mission object's three checkpoint
// lights (1..3) in the open view.
void KsRenderWorld_Checkpoint(uint32_t mission_object, int light, int on);
