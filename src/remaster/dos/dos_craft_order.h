// DOS draw order: the paint order of a DOS craft's parts for the camera's
// place around it, as the DOS engine computes it. The 1994 models carry a
// tree of planes walked from the root; the 1993 models use fixed rules per
// model slot. Every comparison uses the DOS engine's own 16-bit fixed-point
// arithmetic. Pure: no state.
#pragma once
#include <cstdint>

struct KsRenderSnapshot;
struct KsRenderObject;
struct KsRenderComponentPose;
struct KsDosModel;

enum : uint32_t { KS_DOS_ORDER_MAX = 16 };

// Fills out with `count` part numbers in paint order: 1 when it holds exactly
// count parts, else 0 (count above 16, no pose; in the tree walk no model or
// nodes, a bad node, more than 256 pending nodes or 512 visits, too few leaves).
int KsDosCraftOrder_Parts(const KsRenderSnapshot* snapshot, const KsRenderObject* object,
                         const KsRenderComponentPose* pose, uint32_t slot, const KsDosModel* model, uint32_t count,
                         uint16_t* out);
