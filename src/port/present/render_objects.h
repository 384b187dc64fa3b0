// Render ids and the object and pose capture. Every drawable object gets a
// 64-bit render id, kind << 48 | index << 32 | generation (kind 1 a flight
// object slot 0..115, kind 2 a mission object 0..63, 0 none), whose
// generation rises whenever the slot receives a new object, so that the
// modern renderer tells a reused slot from the object it saw there before.
// The capture copies the flight object table, the mission objects and the
// articulated craft's component states into the open view. Main thread only.
#pragma once
#include <cstdint>

struct KsRenderSnapshot;

enum : uint64_t {
  KS_RENDER_ID_MOBILE = 1,
  KS_RENDER_ID_MISSION = 2,
};

// All generations back to 1; the next capture error reports again.
void KsRenderObjects_Reset(void);
// A slot received a new object. A generation that would wrap makes a world
// change instead.
void KsRenderObjects_ReplaceMobile(uint32_t slot);
void KsRenderObjects_ReplaceMission(uint32_t index);
// The render id of an object reference (a slot, or 0x3800 + a mission object).
uint64_t KsRenderObjects_Id(uint32_t reference);
// Fills the view's objects and poses; 0 (with both counts 0) on a failure.
int KsRenderObjects_Capture(KsRenderSnapshot* view);
// Puts a mission object's stored angles into the open view after the engine
// rotated it for the picture.
void KsRenderObjects_MissionPose(uint32_t index);

uint32_t KsRenderObjects_Generation(uint64_t kind, uint32_t index);
