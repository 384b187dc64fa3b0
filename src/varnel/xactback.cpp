/*
 * Saves a rectangle of the canvas in a handle and later copies it back, driven by a phase in the
 * actor's state. Setting a rectangle starts or renews the cycle, each update moves the phase on,
 * and a draw with refresh set does the copying that the phase asks for. The store describes its
 * own contents, so a restore works even after the actor has moved to another place.
 */
#include "varnel/xactback.h"

#include <cstring>

#include "varnel/xcanvas.h"

VarnelActor* xactback_Alloc_Back_Actor(VarnelHandle store, const VarnelRect* rect, int16_t x, int16_t y, int16_t z) {
  VarnelActor* actor = xactor_Alloc_Actor(0);
  if (!actor) return nullptr;
  actor->data = store;
  if (rect) actor->frame = *rect;
  xactor_Set_Actor_Pos(actor, x, y, 0, 0);
  actor->z_plane = z;
  actor->width = actor->height = 0;
  actor->flags &= (uint16_t)~VARNEL_ACTOR_REFRESHABLE;
  actor->update_function = xactback_Update_Back_Actor;
  actor->draw_function = xactback_Draw_Back_Actor;
  xactor_Add_Actor_To_System(actor);
  return actor;
}

int16_t xactback_Alloc_Back_Actor_Buffer(VarnelActor* actor, uint32_t length) {
  // Refuses a length whose 8 header bytes would overflow 32 bits. An area of 64 by 48 needs a
  // length of 3072 and gets 3080 bytes.
  if (!actor || length > 0xffffffffu - 8) return 0;
  VarnelHandle store = xmemhdl_Alloc_Clear_Handle(length + 8, 0);
  if (!store) return 0;
  // A store the actor already owns would be lost here: free it. A store the
  // caller lent (discard bit clear) stays the caller's. The old store goes
  // only once the new one exists, so a refused or failed request keeps it.
  if ((actor->flags & VARNEL_ACTOR_DISCARD) && actor->data > 0) xmemhdl_Free_Handle(actor->data);
  actor->data = store;
  actor->flags |= VARNEL_ACTOR_DISCARD;
  return 1;
}

void xactback_Set_Back_Actor_Rect(VarnelActor* actor, const VarnelRect* rect) {
  if (!actor || !rect) return;
  int16_t phase = actor->state & VARNEL_BACK_PHASE, hold = actor->state & VARNEL_BACK_HOLD;
  // From idle only a save is needed. In phase 3 the old area still has to be put back, so the
  // phase returns to 2, which restores it and then saves the new one. Phases 1 and 2 already end
  // in a save and stay.
  if (phase == 0) {
    phase = 1;
    actor->flags |= VARNEL_ACTOR_REFRESH;
  } else if (phase == 3) {
    phase = 2;
  }
  actor->state = (int16_t)(phase | hold);
  xactor_Set_Actor_Pos(actor, rect->left, rect->top, 0, 0);
  actor->width = (int16_t)(rect->right - rect->left);
  actor->height = (int16_t)(rect->bottom - rect->top);
}

// Drops the cycle without restoring: whatever covers the saved area stays on the canvas.
void xactback_Stop_Back_Actor(VarnelActor* actor) {
  if (!actor) return;
  actor->flags &= (uint16_t)~VARNEL_ACTOR_REFRESH;
  actor->state = 0;
}

void xactback_Update_Back_Actor(VarnelActor* actor) {
  xactor_Move_Actor(actor);
  xactor_Move_Actor_Frame(actor);
  int16_t phase = actor->state & VARNEL_BACK_PHASE;
  // The hold flag uses up one update: 0x81 becomes 1 and is drawn as a save, where a plain 1 would
  // move on to 2. With no new rectangle the phase then runs 2, 3, 0.
  if (actor->state & VARNEL_BACK_HOLD) {
    actor->state = phase;
    if (phase != 0) actor->flags |= VARNEL_ACTOR_REFRESH;
    return;
  }
  if (phase == 1 || phase == 2) {
    actor->state = (int16_t)(phase + 1);
    actor->flags |= VARNEL_ACTOR_REFRESH;
  } else if (phase == 3) {
    actor->state = 0;
  }
}

void xactback_Draw_Back_Actor(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t x, int16_t y,
                              int16_t refresh) {
  if (!refresh || !actor) return;
  uint32_t size = xmemhdl_Get_Handle_Size(actor->data);
  uint8_t* store = static_cast<uint8_t*>(xmemhdl_Lock_Handle(actor->data));
  if (!store || size < 8) return;
  int16_t phase = actor->state & VARNEL_BACK_PHASE;
  int16_t header[4];
  std::memcpy(header, store, sizeof header);
  // The restore must come before the save, which overwrites the store and would otherwise also
  // pick up what was drawn over the old area. It uses the saved rectangle, not the actor's present
  // one.
  if (phase == 2 || phase == 3) {
    int16_t w = header[2], h = header[3];
    if (w >= 0 && h >= 0 && (uint64_t)w * (uint64_t)h <= size - 8) {
      VarnelRect area;
      xrect_Set_Rect(&area, 0, 0, w, h);
      stub_Copy_From_Clipped_Buffer(store + 8, &area, header[0], header[1], w);
    }
  }
  if (phase == 1 || phase == 2) {
    int16_t w = actor->width, h = actor->height;
    // Negative sizes are ruled out first, because two of them would multiply to a positive product
    // and could pass the size test.
    if (w >= 0 && h >= 0 && (uint64_t)w * (uint64_t)h <= size - 8) {
      VarnelRect area;
      xrect_Set_Rect(&area, 0, 0, w, h);
      stub_Copy_To_Clipped_Buffer(store + 8, &area, x, y, w);
      // Written only along with the pixels, so a skipped save leaves the old header and pixels
      // matching.
      const int16_t saved[4] = {x, y, w, h};
      std::memcpy(store, saved, sizeof saved);
    }
  }
}
