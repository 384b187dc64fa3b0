// HUD instruments: the gauges, radar blips, target bracket, crosshair and
// target box that the classic cockpit draws straight into its frame, redrawn
// for the modern cockpit from their captured state with the HUD draw
// primitives, in cockpit pixels (the target box in target pixels).
#pragma once

#include "remaster/cockpit/hud_draw.h"

// The 75 widgets, both radar lists and the target bracket; false when a
// widget names a sprite binding above 173 or an image that is not resident,
// or when a radar count exceeds its list.
bool KsHudDraw_Instruments(const KsHudDrawContext* context);
// The crosshair, when shown.
void KsHudDraw_Cross(const KsHudDrawContext* context);
// The box round the captured target, when there is one in front of the
// view: fills in the cockpit list when the target is screen-space, else
// depth-tested lines for the world-marker pass.
void KsHudDraw_Target(const KsHudDrawContext* context, const KsRenderView* view);
