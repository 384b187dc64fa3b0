/*
 * Draws a room's arrow buttons through actors looked up once by name and kept in the caller's
 * array. PushButtons_Find fills that array, with null for an actor that is not there, and the
 * other functions skip nulls. The caller also owns the two flags that PushButtons_GiveWayToDoor
 * carries from frame to frame.
 */
#include "game98/frontend/push_buttons.h"

void PushButtons_Find(const char* const* names, int count, VarnelActor** actors) {
  for (int b = 0; b < count; ++b) actors[b] = names[b] ? xactor_Find_Actor(VARNEL_ACTOR_ANIM, names[b]) : nullptr;
}

void PushButtons_Show(VarnelActor* const* actors, const VarnelRect* rects, int count, int16_t x, int16_t y, bool held) {
  for (int b = 0; b < count; ++b) {
    VarnelActor* button = actors[b];
    if (!button) continue;
    const VarnelRect& r = rects[b];
    const int16_t pressed = held && x >= r.left && x < r.right && y >= r.top && y < r.bottom ? 1 : 0;
    if (button->state == pressed) continue;
    xactor_Set_Actor_State(button, pressed, 0);
    xactor_Dirty_Actor(button);
  }
}

void PushButtons_SetShown(VarnelActor* const* actors, int count, bool shown, VarnelActor* const* stills,
                          int still_count) {
  for (int b = 0; b < count; ++b) {
    VarnelActor* button = actors[b];
    if (!button) continue;
    if (shown) xactor_Show_Actor(button);
    else xactor_Hide_Actor(button);
    xactor_Refresh_Actor(button);
  }
  for (int i = 0; i < still_count; ++i)
    if (stills[i]) xactor_Refresh_Actor(stills[i]);
}

bool PushButtons_GiveWayToDoor(VarnelActor* const* actors, int count, int door_hovered, int16_t* hidden,
                               int16_t* label_again, VarnelActor* const* stills, int still_count) {
  const bool again = *label_again;
  *label_again = 0;
  // Acts only when the hover changes, so a door that stays hovered does not redraw the room each
  // frame.
  if ((door_hovered != 0) != (*hidden != 0)) {
    *hidden = door_hovered != 0;
    PushButtons_SetShown(actors, count, !door_hovered, stills, still_count);
    *label_again = 1;
  }
  return again;
}
