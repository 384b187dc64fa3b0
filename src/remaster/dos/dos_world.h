// The special world of a DOS flight as DOS draw items: each course gate's
// parts in the order the DOS engine's gate ordering gives for the view, then
// in surface mode the collected quads as components of one synthetic DOS
// quad model (17 unit shapes the quads' matrices stretch) and the placed
// models as components of their DOS shapes. Main thread only.
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"

struct KsCameraFrame;
struct KsRenderObject;
struct KsRenderResourceSet;
struct KsRenderSnapshot;

// Once per frame that needs a new picture, after the frame's DOS draws have
// begun; false on inconsistent data, exhausted capacity or a full draw list.
bool KsDosWorld_Prepare(OstrelCommandBuffer* cb, const KsRenderSnapshot* snapshot, const KsCameraFrame* view);
// Releases the quad model's mesh and the build record.
void KsDosWorld_Shutdown(void);

// The parts of one course gate in the order the DOS engine draws them for
// the view, each with its lamp colour (-1: the part's own colours); none for
// a gate out of reach or of a type without parts here.
enum : uint32_t { KS_DOS_GATE_PARTS = 11 };
struct KsDosGatePart {
  uint32_t component;
  int32_t colour;
};
uint32_t KsDosWorld_GateParts(const KsRenderSnapshot* snapshot, const KsRenderObject* object, const KsCameraFrame* view,
                              KsDosGatePart out[KS_DOS_GATE_PARTS]);
// One course gate's parts as DOS draw items.
bool KsDosWorld_Course(const KsRenderSnapshot* snapshot, const KsRenderResourceSet* set, const KsRenderObject* object,
                       const KsCameraFrame* view);
