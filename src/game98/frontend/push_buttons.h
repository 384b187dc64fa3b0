// The arrow buttons of the rooms, drawn by ANIM actors of the room's film:
// frame 1 while the pointer holds a button down, frame 0 otherwise.
#pragma once
#include <cstdint>

#include "varnel/xactor.h"
#include "varnel/xrect.h"

// Finds the buttons' actors by name; null where the film has none.
void PushButtons_Find(const char* const* names, int count, VarnelActor** actors);
// Shows each button pressed while `held` and the pointer (x, y) lies inside
// its rectangle, released otherwise.
void PushButtons_Show(VarnelActor* const* actors, const VarnelRect* rects, int count, int16_t x, int16_t y, bool held);
// Hides or shows the buttons (a hovered door hides them); the room's still
// pictures are drawn again, so they cover the place of hidden buttons.
void PushButtons_SetShown(VarnelActor* const* actors, int count, bool shown, VarnelActor* const* stills,
                          int still_count);
// Once a frame in a room whose hovered door hides its arrow buttons: when
// the door's hover began or ended, the buttons are hidden or shown again
// (PushButtons_SetShown) and the labels are due again on the next frame.
// Answers whether they were due on this one.
bool PushButtons_GiveWayToDoor(VarnelActor* const* actors, int count, int door_hovered, int16_t* hidden,
                               int16_t* label_again, VarnelActor* const* stills, int still_count);
