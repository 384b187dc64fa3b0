// The smoke and fire of a damaged craft: for each intact mesh of mesh type 3
// the picture queues one animation bitmap at the craft's screen position,
// which the picture's bitmap queue (KsRenderFlight.add_bitmap_draw)
// sorts by depth and draws with the scene; without it nothing is queued.
// The frame comes from the craft's damage-smoke counter. Reads the object
// being drawn (its eye position and object-to-eye matrix) as the picture
// step leaves them. Main thread only.
#pragma once
#include <cstdint>

enum : uint32_t {
  RENDER_SCENE_DAMAGE_FRAMES = 28,
  RENDER_SCENE_SMOKE_MESH_TYPE = 3,
};

// Frame codes by damage-smoke counter; codes of -257 and below are bitmaps.
extern const int16_t g_componentDamageAnimationFrames[RENDER_SCENE_DAMAGE_FRAMES];
extern uint16_t g_damageBillboardMeshCount;

// A flight object (reference below 0x3800) queues the bitmaps of its type;
// a mission object only becomes the current reference.
void RenderScene_QueueCraftDamageBillboards(uint16_t reference);
void RenderScene_QueueCraftDamageBillboardsForObjectType(uint16_t slot, uint8_t type);
