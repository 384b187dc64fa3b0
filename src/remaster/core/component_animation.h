// Component animation: smooths the angles of articulated craft components
// (the folding wings of type 1 and the turning bridge of type 4 in the 1998
// edition; type 1 and the expansion craft of model slot 118 in the DOS
// edition) between game ticks, so that they move at display rate instead of
// in tick-sized steps. The flight camera prepares it once per new view; the
// scenes read the angles per object. Angles are in steps of 256 a turn,
// fractional. One fixed entry per object slot; no allocation.
#pragma once
#include <cstdint>

struct KsRenderSnapshot;
struct KsRenderObject;

enum : uint32_t { KS_COMPONENT_ANIMATION_SLOTS = 180 };

// Forgets every entry and serial.
void KsComponentAnimation_Reset(void);
// Follows a newly captured view; force discards everything first.
void KsComponentAnimation_Prepare(const KsRenderSnapshot* snapshot, int force);
// The object's 50 angles of the prepared view (the previous frame's when
// previous is set), or null when it has no entry for that view.
const float* KsComponentAnimation_Angles(const KsRenderObject* object, bool previous);
