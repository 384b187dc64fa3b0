// The presented frame: the one modern flight picture the view may put on
// screen, the last scene output that matched the flight view, with the
// identity of the snapshot it was made for. A frame that does not render the
// world again shows it; a picture rendered straight into the swapchain has no
// texture of its own until it is retained. Main thread only.
#pragma once
#include <cstdint>

#include "remaster/shared/flight_output.h"

struct KsRenderSnapshot;

struct KsPresentedFrame {
  KsRemasterOutput output;
  uint64_t resource_set;         // the snapshot's resource-set handle
  uint64_t settings_generation;  // the renderer settings generation
  uint64_t presentation_serial;
  uint8_t edition;
};

// The stored picture when the snapshot has its edition, mission and
// presentation serial; else null.
const KsPresentedFrame* KsPresentedFrame_Get(const KsRenderSnapshot* snapshot);
// Get, and the world, view and HUD serials, the resource set and the settings
// generation all still match.
bool KsPresentedFrame_Current(const KsRenderSnapshot* snapshot);
// 1 when stored; 0 for a missing argument, a zero size, or an output with
// neither texture nor direct flag (the stored picture then stays).
int KsPresentedFrame_Store(const KsRenderSnapshot* snapshot, const KsRemasterOutput* output);
// Keeps the stored picture for a frame that will not render the world (a
// direct picture is rendered into a texture first); 1, or 0 after requesting
// a fatal renderer error.
int KsPresentedFrame_Retain(const KsRenderSnapshot* snapshot);
void KsPresentedFrame_Discard(void);
void KsPresentedFrame_Shutdown(void);
