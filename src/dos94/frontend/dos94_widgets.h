// The small widgets the DOS screens share: push buttons with a text label
// or an arrow, painted in the framework's style.
#pragma once
#include <cstdint>

#include "varnel/xinput.h"

// A push button over `left, top, right, bottom` of its parent, aligned as
// the framework aligns inputs (0 from the left or top, 1 centred, 2 from
// the right or bottom), with its user and draw functions; null when it
// could not be made.
VarnelInput* Dos94Widgets_Button(VarnelInput* parent, int16_t left, int16_t top, int16_t right, int16_t bottom,
                                 int32_t align_x, int32_t align_y, const char* label, int16_t id,
                                 VarnelInputUserFunction user, VarnelInputDrawFunction draw);
// A button's border in its pressed state with its label as button text.
void Dos94Widgets_DrawTextButton(VarnelInput* button, const VarnelRect* aligned, const VarnelRect* clipped,
                                 int16_t refresh);
// A button's border with an arrow: left for even ids, right for odd ones.
void Dos94Widgets_DrawArrowButton(VarnelInput* button, const VarnelRect* aligned, const VarnelRect* clipped,
                                  int16_t refresh);
